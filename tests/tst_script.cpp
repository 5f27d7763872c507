// The SQL script splitter and runner that build the database files from schema/*.sql.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "data/schema.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/script.h"
#include "support/dbfixture.h"

using namespace lumora;
using lumora::test::TestDb;

// Qt runs each private slot as one test, and a slot ending in _data supplies the rows for the test
// of the same name, one run per row.
class TestScript : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void splitSqlScript_data();
    void splitSqlScript();
    void runScriptRunsEveryStatement();
    void runScriptStopsAtFailingStatement();
    void createDatabaseFromScript();
    void createDatabaseFromBadScriptLeavesNoFile_data();
    void createDatabaseFromBadScriptLeavesNoFile();
    void readScriptFileTakesInInputs();
    void schemaScriptsBuild_data();
    void schemaScriptsBuild();
};

// The rows set the splitter's rules. Statements are trimmed and empty ones dropped. A terminator
// does not split inside single-quoted literals (including doubled quotes), double-quoted
// identifiers or q'..' literals. Comments before a statement are dropped, while comments inside
// one are kept. SET TERM changes the terminator without becoming a statement itself.
void TestScript::splitSqlScript_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("statements");

    QTest::newRow("one statement")
        << "SELECT 1 FROM RDB$DATABASE;" << QStringList{"SELECT 1 FROM RDB$DATABASE"};
    QTest::newRow("blanks around") << "  A ;\n\n\tB\n;\n" << QStringList{"A", "B"};
    QTest::newRow("no final terminator") << "A;\nB  \n" << QStringList{"A", "B"};
    QTest::newRow("empty statements left out") << ";; \n ;A;;" << QStringList{"A"};
    QTest::newRow("empty script") << "" << QStringList{};
    QTest::newRow("terminator in a literal")
        << "INSERT INTO T VALUES ('a;b');X;" << QStringList{"INSERT INTO T VALUES ('a;b')", "X"};
    QTest::newRow("doubled quote in a literal")
        << "SELECT 'it''s; fine' FROM R;X;" << QStringList{"SELECT 'it''s; fine' FROM R", "X"};
    QTest::newRow("terminator in a quoted identifier")
        << "CREATE TABLE \"A;B\" (X INT);" << QStringList{"CREATE TABLE \"A;B\" (X INT)"};
    // In q'{...}' the closing mark is "}'", so the lone quote after the semicolon neither ends the
    // literal nor splits it.
    QTest::newRow("alternate literal")
        << "SELECT q'{a;'b}' FROM R;X;" << QStringList{"SELECT q'{a;'b}' FROM R", "X"};
    QTest::newRow("alternate literal with same delimiter")
        << "SELECT Q'!x;y!' FROM R;" << QStringList{"SELECT Q'!x;y!' FROM R"};
    QTest::newRow("leading line comment dropped")
        << "-- first; note\nSELECT 1;" << QStringList{"SELECT 1"};
    QTest::newRow("line comment inside kept")
        << "SELECT 1 -- x;y\n FROM R;" << QStringList{"SELECT 1 -- x;y\n FROM R"};
    QTest::newRow("block comments")
        << "/* a; */ A; B /* ; */;\n/* tail */" << QStringList{"A", "B /* ; */"};
    QTest::newRow("comments only") << "/* only */\n-- and this;\n" << QStringList{};
    QTest::newRow("literal after a comment")
        << "/* it's */ SELECT ';' FROM R;" << QStringList{"SELECT ';' FROM R"};
    // An open literal swallows the rest of the script, terminators included; only the trailing
    // newline is trimmed away.
    QTest::newRow("unterminated literal runs to the end") << "A;SELECT 'abc;\n"
                                                          << QStringList{"A", "SELECT 'abc;"};
    // Once the terminator is "^", the semicolons after X and Y stay inside the procedure. "SET
    // TERM ; ^" is itself ended by "^" and brings ";" back for A.
    QTest::newRow("set term around psql")
        << "SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN X; Y; END^\nSET TERM ; ^\nA;"
        << QStringList{"CREATE PROCEDURE P AS BEGIN X; Y; END", "A"};
    QTest::newRow("set term lower case, long terminator")
        << "set term !! ;\nA; B!!\nset  term ; !!\nC;" << QStringList{"A; B", "C"};
    // With "^" as the terminator, the semicolon after A is ordinary text and stays in the
    // statement.
    QTest::newRow("set term without blank before the old terminator")
        << "SET TERM ^;\nA;^\nSET TERM ;^\nB;" << QStringList{"A;", "B"};
    QTest::newRow("terminator inside psql literal")
        << "SET TERM ^ ;\nCREATE TRIGGER T AS BEGIN X = '^'; END^"
        << QStringList{"CREATE TRIGGER T AS BEGIN X = '^'; END"};
}

void TestScript::splitSqlScript() {
    QFETCH(QString, script);
    QFETCH(QStringList, statements);
    // QStringList comparison checks count, order and exact text together.
    QCOMPARE(db::splitSqlScript(script), statements);
}

namespace {

// A new, empty database file in a temporary folder, open.
struct EmptyDb {
    // Declared before connection so the folder exists when the file path is set. Members are
    // destroyed in reverse order, so the connection goes before the folder is removed.
    QTemporaryDir dir;
    db::Connection connection;
    EmptyDb() {
        connection.setDatabaseName(dir.filePath("T.FDB"));
        connection.setUserName(test::dbUser());
        connection.setPassword(test::dbPassword());
        // Leaves the new file attached, so runScript can work on it directly.
        connection.create();
    }
};

}  // namespace

void TestScript::runScriptRunsEveryStatement() {
    EmptyDb e;
    // The script covers a leading comment, a trigger under SET TERM, a literal holding ";", a
    // COMMIT WORK mid-script and non-ASCII text. IDs 1 and 2 come from the trigger's generator.
    db::runScript(e.connection,
                  "/* a small schema */\n"
                  "CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(20));\n"
                  "CREATE GENERATOR GEN_T_ID;\n"
                  "SET TERM ^ ;\n"
                  "CREATE TRIGGER T_BI FOR T ACTIVE BEFORE INSERT AS\n"
                  "BEGIN\n"
                  "  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_T_ID, 1);\n"
                  "END^\n"
                  "SET TERM ; ^\n"
                  "INSERT INTO T (NAME) VALUES ('bir; iki');\n"
                  "COMMIT WORK;\n"
                  "INSERT INTO T (NAME) VALUES ('üç');\n");
    // Closed first so the checks below read the file through a separate attachment. The row
    // inserted after COMMIT WORK is expected too, so work still pending at the script's end
    // reaches the file.
    e.connection.close();

    TestDb db(e.connection.databaseName());
    const auto rows = db.rows("SELECT ID, NAME FROM T ORDER BY ID");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0][0].toInt(), 1);
    QCOMPARE(rows[0][1].toText(), QString("bir; iki"));
    QCOMPARE(rows[1][0].toInt(), 2);
    QCOMPARE(rows[1][1].toText(), QString("üç"));
}

void TestScript::runScriptStopsAtFailingStatement() {
    EmptyDb e;
    try {
        // The third statement repeats key 1 and fails, and the fourth must never run.
        db::runScript(e.connection,
                      "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY);\n"
                      "INSERT INTO T VALUES (1);\n"
                      "INSERT INTO T VALUES (1);\n"
                      "CREATE TABLE U (ID INTEGER);\n");
        QFAIL("a duplicate key must stop the script");
    } catch (const db::DbError& err) {
        // The message names the statement and keeps the server's codes.
        QVERIFY2(err.message().contains("3."), qPrintable(err.message()));
        QVERIFY2(err.message().contains("INSERT INTO T VALUES (1)"), qPrintable(err.message()));
        QVERIFY(!err.codes().empty());
    }
    e.connection.close();

    // The committed table stays; the insert pending with the failure is gone, and nothing
    // after the failing statement ran.
    TestDb db(e.connection.databaseName());
    // Neither insert had been committed when the third statement failed, so both are gone. The
    // table from the DDL is still there for this query to work.
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM T").toInt(), 0);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'U'").toInt(),
             0);
}

void TestScript::createDatabaseFromScript() {
    QTemporaryDir dir;
    const QString script = dir.filePath("s.sql");
    QFile f(script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The bytes are written as they stand, so 'İzmir' must come back intact through the new
    // database.
    f.write("CREATE TABLE SEHIR (AD VARCHAR(10));\nINSERT INTO SEHIR VALUES ('İzmir');\n");
    f.close();

    const QString file = dir.filePath("X.FDB");
    db::createDatabaseFromScript(file, script, test::dbUser(), test::dbPassword());
    QVERIFY(QFileInfo::exists(file));
    {
        TestDb db(file);
        QCOMPARE(db.scalar("SELECT AD FROM SEHIR").toText(), QString("İzmir"));
    }
    // An existing file is never replaced.
    QVERIFY_THROWS_EXCEPTION(db::DbError, db::createDatabaseFromScript(file, script, test::dbUser(),
                                                                       test::dbPassword()));
    TestDb db(file);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM SEHIR").toInt(), 1);
}

// Each row fails a different way: nothing to read, a statement the server rejects, or an INPUT
// that names no file.
void TestScript::createDatabaseFromBadScriptLeavesNoFile_data() {
    QTest::addColumn<QByteArray>("script");  // empty: the script file is missing
    QTest::newRow("missing script file") << QByteArray();
    // The second statement is not valid SQL, so the server rejects it after the first has already
    // run.
    QTest::newRow("failing statement") << QByteArray("CREATE TABLE A (X INT);\nCREATE TABEL B;\n");
    QTest::newRow("included file missing")
        << QByteArray("CREATE TABLE A (X INT);\nINPUT 'yok/b.sql';\n");
}

void TestScript::createDatabaseFromBadScriptLeavesNoFile() {
    QFETCH(QByteArray, script);
    QTemporaryDir dir;
    const QString scriptFile = dir.filePath("s.sql");
    // For the empty row nothing is written, so scriptFile names a path that does not exist.
    if (!script.isEmpty()) {
        QFile f(scriptFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(script);
    }
    const QString file = dir.filePath("X.FDB");
    QVERIFY_THROWS_EXCEPTION(
        db::DbError,
        db::createDatabaseFromScript(file, scriptFile, test::dbUser(), test::dbPassword()));
    // Whatever the failure, no partly built database file is left behind.
    QVERIFY(!QFileInfo::exists(file));
}

// INPUT lines are replaced by the files they name, relative to the including file, nested too;
// other lines that only mention INPUT stay.
void TestScript::readScriptFileTakesInInputs() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("ek/alt")));
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // Lower case and extra blanks around the INPUT line are still taken in. The SELECT only
    // mentions INPUT inside a literal, so it stays as it is.
    write(QStringLiteral("a.sql"), "A;\n  input 'ek/b.sql' ;\nSELECT 'INPUT ''x.sql'';' FROM R;\n");
    // 'alt/c.sql' is resolved against ek/, the folder of b.sql, not the top folder.
    write(QStringLiteral("ek/b.sql"), "B;\nINPUT 'alt/c.sql';\n");
    write(QStringLiteral("ek/alt/c.sql"), "C;\n");
    // Included text takes the place of its INPUT line, which gives the order A, B, C and then the
    // SELECT.
    QCOMPARE(db::splitSqlScript(db::readScriptFile(dir.filePath(QStringLiteral("a.sql")))),
             (QStringList{"A", "B", "C", "SELECT 'INPUT ''x.sql'';' FROM R"}));
}

// The number of user tables and user generators each schema script is expected to create.
void TestScript::schemaScriptsBuild_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("tables");
    QTest::addColumn<int>("generators");
    QTest::newRow("registry") << "registry.sql" << 3 << 2;
    QTest::newRow("company") << "company.sql" << 8 << 8;
}

void TestScript::schemaScriptsBuild() {
    QFETCH(QString, script);
    QFETCH(int, tables);
    QFETCH(int, generators);
    QTemporaryDir dir;
    const QString file = dir.filePath("S.FDB");
    db::createDatabaseFromScript(file, test::schemaFile(script), test::dbUser(),
                                 test::dbPassword());
    TestDb db(file);
    // A null or zero RDB$SYSTEM_FLAG marks a user relation, and RDB$VIEW_BLR IS NULL leaves views
    // out.
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                       "AND RDB$VIEW_BLR IS NULL")
                 .toInt(),
             tables);
    // A new file carries the program's schema version.
    QCOMPARE(data::schemaVersion(db.connection(), db.transaction()), data::kSchemaVersion);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0")
                 .toInt(),
             generators);
    // Firebird system CHAR columns are blank-padded, hence the TRIM. The default character set of
    // a new file must be UTF8.
    QCOMPARE(db.scalar("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE").toText(),
             QString("UTF8"));
}

// Builds a main without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestScript)
#include "tst_script.moc"
