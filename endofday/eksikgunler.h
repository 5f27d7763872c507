#pragma once

// "Eksik Gün Sonları": the days of a date range on which a cash register has no end-of-day
// record, with the number of such days per register. The server finds them in one statement
// (the days of the range, every register, no record of that register on that day). A
// register counts from the day of its first end-of-day record ever, so one that was set up
// later is not missing before it began; a register that has never been closed has no such
// day and is listed for every day of the range. A double click (or Enter) on a row creates
// the missing record, dated that day and set to that register, and opens the entry form.

#include <QDate>
#include <QDialog>
#include <QString>
#include <vector>

#include "db/dataset.h"
#include "db/value.h"

class QFrame;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace lumora::data {
class TFrm_DataModule;
class TFrm_DataModule_Firma;
}  // namespace lumora::data

namespace lumora::kit {
class BusyWork;
}

namespace lumora::widgets {
class DataGrid;
class DatasetModel;
class DateEdit;
class DateRecord;
}  // namespace lumora::widgets

namespace lumora::endofday {

// The longest range the window lists, in years.
inline constexpr int kMissingDaysMaxYears = 10;

// Whether a range can be listed; a range that cannot is refused with rangeMessage().
enum class MissingRange { Ok, Empty, Reversed, TooLong };
// Empty: either date missing. Reversed: the first day after the last. TooLong: more than
// kMissingDaysMaxYears years (the last day on or after the first day plus that many years).
MissingRange checkMissingRange(const QDate& ilkTarih, const QDate& sonTarih);
// The warning shown for a refused range; empty for Ok.
QString missingRangeMessage(MissingRange range);

// The statement: one row per cash register and day of [:ILK_TARIH, :SON_TARIH] (both DATE,
// both included) with no end-of-day record of that register on that day, from the day of the
// register's first record on (every day for a register without one). Columns KASA_ID, KASA,
// TARIH and GUN_ADI (the Turkish name of the weekday); ordered by register name, register
// key, date. Ranges of up to 10,000 days.
QString missingDaysSql();

// Missing days of one register, as counted from the rows of the statement.
struct MissingCount {
    db::Value kasaId;
    QString kasa;
    int days = 0;
};
// The count per register over an open dataset of the statement, in the order the registers
// first appear in it.
std::vector<MissingCount> countMissingDays(const db::Dataset& rows);

class TFrm_EksikGunler : public QDialog {
    Q_OBJECT
public:
    // Lists the missing days of the company data module `dm`; the records it makes are made
    // there and opened in the entry form on `dm` and `registry`.
    TFrm_EksikGunler(data::TFrm_DataModule& dm, data::TFrm_DataModule_Firma& registry,
                     QWidget* parent = nullptr);
    ~TFrm_EksikGunler() override;

    // Handlers, named after control and event. Database errors propagate.
    void FormShow();
    void btnListeleClick();
    // The current row of the missing days: its record is created (EKLE) and the entry form
    // opened; once the form has closed the list runs again.
    void grdEksikDblClick();
    void btnKapatClick();

    widgets::DateRecord* Tbl_Sorgu() const { return Tbl_Sorgu_; }
    db::Dataset& Tbl_EksikGunler() { return Tbl_EksikGunler_; }
    widgets::DataGrid* grid() const { return grdEksik_; }
    widgets::DatasetModel* gridModel() const { return gridModel_; }
    QTableView* summary() const { return grdOzet_; }
    QLabel* status() const { return lblDurum_; }
    // An entry form was opened from this window (so records may have been saved).
    bool createdAny() const { return createdAny_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void clearRows();
    void fillSummary();
    // Makes a grid row current and runs the double-click handler from the event loop.
    void activateRow(int sourceRow);

    data::TFrm_DataModule& dm_;
    data::TFrm_DataModule_Firma& registry_;
    db::Dataset Tbl_EksikGunler_;
    widgets::DateRecord* Tbl_Sorgu_ = nullptr;
    widgets::DateEdit* edtIlkTarih_ = nullptr;
    widgets::DateEdit* edtSonTarih_ = nullptr;
    QLabel* lblDurum_ = nullptr;
    QLabel* lblKural_ = nullptr;
    widgets::DataGrid* grdEksik_ = nullptr;
    widgets::DatasetModel* gridModel_ = nullptr;
    QTableView* grdOzet_ = nullptr;
    QStandardItemModel* ozetModel_ = nullptr;
    QPushButton* btnListele_ = nullptr;
    QPushButton* btnKapat_ = nullptr;
    kit::BusyWork* busy_ = nullptr;
    bool activating_ = false;  // a row's record is being made
    bool shown_ = false;
    bool createdAny_ = false;
};

// "Eksik Gün Sonları": creates the window, shows it modally and destroys it. Returns whether
// an entry form was opened from it, so the opener can read its own rows again.
bool showEksikGunler(QWidget* parent, data::TFrm_DataModule& dm,
                     data::TFrm_DataModule_Firma& registry);

}  // namespace lumora::endofday
