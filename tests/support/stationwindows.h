#pragma once

// The program's windows as the operator of one workstation drives them, for the tests with
// several workstations: controls found by their object names, clicks through the application
// so that a handler's error ends in the error box, the entry form on a record as "Düzenle"
// prepares it.

#include <QModelIndex>
#include <QString>
#include <memory>

#include "endofday/gunsonu.h"
#include "support/workstation.h"

class QPushButton;
class QWidget;

namespace lumora::widgets {
class DataGrid;
}

namespace lumora::test {

widgets::DataGrid* gridOf(QWidget* w, const char* name);
QPushButton* buttonOf(QWidget* w, const char* name);
// A click the way the operator makes it: through the application, so that an error of the
// handler ends in the error box. False when the window has no such button.
bool click(QWidget* w, const char* name);
// Text typed key by key into the widget (any character, also those no key of a US keyboard
// makes).
void typeKeys(QWidget* target, const QString& text);
// The grid row (as shown) whose `field` column shows `text`; -1 when none does.
int shownRow(widgets::DataGrid* grid, const QString& field, const QString& text);

// The entry form on a record prepared by its opener, shown (not modally) as the operator of the
// workstation sees it.
struct EntryForm {
    Workstation& ws;
    std::unique_ptr<endofday::TFrm_Gunsonu> window;

    EntryForm(Workstation& station, endofday::EntryMode mode);
    ~EntryForm();
    // "Düzenle" on the list, as the list prepares the form; null when the record is not there.
    static std::unique_ptr<EntryForm> forExisting(Workstation& ws, int64_t id);

    // The cell of the line of an item.
    QModelIndex cell(const QString& item, const char* field) const;
    // A value typed into a line's cell; an error of the write that follows reaches the error
    // box. False when the grid refused the value.
    bool type(const QString& item, const QString& value, const char* field = "TUTAR");
    // What the line's cell shows.
    QString shown(const QString& item, const char* field = "TUTAR") const;
    void chooseKasa(int id);
    // The description typed key by key into its box, after emptying it.
    void typeDescription(const QString& text);
    QString description() const;
    // The key of the cash register the form shows (NULL for none).
    db::Value kasa() const;
    void save();    // "Kaydet"
    void cancel();  // "İptal"
};

}  // namespace lumora::test
