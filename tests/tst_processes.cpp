// Real program processes on one database folder with the embedded engine: the engine's own
// configuration and where its folders go, two copies working on the same files at once, a copy
// killed at several points of its work on an end-of-day record (each record afterwards as last
// saved or absent, and the files passing Firebird's validation), a copy stopped by a signal or
// by the loss of its display, or closed while it holds a record being made, and database files
// that are missing or broken.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <memory>

#include "db/error.h"
#include "db/fbapi.h"
#include "support/dbfixture.h"

using namespace lumora;
using test::TempDbFolder;
using test::TempProgramFolder;
using test::TestDb;

namespace {

constexpr int kTimeout = 60000;

// One copy of the program (the test driver), spoken to line by line.
class Copy {
public:
    // The copy starts as the program does when nobody has set FIREBIRD: it makes its engine
    // configuration itself (extra variables may change its surroundings).
    explicit Copy(const QString& programFolder, const QProcessEnvironment& extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (db::fb::engineSetup().own) {
            env.remove(QStringLiteral("FIREBIRD"));
            env.remove(QStringLiteral("FIREBIRD_LOCK"));
        }
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const QString& k : extra.keys()) env.insert(k, extra.value(k));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Whatever this test was started with (nohup, a background job): the copy starts with
        // the signals' default handling, as from a desktop session.
        process_.setChildProcessModifier([] {
            for (int s : {SIGTERM, SIGINT, SIGHUP}) ::signal(s, SIG_DFL);
        });
        process_.start(QStringLiteral(LUMORA_DRIVER_EXE), {programFolder});
        started_ = process_.waitForStarted(kTimeout) && reply() == u"ok ready";
    }
    ~Copy() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kTimeout);
        }
    }
    bool started() const { return started_; }

    // Sends a command and returns the first reply line that is not a message box.
    QString ask(const QString& command) {
        process_.write(command.toUtf8() + '\n');
        return reply();
    }
    // The next line that is not a message box ("" when the copy ends or does not answer).
    QString reply() {
        for (;;) {
            while (!process_.canReadLine()) {
                if (process_.state() == QProcess::NotRunning ||
                    !process_.waitForReadyRead(kTimeout))
                    return {};
            }
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            if (line.startsWith(u"box ")) {
                boxes_ << line.mid(4);
                continue;
            }
            return line;
        }
    }
    // Message boxes shown so far (taken).
    QStringList takeBoxes() { return std::exchange(boxes_, {}); }

    void kill() {
        ::kill(pid_t(process_.processId()), SIGKILL);
        process_.waitForFinished(kTimeout);
    }
    void signal(int signo) { ::kill(pid_t(process_.processId()), signo); }
    // Every line the copy prints until it ends, message boxes included ("box <text>"); stops
    // waiting after `ms` milliseconds.
    QStringList linesUntilEnd(int ms) {
        QStringList lines;
        QElapsedTimer timer;
        timer.start();
        while (process_.state() != QProcess::NotRunning && timer.elapsed() < ms)
            process_.waitForFinished(int(std::max<qint64>(1, ms - timer.elapsed())));
        while (process_.canReadLine()) lines << QString::fromUtf8(process_.readLine()).trimmed();
        return lines;
    }
    // "quit" and a normal end with code 0.
    bool quit() {
        if (ask(QStringLiteral("quit")) != u"ok quit") return false;
        return process_.waitForFinished(kTimeout) &&
               process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    QStringList boxes_;
    bool started_ = false;
};

// A database folder with one company "DEMO", two cash registers, three active items (an
// income, an expense, an income) and a user "ali" with every right, and a program folder
// pointing at it.
struct Books {
    TempDbFolder folder;
    std::unique_ptr<TempProgramFolder> program;

    Books() {
        folder.addCompany(QStringLiteral("DEMO"), QStringLiteral("DEMO"));
        folder.addUser(
            QStringLiteral("ali"), test::seededPasswordHash(QStringLiteral("Parola1")),
            QStringLiteral("Ali Veli"),
            {QStringLiteral("EKLE"), QStringLiteral("SIL"), QStringLiteral("DEGISTIR"),
             QStringLiteral("INCELE"), QStringLiteral("YONETICI"), QStringLiteral("RAPOR"),
             QStringLiteral("LISTE"), QStringLiteral("TANIMLAR")});
        for (const char* sql : {"INSERT INTO TBL_KASA(ID, KASA) VALUES (1, 'Merkez Kasa')",
                                "INSERT INTO TBL_KASA(ID, KASA) VALUES (2, 'Şube Kasa')",
                                "INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, AKTIF, SIRA) "
                                "VALUES (1, 'Satış', 1, 1, 1)",
                                "INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, AKTIF, SIRA) "
                                "VALUES (2, 'Kira', 2, 1, 2)",
                                "INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, AKTIF, SIRA) "
                                "VALUES (3, 'Tahsilat', 1, 1, 3)",
                                "SET GENERATOR GEN_TBL_KASA_ID TO 2"})
            folder.execCompany(QStringLiteral("DEMO"), QString::fromUtf8(sql));
        program = std::make_unique<TempProgramFolder>(folder);
    }
    QString company() const { return folder.companyFile(QStringLiteral("DEMO")); }
};

QString login(Copy& c) {
    return c.ask(QStringLiteral("login DEMO ali Parola1"));
}

// Runs the steps after login; fails with the step and its reply unless each answers. Returns
// the last reply, and the key of the record "new" made in `id`.
QString work(Copy& c, const QStringList& steps, QString* id) {
    QString reply;
    for (const QString& step : steps) {
        const QString command = step == u"edit" ? step + u' ' + *id : step;
        reply = c.ask(command);
        if (step == u"new") *id = reply.section(u' ', 2);
        // "Kaydet" that closes the form: "closed" follows its reply.
        if (step == u"save" && reply == u"ok save") reply = c.reply();
        if (reply.startsWith(u"fail") || reply.isEmpty())
            return command + QStringLiteral(" -> ") + reply;
    }
    return reply;
}

// "Kaydet" that closes the entry form: its reply, then "closed" as the form's loop ends;
// otherwise what came and the message boxes shown.
QString save(Copy& c) {
    const QString reply = c.ask(QStringLiteral("save"));
    const QString closed = reply == u"ok save" ? c.reply() : QString();
    if (closed == u"closed") return QStringLiteral("saved");
    return reply + u' ' + closed + QStringLiteral(" | ") + c.takeBoxes().join(u'/');
}

// gfix -v -full on a file, with the engine configuration of this process (the same lock
// area as the program's copies). Returns gfix's output; ok is false unless it ended with 0
// and reported nothing.
QString validate(const QString& file, bool* ok) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("gfix"),
            {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"), test::dbUser(),
             QStringLiteral("-password"), test::dbPassword(), file});
    const bool finished = p.waitForFinished(kTimeout);
    const QString out = QString::fromLocal8Bit(p.readAll()).trimmed();
    *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && out.isEmpty();
    return out;
}

// The books after a copy has ended: the record as expected ("absent", or "<total in cents>
// <lines>") as a new copy reads it, no line without its record, every total the sum of its
// lines, the cash register added and left pending ("Bekleyen") present or not, and the files
// passing validation.
void checkBooks(Books& books, const QString& id, const QString& after, bool pendingKasaKept) {
    {
        Copy c(books.program->path());
        QVERIFY(c.started());
        QCOMPARE(login(c), QStringLiteral("ok login"));
        QCOMPARE(c.ask(QStringLiteral("show ") + id),
                 QStringLiteral("ok show %1 %2").arg(id, after));
        QCOMPARE(c.takeBoxes(), QStringList());
        QVERIFY(c.quit());
    }
    {
        TestDb d(books.company());
        QCOMPARE(
            d.scalar(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU_DETAY S WHERE NOT EXISTS "
                                    "(SELECT 1 FROM TBL_GUNSONU G WHERE G.ID = S.GUNSONU_ID)"))
                .toInt(),
            int64_t(0));
        QCOMPARE(d.scalar(QStringLiteral(
                              "SELECT COUNT(*) FROM TBL_GUNSONU G WHERE G.TOPLAM IS DISTINCT FROM "
                              "(SELECT COALESCE(SUM(IIF(S.TIPI = 1, 1, -1) * S.TUTAR), 0) "
                              "FROM TBL_GUNSONU_DETAY S WHERE S.GUNSONU_ID = G.ID)"))
                     .toInt(),
                 int64_t(0));
        QCOMPARE(d.scalar(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU")).toInt(),
                 int64_t(after == u"absent" ? 0 : 1));
        QCOMPARE(d.scalar(QStringLiteral("SELECT COUNT(*) FROM TBL_KASA WHERE KASA = 'Bekleyen'"))
                     .toInt(),
                 int64_t(pendingKasaKept ? 1 : 0));
    }
    for (const QString& file : {books.company(), books.folder.registryFile()}) {
        bool ok = false;
        const QString out = validate(file, &ok);
        QVERIFY2(ok, qPrintable(file + QStringLiteral(": ") + out));
    }
}

// Whether `lines` holds `expected` in this order (other lines may come between).
bool inOrder(const QStringList& lines, const QStringList& expected) {
    qsizetype at = 0;
    for (const QString& e : expected) {
        at = lines.indexOf(e, at);
        if (at < 0) return false;
        ++at;
    }
    return true;
}

// A user id that is not this process's.
uid_t anotherUser() {
    return ::getuid() == 4242 ? 4243 : 4242;
}

}  // namespace

class TestProcesses : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void engineConfiguration();
    void sameLockAreaForEveryCopy_data();
    void sameLockAreaForEveryCopy();
    void twoCopiesOnOneFolder();
    void engineFolderRefused_data();
    void engineFolderRefused();
    void killPoints_data();
    void killPoints();
    void stopSignals_data();
    void stopSignals();
    void displayLoss();
    void closedWhileMakingARecord_data();
    void closedWhileMakingARecord();
    void brokenFiles_data();
    void brokenFiles();
};

void TestProcesses::initTestCase() {
    QVERIFY(QFileInfo(QStringLiteral(LUMORA_DRIVER_EXE)).isExecutable());
    if (QStandardPaths::findExecutable(QStringLiteral("gfix")).isEmpty())
        QFAIL("gfix (firebird3.0-utils) is not installed");
    // The first Firebird call of this process sets the engine up.
    (void)db::fb::master();
}

// The program's own engine configuration: a private folder, SuperClassic, the character sets
// outside the built-in ones, and the engine's message texts.
void TestProcesses::engineConfiguration() {
    const db::fb::EngineSetup& setup = db::fb::engineSetup();
    if (!setup.own) {
        QVERIFY2(setup.problem.isEmpty(), qPrintable(setup.problem));
        QSKIP("FIREBIRD is set in the environment: the user's engine configuration is used");
    }
    const QString folder = db::fb::ownEngineFolder();
    QCOMPARE(setup.root, folder);
    QCOMPARE(qEnvironmentVariable("FIREBIRD"), folder);
    QCOMPARE(qEnvironmentVariable("FIREBIRD_LOCK"), setup.lockDir);
    for (const QString& f : {folder, setup.lockDir}) {
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(f).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_uid, ::getuid());
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }
    QFile conf(folder + QStringLiteral("/firebird.conf"));
    QVERIFY(conf.open(QIODevice::ReadOnly));
    QCOMPARE(conf.readAll(), db::fb::engineConfigText());
    QVERIFY(db::fb::engineConfigText().contains("ServerMode = SuperClassic"));

    TempDbFolder dbFolder;
    TestDb d(dbFolder.templateFile());
    // A Windows-1254 column holds Turkish letters (the character-set module is loaded).
    d.exec(QStringLiteral("CREATE TABLE T1254 (A VARCHAR(20) CHARACTER SET WIN1254)"));
    d.commit();
    d.exec(QStringLiteral("INSERT INTO T1254 VALUES ('ĞÜŞİÖÇ ğüşıöç')"));
    QCOMPARE(d.scalar(QStringLiteral("SELECT A FROM T1254")).toText(),
             QStringLiteral("ĞÜŞİÖÇ ğüşıöç"));
    QCOMPARE(d.scalar(QStringLiteral("SELECT OCTET_LENGTH(A) FROM T1254")).toInt(), int64_t(13));
    // The engine finds its message texts.
    try {
        d.scalar(QStringLiteral("SELECT * FROM YOK_BOYLE_TABLO"));
        QFAIL("a select from a missing table succeeded");
    } catch (const db::DbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("Table unknown")), qPrintable(e.message()));
    }
}

// Every copy of the same user reaches the same lock area, whatever its surroundings; the
// engine's folder goes into the session's runtime folder when that is one of the user's; a
// FIREBIRD set by the user is kept.
void TestProcesses::sameLockAreaForEveryCopy_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");  // "@own", "@other": a runtime folder made for the row
    QTest::addColumn<bool>("userConfiguration");
    QTest::newRow("as started here") << QString() << QString() << false;
    QTest::newRow("a runtime folder of this user") << "XDG_RUNTIME_DIR"
                                                   << "@own" << false;
    QTest::newRow("the runtime folder of another user (su)") << "XDG_RUNTIME_DIR"
                                                             << "@other" << false;
    QTest::newRow("no runtime folder") << "XDG_RUNTIME_DIR" << QString() << false;
    QTest::newRow("another temporary folder") << "TMPDIR" << QDir::tempPath() + "/x" << false;
    QTest::newRow("another home") << "HOME" << QDir::tempPath() << false;
    QTest::newRow("FIREBIRD set by the user") << "FIREBIRD" << QString() << true;
}

void TestProcesses::sameLockAreaForEveryCopy() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, userConfiguration);
    if (!db::fb::engineSetup().own) QSKIP("FIREBIRD is set in the environment");

    QTemporaryDir userRoot;
    QTemporaryDir runtime;  // made with mode 0700
    Books books;
    QProcessEnvironment extra;
    const db::fb::EngineSetup& here = db::fb::engineSetup();
    QString root = here.root;  // the second copy's engine folder
    if (userConfiguration) {
        // A configuration of the user's own, in the engine's default mode (and the system's
        // lock area): the program keeps it, and a second copy is then refused with a clear
        // Turkish message instead of the engine's text.
        QFile conf(userRoot.filePath(QStringLiteral("firebird.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("ServerMode = Super\n");
        conf.close();
        QDir().mkpath(userRoot.filePath(QStringLiteral("lock")));
        extra.insert(QStringLiteral("FIREBIRD"), userRoot.path());
        extra.insert(QStringLiteral("FIREBIRD_LOCK"), userRoot.filePath(QStringLiteral("lock")));
    } else if (value == u"@own") {
        extra.insert(name, runtime.path());
        root = runtime.filePath(QStringLiteral("velmor-lumora-fb"));
    } else if (value == u"@other") {
        // As after su without a new login: the variable still names the first user's folder.
        if (::getuid() == 0)
            QCOMPARE(::chown(QFile::encodeName(runtime.path()).constData(), anotherUser(),
                             anotherUser()),
                     0);
        extra.insert(name, ::getuid() == 0 ? runtime.path() : QStringLiteral("/"));
    } else if (!name.isEmpty()) {
        extra.insert(name, value);
    }

    Copy first(books.program->path());
    QVERIFY(first.started());
    QCOMPARE(first.ask(QStringLiteral("engine")),
             QStringLiteral("ok engine own %1 %2").arg(here.root, here.lockDir));
    QCOMPARE(login(first), QStringLiteral("ok login"));
    // A second copy as started here, next to the first one.
    Copy second(books.program->path(), extra);
    QVERIFY(second.started());
    QCOMPARE(second.ask(QStringLiteral("engine")),
             userConfiguration
                 ? QStringLiteral("ok engine user %1 %2")
                       .arg(userRoot.path(), userRoot.filePath(QStringLiteral("lock")))
                 : QStringLiteral("ok engine own %1 %2").arg(root, here.lockDir));
    if (!userConfiguration) {
        QCOMPARE(login(second), QStringLiteral("ok login"));
        QCOMPARE(second.takeBoxes(), QStringList());
        // The engine's folder, wherever it went, is the user's alone.
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(root).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_uid, ::getuid());
        QCOMPARE(int(st.st_mode & 07777), 0700);
        QVERIFY(QFileInfo(root + QStringLiteral("/firebird.conf")).isFile());
    } else {
        QCOMPARE(login(second), QStringLiteral("fail login"));
        const QStringList boxes = second.takeBoxes();
        QVERIFY(!boxes.isEmpty());
        QVERIFY2(boxes[0].startsWith(QStringLiteral(
                     "Veritabanı dosyası başka bir program tarafından kullanılıyor")),
                 qPrintable(boxes[0]));
    }
    QVERIFY(second.quit());
    QVERIFY(first.quit());
}

// Something of another user, a link or a file where the engine's folder belongs in the
// runtime folder: the program does not use it, leaves it as it is, and says which folder and
// why in the error box of the login.
void TestProcesses::engineFolderRefused_data() {
    QTest::addColumn<QString>("squatter");
    QTest::addColumn<QString>("reason");  // the error box's text after the folder's name
    QTest::newRow("a folder of another user") << "folder of another user"
                                              << "klasörü başka bir kullanıcıya ait.";
    QTest::newRow("a link to a folder of this user")
        << "link"
        << "bir klasör değil, başka bir yere giden bir bağlantı.";
    QTest::newRow("a file") << "file"
                            << "bir klasör değil.";
}

void TestProcesses::engineFolderRefused() {
    QFETCH(QString, squatter);
    QFETCH(QString, reason);
    if (!db::fb::engineSetup().own) QSKIP("FIREBIRD is set in the environment");

    QTemporaryDir runtime;
    QTemporaryDir elsewhere;
    const QString folder = runtime.filePath(QStringLiteral("velmor-lumora-fb"));
    const QByteArray path = QFile::encodeName(folder);
    if (squatter == u"link") {
        QCOMPARE(::symlink(QFile::encodeName(elsewhere.path()).constData(), path.constData()), 0);
    } else if (squatter == u"file") {
        QFile f(folder);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else {
        if (::getuid() != 0) QSKIP("a folder of another user can be made by root only");
        QCOMPARE(::mkdir(path.constData(), 0700), 0);
        QCOMPARE(::chown(path.constData(), anotherUser(), anotherUser()), 0);
    }
    struct stat before {};
    QCOMPARE(::lstat(path.constData(), &before), 0);

    Books books;
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    Copy c(books.program->path(), extra);
    QVERIFY(c.started());
    QCOMPARE(login(c), QStringLiteral("fail login"));
    const QStringList boxes = c.takeBoxes();
    QVERIFY(!boxes.isEmpty());
    const QString expected =
        QStringLiteral("Firebird veritabanı motoru bu program için hazırlanamadı: %1 %2")
            .arg(folder, reason);
    QVERIFY2(boxes[0].startsWith(expected), qPrintable(boxes[0]));
    QVERIFY(c.quit());

    struct stat after {};
    QCOMPARE(::lstat(path.constData(), &after), 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

// Two copies logged in on one folder at the same time: what one saves, the other reads.
void TestProcesses::twoCopiesOnOneFolder() {
    Books books;
    Copy a(books.program->path());
    Copy b(books.program->path());
    QVERIFY(a.started() && b.started());
    QCOMPARE(login(a), QStringLiteral("ok login"));
    QCOMPARE(login(b), QStringLiteral("ok login"));

    const QString newA = a.ask(QStringLiteral("new"));
    QVERIFY2(newA.startsWith(u"ok new "), qPrintable(newA));
    const QString idA = newA.section(u' ', 2);
    QCOMPARE(a.ask(QStringLiteral("set 1 1.250,50")), QStringLiteral("ok set"));
    QCOMPARE(a.ask(QStringLiteral("set 2 250,25")), QStringLiteral("ok set"));
    QCOMPARE(a.ask(QStringLiteral("kasa 1")), QStringLiteral("ok kasa"));
    // Not saved yet: the other copy does not see it.
    QCOMPARE(b.ask(QStringLiteral("show ") + idA), QStringLiteral("ok show %1 absent").arg(idA));
    QCOMPARE(save(a), QStringLiteral("saved"));
    QCOMPARE(b.ask(QStringLiteral("show ") + idA), QStringLiteral("ok show %1 100025 3").arg(idA));

    // And the other way round, with the first copy's entry form open on its record.
    const QString newB = b.ask(QStringLiteral("new"));
    QVERIFY2(newB.startsWith(u"ok new "), qPrintable(newB));
    const QString idB = newB.section(u' ', 2);
    QVERIFY(idB != idA);
    QCOMPARE(a.ask(QStringLiteral("edit ") + idA), QStringLiteral("ok edit ") + idA);
    QCOMPARE(b.ask(QStringLiteral("set 3 75")), QStringLiteral("ok set"));
    QCOMPARE(b.ask(QStringLiteral("kasa 2")), QStringLiteral("ok kasa"));
    QCOMPARE(save(b), QStringLiteral("saved"));
    QCOMPARE(a.ask(QStringLiteral("show ") + idB), QStringLiteral("ok show %1 7500 3").arg(idB));
    QCOMPARE(save(a), QStringLiteral("saved"));

    QCOMPARE(a.takeBoxes(), QStringList());
    QCOMPARE(b.takeBoxes(), QStringList());
    QVERIFY(a.quit());
    QVERIFY(b.quit());
}

// A copy killed while its entry form holds unsaved work. The record is afterwards as last
// saved, or absent when it never was; a new copy logs in; the files pass validation.
void TestProcesses::killPoints_data() {
    QTest::addColumn<QStringList>("work");   // after login; "new" and "edit" take the record
    QTest::addColumn<QString>("lastReply");  // the reply after which the copy is killed
    QTest::addColumn<QString>("after");      // "absent", or "<total in cents> <lines>"

    const QStringList saved = {"new", "set 1 150,25", "set 2 40", "kasa 1", "save"};
    QTest::newRow("after creation") << QStringList{"new"} << "ok new"
                                    << "absent";
    QTest::newRow("after some cell writes")
        << QStringList{"new", "set 1 150,25", "set 2 40"} << "ok set"
        << "absent";
    QTest::newRow("during Kaydet, header written")
        << QStringList{"new", "set 1 150,25", "set 2 40", "kasa 1", "hold-save"} << "held"
        << "absent";
    QTest::newRow("after Kaydet") << saved << "closed"
                                  << "11025 3";
    QTest::newRow("saved record, after cell writes")
        << saved + QStringList{"edit", "set 1 999,99", "set 3 5"} << "ok set"
        << "11025 3";
    QTest::newRow("saved record, during Kaydet")
        << saved + QStringList{"edit", "set 1 999,99", "set 3 5", "hold-save"} << "held"
        << "11025 3";
    QTest::newRow("saved record, after Kaydet")
        << saved + QStringList{"edit", "set 1 999,99", "set 3 5", "save"} << "closed"
        << "96499 3";
}

void TestProcesses::killPoints() {
    QFETCH(QStringList, work);
    QFETCH(QString, lastReply);
    QFETCH(QString, after);

    Books books;
    QString id;
    {
        Copy c(books.program->path());
        QVERIFY(c.started());
        QCOMPARE(login(c), QStringLiteral("ok login"));
        const QString reply = ::work(c, work, &id);
        QVERIFY2(reply.startsWith(lastReply), qPrintable(reply));
        QCOMPARE(c.takeBoxes(), QStringList());
        QVERIFY(!id.isEmpty());
        c.kill();
        QCOMPARE(c.process().exitStatus(), QProcess::CrashExit);
    }

    // The program started again on the same folder; nothing half-written anywhere.
    checkBooks(books, id, after, false);
    if (QTest::currentTestFailed()) return;
    if (after != u"absent") {
        // A saved record carries its creation stamp.
        TestDb d(books.company());
        QCOMPARE(d.scalar(QStringLiteral("SELECT EKLEYEN FROM TBL_GUNSONU")).toText(),
                 QStringLiteral("Ali Veli"));
    }
}

// A signal to a copy whose entry form holds a record half typed, with a cash register added and
// not committed besides: the copy ends within seconds, in order (the company connection and
// the registry closed, no message box), with 128 + the signal's number; neither the record
// nor the register is committed, and the files pass validation. The same while a message box
// runs its own loop, when code goes on to open a new modal window after it, and when a loop of
// its own never returns.
void TestProcesses::stopSignals_data() {
    QTest::addColumn<int>("signo");
    QTest::addColumn<QStringList>("then");        // steps after the half-typed record
    QTest::addColumn<QString>("lastReply");       // the reply after which the signal goes
    QTest::addColumn<QStringList>("afterwards");  // lines printed after it, in this order

    const QStringList closedInOrder = {"db-closed Database", "db-closed IBDatabase", "closed"};
    QTest::newRow("SIGTERM") << int(SIGTERM) << QStringList() << "ok set" << closedInOrder;
    QTest::newRow("SIGINT") << int(SIGINT) << QStringList() << "ok set" << closedInOrder;
    QTest::newRow("SIGHUP") << int(SIGHUP) << QStringList() << "ok set" << closedInOrder;
    QTest::newRow("SIGTERM, a message box open")
        << int(SIGTERM) << QStringList{"modal-save"} << "ok modal Kasa seçiniz..."
        << QStringList{"db-closed Database", "db-closed IBDatabase", "ok modal-save", "closed"};
    QTest::newRow("SIGTERM, a new modal window after the box")
        << int(SIGTERM) << QStringList{"modal-chain"} << "ok modal Kasa seçiniz..."
        << QStringList{"db-closed Database", "db-closed IBDatabase", "ok modal-chain", "closed"};
    QTest::newRow("SIGTERM, a loop that never returns")
        << int(SIGTERM) << QStringList{"spin"} << "ok spin"
        << QStringList{"db-closed Database", "db-closed IBDatabase"};
}

void TestProcesses::stopSignals() {
    QFETCH(int, signo);
    QFETCH(QStringList, then);
    QFETCH(QString, lastReply);
    QFETCH(QStringList, afterwards);

    Books books;
    QString id;
    {
        Copy c(books.program->path());
        QVERIFY(c.started());
        QCOMPARE(login(c), QStringLiteral("ok login"));
        const QString reply = work(
            c, QStringList{"pending-kasa Bekleyen", "new", "set 1 150,25", "set 2 40"} + then, &id);
        QCOMPARE(reply, lastReply);
        QCOMPARE(c.takeBoxes(), QStringList());

        QElapsedTimer timer;
        timer.start();
        c.signal(signo);
        const QStringList lines = c.linesUntilEnd(kTimeout);
        const qint64 took = timer.elapsed();
        qInfo("ended %lld ms after the signal", static_cast<long long>(took));
        QCOMPARE(c.process().state(), QProcess::NotRunning);
        QVERIFY2(took < 10000, qPrintable(QString::number(took)));
        QCOMPARE(c.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(c.process().exitCode(), 128 + signo);
        QVERIFY2(inOrder(lines, afterwards), qPrintable(lines.join(QStringLiteral(" / "))));
        QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^box "))).isEmpty(),
                 qPrintable(lines.join(QStringLiteral(" / "))));
    }
    checkBooks(books, id, QStringLiteral("absent"), false);
}

// The display going away under a copy (the X server ends with the session): Qt ends the process
// from inside its event dispatcher, and the stop's database work still runs first: the record
// half typed and the register not committed are rolled back, both connections closed.
void TestProcesses::displayLoss() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) QFAIL("Xvfb (xvfb) is not installed");
    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    // -displayfd: the server picks a free display and writes its number.
    server.start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1280x800x24")});
    QVERIFY(server.waitForStarted(kTimeout));
    while (!server.canReadLine() && server.waitForReadyRead(kTimeout)) {
    }
    const QString display = QString::fromLatin1(server.readLine()).trimmed();
    QVERIFY2(!display.isEmpty(), "Xvfb gave no display");

    Books books;
    QString id;
    {
        QProcessEnvironment x11;
        x11.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        x11.insert(QStringLiteral("DISPLAY"), u':' + display);
        Copy c(books.program->path(), x11);
        QVERIFY(c.started());
        QCOMPARE(login(c), QStringLiteral("ok login"));
        QCOMPARE(work(c, {"pending-kasa Bekleyen", "new", "set 1 150,25", "set 2 40"}, &id),
                 QStringLiteral("ok set"));
        QCOMPARE(c.takeBoxes(), QStringList());

        QElapsedTimer timer;
        timer.start();
        server.kill();
        server.waitForFinished(kTimeout);
        const QStringList lines = c.linesUntilEnd(kTimeout);
        const qint64 took = timer.elapsed();
        qInfo("ended %lld ms after the display", static_cast<long long>(took));
        QCOMPARE(c.process().state(), QProcess::NotRunning);
        QVERIFY2(took < 10000, qPrintable(QString::number(took)));
        QCOMPARE(c.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(c.process().exitCode(), 1);
        QVERIFY2(inOrder(lines, {"db-closed Database", "db-closed IBDatabase"}),
                 qPrintable(lines.join(QStringLiteral(" / "))));
        QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^box "))).isEmpty(),
                 qPrintable(lines.join(QStringLiteral(" / "))));
    }
    checkBooks(books, id, QStringLiteral("absent"), false);
}

// The program closed while its entry form holds a record being made (no cash register, no
// stamps yet): the record is rolled back whatever ends the program, and the normal end still
// commits other pending work (the register added).
void TestProcesses::closedWhileMakingARecord_data() {
    QTest::addColumn<QString>("end");
    // The program's loops ended with the form open (an exit call): the form is destroyed
    // without closing and the data module's close commits what is pending.
    QTest::newRow("loops ended") << "quit";
    // What the session manager sends at the session's end: every window closed, then the loops.
    QTest::newRow("session end") << "session-end";
}

void TestProcesses::closedWhileMakingARecord() {
    QFETCH(QString, end);
    Books books;
    QString id;
    {
        Copy c(books.program->path());
        QVERIFY(c.started());
        QCOMPARE(login(c), QStringLiteral("ok login"));
        QCOMPARE(work(c, {"pending-kasa Bekleyen", "new", "set 1 150,25", "set 2 40"}, &id),
                 QStringLiteral("ok set"));
        QCOMPARE(c.ask(end), QStringLiteral("ok ") + end);
        const QStringList lines = c.linesUntilEnd(kTimeout);
        QCOMPARE(c.process().state(), QProcess::NotRunning);
        QCOMPARE(c.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(c.process().exitCode(), 0);
        // The form's loop ends first; the connections close as the program ends.
        QVERIFY2(inOrder(lines, {"closed", "db-closed Database"}) &&
                     inOrder(lines, {"closed", "db-closed IBDatabase"}),
                 qPrintable(lines.join(QStringLiteral(" / "))));
        QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^box "))).isEmpty(),
                 qPrintable(lines.join(QStringLiteral(" / "))));
    }
    checkBooks(books, id, QStringLiteral("absent"), true);
}

// Database files that are not there or not usable: the login shows the error box with a
// Turkish first line, the program does not crash and ends normally.
void TestProcesses::brokenFiles_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");  // start of the error box's text
    QTest::addColumn<QString>("file");     // the file named in it ("" : none)

    QTest::newRow("database folder points nowhere") << "nowhere"
                                                    << "Veritabanı klasörü bulunamadı: "
                                                    << "";
    QTest::newRow("registry file is random bytes") << "registry random"
                                                   << "%1 bir veritabanı dosyası değil."
                                                   << "FIRMA.FDB";
    QTest::newRow("registry file is a text file") << "registry text"
                                                  << "Veritabanı dosyası bozuk ya da eksik: %1"
                                                  << "FIRMA.FDB";
    QTest::newRow("registry file empty") << "registry empty"
                                         << "Veritabanı dosyası bozuk ya da eksik: %1"
                                         << "FIRMA.FDB";
    QTest::newRow("company file missing") << "company missing"
                                          << "Veritabanı dosyası bulunamadı: %1"
                                          << "DEMO.FDB";
    QTest::newRow("company file truncated to its first page")
        << "company truncated 8192"
        << "Veritabanı dosyası bozuk ya da eksik: %1"
        << "DEMO.FDB";
    QTest::newRow("company file truncated to half") << "company half"
                                                    << "Veritabanı dosyası bozuk ya da eksik: %1"
                                                    << "DEMO.FDB";
}

void TestProcesses::brokenFiles() {
    QFETCH(QString, damage);
    QFETCH(QString, message);
    QFETCH(QString, file);

    Books books;
    const QString target = file.isEmpty() ? QString() : books.folder.path() + u'/' + file;
    std::unique_ptr<TempProgramFolder> program;
    if (damage == u"nowhere") {
        program = std::make_unique<TempProgramFolder>(books.folder.path() + "/yok/boyle");
        message += QDir::toNativeSeparators(books.folder.path() + "/yok/boyle");
    } else {
        message = message.arg(QDir::toNativeSeparators(target));
        QFile f(target);
        if (damage == u"company missing") {
            QVERIFY(f.remove());
        } else if (damage.startsWith(u"company truncated") || damage == u"company half") {
            const qint64 size = damage == u"company half" ? (f.size() / 2 / 8192) * 8192
                                                          : damage.section(u' ', 2).toLongLong();
            QVERIFY(f.resize(size));
        } else {
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (damage == u"registry random") {
                QByteArray bytes(16384, '\0');
                for (int i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919 + 13) % 251);
                f.write(bytes);
            } else if (damage == u"registry text") {
                f.write("[FIRMA]\r\nKOD=DEMO\r\n");
            }
        }
    }

    Copy c(program ? program->path() : books.program->path());
    QVERIFY(c.started());
    QCOMPARE(login(c), QStringLiteral("fail login"));
    const QStringList boxes = c.takeBoxes();
    QVERIFY2(!boxes.isEmpty(), "no error box");
    // The program spells the company file's extension its own way; the file system here
    // tells letter case apart.
    QVERIFY2(boxes.first().startsWith(message, Qt::CaseInsensitive), qPrintable(boxes.first()));
    QVERIFY(c.quit());
}

QTEST_GUILESS_MAIN(TestProcesses)
#include "tst_processes.moc"
