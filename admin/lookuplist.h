#pragma once

// The lookup lists: banks, item types and cash registers. One window design, three members that
// differ only in the facts of LookupMember: a one-column grid of names over a dataset of the
// company data module, "Kayıt Ekle", "Kayıt Sil", "Kaydet" and "İptal" with the keys Insert,
// Shift+Delete, F2 and F3, and a guard that refuses to delete a row other rows still name.

#include <QDialog>
#include <QPointer>
#include <QString>

#include "db/dataset.h"

class QEvent;
class QKeyEvent;
class QPushButton;

namespace lumora::data {
class TFrm_DataModule;
}

namespace lumora::widgets {
class DataGrid;
class DatasetModel;
}  // namespace lumora::widgets

namespace lumora::admin {

// Everything in which the three lists differ.
struct LookupMember {
    QString className;  // window class, also the window's objectName without the leading T
    QString caption;    // window title
    db::Dataset data::TFrm_DataModule::*dataset;  // the list's dataset in the company module
    QString dataSource;                           // the name the dataset's view link goes by
    QString nameField;                            // the one visible column
    QString nameCaption;
    // Returns a row when another table still names the row whose ID is the parameter; run in
    // the company database's first transaction.
    QString inUseSql;
    bool infoColourEvenRows;  // even rows in the tooltip background colour
    bool keepDatasetOpen;     // left open at close: the item window still lists its rows
};

const LookupMember& bankaTanimMember();
const LookupMember& turTanimMember();
const LookupMember& kasaKartMember();

// The window of one member. Closed by "Kaydet" or "İptal"; closed in any other way (Esc,
// the window manager) it runs "İptal", so no edit stays pending unseen.
class LookupListWindow : public QDialog {
    Q_OBJECT
public:
    // The member's list over its dataset in the company data module `dm`.
    LookupListWindow(const LookupMember& member, data::TFrm_DataModule& dm,
                     QWidget* parent = nullptr);
    ~LookupListWindow() override;

    const LookupMember& member() const { return member_; }
    db::Dataset& dataset() const { return dataset_; }

    // Handlers, named after control and event.
    void btnKayitEkleClick();
    void btnKayitSilClick();
    void btnKaydetClick();
    void btnIptalClick();
    // Key preview: every key press that reaches the window, whatever control has the focus.
    // Returns true when the key is consumed (only Shift+Delete is).
    bool FormKeyDown(QKeyEvent* event);

    // The program's own close of the window (not the user's: only the buttons close it):
    // "İptal".
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void buildGrid();
    void finish(int result);
    // The in-use check in the company database's first transaction.
    bool rowInUse(const db::Value& id);

    const LookupMember& member_;
    data::TFrm_DataModule& dm_;
    db::Dataset& dataset_;
    widgets::DataGrid* grid_ = nullptr;
    widgets::DatasetModel* model_ = nullptr;
    QPushButton* btnKayitEkle_ = nullptr;
    QPushButton* btnKayitSil_ = nullptr;
    QPushButton* btnKaydet_ = nullptr;
    QPushButton* btnIptal_ = nullptr;
    bool keyPreview_ = false;
    bool closed_ = false;
    // A key press no control accepts travels on to the parents; it is handled once.
    const QEvent* lastKey_ = nullptr;
    QPointer<QWidget> lastKeyReceiver_;
};

class TFrm_Banka_Tanim : public LookupListWindow {
    Q_OBJECT
public:
    explicit TFrm_Banka_Tanim(data::TFrm_DataModule& dm, QWidget* parent = nullptr);
};

class TFrm_Tur_Tanim : public LookupListWindow {
    Q_OBJECT
public:
    explicit TFrm_Tur_Tanim(data::TFrm_DataModule& dm, QWidget* parent = nullptr);
};

class TFrm_Kasa_Kart : public LookupListWindow {
    Q_OBJECT
public:
    explicit TFrm_Kasa_Kart(data::TFrm_DataModule& dm, QWidget* parent = nullptr);
};

// Each creates its window on the company data module `dm`, shows it modally and destroys it
// when it closes.
void showBankaTanim(QWidget* parent, data::TFrm_DataModule& dm);
void showTurTanim(QWidget* parent, data::TFrm_DataModule& dm);
void showKasaKart(QWidget* parent, data::TFrm_DataModule& dm);
// The main window's "Kasa Tanımları", on the program's company data module.
void showKasaKart(QWidget* parent);

}  // namespace lumora::admin
