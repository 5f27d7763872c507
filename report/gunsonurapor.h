#pragma once

// The end-of-day report window: end-of-day lines chosen by a date range and four filter lists,
// shown as a pivot by date, cash register, record note and adder against the items, and
// written to an .xls file on request. Beside the pivot, on request, a chart of the net total of
// every day per cash register over the same rows, which can be saved as a PNG picture.

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>

#include "pivot/pivot.h"
#include "report/reportpivot.h"
#include "widgets/dateeditrecord.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;

namespace lumora::data {
class TFrm_DataModule;
}

namespace lumora::kit {
class BusyWork;
}

namespace lumora::widgets {
class CheckComboBox;
class DateEdit;
class PivotGrid;
}  // namespace lumora::widgets

namespace lumora::report {

class ReportChart;
class ReportRows;
struct DayTotals;

class TFrm_GunsonuRapor : public QDialog {
    Q_OBJECT
public:
    // Reports on the company data module `dm`: its Tbl_Rapor, and the lookups and items of the
    // filter lists.
    explicit TFrm_GunsonuRapor(data::TFrm_DataModule& dm, QWidget* parent = nullptr);
    ~TFrm_GunsonuRapor() override;

    // The in-memory parameter row with ILK_TARIH and SON_TARIH.
    widgets::DateRecord Tbl_Sorgu;

    widgets::DateEdit* cxDBDateEdit1 = nullptr;
    widgets::DateEdit* cxDBDateEdit2 = nullptr;
    widgets::CheckComboBox* cxCheckComboBox1 = nullptr;  // cash registers
    widgets::CheckComboBox* cxCheckComboBox2 = nullptr;  // item types
    widgets::CheckComboBox* cxCheckComboBox3 = nullptr;  // banks
    widgets::CheckComboBox* cxCheckComboBox4 = nullptr;  // income/expense items
    QPushButton* cxButton5 = nullptr;                    // "Listele"
    QPushButton* cxButton3 = nullptr;                    // "Excel'e Aktar >>"
    QPushButton* cxButton4 = nullptr;                    // "Kapat"
    widgets::PivotGrid* cxDBPivotGrid1 = nullptr;
    QPushButton* btnGrafik = nullptr;        // "Grafik": shows or hides the chart (checkable)
    QWidget* pnlGrafik = nullptr;            // the chart's pane, right of the pivot
    ReportChart* chtGrafik = nullptr;        // net total per day and cash register
    QPushButton* btnGrafikKaydet = nullptr;  // "Grafiği Kaydet"

    pivot::Pivot& pivot();
    const ReportFields& pivotFields() const { return fields_; }
    // A run of the report is reading its rows or building the pivot.
    bool isRunning() const;
    // The rows of the last run that ended by itself; nullptr before it, after a failed run and
    // once the window has closed.
    const ReportRows* reportRows() const { return rows_.get(); }
    int reportRowCount() const;

    // Handlers.
    void FormCreate();
    void FormShow();
    void cxButton5Click();
    void cxButton3Click();
    void cxButton4Click();
    void btnGrafikClick();
    void btnGrafikKaydetClick();
    void FormClose();
    void cxCheckComboBox1PropertiesCloseUp();
    void cxCheckComboBox2PropertiesCloseUp();
    void cxCheckComboBox3PropertiesCloseUp();
    void cxCheckComboBox4PropertiesCloseUp();
    void cxCheckComboBox1KeyDown(int key);
    void cxCheckComboBox2KeyDown(int key);
    void cxCheckComboBox3KeyDown(int key);
    void cxCheckComboBox4KeyDown(int key);
    int cxDBPivotGrid1Compare(int field, const db::Value& a, const db::Value& b) const;
    std::optional<QString> cxDBPivotGrid1Field7CalculateCustomSummary(
        const pivot::CellInfo& cell) const;
    std::optional<int> cxDBPivotGrid1StylesGetContentStyle(const pivot::CellInfo& cell) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void buildTopBar(QWidget* bar);
    // While a run fetches, the window shows the pivot's last picture with "Lütfen bekleyin..."
    // and a progress bar in the pivot's place.
    void setBusy(bool busy);
    void closeUp(widgets::CheckComboBox* combo, int filter);
    // The chart from the rows of the last run, or from its totals made with them.
    void refreshChart(const DayTotals* totals = nullptr);
    // No rows: the pivot and the chart let go of the last run's.
    void dropRows();
    void keyDown(int key, int filter);

    data::TFrm_DataModule& dm_;
    ReportFields fields_;
    ReportRules rules_{ReportFields{}};
    // What the pivot and the chart read; replaced by each run, kept while the pivot shows it.
    std::unique_ptr<ReportRows> rows_;

    QWidget* topBar_ = nullptr;
    QStackedWidget* pivotPages_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QLabel* lastPicture_ = nullptr;
    QLabel* waitText_ = nullptr;
    QProgressBar* progress_ = nullptr;
    kit::BusyWork* busy_ = nullptr;

    bool shownOnce_ = false;
    bool closed_ = false;
    // The chart does not show the rows of the last run yet: it is drawn when it is shown.
    bool chartStale_ = true;
    bool chartSized_ = false;
};

// The window open at the moment, nullptr when none.
extern TFrm_GunsonuRapor* Frm_GunsonuRapor;

// Creates the report window, shows it modally and destroys it when it closes; on the program's
// company data module, or on the given one.
void showGunsonuRapor(QWidget* parent);
void showGunsonuRapor(QWidget* parent, data::TFrm_DataModule& dm);

}  // namespace lumora::report
