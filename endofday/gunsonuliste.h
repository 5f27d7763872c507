#pragma once

// The end-of-day list "Gün Sonu Listesi": records between two dates (by default the current
// month) with their cash register, total and description; from here a record is created,
// opened for change, deleted, and the list exported to an .xls file.

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

#include "db/value.h"

class QFrame;
class QLabel;
class QPushButton;

namespace lumora::db {
class Transaction;
}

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

// The list statement, line by line, and the values of its named parameters.
struct ListStatement {
    QStringList lines;
    QList<std::pair<QString, db::Value>> params;
    // The lines joined with line breaks, as the dataset runs them.
    QString sql() const;
    // A statement the server answers with the number of rows the list statement yields.
    QString countSql() const;
    // The same rows, the newest record (highest key) first: the order the list shows.
    QString newestFirstSql() const;
};

// Whether the company file has the descending index on the records' key, with which the
// server hands the newest records first without sorting them (files made before it was added
// lack it).
bool hasNewestFirstIndex(db::Transaction& transaction);

// The date condition is added only when both dates hold a value; both bounds are inclusive.
ListStatement listStatement(const QDate& ilkTarih, const QDate& sonTarih);

class TFrm_GunsonuListe : public QDialog {
    Q_OBJECT
public:
    // Lists Tbl_Gunsonu_Liste of the company data module `dm`; the records it opens, makes and
    // prints are those of `dm`, their printed title from `registry`.
    TFrm_GunsonuListe(data::TFrm_DataModule& dm, data::TFrm_DataModule_Firma& registry,
                      QWidget* parent = nullptr);
    ~TFrm_GunsonuListe() override;

    // Handlers, named after control and event. Database errors propagate.
    void FormShow();
    void cxButton5Click();  // Listele
    void cxButton1Click();  // Yeni Kayıt
    void grd_editPropertiesButtonClick();
    void grd_delPropertiesButtonClick();
    void cxButton3Click();  // Excel'e Aktar >>
    // "Yazdır" of the grid's current record: "Yazıcıya Gönder…", "PDF Olarak Kaydet…".
    void actYazdirYaziciClick();
    void actYazdirPdfClick();
    void cxButton4Click();  // Kapat

    // "Eksik Gün Sonları": the register-days without a record (right LISTE).
    void btnEksikGunlerClick();
    // "Değişiklik Geçmişi": the history of the grid's current record.
    void btnGecmisClick();

    widgets::DateRecord* Tbl_Sorgu() const { return Tbl_Sorgu_; }
    widgets::DataGrid* grid() const { return cxGrid1_; }
    widgets::DatasetModel* listModel() const { return listModel_; }
    QLabel* status() const { return Label1_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();

    data::TFrm_DataModule& dm_;
    data::TFrm_DataModule_Firma& registry_;
    widgets::DateRecord* Tbl_Sorgu_ = nullptr;
    widgets::DateEdit* ilkTarih_ = nullptr;
    widgets::DateEdit* sonTarih_ = nullptr;
    QLabel* Label1_ = nullptr;
    kit::BusyWork* busy_ = nullptr;
    widgets::DataGrid* cxGrid1_ = nullptr;
    widgets::DatasetModel* listModel_ = nullptr;
    QPushButton* cxButton1_ = nullptr;
    QPushButton* cxButton5_ = nullptr;
    QPushButton* cxButton3_ = nullptr;
    QPushButton* cxButton4_ = nullptr;
    bool shown_ = false;
};

// "Gün Sonu Listesi": creates the list window, shows it modally and destroys it; on the
// program's data modules, or on the given ones.
void showGunsonuListe(QWidget* parent);
void showGunsonuListe(QWidget* parent, data::TFrm_DataModule& dm,
                      data::TFrm_DataModule_Firma& registry);

}  // namespace lumora::endofday
