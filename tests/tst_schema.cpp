// The database files made from schema/*.sql: their tables and columns, and the rules the
// company database keeps by itself (record totals, income/expense parts, item order,
// lines deleted with their record, flag defaults, column lengths).

#include <QtTest>
#include <memory>
#include <optional>

#include "data/datamodules.h"
#include "db/error.h"
#include "support/dbfixture.h"

using namespace lumora;
using lumora::test::Params;
using lumora::test::TempDbFolder;
using lumora::test::TestDb;

namespace {

// One end-of-day line: its sign (0 for NULL) and its amount in cents (none for NULL).
struct TestLine {
    // The line's sign as written to TIPI: 1 is plus and 2 is minus, and 0 is written as NULL by
    // sign(). totalFromLines() counts only TIPI 1 as plus, so NULL and every other value count
    // minus.
    int tipi = 1;
    // Written to TUTAR by amount(). No value becomes NULL, and such a line adds nothing to the
    // total: {1, nullopt} next to {1, 5000} still gives 5000.
    std::optional<int64_t> cents;
};
using Lines = QList<TestLine>;

// What happens after the lines are written, before the total is read.
struct Change {
    // total() acts on exactly one of these after addRecord() has written the lines, and before it
    // reads TOPLAM back.
    enum Kind {
        Nothing,
        SetAmount,   // line `line` gets amount `cents` (none: NULL)
        SetSign,     // line `line` gets TIPI `tipi`
        DeleteLine,  // line `line` is deleted
        DeleteAll,   // every line is deleted
        StaleTotal,  // the header is updated with a made-up TOPLAM
        HeaderOnly,  // the header's other columns are updated
    };
    Kind kind = Nothing;
    // An index into the line ids that addRecord() returns, in the order the lines were given. Only
    // SetAmount, SetSign and DeleteLine read it.
    int line = 0;
    // Read only by SetAmount.
    std::optional<int64_t> cents;
    // Read only by SetSign.
    int tipi = 1;
};

// tipi is left at 1 because SetAmount never reads it.
Change setAmount(int line, std::optional<int64_t> cents) {
    return {Change::SetAmount, line, cents, 1};
}
// cents is left empty because SetSign writes only TIPI.
Change setSign(int line, int tipi) {
    return {Change::SetSign, line, std::nullopt, tipi};
}
// For the kinds that carry no value. Only DeleteLine reads `line`, so the others keep the default
// 0.
Change only(Change::Kind kind, int line = 0) {
    return {kind, line, std::nullopt, 1};
}

// A zero sign turns into a NULL value, so rows with tipi 0 test a line that has no TIPI at all.
db::Value sign(int tipi) {
    return tipi == 0 ? db::Value() : db::Value(tipi);
}
// Cents become a money value, for example 12345 becomes 123.45. No cents becomes NULL.
db::Value amount(std::optional<int64_t> cents) {
    return cents ? db::Value::money(*cents) : db::Value();
}

}  // namespace

// Both types are registered with the meta-type system so that the _data functions can use them in
// addColumn() and the tests can read them with QFETCH.
Q_DECLARE_METATYPE(Lines)
Q_DECLARE_METATYPE(Change)

class TestSchema : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void columns_data();
    void columns();
    void generators_data();
    void generators();
    void total_data();
    void total();
    void totalFollowsLineToAnotherRecord();
    void deletingRecordDeletesItsLines();
    void incomeAndExpenseParts_data();
    void incomeAndExpenseParts();
    void itemOrder_data();
    void itemOrder();
    void userFlagsDefaultToFalse();
    void referencedRowsMayBeDeleted_data();
    void referencedRowsMayBeDeleted();
    void overlongValueIsRefused_data();
    void overlongValueIsRefused();

private:
    // Inserts one record header and then one line per entry, in order. Each id comes from its
    // generator, and the new record's id is returned. When lineIds is given, the new line ids are
    // appended to it in the order of `lines`.
    int64_t addRecord(const Lines& lines, QList<int64_t>* lineIds = nullptr);
    // Reads TOPLAM as stored by the database. A NULL TOPLAM throws, so a missing total fails the
    // test instead of passing as zero.
    int64_t storedTotal(int64_t recordId);
    int64_t totalFromLines(int64_t recordId);
    // "registry" selects the registry connection. Any other text selects the current company.
    TestDb& dbFor(const QString& which);

    // Holds the registry file and every company file made during the run.
    std::unique_ptr<TempDbFolder> folder_;
    // Replaced in each init(), so no test sees another test's rows.
    std::unique_ptr<TestDb> company_;
    // Opened once for the whole run. cleanup() rolls it back after each test.
    std::unique_ptr<TestDb> registry_;
    // Counts the companies made so far, so each test's stem is new: C1, C2 and so on.
    int companies_ = 0;
};

void TestSchema::initTestCase() {
    folder_ = std::make_unique<TempDbFolder>();
    // Kept open for the whole test case, which also keeps later attachments cheap.
    registry_ = std::make_unique<TestDb>(folder_->registryFile());
}

void TestSchema::init() {
    // Every test works on a fresh copy of the company template.
    const QString stem = QStringLiteral("C%1").arg(++companies_);
    folder_->addCompany(stem, stem);
    company_ = std::make_unique<TestDb>(folder_->companyFile(stem));
}

void TestSchema::cleanup() {
    // What a test wrote into the shared registry is undone.
    registry_->rollback();
    company_.reset();
}

void TestSchema::cleanupTestCase() {
    registry_.reset();
}

TestDb& TestSchema::dbFor(const QString& which) {
    return which == QLatin1String("registry") ? *registry_ : *company_;
}

int64_t TestSchema::addRecord(const Lines& lines, QList<int64_t>* lineIds) {
    TestDb& db = *company_;
    // The id comes from the generator rather than a fixed number, so several records can exist in
    // one test.
    const int64_t id = db.nextId("GEN_TBL_GUNSONU_ID");
    // A client's TOPLAM is never kept, not even on insert.
    db.exec("INSERT INTO TBL_GUNSONU (ID, TARIH, TOPLAM) VALUES (:ID, :TARIH, :TOPLAM)",
            {{"ID", id}, {"TARIH", QDate(2024, 3, 1)}, {"TOPLAM", db::Value::money(424242)}});
    for (const TestLine& l : lines) {
        const int64_t lineId = db.nextId("GEN_TBL_GUNSONU_DETAY_ID");
        db.exec(
            "INSERT INTO TBL_GUNSONU_DETAY (ID, GUNSONU_ID, TIPI, TUTAR) "
            "VALUES (:ID, :G, :TIPI, :TUTAR)",
            {{"ID", lineId}, {"G", id}, {"TIPI", sign(l.tipi)}, {"TUTAR", amount(l.cents)}});
        // This order lets Change::line pick a line by its position in the test row.
        if (lineIds) lineIds->append(lineId);
    }
    return id;
}

int64_t TestSchema::storedTotal(int64_t recordId) {
    const db::Value v =
        company_->scalar("SELECT TOPLAM FROM TBL_GUNSONU WHERE ID = :ID", {{"ID", recordId}});
    // The exception is thrown outside QCOMPARE, so the test stops with a message instead of
    // comparing against 0.
    if (v.isNull()) throw std::runtime_error("TOPLAM is NULL");
    return v.toCents();
}

// The total as the report counts it, worked out here from the lines as stored.
int64_t TestSchema::totalFromLines(int64_t recordId) {
    // A second, independent count of the total, used to check the one the database stores. For
    // example, lines {1, 1000}, {2, 300} and {NULL, 700} give 1000 - 300 - 700 = 0.
    int64_t sum = 0;
    const auto rows = company_->rows(
        "SELECT TIPI, TUTAR FROM TBL_GUNSONU_DETAY WHERE GUNSONU_ID = :ID", {{"ID", recordId}});
    for (const auto& row : rows) {
        // A line without an amount adds nothing, whatever its sign.
        if (row[1].isNull()) continue;
        // Only a TIPI of exactly 1 is plus. NULL and 2 both fall to minus here.
        const bool plus = !row[0].isNull() && row[0].toInt() == 1;
        sum += plus ? row[1].toCents() : -row[1].toCents();
    }
    return sum;
}

// Each list is the table's columns in the order SELECT * returns them, so a column that is added,
// dropped or moved fails the test.
void TestSchema::columns_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("FIRMA_TANIM") << "registry"
                                 << "FIRMA_TANIM"
                                 << QStringList{"ID",
                                                "FIRMA_KODU",
                                                "UNVANI",
                                                "ADRES_1",
                                                "ADRES_2",
                                                "POSTA_KODU",
                                                "ILCE",
                                                "IL",
                                                "TELEFON_1",
                                                "TELEFON_2",
                                                "FAKS",
                                                "GSM",
                                                "VERGI_DAIRESI",
                                                "VERGI_NO",
                                                "WEB_ADRESI",
                                                "EMAIL_ADRESI",
                                                "OZEL_ALAN_1",
                                                "OZEL_ALAN_2",
                                                "OZEL_ALAN_3",
                                                "OZEL_ALAN_4",
                                                "DATA_YOL",
                                                "NOTLAR"};
    QTest::newRow("KULLANICI") << "registry"
                               << "KULLANICI"
                               << QStringList{"ID",       "KULLANICI_ADI", "SIFRE",    "ADI_SOYADI",
                                              "EKLE",     "SIL",           "DEGISTIR", "INCELE",
                                              "YONETICI", "RAPOR",         "LISTE",    "TANIMLAR"};
    QTest::newRow("TBL_GELIR_GIDER")
        << "company"
        << "TBL_GELIR_GIDER" << QStringList{"ID",   "ACIKLAMA", "TIPI",     "TURU_ID",    "AKTIF",
                                            "SIRA", "ZORUNLU",  "BANKA_ID", "NOT_ZORUNLU"};
    QTest::newRow("TBL_GUNSONU") << "company"
                                 << "TBL_GUNSONU"
                                 << QStringList{"ID",           "TARIH",      "ACIKLAMA",
                                                "TOPLAM",       "KASA_ID",    "EKLEYEN",
                                                "EKLEME_TARIH", "DUZENLEYEN", "DUZENLEME_TARIH"};
    QTest::newRow("TBL_GUNSONU_DETAY")
        << "company"
        << "TBL_GUNSONU_DETAY"
        << QStringList{"ID",    "GUNSONU_ID", "GELIR_GIDER_ID", "TUTAR",   "GELIR",
                       "GIDER", "TIPI",       "NOTLAR",         "ZORUNLU", "NOT_ZORUNLU"};
    QTest::newRow("TBL_KASA") << "company"
                              << "TBL_KASA" << QStringList{"ID", "KASA"};
    QTest::newRow("TBL_TUR_TANIM") << "company"
                                   << "TBL_TUR_TANIM" << QStringList{"ID", "TUR"};
    QTest::newRow("TBL_BANKA_TANIM") << "company"
                                     << "TBL_BANKA_TANIM" << QStringList{"ID", "BANKA"};
}

void TestSchema::columns() {
    QFETCH(QString, database);
    QFETCH(QString, table);
    QFETCH(QStringList, expected);
    // QStringList comparison checks the order as well as the names.
    QCOMPARE(dbFor(database).columns("SELECT * FROM " + table), expected);
}

void TestSchema::generators_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("generator");
    QTest::newRow("companies and users") << "registry"
                                         << "GEN_FIRMA_TANIM_ID";
    // Every generator in the company database gets its own row.
    for (const char* g :
         {"GEN_TBL_GELIR_GIDER_ID", "GEN_TBL_GUNSONU_ID", "GEN_TBL_GUNSONU_DETAY_ID",
          "GEN_TBL_KASA_ID", "GEN_TBL_TUR_TANIM_ID", "GEN_TBL_BANKA_TANIM_ID"})
        QTest::newRow(g) << "company" << g;
}

void TestSchema::generators() {
    QFETCH(QString, database);
    QFETCH(QString, generator);
    TestDb& db = dbFor(database);
    // Two calls in a row must give consecutive values, starting at 1 or above.
    const int64_t first = db.nextId(generator);
    QVERIFY(first >= 1);
    QCOMPARE(db.nextId(generator), first + 1);
}

void TestSchema::total_data() {
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<Change>("change");
    QTest::addColumn<qint64>("expected");

    // The rows before "amount changed" check the total as first written. The rows from there on
    // change the first record after its lines are written.
    const Change none = only(Change::Nothing);
    QTest::newRow("no lines") << Lines{} << none << qint64(0);
    QTest::newRow("one plus line") << Lines{{1, 12345}} << none << qint64(12345);
    QTest::newRow("one minus line") << Lines{{2, 2050}} << none << qint64(-2050);
    // 100000 - 25050 - 1999 = 72951.
    QTest::newRow("both signs") << Lines{{1, 100000}, {2, 25050}, {2, 1999}} << none
                                << qint64(72951);
    QTest::newRow("empty amounts add nothing")
        << Lines{{1, 5000}, {2, std::nullopt}, {1, std::nullopt}} << none << qint64(5000);
    QTest::newRow("only empty amounts")
        << Lines{{1, std::nullopt}, {2, std::nullopt}} << none << qint64(0);
    QTest::newRow("no sign counts as minus") << Lines{{0, 700}, {1, 1000}} << none << qint64(300);
    // A minus line subtracts its amount, so -1500 counts as +1500: 1500 + 100 = 1600.
    QTest::newRow("negative amount on a minus line")
        << Lines{{2, -1500}, {1, 100}} << none << qint64(1600);
    // The total must stay exact at fifteen digits: 999999999999999 - 1 = 999999999999998, with no
    // rounding.
    QTest::newRow("exact at fifteen digits")
        << Lines{{1, 999999999999999LL}, {2, 1}} << none << qint64(999999999999998LL);

    QTest::newRow("amount changed")
        << Lines{{1, 1000}, {2, 300}} << setAmount(0, 2500) << qint64(2200);
    QTest::newRow("amount emptied")
        << Lines{{1, 1000}, {2, 300}} << setAmount(1, std::nullopt) << qint64(1000);
    // The empty minus line gets 999, so the total becomes 1000 - 999 = 1.
    QTest::newRow("amount filled in")
        << Lines{{1, 1000}, {2, std::nullopt}} << setAmount(1, 999) << qint64(1);
    QTest::newRow("sign turned to minus")
        << Lines{{1, 1000}, {1, 300}} << setSign(1, 2) << qint64(700);
    QTest::newRow("sign turned to plus") << Lines{{2, 1000}} << setSign(0, 1) << qint64(1000);
    QTest::newRow("line deleted") << Lines{{1, 1000}, {2, 300}} << only(Change::DeleteLine, 1)
                                  << qint64(1000);
    QTest::newRow("every line deleted")
        << Lines{{1, 1000}, {2, 300}} << only(Change::DeleteAll) << qint64(0);
    // The header update writes TOPLAM = 12345.67, but the stored total must still come from the
    // lines: 1000 - 1 = 999.
    QTest::newRow("stale total written by a header update")
        << Lines{{1, 1000}, {2, 1}} << only(Change::StaleTotal) << qint64(999);
    QTest::newRow("stale total on a record without lines")
        << Lines{} << only(Change::StaleTotal) << qint64(0);
    // Changing ACIKLAMA, KASA_ID and EKLEYEN must leave the total of a single minus line at -300.
    QTest::newRow("header change keeps the total")
        << Lines{{2, 300}} << only(Change::HeaderOnly) << qint64(-300);
}

void TestSchema::total() {
    QFETCH(Lines, lines);
    QFETCH(Change, change);
    QFETCH(qint64, expected);
    TestDb& db = *company_;

    // A second record must keep its own total through every change of the first.
    const int64_t other = addRecord({{1, 777}, {2, 77}});
    QList<int64_t> ids;
    const int64_t record = addRecord(lines, &ids);
    // With no lines there is no ID to give. Only Nothing and StaleTotal are used with an empty
    // list, and neither reads `line`.
    const Params line = ids.isEmpty() ? Params{} : Params{{"ID", ids.value(change.line)}};
    // Each statement must touch exactly the expected number of rows. A WHERE that matched nothing
    // would otherwise leave the total unchanged, and the test could pass wrongly.
    switch (change.kind) {
        case Change::Nothing:
            break;
        case Change::SetAmount:
            QCOMPARE(db.exec("UPDATE TBL_GUNSONU_DETAY SET TUTAR = :T WHERE ID = :ID",
                             line + Params{{"T", amount(change.cents)}}),
                     1);
            break;
        case Change::SetSign:
            QCOMPARE(db.exec("UPDATE TBL_GUNSONU_DETAY SET TIPI = :T WHERE ID = :ID",
                             line + Params{{"T", change.tipi}}),
                     1);
            break;
        case Change::DeleteLine:
            QCOMPARE(db.exec("DELETE FROM TBL_GUNSONU_DETAY WHERE ID = :ID", line), 1);
            break;
        case Change::DeleteAll:
            // Must delete as many lines as addRecord() wrote, which is 2 in the "every line
            // deleted" row.
            QCOMPARE(
                db.exec("DELETE FROM TBL_GUNSONU_DETAY WHERE GUNSONU_ID = :G", {{"G", record}}),
                int(ids.size()));
            break;
        case Change::StaleTotal:
            QCOMPARE(db.exec("UPDATE TBL_GUNSONU SET TOPLAM = 12345.67, ACIKLAMA = 'x' "
                             "WHERE ID = :ID",
                             {{"ID", record}}),
                     1);
            break;
        case Change::HeaderOnly:
            QCOMPARE(db.exec("UPDATE TBL_GUNSONU SET ACIKLAMA = 'not', KASA_ID = 3, "
                             "EKLEYEN = 'Ayşe' WHERE ID = :ID",
                             {{"ID", record}}),
                     1);
            break;
    }
    // The stored total is checked three ways: against the row's number, against the lines as
    // stored, and on the second record, 777 - 77 = 700, which no change of the first record may
    // touch.
    QCOMPARE(storedTotal(record), int64_t(expected));
    QCOMPARE(storedTotal(record), totalFromLines(record));
    QCOMPARE(storedTotal(other), int64_t(700));

    // Committed and read on a new connection, the total is the same.
    const QString file = db.connection().databaseName();
    // The commit must happen before the connection is replaced, so the new connection sees the
    // rows.
    db.commit();
    // Reading the total back on a new connection checks that it was kept in the file, not only
    // seen by this connection.
    company_ = std::make_unique<TestDb>(file);
    QCOMPARE(storedTotal(record), int64_t(expected));
}

void TestSchema::totalFollowsLineToAnotherRecord() {
    QList<int64_t> ids;
    const int64_t a = addRecord({{1, 1000}, {2, 250}}, &ids);
    const int64_t b = addRecord({{1, 50}});
    QCOMPARE(company_->exec("UPDATE TBL_GUNSONU_DETAY SET GUNSONU_ID = :B WHERE ID = :ID",
                            {{"B", b}, {"ID", ids[0]}}),
             1);
    QCOMPARE(storedTotal(a), int64_t(-250));
    QCOMPARE(storedTotal(b), int64_t(1050));
}

void TestSchema::deletingRecordDeletesItsLines() {
    // The empty-amount line checks that lines without an amount are deleted too.
    const int64_t gone = addRecord({{1, 1000}, {2, 250}, {1, std::nullopt}});
    const int64_t kept = addRecord({{1, 40}, {2, 15}});
    // Committed first, so the delete below runs on records that are already stored.
    company_->commit();

    QCOMPARE(company_->exec("DELETE FROM TBL_GUNSONU WHERE ID = :ID", {{"ID", gone}}), 1);
    QCOMPARE(company_
                 ->scalar("SELECT COUNT(*) FROM TBL_GUNSONU_DETAY WHERE GUNSONU_ID = :ID",
                          {{"ID", gone}})
                 .toInt(),
             0);
    QCOMPARE(company_
                 ->scalar("SELECT COUNT(*) FROM TBL_GUNSONU_DETAY WHERE GUNSONU_ID = :ID",
                          {{"ID", kept}})
                 .toInt(),
             2);
    // The other record keeps its two lines and its total, 40 - 15 = 25.
    QCOMPARE(storedTotal(kept), int64_t(25));
    company_->commit();

    // A line cannot name a record that does not exist.
    QVERIFY_THROWS_EXCEPTION(
        db::DbError, company_->exec("INSERT INTO TBL_GUNSONU_DETAY (ID, GUNSONU_ID, TIPI, TUTAR) "
                                    "VALUES (999, :G, 1, 1)",
                                    {{"G", gone}}));
}

// Each case runs twice: once on insert, and once as an update over a line that was on the other
// side with 99999. GELIR gets the amount of a TIPI 1 line, and GIDER gets the amount of any other
// line. A line with no amount gets 0 in both.
void TestSchema::incomeAndExpenseParts_data() {
    QTest::addColumn<int>("tipi");  // 0: NULL
    QTest::addColumn<QVariant>("cents");
    QTest::addColumn<bool>("byUpdate");  // written over a line that had other values
    QTest::addColumn<qint64>("gelir");
    QTest::addColumn<qint64>("gider");

    for (const bool update : {false, true}) {
        const char* how = update ? " (update)" : " (insert)";
        QTest::addRow("plus%s", how)
            << 1 << QVariant(qint64(123456)) << update << qint64(123456) << qint64(0);
        QTest::addRow("minus%s", how)
            << 2 << QVariant(qint64(7550)) << update << qint64(0) << qint64(7550);
        QTest::addRow("plus without amount%s", how)
            << 1 << QVariant() << update << qint64(0) << qint64(0);
        QTest::addRow("minus without amount%s", how)
            << 2 << QVariant() << update << qint64(0) << qint64(0);
        QTest::addRow("no sign%s", how)
            << 0 << QVariant(qint64(500)) << update << qint64(0) << qint64(500);
        // The amount is kept as given, sign included. A negative minus line is not turned into
        // income.
        QTest::addRow("negative minus%s", how)
            << 2 << QVariant(qint64(-300)) << update << qint64(0) << qint64(-300);
    }
}

void TestSchema::incomeAndExpenseParts() {
    QFETCH(int, tipi);
    QFETCH(QVariant, cents);
    QFETCH(bool, byUpdate);
    QFETCH(qint64, gelir);
    QFETCH(qint64, gider);
    // An invalid QVariant stands for a NULL amount.
    const std::optional<int64_t> amountCents =
        cents.isValid() ? std::optional<int64_t>(cents.toLongLong()) : std::nullopt;

    QList<int64_t> ids;
    if (byUpdate) {
        // Start from the opposite side with another amount.
        addRecord({{tipi == 1 ? 2 : 1, 99999}}, &ids);
        company_->exec("UPDATE TBL_GUNSONU_DETAY SET TIPI = :T, TUTAR = :A WHERE ID = :ID",
                       {{"T", sign(tipi)}, {"A", amount(amountCents)}, {"ID", ids[0]}});
    } else {
        addRecord({{tipi, amountCents}}, &ids);
    }
    const auto rows = company_->rows("SELECT GELIR, GIDER FROM TBL_GUNSONU_DETAY WHERE ID = :ID",
                                     {{"ID", ids[0]}});
    QCOMPARE(rows.size(), 1);
    // Neither part may be NULL, not even for a line without an amount.
    QVERIFY(!rows[0][0].isNull());
    QVERIFY(!rows[0][1].isNull());
    QCOMPARE(rows[0][0].toCents(), int64_t(gelir));
    QCOMPARE(rows[0][1].toCents(), int64_t(gider));
}

// An item given no SIRA gets the highest SIRA so far plus one, not the last item's plus one. For
// example, 10 and 3 are followed by 11. A given SIRA is kept as written, even 0 or a value another
// item already has.
void TestSchema::itemOrder_data() {
    QTest::addColumn<QVariantList>("given");  // SIRA given per new item; invalid: none
    QTest::addColumn<QList<int>>("expected");
    const QVariant none;
    QTest::newRow("first item") << QVariantList{none} << QList<int>{1};
    QTest::newRow("one after another") << QVariantList{none, none, none} << QList<int>{1, 2, 3};
    QTest::newRow("given value kept") << QVariantList{5, none} << QList<int>{5, 6};
    QTest::newRow("after the highest, not the last")
        << QVariantList{10, 3, none} << QList<int>{10, 3, 11};
    QTest::newRow("equal values kept") << QVariantList{none, 1} << QList<int>{1, 1};
    QTest::newRow("zero kept") << QVariantList{0} << QList<int>{0};
}

void TestSchema::itemOrder() {
    QFETCH(QVariantList, given);
    QFETCH(QList<int>, expected);
    QList<int64_t> ids;
    // Each item is inserted on its own, so a missing SIRA is filled in from the rows already
    // there.
    for (const QVariant& sira : given) {
        ids.append(company_->nextId("GEN_TBL_GELIR_GIDER_ID"));
        company_->exec(
            "INSERT INTO TBL_GELIR_GIDER (ID, ACIKLAMA, TIPI, AKTIF, SIRA) "
            "VALUES (:ID, 'Kalem', 1, 1, :SIRA)",
            {{"ID", ids.last()}, {"SIRA", sira.isValid() ? db::Value(sira.toInt()) : db::Value()}});
    }
    QList<int> stored;
    // SIRA is read back per id, in the order of insertion, to match `expected`.
    for (const int64_t id : ids)
        stored.append(
            int(company_->scalar("SELECT SIRA FROM TBL_GELIR_GIDER WHERE ID = :ID", {{"ID", id}})
                    .toInt()));
    QCOMPARE(stored, expected);
}

void TestSchema::userFlagsDefaultToFalse() {
    // A new user row is posted before any flag is set: every flag reads "False".
    registry_->exec("INSERT INTO KULLANICI (ID, KULLANICI_ADI) VALUES (:ID, 'yeni')",
                    {{"ID", registry_->nextId("GEN_FIRMA_TANIM_ID")}});
    // The flags checked are those data::rightFlagColumns() lists, and the row must have exactly
    // that many values.
    const auto rows = registry_->rows("SELECT " + data::rightFlagColumns().join(", ") +
                                      " FROM KULLANICI WHERE KULLANICI_ADI = 'yeni'");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].size(), data::rightFlagColumns().size());
    for (const db::Value& flag : rows[0]) QCOMPARE(flag.toText(), QString("False"));

    // An explicit value is stored as given, letter case kept.
    registry_->exec(
        "UPDATE KULLANICI SET EKLE = 'True', SIL = 'true' WHERE KULLANICI_ADI = 'yeni'");
    QCOMPARE(registry_->scalar("SELECT EKLE FROM KULLANICI WHERE KULLANICI_ADI = 'yeni'").toText(),
             QString("True"));
    QCOMPARE(registry_->scalar("SELECT SIL FROM KULLANICI WHERE KULLANICI_ADI = 'yeni'").toText(),
             QString("true"));
}

// Deleting an item, register, bank or type that other rows still name must be allowed, and must
// not delete those rows.
void TestSchema::referencedRowsMayBeDeleted_data() {
    QTest::addColumn<QString>("table");
    QTest::newRow("item named by a line") << "TBL_GELIR_GIDER";
    QTest::newRow("register named by a record") << "TBL_KASA";
    QTest::newRow("bank named by an item") << "TBL_BANKA_TANIM";
    QTest::newRow("type named by an item") << "TBL_TUR_TANIM";
}

void TestSchema::referencedRowsMayBeDeleted() {
    QFETCH(QString, table);
    TestDb& db = *company_;
    // A full chain is built: a register, bank and type, an item naming the bank and type, a record
    // naming the register, and a line naming both the record and the item.
    db.exec("INSERT INTO TBL_KASA (ID, KASA) VALUES (1, 'Merkez')");
    db.exec("INSERT INTO TBL_BANKA_TANIM (ID, BANKA) VALUES (1, 'Banka')");
    db.exec("INSERT INTO TBL_TUR_TANIM (ID, TUR) VALUES (1, 'Tür')");
    db.exec(
        "INSERT INTO TBL_GELIR_GIDER (ID, ACIKLAMA, TIPI, TURU_ID, BANKA_ID, AKTIF) "
        "VALUES (1, 'Kalem', 1, 1, 1, 1)");
    db.exec("INSERT INTO TBL_GUNSONU (ID, TARIH, KASA_ID) VALUES (1, '2024-03-01', 1)");
    db.exec(
        "INSERT INTO TBL_GUNSONU_DETAY (ID, GUNSONU_ID, GELIR_GIDER_ID, TIPI, TUTAR) "
        "VALUES (1, 1, 1, 1, 10)");
    // Committed first, so the delete runs against stored rows.
    db.commit();

    QCOMPARE(db.exec("DELETE FROM " + table + " WHERE ID = 1"), 1);
    db.commit();
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM TBL_GUNSONU_DETAY").toInt(), 1);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM TBL_GUNSONU").toInt(), 1);
    // The line's TUTAR of 10 is a money amount, read back as 1000 cents. The record's total must
    // not change when the parent row goes away.
    QCOMPARE(storedTotal(1), int64_t(1000));
}

void TestSchema::overlongValueIsRefused_data() {
    QTest::addColumn<QString>("database");
    // Run before the insert. The line note needs a record with ID -1, because a line must name a
    // record that exists.
    QTest::addColumn<QString>("prelude");  // run first, when not empty
    QTest::addColumn<QString>("column");   // TABLE.COLUMN
    QTest::addColumn<int>("length");       // the longest text that fits

    QTest::newRow("register name") << "company"
                                   << ""
                                   << "TBL_KASA.KASA" << 100;
    QTest::newRow("item description") << "company"
                                      << ""
                                      << "TBL_GELIR_GIDER.ACIKLAMA" << 100;
    QTest::newRow("record description") << "company"
                                        << ""
                                        << "TBL_GUNSONU.ACIKLAMA" << 250;
    QTest::newRow("record author") << "company"
                                   << ""
                                   << "TBL_GUNSONU.EKLEYEN" << 100;
    QTest::newRow("line note") << "company"
                               << "INSERT INTO TBL_GUNSONU (ID) VALUES (-1)"
                               << "TBL_GUNSONU_DETAY.NOTLAR" << 250;
    QTest::newRow("user name") << "registry"
                               << ""
                               << "KULLANICI.KULLANICI_ADI" << 100;
    QTest::newRow("password hash") << "registry"
                                   << ""
                                   << "KULLANICI.SIFRE" << 255;
    QTest::newRow("right flag") << "registry"
                                << ""
                                << "KULLANICI.EKLE" << 5;
    QTest::newRow("company code") << "registry"
                                  << ""
                                  << "FIRMA_TANIM.FIRMA_KODU" << 100;
    QTest::newRow("company title") << "registry"
                                   << ""
                                   << "FIRMA_TANIM.UNVANI" << 250;
    QTest::newRow("company notes") << "registry"
                                   << ""
                                   << "FIRMA_TANIM.NOTLAR" << 2000;
}

void TestSchema::overlongValueIsRefused() {
    QFETCH(QString, database);
    QFETCH(QString, prelude);
    QFETCH(QString, column);
    QFETCH(int, length);
    TestDb& db = dbFor(database);
    const QString table = column.section(u'.', 0, 0);
    const QString name = column.section(u'.', 1, 1);
    if (!prelude.isEmpty()) db.exec(prelude);
    // Lines need their record; the other tables take the ID alone.
    const QString insert =
        table == "TBL_GUNSONU_DETAY"
            ? QString("INSERT INTO %1 (ID, GUNSONU_ID, %2) VALUES (-1, -1, :V)").arg(table, name)
            : QString("INSERT INTO %1 (ID, %2) VALUES (-1, :V)").arg(table, name);
    const QString select = QString("SELECT %2 FROM %1 WHERE ID = -1").arg(table, name);

    // Lengths count letters, not bytes: Turkish letters take two bytes in UTF8.
    const QString longest = QString(length - 1, QChar(u'ş')) + u'İ';
    // One letter past the limit must be refused, and the failed insert must leave no row behind.
    QVERIFY_THROWS_EXCEPTION(db::DbError, db.exec(insert, {{"V", longest + u'x'}}));
    QVERIFY(db.rows(select).isEmpty());

    // Exactly `length` letters must be stored and read back unchanged.
    QCOMPARE(db.exec(insert, {{"V", longest}}), 1);
    QCOMPARE(db.scalar(select).toText(), longest);
}

// The test is run without a GUI application object.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
