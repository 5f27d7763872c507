#pragma once

// Schema versions of the two kinds of database. Every database carries its version in the
// one-row view SEMA_SURUMU; a file made before versions has none and counts as version 1.
// A file older than the program is upgraded in place: a backup is written beside it through the
// service manager, then every addition of the later versions is made in one transaction that
// also sets the new version. Upgrades only add (tables, columns, indexes, triggers), so every
// statement that worked on the older file works on the upgraded one.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace lumora::db {
class Connection;
class Transaction;
}  // namespace lumora::db

namespace lumora::data {

// The schema version this program writes and reads.
inline constexpr int kSchemaVersion = 4;

enum class SchemaKind { Company, Registry };

// The additions that bring a file of version `version - 1` to `version`: a script of
// statements run in one transaction, in order, without a commit between them. They only add,
// and they must not read or write rows of what they add (the engine makes an addition usable
// at the commit).
struct SchemaStep {
    int version = 0;
    QString script;
};
// The program's own steps for `kind`, oldest first.
QList<SchemaStep> schemaSteps(SchemaKind kind);

// The version of an open database: that of its SEMA_SURUMU, 1 without one. It is read from the
// view's definition ("SELECT <n> FROM RDB$DATABASE"), never by running the view, so it may be
// asked of a file not yet checked. Throws DbError (Turkish text) for any other definition.
int schemaVersion(db::Connection& connection, db::Transaction& transaction);

// The name of the backup an upgrade writes beside `databaseName` (named as a Connection names
// it; the backup lies on the same machine as the database): the file's name without its
// extension, "_surum" and the version, the moment as yyyyMMdd_HHmmss, `token`, ".fbk".
// "srv:/data/DEMO.FDB", 1, 14.12.2026 16:35:02, "a1b2c3" ->
// "srv:/data/DEMO_surum1_20261214_163502_a1b2c3.fbk".
QString upgradeBackupName(const QString& databaseName, int version, const QDateTime& moment,
                          const QString& token);

struct SchemaUpgrade {
    QString file;    // the name the database was opened under
    int from = 0;    // its version before
    int to = 0;      // and after: equal when nothing was done
    QString backup;  // the backup written before the upgrade (a name as the engine sees it)
    bool upgraded() const { return from != to; }
};

// Brings the first found of `names` (Connection::openFirstFound, with the database's own
// triggers off) to `target` with `steps`: nothing when it is there already. A file newer than
// `target` is refused and never changed. Before anything is written the upgrade is refused
// when another attachment has the file open (another workstation, or another window); then a
// backup is written under upgradeBackupName (a name no file has yet: the service replaces
// files, and a server's folder cannot be listed, so the name carries a random token), and the
// steps run in one transaction that also sets the version. A failure of any step, or another
// attachment appearing meanwhile, rolls everything back: the file stays as it was. Refusals
// and failures throw DbError with a Turkish first line that says what to do.
SchemaUpgrade upgradeSchema(const QStringList& names, const QString& user, const QString& password,
                            const QList<SchemaStep>& steps, int target);
// The same with the program's own steps and version.
SchemaUpgrade upgradeSchema(SchemaKind kind, const QStringList& names, const QString& user,
                            const QString& password);

// Opens `connection` (closed, its login set) on the first found of `names` at the program's
// schema version. A file of that version costs no more than the open and one read of its
// version; an older one is upgraded first (upgradeSchema, for which the connection lets go of
// the file) and opened again; a newer one is refused, the connection left closed.
SchemaUpgrade openAtSchemaVersion(db::Connection& connection, SchemaKind kind,
                                  const QStringList& names);

}  // namespace lumora::data
