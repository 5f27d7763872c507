// The pivot grid under the offscreen platform: its model, headers, styles, expanding and
// collapsing by mouse and keyboard, the row values kept in place while the data columns
// scroll, fields moved between the row and the column area, the field list, cell hints and
// the dataset link.

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "db/connection.h"
#include "db/dataset.h"
#include "db/transaction.h"
#include "support/dbfixture.h"
#include "widgets/pivotgrid.h"

using namespace lumora;
using db::Value;
using widgets::PivotGrid;
using widgets::PivotModel;

namespace {

// Dumps and model text show these dates as "01.03.2024" and "02.03.2024".
const QDate d1(2024, 3, 1), d2(2024, 3, 2);

// Style ids returned by the style callback and registered with setStyle. RecordTotal is used only
// for the record total's value headers.
enum Style { Note = 1, GrandTotal = 2, Amount = 3, RecordTotal = 5 };
const QColor kNoteBackground(254, 244, 197), kGrandBackground(220, 248, 198), kRed(212, 5, 17);

// Field indices from addField, kept so tests can move, show or reverse fields.
struct Fields {
    int date, kasa, total, item, amount, notes;
};

// Rows: date, register, item, amount in cents, note, record total.
pivot::MemorySource rows() {
    pivot::MemorySource s({"TARIH", "KASA", "ACIKLAMA", "TUTAR", "NOTLAR", "TOPLAM"});
    auto add = [&](QDate d, const char* kasa, const char* item, int64_t cents, const char* note,
                   int64_t total) {
        s.addRow({Value(d), Value(kasa), Value(item), Value::money(cents),
                  note ? Value(note) : Value(), Value::money(total)});
    };
    // Long enough not to fit a 60-pixel column, for the hint test.
    add(d1, "Merkez", "Nakit", 150000, "Z raporu eksik, ertesi gün tamamlanacak", 160000);
    add(d1, "Merkez", "Kart", 10000, nullptr, 160000);
    add(d1, "Çarşı", "Nakit", -2500, nullptr, -2500);
    add(d2, "Merkez", "Nakit", 700, "kısa", 700);
    return s;
}

// The report's arrangement and handlers, on a grid.
Fields configure(PivotGrid& grid) {
    using pivot::Area;
    // The grid's own pivot. The fields and handlers are installed there and on the grid.
    pivot::Pivot& p = grid.pivot();
    Fields f{};
    f.date = p.addField({"date", "TARIH", "İşlem Tarihi", Area::Row, 0});
    f.kasa = p.addField({"kasa", "KASA", "Kasa", Area::Row, 1});
    // Hidden, with its values shown as money, like the record total in the pivot tests.
    f.total = p.addField({"total", "TOPLAM", "Gün Sonu Toplam", Area::Row, 2, false,
                          pivot::Summary::Sum, pivot::Display::Money});
    f.item = p.addField({"item", "ACIKLAMA", "Açıklama", Area::Column, 0, true, pivot::Summary::Sum,
                         pivot::Display::Plain, pivot::SortOrder::Ascending, false});
    f.amount = p.addField({"amount", "TUTAR", "Tutar", Area::Data, 0});
    f.notes =
        p.addField({"notes", "NOTLAR", "Notlar", Area::Data, 1, true, pivot::Summary::Custom});
    // The style callback outlives configure, so it captures a copy of the index rather than f.
    const int notes = f.notes;
    p.setCustomSummary([](const pivot::CellInfo& c) -> std::optional<QString> {
        const Value note = c.firstValue();
        if (c.grandTotalRow || note.isNull()) return std::nullopt;
        return note.toText();
    });
    // A notes cell is styled only on a plain line and column and only when it has a value. Every
    // other cell is GrandTotal in a grand-total row or column, and Amount otherwise.
    p.setStyle([notes](const pivot::CellInfo& c) -> std::optional<int> {
        if (c.field == notes) {
            if (!c.total && !c.grandTotalRow && !c.grandTotalColumn && !c.value.isNone())
                return Note;
            return std::nullopt;
        }
        return c.grandTotalRow || c.grandTotalColumn ? GrandTotal : Amount;
    });
    // Each style is a background, a text colour and a bold flag. A default QColor leaves that role
    // unset on the model.
    grid.setStyle(Note, {kNoteBackground, {}, false});
    grid.setStyle(GrandTotal, {kGrandBackground, {}, true});
    grid.setStyle(Amount, {{}, kRed, false});
    grid.setStyle(RecordTotal, {{}, kRed, true});
    // Gives the record total's row headers the bold red RecordTotal style, while the other row
    // headers stay plain.
    grid.setValueHeaderStyle(f.total, RecordTotal);
    return f;
}

// One entry per model column for the given header role.
QStringList headerTexts(const QAbstractItemModel& m, int role) {
    QStringList out;
    for (int c = 0; c < m.columnCount(); ++c)
        out << m.headerData(c, Qt::Horizontal, role).toString();
    return out;
}

// One entry per model line for the display text of column c.
QStringList column(const QAbstractItemModel& m, int c) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) out << m.index(r, c).data().toString();
    return out;
}

// The column of a column value's data field ("Nakit", "Tutar").
int columnOf(const QAbstractItemModel& m, const QString& value, const QString& field) {
    for (int c = 0; c < m.columnCount(); ++c)
        if (m.headerData(c, Qt::Horizontal, PivotModel::ColumnValueRole).toString() == value &&
            m.headerData(c, Qt::Horizontal).toString() == field)
            return c;
    return -1;
}

// A configured grid, shown at a fixed size and built from its source. The source is a member so it
// stays in place while the grid reads it.
struct Shown {
    PivotGrid grid;
    pivot::MemorySource source;
    Fields f;
    explicit Shown(pivot::MemorySource rowsShown = rows(), QSize size = {900, 400})
        : source(std::move(rowsShown)) {
        f = configure(grid);
        grid.setSource(&source);
        grid.resize(size);
        grid.show();
        grid.rebuild();
    }
};

// As wide as a month's report: 15 items (30 data columns) for 6 dates and 2 registers.
pivot::MemorySource wideRows() {
    pivot::MemorySource s({"TARIH", "KASA", "ACIKLAMA", "TUTAR", "NOTLAR", "TOPLAM"});
    for (int d = 0; d < 6; ++d)
        for (const char* kasa : {"Merkez", "Çarşı"})
            for (int i = 0; i < 15; ++i)
                s.addRow({Value(d1.addDays(d)), Value(kasa),
                          Value(QStringLiteral("Kalem %1").arg(i, 2, 10, QChar(u'0'))),
                          Value::money(100000 + d * 1000 + i),
                          Value(QStringLiteral("not %1").arg(i)), Value::money(0)});
    return s;
}

// Every item of the model: text, typed value, kind and style, by line and column.
QStringList everyCell(const QAbstractItemModel& m) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        for (int c = 0; c < m.columnCount(); ++c) {
            const QModelIndex i = m.index(r, c);
            out << QStringLiteral("%1,%2:%3|%4|%5|%6")
                       .arg(r)
                       .arg(c)
                       .arg(i.data().toString(), i.data(PivotModel::ValueRole).toString())
                       .arg(i.data(PivotModel::CellKindRole).toInt())
                       .arg(i.data(PivotModel::StyleIdRole).toString());
        }
    for (int c = 0; c < m.columnCount(); ++c)
        out << m.headerData(c, Qt::Horizontal).toString() + u'/' +
                   m.headerData(c, Qt::Horizontal, PivotModel::ColumnValueRole).toString();
    return out;
}

}  // namespace

class TestPivotGrid : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modelStaysConsistent();
    void headersAndTypedValues();
    void styledCells_data();
    void styledCells();
    void selectionColoursWin();
    void expandAndCollapseThroughTheView();
    void headerClickReversesARowField();
    void fieldListShowsTheHiddenField();
    void cellHintShowsTextThatDoesNotFit();
    void rowValuesStayWhenScrolledSideways_data();
    void rowValuesStayWhenScrolledSideways();
    void keyboardCrossesFromValuesToData();
    void fieldToColumnsAndBackKeepsTheCells_data();
    void fieldToColumnsAndBackKeepsTheCells();
    void registerAsColumnField_data();
    void registerAsColumnField();
    void headerDragMovesAField_data();
    void headerDragMovesAField();
    void fieldListWindowByKeyboard();
    void waitTextWhileBuilding();
    void followsItsDataset();
};

// The model tester checks every signal the model emits during the changes below.
void TestPivotGrid::modelStaysConsistent() {
    Shown s;
    QAbstractItemModelTester tester(s.grid.pivotModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    PivotModel& m = *s.grid.pivotModel();
    pivot::Pivot& p = m.pivot();
    const int date1 = p.nodeParent(p.line(0).node);
    m.setExpanded(date1, false);
    // Collapsed, the lines are 01.03, 02.03 Merkez and the grand total: 3 instead of 5.
    QCOMPARE(m.rowCount(), 3);
    m.setExpanded(date1, true);
    QCOMPARE(m.rowCount(), 5);
    m.reverseSortOrder(s.f.kasa);
    s.grid.setFieldVisible(s.f.total, true);
    // Three row value columns (date, register, record total) and six data columns (Kart, Nakit and
    // grand total, each with an amount and a note).
    QCOMPARE(m.columnCount(), 3 + 6);
    const int kasa = p.nodeParent(p.line(0).node);
    m.setExpanded(kasa, false);
    m.collapseAll();
    QCOMPARE(m.rowCount(), 3);
    m.expandAll();
    s.grid.rebuild();
    // Clearing leaves no lines.
    m.clear();
    QCOMPARE(m.rowCount(), 0);
}

void TestPivotGrid::headersAndTypedValues() {
    Shown s;
    const PivotModel& m = *s.grid.pivotModel();
    // The row fields' captions come first, then each data column's caption.
    QCOMPARE(headerTexts(m, Qt::DisplayRole),
             QStringList({"İşlem Tarihi", "Kasa", "Tutar", "Notlar", "Tutar", "Notlar", "Tutar",
                          "Notlar"}));
    // Row value columns have no column value; each item and the grand total cover two data
    // columns.
    QCOMPARE(
        headerTexts(m, PivotModel::ColumnValueRole),
        QStringList({"", "", "Kart", "Kart", "Nakit", "Nakit", "Genel Toplam", "Genel Toplam"}));
    QCOMPARE(m.headerData(4, Qt::Horizontal, Qt::AccessibleTextRole).toString(),
             QStringLiteral("Nakit - Tutar"));
    // The date is shown only on its group's first line. The total line reads "01.03.2024 Total".
    QCOMPARE(column(m, 0),
             QStringList({"01.03.2024", "", "01.03.2024 Total", "02.03.2024", "Genel Toplam"}));
    QCOMPARE(column(m, 1), QStringList({"Merkez", "Çarşı", "", "Merkez", ""}));
    // A screen reader hears the date on every line of its group.
    QCOMPARE(m.index(1, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("01.03.2024"));
    QCOMPARE(m.index(1, 0).data(Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("Genişletilmiş"));
    // Column 4 is Nakit's amount: 1.500,00, -25,00, their total 1.475,00, then 7,00 and the grand
    // total 1.482,00.
    QCOMPARE(column(m, 4), QStringList({"1.500,00", "-25,00", "1.475,00", "7,00", "1.482,00"}));
    // Typed values for an exporter: amounts in cents, dates as dates, headers as text.
    QCOMPARE(m.index(0, 4).data(PivotModel::ValueRole), QVariant(qlonglong(150000)));
    QCOMPARE(m.index(0, 4).data(PivotModel::ValueTypeRole).toInt(),
             int(PivotModel::ValueType::Cents));
    QCOMPARE(m.index(0, 0).data(PivotModel::ValueRole), QVariant(d1));
    QCOMPARE(m.index(0, 5).data(PivotModel::ValueRole).toString(),
             QStringLiteral("Z raporu eksik, ertesi gün tamamlanacak"));
    // Çarşı has no Kart line, so that amount cell has no value type.
    QCOMPARE(m.index(1, 2).data(PivotModel::ValueTypeRole).toInt(),
             int(PivotModel::ValueType::None));
    QCOMPARE(m.headerData(4, Qt::Horizontal, PivotModel::ValueRole), QVariant("Nakit"));
    QCOMPARE(m.index(0, 4).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
             Qt::AlignRight);
}

// Model lines are 0 Merkez, 1 Çarşı, 2 the 01.03 total, 3 02.03 Merkez and 4 the grand total. Each
// row names a cell by line, column value and caption.
void TestPivotGrid::styledCells_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("style");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<bool>("bold");
    QTest::newRow("note of one line")
        << 0 << "Nakit"
        << "Notlar" << QVariant(int(Note)) << kNoteBackground << QColor() << false;
    // The total line's notes cell holds row 0's note but is a total, so the callback gives no
    // style.
    QTest::newRow("note in a total line: no style")
        << 2 << "Nakit"
        << "Notlar" << QVariant() << QColor() << QColor() << false;
    // Merkez's Kart line has a null note, so the cell has no value and no style.
    QTest::newRow("cell without a note: no style")
        << 0 << "Kart"
        << "Notlar" << QVariant() << QColor() << QColor() << false;
    QTest::newRow("negative amount in red")
        << 1 << "Nakit"
        << "Tutar" << QVariant(int(Amount)) << QColor() << kRed << false;
    // Total amounts get the Amount style like plain ones, since only grand totals differ.
    QTest::newRow("total amount in red")
        << 2 << "Kart"
        << "Tutar" << QVariant(int(Amount)) << QColor() << kRed << false;
    QTest::newRow("grand-total row")
        << 4 << "Nakit"
        << "Tutar" << QVariant(int(GrandTotal)) << kGrandBackground << QColor() << true;
    QTest::newRow("grand-total column")
        << 0 << "Genel Toplam"
        << "Tutar" << QVariant(int(GrandTotal)) << kGrandBackground << QColor() << true;
}

void TestPivotGrid::styledCells() {
    QFETCH(int, row);
    QFETCH(QString, value);
    QFETCH(QString, field);
    QFETCH(QVariant, style);
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    QFETCH(bool, bold);
    Shown s;
    const PivotModel& m = *s.grid.pivotModel();
    const int c = columnOf(m, value, field);
    QVERIFY(c >= 0);
    const QModelIndex index = m.index(row, c);
    QCOMPARE(index.data(PivotModel::StyleIdRole), style);
    // With no background style the role is invalid. Reading it as a brush then yields a default
    // brush.
    QCOMPARE(index.data(Qt::BackgroundRole).value<QBrush>().color(),
             background.isValid() ? background : QBrush().color());
    QCOMPARE(index.data(Qt::BackgroundRole).isValid(), background.isValid());
    QCOMPARE(index.data(Qt::ForegroundRole).isValid(), text.isValid());
    if (text.isValid()) QCOMPARE(index.data(Qt::ForegroundRole).value<QBrush>().color(), text);
    QCOMPARE(index.data(Qt::FontRole).value<QFont>().bold(), bold);
}

// A styled cell's background must give way to the selection colour.
void TestPivotGrid::selectionColoursWin() {
    Shown s;
    const PivotModel& m = *s.grid.pivotModel();
    const QModelIndex note = m.index(0, columnOf(m, "Nakit", "Notlar"));
    s.grid.scrollTo(note);
    const QRect r = s.grid.visualRect(note);
    // A point of the cell's background, clear of its text.
    const QPoint probe(r.right() - 3, r.top() + 2);
    QCOMPARE(s.grid.viewport()->grab().toImage().pixelColor(probe), kNoteBackground);
    s.grid.selectionModel()->select(note, QItemSelectionModel::ClearAndSelect);
    const QColor shown = s.grid.viewport()->grab().toImage().pixelColor(probe);
    const QPalette& pal = s.grid.palette();
    // Either highlight colour is accepted, since the window may not be active.
    QVERIFY2(shown == pal.color(QPalette::Active, QPalette::Highlight) ||
                 shown == pal.color(QPalette::Inactive, QPalette::Highlight),
             qPrintable(shown.name()));
}

// Expanding and collapsing with the mouse and the keyboard, from the grid and from the frozen
// view.
void TestPivotGrid::expandAndCollapseThroughTheView() {
    Shown s;
    const PivotModel& m = *s.grid.pivotModel();
    QCOMPARE(m.rowCount(), 5);
    const QModelIndex date1 = m.index(0, 0);
    QVERIFY(date1.data(PivotModel::ExpandableRole).toBool());
    // The row values are shown by the frozen view left of the data columns.
    QTableView* values = s.grid.frozenView();
    // buttonRect gives the expand button's place within a cell's rectangle; clicking its centre
    // toggles the date.
    QTest::mouseClick(values->viewport(), Qt::LeftButton, {},
                      PivotGrid::buttonRect(values->visualRect(date1)).center());
    QCOMPARE(column(m, 0), QStringList({"01.03.2024", "02.03.2024", "Genel Toplam"}));
    QCOMPARE(m.index(0, 0).data(PivotModel::ExpandedRole).toBool(), false);
    // The collapsed date's line shows its Nakit total, 1.500,00 - 25,00 = 1.475,00.
    QCOMPARE(m.index(0, 4).data().toString(), QStringLiteral("1.475,00"));

    // Keyboard: + expands, - collapses, Space toggles the group under the cursor.
    s.grid.setFocus();
    s.grid.setCurrentIndex(m.index(0, 0));
    QTest::keyClick(&s.grid, Qt::Key_Plus);
    QCOMPARE(m.rowCount(), 5);
    // Minus on the second line of 01.03 collapses that date and moves the cursor to the group's
    // line.
    s.grid.setCurrentIndex(m.index(1, 0));  // a later line of the same date
    QTest::keyClick(&s.grid, Qt::Key_Minus);
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(s.grid.currentIndex(), m.index(0, 0));
    QTest::keyClick(&s.grid, Qt::Key_Space);
    QCOMPARE(m.rowCount(), 5);
    // A click beside the button selects; it does not toggle.
    QTest::mouseClick(values->viewport(), Qt::LeftButton, {},
                      values->visualRect(m.index(0, 0)).center() + QPoint(20, 0));
    QCOMPARE(m.rowCount(), 5);
    QCOMPARE(s.grid.currentIndex(), m.index(0, 0));
    // Keys given to the frozen view act the same.
    QTest::keyClick(values, Qt::Key_Minus);
    QCOMPARE(m.rowCount(), 3);
}

// A row field's header reverses that field when clicked in its lower part.
void TestPivotGrid::headerClickReversesARowField() {
    Shown s;
    const PivotModel& m = *s.grid.pivotModel();
    QHeaderView* header = s.grid.frozenHeader();
    QHeaderView* dataHeader = s.grid.horizontalHeader();
    // The middle of the register's section, in the lower quarter of the header.
    const QPoint kasaHeader(header->sectionViewportPosition(1) + header->sectionSize(1) / 2,
                            header->height() * 3 / 4);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, kasaHeader);
    QCOMPARE(column(m, 1), QStringList({"Çarşı", "Merkez", "", "Merkez", ""}));
    QCOMPARE(m.headerData(1, Qt::Horizontal, PivotModel::SortOrderRole).toInt(),
             int(pivot::SortOrder::Descending));
    // The column field cannot be re-sorted from its header; nor does the upper part react.
    QTest::mouseClick(
        dataHeader->viewport(), Qt::LeftButton, {},
        QPoint(dataHeader->sectionViewportPosition(4) + 10, dataHeader->height() * 3 / 4));
    // The upper quarter of the register's section. The register stays descending, so this click
    // did nothing.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(kasaHeader.x(), header->height() / 4));
    QCOMPARE(headerTexts(m, PivotModel::ColumnValueRole).mid(2, 4),
             QStringList({"Kart", "Kart", "Nakit", "Nakit"}));
    QCOMPARE(column(m, 1), QStringList({"Çarşı", "Merkez", "", "Merkez", ""}));
}

void TestPivotGrid::fieldListShowsTheHiddenField() {
    Shown s;
    const PivotModel& m = *s.grid.pivotModel();
    QHeaderView* header = s.grid.horizontalHeader();
    bool found = false;
    // The menu runs modally: pick the field while it is open.
    QString caption;
    bool wasChecked = true;
    // Runs once the context menu's modal loop has started, when the menu is the active popup.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        // The field's action is named "pivotField_" plus the field's name.
        if (auto* action = menu->findChild<QAction*>(QStringLiteral("pivotField_total"))) {
            found = true;
            caption = action->text();
            // A non-checkable action counts as checked, so the check below fails unless the action
            // started unchecked.
            wasChecked = !action->isCheckable() || action->isChecked();
            action->trigger();
        }
        menu->close();
    });
    // A right click on the data columns' header opens the field menu.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(30, 10),
                            header->mapToGlobal(QPoint(30, 10)));
    QApplication::sendEvent(header->viewport(), &event);
    QVERIFY(found);
    QCOMPARE(caption, QStringLiteral("Gün Sonu Toplam"));
    QVERIFY(!wasChecked);
    QCOMPARE(headerTexts(m, Qt::DisplayRole).mid(0, 3),
             QStringList({"İşlem Tarihi", "Kasa", "Gün Sonu Toplam"}));
    // Record totals in money format with a trailing blank. Merkez's 160000 becomes "1.600,00 ".
    // Total and grand-total lines are blank in this column.
    QCOMPARE(column(m, 2), QStringList({"1.600,00 ", "-25,00 ", "", "7,00 ", ""}));
    // Its value headers take their own style: bold red.
    QCOMPARE(m.index(0, 2).data(Qt::ForegroundRole).value<QBrush>().color(), kRed);
    QVERIFY(m.index(0, 2).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!m.index(0, 1).data(Qt::ForegroundRole).isValid());

    // The same list removes it again.
    std::unique_ptr<QMenu> menu(s.grid.createContextMenu(&s.grid));
    auto* action = menu->findChild<QAction*>(QStringLiteral("pivotField_total"));
    QVERIFY(action->isChecked());
    action->trigger();
    // Hiding the field gives back the two row value columns and six data columns.
    QCOMPARE(m.columnCount(), 8);
}

void TestPivotGrid::cellHintShowsTextThatDoesNotFit() {
    Shown s;
    const PivotModel& m = *s.grid.pivotModel();
    const QModelIndex note = m.index(0, columnOf(m, "Nakit", "Notlar"));
    // 60 pixels is narrower than the long note, so its text is cut off.
    s.grid.setColumnWidth(note.column(), 60);
    s.grid.scrollTo(note);
    QHelpEvent help(QEvent::ToolTip, s.grid.visualRect(note).center(),
                    s.grid.viewport()->mapToGlobal(s.grid.visualRect(note).center()));
    QApplication::sendEvent(s.grid.viewport(), &help);
    // The tooltip appears asynchronously, so the check retries.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Z raporu eksik, ertesi gün tamamlanacak"));

    // A text that fits gives no hint.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    const QModelIndex amount = m.index(0, columnOf(m, "Nakit", "Tutar"));
    QHelpEvent fits(QEvent::ToolTip, s.grid.visualRect(amount).center(),
                    s.grid.viewport()->mapToGlobal(s.grid.visualRect(amount).center()));
    QApplication::sendEvent(s.grid.viewport(), &fits);
    // Gives a tooltip time to appear, if one were shown.
    QTest::qWait(50);
    QVERIFY(!QToolTip::isVisible());
}

void TestPivotGrid::rowValuesStayWhenScrolledSideways_data() {
    QTest::addColumn<int>("lines");  // lines scrolled down first
    QTest::addColumn<int>("to");     // horizontal position: 0 the middle, 1 the end
    QTest::newRow("to the end") << 0 << 1;
    QTest::newRow("to the middle") << 0 << 0;
    QTest::newRow("down, then to the end") << 5 << 1;
}

// Scrolled sideways across the 30 data columns, the row values keep their place and picture,
// and show the values of the lines the data columns show.
void TestPivotGrid::rowValuesStayWhenScrolledSideways() {
    QFETCH(int, lines);
    QFETCH(int, to);
    // 30 data columns in a 640-pixel grid force a horizontal scroll bar.
    Shown s(wideRows(), {640, 300});
    const PivotModel& m = *s.grid.pivotModel();
    QTableView* values = s.grid.frozenView();
    // Two row value columns, plus 15 items and the grand total, each with two data columns.
    QCOMPARE(m.columnCount(), 2 + 32);
    QVERIFY(values->isVisible());
    // Left of the data columns, beside them, not over them.
    QVERIFY(values->geometry().right() < s.grid.viewport()->geometry().left());
    // Each column is shown by exactly one of the two views: row values in the frozen view, data in
    // the grid.
    for (int c = 0; c < m.columnCount(); ++c) {
        QCOMPARE(values->isColumnHidden(c), c >= 2);
        QCOMPARE(s.grid.isColumnHidden(c), c < 2);
    }
    // The frozen view's vertical position follows the grid's, line for line.
    s.grid.verticalScrollBar()->setValue(lines);
    QCOMPARE(values->verticalScrollBar()->value(), lines);
    QApplication::processEvents();
    const QImage before = values->viewport()->grab().toImage();
    const int firstData = s.grid.columnAt(0);
    QScrollBar* sideways = s.grid.horizontalScrollBar();
    QVERIFY(sideways->maximum() > 0);
    // When to is 0 the view scrolls to half the maximum; when to is 1 it scrolls to the end.
    sideways->setValue(to == 1 ? sideways->maximum() : sideways->maximum() / 2);
    QApplication::processEvents();
    QVERIFY(s.grid.columnAt(0) > firstData);
    // The frozen view looks the same in every pixel after the sideways scroll.
    QCOMPARE(values->viewport()->grab().toImage(), before);
    // At the end, the last data column reaches the viewport's right edge.
    if (to == 1) QCOMPARE(s.grid.columnAt(s.grid.viewport()->width() - 2), m.columnCount() - 1);
    // Line by line, the same line in both parts; each line's date read from the frozen part
    // (the group's value, on a later line of a group the group it belongs to).
    const int rowHeight = s.grid.rowHeight(0);
    int checked = 0;
    // Steps one line height at a time down the grid's viewport, using the middle of each line.
    for (int y = rowHeight / 2; y < s.grid.viewport()->height(); y += rowHeight) {
        const int line = s.grid.rowAt(y);
        if (line < 0) break;
        QCOMPARE(values->rowAt(y), line);
        // At every height the frozen view shows the date column of the same model line.
        QCOMPARE(values->indexAt(QPoint(4, y)), m.index(line, 0));
        QCOMPARE(s.grid.indexAt(QPoint(4, y)).row(), line);
        ++checked;
    }
    // A 300-pixel grid shows at least eight lines.
    QVERIFY(checked >= 8);
    QCOMPARE(values->rowAt(rowHeight / 2), lines);
}

// The left and right arrows cross between the row values and the data columns.
void TestPivotGrid::keyboardCrossesFromValuesToData() {
    // Column 3 is Kart's notes and column 2 its amount. Columns 0 and 1 are the row values in the
    // frozen view.
    Shown s;
    const PivotModel& m = *s.grid.pivotModel();
    QTableView* values = s.grid.frozenView();
    s.grid.setCurrentIndex(m.index(1, 3));
    QTest::keyClick(&s.grid, Qt::Key_Left);
    QCOMPARE(s.grid.currentIndex(), m.index(1, 2));
    QTest::keyClick(&s.grid, Qt::Key_Left);
    // Left from the first data column moves into the register column, and the frozen view's cursor
    // follows.
    QCOMPARE(s.grid.currentIndex(), m.index(1, 1));
    QCOMPARE(values->currentIndex(), m.index(1, 1));
    QTest::keyClick(values, Qt::Key_Left);
    QCOMPARE(values->currentIndex(), m.index(1, 0));
    QTest::keyClick(values, Qt::Key_Right);
    QTest::keyClick(values, Qt::Key_Right);
    // Two Rights from the date column cross back to Kart's amount in the grid.
    QCOMPARE(s.grid.currentIndex(), m.index(1, 2));
    QTest::keyClick(&s.grid, Qt::Key_Home);
    QCOMPARE(s.grid.currentIndex(), m.index(1, 0));
    QTest::keyClick(values, Qt::Key_End);
    // End from the frozen view goes to the last data column.
    QCOMPARE(s.grid.currentIndex(), m.index(1, m.columnCount() - 1));
}

// Row fields go to the column area at the given position. The item, a column field, goes to the
// rows.
void TestPivotGrid::fieldToColumnsAndBackKeepsTheCells_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("columnPosition");
    QTest::newRow("date, outer column") << "date" << 0;
    QTest::newRow("date, inner column") << "date" << 1;
    QTest::newRow("register, outer column") << "kasa" << 0;
    QTest::newRow("register, inner column") << "kasa" << 1;
    QTest::newRow("item to rows and back") << "item" << -1;
}

// A field moved to the other area and back, to its old place, gives every cell, caption and
// style as before; a collapsed group it does not touch stays collapsed.
void TestPivotGrid::fieldToColumnsAndBackKeepsTheCells() {
    QFETCH(QString, field);
    QFETCH(int, columnPosition);
    Shown s;
    const PivotModel& m = *s.grid.pivotModel();
    pivot::Pivot& p = s.grid.pivot();
    // With the record total shown, three row levels take part in the round trip.
    s.grid.setFieldVisible(s.f.total, true);
    const QStringList before = everyCell(m);
    const int f = p.fieldIndex(field);
    const pivot::Area home = p.field(f).area;
    // The field's former place, restored after the move.
    const int position = p.field(f).position;
    if (home == pivot::Area::Row)
        s.grid.moveField(f, pivot::Area::Column, columnPosition);
    else
        s.grid.moveField(f, pivot::Area::Row, 1);
    QVERIFY(p.field(f).area != home);
    // The move must change something, or getting the same fingerprint back would prove nothing.
    QVERIFY(everyCell(m) != before);
    s.grid.moveField(f, home, position);
    QCOMPARE(p.field(f).area, home);
    QCOMPARE(everyCell(m), before);
}

// In every expected list, each entry covers one amount and notes pair. The lists show amounts
// only.
void TestPivotGrid::registerAsColumnField_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("outer");   // band 0 of the data columns (Tutar only)
    QTest::addColumn<QStringList>("inner");   // band 1
    QTest::addColumn<QStringList>("first");   // amounts of 01.03.2024
    QTest::addColumn<QStringList>("second");  // amounts of 02.03.2024
    QTest::addColumn<QStringList>("total");   // amounts of the grand-total line
    QTest::addColumn<QString>("totalNote");   // the total column's note on 01.03.2024
    // Merkez: Kart 100,00 and Nakit 1.500,00 on the 1st, Nakit 7,00 on the 2nd; Çarşı:
    // Nakit -25,00 on the 1st.
    QTest::newRow("register outside the items")
        << 0 << QStringList{"Merkez", "Merkez", "Merkez Total", "Çarşı", "Genel Toplam"}
        << QStringList{"Kart", "Nakit", "", "Nakit", ""}
        << QStringList{"100,00", "1.500,00", "1.600,00", "-25,00", "1.575,00"}
        << QStringList{"", "7,00", "7,00", "", "7,00"}
        << QStringList{"100,00", "1.507,00", "1.607,00", "-25,00", "1.582,00"}
        << "Z raporu eksik, ertesi gün tamamlanacak";
    QTest::newRow("register inside the items")
        << 1 << QStringList{"Kart", "Nakit", "Nakit", "Nakit Total", "Genel Toplam"}
        << QStringList{"Merkez", "Merkez", "Çarşı", "", ""}
        << QStringList{"100,00", "1.500,00", "-25,00", "1.475,00", "1.575,00"}
        << QStringList{"", "7,00", "", "7,00", "7,00"}
        << QStringList{"100,00", "1.507,00", "-25,00", "1.482,00", "1.582,00"}
        << "Z raporu eksik, ertesi gün tamamlanacak";
}

// The register moved to the column area: nested column groups, a total column after a group
// of two or more, the grand-total column, and the total and grand-total rules of the notes
// and styles on columns as on lines.
void TestPivotGrid::registerAsColumnField() {
    QFETCH(int, position);
    QFETCH(QStringList, outer);
    QFETCH(QStringList, inner);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, total);
    QFETCH(QString, totalNote);
    Shown s;
    const PivotModel& m = *s.grid.pivotModel();
    const pivot::Pivot& p = s.grid.pivot();
    s.grid.moveField(s.f.kasa, pivot::Area::Column, position);
    // Only the date stays a row level; the register and the item make two column levels.
    QCOMPARE(p.rowLevelCount(), 1);
    QCOMPARE(p.columnLevelCount(), 2);
    QCOMPARE(column(m, 0), QStringList({"01.03.2024", "02.03.2024", "Genel Toplam"}));
    QCOMPARE(p.columnCount(), 2 * outer.size());
    QStringList bands[2], amounts[3];
    for (int c = 0; c < p.columnCount(); c += 2) {
        QCOMPARE(p.field(p.column(c).dataField).caption, QStringLiteral("Tutar"));
        for (int b = 0; b < 2; ++b) bands[b] << p.columnHeaderText(c, b);
        // Model columns are shifted right by one, because the date column comes first.
        for (int l = 0; l < 3; ++l) amounts[l] << m.index(l, 1 + c).data().toString();
    }
    QCOMPARE(bands[0], outer);
    QCOMPARE(bands[1], inner);
    QCOMPARE(amounts[0], first);
    QCOMPARE(amounts[1], second);
    QCOMPARE(amounts[2], total);

    // The total column: its notes cell shows its first line's note, unstyled like a total;
    // its amounts are red, the grand totals bold on green.
    const int totalColumn = 1 + 2 * int(outer.indexOf(QRegularExpression(".* Total")));
    QCOMPARE(p.column(totalColumn - 1).kind, pivot::Pivot::ColumnKind::Total);
    // The total column's note is its first line's note. The callback leaves it unstyled because
    // the cell is a total.
    QCOMPARE(m.index(0, totalColumn + 1).data().toString(), totalNote);
    QVERIFY(!m.index(0, totalColumn + 1).data(PivotModel::StyleIdRole).isValid());
    QCOMPARE(m.index(0, totalColumn).data(PivotModel::StyleIdRole).toInt(), int(Amount));
    // A noted cell of one line keeps its light background.
    QCOMPARE(m.index(0, 4).data().toString(), totalNote);
    QCOMPARE(m.index(0, 4).data(PivotModel::StyleIdRole).toInt(), int(Note));
    const int grandColumn = 1 + 2 * int(outer.size() - 1);
    QCOMPARE(m.index(0, grandColumn).data(PivotModel::StyleIdRole).toInt(), int(GrandTotal));
    // The header: one band per column field over the data field captions.
    QApplication::processEvents();
    QCOMPARE(s.grid.pivotHeader()->bandCount(), 2);
    QCOMPARE(s.grid.frozenHeader()->height(), s.grid.horizontalHeader()->height());
    // Two column field bands over the caption band.
    QCOMPARE(s.grid.horizontalHeader()->height(), 3 * s.grid.pivotHeader()->bandHeight());
}

// Each row drags one field and checks the captions of the row fields and the column fields that
// result.
void TestPivotGrid::headerDragMovesAField_data() {
    QTest::addColumn<QString>("from");  // "row:<section>" or "column:<band>"
    QTest::addColumn<QString>("to");    // "rowheader:<x section>", "band:<band>"
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("register onto the item band")
        << "row:1"
        << "band:0" << QStringList{"İşlem Tarihi"} << QStringList{"Kasa", "Açıklama"};
    QTest::newRow("register before the date")
        << "row:1"
        << "rowheader:0" << QStringList{"Kasa", "İşlem Tarihi"} << QStringList{"Açıklama"};
    // Dropped before the register's header, the item becomes the middle row level, and no column
    // field remains.
    QTest::newRow("item caption onto the row headers")
        << "column:0"
        << "rowheader:1" << QStringList{"İşlem Tarihi", "Açıklama", "Kasa"} << QStringList{};
}

// A row field's header, or a column field's caption above them, dragged and let go elsewhere
// in the header moves the field there.
void TestPivotGrid::headerDragMovesAField() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, columns);
    Shown s;
    const pivot::Pivot& p = s.grid.pivot();
    widgets::PivotHeader* header = s.grid.frozenHeader();
    const int bh = header->bandHeight();
    const auto [fromKind, fromAt] =
        std::pair(from.section(u':', 0, 0), from.section(u':', 1).toInt());
    // Column field captions are found above the frozen header's first section.
    const int section = fromKind == "row" ? fromAt : 0;
    // Row field headers are pressed in the bottom band, below every column band. A column field's
    // caption is pressed a third of the way into its band.
    const QPoint press(
        header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
        fromKind == "row" ? header->bandCount() * bh + bh / 2 : fromAt * bh + bh / 3);
    QVERIFY(header->draggableFieldAt(press) >= 0);
    // Where it is let go: before a row field's header (its left part), or on the upper part
    // of a band of the data columns' header.
    const int toAt = to.section(u':', 1).toInt();
    QPoint global;
    if (to.startsWith("rowheader")) {
        // 6 pixels into the section, which is its left part, and in the middle of the bottom band.
        global = header->mapToGlobal(
            QPoint(header->sectionViewportPosition(toAt) + 6, header->height() - bh / 2));
    } else {
        QHeaderView* dataHeader = s.grid.horizontalHeader();
        // 3 pixels below the band's top, in its upper part.
        global = dataHeader->mapToGlobal(QPoint(40, toAt * bh + 3));
    }
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, press);
    // A 12-pixel move starts the drag, before any release.
    QTest::mouseMove(header->viewport(), press + QPoint(12, 0));
    QCOMPARE(header->draggedField(), header->draggableFieldAt(press));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {},
                        header->viewport()->mapFromGlobal(global));
    QStringList rowCaptions, columnCaptions;
    for (int k = 0; k < p.rowLevelCount(); ++k) rowCaptions << p.field(p.rowField(k)).caption;
    for (int k = 0; k < p.columnLevelCount(); ++k)
        columnCaptions << p.field(p.columnField(k)).caption;
    QCOMPARE(rowCaptions, rows);
    QCOMPARE(columnCaptions, columns);
    // After the release, no field is being dragged.
    QCOMPARE(header->draggedField(), -1);
}

// "Alanları Düzenle..." from the context menu opens the field list; the keyboard alone moves
// the register up, to the column area and back, and hides and shows it.
void TestPivotGrid::fieldListWindowByKeyboard() {
    Shown s;
    const pivot::Pivot& p = s.grid.pivot();
    // Lists the visible layout: row fields as "R:" and column fields as "C:", each by caption.
    const auto layout = [&p] {
        QStringList out;
        for (int k = 0; k < p.rowLevelCount(); ++k) out << "R:" + p.field(p.rowField(k)).caption;
        for (int k = 0; k < p.columnLevelCount(); ++k)
            out << "C:" + p.field(p.columnField(k)).caption;
        return out;
    };
    QStringList steps;
    QStringList entries;
    // Runs inside the field list's modal loop. It records each step and closes the window with
    // Escape.
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<widgets::PivotFieldList*>(QApplication::activeModalWidget());
        if (!window) return;
        QListWidget* list = window->list();
        for (int r = 0; r < list->count(); ++r) entries << list->item(r)->text();
        QTest::keyClick(list, Qt::Key_Down);  // "Kasa"
        // Ctrl+Up moves the register before the date.
        QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
        steps << layout().join(u' ');
        // In the column area, the register goes after Açıklama.
        QTest::keyClick(list, Qt::Key_Right, Qt::ControlModifier);  // to the column area
        steps << layout().join(u' ');
        // The register returns to the row area after the date.
        QTest::keyClick(list, Qt::Key_Left, Qt::ControlModifier);  // back to the row area
        steps << layout().join(u' ');
        // Space hides the register. Its entry then reads "Satır 3: Kasa (gizli)", after the date.
        QTest::keyClick(list, Qt::Key_Space);  // hidden
        steps << layout().join(u' ') + " | " + list->currentItem()->text();
        QTest::keyClick(list, Qt::Key_Escape);
    });
    std::unique_ptr<QMenu> menu(s.grid.createContextMenu(&s.grid));
    QAction* open = menu->findChild<QAction*>(QStringLiteral("pivotFieldListWindowAction"));
    QVERIFY(open);
    open->trigger();
    // The hidden record total is listed with "(gizli)", among the row fields.
    QCOMPARE(entries, QStringList({"Satır 1: İşlem Tarihi", "Satır 2: Kasa",
                                   "Satır 3: Gün Sonu Toplam (gizli)", "Sütun 1: Açıklama",
                                   "Veri 1: Tutar", "Veri 2: Notlar"}));
    QCOMPARE(steps,
             QStringList({"R:Kasa R:İşlem Tarihi C:Açıklama", "R:İşlem Tarihi C:Açıklama C:Kasa",
                          "R:İşlem Tarihi R:Kasa C:Açıklama",
                          "R:İşlem Tarihi C:Açıklama | Satır 3: Kasa (gizli)"}));
    // Escape closed the field list, so no modal window is left.
    QVERIFY(!QApplication::activeModalWidget());
}

// A source that looks at the grid while the grid reads it.
class WatchingSource : public pivot::MemorySource {
public:
    WatchingSource(MemorySource rows, const PivotGrid& grid)
        : MemorySource(std::move(rows)), grid_(grid) {}
    // Called while the grid builds. It records whether the grid was busy and what its viewport
    // showed then.
    void prepare() const override {
        busyWhileBuilding = grid_.isBusy();
        picture = grid_.viewport()->grab().toImage();
    }
    // Mutable because prepare is const.
    mutable bool busyWhileBuilding = false;
    mutable QImage picture;

private:
    // Held by reference, so the grid must outlive this source.
    const PivotGrid& grid_;
};

// While the grid builds, it shows the wait text over its former picture.
void TestPivotGrid::waitTextWhileBuilding() {
    Shown s;
    WatchingSource watching(rows(), s.grid);
    s.grid.setSource(&watching);
    const QImage before = s.grid.viewport()->grab().toImage();
    s.grid.rebuild();
    QVERIFY(watching.busyWhileBuilding);
    QVERIFY(!s.grid.isBusy());
    // The last picture with the text over it: same corners, different middle.
    const QImage& during = watching.picture;
    // A corner away from the box is unchanged.
    QCOMPARE(during.pixelColor(2, 2), before.pixelColor(2, 2));
    QFont bold = s.grid.font();
    bold.setBold(true);
    // The wait text's bold bounds, padded 16 by 10 pixels and centred on the viewport. A point 4
    // pixels inside is box background.
    QRect box = QFontMetrics(bold).boundingRect(PivotGrid::waitText()).adjusted(-16, -10, 16, 10);
    box.moveCenter(s.grid.viewport()->rect().center());
    const QPoint inBox = box.topLeft() + QPoint(4, 4);
    QCOMPARE(during.pixelColor(inBox), s.grid.palette().color(QPalette::ToolTipBase));
    QVERIFY(before.pixelColor(inBox) != during.pixelColor(inBox));
}

void TestPivotGrid::followsItsDataset() {
    test::TempDbFolder folder;
    folder.addCompany(QStringLiteral("A"), QStringLiteral("A"));
    {
        test::TestDb setup(folder.companyFile(QStringLiteral("A")));
        setup.exec("INSERT INTO TBL_KASA(ID, KASA) VALUES (1, 'Merkez')");
        setup.exec(
            "INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, SIRA) VALUES (1, 'Nakit', 1, 1)");
        // The record gets a date and a register only, so its note, adder and total stay empty.
        setup.exec("INSERT INTO TBL_GUNSONU(ID, TARIH, KASA_ID) VALUES (1, :T, 1)", {{"T", d1}});
        setup.exec(
            "INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, GELIR_GIDER_ID, TUTAR, TIPI, "
            "NOTLAR) VALUES (1, 1, 1, 12.50, 1, 'not')");
        setup.commit();
    }
    db::Connection conn;
    conn.setDatabaseName(folder.companyFile(QStringLiteral("A")));
    conn.setUserName(test::dbUser());
    conn.setPassword(test::dbPassword());
    conn.open();
    db::Transaction tr(conn);
    db::Dataset report(tr, QStringLiteral("Tbl_Rapor"));
    report.setSelectSql(
        QStringLiteral("select d.tutar as TUTAR, d.notlar, g.aciklama, h.tarih, k.kasa, h.toplam "
                       "from tbl_gunsonu_detay d left join tbl_gunsonu h on d.gunsonu_id = h.id "
                       "left join tbl_gelir_gider g on d.gelir_gider_id = g.id "
                       "left join tbl_kasa k on h.kasa_id = k.id"));
    PivotGrid grid;
    configure(grid);
    // The grid follows the dataset's opening and closing without an explicit rebuild.
    grid.setDataset(&report);
    // The dataset is not open yet, so there are no lines.
    QCOMPARE(grid.model()->rowCount(), 0);
    report.open();
    QCOMPARE(column(*grid.model(), 0), QStringList({"01.03.2024"}));
    QCOMPARE(grid.model()->index(0, 2).data().toString(), QStringLiteral("12,50"));
    QCOMPARE(grid.model()->index(0, 3).data().toString(), QStringLiteral("not"));
    report.close();
    QCOMPARE(grid.model()->rowCount(), 0);
    // With no rows, only the two visible row fields' columns, date and register, remain.
    QCOMPARE(grid.model()->columnCount(), 2);
}

QTEST_MAIN(TestPivotGrid)
#include "tst_pivotgrid.moc"
