#pragma once

// Backup and restore of a database through Firebird's service manager. The backup file always
// travels between the service and this program: a backup streams to the program, which writes
// the file; a restore reads the file here and feeds it to the service. So the file lies where
// the user chose it, on this machine, whether the database is opened by the embedded engine
// (service manager "service_mgr") or lives on a server ("host/port:service_mgr").

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

class QIODevice;

namespace Firebird {
class IService;
}

namespace lumora::db {

class Connection;
class DbError;

// The service manager that serves a database, and the name its engine knows the file by:
// "/data/X.FDB" -> {"service_mgr", "/data/X.FDB"}; "host/3050:/data/X.FDB" ->
// {"host/3050:service_mgr", "/data/X.FDB"}; "inet://host:3050//data/X.FDB" ->
// {"inet://host:3050/service_mgr", "/data/X.FDB"}. A drive letter ("C:\Data\X.FDB") is local.
struct ServiceTarget {
    QString manager;
    QString file;
};
ServiceTarget serviceTarget(const QString& databaseName);

// The work was stopped because the caller asked it to.
class ServiceCancelled : public std::runtime_error {
public:
    ServiceCancelled() : std::runtime_error("cancelled") {}
};

// Told how many bytes of the backup have passed so far; returns false to stop the work.
using ServiceProgress = std::function<bool(qint64 bytes)>;

// One attachment to a service manager; detaching ends it (and a service it still runs).
class ServiceManager {
public:
    ServiceManager(const QString& manager, const QString& user, const QString& password);
    ~ServiceManager();
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    // Starts a service: `spb` is a start block (action and its parameters).
    void start(const unsigned char* spb, unsigned length);
    // One query: `send` and `receive` are raw item blocks; the answer goes into `buffer`.
    void query(const std::vector<unsigned char>& send, const std::vector<unsigned char>& receive,
               std::vector<unsigned char>& buffer);
    void detach();
    // After a failure: waits (up to half a minute) until the service reports it has ended.
    void waitUntilStopped();

private:
    Firebird::IService* service_ = nullptr;
};

// Streams a backup of `databaseName` (named as a Connection names it) into `out`, which is
// open for writing. Returns the number of bytes written. Throws DbError for a failure of the
// service, std::runtime_error (with a Turkish text) when `out` cannot take the bytes, and
// ServiceCancelled when `progress` answered false.
qint64 backupDatabase(const QString& databaseName, const QString& user, const QString& password,
                      QIODevice& out, const ServiceProgress& progress = {});

// Writes a backup of `databaseName` (named as a Connection names it) to `serverFile`, a file
// name as the database's engine sees it: on a server, a path on the server. The service
// replaces a file of that name without asking, so the caller picks a name no file has. Throws
// DbError for a failure of the service.
void backupToServerFile(const QString& databaseName, const QString& user, const QString& password,
                        const QString& serverFile);

// Restores the backup read from `in` into a new database `databaseName`. The service never
// replaces a file: an existing one fails with isDatabaseExists(error). A failed or cancelled
// restore can leave a half-made database behind: removing it is the caller's part (see
// removeMadeDatabase).
void restoreDatabase(QIODevice& in, const QString& databaseName, const QString& user,
                     const QString& password, const ServiceProgress& progress = {});

// The restore could not create its database because a file of that name exists (a database,
// or any other file): another name may be tried.
bool isDatabaseExists(const DbError& error);
// The restore failed before it had created its database: nothing under the name was made by it.
bool isCreateRefused(const DbError& error);

// Removes a database this operation has just made and nobody else can have opened yet (a
// restore that failed or was cancelled, a new company whose row was rolled back): a local file
// is removed as a file, a database on a server is dropped through the server. Returns true when
// it is gone. Never for a database that existed before the operation: see dropDatabaseFile.
bool removeMadeDatabase(const QString& databaseName, const QString& user, const QString& password);

enum class DropResult { Dropped, Missing, Refused };
struct DropOutcome {
    DropResult result = DropResult::Missing;
    QString file;    // the name the file was found under (or the first name tried)
    QString reason;  // why it was refused or not found: the engine's text
};
// Deletes a database that others may be using, only through the engine: the first of `names`
// that is not missing (Connection::openFirstFound) is attached with its database triggers off
// and dropped, which the engine refuses while any other attachment has it open, on a local
// folder and on a server alike. A file is never removed in any other way.
DropOutcome dropDatabaseFile(const QStringList& names, const QString& user,
                             const QString& password);

// Why a backup may not be written to `path`, in Turkish: a file that begins with the header
// page of a Firebird database lies there. Empty when it may. backupToFile refuses such a target
// itself.
QString backupTargetRefusal(const QString& path);

// The size of an open database in bytes (allocated pages times the page size).
qint64 databaseSize(Connection& connection);

// Writes a backup of the database to `path` in one step: the bytes go to a temporary file
// beside it, which takes the name only when the backup is complete, so a failed, cancelled or
// interrupted backup leaves no file, and an existing file at `path` is replaced only by a
// complete backup; a file that is a database is never replaced. The file is readable by its
// owner only. Errors carry a Turkish first line (a database as the target, a place that cannot
// be written, a full disk, a failure of the database). Returns the size of the file.
qint64 backupToFile(const QString& databaseName, const QString& user, const QString& password,
                    const QString& path, const ServiceProgress& progress = {});

// Restores the backup file `path` into the new database `databaseName`. On any failure or
// cancellation after the database was created, the half-made database is removed; a file that
// was there before, database or not, is never touched (isCreateRefused, isDatabaseExists).
// Errors carry a Turkish first line.
void restoreFromFile(const QString& path, const QString& databaseName, const QString& user,
                     const QString& password, const ServiceProgress& progress = {});
// The same from a backup read from `in` (open for reading); `source` names it in messages.
void restoreFromDevice(QIODevice& in, const QString& source, const QString& databaseName,
                       const QString& user, const QString& password,
                       const ServiceProgress& progress = {});

}  // namespace lumora::db
