#pragma once

// The income/expense item window: every item in order, edited in place, with commands to add,
// delete and move items, to save or cancel, and to open the item type and bank lists on the
// same datasets and transaction.

#include <QDialog>

#include "db/dataset.h"

class QCloseEvent;
class QPushButton;

namespace lumora::widgets {
class DataGrid;
class DatasetModel;
}  // namespace lumora::widgets

namespace lumora::admin {

class TFrm_Gelir_Gider : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Gelir_Gider(QWidget* parent = nullptr);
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

    void reject() override;  // Esc and the window manager's close: "İptal"

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildGrid();
    // Swaps the current item's order number with its neighbour's: the next one (+1) or the
    // previous one (-1).
    void moveRow(int step);
    void clearGridFilter();
    void finish(int result);
    void FormClose();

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

// Creates the item window, shows it modally and destroys it when it closes.
void showGelirGider(QWidget* parent);

}  // namespace lumora::admin
