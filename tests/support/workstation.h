#pragma once

// Several copies of the program in one test process, each on its own attachments, and the
// private Firebird server the tests reach them through.
//
// A Workstation owns what one copy of the program works with: a registry and a company data
// module, a session and the entry form's mode. Its windows are made on its own modules, so
// they work on that copy's attachments as they would in a process of its own, whichever copy
// was driven last.
//
// The session and the entry mode are still process-wide (one per process): `activate()` puts
// this copy's in place, and precedes every step that reads them: a right checked, the entry
// form made, saved or closed (its mode, the user's name in the stamps). The login window and the
// main window it makes work on the process-wide data modules: `logIn` puts this copy's in their
// place while they run, and takes them away again.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <utility>

#include "admin/recordwindow.h"
#include "data/datamodules.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "db/value.h"
#include "endofday/gunsonu.h"
#include "kit/dialogs.h"
#include "kit/session.h"
#include "support/dbfixture.h"

namespace lumora::test {

// The server the tests use, from LUMORA_TEST_FB_HOST, _PORT, _PASSWORD and _DIR
// (`eval "$(scripts/fbserver.sh env)"`).
struct ServerInfo {
    QString host, port, password, dir;
    bool valid() const;
    // A file as a client names it: "host/port:/path".
    QString path(const QString& file) const;
    static ServerInfo fromEnvironment();
};

// True when the CI variable says the suite runs under continuous integration.
bool runningUnderCi();

// Fills `server` from the environment. Without a server the running test is skipped (failed
// under CI) and false is returned: the caller then returns at once.
bool testServer(ServerInfo& server);

// A connection of the test's own to a file on the server as SYSDBA; each statement commits.
class ServerDb {
public:
    ServerDb(const QString& name, const QString& password);
    void exec(const QString& sql, const Params& params = {});
    // The first column of the first row as the server holds it now (NULL without a row).
    db::Value scalar(const QString& sql);
    QString text(const QString& sql) { return scalar(sql).toText(); }
    int64_t cents(const QString& sql) { return scalar(sql).toCents(); }

private:
    db::Connection conn_;
    db::Transaction tr_;
};

// The books of a small business in a folder of the server, laid out as the program reads it:
// FIRMA.FDB with the company DEMO and the users "ayse" and "mehmet" (password "gizli", every
// right), Bos_Data/DATA.FDB, and DEMO.FDB (named as the setup program names it) with two cash
// registers, a bank, an item type and the items of kItems. A program folder whose Db_Ayar.ini names
// the folder on the server (host/port:path) with the server's login is in place while it lives.
class ServerBooks {
public:
    struct Item {
        int id;
        const char* name;
        int tipi;
    };
    static const QList<Item>& items();  // Nakit (1, income), Kredi Kartı (2), Masraf (3, expense)

    explicit ServerBooks(const ServerInfo& server);
    ServerDb& registry() { return *registry_; }
    ServerDb& company() { return *company_; }
    QString folder() const { return dir_.path(); }  // on this machine
    // A saved record of 4 March with the given amounts (cents) per item ID; returns its ID.
    int64_t savedRecord(const QList<std::pair<int, int64_t>>& cents);
    // Ends the test's own attachments (before the server stops, or to reopen them after).
    void detach();
    void attach();

private:
    QString make(const QString& relative, const QString& script);

    ServerInfo server_;
    QTemporaryDir dir_;
    std::unique_ptr<ServerDb> registry_, company_;
    std::unique_ptr<TempProgramFolder> program_;
};

class Workstation {
public:
    explicit Workstation(const QString& name);
    ~Workstation();
    Workstation(const Workstation&) = delete;
    Workstation& operator=(const Workstation&) = delete;

    const QString& name() const { return name_; }
    // Puts this copy's session and entry mode in place of the process-wide ones, keeping those
    // of the copy that was in place.
    void activate();
    bool active() const { return current_ == this; }

    data::TFrm_DataModule_Firma& registry() { return *registry_; }
    data::TFrm_DataModule& company() { return *company_; }

    // Logs in through the login window as an operator does, on this copy's modules: the window
    // reads Db_Ayar.ini of the current program folder, opens the registry, and OK opens the
    // company database. The main window it creates is closed again (each copy would have its
    // own). Returns false when the login did not complete (the window stayed open); database
    // errors propagate.
    bool logIn(const QString& companyCode, const QString& user, const QString& password);

private:
    void keep();

    QString name_;
    std::unique_ptr<data::TFrm_DataModule_Firma> registry_;
    std::unique_ptr<data::TFrm_DataModule> company_;
    kit::Session session_;
    endofday::EntryMode entryMode_ = endofday::EntryMode::Idle;
    static Workstation* current_;
};

// The texts of the error boxes shown since the last call; the answers' record is emptied.
QStringList errorBoxes(kit::dialogs::ScriptedAnswers& answers);
// Every message shown so far, "title: text", for a failure's report.
QString messageTexts(const kit::dialogs::ScriptedAnswers& answers);

// Answers every file dialog with `path` while it lives, and keeps the dialogs' titles.
class FileAnswer {
public:
    explicit FileAnswer(const QString& path);
    ~FileAnswer();
    FileAnswer(const FileAnswer&) = delete;
    FileAnswer& operator=(const FileAnswer&) = delete;
    QStringList titles;
};

// An administration window as the operator uses it: a value typed into the row of `field` of
// its record page, and the list row whose first column shows `text` made current. False when
// there is no such row.
bool typeInto(admin::RecordWindow& window, const QString& field, const QString& text);
bool selectRow(admin::RecordWindow& window, const QString& text);

}  // namespace lumora::test
