#pragma once

// The income/expense item window: every item in order, edited in place, with commands to add,
// delete and move items, to save or cancel, and to open the item type and bank lists on the
// same datasets and transaction.

#include <QDialog>

#include "db/dataset.h"

class QCloseEvent;
class QPushButton;

namespace lumora::data {
class TFrm_DataModule;
}

namespace lumora::widgets {
class DataGrid;
class DatasetModel;
}  // namespace lumora::widgets

namespace lumora::admin {

class TFrm_Gelir_Gider : public QDialog {
    Q_OBJECT
public:
    // Edits the items of the company data module `dm` (Tbl_Gelir_Gider on Transaction2), with
    // its item types and banks.
    explicit TFrm_Gelir_Gider(data::TFrm_DataModule& dm, QWidget* parent = nullptr);
    ~TFrm_Gelir_Gider() override;

    // Handlers, named after control and event.
    void FormShow();
    void btnKayitEkleClick();
    void btnSilClick();
    void btnTurEkleClick();
    void btnBankaEkleClick();
    void btnSatirAsagiClick();
    void btnSatirYukariClick();
    void btnKaydetClick();
    void btnIptalClick();

    // The program's own close of the window (not the user's: only the buttons close it):
    // "İptal".
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildGrid();
    // Swaps the current item's order number with its neighbour's: the next one (+1) or the
    // previous one (-1).
    void moveRow(int step);
    void clearGridFilter();
    void finish(int result);
    void FormClose();

    data::TFrm_DataModule& dm_;
    db::Dataset& items_;
    widgets::DataGrid* grid_ = nullptr;
    widgets::DatasetModel* model_ = nullptr;
    QPushButton* btnKayitEkle_ = nullptr;
    QPushButton* btnSil_ = nullptr;
    QPushButton* btnTurEkle_ = nullptr;
    QPushButton* btnBankaEkle_ = nullptr;
    QPushButton* btnKaydet_ = nullptr;
    QPushButton* btnIptal_ = nullptr;
    QPushButton* btnSatirAsagi_ = nullptr;
    QPushButton* btnSatirYukari_ = nullptr;
    bool shown_ = false;
    bool closed_ = false;
};

// Creates the item window, shows it modally and destroys it when it closes; on the program's
// company data module, or on the given one.
void showGelirGider(QWidget* parent);
void showGelirGider(QWidget* parent, data::TFrm_DataModule& dm);

}  // namespace lumora::admin
