// The database access layer against real embedded databases made from schema/.

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "db/connection.h"
#include "db/dataset.h"
#include "db/error.h"
#include "db/sqlparams.h"
#include "db/transaction.h"
#include "support/dbfixture.h"

using namespace lumora;
using lumora::db::Value;

namespace {

// A company database opened through the layer with two transactions.
struct CompanyDb {
    explicit CompanyDb(const QString& file) : tr1(conn), tr2(conn) {
        conn.setDatabaseName(file);
        conn.setUserName(test::dbUser());
        conn.setPassword(test::dbPassword());
        conn.open();
    }
    db::Connection conn;
    db::Transaction tr1;
    db::Transaction tr2;
};

void configureKasa(db::Dataset& ds) {
    ds.setSelectSql(QStringLiteral("SELECT * FROM TBL_KASA"));
    ds.setInsertSql(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (:ID, :KASA)"));
    ds.setUpdateSql(QStringLiteral("UPDATE TBL_KASA SET KASA = :KASA WHERE ID = :OLD_ID"));
    ds.setDeleteSql(QStringLiteral("DELETE FROM TBL_KASA WHERE ID = :OLD_ID"));
    ds.setRefreshSql(QStringLiteral("SELECT * FROM TBL_KASA WHERE TBL_KASA.ID = :OLD_ID"));
    ds.setGenerator(QStringLiteral("GEN_TBL_KASA_ID"));
}

}  // namespace

class TestDb : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void namedParams_data();
    void namedParams();
    void commitRetainingKeepsTransactionAndMakesRowsPermanent();
    void rollbackRetainingUndoesOnlyItsOwnTransaction();
    void readCommittedAndLockConflictBetweenAttachments();
    void generatorDrawnAtBeginLeavesGapOnCancel();
    void declaredDefaultsEmptyTextAndTypedReads();
    void textIsStoredAsTyped_data();
    void textIsStoredAsTyped();
    void cursorLocateAndFullRefresh();
    void masterDetailFollowsCurrentHeader();
    void badConnectionsRaiseServerText_data();
    void badConnectionsRaiseServerText();
    void closingCommitsPendingRows();
};

void TestDb::namedParams_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("positions");

    QTest::newRow("plain") << "select * from t where a=:id"
                           << "select * from t where a=?" << QStringList{"ID"};
    QTest::newRow("repeated, any case")
        << "where (a >=:p1 and b <=:P2) or c = :p1"
        << "where (a >=? and b <=?) or c = ?" << QStringList{"P1", "P2", "P1"};
    QTest::newRow("old value") << "UPDATE T SET A = :A WHERE ID = :OLD_ID"
                               << "UPDATE T SET A = ? WHERE ID = ?" << QStringList{"A", "OLD_ID"};
    QTest::newRow("inside literal")
        << "select ':x', 'it''s :y' from t where a = :z"
        << "select ':x', 'it''s :y' from t where a = ?" << QStringList{"Z"};
    QTest::newRow("quoted identifier") << "select \":q\" from t"
                                       << "select \":q\" from t" << QStringList{};
    QTest::newRow("comments") << "select 1 -- :a\nfrom t /* :b */ where x=:c"
                              << "select 1 -- :a\nfrom t /* :b */ where x=?" << QStringList{"C"};
    QTest::newRow("no name after colon")
        << "select a from t where b = ': ' and c = :1"
        << "select a from t where b = ': ' and c = :1" << QStringList{};
}

void TestDb::namedParams() {
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QFETCH(QStringList, positions);
    const db::ParsedSql p = db::parseNamedParams(sql);
    QCOMPARE(p.sql, expected);
    QCOMPARE(p.positions, positions);
    QStringList unique;
    for (const QString& n : positions)
        if (!unique.contains(n)) unique << n;
    QCOMPARE(p.uniqueNames, unique);
}

void TestDb::commitRetainingKeepsTransactionAndMakesRowsPermanent() {
    test::TempDbFolder folder;
    folder.addCompany(QStringLiteral("A"), QStringLiteral("A"));
    CompanyDb a(folder.companyFile(QStringLiteral("A")));
    db::Dataset kasa(a.tr1, QStringLiteral("kasa"));
    configureKasa(kasa);
    kasa.open();
    kasa.append();
    kasa.setField(QStringLiteral("KASA"), QStringLiteral("Merkez"));
    kasa.post();
    a.tr1.commitRetaining();
    QVERIFY(a.tr1.isActive());

    // Another attachment sees the row at once.
    test::TestDb other(folder.companyFile(QStringLiteral("A")));
    QCOMPARE(other.scalar(QStringLiteral("SELECT KASA FROM TBL_KASA")).toText(),
             QStringLiteral("Merkez"));

    // The same datasets keep working on the retained transaction.
    kasa.edit();
    kasa.setField(QStringLiteral("KASA"), QStringLiteral("Merkez 2"));
    kasa.post();
    a.tr1.rollbackRetaining();
    QVERIFY(a.tr1.isActive());
    other.commit();
    QCOMPARE(other.scalar(QStringLiteral("SELECT KASA FROM TBL_KASA")).toText(),
             QStringLiteral("Merkez"));
}

void TestDb::rollbackRetainingUndoesOnlyItsOwnTransaction() {
    test::TempDbFolder folder;
    folder.addCompany(QStringLiteral("A"), QStringLiteral("A"));
    CompanyDb a(folder.companyFile(QStringLiteral("A")));
    db::Dataset kasa1(a.tr1, QStringLiteral("kasa1"));
    db::Dataset kasa2(a.tr1, QStringLiteral("kasa2"));
    db::Dataset kasaOther(a.tr2, QStringLiteral("kasaOther"));
    for (db::Dataset* ds : {&kasa1, &kasa2, &kasaOther}) {
        configureKasa(*ds);
        ds->open();
        ds->append();
        ds->setField(QStringLiteral("KASA"), ds->name());
        ds->post();
    }
    a.tr1.rollbackRetaining();
    a.tr2.commitRetaining();
    kasa1.fullRefresh();
    QStringList names;
    for (kasa1.first(); !kasa1.eof(); kasa1.next()) names << kasa1.asText(QStringLiteral("KASA"));
    QCOMPARE(names, QStringList{QStringLiteral("kasaOther")});
}

void TestDb::readCommittedAndLockConflictBetweenAttachments() {
    test::TempDbFolder folder;
    folder.addCompany(QStringLiteral("A"), QStringLiteral("A"));
    folder.execCompany(QStringLiteral("A"),
                       QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (1, 'Bir')"));
    CompanyDb first(folder.companyFile(QStringLiteral("A")));
    CompanyDb second(folder.companyFile(QStringLiteral("A")));
    db::Dataset a(first.tr1, QStringLiteral("a"));
    db::Dataset b(second.tr1, QStringLiteral("b"));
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
    try {
        b.post();
        QFAIL("a write to a row held by another transaction must fail");
    } catch (const db::DbError& e) {
        QVERIFY2(e.isLockConflict(), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("conflict"), Qt::CaseInsensitive) ||
                     e.message().contains(QStringLiteral("deadlock"), Qt::CaseInsensitive),
                 qPrintable(e.message()));
    }
    // The failed post stays pending in the dataset.
    QCOMPARE(b.state(), db::Dataset::State::Edit);
    b.cancel();

    first.tr1.commitRetaining();
    b.fullRefresh();
    QCOMPARE(b.asText(QStringLiteral("KASA")), QStringLiteral("Değişti"));
}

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
    const int64_t cancelled = firma.asInt(QStringLiteral("ID"));
    QVERIFY(cancelled > 0);
    firma.cancel();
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

void TestDb::declaredDefaultsEmptyTextAndTypedReads() {
    test::TempDbFolder folder;
    folder.addCompany(QStringLiteral("A"), QStringLiteral("A"));
    test::TestDb setup(folder.companyFile(QStringLiteral("A")));
    setup.exec(QStringLiteral(
        "CREATE TABLE T_TYPES (ID INTEGER NOT NULL PRIMARY KEY, C CHAR(10), V VARCHAR(20) "
        "DEFAULT 'varsayılan', N NUMERIC(15,2) DEFAULT 12.5, S SMALLINT DEFAULT 2, D DATE, "
        "TS TIMESTAMP)"));
    setup.commit();
    setup.close();

    CompanyDb a(folder.companyFile(QStringLiteral("A")));
    db::Dataset ds(a.tr1, QStringLiteral("types"));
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
    QCOMPARE(ds.asCents(QStringLiteral("N")), int64_t(1250));
    QCOMPARE(ds.asInt(QStringLiteral("S")), int64_t(2));
    QVERIFY(ds.isNull(QStringLiteral("C")));

    const QDateTime stamp(QDate(2026, 12, 13), QTime(21, 5, 7, 123));
    ds.setField(QStringLiteral("ID"), 1);
    ds.setField(QStringLiteral("C"), QStringLiteral("ab"));
    ds.setField(QStringLiteral("V"), QString());  // empty text goes in as NULL
    ds.setField(QStringLiteral("N"), Value::money(-123456789012));
    ds.setField(QStringLiteral("D"), QDate(2024, 2, 29));
    ds.setField(QStringLiteral("TS"), stamp);
    ds.post();
    a.tr1.commitRetaining();

    test::TestDb check(folder.companyFile(QStringLiteral("A")));
    QCOMPARE(check.scalar(QStringLiteral("SELECT COUNT(*) FROM T_TYPES WHERE V IS NULL")).toInt(),
             int64_t(1));
    QCOMPARE(check.scalar(QStringLiteral("SELECT CAST(N AS VARCHAR(30)) FROM T_TYPES")).toText(),
             QStringLiteral("-1234567890.12"));
    // Reads: CHAR loses its trailing blanks, money is exact, milliseconds survive.
    QCOMPARE(ds.asText(QStringLiteral("C")), QStringLiteral("ab"));
    QCOMPARE(ds.asCents(QStringLiteral("N")), int64_t(-123456789012));
    QCOMPARE(ds.asDate(QStringLiteral("D")), QDate(2024, 2, 29));
    QCOMPARE(ds.asDateTime(QStringLiteral("TS")), stamp);

    // Emptying a text when editing stores NULL as well.
    ds.edit();
    ds.setField(QStringLiteral("C"), QString());
    ds.post();
    a.tr1.commitRetaining();
    check.commit();
    QCOMPARE(check.scalar(QStringLiteral("SELECT COUNT(*) FROM T_TYPES WHERE C IS NULL")).toInt(),
             int64_t(1));
    QVERIFY(ds.isNull(QStringLiteral("C")));
}

void TestDb::textIsStoredAsTyped_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << "O'Reilly \"Ltd\" ''";
    QTest::newRow("sql words") << "x'); DROP TABLE TBL_KASA; --";
    QTest::newRow("parameter-like") << ":ID and :OLD_ID /* ? */";
    QTest::newRow("turkish") << "İĞÜŞÖÇ ığüşöç ₺";
}

void TestDb::textIsStoredAsTyped() {
    QFETCH(QString, text);
    test::TempDbFolder folder;
    folder.addCompany(QStringLiteral("A"), QStringLiteral("A"));
    CompanyDb a(folder.companyFile(QStringLiteral("A")));
    db::Dataset kasa(a.tr1, QStringLiteral("kasa"));
    configureKasa(kasa);
    kasa.open();
    kasa.append();
    kasa.setField(QStringLiteral("KASA"), text);
    kasa.post();
    a.tr1.commitRetaining();
    kasa.close();
    kasa.open();
    QCOMPARE(kasa.recordCount(), 1);
    QCOMPARE(kasa.asText(QStringLiteral("KASA")), text);
    QVERIFY(kasa.locate(QStringLiteral("kasa"), text));
}

void TestDb::cursorLocateAndFullRefresh() {
    test::TempDbFolder folder;
    folder.addCompany(QStringLiteral("A"), QStringLiteral("A"));
    for (int i = 1; i <= 3; ++i)
        folder.execCompany(
            QStringLiteral("A"),
            QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (%1, 'K%1')").arg(i));
    CompanyDb a(folder.companyFile(QStringLiteral("A")));
    db::Dataset kasa(a.tr1, QStringLiteral("kasa"));
    configureKasa(kasa);
    kasa.setSelectSql(QStringLiteral("SELECT * FROM TBL_KASA ORDER BY ID"));
    kasa.open();
    QCOMPARE(kasa.recordCount(), 3);
    QVERIFY(kasa.bof());
    QStringList seen;
    for (kasa.first(); !kasa.eof(); kasa.next()) seen << kasa.asText(QStringLiteral("KASA"));
    QCOMPARE(seen, (QStringList{"K1", "K2", "K3"}));
    kasa.last();
    kasa.prior();
    QCOMPARE(kasa.asInt(QStringLiteral("id")), int64_t(2));

    QVERIFY(!kasa.locate(QStringLiteral("KASA"), QStringLiteral("k2")));  // case counts
    QVERIFY(!kasa.locate(QStringLiteral("KASA"), QStringLiteral("K")));   // no partial match
    QVERIFY(kasa.locate(QStringLiteral("KASA"), QStringLiteral("K3")));
    QCOMPARE(kasa.currentRow(), 2);

    // Another attachment inserts a row before it: full refresh keeps the position by key.
    {
        test::TestDb other(folder.companyFile(QStringLiteral("A")));
        other.exec(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (0, 'K0')"));
        other.commit();
    }
    kasa.fullRefresh();
    QCOMPARE(kasa.recordCount(), 4);
    QCOMPARE(kasa.asText(QStringLiteral("KASA")), QStringLiteral("K3"));

    // Deleting the current row removes it from the database and the cache.
    kasa.remove();
    QCOMPARE(kasa.recordCount(), 3);
    a.tr1.commitRetaining();
    test::TestDb check(folder.companyFile(QStringLiteral("A")));
    QCOMPARE(check.scalar(QStringLiteral("SELECT COUNT(*) FROM TBL_KASA WHERE ID = 3")).toInt(),
             int64_t(0));
}

void TestDb::masterDetailFollowsCurrentHeader() {
    test::TempDbFolder folder;
    folder.addCompany(QStringLiteral("A"), QStringLiteral("A"));
    {
        test::TestDb setup(folder.companyFile(QStringLiteral("A")));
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
    CompanyDb a(folder.companyFile(QStringLiteral("A")));
    db::Dataset header(a.tr1, QStringLiteral("header"));
    header.setSelectSql(QStringLiteral("SELECT * FROM TBL_GUNSONU ORDER BY ID"));
    db::Dataset lines(a.tr1, QStringLiteral("lines"));
    lines.setSelectSql(
        QStringLiteral("SELECT * FROM TBL_GUNSONU_DETAY WHERE GUNSONU_ID = :id ORDER BY ID"));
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
    header.fullRefresh();
    QCOMPARE(lines.state(), db::Dataset::State::Edit);
    header.next();
    QCOMPARE(lines.state(), db::Dataset::State::Browse);
    QCOMPARE(lineOwners(), (QList<int64_t>{2, 2, 2}));
    db::Query check(a.tr1);
    check.setSql(QStringLiteral("SELECT ID FROM TBL_GUNSONU_DETAY WHERE ID = 11 AND TUTAR = 42.5"));
    check.execQuery();
    QCOMPARE(check.recordCount(), 1);
}

void TestDb::badConnectionsRaiseServerText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("missing file") << QDir::tempPath() + "/lumora-no-such-dir/FIRMA.FDB"
                                  << "No such file";
    QTest::newRow("empty name of an old folder") << "\\FIRMA.FDB"
                                                 << "FIRMA.FDB";
    // Nothing listens on this loopback port: the refusal comes back at once.
    QTest::newRow("server not answering") << "127.0.0.1/1:/tmp/x.fdb"
                                          << "127.0.0.1";
}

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

void TestDb::closingCommitsPendingRows() {
    test::TempDbFolder folder;
    folder.addCompany(QStringLiteral("A"), QStringLiteral("A"));
    {
        CompanyDb a(folder.companyFile(QStringLiteral("A")));
        db::Dataset kasa(a.tr1, QStringLiteral("kasa"));
        configureKasa(kasa);
        kasa.open();
        kasa.append();
        kasa.setField(QStringLiteral("KASA"), QStringLiteral("Bekleyen"));
        kasa.post();
        QSignalSpy closed(&kasa, &db::Dataset::closed);
        a.conn.close();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!a.tr1.isActive());
    }
    test::TestDb check(folder.companyFile(QStringLiteral("A")));
    QCOMPARE(check.scalar(QStringLiteral("SELECT KASA FROM TBL_KASA")).toText(),
             QStringLiteral("Bekleyen"));
}

QTEST_GUILESS_MAIN(TestDb)
#include "tst_db.moc"
