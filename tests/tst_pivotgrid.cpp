// The pivot grid under the offscreen platform: its model, headers, styles, expanding and
// collapsing by mouse and keyboard, the field list, cell hints and the dataset link.

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMenu>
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

const QDate d1(2024, 3, 1), d2(2024, 3, 2);

enum Style { Note = 1, GrandTotal = 2, Amount = 3, RecordTotal = 5 };
const QColor kNoteBackground(254, 244, 197), kGrandBackground(220, 248, 198), kRed(212, 5, 17);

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
    add(d1, "Merkez", "Nakit", 150000, "Z raporu eksik, ertesi gün tamamlanacak", 160000);
    add(d1, "Merkez", "Kart", 10000, nullptr, 160000);
    add(d1, "Çarşı", "Nakit", -2500, nullptr, -2500);
    add(d2, "Merkez", "Nakit", 700, "kısa", 700);
    return s;
}

// The report's arrangement and handlers, on a grid.
Fields configure(PivotGrid& grid) {
    using pivot::Area;
    pivot::Pivot& p = grid.pivot();
    Fields f{};
    f.date = p.addField({"date", "TARIH", "İşlem Tarihi", Area::Row, 0});
    f.kasa = p.addField({"kasa", "KASA", "Kasa", Area::Row, 1});
    f.total = p.addField({"total", "TOPLAM", "Gün Sonu Toplam", Area::Row, 2, false,
                          pivot::Summary::Sum, pivot::Display::Money});
    f.item = p.addField({"item", "ACIKLAMA", "Açıklama", Area::Column, 0, true, pivot::Summary::Sum,
                         pivot::Display::Plain, pivot::SortOrder::Ascending, false});
    f.amount = p.addField({"amount", "TUTAR", "Tutar", Area::Data, 0});
    f.notes =
        p.addField({"notes", "NOTLAR", "Notlar", Area::Data, 1, true, pivot::Summary::Custom});
    const int notes = f.notes;
    p.setCustomSummary([](const pivot::CellInfo& c) -> std::optional<QString> {
        const Value note = c.firstValue();
        if (c.grandTotalRow || note.isNull()) return std::nullopt;
        return note.toText();
    });
    p.setStyle([notes](const pivot::CellInfo& c) -> std::optional<int> {
        if (c.field == notes) {
            if (!c.total && !c.grandTotalRow && !c.grandTotalColumn && !c.value.isNone())
                return Note;
            return std::nullopt;
        }
        return c.grandTotalRow || c.grandTotalColumn ? GrandTotal : Amount;
    });
    grid.setStyle(Note, {kNoteBackground, {}, false});
    grid.setStyle(GrandTotal, {kGrandBackground, {}, true});
    grid.setStyle(Amount, {{}, kRed, false});
    grid.setStyle(RecordTotal, {{}, kRed, true});
    grid.setValueHeaderStyle(f.total, RecordTotal);
    return f;
}

QStringList headerTexts(const QAbstractItemModel& m, int role) {
    QStringList out;
    for (int c = 0; c < m.columnCount(); ++c)
        out << m.headerData(c, Qt::Horizontal, role).toString();
    return out;
}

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

struct Shown {
    PivotGrid grid;
    pivot::MemorySource source = rows();
    Fields f;
    Shown() {
        f = configure(grid);
        grid.setSource(&source);
        grid.resize(900, 400);
        grid.show();
        grid.rebuild();
    }
};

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
    void waitTextWhileBuilding();
    void followsItsDataset();
};

void TestPivotGrid::modelStaysConsistent() {
    Shown s;
    QAbstractItemModelTester tester(s.grid.pivotModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    PivotModel& m = *s.grid.pivotModel();
    pivot::Pivot& p = m.pivot();
    const int date1 = p.nodeParent(p.line(0).node);
    m.setExpanded(date1, false);
    QCOMPARE(m.rowCount(), 3);
    m.setExpanded(date1, true);
    QCOMPARE(m.rowCount(), 5);
    m.reverseSortOrder(s.f.kasa);
    s.grid.setFieldVisible(s.f.total, true);
    QCOMPARE(m.columnCount(), 3 + 6);
    const int kasa = p.nodeParent(p.line(0).node);
    m.setExpanded(kasa, false);
    m.collapseAll();
    QCOMPARE(m.rowCount(), 3);
    m.expandAll();
    s.grid.rebuild();
    m.clear();
    QCOMPARE(m.rowCount(), 0);
}

void TestPivotGrid::headersAndTypedValues() {
    Shown s;
    const PivotModel& m = *s.grid.pivotModel();
    QCOMPARE(headerTexts(m, Qt::DisplayRole),
             QStringList({"İşlem Tarihi", "Kasa", "Tutar", "Notlar", "Tutar", "Notlar", "Tutar",
                          "Notlar"}));
    QCOMPARE(
        headerTexts(m, PivotModel::ColumnValueRole),
        QStringList({"", "", "Kart", "Kart", "Nakit", "Nakit", "Genel Toplam", "Genel Toplam"}));
    QCOMPARE(m.headerData(4, Qt::Horizontal, Qt::AccessibleTextRole).toString(),
             QStringLiteral("Nakit - Tutar"));
    QCOMPARE(column(m, 0),
             QStringList({"01.03.2024", "", "01.03.2024 Total", "02.03.2024", "Genel Toplam"}));
    QCOMPARE(column(m, 1), QStringList({"Merkez", "Çarşı", "", "Merkez", ""}));
    // A screen reader hears the date on every line of its group.
    QCOMPARE(m.index(1, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("01.03.2024"));
    QCOMPARE(m.index(1, 0).data(Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("Genişletilmiş"));
    QCOMPARE(column(m, 4), QStringList({"1.500,00", "-25,00", "1.475,00", "7,00", "1.482,00"}));
    // Typed values for an exporter: amounts in cents, dates as dates, headers as text.
    QCOMPARE(m.index(0, 4).data(PivotModel::ValueRole), QVariant(qlonglong(150000)));
    QCOMPARE(m.index(0, 4).data(PivotModel::ValueTypeRole).toInt(),
             int(PivotModel::ValueType::Cents));
    QCOMPARE(m.index(0, 0).data(PivotModel::ValueRole), QVariant(d1));
    QCOMPARE(m.index(0, 5).data(PivotModel::ValueRole).toString(),
             QStringLiteral("Z raporu eksik, ertesi gün tamamlanacak"));
    QCOMPARE(m.index(1, 2).data(PivotModel::ValueTypeRole).toInt(),
             int(PivotModel::ValueType::None));
    QCOMPARE(m.headerData(4, Qt::Horizontal, PivotModel::ValueRole), QVariant("Nakit"));
    QCOMPARE(m.index(0, 4).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
             Qt::AlignRight);
}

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
    QTest::newRow("note in a total line: no style")
        << 2 << "Nakit"
        << "Notlar" << QVariant() << QColor() << QColor() << false;
    QTest::newRow("cell without a note: no style")
        << 0 << "Kart"
        << "Notlar" << QVariant() << QColor() << QColor() << false;
    QTest::newRow("negative amount in red")
        << 1 << "Nakit"
        << "Tutar" << QVariant(int(Amount)) << QColor() << kRed << false;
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
    QCOMPARE(index.data(Qt::BackgroundRole).value<QBrush>().color(),
             background.isValid() ? background : QBrush().color());
    QCOMPARE(index.data(Qt::BackgroundRole).isValid(), background.isValid());
    QCOMPARE(index.data(Qt::ForegroundRole).isValid(), text.isValid());
    if (text.isValid()) QCOMPARE(index.data(Qt::ForegroundRole).value<QBrush>().color(), text);
    QCOMPARE(index.data(Qt::FontRole).value<QFont>().bold(), bold);
}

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
    QVERIFY2(shown == pal.color(QPalette::Active, QPalette::Highlight) ||
                 shown == pal.color(QPalette::Inactive, QPalette::Highlight),
             qPrintable(shown.name()));
}

void TestPivotGrid::expandAndCollapseThroughTheView() {
    Shown s;
    const PivotModel& m = *s.grid.pivotModel();
    QCOMPARE(m.rowCount(), 5);
    const QModelIndex date1 = m.index(0, 0);
    QVERIFY(date1.data(PivotModel::ExpandableRole).toBool());
    QTest::mouseClick(s.grid.viewport(), Qt::LeftButton, {},
                      PivotGrid::buttonRect(s.grid.visualRect(date1)).center());
    QCOMPARE(column(m, 0), QStringList({"01.03.2024", "02.03.2024", "Genel Toplam"}));
    QCOMPARE(m.index(0, 0).data(PivotModel::ExpandedRole).toBool(), false);
    QCOMPARE(m.index(0, 4).data().toString(), QStringLiteral("1.475,00"));

    // Keyboard: + expands, - collapses, Space toggles the group under the cursor.
    s.grid.setFocus();
    s.grid.setCurrentIndex(m.index(0, 0));
    QTest::keyClick(&s.grid, Qt::Key_Plus);
    QCOMPARE(m.rowCount(), 5);
    s.grid.setCurrentIndex(m.index(1, 0));  // a later line of the same date
    QTest::keyClick(&s.grid, Qt::Key_Minus);
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(s.grid.currentIndex(), m.index(0, 0));
    QTest::keyClick(&s.grid, Qt::Key_Space);
    QCOMPARE(m.rowCount(), 5);
    // A click beside the button selects; it does not toggle.
    QTest::mouseClick(s.grid.viewport(), Qt::LeftButton, {},
                      s.grid.visualRect(m.index(0, 0)).center() + QPoint(20, 0));
    QCOMPARE(m.rowCount(), 5);
}

void TestPivotGrid::headerClickReversesARowField() {
    Shown s;
    const PivotModel& m = *s.grid.pivotModel();
    QHeaderView* header = s.grid.horizontalHeader();
    const QPoint kasaHeader(header->sectionViewportPosition(1) + header->sectionSize(1) / 2,
                            header->height() * 3 / 4);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, kasaHeader);
    QCOMPARE(column(m, 1), QStringList({"Çarşı", "Merkez", "", "Merkez", ""}));
    QCOMPARE(m.headerData(1, Qt::Horizontal, PivotModel::SortOrderRole).toInt(),
             int(pivot::SortOrder::Descending));
    // The column field cannot be re-sorted from its header; nor does the upper part react.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(4) + 10, header->height() * 3 / 4));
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
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        if (auto* action = menu->findChild<QAction*>(QStringLiteral("pivotField_total"))) {
            found = true;
            caption = action->text();
            wasChecked = !action->isCheckable() || action->isChecked();
            action->trigger();
        }
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(30, 10),
                            header->mapToGlobal(QPoint(30, 10)));
    QApplication::sendEvent(header->viewport(), &event);
    QVERIFY(found);
    QCOMPARE(caption, QStringLiteral("Gün Sonu Toplam"));
    QVERIFY(!wasChecked);
    QCOMPARE(headerTexts(m, Qt::DisplayRole).mid(0, 3),
             QStringList({"İşlem Tarihi", "Kasa", "Gün Sonu Toplam"}));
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
    QCOMPARE(m.columnCount(), 8);
}

void TestPivotGrid::cellHintShowsTextThatDoesNotFit() {
    Shown s;
    const PivotModel& m = *s.grid.pivotModel();
    const QModelIndex note = m.index(0, columnOf(m, "Nakit", "Notlar"));
    s.grid.setColumnWidth(note.column(), 60);
    s.grid.scrollTo(note);
    QHelpEvent help(QEvent::ToolTip, s.grid.visualRect(note).center(),
                    s.grid.viewport()->mapToGlobal(s.grid.visualRect(note).center()));
    QApplication::sendEvent(s.grid.viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Z raporu eksik, ertesi gün tamamlanacak"));

    // A text that fits gives no hint.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    const QModelIndex amount = m.index(0, columnOf(m, "Nakit", "Tutar"));
    QHelpEvent fits(QEvent::ToolTip, s.grid.visualRect(amount).center(),
                    s.grid.viewport()->mapToGlobal(s.grid.visualRect(amount).center()));
    QApplication::sendEvent(s.grid.viewport(), &fits);
    QTest::qWait(50);
    QVERIFY(!QToolTip::isVisible());
}

// A source that looks at the grid while the grid reads it.
class WatchingSource : public pivot::MemorySource {
public:
    WatchingSource(MemorySource rows, const PivotGrid& grid)
        : MemorySource(std::move(rows)), grid_(grid) {}
    void prepare() const override {
        busyWhileBuilding = grid_.isBusy();
        picture = grid_.viewport()->grab().toImage();
    }
    mutable bool busyWhileBuilding = false;
    mutable QImage picture;

private:
    const PivotGrid& grid_;
};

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
    QCOMPARE(during.pixelColor(2, 2), before.pixelColor(2, 2));
    QFont bold = s.grid.font();
    bold.setBold(true);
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
    grid.setDataset(&report);
    QCOMPARE(grid.model()->rowCount(), 0);
    report.open();
    QCOMPARE(column(*grid.model(), 0), QStringList({"01.03.2024"}));
    QCOMPARE(grid.model()->index(0, 2).data().toString(), QStringLiteral("12,50"));
    QCOMPARE(grid.model()->index(0, 3).data().toString(), QStringLiteral("not"));
    report.close();
    QCOMPARE(grid.model()->rowCount(), 0);
    QCOMPARE(grid.model()->columnCount(), 2);
}

QTEST_MAIN(TestPivotGrid)
#include "tst_pivotgrid.moc"
