// Schema versions: files of the first released schema (1.0.1, in UTF8 and in the NONE and
// WIN1254 sets of earlier installations) brought up to the program's version in place, with a
// backup beside them, through the embedded engine and through a server; the refusals (another
// attachment, a newer file, a failing addition, a file whose version cannot be read) that leave
// the file as it was; and the places that upgrade: the login, "Geri Yükle", the setup program.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "admin/companybackup.h"
#include "app/login.h"
#include "app/mainwindow.h"
#include "data/datamodules.h"
#include "data/schema.h"
#include "db/error.h"
#include "db/script.h"
#include "db/services.h"
#include "kit/dialogs.h"
#include "kit/session.h"
#include "support/dbfixture.h"
#include "support/workstation.h"

using namespace lumora;
using test::TestDb;

namespace {

// The two 1.0.1 schema scripts; the same names pick the current scripts through test::schemaFile,
// and kindOf maps them to a schema kind.
const QString kCompany = QStringLiteral("company.sql");
const QString kRegistry = QStringLiteral("registry.sql");

QString oldScript(const QString& script) {
    return QStringLiteral(LUMORA_TEST_DATA_DIR "/schema-1.0.1/") + script;
}

// Any name other than kCompany is taken as the registry, so a mistyped script name would be
// upgraded as a registry.
data::SchemaKind kindOf(const QString& script) {
    return script == kCompany ? data::SchemaKind::Company : data::SchemaKind::Registry;
}

// A file of the 1.0.1 schema with Turkish text as a Windows client of that time stored it
// (Windows-1254 bytes in NONE and WIN1254 files) and a record with its lines.
void makeOldFile(const QString& path, const QString& script, const QString& charSet) {
    // The file is built from the 1.0.1 script in the given character set, so its version reads as
    // 1 before any upgrade.
    db::createDatabaseFromScript(path, oldScript(script), test::dbUser(), test::dbPassword(), false,
                                 charSet);
    // Only a UTF8 file gets the UTF-8 encoding of the text; NONE and WIN1254 files both get the
    // same fixed bytes, which are written through bytesLiteral so no conversion happens on the way
    // in.
    const QByteArray turkish = charSet == u"UTF8" ? QStringLiteral("Çarşı Şubesi").toUtf8()
                                                  : QByteArray(
                                                        "\xC7\x61r\xFE\xFD \xDE"
                                                        "ubesi");
    TestDb db(path);
    // A company file gets text in three tables, a date, and a TBL_GUNSONU row (ID 7) that both
    // TBL_GUNSONU_DETAY lines point to, so text, dates, decimals and a parent link all pass
    // through the upgrade.
    if (script == kCompany) {
        db.exec(QStringLiteral("INSERT INTO TBL_KASA (ID, KASA) VALUES (1, %1)")
                    .arg(test::bytesLiteral(turkish)));
        db.exec(QStringLiteral("INSERT INTO TBL_GELIR_GIDER (ID, ACIKLAMA, TIPI, AKTIF) "
                               "VALUES (1, %1, 1, 1)")
                    .arg(test::bytesLiteral(turkish)));
        db.exec(QStringLiteral("INSERT INTO TBL_GUNSONU (ID, TARIH, ACIKLAMA, KASA_ID) "
                               "VALUES (7, '2024-03-04', %1, 1)")
                    .arg(test::bytesLiteral(turkish)));
        // The amounts 1234.56 and 0.01 check that decimal scale survives, since contents compares
        // their stored bytes.
        for (const char* line : {"1, 7, 1, 1234.56, 1", "2, 7, 1, 0.01, 2"})
            db.exec(QStringLiteral("INSERT INTO TBL_GUNSONU_DETAY (ID, GUNSONU_ID, "
                                   "GELIR_GIDER_ID, TUTAR, TIPI) VALUES (%1)")
                        .arg(QLatin1String(line)));
    } else {
        // The registry gets the company code 'ESKI' and the user 'ayse' with password 'gizli',
        // which filledLogin types in.
        db.exec(QStringLiteral("INSERT INTO FIRMA_TANIM (ID, FIRMA_KODU, UNVANI, DATA_YOL) "
                               "VALUES (1, 'ESKI', %1, 'ESKI')")
                    .arg(test::bytesLiteral(turkish)));
        db.exec(QStringLiteral("INSERT INTO KULLANICI (ID, KULLANICI_ADI, SIFRE, ADI_SOYADI) "
                               "VALUES (2, 'ayse', 'gizli', %1)")
                    .arg(test::bytesLiteral(turkish)));
    }
    // The rows are committed so the attachments opened later by contents, versionOf and the
    // upgrade see them.
    db.commit();
}

// Every row of every table of the file, each value as the bytes it is stored as.
QStringList contents(const QString& path) {
    // Lists user tables only (system flag 0, no view BLR) by name, then each table's fields in
    // position order.
    TestDb db(path);
    QStringList out;
    const QList<QList<db::Value>> tables = db.rows(QStringLiteral(
        "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 "
        "AND RDB$VIEW_BLR IS NULL ORDER BY 1"));
    for (const QList<db::Value>& t : tables) {
        const QString table = t[0].toText();
        const QList<QList<db::Value>> fields =
            db.rows(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                   "WHERE RDB$RELATION_NAME = :T ORDER BY RDB$FIELD_POSITION"),
                    {{QStringLiteral("T"), table}});
        for (const QList<db::Value>& f : fields) {
            // Each value is cast to OCTETS so text is read as its stored bytes whatever the
            // character set; ORDER BY 1 sorts each column's values by themselves, so lists compare
            // per column and not as whole rows.
            for (const QByteArray& bytes :
                 db.rawBytes(QStringLiteral("SELECT CAST(%1 AS VARCHAR(2000) CHARACTER SET OCTETS) "
                                            "FROM %2 ORDER BY 1")
                                 .arg(f[0].toText(), table)))
                out << table + u'.' + f[0].toText() + u'=' +
                           (bytes.isNull() ? QStringLiteral("NULL")
                                           : QString::fromLatin1(bytes.toHex()));
        }
    }
    return out;
}

// What a file's schema is made of: columns with their types, indexes with their keys, triggers
// and functions with a hash of their compiled code, and views.
QStringList metadata(const QString& path) {
    TestDb db(path);
    QStringList out;
    // Each row becomes one entry of trimmed cells joined by '|'; trimming drops the blank padding
    // of the CHAR system columns.
    const auto add = [&](const QString& sql) {
        for (const QList<db::Value>& row : db.rows(sql)) {
            QStringList cells;
            for (const db::Value& v : row) cells << v.toText().trimmed();
            out << cells.join(u'|');
        }
    };
    // Column names, position, type, length, scale, character set id, NOT NULL flag and default
    // text; a different character set between an upgraded and a fresh file shows up here.
    add(QStringLiteral(
        "SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, RF.RDB$FIELD_POSITION, F.RDB$FIELD_TYPE, "
        "F.RDB$FIELD_LENGTH, F.RDB$FIELD_SCALE, F.RDB$CHARACTER_SET_ID, RF.RDB$NULL_FLAG, "
        "CAST(RF.RDB$DEFAULT_SOURCE AS VARCHAR(200)) FROM RDB$RELATION_FIELDS RF "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE COALESCE(RF.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1, 2"));
    // One entry per index segment, ordered by index name and segment position; RDB$INDEX_TYPE
    // tells a descending index from an ascending one.
    add(QStringLiteral(
        "SELECT I.RDB$INDEX_NAME, I.RDB$RELATION_NAME, I.RDB$UNIQUE_FLAG, I.RDB$INDEX_TYPE, "
        "S.RDB$FIELD_NAME, S.RDB$FIELD_POSITION FROM RDB$INDICES I "
        "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
        "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1, 6"));
    // Triggers and functions are compared by a hash of their BLR, so two files match only when the
    // compiled code matches.
    add(QStringLiteral(
        "SELECT RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, "
        "RDB$TRIGGER_INACTIVE, HASH(RDB$TRIGGER_BLR) FROM RDB$TRIGGERS "
        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
    add(
        QStringLiteral("SELECT RDB$FUNCTION_NAME, HASH(RDB$FUNCTION_BLR) FROM RDB$FUNCTIONS "
                       "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
    add(
        QStringLiteral("SELECT RDB$EXCEPTION_NAME, RDB$MESSAGE FROM RDB$EXCEPTIONS "
                       "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
    add(
        QStringLiteral("SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS "
                       "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
    return out;
}

// Uses its own attachment and closes it before returning, so no connection is still held when a
// later upgrade checks for other attachments.
int versionOf(const QString& path) {
    db::Connection c;
    c.setDatabaseName(path);
    c.setUserName(test::dbUser());
    c.setPassword(test::dbPassword());
    c.open();
    int version = 0;
    {
        db::Transaction tr(c);
        version = data::schemaVersion(c, tr);
        // Rolled back because the read must change nothing.
        tr.rollback();
    }
    c.close();
    return version;
}

// Only *.fbk files count, so the database files in the same folder never inflate the count.
QStringList backupsIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.fbk")}, QDir::Files);
}

// The login window shown (its show steps done), filled in for "ayse" of `company`.
std::unique_ptr<app::TFrm_Giris> filledLogin(const QString& company) {
    // The session is reset so a user from an earlier test is not carried into this login.
    kit::session() = kit::Session{};
    auto login = std::make_unique<app::TFrm_Giris>();
    login->show();
    // A window that is not exposed only logs a warning; the test goes on, and its later checks
    // fail instead.
    if (!QTest::qWaitForWindowExposed(login.get())) qWarning("login window not shown");
    login->cxComboBox1->setEditText(company);
    login->cxTextEdit1->setText(QStringLiteral("ayse"));
    login->cxTextEdit2->setText(QStringLiteral("gizli"));
    return login;
}

// Runs `call`, which must throw DbError; returns its message.
template <typename Call>
QString refusal(Call call) {
    // An empty string means nothing was thrown; since every caller checks that the text contains a
    // non-empty message, that case fails. Other exception types are not caught.
    try {
        call();
    } catch (const db::DbError& e) {
        return e.message();
    }
    return {};
}

}  // namespace

// Qt runs each slot ending in _data first and then its test once per row.
class TestUpgrade : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void olderFileIsUpgraded_data();
    void olderFileIsUpgraded();
    void backupNames_data();
    void backupNames();
    void refusalsLeaveTheFile_data();
    void refusalsLeaveTheFile();
    void loginUpgradesRegistryAndCompany();
    void loginRefusesNewerCompany();
    void restoreUpgradesOlderBackup();
    void restoreRefusesNewerBackupOrOlderTemplate_data();
    void restoreRefusesNewerBackupOrOlderTemplate();
    void setupUpgradesTemplate();
    void onServer();

private:
    // Shared by every test in a run; each test works in its own subfolder or its own file names so
    // runs do not collide, and the directory is removed with the object.
    QTemporaryDir dir_;
};

// Seven rows: company and registry in each of the three character sets, plus one company file that
// already has the descending index.
void TestUpgrade::olderFileIsUpgraded_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("charSet");
    QTest::addColumn<bool>("indexThere");  // made by an installation that had the list's index
    for (const char* set : {"UTF8", "NONE", "WIN1254"}) {
        QTest::addRow("company %s", set) << kCompany << QString::fromLatin1(set) << false;
        QTest::addRow("registry %s", set) << kRegistry << QString::fromLatin1(set) << false;
    }
    QTest::addRow("company with the list's index") << kCompany << QStringLiteral("UTF8") << true;
}

// An older file comes out as a fresh file of the program's version would be, its rows and text
// byte for byte as they were, with a backup beside it that holds the file as it was; a second
// run finds nothing to do.
void TestUpgrade::olderFileIsUpgraded() {
    QFETCH(QString, script);
    QFETCH(QString, charSet);
    QFETCH(bool, indexThere);
    // The data tag names the folder, so every row gets an empty folder and exactly one backup can
    // be expected in it.
    const QString folder = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/ESKI.FDB");
    makeOldFile(file, script, charSet);
    // The index an installation may already have; the upgrade must cope with it and still match a
    // fresh file.
    if (indexThere) {
        TestDb db(file);
        db.exec(
            QStringLiteral("CREATE DESCENDING INDEX IDX_TBL_GUNSONU_ID_DESC ON TBL_GUNSONU (ID)"));
    }
    // Taken after the index is made and before the upgrade, so only the upgrade can cause a
    // difference.
    const QStringList before = contents(file);
    QCOMPARE(versionOf(file), 1);

    const data::SchemaUpgrade done =
        data::upgradeSchema(kindOf(script), {file}, test::dbUser(), test::dbPassword());
    QCOMPARE(done.file, file);
    QCOMPARE(done.from, 1);
    QCOMPARE(done.to, data::kSchemaVersion);
    QCOMPARE(versionOf(file), data::kSchemaVersion);
    // Byte for byte: in NONE and WIN1254 files the upgrade must not re-encode the stored text.
    QCOMPARE(contents(file), before);

    const QString fresh = folder + QStringLiteral("/YENI.FDB");
    // A fresh file from the current script in the same character set; equal metadata means the
    // upgrade steps rebuild exactly what a new installation creates.
    db::createDatabaseFromScript(fresh, test::schemaFile(script), test::dbUser(),
                                 test::dbPassword(), false, charSet);
    QCOMPARE(metadata(file), metadata(fresh));

    // The backup: beside the file, named with the old version, and the file as it was.
    QCOMPARE(backupsIn(folder).size(), 1);
    QCOMPARE(QFileInfo(done.backup).absolutePath(), folder);
    QVERIFY2(QFileInfo(done.backup).fileName().startsWith(QStringLiteral("ESKI_surum1_")),
             qPrintable(done.backup));
    const QString restored = folder + QStringLiteral("/GERI.FDB");
    // Restoring the backup proves it holds the file before the upgrade: version 1 and the same
    // rows.
    db::restoreFromFile(done.backup, restored, test::dbUser(), test::dbPassword());
    QCOMPARE(versionOf(restored), 1);
    QCOMPARE(contents(restored), before);

    // Nothing left to do: from is already the current version, no backup is written and the count
    // stays at one.
    const data::SchemaUpgrade again =
        data::upgradeSchema(kindOf(script), {file}, test::dbUser(), test::dbPassword());
    QVERIFY(!again.upgraded());
    QCOMPARE(again.from, data::kSchemaVersion);
    QVERIFY(again.backup.isEmpty());
    QCOMPARE(backupsIn(folder).size(), 1);
}

// The name is the path without its extension, then "_surum", the old version, the date as
// yyyyMMdd, the time as HHmmss and the given suffix, then ".fbk"; for example 16:35:02 becomes
// 163502.
void TestUpgrade::backupNames_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("expected");
    QTest::newRow("local") << "/data/DEMO.FDB"
                           << "/data/DEMO_surum1_20261214_163502_a1b2c3.fbk";
    // A server prefix "host/port:" is kept as it is, and a lower-case ".fdb" is dropped as well.
    QTest::newRow("server") << "srv/3051:/data/Demo.fdb"
                            << "srv/3051:/data/Demo_surum1_20261214_163502_a1b2c3.fbk";
    // A dot in a folder name is not taken as an extension; a name with no extension gets the
    // suffix appended directly.
    QTest::newRow("dot in a folder") << "/data/v1.2/DEMO"
                                     << "/data/v1.2/DEMO_surum1_20261214_163502_a1b2c3.fbk";
    // Windows separators are kept, so the backup sits beside the file in the same notation.
    QTest::newRow("windows") << "C:\\Veri\\FIRMA.FDB"
                             << "C:\\Veri\\FIRMA_surum1_20261214_163502_a1b2c3.fbk";
}

void TestUpgrade::backupNames() {
    QFETCH(QString, database);
    QFETCH(QString, expected);
    // Fixed time and suffix make the name fully predictable.
    QCOMPARE(data::upgradeBackupName(database, 1, QDateTime(QDate(2026, 12, 14), QTime(16, 35, 2)),
                                     QStringLiteral("a1b2c3")),
             expected);
}

// backupMade is true only for the failing addition; the test expects its backup to remain though
// the schema is rolled back.
void TestUpgrade::refusalsLeaveTheFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");  // a part of the Turkish message
    QTest::addColumn<bool>("backupMade");
    QTest::newRow("another attachment") << "held"
                                        << "başka bir bağlantıda da açık" << false;
    // The expected text is built from kSchemaVersion, so it follows the program's version.
    QTest::newRow("newer file") << "newer"
                                << QStringLiteral("dosyanın şema sürümü %1, bu programınki %2")
                                       .arg(data::kSchemaVersion + 1)
                                       .arg(data::kSchemaVersion)
                                << false;
    QTest::newRow("addition fails half-way") << "failing"
                                             << "değişikliklerin hepsi geri alındı" << true;
    QTest::newRow("unreadable version") << "bogus"
                                        << "şema sürümü okunamadı" << false;
}

// Each refusal says what happened in Turkish and leaves the file's schema and rows as they were.
void TestUpgrade::refusalsLeaveTheFile() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(bool, backupMade);
    // Each refusal kind gets its own folder, so the backup count sees only this test's files.
    const QString folder = dir_.filePath(QStringLiteral("refused-") + kind);
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/ESKI.FDB");
    makeOldFile(file, kCompany, QStringLiteral("UTF8"));
    // The version is read from the view SEMA_SURUMU; here it claims a version one past the
    // program's.
    if (kind == u"newer") {
        TestDb db(file);
        db.exec(QStringLiteral("CREATE VIEW SEMA_SURUMU (SURUM) AS SELECT %1 FROM RDB$DATABASE")
                    .arg(data::kSchemaVersion + 1));
    } else if (kind == u"bogus") {
        TestDb db(file);
        db.exec(
            QStringLiteral("CREATE VIEW SEMA_SURUMU (SURUM) AS SELECT ID FROM TBL_KASA "
                           "UNION ALL SELECT ID FROM TBL_KASA"));
    }
    // Taken after the cause of the refusal is in place, so the view made above is part of what
    // must stay.
    const QStringList schemaBefore = metadata(file);
    const QStringList rowsBefore = contents(file);

    // The overload below takes explicit steps and a target version, so this one test can inject a
    // bad step.
    QList<data::SchemaStep> steps = data::schemaSteps(data::SchemaKind::Company);
    if (kind == u"failing") {
        // A good addition, then one the engine refuses.
        steps.last().script += QStringLiteral(
            "\nCREATE TABLE EK_TABLO (ID INTEGER);\nCREATE INDEX IDX_EK ON TABLO_YOK (ID);\n");
    }
    std::unique_ptr<TestDb> other;
    // The second attachment stays open for the whole call.
    if (kind == u"held") other = std::make_unique<TestDb>(file);

    const QString text = refusal([&] {
        data::upgradeSchema({file}, test::dbUser(), test::dbPassword(), steps,
                            data::kSchemaVersion);
    });
    QVERIFY2(text.contains(message), qPrintable(text));
    // The message names the file in the platform's native separators.
    QVERIFY2(text.contains(QDir::toNativeSeparators(file)), qPrintable(text));
    // The held attachment is released before the checks, which open attachments of their own.
    other.reset();

    QCOMPARE(metadata(file), schemaBefore);
    QCOMPARE(contents(file), rowsBefore);
    QCOMPARE(backupsIn(folder).size(), backupMade ? 1 : 0);
}

// The login finds an older registry and an older company file, upgrades both, tells where the
// backups lie, and opens the main window on them.
void TestUpgrade::loginUpgradesRegistryAndCompany() {
    // Keeps the event loop alive when the login window closes and the main window is being set up.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    test::TempDbFolder folder;
    // The fixture's registry is removed so the 1.0.1 registry can be created at the same path.
    QVERIFY(QFile::remove(folder.registryFile()));
    makeOldFile(folder.registryFile(), kRegistry, QStringLiteral("UTF8"));
    makeOldFile(folder.companyFile(QStringLiteral("ESKI")), kCompany, QStringLiteral("UTF8"));
    // Replaces the stored plain password with its hash and sets YONETICI, so 'ayse' can log in
    // with 'gizli'.
    folder.execRegistry(QStringLiteral("UPDATE KULLANICI SET SIFRE = '%1', YONETICI = 'True'")
                            .arg(test::seededPasswordHash(QStringLiteral("gizli"))));
    test::TempProgramFolder program(folder);
    // Records every message the login shows without queuing any answers.
    kit::dialogs::ScriptedAnswers answers;
    {
        const std::unique_ptr<app::TFrm_Giris> login = filledLogin(QStringLiteral("ESKI"));
        QCOMPARE(login->cxComboBox1->count(), 1);
        // Calls the button's handler directly, so the whole login, upgrades included, runs before
        // the next line.
        login->cxButton1Click();
        QVERIFY(app::mainWindow());
    }
    // Registry first, then company: the registry is upgraded before the company file is opened.
    QCOMPARE(answers.shown().size(), size_t(2));
    for (const auto& [shown, file] :
         {std::pair{answers.shown()[0], folder.registryFile()},
          std::pair{answers.shown()[1], folder.companyFile(QStringLiteral("ESKI"))}}) {
        QCOMPARE(shown.title, QStringLiteral("Bilgi"));
        QVERIFY2(shown.text.contains(QDir::toNativeSeparators(file)), qPrintable(shown.text));
        QVERIFY2(shown.text.contains(QStringLiteral("_surum1_")), qPrintable(shown.text));
    }
    // Both files live in the same folder, so one backup each gives two.
    QCOMPARE(backupsIn(folder.path()).size(), 2);

    // The program's attachments are closed before versionOf opens its own.
    delete app::mainWindow();
    data::Frm_DataModule->Database.close();
    data::Frm_DataModule_Firma->IBDatabase.close();
    QCOMPARE(versionOf(folder.registryFile()), data::kSchemaVersion);
    QCOMPARE(versionOf(folder.companyFile(QStringLiteral("ESKI"))), data::kSchemaVersion);
}

// A company file of a later version is not opened, nor changed: the login says which versions
// meet and stays open.
void TestUpgrade::loginRefusesNewerCompany() {
    QGuiApplication::setQuitOnLastWindowClosed(false);
    test::TempDbFolder folder;
    // A company file of the current schema, whose view is then replaced to claim version 9.
    folder.addCompany(QStringLiteral("YENI"), QStringLiteral("YENI"));
    folder.addUser(QStringLiteral("ayse"), test::seededPasswordHash(QStringLiteral("gizli")),
                   QStringLiteral("Ayşe"), data::rightFlagColumns());
    folder.execCompany(QStringLiteral("YENI"),
                       QStringLiteral("CREATE OR ALTER VIEW SEMA_SURUMU (SURUM) AS "
                                      "SELECT 9 FROM RDB$DATABASE"));
    test::TempProgramFolder program(folder);
    kit::dialogs::ScriptedAnswers answers;
    const std::unique_ptr<app::TFrm_Giris> login = filledLogin(QStringLiteral("YENI"));
    // A real click through the button, unlike cxButton1Click in the previous test.
    QTest::mouseClick(login->cxButton1, Qt::LeftButton);

    QVERIFY(!app::mainWindow());
    QVERIFY(login->isVisible());
    QVERIFY(!data::Frm_DataModule->Database.isOpen());
    QCOMPARE(answers.shown().size(), size_t(1));
    QVERIFY2(
        answers.shown()[0].text.contains(
            QStringLiteral("dosyanın şema sürümü 9, bu programınki %1").arg(data::kSchemaVersion)),
        qPrintable(answers.shown()[0].text));
    // Still 9, with no backup: a newer file is left exactly as it was.
    QCOMPARE(versionOf(folder.companyFile(QStringLiteral("YENI"))), 9);
    QVERIFY(backupsIn(folder.path()).isEmpty());
    // The company database opened while checking the version is closed so the next test starts
    // clean.
    data::Frm_DataModule_Firma->IBDatabase.close();
}

// "Geri Yükle" of a backup taken from a 1.0.1 file gives a company file of the program's version
// with the backup's rows.
void TestUpgrade::restoreUpgradesOlderBackup() {
    test::TempDbFolder folder;
    const QString old = dir_.filePath(QStringLiteral("restore-old.FDB"));
    // WIN1254, so the restore path also handles text stored in a non-UTF-8 set.
    makeOldFile(old, kCompany, QStringLiteral("WIN1254"));
    const QString backup = dir_.filePath(QStringLiteral("eski.fbk"));
    // An engine backup of a version-1 file, the kind "Geri Yükle" gets from an older installation.
    db::backupToFile(old, test::dbUser(), test::dbPassword(), backup);

    const admin::CreatedCompanyFile made =
        admin::restoreCompanyFile(backup, folder.path(), {}, test::dbUser(), test::dbPassword());
    QCOMPARE(versionOf(made.path), data::kSchemaVersion);
    // The restored rows must equal the source's byte for byte after the upgrade.
    QCOMPARE(contents(made.path), contents(old));
    TestDb db(made.path);
    // The descending index is present after the upgrade, which is why olderFileIsUpgraded expects
    // a file that already has it to match a fresh one.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES "
                                      "WHERE RDB$INDEX_NAME = 'IDX_TBL_GUNSONU_ID_DESC'"))
                 .toInt(),
             int64_t(1));
}

void TestUpgrade::restoreRefusesNewerBackupOrOlderTemplate_data() {
    QTest::addColumn<int>("backupVersion");
    QTest::addColumn<bool>("oldTemplate");
    QTest::addColumn<QString>("message");
    // A backup claiming 9 is refused against the program's version.
    QTest::newRow("backup newer than the program")
        << 9 << false
        << QStringLiteral("yedeğin şema sürümü 9, bu programınki %1").arg(data::kSchemaVersion);
    // The folder's template is replaced by a version-1 file while the backup claims 2, so the
    // template is older than the backup.
    QTest::newRow("template older than the backup") << 2 << true << "Boş firma şablonu";
}

// A backup the program cannot check or open is refused and its restored file removed.
void TestUpgrade::restoreRefusesNewerBackupOrOlderTemplate() {
    QFETCH(int, backupVersion);
    QFETCH(bool, oldTemplate);
    QFETCH(QString, message);
    test::TempDbFolder folder;
    if (oldTemplate) {
        QVERIFY(QFile::remove(folder.templateFile()));
        makeOldFile(folder.templateFile(), kCompany, QStringLiteral("UTF8"));
    }
    const QString source = dir_.filePath(QStringLiteral("restore-v%1.FDB").arg(backupVersion));
    // Built from the current script; the view below then makes the backup claim backupVersion.
    db::createDatabaseFromScript(source, test::schemaFile(kCompany), test::dbUser(),
                                 test::dbPassword(), false);
    {
        TestDb db(source);
        db.exec(QStringLiteral("CREATE OR ALTER VIEW SEMA_SURUMU (SURUM) AS SELECT %1 FROM "
                               "RDB$DATABASE")
                    .arg(backupVersion));
    }
    const QString backup = dir_.filePath(QStringLiteral("v%1.fbk").arg(backupVersion));
    db::backupToFile(source, test::dbUser(), test::dbPassword(), backup);
    // Taken before the restore; an identical listing afterwards shows the restored file was
    // removed and nothing else was left.
    const QStringList filesBefore = QDir(folder.path()).entryList(QDir::Files);

    const QString text = refusal([&] {
        admin::restoreCompanyFile(backup, folder.path(), {}, test::dbUser(), test::dbPassword());
    });
    QVERIFY2(text.contains(message), qPrintable(text));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), filesBefore);
}

// The setup program brings the template of an existing folder up to date, once.
void TestUpgrade::setupUpgradesTemplate() {
    const QString folder = dir_.filePath(QStringLiteral("setup"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/Bos_Data")));
    const QString templateFile = folder + QStringLiteral("/Bos_Data/DATA.FDB");
    // NONE, the set of templates from earlier installations.
    makeOldFile(templateFile, kCompany, QStringLiteral("NONE"));

    // Waits up to 120000 ms (two minutes) and returns -1 on timeout without touching out;
    // otherwise it returns the exit code with stdout and stderr read as one UTF-8 text.
    const auto run = [&](const QStringList& args, QString* out) {
        QProcess p;
        p.start(QStringLiteral(LUMORA_SETUP_EXE), args);
        if (!p.waitForFinished(120000)) return -1;
        *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    };
    QString out;
    QCOMPARE(run({QStringLiteral("--upgrade"), folder}, &out), 0);
    QVERIFY2(out.contains(QStringLiteral("şema sürümü 1 → %1").arg(data::kSchemaVersion)),
             qPrintable(out));
    QCOMPARE(versionOf(templateFile), data::kSchemaVersion);
    QCOMPARE(backupsIn(folder + QStringLiteral("/Bos_Data")).size(), 1);

    // The second run exits 0 as well, reports the template as current, and writes no second
    // backup.
    QCOMPARE(run({QStringLiteral("--upgrade"), folder}, &out), 0);
    QVERIFY2(out.contains(QStringLiteral("zaten güncel")), qPrintable(out));
    QCOMPARE(backupsIn(folder + QStringLiteral("/Bos_Data")).size(), 1);

    const QString empty = dir_.filePath(QStringLiteral("setup-empty"));
    QVERIFY(QDir().mkpath(empty));
    // Exit code 3 for a folder with no Bos_Data template, and the folder stays empty.
    QCOMPARE(run({QStringLiteral("--upgrade"), empty}, &out), 3);
    QVERIFY2(out.contains(QStringLiteral("boş firma şablonu yok")), qPrintable(out));
    QVERIFY(QDir(empty).isEmpty());
}

// Through a server: the backup lies beside the file in the server's folder, and a second
// workstation's attachment holds the upgrade off until it is gone.
void TestUpgrade::onServer() {
    test::ServerInfo server;
    // With no test server the function returns before any check.
    if (!test::testServer(server)) return;
    QTemporaryDir books(server.dir + QStringLiteral("/upgrade-XXXXXX"));
    QVERIFY(books.isValid());
    const QString local = books.filePath(QStringLiteral("ESKI.FDB"));
    // The server-side name of the file, which the backup name must also start with.
    const QString name = server.path(local);
    db::createDatabaseFromScript(name, oldScript(kCompany), QStringLiteral("SYSDBA"),
                                 server.password, false);

    // The second workstation's attachment that holds the upgrade off.
    auto other = std::make_unique<test::ServerDb>(name, server.password);
    const QString text = refusal([&] {
        data::upgradeSchema(data::SchemaKind::Company, {name}, QStringLiteral("SYSDBA"),
                            server.password);
    });
    QVERIFY2(text.contains(QStringLiteral("başka bir bağlantıda da açık")), qPrintable(text));
    QVERIFY(backupsIn(books.path()).isEmpty());
    // A 1.0.1 file has no SEMA_SURUMU, and the refused upgrade must not have added it.
    QCOMPARE(other
                 ->scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE "
                                         "RDB$RELATION_NAME = 'SEMA_SURUMU'"))
                 .toInt(),
             int64_t(0));
    // Once this attachment is closed, the same call succeeds.
    other.reset();

    const data::SchemaUpgrade done = data::upgradeSchema(data::SchemaKind::Company, {name},
                                                         QStringLiteral("SYSDBA"), server.password);
    QCOMPARE(done.to, data::kSchemaVersion);
    // The backup name is in the server's notation and lies in the same folder as the file.
    QVERIFY2(done.backup.startsWith(server.path(books.path()) + QStringLiteral("/ESKI_surum1_")),
             qPrintable(done.backup));
    QCOMPARE(backupsIn(books.path()).size(), 1);
    test::ServerDb after(name, server.password);
    QCOMPARE(after.scalar(QStringLiteral("SELECT SURUM FROM SEMA_SURUMU")).toInt(),
             int64_t(data::kSchemaVersion));
}

// Builds main with the application object the login and main windows need.
QTEST_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
