// The report statement: its text line by line for dates and id lists, and what it selects from
// a real company database (signed amounts, the item's present type, lines whose item is gone).

#include <QtTest>

#include "db/value.h"
#include "report/reportquery.h"
#include "support/dbfixture.h"

using namespace lumora;
using report::Filter;
using report::FilterIds;

// Registers FilterIds with Qt's meta-type system so it can be a data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(FilterIds)

namespace {

// The fixed beginning of every report statement, as the window writes it.
const QStringList kBase = {
    "select  ",
    "  case when tbl_gunsonu_detay.TIPI = 1 then tbl_gunsonu_detay.tutar else "
    "(tbl_gunsonu_detay.tutar*-1) end AS TUTAR, ",
    "    tbl_gunsonu_detay.notlar, ",
    "    tbl_gelir_gider.aciklama, ",
    "    tbl_gunsonu.EKLEYEN,   ",
    "    tbl_gunsonu.tarih,   ",
    "    tbl_gunsonu.aciklama as gunsonu_not,  ",
    "    tbl_kasa.kasa,     ",
    "    tbl_gunsonu.toplam   ",
    "from tbl_gunsonu_detay     ",
    "   left join tbl_gunsonu on (tbl_gunsonu_detay.gunsonu_id = tbl_gunsonu.id)  ",
    "   left join tbl_gelir_gider on (tbl_gunsonu_detay.gelir_gider_id = tbl_gelir_gider.id) ",
    "   left join tbl_kasa on (tbl_gunsonu.kasa_id = tbl_kasa.id)   ",
    "where 1=1 ",
};
// Written only when both the first and the last day are valid dates; p1 and p2 are bound to them,
// and both ends are inclusive.
const QString kDateLine = "and (TARIH >=:p1 and TARIH <=:p2)";
// Always the last line, with or without filters: rows come by record date, then by line id, and
// signedAmounts and filters rely on that order for their expected lists.
const QString kOrderLine = "ORDER BY tbl_gunsonu.TARIH,tbl_gunsonu_detay.id ";

// Sets all four filter lists; an empty list adds no condition, so ids({}, {2}) filters by type
// alone.
FilterIds ids(QList<int> kasa, QList<int> tur = {}, QList<int> banka = {}, QList<int> items = {}) {
    FilterIds f;
    f[Filter::Kasa] = kasa;
    f[Filter::Tur] = tur;
    f[Filter::Banka] = banka;
    f[Filter::GelirGider] = items;
    return f;
}

// Copies the statement's named parameters into the form TestDb::rows takes, in the order the
// container iterates them.
test::Params paramsOf(const report::ReportStatement& s) {
    test::Params p;
    for (auto it = s.params.cbegin(); it != s.params.cend(); ++it) p.append({it.key(), it.value()});
    return p;
}

}  // namespace

// The statement tests check text only, then run it; the selection tests read one database built
// once in initTestCase and shared by every test function without being reset, so no test may
// change it.
class TestReportQuery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void idListText_data();
    void idListText();
    void statement_data();
    void statement();
    void signedAmounts();
    void filters_data();
    void filters();
    void dateRange_data();
    void dateRange();

private:
    // A company database with items, registers and records for the selection tests.
    std::unique_ptr<test::TempDbFolder> folder_;
    // Declared after folder_, so it is destroyed first and never outlives the folder that holds
    // its file.
    std::unique_ptr<test::TestDb> db_;
    // Builds the statement for the range and filters and returns its rows, each a list of values
    // in select-list order.
    QList<QList<db::Value>> select(const QDate& first, const QDate& last, const FilterIds& f);
};

// Ids are joined by commas with no spaces, in the given order and without sorting; an empty list
// gives an empty text.
void TestReportQuery::idListText_data() {
    QTest::addColumn<QList<int>>("list");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QList<int>{} << "";
    QTest::newRow("one") << QList<int>{5} << "5";
    QTest::newRow("three in order") << QList<int>{3, 7, 12} << "3,7,12";
    QTest::newRow("order kept") << QList<int>{12, 3} << "12,3";
    QTest::newRow("negative and large") << QList<int>{-1, 2147483647} << "-1,2147483647";
}

void TestReportQuery::idListText() {
    QFETCH(QList<int>, list);
    QFETCH(QString, text);
    QCOMPARE(report::idListText(list), text);
}

void TestReportQuery::statement_data() {
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<FilterIds>("filters");
    // Only the tail varies; every statement must start with exactly kBase.
    QTest::addColumn<QStringList>("tail");  // the lines after "where 1=1 "

    const QDate mar1(2024, 3, 1), mar31(2024, 3, 31);
    QTest::newRow("dates, no filters")
        << mar1 << mar31 << FilterIds{} << QStringList{kDateLine, kOrderLine};
    QTest::newRow("no dates") << QDate() << QDate() << FilterIds{} << QStringList{kOrderLine};
    // One missing end drops the whole date condition, not just its half, and binds no parameters.
    QTest::newRow("first day only") << mar1 << QDate() << FilterIds{} << QStringList{kOrderLine};
    QTest::newRow("last day only") << QDate() << mar31 << FilterIds{} << QStringList{kOrderLine};
    QTest::newRow("registers 3,7,12")
        << mar1 << mar31 << ids({3, 7, 12})
        << QStringList{kDateLine, " and tbl_gunsonu.kasa_id in(3,7,12)", kOrderLine};
    QTest::newRow("register 5, no dates")
        << QDate() << QDate() << ids({5})
        << QStringList{" and tbl_gunsonu.kasa_id in(5)", kOrderLine};
    // Conditions always follow in the order register, type, bank, item, each line starting with "
    // and ", and each list keeps its own order (11,3,8).
    QTest::newRow("all four lists") << mar1 << mar31 << ids({1, 2}, {4}, {6, 9}, {11, 3, 8})
                                    << QStringList{kDateLine,
                                                   " and tbl_gunsonu.kasa_id in(1,2)",
                                                   " and tbl_gelir_gider.TURU_ID in(4)",
                                                   " and tbl_gelir_gider.BANKA_ID in(6,9)",
                                                   " and tbl_gelir_gider.id in(11,3,8)",
                                                   kOrderLine};
    // With only the last day set the date line is left out, and the empty register and bank lists
    // add nothing.
    QTest::newRow("types and items only")
        << QDate() << mar31 << ids({}, {2}, {}, {7})
        << QStringList{" and tbl_gelir_gider.TURU_ID in(2)", " and tbl_gelir_gider.id in(7)",
                       kOrderLine};
    QTest::newRow("banks only") << mar1 << mar31 << ids({}, {}, {1})
                                << QStringList{kDateLine, " and tbl_gelir_gider.BANKA_ID in(1)",
                                               kOrderLine};
}

void TestReportQuery::statement() {
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(FilterIds, filters);
    QFETCH(QStringList, tail);

    const report::ReportStatement s = report::reportStatement(first, last, filters);
    QCOMPARE(s.lines, kBase + tail);
    QCOMPARE(s.text(), (kBase + tail).join('\n'));
    const bool dated = tail.contains(kDateLine);
    // Parameters exist exactly when the date line does, so an undated statement binds nothing.
    QCOMPARE(s.params.size(), dated ? 2 : 0);
    if (dated) {
        QCOMPARE(s.params.value("p1"), db::Value(first));
        QCOMPARE(s.params.value("p2"), db::Value(last));
    }
    // Every statement the window can write is one the server accepts.
    try {
        // Runs the text on the database from initTestCase; any exception from the server becomes a
        // test failure carrying its message.
        db_->rows(s.text(), paramsOf(s));
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
}

// ---------------------------------------------------------------------------------------

// Registers 1 "Merkez", 2 "Şube"; types 1, 2; banks 1, 2. Items:
//   10 "Nakit"   TIPI 1, type 1, bank 1
//   20 "Kredi"   TIPI 2, type 2, bank 2
//   30 "Silinen" TIPI 1, type 1, bank 1 (deleted after its line was written)
// Records (id, date, register): 1 05.03.2024 Merkez, 2 20.03.2024 Şube, 3 02.04.2024 Merkez.
// Lines (id, record, item, amount, own TIPI):
//   101 1 10  100,00 1     102 1 20  100,00 2     103 1 20  100,00 NULL
//   104 1 10  NULL   2     105 2 10   50,25 1     106 2 30   70,00 1
//   107 3 20   12,00 2
// After the lines were written, item 10 "Nakit" changed its type from 1 to 2.
void TestReportQuery::initTestCase() {
    // The company database lives in a temporary folder kept for the whole run.
    folder_ = std::make_unique<test::TempDbFolder>();
    folder_->addCompany("DEMO", "DEMO");
    db_ = std::make_unique<test::TestDb>(folder_->companyFile("DEMO"));
    test::TestDb& d = *db_;
    d.exec("insert into TBL_KASA (ID, KASA) values (1, 'Merkez')");
    d.exec("insert into TBL_KASA (ID, KASA) values (2, 'Şube')");
    d.exec("insert into TBL_TUR_TANIM (ID, TUR) values (1, 'Gelir')");
    d.exec("insert into TBL_TUR_TANIM (ID, TUR) values (2, 'Gider')");
    d.exec("insert into TBL_BANKA_TANIM (ID, BANKA) values (1, 'Banka A')");
    d.exec("insert into TBL_BANKA_TANIM (ID, BANKA) values (2, 'Banka B')");
    const char* items[] = {
        "insert into TBL_GELIR_GIDER (ID, ACIKLAMA, TIPI, TURU_ID, BANKA_ID, AKTIF, SIRA) "
        "values (10, 'Nakit', 1, 1, 1, 1, 1)",
        "insert into TBL_GELIR_GIDER (ID, ACIKLAMA, TIPI, TURU_ID, BANKA_ID, AKTIF, SIRA) "
        "values (20, 'Kredi', 2, 2, 2, 1, 2)",
        "insert into TBL_GELIR_GIDER (ID, ACIKLAMA, TIPI, TURU_ID, BANKA_ID, AKTIF, SIRA) "
        "values (30, 'Silinen', 1, 1, 1, 1, 3)",
    };
    for (const char* sql : items) d.exec(sql);
    d.exec(
        "insert into TBL_GUNSONU (ID, TARIH, KASA_ID, EKLEYEN) values (1, '2024-03-05', 1, 'A')");
    d.exec(
        "insert into TBL_GUNSONU (ID, TARIH, KASA_ID, EKLEYEN) values (2, '2024-03-20', 2, 'A')");
    d.exec(
        "insert into TBL_GUNSONU (ID, TARIH, KASA_ID, EKLEYEN) values (3, '2024-04-02', 1, 'A')");
    const char* lines[] = {
        "(101, 1, 10, 100.00, 1)", "(102, 1, 20, 100.00, 2)", "(103, 1, 20, 100.00, NULL)",
        "(104, 1, 10, NULL, 2)",   "(105, 2, 10, 50.25, 1)",  "(106, 2, 30, 70.00, 1)",
        "(107, 3, 20, 12.00, 2)",
    };
    for (const char* values : lines)
        d.exec(QStringLiteral("insert into TBL_GUNSONU_DETAY (ID, GUNSONU_ID, GELIR_GIDER_ID, "
                              "TUTAR, TIPI) values ") +
               QLatin1String(values));
    d.exec("update TBL_GELIR_GIDER set TURU_ID = 2 where ID = 10");
    d.exec("delete from TBL_GELIR_GIDER where ID = 30");
    // The rows are committed before any test selects them.
    d.commit();
}

QList<QList<db::Value>> TestReportQuery::select(const QDate& first, const QDate& last,
                                                const FilterIds& f) {
    const report::ReportStatement s = report::reportStatement(first, last, f);
    return db_->rows(s.text(), paramsOf(s));
}

// TIPI 1 keeps the amount; 2 and an empty TIPI negate it; an empty amount stays empty. Rows come
// by date, then line id, with the select list's columns.
void TestReportQuery::signedAmounts() {
    // Empty dates and filters give invalid dates and no conditions, so every line is selected.
    const report::ReportStatement s = report::reportStatement({}, {}, {});
    QCOMPARE(db_->columns(s.text()), (QStringList{"TUTAR", "NOTLAR", "ACIKLAMA", "EKLEYEN", "TARIH",
                                                  "GUNSONU_NOT", "KASA", "TOPLAM"}));
    const auto rows = select({}, {}, {});
    QCOMPARE(rows.size(), 7);
    // Traced through the case: 101 TIPI 1 keeps 100,00; 102 TIPI 2 and 103 with a NULL TIPI fall
    // to the else branch and become -100,00; 104's NULL amount times -1 stays NULL; 105 gives
    // 50,25; 106 gives 70,00 because TIPI is the line's own, not the gone item's; 107 gives
    // -12,00.
    const db::Value expected[] = {
        db::Value::money(10000), db::Value::money(-10000), db::Value::money(-10000), db::Value(),
        db::Value::money(5025),  db::Value::money(7000),   db::Value::money(-1200)};
    for (int i = 0; i < 7; ++i) QCOMPARE(rows[i][0], expected[i]);
    // Column 6 is KASA; rows 0 and 4 are the first lines of records 1 and 2.
    QCOMPARE(rows[0][6], db::Value("Merkez"));
    QCOMPARE(rows[4][6], db::Value("Şube"));
    // The stored total of record 1: 100 - 100 - 100 (the empty amount adds nothing).
    QCOMPARE(rows[0][7], db::Value::money(-10000));
}

void TestReportQuery::filters_data() {
    QTest::addColumn<FilterIds>("filters");
    QTest::addColumn<QList<int>>("amounts");  // the signed amounts selected, in cents, in order

    QTest::newRow("none: the gone item's line too")
        << FilterIds{} << QList<int>{10000, -10000, -10000, 0, 5025, 7000, -1200};
    QTest::newRow("register 2") << ids({2}) << QList<int>{5025, 7000};
    QTest::newRow("registers 1,2")
        << ids({1, 2}) << QList<int>{10000, -10000, -10000, 0, 5025, 7000, -1200};
    // Item 10 now has type 2: its lines follow the item's present type.
    QTest::newRow("type 2: present type")
        << ids({}, {2}) << QList<int>{10000, -10000, -10000, 0, 5025, -1200};
    // Item 10 moved to type 2, and the gone item's line has no TURU_ID, so the type 1 condition
    // matches nothing.
    QTest::newRow("type 1: nothing left") << ids({}, {1}) << QList<int>{};
    QTest::newRow("bank 1: gone item left out") << ids({}, {}, {1}) << QList<int>{10000, 0, 5025};
    QTest::newRow("item 20") << ids({}, {}, {}, {20}) << QList<int>{-10000, -10000, -1200};
    QTest::newRow("gone item's id") << ids({}, {}, {}, {30}) << QList<int>{};
    // Both conditions must hold: record 1's lines with item 10, that is 101 and 104.
    QTest::newRow("register and item") << ids({1}, {}, {}, {10}) << QList<int>{10000, 0};
}

void TestReportQuery::filters() {
    QFETCH(FilterIds, filters);
    QFETCH(QList<int>, amounts);
    QList<int> got;
    // Collects only the signed amount in column 0, in statement order.
    for (const auto& row : select({}, {}, filters)) got << int(row[0].toCents());
    QCOMPARE(got, amounts);
}

void TestReportQuery::dateRange_data() {
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<int>("rows");
    QTest::newRow("March") << QDate(2024, 3, 1) << QDate(2024, 3, 31) << 6;
    QTest::newRow("one day, both ends inclusive") << QDate(2024, 3, 20) << QDate(2024, 3, 20) << 2;
    QTest::newRow("April") << QDate(2024, 4, 1) << QDate(2024, 4, 30) << 1;
    // The condition is still written but no date satisfies it.
    QTest::newRow("first after last") << QDate(2024, 3, 31) << QDate(2024, 3, 1) << 0;
    // Without a last day the date condition is dropped, so the first day of April filters nothing
    // and all seven lines come back.
    QTest::newRow("no last day: every date") << QDate(2024, 4, 1) << QDate() << 7;
}

void TestReportQuery::dateRange() {
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(int, rows);
    QCOMPARE(select(first, last, {}).size(), rows);
}

// These tests need no widgets, so they run without a GUI application.
QTEST_GUILESS_MAIN(TestReportQuery)
#include "tst_reportquery.moc"
