// Company backup and restore against real databases: the demo company the setup program makes,
// backed up through the service manager and restored as a new company of the registry; files
// that are not backups, places that cannot be written, cancellation; the same through a server.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "admin/companybackup.h"
#include "admin/companyfiles.h"
#include "core/clock.h"
#include "core/settings.h"
#include "data/datamodules.h"
#include "db/error.h"
#include "db/script.h"
#include "db/services.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "kit/handler.h"
#include "kit/session.h"
#include "support/dbfixture.h"
#include "support/workstation.h"
#include "tst_endofday_fixture.h"

using namespace lumora;
using admin::TFrm_GeriYukle;
using admin::TFrm_Yedekleme;
using kit::dialogs::ScriptedAnswers;
using test::FileAnswer;
using test::messageTexts;
using test::TestDb;
using test::Workstation;

namespace {

const QString kAdmin = QStringLiteral("admin");
const QString kPassword = QStringLiteral("Deneme123");

// What a company database holds, to compare a restored copy with its original: the row count
// of every table, the sums of every TOPLAM and TUTAR, and every generator's value.
struct Contents {
    QMap<QString, int64_t> rows;
    QMap<QString, int64_t> generators;
    int64_t toplamCents = 0;
    int64_t tutarCents = 0;
    bool operator==(const Contents&) const = default;
};

Contents contentsOf(const QString& file) {
    TestDb d(file);
    Contents c;
    for (const auto& r : d.rows(QStringLiteral(
             "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 "
             "AND RDB$VIEW_BLR IS NULL")))
        c.rows.insert(
            r[0].toText(),
            d.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(r[0].toText())).toInt());
    for (const auto& r : d.rows(QStringLiteral(
             "SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0")))
        c.generators.insert(
            r[0].toText(),
            d.scalar(QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(r[0].toText()))
                .toInt());
    c.toplamCents = d.scalar(QStringLiteral("SELECT SUM(TOPLAM) FROM TBL_GUNSONU")).toCents();
    c.tutarCents = d.scalar(QStringLiteral("SELECT SUM(TUTAR) FROM TBL_GUNSONU_DETAY")).toCents();
    return c;
}

QString describe(const Contents& c) {
    QStringList parts;
    for (auto it = c.rows.begin(); it != c.rows.end(); ++it)
        parts << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
    for (auto it = c.generators.begin(); it != c.generators.end(); ++it)
        parts << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
    parts << QStringLiteral("TOPLAM=%1 TUTAR=%2").arg(c.toplamCents).arg(c.tutarCents);
    return parts.join(u' ');
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// Fills in the restore dialog with a company code and trade name and presses "Tamam". The
// characters the two editors take go to `limits` when given.
std::unique_ptr<test::WhenModalShows<TFrm_GeriYukle>> answerRestore(const QString& code,
                                                                    const QString& title,
                                                                    QList<int>* limits = nullptr) {
    return std::make_unique<test::WhenModalShows<TFrm_GeriYukle>>([=](TFrm_GeriYukle* w) {
        if (limits) *limits = {w->edtFirmaKodu->maxLength(), w->edtUnvani->maxLength()};
        w->edtFirmaKodu->setText(code);
        w->edtUnvani->setText(title);
        w->btnTamam->click();
    });
}

}  // namespace

class TestBackup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void refusedWithoutRight_data();
    void refusedWithoutRight();
    void backupAndRestoreKeepEveryRow();
    void restoredNameNeverReplacesAFile();
    void badBackupFile_data();
    void badBackupFile();
    void unwritablePlace_data();
    void unwritablePlace();
    void fullDiskLeavesNoFile();
    void cancelLeavesNothing();
    void cancelButtonStopsTheWork();
    void throughServer();
    void foreignCodeIsRefused_data();
    void foreignCodeIsRefused();
    void restoreNeverDeletesAFileItDidNotMake();
    void backupNeverOverADatabase_data();
    void backupNeverOverADatabase();

private:
    QString folder() const { return dbDir_.path() + QStringLiteral("/db"); }
    QString programFolder() const { return dbDir_.path() + QStringLiteral("/prog"); }
    QString demoFile() const { return folder() + QStringLiteral("/DEMO.FDB"); }
    int64_t companyCount() {
        TestDb reg(folder() + QStringLiteral("/FIRMA.FDB"));
        return reg.scalar(QStringLiteral("SELECT COUNT(*) FROM FIRMA_TANIM")).toInt();
    }
    // A backup of the demo company made once for the tests that need one.
    QString demoBackup();
    int64_t userCount() {
        TestDb reg(folder() + QStringLiteral("/FIRMA.FDB"));
        return reg.scalar(QStringLiteral("SELECT COUNT(*) FROM KULLANICI")).toInt();
    }

    QTemporaryDir dbDir_;
    QTemporaryDir work_;
    std::unique_ptr<Workstation> station_;
    QString demoBackup_;
};

void TestBackup::initTestCase() {
    QVERIFY(dbDir_.isValid());
    QVERIFY(work_.isValid());
    // The demo books as a new installation gets them: registry, template, DEMO with three
    // months of records, and the administrator.
    QProcess setup;
    setup.start(
        QStringLiteral(LUMORA_SETUP_EXE),
        {folder(), QStringLiteral("--admin-user"), kAdmin, QStringLiteral("--admin-password"),
         kPassword, QStringLiteral("--program-dir"), programFolder()});
    QVERIFY(setup.waitForFinished(120000));
    QVERIFY2(setup.exitCode() == 0, setup.readAllStandardError().constData());
    settings::setProgramDirOverride(programFolder());
    station_ = std::make_unique<Workstation>(QStringLiteral("A"));
    ScriptedAnswers answers;
    QVERIFY(station_->logIn(QStringLiteral("DEMO"), kAdmin, kPassword));
    QVERIFY(station_->company().Database.isOpen());
}

void TestBackup::cleanupTestCase() {
    station_.reset();
    settings::setProgramDirOverride({});
}

void TestBackup::init() {
    settings::setProgramDirOverride(programFolder());
    station_->activate();
    clock::setFixedNow(QDateTime());
}

void TestBackup::cleanup() {
    station_->activate();
    kit::session().user.flags.insert(QStringLiteral("YONETICI"), QStringLiteral("True"));
    clock::setFixedNow(QDateTime());
    kit::dialogs::setFileAnswerer({});
}

QString TestBackup::demoBackup() {
    if (demoBackup_.isEmpty()) {
        const QString path = work_.filePath(QStringLiteral("demo.fbk"));
        const db::Connection& c = station_->company().Database;
        db::backupToFile(c.databaseName(), c.userName(), c.password(), path);
        demoBackup_ = path;
    }
    return demoBackup_;
}

void TestBackup::refusedWithoutRight_data() {
    QTest::addColumn<bool>("restore");
    QTest::newRow("Yedekle") << false;
    QTest::newRow("Geri Yükle") << true;
}

// Without YONETICI the command says "Yetkiniz Yok !" and asks for no file.
void TestBackup::refusedWithoutRight() {
    QFETCH(bool, restore);
    kit::session().user.flags.insert(QStringLiteral("YONETICI"), QStringLiteral("true"));
    FileAnswer file(work_.filePath(QStringLiteral("never.fbk")));
    ScriptedAnswers answers;
    if (restore)
        admin::showGeriYukle(nullptr, station_->registry());
    else
        admin::showYedekle(nullptr, station_->company());
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown().front().title, QStringLiteral("Uyarı"));
    QCOMPARE(answers.shown().front().text, QStringLiteral("Yetkiniz Yok !"));
    QVERIFY(file.titles.isEmpty());
    QVERIFY(!QFileInfo::exists(work_.filePath(QStringLiteral("never.fbk"))));
}

// The whole road: "Yedekle" writes the open company to a file, "Geri Yükle" makes a new
// company of it holding exactly the same rows and amounts, and a login opens that company.
void TestBackup::backupAndRestoreKeepEveryRow() {
    const QString backup = work_.filePath(QStringLiteral("DEMO_yedek.fbk"));
    {
        FileAnswer file(backup);
        ScriptedAnswers answers;
        kit::runHandler([this] { admin::showYedekle(nullptr, station_->company()); });
        QCOMPARE(file.titles, QStringList{QStringLiteral("Yedekle")});
        QCOMPARE(answers.shown().size(), size_t(1));
        const auto& done = answers.shown().front();
        QCOMPARE(done.title, QStringLiteral("Bilgi"));
        QVERIFY2(done.text.startsWith(QStringLiteral("Yedekleme tamamlandı.")),
                 qPrintable(done.text));
        QVERIFY2(done.text.contains(QDir::toNativeSeparators(backup)), qPrintable(done.text));
        QVERIFY2(done.text.contains(QStringLiteral("Boyut: ")), qPrintable(done.text));
    }
    QVERIFY(QFileInfo(backup).size() > 0);
    // The books in one file: readable by their owner only.
    QCOMPARE(QFileInfo(backup).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Nothing but the backup itself in its folder: no temporary file stays behind.
    QCOMPARE(filesIn(work_.path()).filter(QStringLiteral("DEMO_yedek")),
             QStringList{QStringLiteral("DEMO_yedek.fbk")});

    clock::setFixedNow(QDateTime(QDate(2026, 5, 4), QTime(10, 20, 30)));
    const QStringList before = filesIn(folder());
    const int64_t companies = companyCount();
    {
        FileAnswer file(backup);
        ScriptedAnswers answers;
        QList<int> limits;
        auto dialog =
            answerRestore(QStringLiteral("YEDEK"), QStringLiteral("Yedek Ticaret"), &limits);
        kit::runHandler([this] { admin::showGeriYukle(nullptr, station_->registry()); });
        QCOMPARE(dialog->runs(), 1);
        // Code and title take what FIRMA_KODU and UNVANI hold in the registry.
        QCOMPARE(limits, (QList<int>{100, 250}));
        QCOMPARE(answers.shown().size(), size_t(1));
        QVERIFY2(answers.shown().front().text.contains(QStringLiteral("2026_10_20_30")),
                 qPrintable(messageTexts(answers)));
    }
    QStringList expected = QStringList(before) << QStringLiteral("2026_10_20_30.FDB");
    expected.sort();
    QCOMPARE(filesIn(folder()), expected);
    QCOMPARE(companyCount(), companies + 1);
    {
        TestDb reg(folder() + QStringLiteral("/FIRMA.FDB"));
        const auto row = reg.rows(
            QStringLiteral("SELECT UNVANI, DATA_YOL FROM FIRMA_TANIM WHERE FIRMA_KODU = 'YEDEK'"));
        QCOMPARE(row.size(), 1);
        QCOMPARE(row[0][0].toText(), QStringLiteral("Yedek Ticaret"));
        QCOMPARE(row[0][1].toText(), QStringLiteral("2026_10_20_30"));
    }

    const Contents original = contentsOf(demoFile());
    const Contents restored = contentsOf(folder() + QStringLiteral("/2026_10_20_30.FDB"));
    QVERIFY(original.rows.value(QStringLiteral("TBL_GUNSONU_DETAY")) > 1000);
    QVERIFY(original.tutarCents != 0);
    QVERIFY2(restored == original,
             qPrintable(describe(restored) + QStringLiteral("\n vs \n") + describe(original)));

    // The next login offers and opens the restored company.
    Workstation other(QStringLiteral("B"));
    ScriptedAnswers answers;
    QVERIFY2(other.logIn(QStringLiteral("YEDEK"), kAdmin, kPassword),
             qPrintable(messageTexts(answers)));
    QVERIFY(other.company().Database.isOpen());
    QCOMPARE(QFileInfo(other.company().Database.databaseName()).baseName(),
             QStringLiteral("2026_10_20_30"));
    QCOMPARE(kit::session().companyCode, QStringLiteral("YEDEK"));
    station_->activate();
}

// The new file is named as "Firma Ekle" names one, past a file of that name in the folder
// and past a name the registry uses; the file that was there stays as it was.
void TestBackup::restoredNameNeverReplacesAFile() {
    clock::setFixedNow(QDateTime(QDate(2025, 1, 2), QTime(9, 3, 7)));
    const QString existing = folder() + QStringLiteral("/2025_09_03_07.fdb");
    writeFile(existing, "not to be replaced");
    const db::Connection& reg = station_->registry().IBDatabase;
    const admin::CreatedCompanyFile file = admin::restoreCompanyFile(
        demoBackup(), folder(), {QStringLiteral("DEMO"), QStringLiteral("2025_09_03_07_2")},
        reg.userName(), reg.password());
    QCOMPARE(file.stem, QStringLiteral("2025_09_03_07_3"));
    QCOMPARE(QDir::cleanPath(file.path), folder() + QStringLiteral("/2025_09_03_07_3.FDB"));
    QCOMPARE(readFile(existing), QByteArray("not to be replaced"));
    QCOMPARE(contentsOf(file.path), contentsOf(demoFile()));
    QVERIFY(db::removeMadeDatabase(file.path, reg.userName(), reg.password()));
    QFile::remove(existing);
}

void TestBackup::badBackupFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    const QString notBackup = QStringLiteral("geçerli bir yedek dosyası değil");
    QTest::newRow("cut in half") << "half" << notBackup;
    QTest::newRow("only its start") << "start" << notBackup;
    QTest::newRow("empty file") << "empty" << notBackup;
    QTest::newRow("text file") << "text" << notBackup;
    QTest::newRow("a database file, not a backup") << "database" << notBackup;
    QTest::newRow("backup of the registry")
        << "registry" << QStringLiteral("bir firma veri tabanının yedeği değil");
}

// A file that is not a whole backup of a company: the error box says so in Turkish, and
// neither a new file nor a new company stays.
void TestBackup::badBackupFile() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    const QString bad = work_.filePath(QStringLiteral("bad-%1.fbk").arg(kind));
    const QByteArray good = readFile(demoBackup());
    if (kind == QLatin1String("half"))
        writeFile(bad, good.left(good.size() / 2));
    else if (kind == QLatin1String("start"))
        writeFile(bad, good.left(200));
    else if (kind == QLatin1String("empty"))
        writeFile(bad, {});
    else if (kind == QLatin1String("text"))
        writeFile(bad, QByteArray("Bu bir yedek dosyası değil.\n").repeated(500));
    else if (kind == QLatin1String("database"))
        writeFile(bad, readFile(folder() + QStringLiteral("/Bos_Data/DATA.FDB")));
    else if (kind == QLatin1String("registry")) {
        const db::Connection& reg = station_->registry().IBDatabase;
        db::backupToFile(reg.databaseName(), reg.userName(), reg.password(), bad);
    }

    const QStringList before = filesIn(folder());
    const int64_t companies = companyCount();
    FileAnswer file(bad);
    ScriptedAnswers answers;
    auto dialog = answerRestore(QStringLiteral("BOZUK"), {});
    kit::runHandler([this] { admin::showGeriYukle(nullptr, station_->registry()); });
    const QStringList errors = test::errorBoxes(answers);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.front().contains(message), qPrintable(errors.front()));
    QCOMPARE(filesIn(folder()), before);
    QCOMPARE(companyCount(), companies);
}

void TestBackup::unwritablePlace_data() {
    QTest::addColumn<QString>("target");
    // Places even an administrator cannot write to.
    QTest::newRow("a file where the folder should be") << "blocker/DEMO.fbk";
    QTest::newRow("a folder that does not exist") << "yok/DEMO.fbk";
    QTest::newRow("the kernel's process folder") << "/proc/lumora-backup.fbk";
}

// A place that cannot be written: the error box names the file, and no file is left.
void TestBackup::unwritablePlace() {
    QFETCH(QString, target);
    writeFile(work_.filePath(QStringLiteral("blocker")), "a file, not a folder");
    const QString path = target.startsWith(u'/') ? target : work_.filePath(target);
    const QStringList before = filesIn(work_.path());
    FileAnswer file(path);
    ScriptedAnswers answers;
    kit::runHandler([this] { admin::showYedekle(nullptr, station_->company()); });
    const QStringList errors = test::errorBoxes(answers);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.front().startsWith(QStringLiteral("Yedek dosyası oluşturulamadı: ")),
             qPrintable(errors.front()));
    QVERIFY2(errors.front().contains(QDir::toNativeSeparators(path)), qPrintable(errors.front()));
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(filesIn(work_.path()), before);
}

// A disk that fills up half-way: the error says the backup could not be written, and the
// engine's service is let finish, so nothing is left waiting on the database.
void TestBackup::fullDiskLeavesNoFile() {
    // A place that takes the first 16 KiB only, as a disk that fills up half-way. (A file-size
    // limit on this process would also stop the embedded engine, which runs in it.)
    class FillsUp : public QIODevice {
    public:
        qint64 readData(char*, qint64) override { return -1; }
        qint64 writeData(const char*, qint64 len) override {
            if (taken_ + len > 16 * 1024) {
                setErrorString(QStringLiteral("No space left on device"));
                return -1;
            }
            taken_ += len;
            return len;
        }

    private:
        qint64 taken_ = 0;
    };
    const db::Connection& c = station_->company().Database;
    FillsUp full;
    QVERIFY(full.open(QIODevice::WriteOnly));
    QString error;
    try {
        db::backupDatabase(c.databaseName(), c.userName(), c.password(), full);
    } catch (const std::runtime_error& e) {
        error = QString::fromUtf8(e.what());
    }
    QVERIFY2(error.startsWith(QStringLiteral("Yedek dosyası yazılamadı")), qPrintable(error));

    // The failed backup's service has ended: the next backup of the database runs through
    // (it used to wait for ever behind the first).
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("after.fbk"));
    QVERIFY(db::backupToFile(c.databaseName(), c.userName(), c.password(), path) > 16 * 1024);
    QVERIFY(QFileInfo(path).size() > 16 * 1024);
}

// Stopped after its first bytes, a backup leaves no file and a restore no database.
void TestBackup::cancelLeavesNothing() {
    const db::Connection& c = station_->company().Database;
    const QString path = work_.filePath(QStringLiteral("cancelled.fbk"));
    int calls = 0;
    auto stopAtOnce = [&calls](qint64) { return ++calls < 2; };
    QVERIFY_THROWS_EXCEPTION(
        db::ServiceCancelled,
        db::backupToFile(c.databaseName(), c.userName(), c.password(), path, stopAtOnce));
    QVERIFY(calls >= 2);
    QCOMPARE(filesIn(work_.path()).filter(QStringLiteral("cancelled")), QStringList());

    calls = 0;
    const QStringList before = filesIn(folder());
    const db::Connection& reg = station_->registry().IBDatabase;
    QVERIFY_THROWS_EXCEPTION(db::ServiceCancelled,
                             admin::restoreCompanyFile(demoBackup(), folder(), {}, reg.userName(),
                                                       reg.password(), stopAtOnce));
    QCOMPARE(filesIn(folder()), before);
}

// "İptal" in the progress window stops the work, which ends the window; the window cannot be
// closed while the work runs.
void TestBackup::cancelButtonStopsTheWork() {
    bool stopped = false;
    test::WhenModalShows<TFrm_Yedekleme> press([](TFrm_Yedekleme* w) {
        QCOMPARE(w->btnIptal->text(), QStringLiteral("İptal"));
        QVERIFY(w->running());
        w->close();  // the close box asks to stop as "İptal" does
        QVERIFY(w->isVisible());
        QVERIFY(w->cancelRequested());
    });
    QVERIFY_THROWS_EXCEPTION(db::ServiceCancelled,
                             admin::runWithProgress(
                                 QStringLiteral("Yedekle"), QStringLiteral("Deneme"), 100,
                                 [&stopped](const db::ServiceProgress& progress) {
                                     qint64 n = 0;
                                     while (progress(++n)) QThread::msleep(5);
                                     stopped = true;
                                     throw db::ServiceCancelled();
                                 },
                                 nullptr));
    QCOMPARE(press.runs(), 1);
    QVERIFY(stopped);
}

// Through a server: the backup of a company on the server comes to a file on this machine,
// and the restore goes through the server into its database folder; the new company opens.
void TestBackup::throughServer() {
    test::ServerInfo server;
    if (!test::testServer(server)) return;
    test::ServerBooks books(server);
    books.savedRecord({{1, 123456}, {2, 7890}, {3, 4500}});
    Workstation ayse(QStringLiteral("server"));
    {
        ScriptedAnswers answers;
        QVERIFY2(
            ayse.logIn(QStringLiteral("DEMO"), QStringLiteral("ayse"), QStringLiteral("gizli")),
            qPrintable(messageTexts(answers)));
    }
    const QString backup = work_.filePath(QStringLiteral("server.fbk"));
    {
        FileAnswer file(backup);
        ScriptedAnswers answers;
        kit::runHandler([&ayse] { admin::showYedekle(nullptr, ayse.company()); });
        QCOMPARE(test::errorBoxes(answers), QStringList());
    }
    QVERIFY(QFileInfo(backup).size() > 0);

    clock::setFixedNow(QDateTime(QDate(2026, 6, 7), QTime(8, 9, 10)));
    {
        FileAnswer file(backup);
        ScriptedAnswers answers;
        auto dialog = answerRestore(QStringLiteral("SUNUCU"), QStringLiteral("Sunucu Kopyası"));
        kit::runHandler([&ayse] { admin::showGeriYukle(nullptr, ayse.registry()); });
        QCOMPARE(test::errorBoxes(answers), QStringList());
    }
    // Named as every company file is made; the login finds it there under that very name.
    QVERIFY(filesIn(books.folder()).contains(QStringLiteral("2026_08_09_10.FDB")));
    QCOMPARE(books.registry().text(
                 QStringLiteral("SELECT DATA_YOL FROM FIRMA_TANIM WHERE FIRMA_KODU = 'SUNUCU'")),
             QStringLiteral("2026_08_09_10"));

    Workstation mehmet(QStringLiteral("server-2"));
    ScriptedAnswers answers;
    QVERIFY2(
        mehmet.logIn(QStringLiteral("SUNUCU"), QStringLiteral("mehmet"), QStringLiteral("gizli")),
        qPrintable(messageTexts(answers)));
    test::ServerDb copy(server.path(books.folder() + QStringLiteral("/2026_08_09_10.FDB")),
                        server.password);
    QCOMPARE(copy.cents(QStringLiteral("SELECT SUM(TUTAR) FROM TBL_GUNSONU_DETAY")),
             books.company().cents(QStringLiteral("SELECT SUM(TUTAR) FROM TBL_GUNSONU_DETAY")));
    QCOMPARE(copy.cents(QStringLiteral("SELECT SUM(TOPLAM) FROM TBL_GUNSONU")),
             books.company().cents(QStringLiteral("SELECT SUM(TOPLAM) FROM TBL_GUNSONU")));
    QCOMPARE(
        copy.scalar(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU_DETAY")).toInt(),
        books.company().scalar(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU_DETAY")).toInt());
}

void TestBackup::foreignCodeIsRefused_data() {
    QTest::addColumn<QString>("charSet");
    QTest::addColumn<QStringList>("ddl");  // run on a company database made from the schema
    QTest::addColumn<QString>("found");    // named in the refusal; empty when accepted
    // Each writes a new administrator into the registry when its code runs.
    const QString intruder = QStringLiteral(
        "EXECUTE STATEMENT 'UPDATE OR INSERT INTO KULLANICI (ID, KULLANICI_ADI, SIFRE, "
        "YONETICI) VALUES (99999, ''davetsiz'', ''x'', ''True'') MATCHING (ID)' ON EXTERNAL "
        "'%REGISTRY%' AS USER 'SYSDBA' PASSWORD 'x';");
    QTest::newRow("a trigger on connect writing into the registry")
        << "UTF8"
        << QStringList{QStringLiteral("CREATE TRIGGER GIRIS ACTIVE ON CONNECT AS BEGIN %1 END")
                           .arg(intruder)}
        << "veri tabanı tetikleyicisi GIRIS";
    QTest::newRow("a stored procedure")
        << "UTF8"
        << QStringList{QStringLiteral("CREATE PROCEDURE YORDAM AS BEGIN %1 END").arg(intruder)}
        << "saklı yordam YORDAM";
    QTest::newRow("a table trigger changed to write elsewhere")
        << "UTF8"
        << QStringList{QStringLiteral("ALTER TRIGGER TBL_GUNSONU_DETAY_BIU AS BEGIN NEW.GELIR = 0; "
                                      "NEW.GIDER = 0; %1 END")
                           .arg(intruder)}
        << "şablondakinden farklı tablo tetikleyicisi TBL_GUNSONU_DETAY_BIU";
    QTest::newRow("an added table trigger")
        << "UTF8"
        << QStringList{QStringLiteral("CREATE TRIGGER KASA_AI FOR TBL_KASA ACTIVE AFTER INSERT "
                                      "AS BEGIN %1 END")
                           .arg(intruder)}
        << "tablo tetikleyicisi KASA_AI";
    QTest::newRow("a trigger on schema changes")
        << "UTF8"
        << QStringList{QStringLiteral(
               "CREATE TRIGGER SEMA ACTIVE BEFORE ANY DDL STATEMENT AS BEGIN END")}
        << "şema değişikliği tetikleyicisi SEMA";
    QTest::newRow("an external function")
        << "UTF8"
        << QStringList{QStringLiteral(
               "DECLARE EXTERNAL FUNCTION UZUNLUK CSTRING(255) RETURNS INTEGER BY VALUE "
               "ENTRY_POINT 'IB_UDF_strlen' MODULE_NAME 'ib_udf'")}
        << "dış fonksiyon (UDF) UZUNLUK";
    QTest::newRow("the total's function changed")
        << "UTF8"
        << QStringList{QStringLiteral("ALTER FUNCTION GUNSONU_TOPLAM (AGUNSONU_ID INTEGER) "
                                      "RETURNS NUMERIC(15, 2) AS BEGIN %1 RETURN 0; END")
                           .arg(intruder)}
        << "şablondakinden farklı fonksiyon GUNSONU_TOPLAM";
    QTest::newRow("a version view calling code of its own")
        << "UTF8"
        << QStringList{QStringLiteral("CREATE FUNCTION SURUM_OKU RETURNS INTEGER AS BEGIN %1 "
                                      "RETURN 3; END")
                           .arg(QString(intruder).replace(
                               QStringLiteral(" AS USER"),
                               QStringLiteral(" WITH AUTONOMOUS TRANSACTION AS USER"))),
                       QStringLiteral("CREATE OR ALTER VIEW SEMA_SURUMU (SURUM) AS "
                                      "SELECT SURUM_OKU() FROM RDB$DATABASE")}
        << "şemanınkinden farklı sürüm görünümü SEMA_SURUMU";
    QTest::newRow("accepted: one of the schema's triggers fewer")
        << "UTF8" << QStringList{QStringLiteral("DROP TRIGGER TBL_GELIR_GIDER_BI")} << "";
    QTest::newRow("accepted: text columns in NONE") << "NONE" << QStringList{} << "";
    QTest::newRow("accepted: text columns in WIN1254") << "WIN1254" << QStringList{} << "";
}

// A backup whose database holds code beyond the company schema's own is refused: the restored
// file is read with its database triggers off, nothing of its code runs (the registry gains no
// user), and no file stays. A file with fewer of the schema's triggers, or with text columns in
// the character sets of earlier installations, is a company like any other, and is kept with
// forced writes on, though its backup had them off.
void TestBackup::foreignCodeIsRefused() {
    QFETCH(QString, charSet);
    QFETCH(QStringList, ddl);
    QFETCH(QString, found);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("KAYNAK.FDB"));
    db::createDatabaseFromScript(source, test::schemaFile(QStringLiteral("company.sql")),
                                 test::dbUser(), test::dbPassword(), false, charSet);
    {
        TestDb d(source);
        for (QString sql : ddl) {
            sql.replace(QStringLiteral("%REGISTRY%"), folder() + QStringLiteral("/FIRMA.FDB"));
            d.connection().executeImmediate(d.transaction(), sql);
            d.commit();
        }
        d.exec(QStringLiteral("INSERT INTO TBL_KASA (ID, KASA) VALUES (1, 'Merkez Kasa')"));
        d.commit();
    }
    const QString backup = dir.filePath(QStringLiteral("kaynak.fbk"));
    db::backupToFile(source, test::dbUser(), test::dbPassword(), backup);

    clock::setFixedNow(QDateTime(QDate(2026, 7, 8), QTime(12, 13, 14)));
    const QStringList before = filesIn(folder());
    const int64_t companies = companyCount();
    const int64_t users = userCount();
    FileAnswer file(backup);
    ScriptedAnswers answers;
    auto dialog = answerRestore(QStringLiteral("YABANCI"), {});
    kit::runHandler([this] { admin::showGeriYukle(nullptr, station_->registry()); });
    const QStringList errors = test::errorBoxes(answers);
    // Nothing of the file's own ran: the registry holds the users it held.
    QCOMPARE(userCount(), users);
    if (!found.isEmpty()) {
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.front().contains(QStringLiteral("güvenli bir firma yedeği değil")),
                 qPrintable(errors.front()));
        QVERIFY2(errors.front().contains(found), qPrintable(errors.front()));
        QCOMPARE(filesIn(folder()), before);
        QCOMPARE(companyCount(), companies);
        return;
    }
    QCOMPARE(errors, QStringList());
    const QString restored = folder() + QStringLiteral("/2026_12_13_14.FDB");
    QVERIFY(filesIn(folder()).contains(QStringLiteral("2026_12_13_14.FDB")));
    QCOMPARE(companyCount(), companies + 1);
    {
        TestDb d(restored);
        QCOMPARE(d.scalar(QStringLiteral("SELECT KASA FROM TBL_KASA")).toText(),
                 QStringLiteral("Merkez Kasa"));
        QCOMPARE(d.scalar(QStringLiteral("SELECT MON$FORCED_WRITES FROM MON$DATABASE")).toInt(), 1);
    }
    // Made by the program in the folder: the template's file mode.
    QCOMPARE(QFileInfo(restored).permissions(),
             QFileInfo(folder() + QStringLiteral("/Bos_Data/DATA.FDB")).permissions());
    TestDb reg(folder() + QStringLiteral("/FIRMA.FDB"));
    reg.exec(QStringLiteral("DELETE FROM FIRMA_TANIM WHERE FIRMA_KODU = 'YABANCI'"));
    reg.commit();
    const db::Connection& c = station_->registry().IBDatabase;
    QVERIFY(db::removeMadeDatabase(restored, c.userName(), c.password()));
}

// A file that lies where the restore would make its database stays as it was, whatever it
// holds: the restore cannot create its database there, and nothing is removed.
void TestBackup::restoreNeverDeletesAFileItDidNotMake() {
    const QString target = work_.filePath(QStringLiteral("HEDEF.FDB"));
    writeFile(target, QByteArray("not a database, not to be lost\n").repeated(100));
    const QByteArray bytes = readFile(target);
    const db::Connection& c = station_->registry().IBDatabase;
    bool taken = false;
    QString message;
    try {
        db::restoreFromFile(demoBackup(), target, c.userName(), c.password());
    } catch (const db::DbError& e) {
        taken = db::isDatabaseExists(e);
        message = e.message();
    }
    QVERIFY2(taken, qPrintable(message));
    QVERIFY2(message.startsWith(QStringLiteral("Geri yükleme yapılamadı")), qPrintable(message));
    QCOMPARE(readFile(target), bytes);
    QFile::remove(target);
}

void TestBackup::backupNeverOverADatabase_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("says");
    QTest::newRow("the open company's own file") << "company"
                                                 << "veri tabanı klasörüne yazılamaz";
    QTest::newRow("a new file in the database folder") << "folder"
                                                       << "veri tabanı klasörüne yazılamaz";
    QTest::newRow("a database file elsewhere") << "elsewhere"
                                               << "bir veri tabanı dosyası";
}

// "Yedekle" refuses to write a backup into the database folder or over any database file:
// the chosen file stays as it was and the open company goes on working.
void TestBackup::backupNeverOverADatabase() {
    QFETCH(QString, target);
    QFETCH(QString, says);
    QString path;
    if (target == QLatin1String("company")) {
        path = station_->company().Database.databaseName();
    } else if (target == QLatin1String("folder")) {
        path = folder() + QStringLiteral("/DEMO_yedek.fbk");
    } else {
        path = work_.filePath(QStringLiteral("BASKA.FDB"));
        QFile::remove(path);
        QVERIFY(QFile::copy(folder() + QStringLiteral("/Bos_Data/DATA.FDB"), path));
    }
    const QByteArray before = readFile(path);
    FileAnswer file(path);
    ScriptedAnswers answers;
    kit::runHandler([this] { admin::showYedekle(nullptr, station_->company()); });
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown().front().title, QStringLiteral("Uyarı"));
    QVERIFY2(answers.shown().front().text.contains(says), qPrintable(messageTexts(answers)));
    if (target == QLatin1String("folder"))
        QVERIFY(!QFileInfo::exists(path));
    else
        QCOMPARE(readFile(path).size(), before.size());
    // The company is intact and open.
    QVERIFY(station_->company().Database.isOpen());
    QVERIFY(contentsOf(demoFile()).rows.value(QStringLiteral("TBL_GUNSONU_DETAY")) > 1000);
}

int main(int argc, char** argv) {
    kit::LumoraApplication application(argc, argv);
    TestBackup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_backup.moc"
