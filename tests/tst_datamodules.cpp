// The two data modules: every named dataset opens on its transaction and, where it
// writes, inserts, updates, refreshes and deletes a row of its table; a row another attachment
// changed or deleted since the dataset read it is neither overwritten nor deleted.

#include <QHash>
#include <QTest>
#include <functional>

#include "data/datamodules.h"
#include "db/error.h"
#include "support/dbfixture.h"

using namespace lumora;
using lumora::db::Value;

Q_DECLARE_METATYPE(lumora::db::Value)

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

// A database folder in one character set with a row in every table both modules write, and
// both modules open on it: company B (ID 50), user ayse (ID 60), cash registers 1 and 2, item
// type 1, bank 1, item 1, record 1 of 4 March with line 1 (item 1, 100,00), stamped by SQL with a
// time of a tenth of a millisecond (18:00:00.1234).
struct Books {
    test::TempDbFolder folder;
    data::TFrm_DataModule_Firma registry;
    data::TFrm_DataModule company;

    explicit Books(const QString& charSet = QStringLiteral("UTF8")) : folder(charSet) {
        folder.addCompany(QStringLiteral("A"), QStringLiteral("A"));
        folder.execRegistry(
            QStringLiteral("INSERT INTO FIRMA_TANIM(ID, FIRMA_KODU, UNVANI, ADRES_1, DATA_YOL) "
                           "VALUES (50, 'B', 'Bir Ticaret', 'Eski adres', 'B')"));
        folder.execRegistry(
            QStringLiteral("INSERT INTO KULLANICI(ID, KULLANICI_ADI, SIFRE, ADI_SOYADI, YONETICI) "
                           "VALUES (60, 'ayse', 'eski', 'Ayse Yilmaz', 'True')"));
        for (const char* sql :
             {"INSERT INTO TBL_KASA(ID, KASA) VALUES (1, 'Merkez')",
              "INSERT INTO TBL_KASA(ID, KASA) VALUES (2, 'Sube')",
              "INSERT INTO TBL_TUR_TANIM(ID, TUR) VALUES (1, 'Satis')",
              "INSERT INTO TBL_BANKA_TANIM(ID, BANKA) VALUES (1, 'Ziraat')",
              "INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, AKTIF, SIRA) "
              "VALUES (1, 'Nakit', 1, 1, 1)",
              "INSERT INTO TBL_GUNSONU(ID, TARIH, ACIKLAMA, KASA_ID, EKLEYEN, EKLEME_TARIH) "
              "VALUES (1, '2026-03-04', 'Sali', 1, 'Ayse', '2026-03-04 18:00:00.1234')",
              "INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, GELIR_GIDER_ID, TIPI, TUTAR) "
              "VALUES (1, 1, 1, 1, 100)",
              "SET GENERATOR GEN_TBL_GELIR_GIDER_ID TO 100"})
            folder.execCompany(QStringLiteral("A"), QLatin1String(sql));
        registry.setCredentials(test::dbUser(), test::dbPassword());
        registry.IBDatabase.setDatabaseName(folder.registryFile());
        registry.IBDatabase.open();
        company.setCredentials(test::dbUser(), test::dbPassword());
        company.Database.setDatabaseName(companyFile());
        company.Database.open();
    }
    QString companyFile() const { return folder.companyFile(QStringLiteral("A")); }

    db::Dataset& dataset(const QString& name) {
        if (auto* ds = registry.findChild<db::Dataset*>(name)) return *ds;
        return *company.findChild<db::Dataset*>(name);
    }
    bool inRegistry(const db::Dataset& ds) const {
        return &ds.transaction() == &registry.IBTransaction;
    }
    // The table a dataset writes, for the other attachment.
    static QString tableOf(const db::Dataset& ds) {
        static const QHash<QString, QString> tables = {
            {QStringLiteral("Tbl_Firma_Tanim"), QStringLiteral("FIRMA_TANIM")},
            {QStringLiteral("Tbl_Kullanici"), QStringLiteral("KULLANICI")},
            {QStringLiteral("Tbl_Gunsonu"), QStringLiteral("TBL_GUNSONU")},
            {QStringLiteral("Tbl_Gunsonu_Liste"), QStringLiteral("TBL_GUNSONU")},
            {QStringLiteral("Tbl_Gunsonu_Satir"), QStringLiteral("TBL_GUNSONU_DETAY")},
            {QStringLiteral("Tbl_Gelir_Gider"), QStringLiteral("TBL_GELIR_GIDER")},
            {QStringLiteral("Tbl_Kasa"), QStringLiteral("TBL_KASA")},
            {QStringLiteral("Tbl_Tur_Tanim"), QStringLiteral("TBL_TUR_TANIM")},
            {QStringLiteral("Tbl_Banka_Tanim"), QStringLiteral("TBL_BANKA_TANIM")}};
        return tables.value(ds.name());
    }

    // Opens the dataset on the row with the key, as its window does (lines under their record).
    void openAt(db::Dataset& ds, int64_t id) {
        if (&ds == &company.Tbl_Gunsonu_Satir) {
            company.Tbl_Gunsonu.open();
            QVERIFY(company.Tbl_Gunsonu.locate(QStringLiteral("ID"), Value(1)));
        }
        ds.open();
        QVERIFY2(ds.locate(QStringLiteral("ID"), Value(id)), qPrintable(ds.name()));
    }
    // What closing the window and opening it again does: everything read afresh.
    void reopenAt(db::Dataset& ds, int64_t id) {
        ds.transaction().rollbackRetaining();
        ds.close();
        if (&ds == &company.Tbl_Gunsonu_Satir) company.Tbl_Gunsonu.close();
        openAt(ds, id);
    }
};

// Runs `write`, which must fail as a refused write of a row with that conflict and message.
void expectRefused(const std::function<void()>& write, db::RowConflict conflict,
                   db::RowWrite kind) {
    try {
        write();
        QFAIL("the write went through");
    } catch (const db::DbError& e) {
        QVERIFY2(e.rowConflict() == conflict, qPrintable(e.message()));
        QCOMPARE(e.message(), db::rowConflictMessage(conflict, kind));
    }
}

}  // namespace

class TestDataModules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void registryModule();
    void companyModuleWritableDatasets();
    void companyModuleLinesTotalsAndReadOnlyDatasets();
    void cancelRollsBackEveryDatasetOnTheTransaction();
    void rowChangedElsewhereIsNotOverwritten_data();
    void rowChangedElsewhereIsNotOverwritten();
    void conflictMessagesAreTurkishAndDistinct();
    void triggerKeptColumnsAndOwnWritesAreNoConflict();
    void storedValuesCompareAsRead_data();
    void storedValuesCompareAsRead();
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

void TestDataModules::rowChangedElsewhereIsNotOverwritten_data() {
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<int>("id");
    // What the other attachment sets on the row (empty: it deletes the row), one of the
    // columns with the value it leaves there.
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("theirColumn");
    QTest::addColumn<Value>("theirValue");
    // The field this dataset changes afterwards (empty: it only deletes) and its value.
    QTest::addColumn<QString>("field");
    QTest::addColumn<Value>("ours");

    const auto row = [](const char* name, const char* ds, int id, const char* theirs,
                        const char* theirColumn, const Value& theirValue, const char* field,
                        const Value& ours) {
        QTest::newRow(name) << QString::fromLatin1(ds) << id << QString::fromUtf8(theirs)
                            << QString::fromLatin1(theirColumn) << theirValue
                            << QString::fromLatin1(field) << ours;
    };
    row("company: title against address", "Tbl_Firma_Tanim", 50, "UNVANI = 'Yeni Unvan'", "UNVANI",
        Value("Yeni Unvan"), "ADRES_1", Value("Yeni adres"));
    row("company: same title", "Tbl_Firma_Tanim", 50, "UNVANI = 'Yeni Unvan'", "UNVANI",
        Value("Yeni Unvan"), "UNVANI", Value("Bizim Unvan"));
    row("user: right and password against full name", "Tbl_Kullanici", 60,
        "YONETICI = 'False', SIFRE = 'yeni'", "YONETICI", Value("False"), "ADI_SOYADI",
        Value("Ayse Kaya"));
    row("user: same full name", "Tbl_Kullanici", 60, "ADI_SOYADI = 'Ayse Demir'", "ADI_SOYADI",
        Value("Ayse Demir"), "ADI_SOYADI", Value("Ayse Kaya"));
    row("record: description against register", "Tbl_Gunsonu", 1, "ACIKLAMA = 'Carsamba'",
        "ACIKLAMA", Value("Carsamba"), "KASA_ID", Value(2));
    row("record: same description", "Tbl_Gunsonu", 1, "ACIKLAMA = 'Carsamba'", "ACIKLAMA",
        Value("Carsamba"), "ACIKLAMA", Value("Persembe"));
    row("line: note against amount", "Tbl_Gunsonu_Satir", 1, "NOTLAR = 'Onların notu'", "NOTLAR",
        Value("Onların notu"), "TUTAR", Value::money(25050));
    row("line: same amount", "Tbl_Gunsonu_Satir", 1, "TUTAR = 300", "TUTAR", Value::money(30000),
        "TUTAR", Value::money(25050));
    row("item: active flag and order against name", "Tbl_Gelir_Gider", 1, "AKTIF = 2, SIRA = 7",
        "SIRA", Value(7), "ACIKLAMA", Value("Nakit Satis"));
    row("item: same name", "Tbl_Gelir_Gider", 1, "ACIKLAMA = 'Pesin'", "ACIKLAMA", Value("Pesin"),
        "ACIKLAMA", Value("Nakit Satis"));
    row("cash register: same name", "Tbl_Kasa", 1, "KASA = 'Ana Kasa'", "KASA", Value("Ana Kasa"),
        "KASA", Value("Merkez Kasa"));
    row("item type: same name", "Tbl_Tur_Tanim", 1, "TUR = 'Hizmet'", "TUR", Value("Hizmet"), "TUR",
        Value("Satis ve Hizmet"));
    row("bank: same name", "Tbl_Banka_Tanim", 1, "BANKA = 'Halk'", "BANKA", Value("Halk"), "BANKA",
        Value("Ziraat Bankasi"));
    row("list: record changed before its deletion", "Tbl_Gunsonu_Liste", 1, "ACIKLAMA = 'Carsamba'",
        "ACIKLAMA", Value("Carsamba"), "", Value());
    row("record deleted meanwhile", "Tbl_Gunsonu", 1, "", "", Value(), "ACIKLAMA",
        Value("Persembe"));
    row("line deleted meanwhile", "Tbl_Gunsonu_Satir", 1, "", "", Value(), "NOTLAR", Value("Not"));
    row("user deleted meanwhile", "Tbl_Kullanici", 60, "", "", Value(), "ADI_SOYADI",
        Value("Ayse Kaya"));
    row("list: record deleted meanwhile", "Tbl_Gunsonu_Liste", 1, "", "", Value(), "", Value());
}

// Another attachment changes (or deletes) the row and commits; then this dataset's update and
// delete of the row touch nothing and fail with the Turkish refusal of their kind; the edit
// buffer keeps what was typed and the other's values stay. Read again, the same change saves and
// both are in the row.
void TestDataModules::rowChangedElsewhereIsNotOverwritten() {
    QFETCH(QString, dataset);
    QFETCH(int, id);
    QFETCH(QString, theirs);
    QFETCH(QString, theirColumn);
    QFETCH(Value, theirValue);
    QFETCH(QString, field);
    QFETCH(Value, ours);
    Books books;
    db::Dataset& ds = books.dataset(dataset);
    books.openAt(ds, id);
    const QString table = Books::tableOf(ds);
    const QString file = books.inRegistry(ds) ? books.folder.registryFile() : books.companyFile();
    const Value before = field.isEmpty() ? Value() : ds.field(field);

    test::TestDb other(file);
    const QString where = QStringLiteral(" WHERE ID = %1").arg(id);
    QCOMPARE(other.exec(theirs.isEmpty()
                            ? QStringLiteral("DELETE FROM ") + table + where
                            : QStringLiteral("UPDATE %1 SET %2").arg(table, theirs) + where),
             1);
    other.commit();
    const db::RowConflict conflict =
        theirs.isEmpty() ? db::RowConflict::Deleted : db::RowConflict::Changed;

    if (!field.isEmpty()) {
        ds.edit();
        ds.setField(field, ours);
        expectRefused([&] { ds.post(); }, conflict, db::RowWrite::Update);
        QCOMPARE(ds.state(), db::Dataset::State::Edit);
        QVERIFY(ds.field(field) == ours);
        ds.cancel();
    }
    const int rows = ds.recordCount();
    expectRefused([&] { ds.remove(); }, conflict, db::RowWrite::Delete);
    QCOMPARE(ds.recordCount(), rows);
    ds.transaction().commitRetaining();

    const auto stored = [&](const QString& column) {
        return other.scalar(QStringLiteral("SELECT %1 FROM %2").arg(column, table) + where);
    };
    if (conflict == db::RowConflict::Deleted) {
        QCOMPARE(other.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table + where).toInt(),
                 int64_t(0));
        return;
    }
    QVERIFY(stored(theirColumn) == theirValue);
    if (!field.isEmpty() && field != theirColumn) QVERIFY(stored(field) == before);

    // Read again, the row takes this dataset's change on top of the other's (or goes).
    books.reopenAt(ds, id);
    if (field.isEmpty()) {
        ds.remove();
        ds.transaction().commitRetaining();
        other.commit();
        QCOMPARE(other.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table + where).toInt(),
                 int64_t(0));
        return;
    }
    ds.edit();
    ds.setField(field, ours);
    ds.post();
    ds.transaction().commitRetaining();
    other.commit();
    QVERIFY(stored(field) == ours);
    if (field != theirColumn) QVERIFY(stored(theirColumn) == theirValue);
}

// The two refusals say what happened and what to do, in Turkish, each in its own words.
void TestDataModules::conflictMessagesAreTurkishAndDistinct() {
    using db::RowConflict;
    using db::RowWrite;
    QStringList all;
    for (RowConflict c : {RowConflict::Changed, RowConflict::Deleted})
        for (RowWrite w : {RowWrite::Update, RowWrite::Delete}) {
            const QString m = db::rowConflictMessage(c, w);
            QVERIFY2(m.contains(QStringLiteral("başka bir kullanıcı")), qPrintable(m));
            QVERIFY2(m.contains(QStringLiteral("kapatıp yeniden açın")), qPrintable(m));
            QVERIFY2(m.contains(c == RowConflict::Changed ? QStringLiteral("değiştirilmiş")
                                                          : QStringLiteral("silinmiş")),
                     qPrintable(m));
            all << m;
        }
    all.removeDuplicates();
    QCOMPARE(all.size(), 4);
    QVERIFY(db::rowConflictMessage(RowConflict::None, RowWrite::Update).isEmpty());
}

// What the schema's triggers write and what a dataset wrote itself are not someone else's
// change: the record's total another attachment's line changed, the total and the income and
// expense parts the triggers set after this module's own writes, the order the item trigger gives
// a new item, and the record's row the entry form wrote while the list still holds it as read.
void TestDataModules::triggerKeptColumnsAndOwnWritesAreNoConflict() {
    Books books;
    data::TFrm_DataModule& dm = books.company;
    db::Dataset& header = dm.Tbl_Gunsonu;
    db::Dataset& lines = dm.Tbl_Gunsonu_Satir;
    header.open();
    QVERIFY(header.locate(QStringLiteral("ID"), Value(1)));
    lines.open();
    QCOMPARE(header.asCents(QStringLiteral("TOPLAM")), int64_t(10000));
    {
        test::TestDb other(books.companyFile());
        other.exec(
            QStringLiteral("INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, GELIR_GIDER_ID, "
                           "TIPI, TUTAR) VALUES (2, 1, 1, 2, 40)"));
        other.commit();
        QCOMPARE(other.scalar(QStringLiteral("SELECT TOPLAM FROM TBL_GUNSONU")).toCents(),
                 int64_t(6000));
    }
    // The header still holds the old total; its save goes through and the total is the lines'.
    header.edit();
    header.setField(QStringLiteral("ACIKLAMA"), QStringLiteral("Pazartesi"));
    header.post();
    QCOMPARE(header.asCents(QStringLiteral("TOPLAM")), int64_t(6000));

    // Lines written here change the header's total and their own parts; both are saved again.
    QVERIFY(lines.locate(QStringLiteral("ID"), Value(1)));
    lines.edit();
    lines.setField(QStringLiteral("TUTAR"), Value::money(12000));
    lines.post();
    lines.edit();
    lines.setField(QStringLiteral("NOTLAR"), QStringLiteral("kendi notu"));
    lines.post();
    QCOMPARE(lines.asCents(QStringLiteral("GELIR")), int64_t(12000));
    header.edit();
    header.setField(QStringLiteral("KASA_ID"), 2);
    header.post();
    QCOMPARE(header.asCents(QStringLiteral("TOPLAM")), int64_t(8000));
    dm.Transaction.commitRetaining();

    // A new item without an order gets the trigger's; changed twice, it saves.
    db::Dataset& items = dm.Tbl_Gelir_Gider;
    items.open();
    items.append();
    items.setField(QStringLiteral("ACIKLAMA"), QStringLiteral("Yeni"));
    items.post();
    QCOMPARE(items.asInt(QStringLiteral("SIRA")), int64_t(2));
    for (int aktif : {1, 2}) {
        items.edit();
        items.setField(QStringLiteral("AKTIF"), aktif);
        items.post();
    }
    dm.Transaction2.commitRetaining();

    // The list read the record before the form changed it; the list reads it again after the
    // form (as its window does), and its deletion goes through.
    db::Dataset& list = dm.Tbl_Gunsonu_Liste;
    list.open();
    header.edit();
    header.setField(QStringLiteral("DUZENLEYEN"), QStringLiteral("Ayse"));
    header.setField(QStringLiteral("DUZENLEME_TARIH"),
                    QDateTime(QDate(2026, 3, 5), QTime(10, 11, 12, 345)));
    header.post();
    dm.Transaction.commitRetaining();
    list.fullRefresh();
    QVERIFY(list.locate(QStringLiteral("ID"), Value(1)));
    list.remove();
    dm.Transaction.commitRetaining();
    test::TestDb check(books.companyFile());
    QCOMPARE(check.scalar(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU")).toInt(), int64_t(0));
    QCOMPARE(check
                 .scalar(QStringLiteral("SELECT AKTIF FROM TBL_GELIR_GIDER WHERE ACIKLAMA = "
                                        "'Yeni'"))
                 .toInt(),
             int64_t(2));
}

void TestDataModules::storedValuesCompareAsRead_data() {
    QTest::addColumn<QString>("charSet");
    for (const char* set : {"UTF8", "NONE", "WIN1254"})
        QTest::newRow(set) << QString::fromLatin1(set);
}

// Values as another program stores them compare equal to what the datasets read: stamps with a
// tenth of a millisecond, Turkish text a Windows client wrote into a NONE or WIN1254 column (in
// NONE also a byte Windows-1254 leaves undefined). Such rows save and delete, the values nobody
// changed stay as stored to the byte, and a change of that text by someone else is still seen.
void TestDataModules::storedValuesCompareAsRead() {
    QFETCH(QString, charSet);
    const bool utf8 = charSet == QLatin1String("UTF8");
    Books books(charSet);
    // "Şube Kasası" in Windows-1254; in a NONE file followed by the undefined byte 0x81.
    QByteArray windowsText = QByteArray::fromHex("DE756265204B61736173FD");
    if (charSet == QLatin1String("NONE")) windowsText += char(0x81);
    const auto literal = [&](const QByteArray& bytes) {
        return utf8 ? QStringLiteral("'Şube Kasası'") : test::bytesLiteral(bytes);
    };
    test::TestDb other(books.companyFile());
    other.exec(
        QStringLiteral("UPDATE TBL_KASA SET KASA = %1 WHERE ID = 2").arg(literal(windowsText)));
    other.exec(QStringLiteral("UPDATE TBL_GUNSONU SET ACIKLAMA = %1, DUZENLEME_TARIH = "
                              "'2026-03-05 10:11:12.3456' WHERE ID = 1")
                   .arg(literal(windowsText)));
    other.commit();
    const auto stored = [&](const QString& column, const QString& table) {
        const QList<QByteArray> bytes = other.rawBytes(
            QStringLiteral("SELECT CAST(%1 AS VARCHAR(250) CHARACTER SET OCTETS) FROM %2")
                .arg(column, table));
        other.commit();
        return bytes.value(0);
    };
    const QByteArray description =
        stored(QStringLiteral("ACIKLAMA"), QStringLiteral("TBL_GUNSONU"));
    QVERIFY(!description.isEmpty());
    const QString stamps = QStringLiteral(
        "CAST(EKLEME_TARIH AS VARCHAR(30)) || ' ' || "
        "CAST(DUZENLEME_TARIH AS VARCHAR(30))");
    const QByteArray stampText = stored(stamps, QStringLiteral("TBL_GUNSONU"));
    QCOMPARE(stampText, QByteArray("2026-03-04 18:00:00.1234 2026-03-05 10:11:12.3456"));

    // The record: the stamps keep their tenth, and a change of another field saves.
    data::TFrm_DataModule& dm = books.company;
    db::Dataset& header = dm.Tbl_Gunsonu;
    header.open();
    QVERIFY(header.locate(QStringLiteral("ID"), Value(1)));
    QCOMPARE(header.field(QStringLiteral("EKLEME_TARIH")).tenthsOfMillisecond(), 4);
    QCOMPARE(header.field(QStringLiteral("DUZENLEME_TARIH")).tenthsOfMillisecond(), 6);
    QCOMPARE(header.asDateTime(QStringLiteral("DUZENLEME_TARIH")).time(), QTime(10, 11, 12, 345));
    QCOMPARE(header.asText(QStringLiteral("ACIKLAMA")).left(11), QStringLiteral("Şube Kasası"));
    header.edit();
    header.setField(QStringLiteral("KASA_ID"), 2);
    header.post();
    dm.Transaction.commitRetaining();
    QCOMPARE(stored(QStringLiteral("ACIKLAMA"), QStringLiteral("TBL_GUNSONU")), description);
    QCOMPARE(stored(stamps, QStringLiteral("TBL_GUNSONU")), stampText);
    QCOMPARE(other.scalar(QStringLiteral("SELECT KASA_ID FROM TBL_GUNSONU")).toInt(), int64_t(2));
    other.commit();

    // The register's only column is the text: its old value finds the row.
    db::Dataset& kasa = dm.Tbl_Kasa;
    kasa.open();
    QVERIFY(kasa.locate(QStringLiteral("ID"), Value(2)));
    kasa.edit();
    kasa.setField(QStringLiteral("KASA"), QStringLiteral("Şube Kasası 2"));
    kasa.post();
    dm.Transaction2.commitRetaining();
    QCOMPARE(other.scalar(QStringLiteral("SELECT KASA FROM TBL_KASA WHERE ID = 2")).toText(),
             QStringLiteral("Şube Kasası 2"));
    other.commit();

    // Someone else's change of that text is seen: the record read before it is refused.
    db::Dataset& list = dm.Tbl_Gunsonu_Liste;
    list.open();
    QVERIFY(list.locate(QStringLiteral("ID"), Value(1)));
    QByteArray changed = windowsText;
    changed[0] = char(0xDD);  // "İube ..."
    other.exec(QStringLiteral("UPDATE TBL_GUNSONU SET ACIKLAMA = %1")
                   .arg(utf8 ? QStringLiteral("'İube Kasası'") : test::bytesLiteral(changed)));
    other.commit();
    header.edit();
    header.setField(QStringLiteral("KASA_ID"), 1);
    expectRefused([&] { header.post(); }, db::RowConflict::Changed, db::RowWrite::Update);
    header.cancel();
    expectRefused([&] { list.remove(); }, db::RowConflict::Changed, db::RowWrite::Delete);

    // Read again, with its stamps and that text, the record is deleted.
    list.fullRefresh();
    QVERIFY(list.locate(QStringLiteral("ID"), Value(1)));
    list.remove();
    dm.Transaction.commitRetaining();
    QCOMPARE(other.scalar(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU")).toInt(), int64_t(0));
}

QTEST_GUILESS_MAIN(TestDataModules)
#include "tst_datamodules.moc"
