// Company database files where operators keep them: a local folder opened by the embedded
// engine, and a folder served by a Firebird 3 server on Linux, which opens names exactly as
// written. The books are made by the setup program; further companies by "Firma Ekle" and
// "Geri Yükle" in the program's own windows. Every file is opened by the name it was made with,
// a new one never takes the place of any file, and a deleted company's file goes only through
// the engine, which keeps a file someone still has open.
//
// The server comes from LUMORA_TEST_FB_HOST/PORT/PASSWORD/DIR (scripts/fbserver.sh env).
// Without them the server rows fail under CI and are skipped otherwise.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "admin/companybackup.h"
#include "admin/companywindow.h"
#include "core/clock.h"
#include "core/settings.h"
#include "data/datamodules.h"
#include "db/error.h"
#include "db/services.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "kit/handler.h"
#include "kit/session.h"
#include "support/dbfixture.h"
#include "support/workstation.h"
#include "tst_endofday_fixture.h"
#include "widgets/recordgrid.h"

using namespace lumora;
using admin::TFrm_Firma_Tanimlari;
using kit::dialogs::Answer;
using kit::dialogs::Icon;
using kit::dialogs::ScriptedAnswers;
using test::FileAnswer;
using test::messageTexts;
using test::Workstation;

namespace {

const QString kAdmin = QStringLiteral("admin");
const QString kPassword = QStringLiteral("Deneme123");

enum class Place { Local, Server };

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A database folder as an installation has it, made by the setup program (registry, template,
// DEMO.FDB with three months of records, the administrator), and a program folder whose
// Db_Ayar.ini names it: as a local folder, or as the server's folder (host/port:path) with the
// server's login.
class Books {
public:
    Books(Place place, const test::ServerInfo& server) : place_(place), server_(server) {
        const QString base = place == Place::Server
                                 ? server.dir + QStringLiteral("/files-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/lumora-XXXXXX");
        dir_ = std::make_unique<QTemporaryDir>(base);
        QProcess setup;
        setup.start(
            QStringLiteral(LUMORA_SETUP_EXE),
            {folder(), QStringLiteral("--admin-user"), kAdmin, QStringLiteral("--admin-password"),
             kPassword, QStringLiteral("--program-dir"), programFolder()});
        if (!setup.waitForFinished(180000) || setup.exitCode() != 0)
            throw std::runtime_error(setup.readAllStandardError().toStdString());
        if (place == Place::Server) {
            settings::IniFile ini(programFolder() + QStringLiteral("/Ayarlar/Db_Ayar.ini"));
            ini.setValue(QStringLiteral("DB_YOL"), QStringLiteral("Veri Tabani Yol"),
                         server.path(folder()));
            ini.setValue(QStringLiteral("DB_YOL"), QStringLiteral("Kullanici"),
                         QStringLiteral("SYSDBA"));
            ini.setValue(QStringLiteral("DB_YOL"), QStringLiteral("Sifre"), server.password);
            ini.save(true);
        }
    }

    Place place() const { return place_; }
    // The folder on this machine, and as the program names it.
    QString folder() const { return dir_->path() + QStringLiteral("/db"); }
    QString programFolder() const { return dir_->path() + QStringLiteral("/prog"); }
    QString dbName(const QString& fileName) const {
        const QString local = folder() + u'/' + fileName;
        return place_ == Place::Server ? server_.path(local) : local;
    }
    QString user() const {
        return place_ == Place::Server ? QStringLiteral("SYSDBA") : test::dbUser();
    }
    QString password() const {
        return place_ == Place::Server ? server_.password : test::dbPassword();
    }

    // A statement on one of the folder's databases, committed, on an attachment of the test's
    // own (through the server for the server's files).
    db::Value scalar(const QString& fileName, const QString& sql) {
        db::Connection c;
        c.setDatabaseName(dbName(fileName));
        c.setUserName(user());
        c.setPassword(password());
        c.open();
        db::Value v;
        {
            db::Transaction tr(c);
            db::Dataset ds(tr, QStringLiteral("deger"));
            ds.setSelectSql(sql);
            ds.open();
            if (!ds.isEmpty()) v = ds.field(0);
            ds.close();
            tr.commit();
        }
        c.close();
        return v;
    }
    void exec(const QString& fileName, const QString& sql) {
        db::Connection c;
        c.setDatabaseName(dbName(fileName));
        c.setUserName(user());
        c.setPassword(password());
        c.open();
        {
            db::Transaction tr(c);
            db::Query q(tr);
            q.setSql(sql);
            q.execQuery();
            tr.commit();
        }
        c.close();
    }

private:
    Place place_;
    test::ServerInfo server_;
    std::unique_ptr<QTemporaryDir> dir_;
};

}  // namespace

Q_DECLARE_METATYPE(Place)

namespace {

// One row per place and way a company file is made.
void madeByRows(const QStringList& ways) {
    QTest::addColumn<Place>("place");
    QTest::addColumn<QString>("madeBy");
    for (const auto& [place, name] :
         {std::pair{Place::Local, "local folder"}, std::pair{Place::Server, "server folder"}}) {
        for (const QString& way : ways)
            QTest::newRow(qPrintable(QLatin1String(name) + QStringLiteral(", ") + way))
                << place << way;
    }
}

}  // namespace

class TestCompanyFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loginOpensFilesAsMade_data();
    void loginOpensFilesAsMade();
    void newNameIsFreeInEveryForm_data();
    void newNameIsFreeInEveryForm();
    void deleteDropsOnlyThroughTheEngine_data();
    void deleteDropsOnlyThroughTheEngine();
    void badCompanyFile_data();
    void badCompanyFile();
    void serverRefusesTheFolder();

private:
    // The books of the row's place, the administrator logged in to DEMO on `station_`.
    Books& books(Place place);
    Workstation& station(Place place);
    bool serverMissing(Place place) const { return place == Place::Server && !server_.valid(); }
    // "Firma Ekle" + code + "Tamam" in the company window of the workstation.
    void addCompany(Workstation& ws, const QString& code);
    // "Geri Yükle" of a backup of the workstation's open company, as a company of that code.
    void restoreCompany(Workstation& ws, const QString& code);
    QString stemOf(Books& b, const QString& code) {
        return b
            .scalar(QStringLiteral("FIRMA.FDB"),
                    QStringLiteral("SELECT DATA_YOL FROM FIRMA_TANIM WHERE FIRMA_KODU = '%1'")
                        .arg(code))
            .toText();
    }

    test::ServerInfo server_;
    std::unique_ptr<Books> local_, onServer_;
    std::unique_ptr<Workstation> localStation_, serverStation_;
    QTemporaryDir work_;
    int codes_ = 0;
};

void TestCompanyFiles::initTestCase() {
    QVERIFY(work_.isValid());
    server_ = test::ServerInfo::fromEnvironment();
    if (!server_.valid() && test::runningUnderCi())
        QFAIL("no test server: scripts/fbserver.sh start; eval \"$(scripts/fbserver.sh env)\"");
}

void TestCompanyFiles::cleanupTestCase() {
    serverStation_.reset();
    localStation_.reset();
    onServer_.reset();
    local_.reset();
    settings::setProgramDirOverride({});
}

void TestCompanyFiles::init() {
    clock::setFixedNow(QDateTime());
}

void TestCompanyFiles::cleanup() {
    clock::setFixedNow(QDateTime());
    kit::dialogs::setFileAnswerer({});
}

Books& TestCompanyFiles::books(Place place) {
    std::unique_ptr<Books>& b = place == Place::Server ? onServer_ : local_;
    if (!b) b = std::make_unique<Books>(place, server_);
    settings::setProgramDirOverride(b->programFolder());
    return *b;
}

Workstation& TestCompanyFiles::station(Place place) {
    Books& b = books(place);
    std::unique_ptr<Workstation>& s = place == Place::Server ? serverStation_ : localStation_;
    if (!s) {
        s = std::make_unique<Workstation>(place == Place::Server ? QStringLiteral("sunucu")
                                                                 : QStringLiteral("yerel"));
        ScriptedAnswers answers;
        if (!s->logIn(QStringLiteral("DEMO"), kAdmin, kPassword))
            qWarning("login failed: %s", qPrintable(messageTexts(answers)));
    }
    s->activate();
    Q_UNUSED(b);
    return *s;
}

void TestCompanyFiles::addCompany(Workstation& ws, const QString& code) {
    TFrm_Firma_Tanimlari w(ws.registry());
    w.show();
    ScriptedAnswers answers;
    w.cxButton1->click();
    QVERIFY(test::typeInto(w, QStringLiteral("FIRMA_KODU"), code));
    w.cxButton5->click();
    if (w.isEditing()) qWarning("Firma Ekle: %s", qPrintable(messageTexts(answers)));
    w.cxButton4->click();
}

void TestCompanyFiles::restoreCompany(Workstation& ws, const QString& code) {
    const QString backup = work_.filePath(code + QStringLiteral(".fbk"));
    const db::Connection& c = ws.company().Database;
    db::backupToFile(c.databaseName(), c.userName(), c.password(), backup);
    FileAnswer file(backup);
    ScriptedAnswers answers;
    test::WhenModalShows<admin::TFrm_GeriYukle> dialog([code](admin::TFrm_GeriYukle* w) {
        w->edtFirmaKodu->setText(code);
        w->btnTamam->click();
    });
    kit::runHandler([&ws] { admin::showGeriYukle(nullptr, ws.registry()); });
    const QStringList errors = test::errorBoxes(answers);
    if (!errors.isEmpty()) qWarning("Geri Yükle: %s", qPrintable(errors.join(u'|')));
}

void TestCompanyFiles::loginOpensFilesAsMade_data() {
    madeByRows({QStringLiteral("setup program"), QStringLiteral("Firma Ekle"),
                QStringLiteral("Geri Yükle")});
}

// A company made by the setup program, by "Firma Ekle" or by "Geri Yükle" lies in the folder as
// <stem>.FDB, and the next login opens it under that very name, through the server as well.
void TestCompanyFiles::loginOpensFilesAsMade() {
    QFETCH(Place, place);
    QFETCH(QString, madeBy);
    if (serverMissing(place)) QSKIP("no test server: scripts/fbserver.sh start");
    Workstation& admin = station(place);
    Books& b = books(place);
    QString code = QStringLiteral("DEMO");
    if (madeBy != QLatin1String("setup program")) {
        code = QStringLiteral("F%1").arg(++codes_);
        if (madeBy == QLatin1String("Firma Ekle"))
            addCompany(admin, code);
        else
            restoreCompany(admin, code);
    }
    const QString stem = stemOf(b, code);
    QVERIFY2(!stem.isEmpty(), qPrintable(code));
    QVERIFY2(filesIn(b.folder()).contains(stem + QStringLiteral(".FDB")),
             qPrintable(filesIn(b.folder()).join(u' ')));

    Workstation other(QStringLiteral("ikinci"));
    ScriptedAnswers answers;
    QVERIFY2(other.logIn(code, kAdmin, kPassword), qPrintable(messageTexts(answers)));
    QVERIFY(other.company().Database.isOpen());
    QCOMPARE(other.company().Database.databaseName(), b.dbName(stem + QStringLiteral(".FDB")));
    // The file works as a company's: the server made it from the template or the backup.
    QVERIFY(b.scalar(stem + QStringLiteral(".FDB"),
                     QStringLiteral("SELECT COUNT(*) FROM TBL_GELIR_GIDER"))
                .toInt() >= 0);
    if (madeBy != QLatin1String("setup program")) {
        // The books are kept with forced writes on, whatever the backup had.
        QCOMPARE(b.scalar(stem + QStringLiteral(".FDB"),
                          QStringLiteral("SELECT MON$FORCED_WRITES FROM MON$DATABASE"))
                     .toInt(),
                 1);
    }
    if (place == Place::Local && madeBy != QLatin1String("setup program")) {
        // Made by the program: the template's file mode, not readable by every local user.
        QCOMPARE(QFileInfo(b.folder() + u'/' + stem + QStringLiteral(".FDB")).permissions(),
                 QFileInfo(b.folder() + QStringLiteral("/Bos_Data/DATA.FDB")).permissions());
    }
    if (serverMissing(place)) QSKIP("no test server: scripts/fbserver.sh start");
    station(place);
}

void TestCompanyFiles::newNameIsFreeInEveryForm_data() {
    madeByRows({QStringLiteral("Firma Ekle"), QStringLiteral("Geri Yükle")});
}

// The name the clock gives is passed over while any spelling of it is taken in the folder: a
// file that is not a database ("x.fdb") and another company's database ("x_2.Fdb", as earlier
// versions named files on a server). Both stay as they were; the new company gets x_3.FDB.
void TestCompanyFiles::newNameIsFreeInEveryForm() {
    QFETCH(Place, place);
    QFETCH(QString, madeBy);
    if (serverMissing(place)) QSKIP("no test server: scripts/fbserver.sh start");
    Workstation& admin = station(place);
    Books& b = books(place);
    const QTime time(11, 12, 13 + codes_ % 40);
    clock::setFixedNow(QDateTime(QDate(2026, 2, 3), time));
    const QString stem = QStringLiteral("2026_%1").arg(time.toString(QStringLiteral("HH_mm_ss")));
    const QString junk = b.folder() + u'/' + stem + QStringLiteral(".fdb");
    writeFile(junk, "not a database");
    const QString other = b.folder() + u'/' + stem + QStringLiteral("_2.Fdb");
    QVERIFY(QFile::copy(b.folder() + QStringLiteral("/Bos_Data/DATA.FDB"), other));
    b.exec(QFileInfo(other).fileName(),
           QStringLiteral("INSERT INTO TBL_KASA (ID, KASA) VALUES (1, 'Başka firmanın kasası')"));
    const QByteArray otherBytes = readFile(other);

    const QString code = QStringLiteral("N%1").arg(++codes_);
    if (madeBy == QLatin1String("Firma Ekle"))
        addCompany(admin, code);
    else
        restoreCompany(admin, code);
    QCOMPARE(stemOf(b, code), stem + QStringLiteral("_3"));
    QVERIFY(filesIn(b.folder()).contains(stem + QStringLiteral("_3.FDB")));
    QCOMPARE(readFile(junk), QByteArray("not a database"));
    if (place == Place::Local) {
        QCOMPARE(readFile(other), otherBytes);
    } else {
        // A server's folder cannot be listed: each spelling was asked for by attaching to it,
        // which leaves the database as it was but for the counters in its header.
        QCOMPARE(QFileInfo(other).size(), qint64(otherBytes.size()));
        QCOMPARE(b.scalar(QFileInfo(other).fileName(), QStringLiteral("SELECT KASA FROM TBL_KASA"))
                     .toText(),
                 QStringLiteral("Başka firmanın kasası"));
    }
}

void TestCompanyFiles::deleteDropsOnlyThroughTheEngine_data() {
    QTest::addColumn<Place>("place");
    QTest::addColumn<QString>("file");    // "free", "held", "missing", or a stem to name
    QTest::addColumn<QString>("commit");  // "window" (a save in the company window), "end"
    QTest::addColumn<bool>("gone");
    QTest::addColumn<QString>("note");  // in the "Bilgi" box of the committing window
    for (const auto& [place, name] :
         {std::pair{Place::Local, "local"}, std::pair{Place::Server, "server"}}) {
        const QString n = QLatin1String(name);
        QTest::newRow(qPrintable(n + QStringLiteral(", a free file"))) << place << "free"
                                                                       << "window" << true << "";
        QTest::newRow(qPrintable(n + QStringLiteral(", held by another attachment")))
            << place << "held"
            << "window" << false << "silinemedi";
        QTest::newRow(qPrintable(n + QStringLiteral(", held, at the program's end")))
            << place << "held"
            << "end" << false << "";
        QTest::newRow(qPrintable(n + QStringLiteral(", missing")))
            << place << "missing"
            << "window" << false << "bulunamadı";
        QTest::newRow(qPrintable(n + QStringLiteral(", naming the registry")))
            << place << "firma"
            << "window" << false << "\"firma\"";
        QTest::newRow(qPrintable(n + QStringLiteral(", naming the registry in capitals")))
            << place << "FIRMA"
            << "window" << false << "\"FIRMA\"";
        QTest::newRow(qPrintable(n + QStringLiteral(", naming the template")))
            << place << "Data"
            << "window" << false << "\"Data\"";
    }
}

// "Firma Sil" deletes the row; once that is committed, the file is dropped through the engine.
// The engine keeps a file another attachment has open; then, and for a missing file or a name
// that may not be a company's (the registry, the template), the file stays and the window that
// committed says so in a "Bilgi" box. At the program's end nothing is shown.
void TestCompanyFiles::deleteDropsOnlyThroughTheEngine() {
    QFETCH(Place, place);
    QFETCH(QString, file);
    QFETCH(QString, commit);
    QFETCH(bool, gone);
    QFETCH(QString, note);
    if (serverMissing(place)) QSKIP("no test server: scripts/fbserver.sh start");
    Workstation& admin = station(place);
    Books& b = books(place);
    const QString code = QStringLiteral("S%1").arg(++codes_);
    addCompany(admin, code);
    QString stem = stemOf(b, code);
    QVERIFY(!stem.isEmpty());
    const QString path = b.folder() + u'/' + stem + QStringLiteral(".FDB");
    QVERIFY(QFileInfo::exists(path));
    std::unique_ptr<db::Connection> holder;
    if (file == QLatin1String("held")) {
        holder = std::make_unique<db::Connection>();
        holder->setDatabaseName(b.dbName(stem + QStringLiteral(".FDB")));
        holder->setUserName(b.user());
        holder->setPassword(b.password());
        holder->open();
    } else if (file == QLatin1String("missing")) {
        QVERIFY(db::removeMadeDatabase(b.dbName(stem + QStringLiteral(".FDB")), b.user(),
                                       b.password()));
    } else if (file != QLatin1String("free")) {
        b.exec(QStringLiteral("FIRMA.FDB"),
               QStringLiteral("UPDATE FIRMA_TANIM SET DATA_YOL = '%1' WHERE FIRMA_KODU = '%2'")
                   .arg(file, code));
    }

    ScriptedAnswers answers;
    {
        TFrm_Firma_Tanimlari w(admin.registry());
        w.show();
        QVERIFY(test::selectRow(w, code));
        w.cxButton3->click();  // Firma Sil, answered Yes
        if (commit == QLatin1String("window")) {
            // Any save commits the deletion: a change of DEMO's trade name.
            QVERIFY(test::selectRow(w, QStringLiteral("DEMO")));
            w.cxButton2->click();
            QVERIFY(test::typeInto(w, QStringLiteral("UNVANI"),
                                   QStringLiteral("Demo Ticaret %1").arg(codes_)));
            w.cxButton5->click();
        }
        w.cxButton4->click();
    }
    if (commit == QLatin1String("end")) {
        // The program ends: closing the registry commits what is pending.
        admin.registry().IBDatabase.close();
    }
    QCOMPARE(
        b.scalar(
             QStringLiteral("FIRMA.FDB"),
             QStringLiteral("SELECT COUNT(*) FROM FIRMA_TANIM WHERE FIRMA_KODU = '%1'").arg(code))
            .toInt(),
        0);
    QCOMPARE(QFileInfo::exists(path), !gone && file != QLatin1String("missing"));
    QStringList notes;
    for (const auto& m : answers.shown())
        if (m.title == QLatin1String("Bilgi") && m.icon == Icon::Information) notes << m.text;
    if (note.isEmpty()) {
        QVERIFY2(notes.isEmpty(), qPrintable(notes.join(u'|')));
    } else {
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.front().contains(note), qPrintable(notes.front()));
    }
    // The registry and the template are never touched.
    QCOMPARE(b.scalar(QStringLiteral("FIRMA.FDB"),
                      QStringLiteral("SELECT COUNT(*) FROM FIRMA_TANIM WHERE FIRMA_KODU = 'DEMO'"))
                 .toInt(),
             1);
    QVERIFY(QFileInfo::exists(b.folder() + QStringLiteral("/Bos_Data/DATA.FDB")));
    if (holder) holder->close();
    if (commit == QLatin1String("end")) {
        // The next start opens the registry again.
        admin.registry().IBDatabase.open();
    }
}

void TestCompanyFiles::badCompanyFile_data() {
    QTest::addColumn<Place>("place");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("firstLine");
    for (const auto& [place, name] :
         {std::pair{Place::Local, "local"}, std::pair{Place::Server, "server"}}) {
        const QString n = QLatin1String(name);
        QTest::newRow(qPrintable(n + QStringLiteral(", not a database")))
            << place << "text"
            << "bir veritabanı dosyası değil.";
        QTest::newRow(qPrintable(n + QStringLiteral(", missing")))
            << place << "missing"
            << "Veritabanı dosyası bulunamadı: ";
    }
}

// A company whose file cannot be opened: the login says why in a Turkish first line, the
// engine's text after it, and leaves every file as it was.
void TestCompanyFiles::badCompanyFile() {
    QFETCH(Place, place);
    QFETCH(QString, kind);
    QFETCH(QString, firstLine);
    if (serverMissing(place)) QSKIP("no test server: scripts/fbserver.sh start");
    station(place);
    Books& b = books(place);
    const QString code = QStringLiteral("B%1").arg(++codes_);
    const QString stem = QStringLiteral("BOZUK_%1").arg(codes_);
    if (kind == QLatin1String("text"))
        writeFile(b.folder() + u'/' + stem + QStringLiteral(".FDB"),
                  QByteArray("Bu bir veri tabanı değil.\n").repeated(400));
    b.exec(QStringLiteral("FIRMA.FDB"),
           QStringLiteral("INSERT INTO FIRMA_TANIM (ID, FIRMA_KODU, DATA_YOL) VALUES "
                          "(GEN_ID(GEN_FIRMA_TANIM_ID, 1), '%1', '%2')")
               .arg(code, stem));
    const QStringList before = filesIn(b.folder());
    Workstation other(QStringLiteral("ikinci"));
    ScriptedAnswers answers;
    QString error;
    try {
        other.logIn(code, kAdmin, kPassword);
    } catch (const db::DbError& e) {
        error = e.message();
    }
    QVERIFY2(error.section(u'\n', 0, 0).contains(firstLine), qPrintable(error));
    // The engine's own text follows the Turkish line.
    QVERIFY2(error.contains(QStringLiteral("\n\n")), qPrintable(error));
    if (place == Place::Server && kind == QLatin1String("missing")) {
        // Every spelling the server was asked for is named.
        for (const QString& ext : settings::companyFileExtensions())
            QVERIFY2(error.contains(stem + ext), qPrintable(error));
    }
    QVERIFY(!other.company().Database.isOpen());
    QCOMPARE(filesIn(b.folder()), before);
    station(place);
}

// A folder the server does not serve (outside its DatabaseAccess): the login says the server
// refuses it, in Turkish, with the server's own text.
void TestCompanyFiles::serverRefusesTheFolder() {
    if (!server_.valid()) QSKIP("no test server: scripts/fbserver.sh start");
    test::TempProgramFolder program(server_.host + u'/' + server_.port + QStringLiteral(":") +
                                    QDir::tempPath());
    settings::IniFile ini(program.dbSettingsFile());
    ini.setValue(QStringLiteral("DB_YOL"), QStringLiteral("Sifre"), server_.password);
    ini.save(true);
    Workstation other(QStringLiteral("ikinci"));
    ScriptedAnswers answers;
    QString error;
    try {
        other.logIn(QStringLiteral("DEMO"), kAdmin, kPassword);
    } catch (const db::DbError& e) {
        error = e.message();
    }
    QVERIFY2(error.startsWith(
                 QStringLiteral("Sunucu bu veritabanı dosyasının kullanılmasına izin vermiyor: ")),
             qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("not allowed")), qPrintable(error));
}

int main(int argc, char** argv) {
    kit::LumoraApplication application(argc, argv);
    TestCompanyFiles test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_companyfiles.moc"
