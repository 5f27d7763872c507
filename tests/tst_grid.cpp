// The grid pieces on a real company database, driven by keys and clicks: the money editor
// (grouping while typing, refusals shown at the cell with nothing written, Delete to NULL),
// header filters and the footer, sorting by a hidden column and by header clicks, row
// buttons, the lookup drop-down, check boxes, and Tab/Enter moving between cells.

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "core/formats.h"
#include "data/datamodules.h"
#include "export/modelsheet.h"
#include "export/xls.h"
#include "support/company.h"
#include "widgets/cellpictures.h"
#include "widgets/datagrid.h"
#include "widgets/filterheader.h"
#include "widgets/gridproxy.h"
#include "widgets/imagecombo.h"
#include "widgets/lookupcombo.h"
#include "widgets/moneyedit.h"

using namespace lumora;
using namespace Qt::StringLiterals;
using lumora::db::Value;
using widgets::Column;
using widgets::DataGrid;
using widgets::DatasetModel;

namespace {

// A company file with registers, item types, items and four end-of-day records with lines, in
// the shared company fixture.
struct Books : test::Company {
    Books() {
        for (const char* sql :
             {"SET GENERATOR GEN_TBL_TUR_TANIM_ID TO 100",
              "SET GENERATOR GEN_TBL_GUNSONU_ID TO 100",
              "INSERT INTO TBL_KASA(ID, KASA) VALUES (1, 'Merkez')",
              "INSERT INTO TBL_KASA(ID, KASA) VALUES (2, 'Şube')",
              "INSERT INTO TBL_TUR_TANIM(ID, TUR) VALUES (1, 'Satış')",
              "INSERT INTO TBL_TUR_TANIM(ID, TUR) VALUES (2, 'Gider')",
              "INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, TURU_ID, AKTIF, SIRA) "
              "VALUES (1, 'Nakit', 1, 1, 1, 10)",
              "INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, TURU_ID, AKTIF, SIRA) "
              "VALUES (2, 'Kira', 2, 2, 2, 20)",
              "INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, TURU_ID, AKTIF, SIRA) "
              "VALUES (3, 'Yeni', NULL, NULL, NULL, 30)",
              // Records: ID, date, register; totals come from the lines below.
              "INSERT INTO TBL_GUNSONU(ID, TARIH, KASA_ID, ACIKLAMA) "
              "VALUES (1, '2025-01-10', 1, 'ilk')",
              "INSERT INTO TBL_GUNSONU(ID, TARIH, KASA_ID, ACIKLAMA) "
              "VALUES (2, '2024-03-20', 2, 'ikinci')",
              "INSERT INTO TBL_GUNSONU(ID, TARIH, KASA_ID) VALUES (3, '2024-03-20', 1)",
              "INSERT INTO TBL_GUNSONU(ID, TARIH, KASA_ID, ACIKLAMA) "
              "VALUES (4, '2024-02-01', 1, 'son')",
              "INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, GELIR_GIDER_ID, TUTAR, TIPI) "
              "VALUES (1, 1, 1, 100, 1)",
              "INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, GELIR_GIDER_ID, TUTAR, TIPI) "
              "VALUES (2, 1, 2, 10, 2)",
              "INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, GELIR_GIDER_ID, TUTAR, TIPI) "
              "VALUES (3, 1, 3, NULL, 1)",
              "INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, TUTAR, TIPI) "
              "VALUES (4, 2, 250.5, 1)",
              "INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, TUTAR, TIPI) "
              "VALUES (5, 3, 30, 2)",
              "INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, TUTAR, TIPI) "
              "VALUES (6, 4, 1000, 1)"})
            exec(QString::fromUtf8(sql));
    }
};

// The entry form's lines of record 1: description, sign picture, amount, note.
std::vector<Column> lineColumns() {
    return {Column::text(u"ACIKLAMA"_s, u"Açıklama"_s).setFocusable(false),
            Column::image(u"TIPI"_s, u" "_s, widgets::signEntries()),
            Column::money(u"TUTAR"_s, u"Tutar"_s).setEditable(),
            Column::text(u"NOTLAR"_s, u"Notlar"_s).setEditable(), Column::hiddenKey(u"ID"_s)};
}

void showGrid(DataGrid& grid) {
    grid.resize(700, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
}

QPoint cellCentre(const DataGrid& grid, const QModelIndex& index) {
    return grid.visualRect(index).center();
}

QStringList columnTexts(const DataGrid& grid, int column) {
    QStringList out;
    for (int r = 0; r < grid.model()->rowCount(); ++r)
        out << grid.model()->index(r, column).data().toString();
    return out;
}

QLabel* cellMessage(const DataGrid& grid) {
    return grid.findChild<QLabel*>(u"cellMessage"_s);
}

}  // namespace

class TestGrid : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void moneyEditorStoresOrRefuses_data();
    void moneyEditorStoresOrRefuses();
    void moneyEditorKeepsTheCaret_data();
    void moneyEditorKeepsTheCaret();
    void deleteClearsAnAmount();
    void headerFilterHidesRowsAndFooterFollows();
    void sortingByHiddenColumnAndHeaderClicks();
    void rowButtonsMakeTheRowCurrentAndEmitOnce();
    void lookupComboClearsWithDeleteAndListsNewRows();
    void checkBoxesToggleWithOneClickOrSpace();
    void enterAndTabMoveBetweenCells();
    void openEditorSurvivesNewRowsAndReReads();
};

void TestGrid::moneyEditorStoresOrRefuses_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");   // the editor's text before Enter
    QTest::addColumn<QVariant>("cents");  // invalid: refused

    const QVariant refused;
    QTest::newRow("comma decimals") << u"1234,5"_s << u"1.234,5"_s << QVariant(qlonglong(123450));
    QTest::newRow("grouped as typed")
        << u"1234567"_s << u"1.234.567"_s << QVariant(qlonglong(123456700));
    QTest::newRow("dots typed by the user")
        << u"1.234,50"_s << u"1.234,50"_s << QVariant(qlonglong(123450));
    QTest::newRow("negative") << u"-5"_s << u"-5"_s << QVariant(qlonglong(-500));
    QTest::newRow("zero") << u"0"_s << u"0"_s << QVariant(qlonglong(0));
    QTest::newRow("largest") << u"9999999999999,99"_s << u"9.999.999.999.999,99"_s
                             << QVariant(qlonglong(fmt::kMaxMoneyCents));
    QTest::newRow("letters") << u"12a"_s << u"12a"_s << refused;
    QTest::newRow("two commas") << u"1,2,3"_s << u"1,2,3"_s << refused;
    QTest::newRow("three decimals") << u"1,234"_s << u"1,234"_s << refused;
    // A dot is never taken for a decimal comma: 12.5 is not 125.
    QTest::newRow("dot as decimal") << u"12.5"_s << u"12.5"_s << refused;
    QTest::newRow("too large") << u"10000000000000"_s << u"10.000.000.000.000"_s << refused;
}

void TestGrid::moneyEditorStoresOrRefuses() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QVariant, cents);

    Books c;
    c.dm().Tbl_Gunsonu.open();
    c.dm().Tbl_Gunsonu.locate(u"ID"_s, 1);
    db::Dataset& lines = c.dm().Tbl_Gunsonu_Satir;
    lines.open();
    DatasetModel model(lines, lineColumns());
    DataGrid grid;
    grid.setDatasetModel(&model);
    grid.sortBy(4, Qt::AscendingOrder);
    showGrid(grid);
    QSignalSpy changed(&model, &DatasetModel::valueChanged);
    const int tutar = model.columnOf(u"TUTAR"_s);

    grid.focusCell(0, tutar);
    grid.edit(grid.currentIndex());
    auto* editor = grid.findChild<widgets::MoneyEdit*>();
    QVERIFY(editor);
    QCOMPARE(editor->text(), u"100,00"_s);
    editor->selectAll();
    QTest::keyClicks(editor, typed);
    QCOMPARE(editor->text(), shown);
    QTest::keyClick(editor, Qt::Key_Enter);
    QCoreApplication::processEvents();

    if (cents.isValid()) {
        QCOMPARE(lines.currentRow(), 0);
        QCOMPARE(lines.asCents(u"TUTAR"_s), cents.toLongLong());
        QCOMPARE(changed.count(), 1);
        QVERIFY(!grid.isEditing());
        QCOMPARE(model.displayText(0, tutar), fmt::formatMoney(cents.toLongLong()));
    } else {
        // Refused: the reason at the cell, the editor still open on the text, nothing written.
        QLabel* note = cellMessage(grid);
        QVERIFY(note);
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), fmt::moneyParseError(shown));
        QVERIFY(grid.isEditing());
        QCOMPARE(editor->text(), shown);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(lines.state(), db::Dataset::State::Browse);
        QCOMPARE(lines.asCents(u"TUTAR"_s), int64_t(10000));
        // Leaving the cell another way still writes nothing.
        grid.setCurrentIndex(grid.model()->index(1, tutar));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(lines.state(), db::Dataset::State::Browse);
        lines.setCurrentRow(0);
        QCOMPARE(lines.asCents(u"TUTAR"_s), int64_t(10000));
    }
}

void TestGrid::moneyEditorKeepsTheCaret_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("keys");  // "<" is Backspace
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caretAfter");

    QTest::newRow("typing at the end") << u""_s << 0 << u"1234"_s << u"1.234"_s << 5;
    QTest::newRow("digit in the middle") << u"1.234"_s << 1 << u"5"_s << u"15.234"_s << 2;
    QTest::newRow("digit before a dot") << u"12.345"_s << 2 << u"6"_s << u"126.345"_s << 3;
    QTest::newRow("backspace over a dot") << u"1.234"_s << 2 << u"<"_s << u"1.234"_s << 1;
    QTest::newRow("backspace a digit") << u"1.234.567"_s << 3 << u"<"_s << u"134.567"_s << 1;
    QTest::newRow("decimals") << u"1.234"_s << 5 << u",56"_s << u"1.234,56"_s << 8;
    QTest::newRow("minus first") << u""_s << 0 << u"-1000"_s << u"-1.000"_s << 6;
}

void TestGrid::moneyEditorKeepsTheCaret() {
    QFETCH(QString, start);
    QFETCH(int, caret);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(int, caretAfter);

    widgets::MoneyEdit edit;
    edit.show();
    // The start text as the editor would have grouped it.
    QTest::keyClicks(&edit, QString(start).remove(u'.'));
    QCOMPARE(edit.text(), start);
    edit.setCursorPosition(caret);
    for (QChar k : keys) {
        if (k == u'<')
            QTest::keyClick(&edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(&edit, QString(k));
    }
    QCOMPARE(edit.text(), text);
    QCOMPARE(edit.cursorPosition(), caretAfter);
}

void TestGrid::deleteClearsAnAmount() {
    Books c;
    c.dm().Tbl_Gunsonu.open();
    c.dm().Tbl_Gunsonu.locate(u"ID"_s, 1);
    db::Dataset& lines = c.dm().Tbl_Gunsonu_Satir;
    lines.open();
    DatasetModel model(lines, lineColumns());
    DataGrid grid;
    grid.setDatasetModel(&model);
    grid.sortBy(4, Qt::AscendingOrder);
    showGrid(grid);
    QSignalSpy changed(&model, &DatasetModel::valueChanged);
    const int tutar = model.columnOf(u"TUTAR"_s);

    // In the editor: Delete empties it, Enter stores NULL.
    grid.focusCell(0, tutar);
    grid.edit(grid.currentIndex());
    auto* editor = grid.findChild<widgets::MoneyEdit*>();
    QVERIFY(editor);
    editor->setCursorPosition(2);
    QTest::keyClick(editor, Qt::Key_Delete);
    QCOMPARE(editor->text(), QString());
    QTest::keyClick(editor, Qt::Key_Enter);
    QCoreApplication::processEvents();
    QVERIFY(lines.isNull(u"TUTAR"_s));
    QCOMPARE(changed.count(), 1);

    // On the cell without an editor.
    grid.focusCell(1, tutar);
    QCOMPARE(lines.currentRow(), 1);  // moving on posted row 0
    QTest::keyClick(&grid, Qt::Key_Delete);
    QVERIFY(lines.isNull(u"TUTAR"_s));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last(), (QList<QVariant>{1, tutar}));
    lines.post();
    c.dm().Transaction.commitRetaining();
    test::TestDb check(c.file());
    QCOMPARE(check
                 .scalar(u"SELECT COUNT(*) FROM TBL_GUNSONU_DETAY WHERE GUNSONU_ID = 1 AND "
                         "TUTAR IS NULL"_s)
                 .toInt(),
             int64_t(3));
}

void TestGrid::headerFilterHidesRowsAndFooterFollows() {
    Books c;
    db::Dataset& list = c.dm().Tbl_Gunsonu_Liste;
    list.open();
    DatasetModel model(
        list, {Column::date(u"TARIH"_s, u"Tarih"_s), Column::text(u"KASA"_s, u"Kasa"_s),
               Column::money(u"TOPLAM"_s, u"Toplam"_s), Column::text(u"ACIKLAMA"_s, u"Açıklama"_s),
               Column::button(u"grd_del"_s, u"Sil"_s), Column::hiddenKey(u"ID"_s)});
    DataGrid grid;
    grid.setDatasetModel(&model);
    grid.setFooterSummary(0, widgets::FooterSummary::Count);
    grid.setFooterSummary(2, widgets::FooterSummary::Sum);
    grid.sortBy(5, Qt::DescendingOrder);
    grid.setFitColumns(true);
    showGrid(grid);
    QCOMPARE(grid.footerText(0), u" 4"_s);
    // The footer lies under the rows, each value under its column; the columns fill the width.
    QCOMPARE(grid.footer()->geometry().top(), grid.viewport()->geometry().bottom() + 1);
    auto* sumLabel = grid.footer()->findChild<QLabel*>(u"footer_2"_s);
    QVERIFY(sumLabel && sumLabel->isVisible());
    QCOMPARE(sumLabel->geometry().left(), grid.horizontalHeader()->sectionViewportPosition(2));
    QCOMPARE(grid.horizontalHeader()->length(), grid.viewport()->width());
    QCOMPARE(grid.footerText(2), u"1.310,50"_s);  // 90 + 250,50 - 30 + 1000

    // The drop-down lists the values in the column's order (dates as dates), empty first.
    auto* popup = grid.showFilterPopup(0);
    QVERIFY(popup);
    QStringList listed;
    for (int i = 0; i < popup->list()->count(); ++i) listed << popup->list()->item(i)->text();
    QCOMPARE(listed, (QStringList{u"(Tümü)"_s, u"01.02.2024"_s, u"20.03.2024"_s, u"10.01.2025"_s}));
    popup->close();
    QCOMPARE(grid.proxy()->distinctTexts(3), (QStringList{u""_s, u"ikinci"_s, u"ilk"_s, u"son"_s}));
    QVERIFY(!grid.filterHeader()->hasButton(4));  // the button column keeps no filter

    // Untick "Şube" in the register column's drop-down.
    popup = grid.showFilterPopup(1);
    QListWidget* values = popup->list();
    QCOMPARE(values->count(), 3);
    QCOMPARE(values->item(2)->text(), u"Şube"_s);
    values->item(2)->setCheckState(Qt::Unchecked);
    QCOMPARE(values->item(0)->checkState(), Qt::PartiallyChecked);
    popup->findChild<QPushButton*>(u"filterOk"_s)->click();
    QVERIFY(grid.isFiltered());
    QCOMPARE(columnTexts(grid, 1), (QStringList{u"Merkez"_s, u"Merkez"_s, u"Merkez"_s}));
    QCOMPARE(grid.footerText(0), u" 3"_s);
    QCOMPARE(grid.footerText(2), u"1.060,00"_s);

    // The footer follows the dataset: a record deleted from the list.
    list.locate(u"ID"_s, 4);
    list.remove();
    QCOMPARE(grid.footerText(0), u" 2"_s);
    QCOMPARE(grid.footerText(2), u"60,00"_s);
    // ... and a re-read that brings a new Şube record (filtered out) and a Merkez one.
    c.exec(u"INSERT INTO TBL_GUNSONU(ID, TARIH, KASA_ID) VALUES (9, '2024-05-01', 1)"_s);
    c.exec(u"INSERT INTO TBL_GUNSONU(ID, TARIH, KASA_ID) VALUES (10, '2024-05-02', 2)"_s);
    list.transaction().commitRetaining();
    list.fullRefresh();
    QCOMPARE(grid.footerText(0), u" 3"_s);
    QCOMPARE(grid.footerText(2), u"60,00"_s);

    // "Filtreyi Temizle" shows every row again.
    popup = grid.showFilterPopup(1);
    popup->findChild<QPushButton*>(u"filterClear"_s)->click();
    QVERIFY(!grid.isFiltered());
    QCOMPARE(grid.footerText(0), u" 5"_s);
    QCOMPARE(grid.footerText(2), u"310,50"_s);
}

void TestGrid::sortingByHiddenColumnAndHeaderClicks() {
    Books c;
    db::Dataset& list = c.dm().Tbl_Gunsonu_Liste;
    list.setSelectSql(list.selectSql() + u" ORDER BY TARIH, ID"_s);
    list.open();
    DatasetModel model(
        list, {Column::date(u"TARIH"_s, u"Tarih"_s), Column::money(u"TOPLAM"_s, u"Toplam"_s),
               Column::button(u"grd_edit"_s, u"Düzenle"_s), Column::hiddenKey(u"ID"_s)});
    DataGrid grid;
    grid.setDatasetModel(&model);
    grid.sortBy(3, Qt::DescendingOrder);
    showGrid(grid);
    QVERIFY(grid.isColumnHidden(3));
    QCOMPARE(columnTexts(grid, 3), (QStringList{u"4"_s, u"3"_s, u"2"_s, u"1"_s}));
    // A re-read keeps the grid's own order.
    list.fullRefresh();
    QCOMPARE(columnTexts(grid, 3), (QStringList{u"4"_s, u"3"_s, u"2"_s, u"1"_s}));

    // A click on "Toplam" sorts by amount (not by text), a second click reverses.
    QHeaderView* header = grid.horizontalHeader();
    auto clickHeader = [&](int column) {
        const int x = header->sectionViewportPosition(column) + 10;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    clickHeader(1);
    QCOMPARE(columnTexts(grid, 1),
             (QStringList{u"-30,00 "_s, u"90,00 "_s, u"250,50 "_s, u"1.000,00 "_s}));
    clickHeader(1);
    QCOMPARE(columnTexts(grid, 1),
             (QStringList{u"1.000,00 "_s, u"250,50 "_s, u"90,00 "_s, u"-30,00 "_s}));
    // A button column does not sort.
    clickHeader(2);
    QCOMPARE(columnTexts(grid, 1),
             (QStringList{u"1.000,00 "_s, u"250,50 "_s, u"90,00 "_s, u"-30,00 "_s}));
    // The filter button of a section opens the drop-down and does not sort.
    auto* fh = grid.filterHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, fh->buttonRect(0).center());
    QVERIFY(grid.findChild<widgets::FilterPopup*>());
    QCOMPARE(columnTexts(grid, 1),
             (QStringList{u"1.000,00 "_s, u"250,50 "_s, u"90,00 "_s, u"-30,00 "_s}));

    // An export writes the rows as the grid shows them, the amounts as amounts.
    const xls::Sheet sheet = xls::sheetFromModel(*grid.model(), {0, 1});
    QVERIFY(sheet.value(0, 1) == xls::Value(u"Toplam"_s));
    const qint64 shown[] = {100000, 25050, 9000, -3000};
    for (int r = 0; r < 4; ++r) QVERIFY(sheet.value(r + 1, 1) == xls::Value(xls::Money{shown[r]}));
    QVERIFY(sheet.value(4, 0) == xls::Value(QDate(2024, 3, 20)));
}

void TestGrid::rowButtonsMakeTheRowCurrentAndEmitOnce() {
    Books c;
    db::Dataset& list = c.dm().Tbl_Gunsonu_Liste;
    list.open();
    DatasetModel model(list, {Column::date(u"TARIH"_s, u"Tarih"_s).setFocusable(false),
                              Column::button(u"grd_edit"_s, u"Düzenle"_s),
                              Column::button(u"grd_del"_s, u"Sil"_s), Column::hiddenKey(u"ID"_s)});
    DataGrid grid;
    grid.setDatasetModel(&model);
    grid.sortBy(3, Qt::DescendingOrder);
    grid.setRowHeight(25);
    grid.setGridLines(DataGrid::GridLines::Horizontal);
    grid.setFocusRectVisible(false);
    showGrid(grid);
    QSignalSpy pressed(&grid, &DataGrid::buttonClicked);
    // The record current in the dataset when the signal arrives.
    QList<int64_t> currentAtSignal;
    connect(&grid, &DataGrid::buttonClicked, this, [&] { currentAtSignal << list.asInt(u"ID"_s); });
    QCOMPARE(grid.rowHeight(0), 25);
    QCOMPARE(grid.horizontalHeader()->height(), 23);

    // One click on "Sil" in the third row shown (record 2).
    const QModelIndex sil = grid.model()->index(2, 2);
    QCOMPARE(sil.data(Qt::AccessibleTextRole).toString(), u"Sil"_s);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, sil));
    QCOMPARE(pressed.count(), 1);
    const int row = grid.sourceRow(sil);
    QCOMPARE(pressed.at(0), (QList<QVariant>{2, row}));
    QCOMPARE(list.currentRow(), row);
    QCOMPARE(list.asInt(u"ID"_s), int64_t(2));

    // Space and Enter on "Düzenle" of the first row shown (record 4).
    grid.setCurrentIndex(grid.model()->index(0, 1));
    QTest::keyClick(&grid, Qt::Key_Space);
    QCOMPARE(pressed.count(), 2);
    QCOMPARE(list.asInt(u"ID"_s), int64_t(4));
    QCOMPARE(pressed.at(1).at(0).toInt(), 1);
    QTest::keyClick(&grid, Qt::Key_Return);
    QCOMPARE(pressed.count(), 3);
    // Pressed from code, as a window's shortcut would.
    grid.pressButton(grid.sourceRow(grid.model()->index(3, 2)), 2);
    QCOMPARE(pressed.count(), 4);
    QCOMPARE(currentAtSignal, (QList<int64_t>{2, 4, 4, 1}));
    QCOMPARE(grid.currentIndex().row(), 3);

    // A click on the unfocusable date picks the row; the cursor keeps its (button) column.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      cellCentre(grid, grid.model()->index(1, 0)));
    QCOMPARE(pressed.count(), 4);
    QCOMPARE(grid.currentIndex().row(), 1);
    QCOMPARE(grid.currentIndex().column(), 2);
    QCOMPARE(list.asInt(u"ID"_s), int64_t(3));
}

void TestGrid::lookupComboClearsWithDeleteAndListsNewRows() {
    Books c;
    db::Dataset& items = c.dm().Tbl_Gelir_Gider;
    db::Dataset& types = c.dm().Tbl_Tur_Tanim;
    items.open();
    types.open();
    DatasetModel model(items, {Column::text(u"ACIKLAMA"_s, u"Açıklama"_s).setEditable(),
                               Column::lookupOn(u"TURU_ID"_s, u"Türü"_s, types, u"TUR"_s)
                                   .setEditable()
                                   .setLookupRows(20)});
    DataGrid grid;
    grid.setDatasetModel(&model);
    grid.setEditorAlwaysShown(true);
    showGrid(grid);
    QSignalSpy changed(&model, &DatasetModel::valueChanged);

    grid.focusCell(1, 1);
    auto* combo = grid.findChild<widgets::LookupCombo*>();
    QVERIFY(combo);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->currentText(), u"Gider"_s);
    QCOMPARE(combo->maxVisibleItems(), 20);

    // A letter opens the list; it does not choose behind the user's back.
    QTest::keyClick(combo, Qt::Key_S, Qt::NoModifier);
    QVERIFY(items.field(u"TURU_ID"_s) == Value(2));
    QCOMPARE(changed.count(), 0);
    combo->hidePopup();

    QTest::keyClick(combo, Qt::Key_Delete);
    QCOMPARE(combo->currentIndex(), -1);
    QVERIFY(items.isNull(u"TURU_ID"_s));
    QCOMPARE(items.state(), db::Dataset::State::Edit);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.displayText(1, 1), QString());

    // A type added in the lookup list is offered at once.
    types.append();
    types.setField(u"TUR"_s, u"Banka Masrafı"_s);
    types.post();
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(2), u"Banka Masrafı"_s);
}

void TestGrid::checkBoxesToggleWithOneClickOrSpace() {
    Books c;
    db::Dataset& items = c.dm().Tbl_Gelir_Gider;
    items.open();
    DatasetModel model(items,
                       {Column::text(u"ACIKLAMA"_s, u"Açıklama"_s).setEditable(),
                        Column::check(u"AKTIF"_s, u"Aktif/Pasif"_s, u"1"_s, u"2"_s).setEditable()});
    DataGrid grid;
    grid.setDatasetModel(&model);
    grid.setEditorAlwaysShown(true);
    showGrid(grid);
    auto state = [&](int row) {
        return model.data(model.index(row, 1), Qt::CheckStateRole).toInt();
    };

    // Row 0 is ticked ("1"): one click clears it to "2".
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      cellCentre(grid, grid.model()->index(0, 1)));
    QCOMPARE(state(0), int(Qt::Unchecked));
    QCOMPARE(items.field(u"AKTIF"_s).toText(), u"2"_s);
    // Row 2 is empty (shown cleared): one click from an editor in another row ticks it.
    grid.focusCell(1, 0);
    QVERIFY(grid.isEditing());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      cellCentre(grid, grid.model()->index(2, 1)));
    QCOMPARE(items.currentRow(), 2);
    QCOMPARE(state(2), int(Qt::Checked));
    // Space toggles back.
    QTest::keyClick(&grid, Qt::Key_Space);
    QCOMPARE(state(2), int(Qt::Unchecked));
    QTest::keyClick(&grid, Qt::Key_Space);
    items.post();
    items.transaction().commitRetaining();
    test::TestDb check(c.file());
    QCOMPARE(check.rows(u"SELECT AKTIF FROM TBL_GELIR_GIDER ORDER BY ID"_s),
             (QList<QList<Value>>{{Value(2)}, {Value(2)}, {Value(1)}}));
}

void TestGrid::enterAndTabMoveBetweenCells() {
    Books c;
    // The entry form: Enter goes down the same column; on the last line it stays.
    c.dm().Tbl_Gunsonu.open();
    c.dm().Tbl_Gunsonu.locate(u"ID"_s, 1);
    db::Dataset& lines = c.dm().Tbl_Gunsonu_Satir;
    lines.open();
    DatasetModel lineModel(lines, lineColumns());
    DataGrid entry;
    entry.setDatasetModel(&lineModel);
    entry.setEnterKey(DataGrid::EnterKey::NextRowSameColumn);
    entry.sortBy(4, Qt::AscendingOrder);
    showGrid(entry);
    const int tutar = lineModel.columnOf(u"TUTAR"_s);
    // The picture cell shows the sign without text.
    const QModelIndex sign = entry.model()->index(1, 1);
    QVERIFY(sign.data(Qt::DisplayRole).toString().isEmpty());
    QVERIFY(!sign.data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(sign.data(Qt::AccessibleTextRole).toString(), u"EKSİ"_s);

    entry.focusCell(0, tutar);
    QTest::keyClick(&entry, '7');  // typing opens the editor
    QVERIFY(qobject_cast<widgets::MoneyEdit*>(entry.focusWidget()));
    QTest::keyClicks(entry.focusWidget(), u"5"_s);
    QTest::keyClick(entry.focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(entry.currentIndex().row(), 1);
    QCOMPARE(entry.currentIndex().column(), tutar);
    QCOMPARE(lines.currentRow(), 1);  // the line typed in was posted on leaving it
    QCOMPARE(lineModel.displayText(0, tutar), u"75,00 "_s);
    QTest::keyClick(&entry, Qt::Key_Return);
    QCOMPARE(entry.currentIndex().row(), 2);
    QTest::keyClick(&entry, Qt::Key_Return);
    QCOMPARE(entry.currentIndex().row(), 2);
    // Clicking an unfocusable cell keeps the cursor in the amount column.
    QTest::mouseClick(entry.viewport(), Qt::LeftButton, {},
                      cellCentre(entry, entry.model()->index(0, 0)));
    QCOMPARE(entry.currentIndex().column(), tutar);

    // The item grid: Tab and Enter go to the next editable cell and on to the next row.
    db::Dataset& items = c.dm().Tbl_Gelir_Gider;
    items.open();
    DatasetModel itemModel(
        items, {Column::integer(u"SIRA"_s, u"Sıra"_s).setFocusable(false),
                Column::text(u"ACIKLAMA"_s, u"Açıklama"_s).setEditable(),
                Column::image(u"TIPI"_s, u"Tipi"_s, widgets::signEntries(), true).setEditable(),
                Column::check(u"AKTIF"_s, u"Aktif/Pasif"_s, u"1"_s, u"2"_s).setEditable()});
    DataGrid grid;
    grid.setDatasetModel(&itemModel);
    grid.setEnterKey(DataGrid::EnterKey::NextCell);
    grid.setTabMovesCells(true);
    grid.setEditorAlwaysShown(true);
    showGrid(grid);
    grid.focusCell(0, 1);
    QList<std::pair<int, int>> visited;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(grid.focusWidget(), i % 2 ? Qt::Key_Return : Qt::Key_Tab);
        QCoreApplication::processEvents();
        visited << std::pair{grid.currentIndex().row(), grid.currentIndex().column()};
    }
    QCOMPARE(visited, (QList<std::pair<int, int>>{{0, 2}, {0, 3}, {1, 1}, {1, 2}}));

    // The sign's drop-down lists "ARTI" and "EKSİ" with their pictures; choosing stores 1.
    auto* combo = qobject_cast<widgets::ImageCombo*>(grid.focusWidget());
    QVERIFY(combo);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), u"ARTI"_s);
    QCOMPARE(combo->itemText(1), u"EKSİ"_s);
    QVERIFY(!combo->itemIcon(0).isNull());
    QCOMPARE(combo->currentText(), u"EKSİ"_s);
    combo->showPopup();
    QTest::keyClick(combo->view(), Qt::Key_Up);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    QCOMPARE(items.currentRow(), 1);
    QVERIFY(items.field(u"TIPI"_s) == Value(1));
    QCOMPARE(itemModel.displayText(1, 2), u"ARTI"_s);
}

// An editor kept open in the current cell while the dataset adds a row or reads its rows again:
// the dataset stays on the row it was put on, nothing typed lands in another row, and the first
// key after focusCell goes into the cell's editor.
void TestGrid::openEditorSurvivesNewRowsAndReReads() {
    Books c;
    db::Dataset& types = c.dm().Tbl_Tur_Tanim;
    c.exec(u"INSERT INTO TBL_TUR_TANIM(ID, TUR) VALUES (50, 'Elli')"_s);
    types.open();
    DatasetModel model(
        types, {Column::hiddenKey(u"ID"_s), Column::text(u"TUR"_s, u"Türü"_s).setEditable()});
    DataGrid grid;
    grid.setDatasetModel(&model);
    grid.sortBy(0, Qt::AscendingOrder);
    grid.setEditorAlwaysShown(true);
    grid.setTabMovesCells(true);
    showGrid(grid);
    QVERIFY(QTest::qWaitForWindowActive(&grid));
    grid.focusCell(types.currentRow(), 1);
    QVERIFY(grid.openEditor());
    QCOMPARE(QApplication::focusWidget(), grid.openEditor());

    types.last();
    types.append();
    const int64_t id = types.asInt(u"ID"_s);
    QCOMPARE(id, int64_t(101));
    QCOMPARE(types.state(), db::Dataset::State::Insert);
    types.post();
    QCOMPARE(types.asInt(u"ID"_s), id);
    QTRY_COMPARE(grid.currentSourceRow(), types.currentRow());

    // Typed, not committed, then the rows are read again: the text goes nowhere.
    grid.focusCell(types.currentRow(), 1);
    QTest::keyClicks(QApplication::focusWidget(), u"yazi"_s);
    types.fullRefresh();
    QCOMPARE(types.asInt(u"ID"_s), id);
    QCOMPARE(types.state(), db::Dataset::State::Browse);
    QVERIFY(types.isNull(u"TUR"_s));
    // Committed text goes to the row it was typed in.
    grid.focusCell(types.currentRow(), 1);
    QCOMPARE(QApplication::focusWidget(), grid.openEditor());
    QTest::keyClicks(QApplication::focusWidget(), u"Yeni tur"_s);
    grid.finishEditor();
    QCOMPARE(types.asText(u"TUR"_s), u"Yeni tur"_s);
    QCOMPARE(types.asInt(u"ID"_s), id);
}

QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
