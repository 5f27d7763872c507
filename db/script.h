#pragma once

#include <QString>
#include <QStringList>

namespace lumora::db {

class Connection;

// Splits an SQL script into its statements, the way isql reads one: each statement
// ends at the current terminator (";" at first), which "SET TERM <new> <current>"
// changes. Terminators inside string literals (also q'{...}' literals), quoted
// identifiers and comments do not count. The SET TERM commands themselves are not
// returned; comments before a statement are dropped, comments inside it are kept;
// statements that hold nothing but blanks and comments are left out. Text after the
// last terminator counts as a final statement.
QStringList splitSqlScript(const QString& text);

// Runs every statement of the script in order, each through
// Connection::executeImmediate in one transaction. Schema statements (CREATE, ALTER,
// DROP, ...) are committed at once so later statements can use what they made; a
// "COMMIT" statement commits; the rest is committed at the end. A failing statement
// rolls back what is not committed yet and throws DbError naming the statement.
void runScript(Connection& connection, const QString& text);

// The text of a script file with each line "INPUT 'name';" replaced by the text of the file it
// names (relative to the including file's folder), as isql reads such a line. Throws DbError
// for a file that cannot be read.
QString readScriptFile(const QString& scriptFile);

// Makes a new database file at `path` (it must not exist; dialect 3, page size 8192, default
// character set `charSet`: UTF8 for every file this program makes), runs the script file on it
// (readScriptFile) and closes it. When the script fails, the new file is removed again. The file is
// built with forced (synchronous) writes off, which is many times faster, and left with them set as
// `forcedWrites` says: keep them on for any file that will hold real data.
void createDatabaseFromScript(const QString& path, const QString& scriptFile, const QString& user,
                              const QString& password, bool forcedWrites = true,
                              const QString& charSet = QStringLiteral("UTF8"));

// Turns forced writes of a database file on or off (a property kept in the file, so a
// copy has it too). Bulk loading is much faster with them off; a file in use should have
// them on, so a crash of the machine cannot lose committed work.
void setForcedWrites(const QString& path, const QString& user, const QString& password, bool on);

}  // namespace lumora::db
