#pragma once

// "Dönem Kapanışı" (in "Ayarlar", right flag YONETICI): the company's closing date. End-of-day
// records dated on or before it can no longer be added, changed or deleted. Moving it forward
// closes more days; moving it back reopens days and needs a reason. Every change is kept with
// who made it, from which computer and when, and listed newest first.

#include <QDate>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace lumora::data {
class TFrm_DataModule;
}

namespace lumora::widgets {
class DateEdit;
}

namespace lumora::admin {

class TFrm_DonemKapanis : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_DonemKapanis(data::TFrm_DataModule& dm, QWidget* parent = nullptr);

    QLabel* lblMevcut = nullptr;                    // the closing date in force
    widgets::DateEdit* edtKapanisTarihi = nullptr;  // "Yeni Kapanış Tarihi"
    QLineEdit* edtGerekce = nullptr;                // "Gerekçe"
    QPushButton* btnKaydet = nullptr;               // "Kaydet"
    QPushButton* btnKapat = nullptr;                // "Kapat"
    QTableView* grdGecmis = nullptr;                // the changes, newest first

    // Reads the closing date in force and the changes again.
    void FormShow();
    // Checks and writes the new closing date: a date that is not in the past or today, the
    // date in force again, or a date before it without a reason is refused with a Turkish
    // message and nothing is written; moving back asks first.
    void btnKaydetClick();
    void btnKapatClick();

    QDate current() const { return current_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    data::TFrm_DataModule& dm_;
    QStandardItemModel* model_ = nullptr;
    QDate current_;
    bool shown_ = false;
};

// The main window's "Dönem Kapanışı": YONETICI (tested at use), then the window, modally, on the
// program's company module or on the given one.
void showDonemKapanis(QWidget* parent);
void showDonemKapanis(QWidget* parent, data::TFrm_DataModule& dm);

}  // namespace lumora::admin
