/*
 * Drives one workstation's end-of-day entry form and its other windows the way an operator would.
 * Free helpers find grids and buttons by object name, click through QTest, type text as key events
 * and find a grid row by the text it shows. EntryForm owns the form window and keeps a reference
 * to its Workstation. Its constructor, destructor, save and cancel call activate() first, so the
 * process-wide entry mode and session are this workstation's whenever the form reads or changes
 * them. Cells are read and written through the grid's model: the row is found by the ACIKLAMA
 * column and the column by the form's gridColumn.
 */
#include "support/stationwindows.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "db/dataset.h"
#include "widgets/datagrid.h"
#include "widgets/datasetmodel.h"
#include "widgets/lookupcombo.h"

namespace lumora::test {

widgets::DataGrid* gridOf(QWidget* w, const char* name) {
    return w->findChild<widgets::DataGrid*>(QLatin1String(name));
}

QPushButton* buttonOf(QWidget* w, const char* name) {
    return w->findChild<QPushButton*>(QLatin1String(name));
}

bool click(QWidget* w, const char* name) {
    QPushButton* b = buttonOf(w, name);
    if (!b) return false;
    // QTest::mouseClick sends a press and a release to the button, so its clicked signal and
    // handler run as they would for a real click.
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
}

void typeKeys(QWidget* target, const QString& text) {
    for (const QChar ch : text) {
        // Key_unknown carries the character only as the event's text, which is what a QLineEdit
        // inserts, so no key code is needed for it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }
}

int shownRow(widgets::DataGrid* grid, const QString& field, const QString& text) {
    const int column = grid->datasetModel()->columnOf(field);
    // Rows are walked in grid->model(), the model the view shows, so the result is a shown row.
    // The column number comes from the dataset model and is used on the shown model as it is.
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (grid->model()->index(r, column).data().toString() == text) return r;
    return -1;
}

EntryForm::EntryForm(Workstation& station, endofday::EntryMode mode) : ws(station) {
    // The entry mode is the workstation's.
    ws.activate();
    endofday::setEntryMode(mode);
    // The form is made only after the mode is set, so its constructor sees this workstation's
    // mode. It works on the workstation's own company and registry modules.
    window = std::make_unique<endofday::TFrm_Gunsonu>(ws.company(), ws.registry());
    window->show();
}

EntryForm::~EntryForm() {
    // A form destroyed open ends the entry mode: the workstation's.
    ws.activate();
    // The form is destroyed only after activate(), so the entry mode its teardown changes is this
    // workstation's.
    window.reset();
}

std::unique_ptr<EntryForm> EntryForm::forExisting(Workstation& ws, int64_t id) {
    db::Dataset& header = ws.company().Tbl_Gunsonu;
    header.open();
    if (!header.locate(QStringLiteral("ID"), db::Value(id))) return nullptr;
    // locate may land on a row from an earlier fetch. After refresh the current row is checked
    // again, and a record that is gone (row -1 or another ID) gives null.
    header.refresh();
    if (header.currentRow() < 0 || header.field(QStringLiteral("ID")) != db::Value(id))
        return nullptr;
    ws.company().Tbl_Gunsonu_Satir.open();
    // The detail table is opened and the header put in edit state before the form is made, so the
    // form in Existing mode finds both ready.
    header.edit();
    return std::make_unique<EntryForm>(ws, endofday::EntryMode::Existing);
}

QModelIndex EntryForm::cell(const QString& item, const char* field) const {
    widgets::DataGrid* g = window->grid();
    const int row = shownRow(g, QStringLiteral("ACIKLAMA"), item);
    return g->model()->index(row, window->gridColumn(QLatin1String(field)));
}

bool EntryForm::type(const QString& item, const QString& value, const char* field) {
    const bool taken = window->grid()->model()->setData(cell(item, field), value);
    // processEvents lets queued work started by the write run before the caller looks at the
    // result.
    QCoreApplication::processEvents();
    return taken;
}

QString EntryForm::shown(const QString& item, const char* field) const {
    // The text is trimmed, so padding in the displayed text does not affect comparisons.
    return cell(item, field).data().toString().trimmed();
}

void EntryForm::chooseKasa(int id) {
    auto* combo = window->findChild<widgets::LookupCombo*>(QStringLiteral("cmbKasa"));
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).value<db::Value>().toInt() == id) {
            combo->setCurrentIndex(i);
            // The signal is emitted by hand because setCurrentIndex alone does not fire activated,
            // the signal an operator's choice fires. Every item whose key equals id is chosen this
            // way.
            Q_EMIT combo->activated(i);
        }
    QCoreApplication::processEvents();
}

void EntryForm::typeDescription(const QString& text) {
    auto* edit = window->findChild<QLineEdit*>(QStringLiteral("edtAciklama"));
    // selectAll followed by one Backspace empties the box as a user would, so the editor's edit
    // handlers see the deletion.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    typeKeys(edit, text);
    QCoreApplication::processEvents();
}

QString EntryForm::description() const {
    return window->findChild<QLineEdit*>(QStringLiteral("edtAciklama"))->text();
}

db::Value EntryForm::kasa() const {
    return window->findChild<widgets::LookupCombo*>(QStringLiteral("cmbKasa"))->key();
}

void EntryForm::save() {
    // The stamps name the workstation's user, as its entry mode asks.
    ws.activate();
    // The button is pressed by its object name. processEvents then lets whatever the click queued
    // finish before the caller checks the stored record.
    click(window.get(), "cxButton1");
    QCoreApplication::processEvents();
}

void EntryForm::cancel() {
    // Closing ends the workstation's entry mode.
    ws.activate();
    click(window.get(), "cxButton2");
    QCoreApplication::processEvents();
}

}  // namespace lumora::test
