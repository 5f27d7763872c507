// The pivot engine on small sets of report rows held in memory, and once on rows read from a
// real company database through a dataset.

#include <QTest>

#include "db/connection.h"
#include "db/dataset.h"
#include "db/transaction.h"
#include "pivot/pivot.h"
#include "pivot/source.h"
#include "support/dbfixture.h"

using namespace lumora;
using db::Value;
using pivot::Pivot;

namespace {

// Column names in the order source() fills each row: amount, line note, item, adder, date, record
// note, register, record total.
const QStringList kColumns = {"TUTAR", "notlar",      "aciklama", "EKLEYEN",
                              "tarih", "gunsonu_not", "kasa",     "toplam"};

// One report row; an amount of INT64_MIN stands for an empty one.
struct Row {
    QDate date;
    QString kasa;
    QString item;
    // An amount equal to kEmpty becomes an empty Value rather than money, so a line can take part
    // in its group without adding to any sum.
    int64_t cents;
    // A null QString gives an empty Value, while QString("") gives a text value of empty text; the
    // notes tests depend on this difference.
    QString note = {};
    QString recordNote = {};
    QString adder = QStringLiteral("Ayşe");
    // Always stored as money, even when zero; it is never empty.
    int64_t total = 0;
};
// INT64_MIN marks the empty amount, so no amount a test uses can be mistaken for it.
constexpr int64_t kEmpty = INT64_MIN;

// Builds a memory source with one source row per Row, with values laid out in kColumns order. A
// null text or an invalid date becomes an empty Value.
pivot::MemorySource source(const QList<Row>& rows) {
    pivot::MemorySource s(kColumns);
    for (const Row& r : rows) {
        // Keeps null and empty text apart: QString() maps to Value(), and "" maps to a text value.
        auto text = [](const QString& t) { return t.isNull() ? Value() : Value(t); };
        s.addRow({r.cents == kEmpty ? Value() : Value::money(r.cents), text(r.note), text(r.item),
                  text(r.adder), r.date.isValid() ? Value(r.date) : Value(), text(r.recordNote),
                  text(r.kasa), Value::money(r.total)});
    }
    return s;
}

// Field indices returned by addField, so tests can refer to fields after they are moved or shown.
struct Fields {
    int date, kasa, recordNote, adder, total, item, amount, notes;
};

// The report's arrangement: date, cash register, record note and adder nested in the rows
// (the record total hidden), items across, amount and notes in every cell.
Fields configure(Pivot& p, bool allRowFields = false) {
    using pivot::Area;
    // Each addField takes the name, the source column, the caption, the area and the position
    // within the area. It may also take visibility, summary and display. The index it returns is
    // kept in Fields.
    Fields f{};
    f.date = p.addField({"date", "TARIH", "İşlem Tarihi", Area::Row, 0});
    f.kasa = p.addField({"kasa", "KASA", "Kasa", Area::Row, 1});
    // When allRowFields is false, the record note and the adder are hidden. The default layout
    // then has two row levels: date and register.
    f.recordNote =
        p.addField({"recordNote", "gunsonu_not", "Gün Sonu Açıklama", Area::Row, 2, allRowFields});
    f.adder = p.addField({"adder", "EKLEYEN", "Kaydı Ekleyen", Area::Row, 3, allRowFields});
    // A hidden row field. When shown, its values group the lines and display in the money format.
    f.total = p.addField({"total", "toplam", "Gün Sonu Toplam", Area::Row, 4, false,
                          pivot::Summary::Sum, pivot::Display::Money});
    f.item = p.addField({"item", "ACIKLAMA", "Açıklama", Area::Column, 0});
    // No summary is given, and the amount cells sum their lines in every test.
    f.amount = p.addField({"amount", "Tutar", "Tutar", Area::Data, 0});
    // Uses the custom summary set below rather than a built-in one.
    f.notes =
        p.addField({"notes", "notlar", "Notlar", Area::Data, 1, true, pivot::Summary::Custom});
    // The report's notes: the note of the cell's first line, never in the grand-total row.
    p.setCustomSummary([](const pivot::CellInfo& c) -> std::optional<QString> {
        // The value of the cell's lowest source row. In notesSummaryTakesLowestRow, the date
        // total's note comes from row 0 even though that row's register sorts last.
        const Value note = c.firstValue();
        // A note of empty text is not null, so it is returned and shown as an empty cell value.
        if (c.grandTotalRow || note.isNull()) return std::nullopt;
        return note.toText();
    });
    return f;
}

// Every line as "header|header|... = cell|cell|...".
QStringList dump(const Pivot& p) {
    // Row headers are blank on the later lines of a group. The total line's header is "<value>
    // Total", and the grand-total line's header is "Genel Toplam".
    QStringList out;
    for (int l = 0; l < p.lineCount(); ++l) {
        QStringList head, cells;
        // One header for each visible row level, so hiding or showing a row field changes the
        // number of '|' separators before " = ".
        for (int k = 0; k < p.rowLevelCount(); ++k) head << p.rowHeaderText(l, k);
        // Cells run in column order: for each column value, the amount and then the notes. The
        // grand-total pair comes last when present.
        for (int c = 0; c < p.columnCount(); ++c) cells << p.cellText(l, c);
        out << head.join(u'|') + QStringLiteral(" = ") + cells.join(u'|');
    }
    return out;
}

// Each data column as "<column value>/<data field caption>", for example "Nakit/Tutar".
QStringList columnHeads(const Pivot& p) {
    QStringList out;
    for (int c = 0; c < p.columnCount(); ++c)
        out << p.columnHeaderText(c) + u'/' + p.field(p.column(c).dataField).caption;
    return out;
}

// The distinct column values in display order. The grand-total column is not among them.
QStringList columnValues(const Pivot& p) {
    QStringList out;
    for (int v = 0; v < p.columnValueCount(); ++v) out << p.columnValueText(v);
    return out;
}

// Dumps format these dates as "01.03.2024" and "02.03.2024".
const QDate d1(2024, 3, 1), d2(2024, 3, 2);

using Ranks = QHash<QString, int>;

}  // namespace

class TestPivot : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void columnsFollowRank_data();
    void columnsFollowRank();
    void ranksChangeBetweenBuilds();
    void rowsOfOneCellAdd();
    void notesSummaryTakesLowestRow();
    void totalsAndGrandTotals_data();
    void totalsAndGrandTotals();
    void defaultCompare_data();
    void defaultCompare();
    void groupsAreDistinctValuesInPlainOrder();
    void collapseAndExpand();
    void reversingARowField();
    void showingTheHiddenField();
    void compareIsCalledPerDistinctValue();
    void datasetRowsReadLikeValues();
    void builtElsewhereAndSwapped();
    void columnFieldsNest();
    void itemRankFollowsTheField_data();
    void itemRankFollowsTheField();
};

// Rows of one item column with ranks, and the item order those ranks must give.
void TestPivot::columnsFollowRank_data() {
    QTest::addColumn<Ranks>("ranks");
    QTest::addColumn<QStringList>("expected");
    // Items Zeytin, Ayran, Muz, ayran.
    QTest::newRow("rank against the alphabet")
        << Ranks{{"Zeytin", 1}, {"Ayran", 2}, {"Muz", 3}, {"ayran", 4}}
        << QStringList{"Zeytin", "Ayran", "Muz", "ayran"};
    // Ranks 0, 1, 1 and 5 put "ayran" first and "Ayran" last. "Muz" and "Zeytin" tie at 1 and fall
    // back to text order.
    QTest::newRow("equal ranks side by side in text order")
        << Ranks{{"Zeytin", 1}, {"Ayran", 5}, {"Muz", 1}, {"ayran", 0}}
        << QStringList{"ayran", "Muz", "Zeytin", "Ayran"};
    // No compare is installed, so defaultCompare orders the items. Upper case sorts before lower
    // case, so "ayran" comes after "Zeytin".
    QTest::newRow("no ranks: plain text order")
        << Ranks{} << QStringList{"Ayran", "Muz", "Zeytin", "ayran"};
}

// One date and one register, four items in the same line. Only the order of the item columns
// varies between data rows.
void TestPivot::columnsFollowRank() {
    QFETCH(Ranks, ranks);
    QFETCH(QStringList, expected);
    auto src = source({{d1, "K", "Zeytin", 100},
                       {d1, "K", "Ayran", 200},
                       {d1, "K", "Muz", 300},
                       {d1, "K", "ayran", 400}});
    Pivot p;
    const Fields f = configure(p);
    // With an empty rank table the pivot keeps its default compare, which the "no ranks" data row
    // needs.
    if (!ranks.isEmpty())
        p.setCompare([&](int field, const Value& a, const Value& b) {
            // Only the item field is ranked; every other field keeps the default order.
            if (field != f.item) return pivot::defaultCompare(a, b);
            // Rank difference as the compare result. An item missing from the table has rank 0, so
            // it sorts before rank 1.
            return ranks.value(a.toText()) - ranks.value(b.toText());
        });
    p.setSource(&src);
    p.build();
    QCOMPARE(columnValues(p), expected);
    // Every cell sits under its own item whatever the order.
    QStringList amounts;
    // Each item has two data columns, amount then notes, so item v's amount sits at column v * 2.
    for (int v = 0; v < p.columnValueCount(); ++v) amounts << p.cellText(0, v * 2);
    QStringList want;
    const QHash<QString, QString> byItem{
        {"Zeytin", "1,00"}, {"Ayran", "2,00"}, {"Muz", "3,00"}, {"ayran", "4,00"}};
    for (const QString& item : expected) want << byItem.value(item);
    QCOMPARE(amounts, want);
}

// The compare captures the rank table by reference, and each build sorts again through it.
// Changing the table between builds therefore reorders the columns.
void TestPivot::ranksChangeBetweenBuilds() {
    auto src = source({{d1, "K", "Nakit", 100}, {d1, "K", "Banka", 200}});
    Pivot p;
    const Fields f = configure(p);
    QHash<QString, int> rank{{"Nakit", 1}, {"Banka", 2}};
    p.setCompare([&](int field, const Value& a, const Value& b) {
        if (field != f.item) return pivot::defaultCompare(a, b);
        return rank.value(a.toText()) - rank.value(b.toText());
    });
    p.setSource(&src);
    p.build();
    QCOMPARE(columnValues(p), QStringList({"Nakit", "Banka"}));
    // Nakit now ranks 3 and Banka 2, so Banka comes first.
    rank = {{"Nakit", 3}, {"Banka", 2}};
    p.build();
    QCOMPARE(columnValues(p), QStringList({"Banka", "Nakit"}));
    QCOMPARE(columnHeads(p),
             QStringList({"Banka/Tutar", "Banka/Notlar", "Nakit/Tutar", "Nakit/Notlar",
                          "Genel Toplam/Tutar", "Genel Toplam/Notlar"}));
    // One date and one register give a single line with no totals. The pairs are Banka 2,00, Nakit
    // 1,00 and the grand total 3,00; every note is empty.
    QCOMPARE(dump(p), QStringList{"01.03.2024|K = 2,00||1,00||3,00|"});
}

// Four row levels are shown, so records group by date, register, record note and adder.
void TestPivot::rowsOfOneCellAdd() {
    // Two records of the same day, register, note and adder are one row; their lines add up,
    // also when another register's line lies between them.
    auto src = source({{d1, "K", "Nakit", 150050, "önce", "not", "Ali"},
                       {d1, "L", "Nakit", 7, {}, "not", "Ali"},
                       {d1, "K", "Nakit", -50, "sonra", "not", "Ali"},
                       {d1, "K", "Nakit", kEmpty, {}, "not", "Ali"},
                       {d1, "K", "Kart", kEmpty, {}, "not", "Ali"}});
    Pivot p;
    // allRowFields makes the record note and the adder visible row levels.
    configure(p, true);
    p.setSource(&src);
    p.build();
    // Kart gets a column even though its only line has no amount.
    QCOMPARE(columnValues(p), QStringList({"Kart", "Nakit"}));
    const pivot::CellInfo nakit = p.cellInfo(0, 2);
    QCOMPARE(nakit.rowCount, 3);
    QCOMPARE(nakit.firstRow, 0);
    // 150050 + (-50) = 150000 cents. The empty amount adds nothing.
    QCOMPARE(nakit.value, pivot::CellValue::ofCents(150000));
    // Lines without an amount give a cell without a value; the grand total counts only amounts.
    QCOMPARE(dump(p), QStringList({
                          "01.03.2024|K|not|Ali = ||1.500,00|önce|1.500,00|önce",
                          "|L|not|Ali = ||0,07||0,07|",
                          "01.03.2024 Total||| = ||1.500,07|önce|1.500,07|önce",
                      }));
}

// Five lines over two dates. Register B is listed first in the source but sorts after A.
void TestPivot::notesSummaryTakesLowestRow() {
    // Register B's line comes first in the rows but B sorts after A.
    auto src = source({{d1, "B", "Nakit", 100, "ilk"},
                       {d1, "A", "Nakit", 200, "ikinci"},
                       {d1, "A", "Kart", 300},
                       {d2, "A", "Nakit", 400, QString("")},
                       {d2, "A", "Kart", 500, "kart notu"}});
    Pivot p;
    configure(p);
    p.setSource(&src);
    p.build();
    QCOMPARE(columnValues(p), QStringList({"Kart", "Nakit"}));
    // The date total's Nakit note is "ilk" because source row 0 is the lowest of that cell's rows.
    // The grand-total row never gets a note. On 02.03 the grand column's note is the empty text of
    // row 3.
    QCOMPARE(dump(p), QStringList({
                          "01.03.2024|A = 3,00||2,00|ikinci|5,00|ikinci",
                          "|B = ||1,00|ilk|1,00|ilk",
                          "01.03.2024 Total| = 3,00||3,00|ilk|6,00|ilk",
                          "02.03.2024|A = 5,00|kart notu|4,00||9,00|",
                          "Genel Toplam| = 8,00||7,00||15,00|",
                      }));
    // A note of empty text is a value; a line without a note gives none.
    QCOMPARE(p.cell(3, 3), pivot::CellValue::ofText(QString("")));
    // Column 1 is Kart notes on A's line; its only row has a null note.
    QCOMPARE(p.cell(0, 1), pivot::CellValue());
}

// The rules under test: a total line comes after a group of two or more, a grand-total row appears
// only for two or more dates, and a grand-total column appears only for two or more items.
void TestPivot::totalsAndGrandTotals_data() {
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("heads");
    QTest::newRow("one date, one register, one item: no totals at all")
        << QList<Row>{{d1, "A", "Nakit", 100}} << QStringList{"01.03.2024|A = 1,00|"}
        << QStringList{"Nakit/Tutar", "Nakit/Notlar"};
    // Two registers under one date give a date total. One date gives no grand-total row.
    QTest::newRow("one date with two registers: a date total, no grand-total row")
        << QList<Row>{{d1, "A", "Nakit", 100}, {d1, "B", "Nakit", 200}}
        << QStringList{"01.03.2024|A = 1,00|", "|B = 2,00|", "01.03.2024 Total| = 3,00|"}
        << QStringList{"Nakit/Tutar", "Nakit/Notlar"};
    // Each date has a single register, so no date total appears. Two dates give the grand-total
    // row.
    QTest::newRow("two dates with one register each: a grand-total row, no date totals")
        << QList<Row>{{d1, "A", "Nakit", 100}, {d2, "A", "Nakit", 200}}
        << QStringList{"01.03.2024|A = 1,00|", "02.03.2024|A = 2,00|", "Genel Toplam| = 3,00|"}
        << QStringList{"Nakit/Tutar", "Nakit/Notlar"};
    // Kart -2,50 sorts before Nakit 1,00. The grand-total column adds them: -250 + 100 = -150
    // cents.
    QTest::newRow("two items: a grand-total column")
        << QList<Row>{{d1, "A", "Nakit", 100}, {d1, "A", "Kart", -250}}
        << QStringList{"01.03.2024|A = -2,50||1,00||-1,50|"}
        << QStringList{"Kart/Tutar",   "Kart/Notlar",        "Nakit/Tutar",
                       "Nakit/Notlar", "Genel Toplam/Tutar", "Genel Toplam/Notlar"};
    // With an empty source the pivot builds no lines and no columns.
    QTest::newRow("no rows: no lines, no columns")
        << QList<Row>{} << QStringList{} << QStringList{};
}

void TestPivot::totalsAndGrandTotals() {
    QFETCH(QList<Row>, rows);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, heads);
    auto src = source(rows);
    Pivot p;
    configure(p);
    p.setSource(&src);
    p.build();
    QCOMPARE(dump(p), lines);
    QCOMPARE(columnHeads(p), heads);
}

// Each row gives the exact result of defaultCompare(a, b): -1, 0 or 1.
void TestPivot::defaultCompare_data() {
    QTest::addColumn<Value>("a");
    QTest::addColumn<Value>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("Ç after M") << Value("Çorum") << Value("Merkez") << 1;
    // "İ" (U+0130) sorts after every ASCII letter, so "İzmir" comes after "zz".
    QTest::newRow("Ş and İ after z") << Value("İzmir") << Value("zz") << 1;
    QTest::newRow("lower case after upper case") << Value("a") << Value("Z") << 1;
    QTest::newRow("case distinct") << Value("abc") << Value("ABC") << 1;
    // U+1F600 is compared as a code point above U+FFFD. Its leading UTF-16 unit, 0xD83D, is below
    // 0xFFFD, so a comparison by UTF-16 units would put it first.
    QTest::newRow("code points beyond U+FFFF last") << Value("\U0001F600") << Value("\uFFFD") << 1;
    QTest::newRow("equal texts") << Value("Kasa") << Value("Kasa") << 0;
    // An empty Value sorts before everything, including text of zero length.
    QTest::newRow("empty first") << Value() << Value("") << -1;
    QTest::newRow("empty before a date") << Value() << Value(d1) << -1;
    QTest::newRow("two empties equal") << Value() << Value() << 0;
    QTest::newRow("dates chronological") << Value(QDate(2023, 12, 31)) << Value(d1) << -1;
    QTest::newRow("numbers numerically") << Value::money(900) << Value::money(1000) << -1;
    QTest::newRow("negative amounts") << Value::money(-5) << Value::money(3) << -1;
    // The integer 2 is compared as 2 whole units against 1,50, so it is greater.
    QTest::newRow("integer against amount") << Value(2) << Value::money(150) << 1;
}

// Checks each data row in both argument orders. The swapped call must give exactly the negated
// result.
void TestPivot::defaultCompare() {
    QFETCH(Value, a);
    QFETCH(Value, b);
    QFETCH(int, expected);
    QCOMPARE(pivot::defaultCompare(a, b), expected);
    QCOMPARE(pivot::defaultCompare(b, a), -expected);
}

// Registers that differ only in case, a null register and an undated row, under one item.
void TestPivot::groupsAreDistinctValuesInPlainOrder() {
    auto src = source({{d1, "merkez", "Nakit", 1},
                       {d1, "Merkez", "Nakit", 2},
                       {d1, "Çarşı", "Nakit", 4},
                       {d1, QString(), "Nakit", 8},
                       {d1, "Merkez", "Nakit", 16},
                       {QDate(), "Merkez", "Nakit", 32}});
    Pivot p;
    configure(p);
    p.setSource(&src);
    p.build();
    // The undated row's group sorts first, with a blank date header. Within 01.03 the null
    // register comes first, then "Merkez" (2 + 16 = 18), "merkez" and "Çarşı". The date total is
    // 31 cents, and the grand total adds the undated 32 to make 63.
    QCOMPARE(dump(p), QStringList({
                          "|Merkez = 0,32|",
                          "01.03.2024| = 0,08|",
                          "|Merkez = 0,18|",
                          "|merkez = 0,01|",
                          "|Çarşı = 0,04|",
                          "01.03.2024 Total| = 0,31|",
                          "Genel Toplam| = 0,63|",
                      }));
}

// Two dates with two registers each. The layout is A, B and a total per date, plus a grand-total
// line: 7 lines.
void TestPivot::collapseAndExpand() {
    auto src = source({{d1, "A", "Nakit", 100, "a"},
                       {d1, "B", "Nakit", 200},
                       {d2, "A", "Nakit", 400},
                       {d2, "B", "Nakit", 800}});
    Pivot p;
    configure(p);
    p.setSource(&src);
    p.build();
    QCOMPARE(p.lineCount(), 7);
    const int first = p.line(0).node;
    const int date1 = p.nodeParent(first);
    QVERIFY(p.isExpandable(date1));
    QVERIFY(!p.isExpandable(first));  // the innermost level has no sub-rows
    // What a view is told before the change: 3 lines expanded, 1 collapsed.
    QCOMPARE(p.linesWhen(date1, false), 1);
    QCOMPARE(p.linesWhen(date1, true), 3);

    // Collapsing rebuilds the line list without a new build.
    p.setExpanded(date1, false);
    // The collapsed date's one line carries its total 3,00 and the note "a" from its first row.
    // The separate total line is gone.
    QCOMPARE(dump(p), QStringList({
                          "01.03.2024| = 3,00|a",
                          "02.03.2024|A = 4,00|",
                          "|B = 8,00|",
                          "02.03.2024 Total| = 12,00|",
                          "Genel Toplam| = 15,00|",
                      }));
    QCOMPARE(p.line(0).kind, Pivot::LineKind::Group);
    // The group line's cell is a total over the date's two source rows.
    const pivot::CellInfo group = p.cellInfo(0, 0);
    QVERIFY(group.total);
    QCOMPARE(group.rowCount, 2);
    QCOMPARE(p.rowHeader(0, 0).expandable, true);
    QCOMPARE(p.rowHeader(0, 0).expanded, false);
    QCOMPARE(p.firstLine(date1), 0);
    QCOMPARE(p.lineCount(date1), 1);

    // Every date collapses to one line, and the grand-total line stays.
    p.collapseAll();
    QCOMPARE(dump(p), QStringList({"01.03.2024| = 3,00|a", "02.03.2024| = 12,00|",
                                   "Genel Toplam| = 15,00|"}));
    p.expandAll();
    QCOMPARE(p.lineCount(), 7);
    QCOMPARE(p.lineCount(date1), 3);
    // A new build expands everything again.
    p.setExpanded(date1, false);
    p.build();
    QCOMPARE(p.lineCount(), 7);
}

// Three lines over two dates and two items. Each reversal below takes effect without a call to
// build.
void TestPivot::reversingARowField() {
    auto src = source({{d1, "A", "Nakit", 100}, {d1, "B", "Kart", 200}, {d2, "C", "Nakit", 400}});
    Pivot p;
    const Fields f = configure(p);
    p.setSource(&src);
    p.build();
    // Descending registers put B before A within 01.03. The totals do not move.
    p.reverseSortOrder(f.kasa);
    QCOMPARE(dump(p), QStringList({
                          "01.03.2024|B = 2,00||||2,00|",
                          "|A = ||1,00||1,00|",
                          "01.03.2024 Total| = 2,00||1,00||3,00|",
                          "02.03.2024|C = ||4,00||4,00|",
                          "Genel Toplam| = 2,00||5,00||7,00|",
                      }));
    p.reverseSortOrder(f.date);
    QCOMPARE(p.rowHeaderText(0, 0), QStringLiteral("02.03.2024"));
    // Reversing a row field leaves the column order alone.
    QCOMPARE(columnValues(p), QStringList({"Kart", "Nakit"}));
    p.reverseSortOrder(f.item);
    QCOMPARE(columnValues(p), QStringList({"Nakit", "Kart"}));
    QCOMPARE(p.cellText(0, 0), QStringLiteral("4,00"));
    QCOMPARE(p.field(f.kasa).sortOrder, pivot::SortOrder::Descending);
}

// The record totals differ per register, and register A's two lines share 123450.
void TestPivot::showingTheHiddenField() {
    auto src = source({{d1, "A", "Nakit", 100, {}, {}, "Ali", 123450},
                       {d1, "A", "Kart", 200, {}, {}, "Ali", 123450},
                       {d1, "B", "Nakit", 400, {}, {}, "Ali", -500},
                       {d2, "A", "Nakit", 800, {}, {}, "Ali", 800}});
    Pivot p;
    const Fields f = configure(p);
    p.setSource(&src);
    p.build();
    QCOMPARE(p.rowLevelCount(), 2);
    p.setExpanded(p.nodeParent(p.line(3).node), false);

    // The total is at row position 4, behind the hidden record note and adder, so it becomes the
    // third and innermost visible level.
    p.setFieldVisible(f.total, true);
    QCOMPARE(p.rowLevelCount(), 3);
    QCOMPARE(p.rowField(2), f.total);
    // Record totals in the money format, one trailing blank; the collapsed date stays so.
    QCOMPARE(dump(p), QStringList({
                          "01.03.2024|A|1.234,50  = 2,00||1,00||3,00|",
                          "|B|-5,00  = ||4,00||4,00|",
                          "01.03.2024 Total|| = 2,00||5,00||7,00|",
                          "02.03.2024|| = ||8,00||8,00|",
                          "Genel Toplam|| = 2,00||13,00||15,00|",
                      }));
    QVERIFY(p.isExpanded(p.nodeParent(p.nodeParent(p.line(0).node))));

    p.setFieldVisible(f.total, false);
    QCOMPARE(p.rowLevelCount(), 2);
    // The five lines are A, B, the date total, the still-collapsed 02.03 and the grand total.
    QCOMPARE(p.lineCount(), 5);
    // Moving it in front of the registers nests the registers under it.
    p.setFieldVisible(f.total, true);
    // Position 1 places the total between date and register, so register becomes the third level.
    p.moveField(f.total, pivot::Area::Row, 1);
    QCOMPARE(p.rowField(1), f.total);
    QCOMPARE(p.rowField(2), f.kasa);
}

// The test checks that sorting compares distinct values, not source rows.
void TestPivot::compareIsCalledPerDistinctValue() {
    QList<Row> rows;
    const QStringList items{"Nakit", "Kart", "Havale", "Çek", "Gider"};
    // 40 days times 5 registers times 5 items gives 1,000 rows.
    for (int day = 0; day < 40; ++day)
        for (int k = 0; k < 5; ++k)
            for (const QString& item : items)
                rows.append({d1.addDays(day), QString::number(k), item, 1});
    auto src = source(rows);
    Pivot p;
    configure(p);
    int64_t itemCalls = 0;
    p.setCompare([&](int field, const Value& a, const Value& b) {
        // Counts only comparisons made for the item field, found by its name.
        if (p.field(field).name == QLatin1String("item")) ++itemCalls;
        return pivot::defaultCompare(a, b);
    });
    p.setSource(&src);
    p.build();
    // Each date has 5 register lines and a total line, 6 per date. Add one grand-total line.
    QCOMPARE(p.lineCount(), 40 * 6 + 1);
    // 1,000 rows; sorting 5 items takes a handful of comparisons, 40 dates a few hundred.
    QVERIFY2(itemCalls <= 10, qPrintable(QString::number(itemCalls)));
    QVERIFY2(p.compareCalls() < 400, qPrintable(QString::number(p.compareCalls())));
}

// The dataset's packed rows are read without building values; the result must equal the one
// from the same rows as values.
void TestPivot::datasetRowsReadLikeValues() {
    // A company database in a temporary folder, filled below and then read back through a report
    // dataset.
    test::TempDbFolder folder;
    folder.addCompany(QStringLiteral("A"), QStringLiteral("A"));
    {
        // The inserts run and commit in their own scope before the report's connection opens.
        test::TestDb setup(folder.companyFile(QStringLiteral("A")));
        setup.exec("INSERT INTO TBL_KASA(ID, KASA) VALUES (1, 'Merkez')");
        setup.exec("INSERT INTO TBL_KASA(ID, KASA) VALUES (2, 'Çarşı')");
        setup.exec(
            "INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, SIRA) VALUES (1, 'Nakit', 1, 1)");
        setup.exec(
            "INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, SIRA) VALUES (2, 'Gider', 2, 2)");
        // Record 2 has a null note, so its record-note header is blank.
        const QList<std::tuple<int, QDate, int, QString>> headers{
            {1, d1, 1, "ilk"}, {2, d1, 2, {}}, {3, d2, 1, "ikinci gün"}};
        for (const auto& [id, date, kasa, note] : headers)
            setup.exec(
                "INSERT INTO TBL_GUNSONU(ID, TARIH, KASA_ID, ACIKLAMA, EKLEYEN) "
                "VALUES (:ID, :T, :K, :A, 'Ayşe Yılmaz')",
                {{"ID", id},
                 {"T", date},
                 {"K", kasa},
                 {"A", note.isNull() ? Value() : Value(note)}});
        const QList<std::tuple<int, int, int, Value, int, QString>> lines{
            {1, 1, 1, Value::money(150050), 1, "şube"},
            {2, 1, 2, Value::money(2500), 2, {}},
            {3, 2, 1, Value(), 1, {}},
            {4, 2, 2, Value::money(100), 2, "x"},
            {5, 3, 1, Value::money(99), 1, {}},
            {6, 3, 2, Value::money(1), 7, "y"}};
        for (const auto& [id, header, item, amount, type, note] : lines)
            setup.exec(
                "INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, GELIR_GIDER_ID, TUTAR, TIPI, "
                "NOTLAR) VALUES (:ID, :G, :I, :TUTAR, :TIPI, :N)",
                {{"ID", id},
                 {"G", header},
                 {"I", item},
                 {"TUTAR", amount},
                 {"TIPI", type},
                 {"N", note.isNull() ? Value() : Value(note)}});
        setup.commit();
    }
    db::Connection conn;
    conn.setDatabaseName(folder.companyFile(QStringLiteral("A")));
    conn.setUserName(test::dbUser());
    conn.setPassword(test::dbPassword());
    conn.open();
    db::Transaction tr(conn);
    db::Dataset report(tr, QStringLiteral("Tbl_Rapor"));
    // The amount is kept for type 1 and negated for every other type. The aliases give the column
    // order of kColumns, so configure's field names match.
    report.setSelectSql(QStringLiteral(
        "select case when tbl_gunsonu_detay.TIPI = 1 then tbl_gunsonu_detay.tutar else "
        "(tbl_gunsonu_detay.tutar*-1) end AS TUTAR, tbl_gunsonu_detay.notlar, "
        "tbl_gelir_gider.aciklama, tbl_gunsonu.EKLEYEN, tbl_gunsonu.tarih, "
        "tbl_gunsonu.aciklama as gunsonu_not, tbl_kasa.kasa, tbl_gunsonu.toplam "
        "from tbl_gunsonu_detay left join tbl_gunsonu on (tbl_gunsonu_detay.gunsonu_id = "
        "tbl_gunsonu.id) left join tbl_gelir_gider on (tbl_gunsonu_detay.gelir_gider_id = "
        "tbl_gelir_gider.id) left join tbl_kasa on (tbl_gunsonu.kasa_id = tbl_kasa.id) where 1=1 "
        "ORDER BY tbl_gunsonu.TARIH,tbl_gunsonu_detay.id "));
    report.open();
    // The left joins keep all six detail lines, including the one without an amount.
    QCOMPARE(report.rowCount(), 6);

    // Reads the dataset's rows directly. fromValues gets the same rows copied value by value under
    // the dataset's own field names.
    pivot::DatasetSource fromDataset(report);
    pivot::MemorySource fromValues(report.fieldNames());
    for (int r = 0; r < report.rowCount(); ++r) {
        std::vector<Value> row;
        for (int c = 0; c < report.fieldCount(); ++c) row.push_back(report.value(r, c));
        fromValues.addRow(std::move(row));
    }
    Pivot a, b;
    const Fields fa = configure(a, true);
    const Fields fb = configure(b, true);
    a.setSource(&fromDataset);
    b.setSource(&fromValues);
    a.build();
    b.build();
    // Showing the record total after build adds a fifth row level to both results.
    a.setFieldVisible(fa.total, true);
    b.setFieldVisible(fb.total, true);
    // Record 1: 1.500,50 Nakit and 25,00 Gider negated, totalling 1.475,50. Record 3: 0,99 and
    // 0,01 negated (type 7), totalling 0,98. Merkez sorts before Çarşı because Ç follows M.
    const QStringList expected{
        "01.03.2024|Merkez|ilk|Ayşe Yılmaz|1.475,50  = -25,00||1.500,50|şube|1.475,50|şube",
        "|Çarşı||Ayşe Yılmaz|-1,00  = -1,00|x|||-1,00|",
        "01.03.2024 Total|||| = -26,00||1.500,50|şube|1.474,50|şube",
        "02.03.2024|Merkez|ikinci gün|Ayşe Yılmaz|0,98  = -0,01|y|0,99||0,98|",
        "Genel Toplam|||| = -26,01||1.501,49||1.475,48|",
    };
    QCOMPARE(dump(a), expected);
    QCOMPARE(dump(b), expected);
    QCOMPARE(a.nodeValue(a.nodeParent(a.nodeParent(a.nodeParent(a.nodeParent(a.line(0).node))))),
             Value(d1));
    // A closed dataset has no rows.
    report.close();
    a.build();
    QCOMPARE(a.lineCount(), 0);
}

// Every row field moved across: the column groups nest, a group of two or more gets its total
// column, the grand-total column sums each row once, and a column field's order reverses.
void TestPivot::columnFieldsNest() {
    Pivot p;
    const Fields f = configure(p);
    const pivot::MemorySource rows = source({{d1, "Merkez", "Nakit", 10000},
                                             {d1, "Merkez", "Kart", 2000},
                                             {d1, "Şube", "Nakit", 500},
                                             {d2, "Merkez", "Kart", 300}});
    p.setSource(&rows);
    p.moveField(f.date, pivot::Area::Column, 0);
    p.moveField(f.kasa, pivot::Area::Column, 1);
    p.build();
    QCOMPARE(p.rowLevelCount(), 0);
    QCOMPARE(p.columnLevelCount(), 3);
    QCOMPARE(p.lineCount(), 1);
    QStringList bands[3], amounts;
    for (int c = 0; c < p.columnCount(); ++c) {
        // Only amount columns are collected; the notes columns in between are skipped.
        if (p.column(c).dataField != f.amount) continue;
        for (int b = 0; b < 3; ++b) bands[b] << p.columnHeaderText(c, b);
        amounts << p.cellText(0, c);
    }
    // 01.03 Merkez has two items, giving a "Merkez Total" of 20 + 100 = 120. Şube has one item and
    // no total. 02.03 has one register and one item, so it has no total. The grand total is 125 +
    // 3 = 128.
    QCOMPARE(bands[0], QStringList({"01.03.2024", "01.03.2024", "01.03.2024", "01.03.2024",
                                    "01.03.2024 Total", "02.03.2024", "Genel Toplam"}));
    QCOMPARE(bands[1], QStringList({"Merkez", "Merkez", "Merkez Total", "Şube", "", "Merkez", ""}));
    QCOMPARE(bands[2], QStringList({"Kart", "Nakit", "", "Nakit", "", "Kart", ""}));
    QCOMPARE(amounts,
             QStringList({"20,00", "100,00", "120,00", "5,00", "125,00", "3,00", "128,00"}));
    // Pivot column 4 is the fifth column, the amount of the first pair after Merkez's two items.
    // That is the "Merkez Total" pair.
    QCOMPARE(p.column(4).kind, Pivot::ColumnKind::Total);
    // Column 12 is the amount of the seventh and last pair, the grand total.
    QCOMPARE(p.column(12).kind, Pivot::ColumnKind::GrandTotal);

    // The register's groups the other way round, each with its own items and totals.
    p.reverseSortOrder(f.kasa);
    bands[1].clear();
    amounts.clear();
    // Stepping by two reads only the amount columns.
    for (int c = 0; c < p.columnCount(); c += 2) {
        bands[1] << p.columnHeaderText(c, 1);
        amounts << p.cellText(0, c);
    }
    QCOMPARE(bands[1], QStringList({"Şube", "Merkez", "Merkez", "Merkez Total", "", "Merkez", ""}));
    QCOMPARE(amounts,
             QStringList({"5,00", "20,00", "100,00", "120,00", "125,00", "3,00", "128,00"}));
}

// Runs the same ranking with the item field as a column field and as a row field.
void TestPivot::itemRankFollowsTheField_data() {
    QTest::addColumn<bool>("inRows");
    QTest::newRow("items across") << false;
    QTest::newRow("items down") << true;
}

// The item rank orders the item's values wherever the field lies.
void TestPivot::itemRankFollowsTheField() {
    QFETCH(bool, inRows);
    Pivot p;
    const Fields f = configure(p);
    const Ranks ranks{{"Zeytin", 1}, {"Armut", 2}};
    // Zeytin ranks before Armut, which is the reverse of text order.
    p.setCompare([&](int field, const Value& a, const Value& b) {
        if (field != f.item) return pivot::defaultCompare(a, b);
        return ranks.value(a.toText()) - ranks.value(b.toText());
    });
    const pivot::MemorySource rows =
        source({{d1, "Merkez", "Armut", 100}, {d1, "Merkez", "Zeytin", 200}});
    p.setSource(&rows);
    // Position 0 makes the item the outermost row level.
    if (inRows) p.moveField(f.item, pivot::Area::Row, 0);
    p.build();
    QStringList order;
    if (inRows) {
        // Only lines with a level-0 header are kept. mid takes the two items and ignores any
        // grand-total line after them.
        for (int l = 0; l < p.lineCount(); ++l)
            if (!p.rowHeaderText(l, 0).isEmpty()) order << p.rowHeaderText(l, 0);
    } else {
        order = columnValues(p);
    }
    QCOMPARE(order.mid(0, 2), QStringList({"Zeytin", "Armut"}));
}

// A pivot that takes a view's settings, is built from other rows (as a worker builds it) and
// is swapped in shows what the view's own build of those rows shows, with the view's field
// arrangement; the other pivot is left with the view's former pivot.
void TestPivot::builtElsewhereAndSwapped() {
    // The view's rows before the swap are one line. The worker's rows span two dates.
    const pivot::MemorySource before = source({{d1, "K", "Nakit", 100, "eski"}});
    const pivot::MemorySource after = source({{d1, "K", "Nakit", 150050, "önce", "not", "Ali"},
                                              {d2, "L", "Kart", 7, {}, "not", "Ali"},
                                              {d1, "K", "Nakit", -50, "sonra", "not", "Ali"}});
    Pivot view;
    const Fields f = configure(view, true);
    // Set before copySettings, so the reversed date order must travel with the settings.
    view.reverseSortOrder(f.date);
    view.setSource(&before);
    view.build();
    const QStringList viewBefore = dump(view);

    Pivot worker;
    worker.copySettings(view);
    worker.setSource(&after);
    worker.build();
    // Exchanges the built results. The view takes the worker's lines and rows, and the worker
    // takes the view's former ones.
    view.swapBuilt(worker);

    Pivot direct;
    configure(direct, true);
    direct.reverseSortOrder(f.date);
    direct.setSource(&after);
    direct.build();
    QCOMPARE(dump(view), dump(direct));
    QCOMPARE(columnHeads(view), columnHeads(direct));
    // The view now reports the worker's three source rows.
    QCOMPARE(view.sourceRowCount(), 3);
    QCOMPARE(view.rowHeaderText(0, 0), QString("02.03.2024"));  // the order copied
    QCOMPARE(dump(worker), viewBefore);
    // The view builds again from the rows it took.
    view.setFieldVisible(f.total, true);
    direct.setFieldVisible(f.total, true);
    QCOMPARE(dump(view), dump(direct));
}

QTEST_GUILESS_MAIN(TestPivot)
#include "tst_pivot.moc"
