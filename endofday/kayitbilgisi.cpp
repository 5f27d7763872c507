/*
 * A fixed-size modal dialog shows the four audit fields of the current Tbl_Gunsonu row in a
 * disabled, read-only RecordGrid above a single default "&Kapat" button. The constructor builds
 * and lays out both widgets. showEvent centres the dialog on the top window and focuses the
 * button. Escape goes through FormKeyDown and closes the dialog. showKayitBilgisi creates the
 * dialog, runs it modally and deletes it.
 */
#include "endofday/kayitbilgisi.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/datamodules.h"
#include "kit/windowplace.h"
#include "widgets/recordgrid.h"

namespace lumora::endofday {

namespace {
constexpr int kClientWidth = 358;
constexpr int kClientHeight = 138;
constexpr int kGridHeight = 105;
constexpr int kMargin = 5;
}  // namespace

TFrm_Kayit_Bilgisi::TFrm_Kayit_Bilgisi(data::TFrm_DataModule& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Frm_Kayit_Bilgisi"));
    setWindowTitle(QStringLiteral("Kullanıcı Kayıt Bilgisi"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(kClientWidth, kClientHeight);

    cxDBVerticalGrid1_ = new widgets::RecordGrid(this);
    cxDBVerticalGrid1_->setObjectName(QStringLiteral("cxDBVerticalGrid1"));
    cxDBVerticalGrid1_->setAccessibleName(QStringLiteral("Kayıt bilgisi"));
    cxDBVerticalGrid1_->addRow(
        widgets::RecordGridRow::readOnly(QStringLiteral("Ekleme Tarihi"), "EKLEME_TARIH"));
    cxDBVerticalGrid1_->addRow(
        widgets::RecordGridRow::readOnly(QStringLiteral("Ekleyen Kullanıcı"), "EKLEYEN"));
    cxDBVerticalGrid1_->addRow(
        widgets::RecordGridRow::readOnly(QStringLiteral("Güncelleme Tarihi"), "DUZENLEME_TARIH"));
    cxDBVerticalGrid1_->addRow(
        widgets::RecordGridRow::readOnly(QStringLiteral("Güncelleyen Kullanıcı"), "DUZENLEYEN"));
    cxDBVerticalGrid1_->setCaptionWidth(130);
    cxDBVerticalGrid1_->setShowGrid(true);
    // The layout's top and bottom margins come out of the grid's band: 105 - 2 × 5 leaves 95
    // pixels.
    cxDBVerticalGrid1_->setFixedHeight(kGridHeight - 2 * kMargin);
    cxDBVerticalGrid1_->setDataset(&dm.Tbl_Gunsonu);
    // While disabled, the grid takes no focus or input, so only the button can hold the keyboard.
    cxDBVerticalGrid1_->setEnabled(false);

    cxButton1_ = new QPushButton(QStringLiteral("&Kapat"), this);
    cxButton1_->setObjectName(QStringLiteral("cxButton1"));
    cxButton1_->setAccessibleName(QStringLiteral("Kapat"));
    cxButton1_->setFixedSize(75, 25);
    cxButton1_->setDefault(true);
    connect(cxButton1_, &QPushButton::clicked, this, &TFrm_Kayit_Bilgisi::cxButton1Click);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(kMargin);
    layout->addWidget(cxDBVerticalGrid1_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cxButton1_);
    layout->addLayout(buttons);
    layout->addStretch(1);
}

void TFrm_Kayit_Bilgisi::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    kit::centreOnTopWindow(this);
    cxButton1_->setFocus(Qt::OtherFocusReason);
}

void TFrm_Kayit_Bilgisi::keyPressEvent(QKeyEvent* event) {
    // FormKeyDown may already have closed the dialog; a hidden dialog then skips QDialog's own key
    // handling, including Escape's reject.
    FormKeyDown(event->key());
    if (!isVisible()) return;
    QDialog::keyPressEvent(event);
}

void TFrm_Kayit_Bilgisi::FormKeyDown(int key) {
    if (key == Qt::Key_Escape) close();
}

void TFrm_Kayit_Bilgisi::cxButton1Click() {
    close();
}

void showKayitBilgisi(QWidget* parent, data::TFrm_DataModule& dm) {
    // The QPointer becomes null if the dialog is destroyed during exec, for example with its
    // parent; deleting that null pointer then does nothing.
    QPointer<TFrm_Kayit_Bilgisi> window =
        new TFrm_Kayit_Bilgisi(dm, parent ? parent : kit::topWindow());
    window->exec();
    delete window.data();
}

}  // namespace lumora::endofday
