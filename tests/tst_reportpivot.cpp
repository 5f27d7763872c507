// The report's pivot as the report window builds it from a real company database: the item
// columns in SIRA order, the row groups and their order, the notes summary, the cell styles and
// the grand totals; the arrangement of fields kept across runs; the filter drop-downs' names.

#include <QtTest>

#include "core/clock.h"
#include "db/dataset.h"
#include "pivot/pivot.h"
#include "report/gunsonurapor.h"
#include "report/reportquery.h"
#include "tst_report_data.h"
#include "widgets/checkcombo.h"
#include "widgets/pivotgrid.h"

using namespace lumora;
using pivot::Pivot;
using report::TFrm_GunsonuRapor;

namespace {

// The item descriptions of the columns, in display order.
QStringList columnItems(const Pivot& p) {
    QStringList items;
    for (int v = 0; v < p.columnValueCount(); ++v) items << p.columnValueText(v);
    return items;
}

// The group values of a line from the outermost level in, with the caption of a total line.
QStringList pathOf(const Pivot& p, int line) {
    QStringList path;
    for (int node = p.line(line).node; node > 0; node = p.nodeParent(node))
        path.prepend(p.nodeText(node));
    if (p.line(line).kind != Pivot::LineKind::Data) path << p.lineCaption(line);
    return path;
}

int lineOf(const Pivot& p, const QStringList& path) {
    for (int l = 0; l < p.lineCount(); ++l)
        if (pathOf(p, l) == path) return l;
    return -1;
}

int grandTotalLine(const Pivot& p) {
    for (int l = 0; l < p.lineCount(); ++l)
        if (p.line(l).kind == Pivot::LineKind::GrandTotal) return l;
    return -1;
}

// The column of an item's data field; an empty item names the grand-total column.
int columnOf(const Pivot& p, const QString& item, int dataField) {
    for (int c = 0; c < p.columnCount(); ++c) {
        const Pivot::Column& col = p.column(c);
        if (col.dataField != dataField) continue;
        if (item.isEmpty()
                ? col.kind == Pivot::ColumnKind::GrandTotal
                : col.kind == Pivot::ColumnKind::Value && p.columnValueText(col.value) == item)
            return c;
    }
    return -1;
}

}  // namespace

class TestReportPivot : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void fields_data();
    void fields();
    void columnsInSiraOrder();
    void equalAndMissingRanks();
    void recordsMerge();
    void notesAndStyles();
    void rowOrder();
    void grandTotals_data();
    void grandTotals();
    void recordTotalsShown();
    void arrangementKeptAcrossRuns();
    void filterDropDownsSayWhatTheyFilter_data();
    void filterDropDownsSayWhatTheyFilter();

private:
    std::unique_ptr<test::ReportCompany> company_;
    std::unique_ptr<TFrm_GunsonuRapor> window_;
    // Opens the company and a report window, and shows it (which runs the report).
    Pivot& show();
};

void TestReportPivot::initTestCase() {
    clock::setFixedNow(QDateTime(QDate(2024, 3, 15), QTime(9, 0)));
}

void TestReportPivot::init() {
    company_ = std::make_unique<test::ReportCompany>();
    company_->kasa(1, "Merkez");
    company_->kasa(2, "Şube");
}

void TestReportPivot::cleanup() {
    window_.reset();
    company_.reset();
}

Pivot& TestReportPivot::show() {
    company_->commit();
    window_ = std::make_unique<TFrm_GunsonuRapor>(company_->dm());
    window_->FormShow();
    return window_->pivot();
}

void TestReportPivot::fields_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("area");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("visible");
    const int row = int(pivot::Area::Row), col = int(pivot::Area::Column),
              data = int(pivot::Area::Data);
    QTest::newRow("Field3") << "cxDBPivotGrid1Field3"
                            << "İşlem Tarihi"
                            << "TARIH" << row << 0 << true;
    QTest::newRow("Field5") << "cxDBPivotGrid1Field5"
                            << "Kasa"
                            << "KASA" << row << 1 << true;
    QTest::newRow("Field1") << "cxDBPivotGrid1Field1"
                            << "Gün Sonu Açıklama"
                            << "gunsonu_not" << row << 2 << true;
    QTest::newRow("Field8") << "cxDBPivotGrid1Field8"
                            << "Kaydı Ekleyen"
                            << "EKLEYEN" << row << 3 << true;
    QTest::newRow("Field6") << "cxDBPivotGrid1Field6"
                            << "Gün Sonu Toplam"
                            << "toplam" << row << 4 << false;
    QTest::newRow("Field4") << "cxDBPivotGrid1Field4"
                            << "Açıklama"
                            << "ACIKLAMA" << col << 0 << true;
    QTest::newRow("Field2") << "cxDBPivotGrid1Field2"
                            << "Tutar"
                            << "Tutar" << data << 0 << true;
    QTest::newRow("Field7") << "cxDBPivotGrid1Field7"
                            << "Notlar"
                            << "notlar" << data << 1 << true;
}

// The layout the pivot starts with; only the item column may not be re-sorted by the user.
void TestReportPivot::fields() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, column);
    QFETCH(int, area);
    QFETCH(int, position);
    QFETCH(bool, visible);
    company_->commit();
    TFrm_GunsonuRapor w(company_->dm());
    const Pivot& p = w.pivot();
    const int f = p.fieldIndex(name);
    QVERIFY(f >= 0);
    QCOMPARE(p.field(f).caption, caption);
    QCOMPARE(p.field(f).column, column);
    QCOMPARE(int(p.field(f).area), area);
    QCOMPARE(p.field(f).position, position);
    QCOMPARE(p.field(f).visible, visible);
    QCOMPARE(p.field(f).userSortable, name != QLatin1String("cxDBPivotGrid1Field4"));
    if (name == QLatin1String("cxDBPivotGrid1Field2"))
        QCOMPARE(p.field(f).summary, pivot::Summary::Sum);
    if (name == QLatin1String("cxDBPivotGrid1Field7"))
        QCOMPARE(p.field(f).summary, pivot::Summary::Custom);
    if (name == QLatin1String("cxDBPivotGrid1Field6"))
        QCOMPARE(p.field(f).display, pivot::Display::Money);
}

// Columns follow the items' SIRA, not their descriptions; changing SIRA in the item list and
// listing again reorders them.
void TestReportPivot::columnsInSiraOrder() {
    company_->item(1, "Zeytin", 1);
    company_->item(2, "Armut", 2);
    company_->item(3, "Muz", 3);
    company_->record(1, QDate(2024, 3, 5), 1);
    for (int item : {2, 3, 1}) company_->line(1, item, 10000);
    Pivot& p = show();
    QCOMPARE(columnItems(p), (QStringList{"Zeytin", "Armut", "Muz"}));

    // The item window swaps two neighbours' SIRA in the shared item list and saves.
    db::Dataset& items = company_->dm().Tbl_Gelir_Gider;
    for (auto [id, sira] : {std::pair{1, 3}, std::pair{3, 1}}) {
        QVERIFY(items.locate("ID", id));
        items.edit();
        items.setField("SIRA", sira);
        items.post();
    }
    items.transaction().commitRetaining();
    window_->cxButton5Click();
    QCOMPARE(columnItems(p), (QStringList{"Muz", "Armut", "Zeytin"}));
}

// Items sharing a SIRA are adjacent columns ordered by their text; a line whose item is gone
// has an empty description, ranked as the first item in SIRA order, and comes just before it.
void TestReportPivot::equalAndMissingRanks() {
    company_->item(1, "Gama", 1);
    company_->item(2, "Beta", 2);
    company_->item(3, "Alfa", 2);
    company_->item(4, "Silinen", 0);
    company_->item(5, "Delta", 3);
    company_->record(1, QDate(2024, 3, 5), 1);
    for (int item : {5, 4, 3, 2, 1}) company_->line(1, item, 100);
    company_->db().exec("delete from TBL_GELIR_GIDER where ID = 4");
    Pivot& p = show();
    QCOMPARE(columnItems(p), (QStringList{"", "Gama", "Alfa", "Beta", "Delta"}));
}

// Two records of one day and register with the same note and adder are one row; their amounts
// add up. Another adder makes another row.
void TestReportPivot::recordsMerge() {
    company_->item(1, "Nakit", 1);
    company_->record(1, QDate(2024, 3, 5), 1, "Sabah", "Ali");
    company_->record(2, QDate(2024, 3, 5), 1, "Sabah", "Ali");
    company_->record(3, QDate(2024, 3, 5), 1, "Sabah", "Veli");
    company_->line(1, 1, 10000);
    company_->line(2, 1, 2550);
    company_->line(3, 1, 700);
    Pivot& p = show();
    const int tutar = window_->pivotFields().tutar;
    const int ali = lineOf(p, {"05.03.2024", "Merkez", "Sabah", "Ali"});
    const int veli = lineOf(p, {"05.03.2024", "Merkez", "Sabah", "Veli"});
    QVERIFY(ali >= 0 && veli >= 0);
    QCOMPARE(p.cell(ali, columnOf(p, "Nakit", tutar)), pivot::CellValue::ofCents(12550));
    QCOMPARE(p.cell(veli, columnOf(p, "Nakit", tutar)), pivot::CellValue::ofCents(700));
    int dataLines = 0;
    for (int l = 0; l < p.lineCount(); ++l) dataLines += p.line(l).kind == Pivot::LineKind::Data;
    QCOMPARE(dataLines, 2);
}

// Items A and B. 04.03.2024: Merkez (A 100 "ilk", B type 2: -40 without a note) and Şube
// (A 200 "ikinci", B 10 with an empty-text note); 05.03.2024: Merkez (A 5 "son").
void TestReportPivot::notesAndStyles() {
    company_->item(1, "A", 1);
    company_->item(2, "B", 2, 2);
    const QDate d1(2024, 3, 4), d2(2024, 3, 5);
    company_->record(1, d1, 1);
    company_->record(2, d1, 2);
    company_->record(3, d2, 1);
    company_->line(1, 1, 10000, QString("ilk"));
    company_->line(1, 2, 4000, std::nullopt, 2);
    company_->line(2, 1, 20000, QString("ikinci"));
    company_->line(2, 2, 1000, QString(""));
    company_->line(3, 1, 500, QString("son"));
    Pivot& p = show();
    const report::ReportFields& f = window_->pivotFields();
    const QString adder = "Kasa Görevlisi";
    const int merkez = lineOf(p, {"04.03.2024", "Merkez", "", adder});
    const int sube = lineOf(p, {"04.03.2024", "Şube", "", adder});
    const int total = lineOf(p, {"04.03.2024", "04.03.2024 Total"});
    const int grand = grandTotalLine(p);
    QVERIFY(merkez >= 0 && sube >= 0 && total >= 0 && grand >= 0);
    QCOMPARE(p.lineCaption(grand), QString("Genel Toplam"));
    const int aTutar = columnOf(p, "A", f.tutar), aNot = columnOf(p, "A", f.notlar);
    const int bTutar = columnOf(p, "B", f.tutar), bNot = columnOf(p, "B", f.notlar);
    const int gtTutar = columnOf(p, "", f.tutar), gtNot = columnOf(p, "", f.notlar);
    QVERIFY(aTutar >= 0 && aNot >= 0 && bTutar >= 0 && bNot >= 0 && gtTutar >= 0 && gtNot >= 0);

    using pivot::CellValue;
    struct Case {
        int line, column;
        CellValue value;
        std::optional<int> style;
        const char* what;
    };
    const Case cases[] = {
        {merkez, aNot, CellValue::ofText("ilk"), report::cxStyle1, "one line with a note"},
        {merkez, aTutar, CellValue::ofCents(10000), report::cxStyle3, "positive amount: red"},
        {merkez, bTutar, CellValue::ofCents(-4000), report::cxStyle3, "negative amount: red"},
        {merkez, bNot, CellValue{}, std::nullopt, "a line without a note"},
        {sube, bNot, CellValue::ofText(""), report::cxStyle1, "an empty-text note is a note"},
        {total, aNot, CellValue::ofText("ilk"), std::nullopt, "total: its first line's note"},
        {total, aTutar, CellValue::ofCents(30000), report::cxStyle3, "total amount: red"},
        {total, bTutar, CellValue::ofCents(-3000), report::cxStyle3, "total of mixed signs"},
        {grand, aTutar, CellValue::ofCents(30500), report::cxStyle2, "grand-total row"},
        {grand, aNot, CellValue{}, std::nullopt, "no note in the grand-total row"},
        {merkez, gtTutar, CellValue::ofCents(6000), report::cxStyle2, "grand-total column"},
        {merkez, gtNot, CellValue{}, std::nullopt, "no note in the grand-total column"},
        {grand, gtTutar, CellValue::ofCents(27500), report::cxStyle2, "grand total of all"},
    };
    for (const Case& c : cases) {
        QVERIFY2(p.cell(c.line, c.column) == c.value, c.what);
        QVERIFY2(p.cellStyle(c.line, c.column) == c.style, c.what);
    }
    // The grid draws them in the report's colours.
    const widgets::PivotModel* m = window_->cxDBPivotGrid1->pivotModel();
    const int levels = p.rowLevelCount();
    auto color = [&](int line, int column, int role) {
        return m->data(m->index(line, levels + column), role).value<QBrush>().color();
    };
    QCOMPARE(color(merkez, aNot, Qt::BackgroundRole), QColor(254, 244, 197));
    QCOMPARE(color(merkez, aTutar, Qt::ForegroundRole), QColor(212, 5, 17));
    QCOMPARE(color(grand, aTutar, Qt::BackgroundRole), QColor(220, 248, 198));
    QVERIFY(m->data(m->index(grand, levels + aTutar), Qt::FontRole).value<QFont>().bold());
    QVERIFY(!m->data(m->index(merkez, levels + bNot), Qt::BackgroundRole).isValid());

    // A collapsed group's line is a total line: its note cell shows the first note, unstyled.
    int group = p.line(merkez).node;
    while (p.nodeParent(group) > 0) group = p.nodeParent(group);
    window_->cxDBPivotGrid1->setExpanded(group, false);
    const int collapsed = p.firstLine(group);
    QCOMPARE(p.line(collapsed).kind, Pivot::LineKind::Group);
    QCOMPARE(p.cell(collapsed, aNot), CellValue::ofText("ilk"));
    QCOMPARE(p.cellStyle(collapsed, aNot), std::nullopt);
    QCOMPARE(p.cellStyle(collapsed, aTutar), std::optional<int>(report::cxStyle3));

    // Listing again expands every group.
    window_->cxButton5Click();
    QVERIFY(lineOf(p, {"04.03.2024", "Merkez", "", adder}) >= 0);
    QVERIFY(lineOf(p, {"04.03.2024", "04.03.2024 Total"}) >= 0);
}

// Dates chronologically, texts by their characters' codes with case: "Ç" after "M", a lower-case
// name after the upper-case ones; an empty record note before any other.
void TestReportPivot::rowOrder() {
    company_->kasa(3, "Çarşı");
    company_->kasa(4, "ada");
    company_->kasa(5, "Zafer");
    company_->item(1, "Nakit", 1);
    company_->record(1, QDate(2024, 3, 10), 3);
    company_->record(2, QDate(2024, 3, 10), 4);
    company_->record(3, QDate(2024, 3, 10), 1);
    company_->record(4, QDate(2024, 3, 10), 5);
    company_->record(5, QDate(2024, 3, 2), 1, "öğle");
    company_->record(6, QDate(2024, 3, 2), 1, "Akşam");
    company_->record(7, QDate(2024, 3, 2), 1);
    for (int r = 1; r <= 7; ++r) company_->line(r, 1, 100 * r);
    Pivot& p = show();
    QStringList seen;
    for (int l = 0; l < p.lineCount(); ++l)
        if (p.line(l).kind == Pivot::LineKind::Data) seen << pathOf(p, l).mid(0, 3).join('|');
    QCOMPARE(seen, (QStringList{"02.03.2024|Merkez|", "02.03.2024|Merkez|Akşam",
                                "02.03.2024|Merkez|öğle", "10.03.2024|Merkez|", "10.03.2024|Zafer|",
                                "10.03.2024|ada|", "10.03.2024|Çarşı|"}));
}

void TestReportPivot::grandTotals_data() {
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("dates");
    QTest::newRow("one item, one date") << 1 << 1;
    QTest::newRow("two items, one date") << 2 << 1;
    QTest::newRow("one item, two dates") << 1 << 2;
    QTest::newRow("two items, two dates") << 2 << 2;
}

// A grand-total column only with two or more item columns, a grand-total row only with two or
// more dates; the other registers of a date do not count.
void TestReportPivot::grandTotals() {
    QFETCH(int, items);
    QFETCH(int, dates);
    for (int i = 1; i <= items; ++i) company_->item(i, QString("Kalem %1").arg(i), i);
    for (int d = 1; d <= dates; ++d) {
        company_->record(2 * d - 1, QDate(2024, 3, d), 1);
        company_->record(2 * d, QDate(2024, 3, d), 2);
        for (int i = 1; i <= items; ++i) {
            company_->line(2 * d - 1, i, 100);
            company_->line(2 * d, i, 100);
        }
    }
    Pivot& p = show();
    QCOMPARE(p.columnValueCount(), items);
    QCOMPARE(p.hasGrandTotalColumn(), items >= 2);
    QCOMPARE(columnOf(p, "", window_->pivotFields().tutar) >= 0, items >= 2);
    QCOMPARE(grandTotalLine(p) >= 0, dates >= 2);
}

// "Gün Sonu Toplam", hidden at start, shows each record's stored total in the money format as
// the innermost row level once it is shown.
void TestReportPivot::recordTotalsShown() {
    company_->item(1, "Gelir", 1);
    company_->item(2, "Gider", 2, 2);
    company_->record(1, QDate(2024, 3, 5), 1);
    company_->line(1, 1, 123450);
    company_->line(1, 2, 50, {}, 2);
    Pivot& p = show();
    QCOMPARE(p.rowLevelCount(), 4);
    window_->cxDBPivotGrid1->setFieldVisible(window_->pivotFields().gunsonuToplam, true);
    QCOMPARE(p.rowLevelCount(), 5);
    QCOMPARE(p.rowField(4), window_->pivotFields().gunsonuToplam);
    QCOMPARE(pathOf(p, 0).value(4), QString("1.234,00 "));
    // Its value headers in cxStyle5: bold red; the other headers keep the standard look.
    const widgets::PivotModel* m = window_->cxDBPivotGrid1->pivotModel();
    QCOMPARE(m->data(m->index(0, 4), Qt::ForegroundRole).value<QBrush>().color(),
             QColor(212, 5, 17));
    QVERIFY(m->data(m->index(0, 4), Qt::FontRole).value<QFont>().bold());
    QVERIFY(!m->data(m->index(0, 3), Qt::ForegroundRole).isValid());
}

// Fields moved by the user stay where they are when the report runs again, with every group
// expanded again; a new window starts with the standard arrangement.
void TestReportPivot::arrangementKeptAcrossRuns() {
    company_->item(1, "Nakit", 1);
    company_->item(2, "Kart", 2);
    company_->record(1, QDate(2024, 3, 5), 1);
    company_->line(1, 1, 10000);
    company_->line(1, 2, 2000);
    company_->record(2, QDate(2024, 3, 5), 2);
    company_->line(2, 1, 500);
    company_->record(3, QDate(2024, 3, 6), 1);
    company_->line(3, 2, 300);
    Pivot& p = show();
    const report::ReportFields& f = window_->pivotFields();
    widgets::PivotGrid* grid = window_->cxDBPivotGrid1;
    grid->moveField(f.kasa, pivot::Area::Column, 0);
    grid->moveField(f.kaydiEkleyen, pivot::Area::Row, 0);
    QCOMPARE(p.rowLevelCount(), 3);
    QCOMPARE(p.columnLevelCount(), 2);
    QCOMPARE(p.columnField(0), f.kasa);
    QCOMPARE(p.rowField(0), f.kaydiEkleyen);
    const int before = p.lineCount();
    grid->collapseAll();
    QVERIFY(p.lineCount() < before);

    window_->cxButton5Click();
    QCOMPARE(p.rowLevelCount(), 3);
    QCOMPARE(p.rowField(0), f.kaydiEkleyen);
    QCOMPARE(p.columnField(0), f.kasa);
    QCOMPARE(p.columnField(1), f.aciklama);
    QCOMPARE(p.lineCount(), before);
    for (int l = 0; l < p.lineCount(); ++l)
        for (int level = 0; level < p.rowLevelCount(); ++level) {
            const Pivot::HeaderCell h = p.rowHeader(l, level);
            QVERIFY(!h.expandable || h.expanded);
        }
    // Merkez: Nakit 100,00 and Kart 20,00 + 3,00; Şube: Nakit 5,00; the item columns keep
    // their SIRA order inside each register. One adder: the last line is its total.
    QCOMPARE(p.line(p.lineCount() - 1).kind, Pivot::LineKind::Total);
    QStringList columns;
    for (int c = 0; c < p.columnCount(); ++c)
        if (p.column(c).dataField == f.tutar)
            columns << p.columnHeaderText(c, 0) + u'/' + p.columnHeaderText(c, 1) + u'=' +
                           p.cellText(p.lineCount() - 1, c);
    QCOMPARE(columns,
             QStringList({"Merkez/Nakit=100,00", "Merkez/Kart=23,00", "Merkez Total/=123,00",
                          "Şube/Nakit=5,00", "Genel Toplam/=128,00"}));

    window_->close();
    window_.reset();
    Pivot& fresh = show();
    QCOMPARE(fresh.rowLevelCount(), 4);
    QCOMPARE(fresh.columnLevelCount(), 1);
    QCOMPARE(fresh.columnField(), window_->pivotFields().aciklama);
}

void TestReportPivot::filterDropDownsSayWhatTheyFilter_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("what");
    QTest::newRow("cash registers") << "cxCheckComboBox1"
                                    << "Kasalar";
    QTest::newRow("item types") << "cxCheckComboBox2"
                                << "Türler";
    QTest::newRow("banks") << "cxCheckComboBox3"
                           << "Bankalar";
    QTest::newRow("items") << "cxCheckComboBox4"
                           << "Gelir/Gider Kalemleri";
}

// Closed, every drop-down reads "Tümü"; its accessible name and tooltip say what it filters.
void TestReportPivot::filterDropDownsSayWhatTheyFilter() {
    QFETCH(QString, name);
    QFETCH(QString, what);
    company_->item(1, "Nakit", 1);
    show();
    auto* combo = window_->findChild<widgets::CheckComboBox*>(name);
    QVERIFY(combo);
    QCOMPARE(combo->accessibleName(), what);
    QVERIFY2(combo->toolTip().startsWith(what + u':'), qPrintable(combo->toolTip()));
    QCOMPARE(combo->accessibleDescription(), combo->toolTip());
    QCOMPARE(combo->currentText(), QStringLiteral("Tümü"));
}

QTEST_MAIN(TestReportPivot)
#include "tst_reportpivot.moc"
