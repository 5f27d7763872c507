// The database access layer against real embedded databases made from schema/ (the named
// parameters of its statements: in tst_hostile.cpp).

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <numeric>
#include <optional>
#include <thread>

#include "db/connection.h"
#include "db/dataset.h"
#include "db/error.h"
#include "db/fbapi.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "support/company.h"
#include "support/dbfixture.h"

using namespace lumora;
using lumora::db::Value;

// Registers Value with the meta-type system so that valueBinding_data can make it a QTest data
// column and valueBinding can QFETCH it.
Q_DECLARE_METATYPE(lumora::db::Value)

namespace {
// One piece of work on a dataset reading on demand, done in the middle of its reading.
using OnDemandStep = std::function<void(db::Dataset&, lumora::test::Company&)>;
}  // namespace
// Registers the step type so that rowsReadOnDemand_data can carry a callable per data row.
// rowsReadOnDemand runs that callable on a dataset that is still reading.
Q_DECLARE_METATYPE(OnDemandStep)

namespace {

// Gives a dataset the full statement set over TBL_KASA: read all rows, insert, update and delete
// keyed by :OLD_ID, reread one row, and draw new keys from GEN_TBL_KASA_ID. Tests that need an
// order call setSelectSql again afterwards, which replaces the plain SELECT set here.
void configureKasa(db::Dataset& ds) {
    ds.setSelectSql(QStringLiteral("SELECT * FROM TBL_KASA"));
    // ID is listed explicitly. Its value comes from the generator at append time, as
    // generatorDrawnAtBeginLeavesGapOnCancel shows by reading ID right after append.
    ds.setInsertSql(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (:ID, :KASA)"));
    // :OLD_ID is the key the row had when it was read, so the WHERE finds the stored row even if
    // the edit buffer changed other fields.
    ds.setUpdateSql(QStringLiteral("UPDATE TBL_KASA SET KASA = :KASA WHERE ID = :OLD_ID"));
    ds.setDeleteSql(QStringLiteral("DELETE FROM TBL_KASA WHERE ID = :OLD_ID"));
    // The single-row reread runs after a post. rereadFailingAfterInsertLeavesRowPosted makes this
    // statement fail on purpose to check what a post does when its reread breaks.
    ds.setRefreshSql(QStringLiteral("SELECT * FROM TBL_KASA WHERE TBL_KASA.ID = :OLD_ID"));
    ds.setGenerator(QStringLiteral("GEN_TBL_KASA_ID"));
}

}  // namespace

// Each private slot is a QtTest test function, and a slot ending in _data feeds rows to the slot
// of the same name. Inside the slots, test::TestDb is the fixture's separate attachment to a
// database file, not this class.
class TestDb : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commitRetainingKeepsTransactionAndMakesRowsPermanent();
    void rollbackRetainingUndoesOnlyItsOwnTransaction();
    void readCommittedAndLockConflictBetweenAttachments();
    void generatorDrawnAtBeginLeavesGapOnCancel();
    void declaredDefaultsEmptyTextAndTypedReads();
    void textIsStoredAsTyped_data();
    void textIsStoredAsTyped();
    void cursorLocateAndFullRefresh();
    void rowsReadOnDemand_data();
    void rowsReadOnDemand();
    void rowsOrderedInProgram_data();
    void rowsOrderedInProgram();
    void masterDetailFollowsCurrentHeader();
    void badConnectionsRaiseServerText_data();
    void badConnectionsRaiseServerText();
    void closingEndsPendingRows_data();
    void closingEndsPendingRows();
    void copiesOfOtherUsersAreRefused_data();
    void copiesOfOtherUsersAreRefused();

    void postAndDeleteTouchingNoRowFail_data();
    void postAndDeleteTouchingNoRowFail();
    void rereadFailingAfterInsertLeavesRowPosted();
    void rollbackDropsUndoneRowsFromOpenDatasets();
    void masterStaysWhenDetailCannotPost();
    void masterChangeFollowsOnlyTheLastMaster();
    void valueBinding_data();
    void valueBinding();
    void timestampsKeepWallTimeInAnyZone();
    void defaultsReadAgainAfterReconnect();
    void beforePostRunsOnEveryPost();
    void networkErrorCodes_data();
    void networkErrorCodes();
    void cancelEndsTheCallOfAnotherThread();
};

// Posts a row, makes it permanent with commitRetaining, and checks that a second attachment sees
// it. It then shows that rollbackRetaining undoes only the edit made after that point.
void TestDb::commitRetainingKeepsTransactionAndMakesRowsPermanent() {
    test::Company a;
    db::Dataset kasa(a.dm().Transaction, QStringLiteral("kasa"));
    configureKasa(kasa);
    kasa.open();
    kasa.append();
    kasa.setField(QStringLiteral("KASA"), QStringLiteral("Merkez"));
    kasa.post();
    // commitRetaining writes the row for good but keeps the same transaction active, so kasa stays
    // open and editable on it.
    a.dm().Transaction.commitRetaining();
    QVERIFY(a.dm().Transaction.isActive());

    // Another attachment sees the row at once.
    test::TestDb other(a.file());
    QCOMPARE(other.scalar(QStringLiteral("SELECT KASA FROM TBL_KASA")).toText(),
             QStringLiteral("Merkez"));

    // The same datasets keep working on the retained transaction.
    kasa.edit();
    kasa.setField(QStringLiteral("KASA"), QStringLiteral("Merkez 2"));
    kasa.post();
    // Only "Merkez 2", posted after the commitRetaining, is undone. The committed "Merkez"
    // remains, which the final read checks.
    a.dm().Transaction.rollbackRetaining();
    QVERIFY(a.dm().Transaction.isActive());
    // The other attachment ends its own transaction before reading again, so the second read is
    // not tied to its earlier one.
    other.commit();
    QCOMPARE(other.scalar(QStringLiteral("SELECT KASA FROM TBL_KASA")).toText(),
             QStringLiteral("Merkez"));
}

// Two datasets write through Transaction and one through Transaction2, each posting a row named
// after itself. Rolling back Transaction must drop the rows of kasa1 and kasa2 but not the row
// committed by Transaction2.
void TestDb::rollbackRetainingUndoesOnlyItsOwnTransaction() {
    test::Company a;
    db::Dataset kasa1(a.dm().Transaction, QStringLiteral("kasa1"));
    db::Dataset kasa2(a.dm().Transaction, QStringLiteral("kasa2"));
    db::Dataset kasaOther(a.dm().Transaction2, QStringLiteral("kasaOther"));
    for (db::Dataset* ds : {&kasa1, &kasa2, &kasaOther}) {
        configureKasa(*ds);
        ds->open();
        ds->append();
        // name() returns the name given to the constructor, so the rows hold "kasa1", "kasa2" and
        // "kasaOther".
        ds->setField(QStringLiteral("KASA"), ds->name());
        ds->post();
    }
    a.dm().Transaction.rollbackRetaining();
    a.dm().Transaction2.commitRetaining();
    // fullRefresh rereads from the server through Transaction. The only row left is the one
    // committed through Transaction2, which the expected list shows to be visible there.
    kasa1.fullRefresh();
    QStringList names;
    for (kasa1.first(); !kasa1.eof(); kasa1.next()) names << kasa1.asText(QStringLiteral("KASA"));
    QCOMPARE(names, QStringList{QStringLiteral("kasaOther")});
}

// Two attachments to one company file. An uncommitted change of the first is invisible to the
// second, a write of the second to the same row fails as a lock conflict, and after the first
// commits the second reads the new value.
void TestDb::readCommittedAndLockConflictBetweenAttachments() {
    test::Company first;
    // This row must be visible to the second attachment, as b's first read of "Bir" requires.
    first.exec(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (1, 'Bir')"));
    test::TestDb second(first.file());
    db::Dataset a(first.dm().Transaction, QStringLiteral("a"));
    db::Dataset b(second.transaction(), QStringLiteral("b"));
    configureKasa(a);
    configureKasa(b);
    a.open();
    b.open();

    a.edit();
    a.setField(QStringLiteral("KASA"), QStringLiteral("Değişti"));
    a.post();
    b.fullRefresh();
    QCOMPARE(b.asText(QStringLiteral("KASA")), QStringLiteral("Bir"));  // not committed yet

    b.edit();
    b.setField(QStringLiteral("KASA"), QStringLiteral("Çakışma"));
    // b tries to update the row that a has changed but not committed, so the server must refuse
    // the write.
    try {
        b.post();
        QFAIL("a write to a row held by another transaction must fail");
    } catch (const db::DbError& e) {
        QVERIFY2(e.isLockConflict(), qPrintable(e.message()));
        // The wording is checked loosely: either the conflict or the deadlock wording passes, as
        // long as isLockConflict() classified the error.
        QVERIFY2(e.message().contains(QStringLiteral("conflict"), Qt::CaseInsensitive) ||
                     e.message().contains(QStringLiteral("deadlock"), Qt::CaseInsensitive),
                 qPrintable(e.message()));
    }
    // The failed post stays pending in the dataset.
    QCOMPARE(b.state(), db::Dataset::State::Edit);
    // cancel drops the pending edit, so the refresh below rereads instead of posting it.
    b.cancel();

    // Once a's change is committed, b's transaction sees it on the next refresh without
    // restarting: the read-committed behaviour the test is named for.
    first.dm().Transaction.commitRetaining();
    b.fullRefresh();
    QCOMPARE(b.asText(QStringLiteral("KASA")), QStringLiteral("Değişti"));
}

// Works on the registry file instead of a company. Two datasets over different tables share the
// generator GEN_FIRMA_TANIM_ID. Keys are drawn at append, so a cancelled append still uses up a
// value. Example: if the cancelled row drew 5, the user gets 6 and the next firm gets 7.
void TestDb::generatorDrawnAtBeginLeavesGapOnCancel() {
    test::TempDbFolder folder;
    db::Connection conn;
    conn.setDatabaseName(folder.registryFile());
    conn.setUserName(test::dbUser());
    conn.setPassword(test::dbPassword());
    conn.open();
    db::Transaction tr(conn);
    db::Dataset firma(tr, QStringLiteral("firma"));
    firma.setSelectSql(QStringLiteral("SELECT ID, FIRMA_KODU FROM FIRMA_TANIM"));
    firma.setInsertSql(
        QStringLiteral("INSERT INTO FIRMA_TANIM(ID, FIRMA_KODU) VALUES (:ID, :FIRMA_KODU)"));
    firma.setGenerator(QStringLiteral("GEN_FIRMA_TANIM_ID"));
    db::Dataset user(tr, QStringLiteral("user"));
    user.setSelectSql(QStringLiteral("SELECT ID, KULLANICI_ADI FROM KULLANICI"));
    user.setInsertSql(
        QStringLiteral("INSERT INTO KULLANICI(ID, KULLANICI_ADI) VALUES (:ID, :KULLANICI_ADI)"));
    user.setGenerator(QStringLiteral("GEN_FIRMA_TANIM_ID"));
    firma.open();
    user.open();

    firma.append();
    // ID already has a value right after append and before any post, which shows the generator is
    // read when the row begins.
    const int64_t cancelled = firma.asInt(QStringLiteral("ID"));
    QVERIFY(cancelled > 0);
    firma.cancel();
    // cancel removes the appended row from the cache, and nothing was inserted on the server.
    QCOMPARE(firma.recordCount(), 0);

    user.append();
    const int64_t userId = user.asInt(QStringLiteral("ID"));
    user.setField(QStringLiteral("KULLANICI_ADI"), QStringLiteral("ayse"));
    user.post();
    firma.append();
    const int64_t firmaId = firma.asInt(QStringLiteral("ID"));
    firma.setField(QStringLiteral("FIRMA_KODU"), QStringLiteral("F1"));
    firma.post();
    QCOMPARE(userId, cancelled + 1);  // the cancelled key is never reused
    QCOMPARE(firmaId, userId + 1);    // one generator for both tables
}

// Creates a table of mixed column types through a separate attachment, then checks that append
// fills declared defaults, that empty text is stored as NULL, and that CHAR, NUMERIC, DATE and
// TIMESTAMP values come back exactly.
void TestDb::declaredDefaultsEmptyTextAndTypedReads() {
    test::Company a;
    test::TestDb setup(a.file());
    setup.exec(QStringLiteral(
        "CREATE TABLE T_TYPES (ID INTEGER NOT NULL PRIMARY KEY, C CHAR(10), V VARCHAR(20) "
        "DEFAULT 'varsayılan', N NUMERIC(15,2) DEFAULT 12.5, S SMALLINT DEFAULT 2, D DATE, "
        "TS TIMESTAMP)"));
    // The table is committed and the setup attachment closed before the company's dataset opens,
    // so the dataset reads the new table and its defaults.
    setup.commit();
    setup.close();

    db::Dataset ds(a.dm().Transaction, QStringLiteral("types"));
    ds.setSelectSql(QStringLiteral("SELECT * FROM T_TYPES"));
    ds.setInsertSql(QStringLiteral(
        "INSERT INTO T_TYPES(ID, C, V, N, S, D, TS) VALUES (:ID, :C, :V, :N, :S, :D, :TS)"));
    ds.setUpdateSql(QStringLiteral(
        "UPDATE T_TYPES SET C = :C, V = :V, N = :N, S = :S, D = :D, TS = :TS WHERE ID = :OLD_ID"));
    ds.setRefreshSql(QStringLiteral("SELECT * FROM T_TYPES WHERE T_TYPES.ID = :OLD_ID"));
    ds.open();
    ds.append();
    // Declared defaults are in the new row before anything is set.
    QCOMPARE(ds.asText(QStringLiteral("v")), QStringLiteral("varsayılan"));
    // asCents reads NUMERIC(15,2) as whole cents, so the declared 12.5 reads as 1250.
    QCOMPARE(ds.asCents(QStringLiteral("N")), int64_t(1250));
    QCOMPARE(ds.asInt(QStringLiteral("S")), int64_t(2));
    // C has no declared default, so the new row holds NULL there.
    QVERIFY(ds.isNull(QStringLiteral("C")));

    // The time carries 123 milliseconds. The read-back below compares them down to the
    // millisecond.
    const QDateTime stamp(QDate(2026, 12, 13), QTime(21, 5, 7, 123));
    ds.setField(QStringLiteral("ID"), 1);
    ds.setField(QStringLiteral("C"), QStringLiteral("ab"));
    ds.setField(QStringLiteral("V"), QString());  // empty text goes in as NULL
    // Value::money takes cents: -123456789012 cents is -1234567890.12, the text the CAST check
    // below expects.
    ds.setField(QStringLiteral("N"), Value::money(-123456789012));
    // A leap day, to check that the date is passed through unchanged.
    ds.setField(QStringLiteral("D"), QDate(2024, 2, 29));
    ds.setField(QStringLiteral("TS"), stamp);
    ds.post();
    a.dm().Transaction.commitRetaining();

    // A separate attachment reads what the server stored, independent of the values in ds's cache.
    test::TestDb check(a.file());
    QCOMPARE(check.scalar(QStringLiteral("SELECT COUNT(*) FROM T_TYPES WHERE V IS NULL")).toInt(),
             int64_t(1));
    // Casting to VARCHAR gives the server's exact decimal text, so no floating-point conversion
    // takes part in the comparison.
    QCOMPARE(check.scalar(QStringLiteral("SELECT CAST(N AS VARCHAR(30)) FROM T_TYPES")).toText(),
             QStringLiteral("-1234567890.12"));
    // Reads: CHAR loses its trailing blanks, money is exact, milliseconds survive.
    QCOMPARE(ds.asText(QStringLiteral("C")), QStringLiteral("ab"));
    QCOMPARE(ds.asCents(QStringLiteral("N")), int64_t(-123456789012));
    QCOMPARE(ds.asDate(QStringLiteral("D")), QDate(2024, 2, 29));
    // Stored and read as wall time, without any zone.
    QCOMPARE(
        ds.asDateTime(QStringLiteral("TS")).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
        stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));

    // Emptying a text when editing stores NULL as well.
    ds.edit();
    ds.setField(QStringLiteral("C"), QString());
    ds.post();
    a.dm().Transaction.commitRetaining();
    // check ends the transaction of its earlier reads before counting again.
    check.commit();
    QCOMPARE(check.scalar(QStringLiteral("SELECT COUNT(*) FROM T_TYPES WHERE C IS NULL")).toInt(),
             int64_t(1));
    // After the post the cache also holds NULL for C, not an empty string.
    QVERIFY(ds.isNull(QStringLiteral("C")));
}

// Texts that would break or change a statement if pasted into its text: quotes, SQL keywords,
// parameter-like markers, and non-ASCII letters. Each must come back exactly as typed.
void TestDb::textIsStoredAsTyped_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << "O'Reilly \"Ltd\" ''";
    QTest::newRow("sql words") << "x'); DROP TABLE TBL_KASA; --";
    // :ID and :OLD_ID inside a value must stay plain characters and must not be taken as
    // parameters of the insert.
    QTest::newRow("parameter-like") << ":ID and :OLD_ID /* ? */";
    QTest::newRow("turkish") << "İĞÜŞÖÇ ığüşöç ₺";
}

// Posts the text, commits, then closes and reopens kasa so that the value is read from the server
// and not from the cache. It then checks the value and finds it again with locate.
void TestDb::textIsStoredAsTyped() {
    QFETCH(QString, text);
    test::Company a;
    db::Dataset kasa(a.dm().Transaction, QStringLiteral("kasa"));
    configureKasa(kasa);
    kasa.open();
    kasa.append();
    kasa.setField(QStringLiteral("KASA"), text);
    kasa.post();
    a.dm().Transaction.commitRetaining();
    kasa.close();
    kasa.open();
    QCOMPARE(kasa.recordCount(), 1);
    QCOMPARE(kasa.asText(QStringLiteral("KASA")), text);
    // The field name is given in lower case, and the match must be on the whole text, quotes and
    // markers included.
    QVERIFY(kasa.locate(QStringLiteral("kasa"), text));
}

// Three rows K1..K3 in key order. Checks movement, exact and case-sensitive locate, a full refresh
// that keeps the current row by its key while another attachment adds a row before it, and delete
// of the current row.
void TestDb::cursorLocateAndFullRefresh() {
    test::Company a;
    for (int i = 1; i <= 3; ++i)
        a.exec(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (%1, 'K%1')").arg(i));
    db::Dataset kasa(a.dm().Transaction, QStringLiteral("kasa"));
    configureKasa(kasa);
    kasa.setSelectSql(QStringLiteral("SELECT * FROM TBL_KASA ORDER BY ID"));
    kasa.open();
    QCOMPARE(kasa.recordCount(), 3);
    // Right after open the cursor stands on the first row, so bof() is true.
    QVERIFY(kasa.bof());
    QStringList seen;
    for (kasa.first(); !kasa.eof(); kasa.next()) seen << kasa.asText(QStringLiteral("KASA"));
    QCOMPARE(seen, (QStringList{"K1", "K2", "K3"}));
    // From the last row (K3) one step back lands on K2, whose key 2 the next check reads through
    // the lower-case field name "id".
    kasa.last();
    kasa.prior();
    QCOMPARE(kasa.asInt(QStringLiteral("id")), int64_t(2));

    QVERIFY(!kasa.locate(QStringLiteral("KASA"), QStringLiteral("k2")));  // case counts
    QVERIFY(!kasa.locate(QStringLiteral("KASA"), QStringLiteral("K")));   // no partial match
    QVERIFY(kasa.locate(QStringLiteral("KASA"), QStringLiteral("K3")));
    // currentRow is a zero-based index, so K3, the third row, is at 2.
    QCOMPARE(kasa.currentRow(), 2);

    // Another attachment inserts a row before it: full refresh keeps the position by key.
    {
        // The inner scope closes the other attachment right after its insert is committed.
        test::TestDb other(a.file());
        other.exec(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (0, 'K0')"));
        other.commit();
    }
    // After the refresh the rows are K0, K1, K2, K3, and the current row stays on K3 although its
    // index moved from 2 to 3.
    kasa.fullRefresh();
    QCOMPARE(kasa.recordCount(), 4);
    QCOMPARE(kasa.asText(QStringLiteral("KASA")), QStringLiteral("K3"));

    // Deleting the current row removes it from the database and the cache.
    kasa.remove();
    // remove deletes on the server and drops the row from the cache: 4 rows become 3.
    QCOMPARE(kasa.recordCount(), 3);
    a.dm().Transaction.commitRetaining();
    test::TestDb check(a.file());
    QCOMPARE(check.scalar(QStringLiteral("SELECT COUNT(*) FROM TBL_KASA WHERE ID = 3")).toInt(),
             int64_t(0));
}

// Cash registers 1..kMany read on demand (by key order, or as the table lies). Whatever work
// is done while the cursor is still open, reading on to the end gives every row the database
// holds for this transaction exactly once: none twice, none missed.
namespace {
// kMany must exceed kFirstRows, since the test expects only kFirstRows rows held after open and
// allFetched() false.
constexpr int kMany = 1234;
const int64_t kFar = kMany - 5;  // a key the first reading does not reach
}  // namespace

// Each row gives a step run while the cursor is open and what must hold after it. heldAfterStep -1
// skips the held-count check, currentId 0 skips the current-key check, added and removed adjust
// the expected key set, and a null farName skips the final lookup of kFar.
void TestDb::rowsReadOnDemand_data() {
    QTest::addColumn<bool>("ordered");
    QTest::addColumn<OnDemandStep>("step");
    QTest::addColumn<int>("heldAfterStep");  // -1: not checked
    QTest::addColumn<int64_t>("currentId");  // after the step; 0: not checked
    QTest::addColumn<QList<int64_t>>("added");
    QTest::addColumn<QList<int64_t>>("removed");
    QTest::addColumn<bool>("keyOrderKept");  // the rows end in key order (appended ones last)
    QTest::addColumn<QString>("farName");    // KASA of the far row at the end
    const int first = db::Dataset::kFirstRows;
    auto none = [](db::Dataset&, test::Company&) {};
    // Nothing is done: the first batch is held and the cursor stands on key 1.
    QTest::newRow("opened") << true << OnDemandStep(none) << first << int64_t(1) << QList<int64_t>{}
                            << QList<int64_t>{} << true << QStringLiteral("K%1").arg(kFar);
    // last() has to read everything, so all kMany rows are held and the current key is kMany.
    QTest::newRow("last") << true << OnDemandStep([](db::Dataset& d, test::Company&) { d.last(); })
                          << kMany << int64_t(kMany) << QList<int64_t>{} << QList<int64_t>{} << true
                          << QStringLiteral("K%1").arg(kFar);
    // kFirstRows calls of next from index 0 reach index kFirstRows, past the held rows. This reads
    // one more batch of kMoreRows, and the current key is kFirstRows + 1.
    QTest::newRow("next past the rows held")
        << true << OnDemandStep([](db::Dataset& d, test::Company&) {
               for (int i = 0; i < db::Dataset::kFirstRows; ++i) d.next();
           })
        << first + db::Dataset::kMoreRows << int64_t(db::Dataset::kFirstRows + 1)
        << QList<int64_t>{} << QList<int64_t>{} << true << QStringLiteral("K%1").arg(kFar);
    // Locating an unread key brings in just that row, so one extra row is held (first + 1). Key
    // order is then broken, because kFar sits after the first batch, and fetchAll must not read
    // that row a second time.
    QTest::newRow("locate a key not read")
        << true << OnDemandStep([](db::Dataset& d, test::Company&) {
               QVERIFY(d.locate(QStringLiteral("ID"), kFar));
           })
        << first + 1 << kFar << QList<int64_t>{} << QList<int64_t>{} << false
        << QStringLiteral("K%1").arg(kFar);
    // A missing key reads nothing extra, and the cursor stays on key 1.
    QTest::newRow("locate a missing key")
        << true << OnDemandStep([](db::Dataset& d, test::Company&) {
               QVERIFY(!d.locate(QStringLiteral("ID"), int64_t(kMany + 50)));
           })
        << first << int64_t(1) << QList<int64_t>{} << QList<int64_t>{} << true
        << QStringLiteral("K%1").arg(kFar);
    // Locating on KASA, which is not the key: the number of rows held afterwards is left unchecked
    // (-1).
    QTest::newRow("locate another field")
        << true << OnDemandStep([](db::Dataset& d, test::Company&) {
               QVERIFY(d.locate(QStringLiteral("KASA"), QStringLiteral("K%1").arg(kFar)));
           })
        << -1 << kFar << QList<int64_t>{} << QList<int64_t>{} << true
        << QStringLiteral("K%1").arg(kFar);
    // A full refresh after the far locate keeps the far row current and still holds first + 1
    // rows.
    QTest::newRow("refresh keeps a far row")
        << true << OnDemandStep([](db::Dataset& d, test::Company&) {
               QVERIFY(d.locate(QStringLiteral("ID"), kFar));
               d.fullRefresh();
           })
        << first + 1 << kFar << QList<int64_t>{} << QList<int64_t>{} << false
        << QStringLiteral("K%1").arg(kFar);
    // The far row is brought in and then deleted, so the held count goes back to first. removed
    // drops kFar from the expected set, and the null QString() skips the final lookup of a row
    // that no longer exists.
    QTest::newRow("delete behind the rows read")
        << true << OnDemandStep([](db::Dataset& d, test::Company&) {
               QVERIFY(d.locate(QStringLiteral("ID"), kFar));
               d.remove();
           })
        << first << int64_t(0) << QList<int64_t>{} << QList<int64_t>{kFar} << true << QString();
    // Unordered rows. The generator was set to kMany, so the appended row draws key kMany + 1. It
    // must end last and must not come again from the open cursor.
    QTest::newRow("row appended while the cursor is open")
        << false << OnDemandStep([](db::Dataset& d, test::Company&) {
               d.append();
               d.setField(QStringLiteral("KASA"), QStringLiteral("Yeni"));
               d.post();
           })
        << first + 1 << int64_t(kMany + 1) << QList<int64_t>{kMany + 1} << QList<int64_t>{} << true
        << QStringLiteral("K%1").arg(kFar);
    // The same as the previous row in key order, posted without setting KASA.
    QTest::newRow("row appended, key order")
        << true << OnDemandStep([](db::Dataset& d, test::Company&) {
               d.append();
               d.post();
           })
        << first + 1 << int64_t(kMany + 1) << QList<int64_t>{kMany + 1} << QList<int64_t>{} << true
        << QStringLiteral("K%1").arg(kFar);
    // The far row is changed and posted before the cursor reaches it. At the end the row must
    // carry the posted "Değişti".
    QTest::newRow("far row changed while the cursor is open")
        << false << OnDemandStep([](db::Dataset& d, test::Company&) {
               QVERIFY(d.locate(QStringLiteral("ID"), kFar));
               d.edit();
               d.setField(QStringLiteral("KASA"), QStringLiteral("Değişti"));
               d.post();
           })
        << first + 1 << kFar << QList<int64_t>{} << QList<int64_t>{} << true
        << QStringLiteral("Değişti");
    // The appended row is undone by the rollback, so added stays empty and only the first batch is
    // held afterwards.
    QTest::newRow("rollback in the middle")
        << true << OnDemandStep([](db::Dataset& d, test::Company& a) {
               d.append();
               d.post();
               d.next();
               a.dm().Transaction.rollbackRetaining();
           })
        << first << int64_t(0) << QList<int64_t>{} << QList<int64_t>{} << true
        << QStringLiteral("K%1").arg(kFar);
    // commitRetaining keeps the transaction, and with it the open cursor, so the held rows and the
    // position stay as they were.
    QTest::newRow("commit retaining in the middle")
        << false << OnDemandStep([](db::Dataset&, test::Company& a) {
               a.dm().Transaction.commitRetaining();
           })
        << first << int64_t(1) << QList<int64_t>{} << QList<int64_t>{} << true
        << QStringLiteral("K%1").arg(kFar);
    // A full commit ends the transaction. The expected held count kMany shows that the dataset
    // holds every row after it while the cursor stays on key 1.
    QTest::newRow("commit in the middle")
        << true << OnDemandStep([](db::Dataset&, test::Company& a) { a.dm().Transaction.commit(); })
        << kMany << int64_t(1) << QList<int64_t>{} << QList<int64_t>{} << true
        << QStringLiteral("K%1").arg(kFar);
}

void TestDb::rowsReadOnDemand() {
    QFETCH(bool, ordered);
    QFETCH(OnDemandStep, step);
    QFETCH(int, heldAfterStep);
    QFETCH(int64_t, currentId);
    QFETCH(QList<int64_t>, added);
    QFETCH(QList<int64_t>, removed);
    QFETCH(bool, keyOrderKept);
    QFETCH(QString, farName);
    test::Company a;
    // Fills TBL_KASA with keys 1..kMany and names 'K' followed by the key, in one statement on the
    // server.
    a.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO "
                          "BEGIN INSERT INTO TBL_KASA(ID, KASA) VALUES (:I, 'K' || :I); "
                          "I = I + 1; END END")
               .arg(kMany));
    // Sets GEN_TBL_KASA_ID to kMany so that the next key drawn is kMany + 1, the value the added
    // lists expect.
    a.exec(QStringLiteral("SET GENERATOR GEN_TBL_KASA_ID TO %1").arg(kMany));
    db::Dataset kasa(a.dm().Transaction, QStringLiteral("kasa"));
    configureKasa(kasa);
    if (ordered) kasa.setSelectSql(QStringLiteral("SELECT * FROM TBL_KASA ORDER BY ID"));
    // setTotalFields asks the server for a sum of ID over the rows not yet read, which
    // unreadCents(id) reports below.
    kasa.setFetchOnDemand(true);
    kasa.setTotalFields({QStringLiteral("ID")});
    kasa.open();
    QCOMPARE(kasa.rowCount(), db::Dataset::kFirstRows);
    QVERIFY(!kasa.allFetched());

    step(kasa, a);
    // A QVERIFY inside the step leaves only the lambda, so the test is stopped here if the step
    // failed.
    if (QTest::currentTestFailed()) return;
    if (heldAfterStep >= 0) QCOMPARE(kasa.rowCount(), heldAfterStep);
    // The rows held and what the server said of the rest: every row of the end, counted and
    // summed (the IDs) before they are read.
    const int id = kasa.fieldIndex(QStringLiteral("ID"));
    int64_t heldSum = 0;
    // toCents reads an integer as hundredths, so ID 3 adds 300. The sum check below multiplies the
    // expected keys by 100 for the same reason.
    for (int r = 0; r < kasa.rowCount(); ++r) heldSum += kasa.value(r, id).toCents();
    if (currentId) QCOMPARE(kasa.asInt(QStringLiteral("ID")), currentId);
    // unreadRows and unreadCents are the server's count and sum over rows not yet read. Together
    // with the held rows they must predict the final set before fetchAll.
    const int64_t heldRows = kasa.rowCount(), unreadRows = kasa.unreadRows();
    const int64_t unreadCents = kasa.unreadCents(id);
    // 0 stands for no current row (currentRow -1), so the same expression can be compared after
    // fetchAll.
    const int64_t current = kasa.currentRow() >= 0 ? kasa.asInt(QStringLiteral("ID")) : 0;

    // Reading on to the end: the rows this transaction sees, each once; the current row stays.
    kasa.fetchAll();
    QVERIFY(kasa.allFetched());
    QCOMPARE(kasa.currentRow() >= 0 ? kasa.asInt(QStringLiteral("ID")) : 0, current);
    QList<int64_t> ids;
    for (int r = 0; r < kasa.rowCount(); ++r)
        ids << kasa.value(r, kasa.fieldIndex(QStringLiteral("ID"))).toInt();
    // Expected keys: 1..kMany without removed ones, then added ones. Added keys exceed kMany, so
    // the list stays sorted.
    QList<int64_t> expected;
    for (int64_t id = 1; id <= kMany; ++id)
        if (!removed.contains(id)) expected << id;
    expected << added;
    QCOMPARE(kasa.unreadRows(), int64_t(0));
    // The held count plus the server's unread count, taken before fetchAll, must equal the final
    // row count, so the server's count of unread rows was exact.
    QCOMPARE(heldRows + unreadRows, int64_t(expected.size()));
    // With no change, the keys 1..1234 sum to 1234·1235/2 = 761995, which makes 76199500 in cents.
    QCOMPARE(heldSum + unreadCents,
             std::accumulate(expected.begin(), expected.end(), int64_t(0)) * 100);
    QList<int64_t> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    // Sorted keys equal the expected set, so no row was read twice or missed.
    QCOMPARE(sorted, expected);
    // Rows appended here stay last; with the key order the others keep it.
    for (int i = 0; i < added.size(); ++i) QCOMPARE(ids[ids.size() - added.size() + i], added[i]);
    // The key order is checked only for ordered reads whose step did not pull a far row in early.
    if (ordered && keyOrderKept) QVERIFY(std::is_sorted(ids.begin(), ids.end()));
    if (!farName.isNull()) {
        QVERIFY(kasa.locate(QStringLiteral("ID"), kFar));
        QCOMPARE(kasa.asText(QStringLiteral("KASA")), farName);
    }
}

// Ordered by the program or by the server, the rows come in the same order: NULL first,
// ties by the next field, timestamps to the tenth of a millisecond. An ORDER BY the program
// cannot follow exactly (text, a scaled number, DESC) is left to the server.
void TestDb::rowsOrderedInProgram_data() {
    // ORDER BY lines the program must follow exactly, including lower case and spaces. The last
    // three are ones the preceding comment leaves to the server.
    QTest::addColumn<QString>("orderLine");
    QTest::newRow("date, key") << QStringLiteral("ORDER BY TARIH,ID ");
    QTest::newRow("register, date, key") << QStringLiteral("order by kasa_id , tarih, id");
    QTest::newRow("timestamp, key") << QStringLiteral("ORDER BY EKLEME_TARIH,ID");
    QTest::newRow("text") << QStringLiteral("ORDER BY ACIKLAMA,ID");
    QTest::newRow("scaled number") << QStringLiteral("ORDER BY TOPLAM,ID");
    QTest::newRow("descending") << QStringLiteral("ORDER BY TARIH DESC,ID");
}

void TestDb::rowsOrderedInProgram() {
    QFETCH(QString, orderLine);
    test::Company a;
    // Keys written out of order, so that the table's own order is not the one asked for.
    const QList<int> ids{7, 3, 11, 1, 9, 5, 12, 2, 8, 4, 10, 6};
    for (int n = 0; n < ids.size(); ++n) {
        const int id = ids[n];
        // Example for key 7: date 2025-03-02 (7 % 3 = 1), A "not 1", register 2 (7 % 2 + 1), and a
        // timestamp with second argument 1. TARIH is NULL for keys 4, 8 and 12, and EKLEME_TARIH
        // is NULL for keys 6 and 12.
        a.exec(QStringLiteral("INSERT INTO TBL_GUNSONU(ID, TARIH, ACIKLAMA, KASA_ID, EKLEME_TARIH) "
                              "VALUES (:ID, :T, :A, :K, :E)"),
               {{"ID", id},
                {"T", id % 4 == 0 ? Value() : Value(QDate(2025, 3, 1 + id % 3))},
                {"A", id % 5 == 0 ? Value() : Value(QStringLiteral("not %1").arg(id % 3))},
                {"K", id % 3 == 0 ? Value() : Value(id % 2 + 1)},
                {"E", id % 6 == 0
                          ? Value()
                          : Value::timestamp(QDateTime(QDate(2025, 3, 1), QTime(19, 30, 15, 120)),
                                             id % 3)}});
    }
    // The ORDER BY line is appended after a WHERE that ends in a newline, so the program has to
    // find it in multi-line text.
    const QString sql =
        QStringLiteral(
            "select tbl_kasa.kasa, tbl_gunsonu.* from tbl_gunsonu\n"
            "   left join tbl_kasa on (tbl_gunsonu.kasa_id = tbl_kasa.id) \nwhere 1=1 \n") +
        orderLine;
    // Opens a new dataset with ordering in the program on or off and returns the keys in row
    // order. If the dataset rewrote its statement text, it returns an empty list so that the
    // comparison fails.
    auto readIds = [&a, &sql](bool inProgram) {
        db::Dataset list(a.dm().Transaction, QStringLiteral("list"));
        list.setOrderInProgram(inProgram);
        list.setSelectSql(sql);
        list.open();
        QList<int64_t> out;
        for (int r = 0; r < list.rowCount(); ++r)
            out << list.value(r, list.fieldIndex(QStringLiteral("ID"))).toInt();
        // The statement text stays as it was given.
        if (list.selectSql() != sql) out.clear();
        return out;
    };
    // The server's order is the reference. Ordering in the program must give the same 12 keys in
    // the same order.
    const QList<int64_t> server = readIds(false);
    QCOMPARE(server.size(), 12);
    QCOMPARE(readIds(true), server);
}

// Header h gets h + 1 lines with IDs h·10 + l, so header 1 owns 11 and 12 and header 2 owns 21, 22
// and 23. The lines dataset must reload for whichever header is current.
void TestDb::masterDetailFollowsCurrentHeader() {
    test::Company a;
    {
        test::TestDb setup(a.file());
        for (int h = 1; h <= 2; ++h) {
            setup.exec(
                QStringLiteral("INSERT INTO TBL_GUNSONU(ID, TARIH) VALUES (%1, '2026-12-0%1')")
                    .arg(h));
            for (int l = 1; l <= h + 1; ++l)
                setup.exec(QStringLiteral("INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, TIPI, "
                                          "TUTAR) VALUES (%1, %2, 1, 10)")
                               .arg(h * 10 + l)
                               .arg(h));
        }
        setup.commit();
    }
    db::Dataset header(a.dm().Transaction, QStringLiteral("header"));
    header.setSelectSql(QStringLiteral("SELECT * FROM TBL_GUNSONU ORDER BY ID"));
    db::Dataset lines(a.dm().Transaction, QStringLiteral("lines"));
    lines.setSelectSql(
        QStringLiteral("SELECT * FROM TBL_GUNSONU_DETAY WHERE GUNSONU_ID = :id ORDER BY ID"));
    // The detail's :id parameter takes the header's ID field, and the lines are reread as the
    // header moves, as the checks after next and locate show.
    lines.setMaster(&header, QStringLiteral("ID"), QStringLiteral("id"));
    header.open();
    lines.open();
    auto lineOwners = [&] {
        QList<int64_t> owners;
        for (lines.first(); !lines.eof(); lines.next())
            owners << lines.asInt(QStringLiteral("GUNSONU_ID"));
        return owners;
    };
    QCOMPARE(lineOwners(), (QList<int64_t>{1, 1}));
    header.next();
    QCOMPARE(lineOwners(), (QList<int64_t>{2, 2, 2}));
    QVERIFY(header.locate(QStringLiteral("ID"), 1));
    QCOMPARE(lineOwners(), (QList<int64_t>{1, 1}));

    // Re-reading the header keeps a line under edit; moving to another header posts it.
    lines.setUpdateSql(
        QStringLiteral("UPDATE TBL_GUNSONU_DETAY SET TUTAR = :TUTAR WHERE ID = :OLD_ID"));
    lines.first();
    lines.edit();
    lines.setField(QStringLiteral("TUTAR"), Value::money(4250));
    // A full refresh keeps header 1 current, so the pending line edit survives it.
    header.fullRefresh();
    QCOMPARE(lines.state(), db::Dataset::State::Edit);
    // Moving to header 2 first posts the pending line and then loads the lines of header 2.
    header.next();
    QCOMPARE(lines.state(), db::Dataset::State::Browse);
    QCOMPARE(lineOwners(), (QList<int64_t>{2, 2, 2}));
    // The query runs in the same transaction, so it sees the posted but uncommitted update.
    db::Query check(a.dm().Transaction);
    check.setSql(QStringLiteral("SELECT ID FROM TBL_GUNSONU_DETAY WHERE ID = 11 AND TUTAR = 42.5"));
    check.execQuery();
    QCOMPARE(check.recordCount(), 1);
}

// Each bad database name must make open fail with an error whose text contains the fragment.
void TestDb::badConnectionsRaiseServerText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("missing file") << QDir::tempPath() + "/lumora-no-such-dir/FIRMA.FDB"
                                  << "No such file";
    // A name with only a backslash and a file name. The error must at least mention FIRMA.FDB.
    QTest::newRow("empty name of an old folder") << "\\FIRMA.FDB"
                                                 << "FIRMA.FDB";
    // Nothing listens on this loopback port: the refusal comes back at once.
    QTest::newRow("server not answering") << "127.0.0.1/1:/tmp/x.fdb"
                                          << "127.0.0.1";
}

// The timeout bounds the wait on the unreachable server. A failed open must leave the connection
// closed.
void TestDb::badConnectionsRaiseServerText() {
    QFETCH(QString, name);
    QFETCH(QString, fragment);
    db::Connection conn;
    conn.setDatabaseName(name);
    conn.setConnectTimeout(5);
    try {
        conn.open();
        QFAIL("open must fail");
    } catch (const db::DbError& e) {
        QVERIFY2(e.message().contains(fragment, Qt::CaseInsensitive), qPrintable(e.message()));
    }
    QVERIFY(!conn.isOpen());
}

// The mark a copy of the program leaves on a local file it holds open, made here through
// a descriptor of the test's own, as another copy would hold it.
void TestDb::copiesOfOtherUsersAreRefused_data() {
    // A second program copy is imitated by lock marks on the company file. The user-id offset and
    // the lock-area offset decide whether this copy may open the file.
    QTest::addColumn<qint64>("uidStep");   // the other copy's user id, from ours
    QTest::addColumn<bool>("otherArea");   // the other copy's engine keeps another lock area
    QTest::addColumn<QString>("refusal");  // start of the refusal ("": opened)
    const QString user = QStringLiteral(
        "Veritabanı dosyası bu bilgisayarda başka bir kullanıcının açtığı programda kullanılıyor");
    const QString area = QStringLiteral(
        "Veritabanı dosyası programın başka bir kopyasında, başka bir Firebird kilit alanıyla "
        "açık");
    QTest::newRow("same user") << qint64(0) << false << QString();
    QTest::newRow("user below") << qint64(-1) << false << user;
    QTest::newRow("user above") << qint64(1) << false << user;
    QTest::newRow("user far above") << qint64(60000) << false << user;
    QTest::newRow("same user, another lock area") << qint64(0) << true << area;
}

void TestDb::copiesOfOtherUsersAreRefused() {
    QFETCH(qint64, uidStep);
    QFETCH(bool, otherArea);
    QFETCH(QString, refusal);
    // The marks depend on the engine's lock directory, which only the engine setup made by the
    // program fixes.
    if (!db::fb::engineSetup().own) QSKIP("the engine runs on a configuration set by the user");
    const qint64 uid = qint64(::getuid()) + uidStep;
    // When the user id is 0, there is no id one below it.
    if (uid < 0) QSKIP("no user id below this one");
    test::TempDbFolder folder;
    folder.addCompany(QStringLiteral("A"), QStringLiteral("A"));
    const QString file = folder.companyFile(QStringLiteral("A"));
    // The marks another copy holds while it has the file open.
    const int other = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(other >= 0);
    const QString lockDir = db::fb::engineSetup().lockDir;
    for (const qint64 offset :
         {db::userMarkOffset(quint32(uid)),
          db::lockAreaMarkOffset(otherArea ? lockDir + QStringLiteral("-other") : lockDir)}) {
        // A one-byte read lock at each mark offset. One offset comes from the user id and the
        // other from the lock directory, which gets the "-other" suffix for a foreign lock area.
        struct flock mark {};
        mark.l_type = F_RDLCK;
        mark.l_whence = SEEK_SET;
        mark.l_start = offset;
        mark.l_len = 1;
        // F_OFD_SETLK locks belong to the open file description and not to the process. The
        // connection's own locks in this process can therefore conflict with them, which ordinary
        // POSIX record locks of one process would not.
        QCOMPARE(::fcntl(other, F_OFD_SETLK, &mark), 0);
    }

    db::Connection conn;
    conn.setDatabaseName(file);
    QString error;
    try {
        conn.open();
    } catch (const db::DbError& e) {
        error = e.message();
    }
    // A refused open must start with the expected text and leave the connection closed. Same user
    // and same area must open.
    if (!refusal.isEmpty()) {
        QVERIFY2(error.startsWith(refusal), qPrintable(error));
        QVERIFY(!conn.isOpen());
    } else {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(conn.isOpen());
        conn.close();
    }
    ::close(other);
    // With the other copy gone, the file opens.
    conn.open();
    QVERIFY(conn.isOpen());
}

// A close commits what is still pending; a stop's close rolls it back. Either way the datasets
// are closed first and no transaction stays active.
void TestDb::closingEndsPendingRows_data() {
    QTest::addColumn<bool>("rollBack");
    QTest::newRow("close") << false;
    QTest::newRow("close of a stop") << true;
}

// A pending posted row is left in the transaction, and then the connection is closed with a commit
// or rollback policy. The dataset sits in an inner scope so that it is destroyed before the check.
void TestDb::closingEndsPendingRows() {
    QFETCH(bool, rollBack);
    test::Company a;
    {
        db::Dataset kasa(a.dm().Transaction, QStringLiteral("kasa"));
        configureKasa(kasa);
        kasa.open();
        kasa.append();
        kasa.setField(QStringLiteral("KASA"), QStringLiteral("Bekleyen"));
        kasa.post();
        QSignalSpy closed(&kasa, &db::Dataset::closed);
        // Closing the connection must close the dataset first (one closed signal) and end the
        // transaction.
        a.dm().Database.close(rollBack ? db::Connection::Pending::RollBack
                                       : db::Connection::Pending::Commit);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!a.dm().Transaction.isActive());
        QVERIFY(!a.dm().Database.isOpen());
    }
    // A fresh attachment shows whether the pending row was kept (1) or rolled back (0).
    test::TestDb check(a.file());
    QCOMPARE(check.scalar(QStringLiteral("SELECT COUNT(*) FROM TBL_KASA WHERE KASA = 'Bekleyen'"))
                 .toInt(),
             int64_t(rollBack ? 0 : 1));
}

// An update or delete that touches no row is not a success: the error names the situation,
// the edit buffer stays, the database is unchanged.
void TestDb::postAndDeleteTouchingNoRowFail_data() {
    QTest::addColumn<bool>("deleting");
    QTest::newRow("edit of a row deleted elsewhere") << false;
    QTest::newRow("delete of a row deleted elsewhere") << true;
}

// kasa holds row 1 in its cache, and then another attachment deletes and commits it. kasa's update
// or delete by :OLD_ID then touches no row and must fail.
void TestDb::postAndDeleteTouchingNoRowFail() {
    QFETCH(bool, deleting);
    test::Company a;
    a.exec(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (1, 'Bir')"));
    db::Dataset kasa(a.dm().Transaction, QStringLiteral("kasa"));
    configureKasa(kasa);
    kasa.open();
    test::TestDb other(a.file());
    other.exec(QStringLiteral("DELETE FROM TBL_KASA WHERE ID = 1"));
    other.commit();

    try {
        if (deleting) {
            kasa.remove();
        } else {
            kasa.edit();
            kasa.setField(QStringLiteral("KASA"), QStringLiteral("Yeni ad"));
            kasa.post();
        }
        QFAIL("a write that touches no row must fail");
    } catch (const db::DbError& e) {
        // The error text must contain the word checked here, whichever of the two writes failed.
        QVERIFY2(e.message().contains(QStringLiteral("bulunamadı")), qPrintable(e.message()));
    }
    // On a failed edit the buffer keeps the new value and the dataset stays in Edit.
    if (!deleting) {
        QCOMPARE(kasa.state(), db::Dataset::State::Edit);
        QCOMPARE(kasa.asText(QStringLiteral("KASA")), QStringLiteral("Yeni ad"));
    }
    // The cache still holds the row, and the server has none.
    QCOMPARE(kasa.recordCount(), 1);
    a.dm().Transaction.commitRetaining();
    other.commit();
    QCOMPARE(other.scalar(QStringLiteral("SELECT COUNT(*) FROM TBL_KASA")).toInt(), int64_t(0));
}

// The insert ran but the row could not be read back: the row counts as posted (with the
// values sent), the error is raised, and neither a second post nor a cancel touches it.
void TestDb::rereadFailingAfterInsertLeavesRowPosted() {
    // The refresh statement divides by zero, so the insert succeeds but the reread after it
    // raises.
    test::Company a;
    db::Dataset kasa(a.dm().Transaction, QStringLiteral("kasa"));
    configureKasa(kasa);
    kasa.setRefreshSql(
        QStringLiteral("SELECT * FROM TBL_KASA WHERE TBL_KASA.ID = :OLD_ID AND 1 / 0 = 1"));
    kasa.open();
    kasa.append();
    // The key drawn at append, which the row must keep after the failed reread.
    const int64_t id = kasa.asInt(QStringLiteral("ID"));
    kasa.setField(QStringLiteral("KASA"), QStringLiteral("Merkez"));
    QVERIFY_THROWS_EXCEPTION(db::DbError, kasa.post());
    // The insert happened, so the row leaves Edit/Insert and counts as posted with the values
    // sent.
    QCOMPARE(kasa.state(), db::Dataset::State::Browse);
    QCOMPARE(kasa.recordCount(), 1);
    QCOMPARE(kasa.asInt(QStringLiteral("ID")), id);
    QCOMPARE(kasa.asText(QStringLiteral("KASA")), QStringLiteral("Merkez"));
    // With nothing pending, neither call may send or undo anything, and the row count stays 1.
    kasa.post();    // nothing pending
    kasa.cancel();  // nothing to cancel
    QCOMPARE(kasa.recordCount(), 1);
    a.dm().Transaction.commitRetaining();
    test::TestDb check(a.file());
    QCOMPARE(check.rows(QStringLiteral("SELECT ID, KASA FROM TBL_KASA")),
             (QList<QList<Value>>{{Value(id), Value(QStringLiteral("Merkez"))}}));
}

// After a rollback no open dataset of the transaction shows a row or value it undid; the
// current row stays on its key; a dataset of another transaction is left alone.
void TestDb::rollbackDropsUndoneRowsFromOpenDatasets() {
    // kasa and viewer share Transaction2, and elsewhere uses Transaction. The generator is set to
    // 10, so the new row gets key 11 and sorts after K1..K3.
    test::Company a;
    for (int i = 1; i <= 3; ++i)
        a.exec(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (%1, 'K%1')").arg(i));
    a.exec(QStringLiteral("SET GENERATOR GEN_TBL_KASA_ID TO 10"));
    db::Dataset kasa(a.dm().Transaction2, QStringLiteral("kasa"));
    db::Dataset viewer(a.dm().Transaction2, QStringLiteral("viewer"));
    db::Dataset elsewhere(a.dm().Transaction, QStringLiteral("elsewhere"));
    for (db::Dataset* ds : {&kasa, &viewer, &elsewhere}) {
        configureKasa(*ds);
        ds->setSelectSql(QStringLiteral("SELECT * FROM TBL_KASA ORDER BY ID"));
        ds->open();
    }
    auto names = [](db::Dataset& ds) {
        QStringList n;
        for (int r = 0; r < ds.recordCount(); ++r)
            n << ds.value(r, ds.fieldIndex(QStringLiteral("KASA"))).toText();
        return n;
    };

    kasa.append();  // a new row, posted
    kasa.setField(QStringLiteral("KASA"), QStringLiteral("Yeni"));
    kasa.post();
    QVERIFY(kasa.locate(QStringLiteral("ID"), 2));  // a changed row, posted
    kasa.edit();
    kasa.setField(QStringLiteral("KASA"), QStringLiteral("Değişti"));
    kasa.post();
    // viewer rereads and sees the new row and the change posted by kasa in their shared
    // transaction.
    viewer.fullRefresh();
    QCOMPARE(names(viewer), (QStringList{"K1", "Değişti", "K3", "Yeni"}));
    // Index 2 is K3 (key 3), edited but not posted when the rollback comes.
    viewer.setCurrentRow(2);
    viewer.edit();  // pending at the moment of the rollback
    viewer.setField(QStringLiteral("KASA"), QStringLiteral("Yazılmadı"));

    // The rollback must drop "Yeni", restore K2, discard viewer's pending edit and keep each
    // current row on its key.
    a.dm().Transaction2.rollbackRetaining();
    QCOMPARE(names(kasa), (QStringList{"K1", "K2", "K3"}));
    QCOMPARE(kasa.asInt(QStringLiteral("ID")), int64_t(2));
    QCOMPARE(names(viewer), (QStringList{"K1", "K2", "K3"}));
    QCOMPARE(viewer.state(), db::Dataset::State::Browse);
    QCOMPARE(viewer.asInt(QStringLiteral("ID")), int64_t(3));
    // elsewhere is on another transaction and never showed the undone changes.
    QCOMPARE(names(elsewhere), (QStringList{"K1", "K2", "K3"}));

    // A plain rollback does the same.
    kasa.append();
    kasa.post();
    a.dm().Transaction2.rollback();
    QCOMPARE(names(kasa), (QStringList{"K1", "K2", "K3"}));
}

// A detail line held by another attachment cannot be posted: the master does not move, the
// lines stay those of the current master row, and the error reaches the caller directly.
void TestDb::masterStaysWhenDetailCannotPost() {
    test::Company a;
    {
        test::TestDb setup(a.file());
        for (int h = 1; h <= 2; ++h) {
            setup.exec(QStringLiteral("INSERT INTO TBL_GUNSONU(ID) VALUES (%1)").arg(h));
            for (int l = 1; l <= 2; ++l)
                setup.exec(QStringLiteral("INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, TIPI, "
                                          "TUTAR) VALUES (%1, %2, 1, 10)")
                               .arg(h * 10 + l)
                               .arg(h));
        }
        setup.commit();
    }
    db::Dataset header(a.dm().Transaction, QStringLiteral("header"));
    header.setSelectSql(QStringLiteral("SELECT * FROM TBL_GUNSONU ORDER BY ID"));
    header.setInsertSql(QStringLiteral("INSERT INTO TBL_GUNSONU(ID) VALUES (:ID)"));
    db::Dataset lines(a.dm().Transaction, QStringLiteral("lines"));
    lines.setSelectSql(
        QStringLiteral("SELECT * FROM TBL_GUNSONU_DETAY WHERE GUNSONU_ID = :id ORDER BY ID"));
    lines.setUpdateSql(
        QStringLiteral("UPDATE TBL_GUNSONU_DETAY SET TUTAR = :TUTAR WHERE ID = :OLD_ID"));
    lines.setMaster(&header, QStringLiteral("ID"), QStringLiteral("id"));
    header.open();
    lines.open();
    // Counts reloads of the lines. None may happen while the master is kept from moving.
    QSignalSpy resets(&lines, &db::Dataset::rowsReset);

    test::TestDb holder(a.file());
    holder.exec(QStringLiteral("UPDATE TBL_GUNSONU_DETAY SET TUTAR = 99 WHERE ID = 11"));
    lines.edit();
    lines.setField(QStringLiteral("TUTAR"), Value::money(4250));

    // Each way of leaving the current header (next, last, append) must first post the pending
    // line. Each must fail with the lock conflict and leave both datasets as they were.
    const std::function<void()> moves[] = {[&] { header.next(); }, [&] { header.last(); },
                                           [&] { header.append(); }};
    for (const auto& move : moves) {
        try {
            move();
            QFAIL("the master must not move while its detail cannot post");
        } catch (const db::DbError& e) {
            QVERIFY2(e.isLockConflict(), qPrintable(e.message()));
        }
        // The header is still on row 0 in Browse with two rows, so the refused append added
        // nothing.
        QCOMPARE(header.currentRow(), 0);
        QCOMPARE(header.state(), db::Dataset::State::Browse);
        QCOMPARE(header.recordCount(), 2);
        QCOMPARE(lines.state(), db::Dataset::State::Edit);
        QCOMPARE(lines.asCents(QStringLiteral("TUTAR")), int64_t(4250));
    }
    lines.cancel();
    // The lines were never reloaded, and they still belong to header 1.
    QCOMPARE(resets.count(), 0);
    QCOMPARE(lines.recordCount(), 2);
    for (int r = 0; r < lines.recordCount(); ++r)
        QCOMPARE(lines.value(r, lines.fieldIndex(QStringLiteral("GUNSONU_ID"))).toInt(),
                 int64_t(1));
    // With holder's change rolled back, the header can move and the lines follow header 2.
    holder.rollback();
    header.next();
    QCOMPARE(lines.asInt(QStringLiteral("GUNSONU_ID")), int64_t(2));
}

// setMaster is called twice. The test shows that the second master replaces the first: moving
// first changes nothing, and moving second rereads the detail.
void TestDb::masterChangeFollowsOnlyTheLastMaster() {
    test::Company a;
    for (int i = 1; i <= 2; ++i)
        a.exec(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (%1, 'K%1')").arg(i));
    db::Dataset first(a.dm().Transaction, QStringLiteral("first"));
    db::Dataset second(a.dm().Transaction, QStringLiteral("second"));
    db::Dataset detail(a.dm().Transaction, QStringLiteral("detail"));
    for (db::Dataset* ds : {&first, &second}) {
        configureKasa(*ds);
        ds->setSelectSql(QStringLiteral("SELECT * FROM TBL_KASA ORDER BY ID"));
    }
    detail.setSelectSql(QStringLiteral("SELECT * FROM TBL_KASA WHERE ID = :k"));
    detail.setMaster(&first, QStringLiteral("ID"), QStringLiteral("k"));
    detail.setMaster(&second, QStringLiteral("ID"), QStringLiteral("k"));
    first.open();
    second.open();
    detail.open();
    // Both masters start on key 1, so the first detail read gives 1 whichever master it follows.
    QCOMPARE(detail.asInt(QStringLiteral("ID")), int64_t(1));
    first.next();
    QCOMPARE(detail.asInt(QStringLiteral("ID")), int64_t(1));
    second.next();
    QCOMPARE(detail.asInt(QStringLiteral("ID")), int64_t(2));
}

// Values reach the database as they are or not at all: a boolean into text is "True"/"False",
// an empty date is NULL, an amount NUMERIC(15,2) cannot hold exactly is refused.
void TestDb::valueBinding_data() {
    // An empty stored text with isNull false means the bind must be refused. isNull true means
    // NULL must be stored.
    QTest::addColumn<QString>("column");
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("stored");  // as text; empty = refused
    QTest::addColumn<bool>("isNull");

    QTest::newRow("true into VARCHAR") << "TXT" << Value(true) << "True" << false;
    QTest::newRow("false into VARCHAR") << "TXT" << Value(false) << "False" << false;
    QTest::newRow("invalid date") << "D" << Value(QDate()) << "" << true;
    QTest::newRow("invalid date into timestamp") << "TS" << Value(QDateTime()) << "" << true;
    QTest::newRow("date") << "D" << Value(QDate(2024, 2, 29)) << "2024-02-29" << false;
    // Non-zero third decimal: the text cannot be held exactly in two places, so it is refused.
    // "1.500" passes as 1.50.
    QTest::newRow("text 1.005") << "N" << Value("1.005") << "" << false;
    QTest::newRow("text 1.50") << "N" << Value("1.50") << "1.50" << false;
    QTest::newRow("text 1.500") << "N" << Value("1.500") << "1.50" << false;
    QTest::newRow("double 0.05") << "N" << Value(0.05) << "0.05" << false;
    // The double 0.05 passes, while 1.005 cannot be held exactly in two places and is refused.
    QTest::newRow("double 1.005") << "N" << Value(1.005) << "" << false;
    QTest::newRow("text with comma") << "N" << Value("12345678901234,00") << "" << false;
    // NUMERIC(15,2) holds 13 digits before the point, so 14-digit values such as 12345678901234 or
    // 10000000000000 are refused. Thirteen nines is the largest.
    QTest::newRow("too large text") << "N" << Value("12345678901234.00") << "" << false;
    QTest::newRow("too large integer") << "N" << Value(int64_t(10000000000000)) << "" << false;
    QTest::newRow("largest amount")
        << "N" << Value("-9999999999999.99") << "-9999999999999.99" << false;
    QTest::newRow("decimal with three places")
        << "N" << Value(db::Decimal{1005, -3}) << "" << false;
    QTest::newRow("letters") << "N" << Value("12a") << "" << false;
}

// Creates a table with one column per type and binds the row's value to :V of a direct insert. A
// refused bind must throw and leave the table empty.
void TestDb::valueBinding() {
    QFETCH(QString, column);
    QFETCH(Value, value);
    QFETCH(QString, stored);
    QFETCH(bool, isNull);
    test::Company a;
    {
        test::TestDb setup(a.file());
        setup.exec(
            QStringLiteral("CREATE TABLE T_BIND (ID INTEGER NOT NULL PRIMARY KEY, TXT "
                           "VARCHAR(10), D DATE, TS TIMESTAMP, N NUMERIC(15,2))"));
        setup.commit();
    }
    db::Query insert(a.dm().Transaction);
    insert.setSql(QStringLiteral("INSERT INTO T_BIND(ID, %1) VALUES (1, :V)").arg(column));
    insert.setParam(QStringLiteral("V"), value);
    // A refusal is an empty expected text that is not NULL, the same rule the data columns use.
    const bool refused = stored.isEmpty() && !isNull;
    if (refused) {
        QVERIFY_THROWS_EXCEPTION(db::DbError, insert.execQuery());
    } else {
        insert.execQuery();
    }
    // The commit runs in both cases, so an empty table on a refusal shows that nothing was
    // inserted.
    a.dm().Transaction.commitRetaining();
    test::TestDb check(a.file());
    const auto rows =
        check.rows(QStringLiteral("SELECT CAST(%1 AS VARCHAR(40)) FROM T_BIND").arg(column));
    if (refused) {
        QCOMPARE(rows.size(), 0);
        return;
    }
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].isNull(), isNull);
    if (!isNull) QCOMPARE(rows[0][0].toText(), stored);
}

// A time that falls in a daylight-saving gap of the machine's zone reads back as stored.
void TestDb::timestampsKeepWallTimeInAnyZone() {
    // The zone is switched through TZ, and tzset makes the C library apply it. 2024-03-31 02:30
    // falls inside Berlin's spring-forward gap.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    test::Company a;
    // Inserted as a text literal, so the server stores the wall time exactly as written.
    a.exec(
        QStringLiteral("INSERT INTO TBL_GUNSONU(ID, EKLEME_TARIH) VALUES (1, "
                       "'2024-03-31 02:30:15.250')"));
    {
        db::Dataset ds(a.dm().Transaction, QStringLiteral("gunsonu"));
        ds.setSelectSql(QStringLiteral("SELECT * FROM TBL_GUNSONU"));
        ds.setUpdateSql(QStringLiteral(
            "UPDATE TBL_GUNSONU SET DUZENLEME_TARIH = :DUZENLEME_TARIH WHERE ID = :OLD_ID"));
        ds.open();
        const QDateTime read = ds.asDateTime(QStringLiteral("EKLEME_TARIH"));
        QVERIFY(read.isValid());
        // The read must show 02:30 and not a time moved out of the gap.
        QCOMPARE(read.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                 QStringLiteral("2024-03-31 02:30:15.250"));
        // Written back unchanged.
        ds.edit();
        ds.setField(QStringLiteral("DUZENLEME_TARIH"), read);
        ds.post();
        a.dm().Transaction.commitRetaining();
        test::TestDb check(a.file());
        QCOMPARE(check
                     .scalar(QStringLiteral("SELECT CAST(DUZENLEME_TARIH AS VARCHAR(30)) FROM "
                                            "TBL_GUNSONU"))
                     .toText(),
                 QStringLiteral("2024-03-31 02:30:15.2500"));
    }
    // Restores TZ as it was, removing it if it was unset.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

// The login switches company files: declared defaults come from the file open now.
void TestDb::defaultsReadAgainAfterReconnect() {
    // One connection, transaction and dataset are reused for two company files. Only B declares a
    // default for KASA, so the new row must show B's default only while B is open.
    test::TempDbFolder folder;
    folder.addCompany(QStringLiteral("A"), QStringLiteral("A"));
    folder.addCompany(QStringLiteral("B"), QStringLiteral("B"));
    folder.execCompany(
        QStringLiteral("B"),
        QStringLiteral("ALTER TABLE TBL_KASA ALTER COLUMN KASA SET DEFAULT 'B kasası'"));
    db::Connection conn;
    conn.setUserName(test::dbUser());
    conn.setPassword(test::dbPassword());
    db::Transaction tr(conn);
    db::Dataset kasa(tr, QStringLiteral("kasa"));
    configureKasa(kasa);
    // A has no default, so KASA is expected empty. B's default text comes from the ALTER above.
    for (const auto& [stem, expected] : {std::pair{QStringLiteral("A"), QString()},
                                         {QStringLiteral("B"), QStringLiteral("B kasası")}}) {
        conn.setDatabaseName(folder.companyFile(stem));
        conn.open();
        kasa.open();
        kasa.append();
        QCOMPARE(kasa.asText(QStringLiteral("KASA")), expected);
        kasa.cancel();
        // The connection is closed before the database name is switched to the next file.
        conn.close();
    }
}

// The hook runs for a save and for a move alike; when it fails nothing is written.
void TestDb::beforePostRunsOnEveryPost() {
    // The generator is set to 10, so the two rows get keys 11 and 12 and in key order MERKEZ is
    // row 0 and ŞUBE row 1.
    test::Company a;
    a.exec(QStringLiteral("SET GENERATOR GEN_TBL_KASA_ID TO 10"));
    db::Dataset kasa(a.dm().Transaction, QStringLiteral("kasa"));
    configureKasa(kasa);
    kasa.setSelectSql(QStringLiteral("SELECT * FROM TBL_KASA ORDER BY ID"));
    bool refuse = false;
    // The hook runs before each write. It upper-cases KASA in the buffer, or throws when refuse is
    // set so that nothing is written.
    kasa.setBeforePost([&] {
        if (refuse) throw db::DbError(QStringLiteral("reddedildi"));
        kasa.setField(QStringLiteral("KASA"), kasa.asText(QStringLiteral("KASA")).toUpper());
    });
    kasa.open();
    kasa.append();
    kasa.setField(QStringLiteral("KASA"), QStringLiteral("merkez"));
    kasa.post();
    QCOMPARE(kasa.asText(QStringLiteral("KASA")), QStringLiteral("MERKEZ"));
    kasa.append();
    kasa.setField(QStringLiteral("KASA"), QStringLiteral("şube"));
    // first() must post the appended row, so the hook also runs on a move and row 1 reads ŞUBE.
    kasa.first();  // a move posts the new row
    QCOMPARE(kasa.value(1, kasa.fieldIndex(QStringLiteral("KASA"))).toText(),
             QStringLiteral("ŞUBE"));
    kasa.edit();
    kasa.setField(QStringLiteral("KASA"), QStringLiteral("yok"));
    refuse = true;
    // The hook throws before it changes KASA, so the dataset stays in Edit with "yok" in lower
    // case.
    QVERIFY_THROWS_EXCEPTION(db::DbError, kasa.post());
    QCOMPARE(kasa.state(), db::Dataset::State::Edit);
    QCOMPARE(kasa.asText(QStringLiteral("KASA")), QStringLiteral("yok"));
}

void TestDb::networkErrorCodes_data() {
    // Each status code is paired with whether isNetworkError must report it. The lock conflict
    // code is the negative case.
    QTest::addColumn<long>("code");
    QTest::addColumn<bool>("network");
    QTest::newRow("connection lost") << 335544741L << true;
    QTest::newRow("connection shutdown") << 335544856L << true;
    QTest::newRow("database shutdown") << 335544528L << true;
    QTest::newRow("network error") << 335544721L << true;
    QTest::newRow("lock conflict") << 335544345L << false;
}

void TestDb::networkErrorCodes() {
    QFETCH(long, code);
    QFETCH(bool, network);
    // Every row uses the same first code, so the result is decided by the row's code alone.
    QCOMPARE(db::DbError(QStringLiteral("x"), {335544375L, code}).isNetworkError(), network);
}

// A count that runs for minutes on one thread is ended by a cancel from another: the engine takes
// the request while the count runs, its "operation was cancelled" reaches the thread that ran
// it, and the attachment goes on working. With no call running there is nothing to cancel, and
// the next call runs as usual.
void TestDb::cancelEndsTheCallOfAnotherThread() {
    test::Company c;
    // Counts TBL_KASA through a new dataset, to show the attachment still works.
    auto registers = [&c] {
        db::Dataset d(c.dm().Transaction, QStringLiteral("d"));
        d.setSelectSql(QStringLiteral("SELECT COUNT(*) FROM TBL_KASA"));
        d.open();
        return d.field(0).toInt();
    };
    // With no call running, cancelOperation has nothing to cancel and returns false.
    QVERIFY(!c.dm().Database.cancelOperation());
    QCOMPARE(registers(), 0);

    // A recursive 1..1000 cross-joined three times: 1000³, a billion rows to count, which keeps
    // the engine busy long enough to be cancelled.
    db::Statement minutes(c.dm().Database,
                          QStringLiteral("with recursive n (i) as (select 1 from "
                                         "rdb$database union all select i + 1 from n "
                                         "where i < 1000) select count(*) from n a "
                                         "cross join n b cross join n c"));
    // Written by the worker and polled by this thread, so the flag must be atomic.
    std::atomic<bool> ended{false};
    // Set only by the worker. It is read after join, which orders the two.
    std::optional<db::DbError> error;
    std::thread worker([&] {
        try {
            minutes.fetchAll(c.dm().Transaction, {}, {});
        } catch (const db::DbError& e) {
            error = e;
        }
        ended = true;
    });
    // Taken as soon as the count is under way in the engine.
    while (!c.dm().Database.cancelOperation() && !ended) std::this_thread::yield();
    worker.join();
    QVERIFY(error.has_value());
    QVERIFY2(error->isCancelled(), qPrintable(error->message()));
    // clearCancel resets the request so that the next call runs as usual, as the count below
    // shows.
    c.dm().Database.clearCancel();
    QCOMPARE(registers(), 0);

    c.dm().Database.close();
    // On a closed connection there is nothing to cancel either.
    QVERIFY(!c.dm().Database.cancelOperation());
    c.dm().Database.clearCancel();
}

// Creates the non-GUI application object and runs every slot of TestDb as a test.
QTEST_GUILESS_MAIN(TestDb)
#include "tst_db.moc"
