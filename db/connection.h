#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Firebird {
class IAttachment;
}

namespace lumora::db {

class Transaction;
class Statement;
class DbError;

// Whether a database name goes to a server: "host:path" and "host/port:path" name a file on a
// server; anything else is a local path for the embedded engine (a drive letter "C:" is not a
// host).
bool isRemoteName(const QString& name);

// The error of a failed attach, with a Turkish first line for the failures an operator can
// act on (a folder or file that is not there, a file that is not a database or is damaged, a
// file another copy of the program holds in an engine mode of its own); other errors unchanged.
DbError openFailure(const DbError& error, const QString& databaseName);

// Copies of the program started by different users of one computer each keep the engine's
// lock area in a folder of their own user; two engines with separate lock areas on one file
// would damage it. While a copy holds a local database file open, it marks the file with a
// read lock on the byte at userMarkOffset(its user id), far beyond any real file's end
// (Linux open-file-description locks: no data is touched, the engine's own locks are not
// disturbed, and the mark goes when the file is closed or the process ends). A mark of
// another user refuses the opening; marks of the same user share the file. A second mark, in
// the span after the users', names the engine's lock area: a copy whose engine uses another
// lock area than the copies holding the file is refused in the same way.
qint64 userMarkOffset(quint32 uid);
// Where a copy whose engine keeps its lock area in `lockDir` marks the file.
qint64 lockAreaMarkOffset(const QString& lockDir);

// One attachment to a Firebird database. A plain path opens the file through the
// embedded engine; "host:path" (or "host/port:path") goes to a server. SQL dialect 3,
// character set UTF8. Closing commits every transaction still active on it, unless the close
// is a stop's, which rolls them back.
class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setDatabaseName(const QString& name) { databaseName_ = name; }
    const QString& databaseName() const { return databaseName_; }
    void setUserName(const QString& user) { user_ = user; }
    const QString& userName() const { return user_; }
    void setPassword(const QString& password) { password_ = password; }
    const QString& password() const { return password_; }
    // Seconds to wait for a server that does not answer (0: the client's default).
    void setConnectTimeout(int seconds) { connectTimeout_ = seconds; }
    // Off: the database's own triggers on connect and disconnect do not run for this
    // attachment (for a file not yet trusted, and for dropping one). Only the database's
    // owner or an administrator (SYSDBA) may attach so.
    void setDatabaseTriggers(bool on) { databaseTriggers_ = on; }

    // Values the database's own code reads for this attachment (RDB$GET_CONTEXT('USER_SESSION',
    // name)): who works on it and from which computer. Set at every open; applyContext() sets
    // them on an open attachment.
    void setSessionContext(const QList<std::pair<QString, QString>>& values) {
        sessionContext_ = values;
    }
    void applySessionContext();

    void open();
    // Opens the first of several names a file may have (the spellings of a name on a server
    // that tells letter case apart): a name the engine answers with "file not found" is passed
    // over, and the first other answer decides: the file opens under that name, which becomes
    // the database name, or its own error is raised (a locked or damaged file is never taken
    // for a missing one). When no name is found, the error names the first.
    void openFirstFound(const QStringList& names);
    // What a close does with the transactions still active: the program's normal end commits
    // them; a stop (a signal, the session's end) rolls them back.
    enum class Pending { Commit, RollBack };
    // Announces the close (aboutToClose: the datasets drop their rows), ends every active
    // transaction as `pending` says, releases every prepared statement, detaches. The first
    // error is raised once the attachment is let go.
    void close(Pending pending = Pending::Commit);
    bool isOpen() const { return attachment_ != nullptr; }

    // Runs one statement as written, without parameters (DDL, PSQL blocks, scripts).
    void executeImmediate(Transaction& tr, const QString& sql);

    // Deletes the open database through the engine, which refuses while any other attachment
    // has it open. Its datasets close and its transactions are rolled back first; after a
    // refusal the attachment stays open.
    void drop();

    // Makes a new, empty database file (default character set UTF8, dialect 3) at the
    // name set with setDatabaseName and leaves it open. Fails when the file exists.
    void create(int pageSize = 8192);

    // Stopping a running call from another thread. While one thread works on the attachment (a
    // window's worker reading rows), another thread may call cancelOperation(), and nothing else
    // of the attachment, its transactions or its datasets. When a call of the attachment is
    // running in the engine at that moment, the engine takes the request and ends that call at
    // its next check with "operation was cancelled" (DbError::isCancelled), raised in the thread
    // that made it; the attachment and its transactions stay open and usable. The request
    // returns at once, true; the stopped thread ends a moment later. With no call running (the
    // thread is between two calls, or done) the engine has nothing to cancel: false, and
    // nothing changes, so whoever must stop the thread asks again until it has ended. A request
    // taken while a call was already finishing is kept by the engine for the attachment's next
    // call: once the stopped thread has let go of the attachment, the thread that stopped it
    // calls clearCancel(). False on a closed connection; any other refusal raises DbError.
    bool cancelOperation();
    // Drops a request of cancelOperation() that ended no call, so that the next call runs. Only
    // while no other thread works on the attachment.
    void clearCancel();

    // Next value of a generator (GEN_ID(name, step)), drawn inside the transaction.
    int64_t generatorValue(Transaction& tr, const QString& generator, int step = 1);
    // Ends the save under way for the database's change history, which numbers the saves of a
    // transaction that commits retaining (keeping its number and context) by the transaction's
    // context variable LUMORA_KAYIT, drawn at a save's first write. Run after every commit or
    // rollback that keeps the transaction.
    void forgetSave(Transaction& tr);

    Firebird::IAttachment* attachment() const { return attachment_; }

    // Objects holding handles on this attachment register a release function that
    // runs before it detaches.
    using ReleaseHook = std::function<void()>;
    int addReleaseHook(ReleaseHook hook);
    void removeReleaseHook(int id);

    void registerTransaction(Transaction* tr);
    void unregisterTransaction(Transaction* tr);

Q_SIGNALS:
    void aboutToClose();
    void closed();

private:
    // Ends every active transaction with a commit (one that fails is rolled back, its error
    // kept in `first` unless one is there already), or rolls every one back.
    void endTransactions(bool commit, std::optional<DbError>& first);
    // Releases every prepared statement of the attachment.
    void releaseStatements();
    void releaseUserMark();

    QString databaseName_;
    QString user_ = QStringLiteral("SYSDBA");
    QString password_;
    int connectTimeout_ = 15;
    bool databaseTriggers_ = true;
    QList<std::pair<QString, QString>> sessionContext_;
    Firebird::IAttachment* attachment_ = nullptr;
    std::vector<Transaction*> transactions_;
    std::vector<std::pair<int, ReleaseHook>> hooks_;
    int nextHook_ = 1;
    std::map<QString, std::unique_ptr<Statement>> generatorStatements_;
    std::unique_ptr<Statement> forgetSaveStatement_;
    int userMark_ = -1;  // descriptor holding this user's mark on a local file
};

}  // namespace lumora::db
