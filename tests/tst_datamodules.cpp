// The two data modules: every named dataset opens on its transaction and, where it
// writes, inserts, updates, refreshes and deletes a row of its table.

#include <QTest>

#include "data/datamodules.h"
#include "db/error.h"
#include "support/dbfixture.h"

using namespace lumora;
using lumora::db::Value;

namespace {

struct Change {
    QString field;
    Value inserted;
    Value updated;
};

// Inserts a row with `changes`' first values, commits, updates to the second values,
// refreshes, checks, deletes and checks the table is as before.
void roundTrip(db::Dataset& ds, const QString& table, const QList<Change>& changes,
               test::TestDb& check) {
    ds.open();
    const int before = ds.recordCount();
    ds.append();
    QCOMPARE(ds.state(), db::Dataset::State::Insert);
    const int64_t id = ds.asInt(QStringLiteral("ID"));
    QVERIFY2(id > 0, qPrintable(ds.name()));
    for (const Change& c : changes) ds.setField(c.field, c.inserted);
    ds.post();
    ds.transaction().commitRetaining();
    check.commit();
    QCOMPARE(
        check.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID = %2").arg(table).arg(id))
            .toInt(),
        int64_t(1));

    ds.edit();
    for (const Change& c : changes) ds.setField(c.field, c.updated);
    ds.post();
    ds.refresh();
    for (const Change& c : changes)
        QVERIFY2(ds.field(c.field) == c.updated,
                 qPrintable(ds.name() + u' ' + c.field + u'=' + ds.field(c.field).toText()));
    ds.fullRefresh();
    QCOMPARE(ds.asInt(QStringLiteral("ID")), id);
    QCOMPARE(ds.recordCount(), before + 1);

    ds.remove();
    ds.transaction().commitRetaining();
    check.commit();
    QCOMPARE(
        check.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID = %2").arg(table).arg(id))
            .toInt(),
        int64_t(0));
    ds.close();
}

}  // namespace

class TestDataModules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void registryModule();
    void companyModuleWritableDatasets();
    void companyModuleLinesTotalsAndReadOnlyDatasets();
    void cancelRollsBackEveryDatasetOnTheTransaction();
};

void TestDataModules::registryModule() {
    test::TempDbFolder folder;
    folder.addCompany(QStringLiteral("F1"), QStringLiteral("F1"), QStringLiteral("Bir A.Ş."));
    folder.addUser(QStringLiteral("ayse"), QStringLiteral("x"), QStringLiteral("Ayşe Yılmaz"),
                   {QStringLiteral("EKLE")});
    data::TFrm_DataModule_Firma dm;
    dm.setCredentials(test::dbUser(), test::dbPassword());
    dm.IBDatabase.setDatabaseName(folder.registryFile());
    dm.IBDatabase.open();
    test::TestDb check(folder.registryFile());

    roundTrip(dm.Tbl_Firma_Tanim, QStringLiteral("FIRMA_TANIM"),
              {{QStringLiteral("FIRMA_KODU"), QStringLiteral("YENI"), QStringLiteral("YENİ")},
               {QStringLiteral("UNVANI"), QStringLiteral("Yeni Ltd."), QStringLiteral("Yeni A.Ş.")},
               {QStringLiteral("NOTLAR"), QStringLiteral("not"), Value()}},
              check);
    roundTrip(
        dm.Tbl_Kullanici, QStringLiteral("KULLANICI"),
        {{QStringLiteral("KULLANICI_ADI"), QStringLiteral("veli"), QStringLiteral("Veli")},
         {QStringLiteral("ADI_SOYADI"), QStringLiteral("Veli Can"), QStringLiteral("Veli Can")},
         {QStringLiteral("RAPOR"), QStringLiteral("False"), QStringLiteral("True")}},
        check);

    for (db::Dataset* ds : {&dm.Tbl_Firmalar, &dm.Tbl_Kullanicilar}) {
        ds->open();
        QCOMPARE(ds->recordCount(), 1);
        QCOMPARE(&ds->transaction(), &dm.IBTransaction);
    }
    QCOMPARE(dm.Tbl_Kullanicilar.asText(QStringLiteral("ADI_SOYADI")),
             QStringLiteral("Ayşe Yılmaz"));
    QCOMPARE(dm.Tbl_Kullanicilar.asText(QStringLiteral("ekle")), QStringLiteral("True"));
    // The login's read-only datasets refuse writes.
    QVERIFY_THROWS_EXCEPTION(db::DbError, dm.Tbl_Firmalar.append());
}

void TestDataModules::companyModuleWritableDatasets() {
    test::TempDbFolder folder;
    folder.addCompany(QStringLiteral("A"), QStringLiteral("A"));
    data::TFrm_DataModule dm;
    dm.setCredentials(test::dbUser(), test::dbPassword());
    dm.Database.setDatabaseName(folder.companyFile(QStringLiteral("A")));
    dm.Database.open();
    test::TestDb check(folder.companyFile(QStringLiteral("A")));

    roundTrip(dm.Tbl_Kasa, QStringLiteral("TBL_KASA"),
              {{QStringLiteral("KASA"), QStringLiteral("Merkez"), QStringLiteral("Şube")}}, check);
    roundTrip(dm.Tbl_Tur_Tanim, QStringLiteral("TBL_TUR_TANIM"),
              {{QStringLiteral("TUR"), QStringLiteral("Satış"), QStringLiteral("Gider")}}, check);
    roundTrip(dm.Tbl_Banka_Tanim, QStringLiteral("TBL_BANKA_TANIM"),
              {{QStringLiteral("BANKA"), QStringLiteral("Banka 1"), QStringLiteral("Banka 2")}},
              check);
    roundTrip(dm.Tbl_Gelir_Gider, QStringLiteral("TBL_GELIR_GIDER"),
              {{QStringLiteral("ACIKLAMA"), QStringLiteral("Nakit Satış"), QStringLiteral("Kart")},
               {QStringLiteral("TIPI"), 1, 2},
               {QStringLiteral("AKTIF"), 1, 2},
               {QStringLiteral("NOT_ZORUNLU"), 2, 1}},
              check);
    roundTrip(dm.Tbl_Gunsonu, QStringLiteral("TBL_GUNSONU"),
              {{QStringLiteral("TARIH"), QDate(2026, 12, 1), QDate(2026, 12, 2)},
               {QStringLiteral("ACIKLAMA"), QStringLiteral("ilk"), QStringLiteral("son")},
               {QStringLiteral("EKLEME_TARIH"), QDateTime(QDate(2026, 12, 1), QTime(20, 1, 2, 345)),
                QDateTime(QDate(2026, 12, 1), QTime(20, 1, 2, 346))}},
              check);
    for (db::Dataset* ds : {&dm.Tbl_Gunsonu, &dm.Tbl_Gunsonu_Satir, &dm.Tbl_Gunsonu_Liste})
        QCOMPARE(&ds->transaction(), &dm.Transaction);
    for (db::Dataset* ds : {&dm.Tbl_Gelir_Gider, &dm.Tbl_GelirGiderSec, &dm.Tbl_Kasa,
                            &dm.Tbl_Tur_Tanim, &dm.Tbl_Banka_Tanim, &dm.Tbl_Rapor})
        QCOMPARE(&ds->transaction(), &dm.Transaction2);
}

void TestDataModules::companyModuleLinesTotalsAndReadOnlyDatasets() {
    test::TempDbFolder folder;
    folder.addCompany(QStringLiteral("A"), QStringLiteral("A"));
    folder.execCompany(QStringLiteral("A"),
                       QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (7, 'Merkez')"));
    folder.execCompany(
        QStringLiteral("A"),
        QStringLiteral("INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, AKTIF, SIRA) "
                       "VALUES (1, 'Nakit', 1, 1, 2)"));
    folder.execCompany(
        QStringLiteral("A"),
        QStringLiteral("INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, AKTIF, SIRA) "
                       "VALUES (2, 'Masraf', 2, 1, 1)"));
    folder.execCompany(
        QStringLiteral("A"),
        QStringLiteral("INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, AKTIF, SIRA) "
                       "VALUES (3, 'Eski', 1, 2, 0)"));
    data::TFrm_DataModule dm;
    dm.setCredentials(test::dbUser(), test::dbPassword());
    dm.Database.setDatabaseName(folder.companyFile(QStringLiteral("A")));
    dm.Database.open();

    // Only active items, in SIRA order.
    dm.Tbl_GelirGiderSec.open();
    QList<int64_t> items;
    for (dm.Tbl_GelirGiderSec.first(); !dm.Tbl_GelirGiderSec.eof(); dm.Tbl_GelirGiderSec.next())
        items << dm.Tbl_GelirGiderSec.asInt(QStringLiteral("ID"));
    QCOMPARE(items, (QList<int64_t>{2, 1}));

    // A header with one line per item; each posted line re-reads the joined description,
    // and the header re-read shows the database's total.
    dm.Tbl_Gunsonu.open();
    dm.Tbl_Gunsonu_Satir.open();
    dm.Tbl_Gunsonu.append();
    dm.Tbl_Gunsonu.setField(QStringLiteral("TARIH"), QDate::currentDate());
    dm.Tbl_Gunsonu.setField(QStringLiteral("KASA_ID"), 7);
    dm.Tbl_Gunsonu.post();
    const int64_t header = dm.Tbl_Gunsonu.asInt(QStringLiteral("ID"));
    QCOMPARE(dm.Tbl_Gunsonu_Satir.recordCount(), 0);
    const QList<std::pair<int, int64_t>> lines = {{1, 150075}, {2, 2550}};
    for (const auto& [item, cents] : lines) {
        dm.Tbl_Gunsonu_Satir.append();
        dm.Tbl_Gunsonu_Satir.setField(QStringLiteral("GUNSONU_ID"), header);
        dm.Tbl_Gunsonu_Satir.setField(QStringLiteral("GELIR_GIDER_ID"), item);
        dm.Tbl_Gunsonu_Satir.setField(QStringLiteral("TIPI"), item);
        dm.Tbl_Gunsonu_Satir.setField(QStringLiteral("TUTAR"), Value::money(cents));
        dm.Tbl_Gunsonu_Satir.post();
    }
    QCOMPARE(dm.Tbl_Gunsonu_Satir.asText(QStringLiteral("ACIKLAMA")), QStringLiteral("Masraf"));
    dm.Tbl_Gunsonu.refresh();
    QCOMPARE(dm.Tbl_Gunsonu.asCents(QStringLiteral("TOPLAM")), int64_t(150075 - 2550));

    // The list joins the register name and can delete a record with its lines.
    dm.Transaction.commitRetaining();
    dm.Tbl_Gunsonu_Liste.open();
    QCOMPARE(dm.Tbl_Gunsonu_Liste.recordCount(), 1);
    QCOMPARE(dm.Tbl_Gunsonu_Liste.asText(QStringLiteral("KASA")), QStringLiteral("Merkez"));
    QCOMPARE(dm.Tbl_Gunsonu_Liste.asCents(QStringLiteral("TOPLAM")), int64_t(147525));

    // Tbl_Tmp counts the rows that still name a register.
    dm.Tbl_Tmp.setSql(QStringLiteral("select id from tbl_gunsonu where kasa_id = :kasa"));
    dm.Tbl_Tmp.setParamByIndex(0, 7);
    dm.Tbl_Tmp.execQuery();
    QCOMPARE(dm.Tbl_Tmp.recordCount(), 1);
    dm.Tbl_Tmp.close();

    // The report dataset takes its statement at run time.
    dm.Tbl_Rapor.setSelectSql(
        QStringLiteral("select d.tutar from tbl_gunsonu_detay d where d.gunsonu_id = :g"));
    dm.Tbl_Rapor.setParam(QStringLiteral("g"), header);
    dm.Tbl_Rapor.open();
    QCOMPARE(dm.Tbl_Rapor.recordCount(), 2);

    dm.Tbl_Gunsonu_Liste.remove();
    dm.Transaction.commitRetaining();
    test::TestDb check(folder.companyFile(QStringLiteral("A")));
    QCOMPARE(check.scalar(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU_DETAY")).toInt(),
             int64_t(0));
}

void TestDataModules::cancelRollsBackEveryDatasetOnTheTransaction() {
    test::TempDbFolder folder;
    folder.addCompany(QStringLiteral("A"), QStringLiteral("A"));
    data::TFrm_DataModule dm;
    dm.setCredentials(test::dbUser(), test::dbPassword());
    dm.Database.setDatabaseName(folder.companyFile(QStringLiteral("A")));
    dm.Database.open();
    dm.Tbl_Kasa.open();
    dm.Tbl_Banka_Tanim.open();
    dm.Tbl_Gunsonu.open();
    dm.Tbl_Kasa.append();
    dm.Tbl_Kasa.setField(QStringLiteral("KASA"), QStringLiteral("K"));
    dm.Tbl_Kasa.post();
    dm.Tbl_Gunsonu.append();
    dm.Tbl_Gunsonu.setField(QStringLiteral("TARIH"), QDate(2026, 1, 1));
    dm.Tbl_Gunsonu.post();
    dm.Tbl_Banka_Tanim.append();
    dm.Tbl_Banka_Tanim.setField(QStringLiteral("BANKA"), QStringLiteral("B"));
    // Cancel in the bank window: the pending bank row and the posted register go.
    dm.Tbl_Banka_Tanim.cancel();
    dm.Transaction2.rollbackRetaining();
    dm.Transaction.commitRetaining();
    test::TestDb check(folder.companyFile(QStringLiteral("A")));
    QCOMPARE(check.scalar(QStringLiteral("SELECT COUNT(*) FROM TBL_KASA")).toInt(), int64_t(0));
    QCOMPARE(check.scalar(QStringLiteral("SELECT COUNT(*) FROM TBL_BANKA_TANIM")).toInt(),
             int64_t(0));
    QCOMPARE(check.scalar(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU")).toInt(), int64_t(1));
}

QTEST_GUILESS_MAIN(TestDataModules)
#include "tst_datamodules.moc"
