// The setup program velmor-lumora-setup, run as a separate process the way a person runs it.

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "core/password.h"
#include "core/settings.h"
#include "data/datamodules.h"
#include "support/dbfixture.h"

using namespace lumora;
using lumora::test::TestDb;

namespace {

// Runs the setup program as a child process and checks what it leaves behind: the registry, the
// empty template, the demo company, the settings file and the login it prints. QtTest runs the
// private slots in the order they are declared, so initTestCase runs the program once into tmp_
// and keeps the result in first_, and the slots up to dbSettingsFile only read the files it made.
// generatedPasswordAndKeptSettings adds a second folder beside the first, and
// secondRunChangesNothing then snapshots the whole of tmp_, including that folder. The data-driven
// slots each use their own QTemporaryDir, so they do not share state.
struct Run {
    // Stays -1 when the program could not be started, crashed or ran past the timeout, so every
    // check against 0, 1 or 2 fails.
    int exitCode = -1;
    QString out;
    QString err;
};

// The setup program with `args`, reading `input` on its standard input.
Run runSetup(const QStringList& args, const QByteArray& input = {}) {
    // Starts the program from the LUMORA_SETUP_EXE path fixed at build time; if it cannot start,
    // nothing is written and the wait below fails.
    QProcess p;
    p.start(QStringLiteral(LUMORA_SETUP_EXE), args);
    if (p.waitForStarted()) {
        p.write(input);
        // Closing the write channel gives the program end-of-input; without it a program reading
        // its password from "-" would wait until the timeout.
        p.closeWriteChannel();
    }
    Run r;
    // Waits at most 120000 ms (two minutes); a crash counts as not finished, and its output is
    // dropped in favour of the fixed message.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("the setup program did not finish");
        return r;
    }
    r.exitCode = p.exitCode();
    // Output is read only after exit and decoded as UTF-8, since the messages hold Turkish
    // letters.
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Every file and folder below a folder with its size and time of last change.
QMap<QString, QString> snapshot(const QString& folder) {
    // Keys are paths relative to the folder; values are "size mtime-in-ms". Two equal snapshots
    // mean no entry was added, removed, resized or touched; folders are listed too, so a new empty
    // folder shows. A missing folder gives an empty map.
    QMap<QString, QString> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        files.insert(
            QDir(folder).relativeFilePath(fi.filePath()),
            QStringLiteral("%1 %2").arg(fi.size()).arg(fi.lastModified().toMSecsSinceEpoch()));
    }
    return files;
}

// The value after "label :" in the setup program's closing lines.
QString loginValue(const QString& out, const QString& label) {
    // The label is escaped so its letters match literally; the capture is the first run of
    // non-space characters after the colon, e.g. "Kullanıcı  : yonetici" gives "yonetici". It
    // returns an empty string on no match and cuts a value at its first space.
    const QRegularExpression re(QRegularExpression::escape(label) +
                                QStringLiteral("\\s*:\\s*(\\S+)"));
    return re.match(out).captured(1);
}

// Number of registers the demo company must have; the record counts in demoRecords are multiples
// of it.
constexpr int kRegisters = 3;
// Holds a space, a non-ASCII letter and mixed case, so it tests UTF-8 handling and case-sensitive
// checking; because of the space, loginValue cannot return it whole.
const QString kPassword = QStringLiteral("Gizli Şifre 1");

}  // namespace

class TestSetup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void adminUser();
    void demoCompanyRow();
    void templateIsEmpty();
    void demoDefinitions();
    void demoRecords();
    void demoTotalsAndLines();
    void dbSettingsFile();
    void generatedPasswordAndKeptSettings();
    void secondRunChangesNothing();
    void existingFileRefused_data();
    void existingFileRefused();
    void badArguments_data();
    void badArguments();
    void passwordRead_data();
    void passwordRead();
    void passwordRefused_data();
    void passwordRefused();

private:
    // A path inside the folder made by the first run.
    QString db(const QString& file) const { return dbFolder_ + u'/' + file; }

    // Removed with everything in it when the test object is destroyed.
    QTemporaryDir tmp_;
    QString dbFolder_;
    QString programDir_;
    Run first_;
    QDate today_;
};

void TestSetup::initTestCase() {
    QVERIFY(tmp_.isValid());
    dbFolder_ = tmp_.filePath(QStringLiteral("veri/şirket"));  // made by the program, two levels
    programDir_ = tmp_.filePath(QStringLiteral("program"));
    // Taken before the run; demoRecords builds its date window from it, so it must be the day the
    // program used.
    today_ = QDate::currentDate();
    QElapsedTimer timer;
    timer.start();
    // Uses "--program-dir=" as one argument, while the later runs pass it as two, so both
    // spellings are covered.
    first_ = runSetup({dbFolder_, QStringLiteral("--admin-user"), QStringLiteral("yonetici"),
                       QStringLiteral("--admin-password"), kPassword,
                       QStringLiteral("--program-dir=") + programDir_});
    qInfo("setup program run: %lld ms", static_cast<long long>(timer.elapsed()));
    QVERIFY2(first_.exitCode == 0, qPrintable(first_.err));
    // A successful run must write nothing to standard error.
    QVERIFY(first_.err.isEmpty());
    // The login is printed at the end.
    QCOMPARE(loginValue(first_.out, QStringLiteral("Firma Kodu")), QString("DEMO"));
    QCOMPARE(loginValue(first_.out, QStringLiteral("Kullanıcı")), QString("yonetici"));
    // Checked with contains and the exact spacing, because loginValue would stop at the password's
    // space.
    QVERIFY(first_.out.contains(QStringLiteral("Şifre      : ") + kPassword));
    // The date may not change between the run and the checks.
    QCOMPARE(QDate::currentDate(), today_);
}

void TestSetup::adminUser() {
    TestDb reg(db("FIRMA.FDB"));
    // The right-flag columns follow the three fixed ones, so indexes from 3 up are rights and each
    // must read "True".
    const auto rows = reg.rows("SELECT KULLANICI_ADI, ADI_SOYADI, SIFRE, " +
                               data::rightFlagColumns().join(", ") + " FROM KULLANICI");
    QCOMPARE(rows.size(), 1);
    const auto& user = rows[0];
    QCOMPARE(user[0].toText(), QString("yonetici"));
    QCOMPARE(user[1].toText(), QString("Sistem Yöneticisi"));
    const QString stored = user[2].toText();
    // The password must be stored as a hash, not as text, and checking it must be case-sensitive.
    QVERIFY2(password::isHash(stored), qPrintable(stored));
    QVERIFY(!stored.contains(kPassword));
    QVERIFY(password::verify(stored, kPassword));
    QVERIFY(!password::verify(stored, kPassword.toLower()));
    for (int i = 3; i < user.size(); ++i) QCOMPARE(user[i].toText(), QString("True"));
}

void TestSetup::demoCompanyRow() {
    TestDb reg(db("FIRMA.FDB"));
    // DATA_YOL must be "DEMO", and companyFile must resolve it to an existing file in the database
    // folder.
    const auto rows = reg.rows("SELECT ID, FIRMA_KODU, UNVANI, DATA_YOL FROM FIRMA_TANIM");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][1].toText(), QString("DEMO"));
    QVERIFY(!rows[0][2].toText().trimmed().isEmpty());
    QCOMPARE(rows[0][3].toText(), QString("DEMO"));
    // The file the row names exists beside the registry.
    QVERIFY(QFileInfo::exists(settings::companyFile(dbFolder_, rows[0][3].toText())));

    // Company and user keys come from one generator and do not meet.
    const int64_t companyId = rows[0][0].toInt();
    const int64_t userId = reg.scalar("SELECT ID FROM KULLANICI").toInt();
    QVERIFY(companyId != userId);
    // The generator's next value must exceed both keys; with the inequality above, this shows that
    // both keys came from it.
    QVERIFY(reg.nextId("GEN_FIRMA_TANIM_ID") > std::max(companyId, userId));
    reg.rollback();
}

void TestSetup::templateIsEmpty() {
    // The template in Bos_Data must have its tables but no rows, and the demo file must not be
    // placed beside it.
    TestDb tpl(db("Bos_Data/DATA.FDB"));
    for (const char* table : {"TBL_KASA", "TBL_BANKA_TANIM", "TBL_TUR_TANIM", "TBL_GELIR_GIDER",
                              "TBL_GUNSONU", "TBL_GUNSONU_DETAY"})
        QVERIFY2(tpl.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt() == 0,
                 table);
    QVERIFY(!QFileInfo::exists(db("Bos_Data/DEMO.FDB")));
}

void TestSetup::demoDefinitions() {
    TestDb demo(db("DEMO.FDB"));
    // Fixed counts: three registers, three banks, four types.
    QCOMPARE(demo.scalar("SELECT COUNT(*) FROM TBL_KASA").toInt(), kRegisters);
    QCOMPARE(demo.scalar("SELECT COUNT(*) FROM TBL_BANKA_TANIM").toInt(), 3);
    QCOMPARE(demo.scalar("SELECT COUNT(*) FROM TBL_TUR_TANIM").toInt(), 4);

    const auto items = demo.rows(
        "SELECT ACIKLAMA, TIPI, AKTIF, ZORUNLU, NOT_ZORUNLU, TURU_ID, BANKA_ID, SIRA "
        "FROM TBL_GELIR_GIDER ORDER BY SIRA");
    // Between 12 and 20 items inclusive; the failure message prints the count.
    QVERIFY2(items.size() >= 12 && items.size() <= 20, qPrintable(QString::number(items.size())));
    QSet<int64_t> order;
    QMap<QString, int> seen;  // "column=value" -> count
    for (const auto& item : items) {
        QVERIFY(!item[0].toText().isEmpty());
        order.insert(item[7].toInt());
        // Columns 1 to 4 are TIPI, AKTIF, ZORUNLU and NOT_ZORUNLU, each coded 1 or 2; an item with
        // AKTIF 2 adds one to the key "2=2".
        for (int c = 1; c <= 4; ++c) {
            const int64_t v = item[c].toInt();
            QVERIFY(v == 1 || v == 2);
            seen[QStringLiteral("%1=%2").arg(c).arg(v)] += 1;
        }
        if (!item[5].isNull()) seen["type"] += 1;
        if (!item[6].isNull()) seen["bank"] += 1;
    }
    QCOMPARE(order.size(), items.size());                     // every item has its own place
    QVERIFY(seen.value("1=1") > 0 && seen.value("1=2") > 0);  // both signs
    QCOMPARE(seen.value("2=2"), 1);                           // one passive item
    QVERIFY(seen.value("3=1") > 0 && seen.value("3=2") > 0);
    QVERIFY(seen.value("4=1") > 0 && seen.value("4=2") > 0);
    // Some items, but not all, point to a type; the same holds for banks.
    QVERIFY(seen.value("type") > 0 && seen.value("type") < items.size());
    QVERIFY(seen.value("bank") > 0 && seen.value("bank") < items.size());

    // Items name existing types and banks.
    QCOMPARE(demo.scalar("SELECT COUNT(*) FROM TBL_GELIR_GIDER G WHERE (G.TURU_ID IS NOT NULL AND "
                         "NOT EXISTS (SELECT 1 FROM TBL_TUR_TANIM T WHERE T.ID = G.TURU_ID)) OR "
                         "(G.BANKA_ID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM TBL_BANKA_TANIM B "
                         "WHERE B.ID = G.BANKA_ID))")
                 .toInt(),
             0);
}

void TestSetup::demoRecords() {
    TestDb demo(db("DEMO.FDB"));
    // The window runs from three months back to yesterday, so today has no record; if today is the
    // 15th, it runs from the 15th three months earlier to the 14th.
    const QDate first = today_.addMonths(-3);
    const QDate last = today_.addDays(-1);

    // One record per register for every day, and nothing else.
    QMap<QDate, QSet<int64_t>> registersByDay;
    const auto records = demo.rows(
        "SELECT G.TARIH, G.KASA_ID, G.EKLEYEN, G.EKLEME_TARIH, K.KASA, G.DUZENLEYEN, "
        "G.DUZENLEME_TARIH FROM TBL_GUNSONU G LEFT JOIN TBL_KASA K ON K.ID = G.KASA_ID");
    int edited = 0;
    for (const auto& r : records) {
        const QDate day = r[0].toDate();
        QVERIFY2(day >= first && day <= last, qPrintable(day.toString(Qt::ISODate)));
        // The left join gives a null register name when KASA_ID points to no register.
        QVERIFY(!r[4].isNull());  // an existing register
        registersByDay[day].insert(r[1].toInt());
        QCOMPARE(r[2].toText(), QString("Sistem Yöneticisi"));
        // Saved that evening.
        const QDateTime saved = r[3].toDateTime();
        QCOMPARE(saved.date(), day);
        // Saved at or after 17:00 on the record's own day.
        QVERIFY(saved.time() >= QTime(17, 0));
        // Some were corrected later, by the same user, before today.
        QCOMPARE(r[5].isNull(), r[6].isNull());
        if (!r[5].isNull()) {
            ++edited;
            QCOMPARE(r[5].toText(), QString("Sistem Yöneticisi"));
            QVERIFY(r[6].toDateTime() > saved);
            QVERIFY(r[6].toDateTime().date() < today_);
        }
    }
    // At least one record was edited, and fewer than half; with 300 records, edited must be below
    // 150.
    QVERIFY(edited > 0 && edited < records.size() / 2);
    // The day count is inclusive: if first and last are 91 days apart, 92 days must have records.
    QCOMPARE(qint64(registersByDay.size()), first.daysTo(last) + 1);
    // With each day holding kRegisters distinct registers, this equality leaves no room for extra
    // or repeated records.
    QCOMPARE(records.size(), registersByDay.size() * kRegisters);
    for (auto it = registersByDay.cbegin(); it != registersByDay.cend(); ++it)
        QCOMPARE(int(it.value().size()), kRegisters);
}

void TestSetup::demoTotalsAndLines() {
    TestDb demo(db("DEMO.FDB"));
    struct Item {
        int64_t tipi, zorunlu, notZorunlu, aktif;
    };
    // Item id to its sign and flags; the lines below are checked against it.
    QMap<int64_t, Item> items;
    for (const auto& r :
         demo.rows("SELECT ID, TIPI, ZORUNLU, NOT_ZORUNLU, AKTIF FROM TBL_GELIR_GIDER"))
        items.insert(r[0].toInt(), {r[1].toInt(), r[2].toInt(), r[3].toInt(), r[4].toInt()});
    int activeItems = 0;
    // Counts items with AKTIF 1, the number of lines a newer record must have.
    for (const Item& i : items) activeItems += i.aktif == 1 ? 1 : 0;

    // Signed total in cents per record: TIPI 1 adds, any other sign subtracts, so lines of 150.00
    // and 40.00 of opposite sign give 11000.
    QMap<int64_t, int64_t> sums;
    QMap<int64_t, int> lineCount;
    int plus = 0, minus = 0, notes = 0;
    const auto lines = demo.rows(
        "SELECT GUNSONU_ID, GELIR_GIDER_ID, TIPI, TUTAR, NOTLAR, ZORUNLU, NOT_ZORUNLU, GELIR, "
        "GIDER "
        "FROM TBL_GUNSONU_DETAY");
    for (const auto& l : lines) {
        const int64_t record = l[0].toInt();
        QVERIFY(items.contains(l[1].toInt()));
        // Safe to index: QVERIFY above returns from the slot if the id is unknown, so no default
        // item is inserted.
        const Item& item = items[l[1].toInt()];
        // A line is a copy of its item's sign and flags.
        QCOMPARE(l[2].toInt(), item.tipi);
        QCOMPARE(l[5].toInt(), item.zorunlu);
        QCOMPARE(l[6].toInt(), item.notZorunlu);
        const int64_t cents = l[3].toCents();
        if (!l[3].isNull()) sums[record] += item.tipi == 1 ? cents : -cents;
        if (cents != 0) (item.tipi == 1 ? plus : minus) += 1;
        // A note exactly where one is required and an amount was given.
        const bool needsNote = item.notZorunlu == 1 && cents != 0;
        QCOMPARE(!l[4].toText().trimmed().isEmpty(), needsNote);
        notes += needsNote ? 1 : 0;
        // GELIR and GIDER together must equal the line's amount.
        QCOMPARE(l[7].toCents() + l[8].toCents(), cents);
        lineCount[record] += 1;
    }
    // Over 100 lines of each sign and over 10 notes, so the demo is not thin.
    QVERIFY(plus > 100);
    QVERIFY(minus > 100);
    QVERIFY(notes > 10);

    const auto records = demo.rows("SELECT ID, TOPLAM FROM TBL_GUNSONU");
    QVERIFY(records.size() > 200);
    for (const auto& r : records) {
        // TOPLAM must equal the signed sum of its lines; a record with no lines must total zero.
        QCOMPARE(r[1].toCents(), sums.value(r[0].toInt()));
        // One line per active item; older records also keep the item given up since.
        const int n = lineCount.value(r[0].toInt());
        // A record has one line per active item, or one per item of any state when it still keeps
        // an item given up later.
        QVERIFY(n == activeItems || n == items.size());
    }
    // The lines must name exactly as many distinct records as the table holds.
    QVERIFY(lineCount.size() == records.size());
}

void TestSetup::dbSettingsFile() {
    // The settings file sits under the program folder, not the database folder.
    const QString ini = programDir_ + QStringLiteral("/Ayarlar/Db_Ayar.ini");
    const settings::DbSettings s = settings::readDbSettings(ini);
    // Compared after separator and path cleanup, since the file may hold native separators; the
    // stored folder must be the absolute form of dbFolder_.
    QCOMPARE(QDir::cleanPath(QDir::fromNativeSeparators(s.folder)),
             QDir::cleanPath(QFileInfo(dbFolder_).absoluteFilePath()));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QVERIFY(text.contains("[DB_YOL]"));
    // The key line is written with native separators.
    QVERIFY(text.contains("Veri Tabani Yol=" + QDir::toNativeSeparators(s.folder)));
    // It may hold a server's password: readable by its owner only.
    QCOMPARE(QFileInfo(ini).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
    // The login window finds the registry through it.
    QVERIFY(QFileInfo::exists(settings::databaseFile(s.folder, "FIRMA.FDB")));
}

void TestSetup::generatedPasswordAndKeptSettings() {
    // A second folder with the same program folder: the settings file already exists and is
    // kept; the user is the default one with a generated password; the demo figures are the
    // same for the same days.
    const QString ini = programDir_ + QStringLiteral("/Ayarlar/Db_Ayar.ini");
    // Snapshot of the program folder, so the compare below shows the settings file was not
    // rewritten or touched.
    const QMap<QString, QString> settingsBefore = snapshot(programDir_);
    const QString other = tmp_.filePath(QStringLiteral("ikinci"));
    // No admin options, so the program must pick the user "admin" and generate a password.
    const Run r = runSetup({other, QStringLiteral("--program-dir"), programDir_});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(snapshot(programDir_), settingsBefore);
    QCOMPARE(QDir::cleanPath(settings::readDbSettings(ini).folder),
             QDir::cleanPath(QFileInfo(dbFolder_).absoluteFilePath()));

    // loginValue stops at whitespace, so the verify below passing also shows the printed password
    // has no spaces.
    const QString password = loginValue(r.out, QStringLiteral("Şifre"));
    QCOMPARE(loginValue(r.out, QStringLiteral("Kullanıcı")), QString("admin"));
    QVERIFY2(password.size() >= 10, qPrintable(r.out));
    // The first run's password must not show up in this run's output.
    QVERIFY(!r.out.contains(kPassword));
    {
        // Scoped so this connection ends before the demo files are opened.
        TestDb reg(other + QStringLiteral("/FIRMA.FDB"));
        const auto rows = reg.rows("SELECT KULLANICI_ADI, SIFRE FROM KULLANICI");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toText(), QString("admin"));
        QVERIFY(password::verify(rows[0][1].toText(), password));
    }

    // Deterministic demo figures: same day, same register, same item, same amount.
    const QString figures = QStringLiteral(
        "SELECT G.TARIH, K.KASA, I.ACIKLAMA, D.TUTAR, D.NOTLAR FROM TBL_GUNSONU_DETAY D "
        "JOIN TBL_GUNSONU G ON G.ID = D.GUNSONU_ID JOIN TBL_KASA K ON K.ID = G.KASA_ID "
        "JOIN TBL_GELIR_GIDER I ON I.ID = D.GELIR_GIDER_ID ORDER BY 1, 2, 3");
    // Rows from both demo files, ordered by date, register name and item text, then compared cell
    // by cell; the message names the date and item of a mismatch.
    QList<QList<db::Value>> a, b;
    {
        TestDb demo(db("DEMO.FDB"));
        a = demo.rows(figures);
    }
    {
        TestDb demo(other + QStringLiteral("/DEMO.FDB"));
        b = demo.rows(figures);
    }
    QVERIFY(!a.isEmpty());
    QCOMPARE(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        for (qsizetype c = 0; c < a[i].size(); ++c)
            QVERIFY2(a[i][c] == b[i][c], qPrintable(a[i][0].toText() + " " + a[i][2].toText()));
    }
}

void TestSetup::secondRunChangesNothing() {
    // Covers all of tmp_, including the second folder and the program folder, so any write
    // anywhere shows.
    const QMap<QString, QString> before = snapshot(tmp_.path());
    QVERIFY(before.contains("veri/şirket/FIRMA.FDB"));
    const Run r = runSetup({dbFolder_, QStringLiteral("--admin-password"), QStringLiteral("başka"),
                            QStringLiteral("--program-dir"), programDir_});
    // Exit code 2 means files already exist; the message must contain "zaten" and standard output
    // stays empty.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("zaten"), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(snapshot(tmp_.path()), before);
    // The first password still logs in.
    TestDb reg(db("FIRMA.FDB"));
    // The new password "başka" must not have replaced the stored hash.
    QVERIFY(password::verify(reg.scalar("SELECT SIFRE FROM KULLANICI").toText(), kPassword));
}

void TestSetup::existingFileRefused_data() {
    QTest::addColumn<QString>("existing");
    // Each row leaves one non-database file at one of the paths the program makes.
    QTest::newRow("registry") << "FIRMA.FDB";
    QTest::newRow("template") << "Bos_Data/DATA.FDB";
    QTest::newRow("demo company") << "DEMO.FDB";
    // The rows in other letter case must be refused too, so the existing-file check does not
    // depend on case.
    QTest::newRow("demo company, other letter case") << "demo.Fdb";
    QTest::newRow("registry, other letter case") << "firma.fdb";
}

void TestSetup::existingFileRefused() {
    QFETCH(QString, existing);
    QTemporaryDir dir;
    const QString program = dir.filePath("program");
    const QString folder = dir.filePath("db");
    // Makes the parent folders, which the Bos_Data row needs.
    QVERIFY(QDir().mkpath(QFileInfo(folder + u'/' + existing).absolutePath()));
    QFile f(folder + u'/' + existing);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a database");
    f.close();
    const QMap<QString, QString> before = snapshot(dir.path());

    const Run r = runSetup({folder, QStringLiteral("--program-dir"), program});
    QCOMPARE(r.exitCode, 2);
    // The message must name the path as given, e.g. "demo.Fdb".
    QVERIFY2(r.err.contains(existing), qPrintable(r.err));
    // Nothing is created, not even the program folder.
    QCOMPARE(snapshot(dir.path()), before);
}

void TestSetup::badArguments_data() {
    QTest::addColumn<QStringList>("args");  // "@" stands for a fresh folder inside a temp dir
    // Every row must exit with code 1 and the usage text, unlike the code 2 used for existing
    // files.
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown option") << QStringList{"@", "--admin"};
    QTest::newRow("two folders") << QStringList{"@", "@2"};
    QTest::newRow("value missing") << QStringList{"@", "--admin-user"};
    QTest::newRow("empty value") << QStringList{"@", "--admin-password="};
    QTest::newRow("option twice") << QStringList{"@", "--admin-user", "a", "--admin-user=b"};
    QTest::newRow("only options") << QStringList{"--admin-user", "a"};
    // "@file" becomes the empty file the slot creates, so the folder argument names a file.
    QTest::newRow("folder is a file") << QStringList{"@file"};
}

void TestSetup::badArguments() {
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    const QString program = dir.filePath("program");
    QFile file(dir.filePath("@file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    for (QString& a : args)
        if (a.startsWith(u'@')) a = dir.filePath(a);
    const QMap<QString, QString> before = snapshot(dir.path());

    // "--program-dir=" is added to every row, so the "nothing" row still has options but no
    // folder.
    const Run r = runSetup(args + QStringList{QStringLiteral("--program-dir=") + program});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("Kullanım: velmor-lumora-setup"), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(snapshot(dir.path()), before);
}

// The administrator's password from standard input or a file, never on the command line: the
// stored hash takes exactly the line without its line break.
void TestSetup::passwordRead_data() {
    QTest::addColumn<QString>("from");  // "-" or "file"
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("password");
    // A line ending in LF, and a CRLF line with spaces at both ends that must stay part of the
    // password.
    QTest::newRow("standard input") << "-" << QByteArray("Gizli Şifre 2\n") << "Gizli Şifre 2";
    QTest::newRow("file, Windows line break")
        << "file" << QByteArray(" boşluklu şifre \r\n") << " boşluklu şifre ";
}

void TestSetup::passwordRead() {
    QFETCH(QString, from);
    QFETCH(QByteArray, text);
    QFETCH(QString, password);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("db"));
    const QString file = dir.filePath(QStringLiteral("sifre.txt"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file gets the text only in the "file" row; in the "-" row it stays empty and is not
    // used.
    if (from == u"file") f.write(text);
    f.close();
    const Run r =
        runSetup({folder, QStringLiteral("--admin-password-file"), from == u"-" ? from : file,
                  QStringLiteral("--program-dir"), dir.filePath(QStringLiteral("program"))},
                 from == u"-" ? text : QByteArray());
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    TestDb reg(folder + QStringLiteral("/FIRMA.FDB"));
    const QString stored = reg.scalar(QStringLiteral("SELECT SIFRE FROM KULLANICI")).toText();
    QVERIFY(password::verify(stored, password));
    // The raw text with its line break must not verify.
    QVERIFY(!password::verify(stored, QString::fromUtf8(text)));
    // When spaces are part of the password, the trimmed form must fail, which shows no trimming.
    if (password.trimmed() != password) QVERIFY(!password::verify(stored, password.trimmed()));
}

// A password source that gives no usable password: nothing is made, and the reason is said.
void TestSetup::passwordRefused_data() {
    QTest::addColumn<QStringList>("args");  // after the folder; "@" stands for the file below
    QTest::addColumn<QByteArray>("input");  // standard input, or the file's content
    QTest::addColumn<QString>("message");
    const QStringList stdinArgs = {"--admin-password-file", "-"};
    const QStringList fileArgs = {"--admin-password-file", "@"};
    // Each row expects exit code 1 and a message containing its fragment.
    QTest::newRow("empty standard input") << stdinArgs << QByteArray() << "Şifre boş";
    QTest::newRow("an empty line") << stdinArgs << QByteArray("\n") << "Şifre boş";
    QTest::newRow("an empty file") << fileArgs << QByteArray() << "Şifre boş";
    QTest::newRow("two lines") << fileArgs << QByteArray("bir\niki\n")
                               << "Şifre tek bir satır olmalı";
    QTest::newRow("not UTF-8") << fileArgs << QByteArray("\xfe\xfd\n") << "Şifre UTF-8 metin değil";
    QTest::newRow("a file that is not there")
        << QStringList{"--admin-password-file", "@yok"} << QByteArray() << "Şifre okunamadı";
    QTest::newRow("a folder") << QStringList{"--admin-password-file", "@klasor"} << QByteArray()
                              << "Şifre okunamadı";
    // A password given both on the command line and through a file is refused, though each alone
    // is valid.
    QTest::newRow("both ways") << QStringList{"--admin-password", "a", "--admin-password-file", "@"}
                               << QByteArray("b\n") << "birlikte verilemez";
}

void TestSetup::passwordRefused() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // The file named "@" holds the row's input; standard input gets the same bytes, and only the
    // "-" rows read them.
    const QString file = dir.filePath(QStringLiteral("@"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(input);
    f.close();
    // The folder is made before the snapshot, so it counts as part of the state that must not
    // change.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("@klasor")));
    for (QString& a : args)
        if (a.startsWith(u'@')) a = dir.filePath(a);
    const QMap<QString, QString> before = snapshot(dir.path());

    const Run r = runSetup(
        QStringList{dir.filePath(QStringLiteral("db"))} + args +
            QStringList{QStringLiteral("--program-dir"), dir.filePath(QStringLiteral("program"))},
        input);
    // Refused with code 1, no standard output, and no new or changed entry, not even the database
    // folder.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(snapshot(dir.path()), before);
}

// Builds main with a non-GUI application object, which is enough to run child processes.
QTEST_GUILESS_MAIN(TestSetup)
#include "tst_setup.moc"
