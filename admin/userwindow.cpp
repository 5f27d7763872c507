#include "admin/userwindow.h"

#include <QApplication>
#include <QPalette>

#include "core/password.h"
#include "data/datamodules.h"
#include "kit/dialogs.h"

namespace lumora::admin {

namespace dialogs = kit::dialogs;
using widgets::RecordGridRow;
using widgets::RecordGridStyle;

namespace {

const QString kName = QStringLiteral("KULLANICI_ADI");
const QString kPassword = QStringLiteral("SIFRE");

RecordWindowSetup userSetup() {
    RecordWindowSetup s;
    s.objectName = QStringLiteral("Frm_Kullanici");
    s.caption = QStringLiteral("Kullanıcı Bilgisi");
    s.size = QSize(420, 400);
    s.listTab = QStringLiteral("Kullanıcı Listesi");
    s.recordTab = QStringLiteral("Kullanıcı Tanımları");
    s.tabWidth = 125;
    s.addText = QStringLiteral("Kullanıcı Ekle");
    s.changeText = QStringLiteral("Kullanıcı Değiştir");
    s.deleteText = QStringLiteral("Kullanıcı Sil");
    s.nothingToChange = QStringLiteral("Değiştirilecek kullanici kaydı bulunamadı !");
    s.nothingToDelete = QStringLiteral("Silinecek kullanıcı kaydı bulunamadı !");
    s.deleteQuestion = QStringLiteral("Kullanıcı kaydını silmek istiyor musunuz ?");
    s.listColumns = {widgets::Column::text(kName, QStringLiteral("Kullanıcı Adı")).setWidth(180),
                     widgets::Column::text(kPassword, QStringLiteral("Şifre"))};
    s.maskedListFields = {kPassword};
    s.oddRowColour = QApplication::palette().color(QPalette::ToolTipBase);

    const RecordGridStyle red(true, QColor(Qt::red));
    const RecordGridStyle blue(true, QColor(Qt::blue));
    s.category = QStringLiteral("KULLANICI TANIMLARI ");
    s.valueStyle = blue;
    s.recordRows = {
        RecordGridRow::text(QStringLiteral("Kullanıcı Adı"), kName).setCaptionStyle(red),
        RecordGridRow::password(QStringLiteral("Şifre"), kPassword).setCaptionStyle(red),
        RecordGridRow::text(QStringLiteral("Adı Soyadı"), QStringLiteral("ADI_SOYADI"))
            .setCaptionStyle(red),
        RecordGridRow::checkBox(QStringLiteral("Ekle"), QStringLiteral("EKLE")),
        RecordGridRow::checkBox(QStringLiteral("Değiştir"), QStringLiteral("DEGISTIR")),
        RecordGridRow::checkBox(QStringLiteral("Sil"), QStringLiteral("SIL")),
        RecordGridRow::checkBox(QStringLiteral("İncele"), QStringLiteral("INCELE")).setHidden(),
        RecordGridRow::checkBox(QStringLiteral("Liste"), QStringLiteral("LISTE")),
        RecordGridRow::checkBox(QStringLiteral("Rapor"), QStringLiteral("RAPOR")),
        RecordGridRow::checkBox(QStringLiteral("Tanımlar"), QStringLiteral("TANIMLAR")),
        RecordGridRow::checkBox(QStringLiteral("Yönetici"), QStringLiteral("YONETICI"))
            .setCaptionStyle(blue),
    };
    s.firstField = kName;
    return s;
}

bool pending(const db::Dataset& ds) {
    return ds.state() == db::Dataset::State::Edit || ds.state() == db::Dataset::State::Insert;
}

}  // namespace

TFrm_Kullanici::TFrm_Kullanici(data::TFrm_DataModule_Firma& registry, QWidget* parent)
    : RecordWindow(registry.Tbl_Kullanici, userSetup(), parent) {
    connect(&dataset(), &db::Dataset::stateChanged, this, &TFrm_Kullanici::stateChanged);
    // Whoever posts a user row while this window is open, a typed password goes as its hash.
    dataset().setBeforePost([this] { beforePost(); });
}

TFrm_Kullanici::~TFrm_Kullanici() {
    // The base class closes the dataset after this part of the window is gone: the dataset's
    // signals must no longer reach it.
    disconnect(&dataset(), nullptr, this, nullptr);
    dataset().setBeforePost({});
}

void TFrm_Kullanici::stateChanged() {
    // A row enters its edit: what it holds now is the stored password.
    if (pending(dataset())) {
        storedPassword_ = dataset().asText(kPassword);
    } else {
        storedPassword_.clear();
    }
    sealedHash_.clear();
}

void TFrm_Kullanici::beforePost() {
    if (!pending(dataset())) return;
    const QString value = dataset().asText(kPassword);
    if (value.isEmpty() || value == sealedHash_) return;
    // A hash read from the database and left untouched stays as it is.
    if (value == storedPassword_ && password::isHash(value)) return;
    // Typed here, or a legacy plain password of the row being saved: its hash goes instead.
    sealedHash_ = password::hash(value);
    dataset().setField(kPassword, sealedHash_);
}

bool TFrm_Kullanici::checkRecord() {
    if (dataset().asText(kName).isEmpty()) {
        dialogs::plainMessage(QStringLiteral("Kullanıcı Adı boş bırakılamaz"), this);
        return false;
    }
    if (dataset().asText(kPassword).isEmpty()) {
        dialogs::plainMessage(QStringLiteral("Şifre boş bırakılamaz"), this);
        return false;
    }
    return true;
}

bool TFrm_Kullanici::prepareSave(bool) {
    // Saving a user whose password is still a legacy plain value stores its hash instead.
    if (!pending(dataset()) && dataset().currentRow() >= 0) {
        const QString value = dataset().asText(kPassword);
        if (!value.isEmpty() && !password::isHash(value)) dataset().edit();
    }
    return true;
}

bool TFrm_Kullanici::closeAllowed() {
    // An empty list asks for a user first. A list that is gone (the connection was lost and
    // the rollback could not read the users again) has nothing to add to: the window closes.
    if (dataset().isOpen() && dataset().isEmpty()) {
        dialogs::plainMessage(QStringLiteral("Kullanıcı ekleyiniz"), this);
        return false;
    }
    return true;
}

void showKullanici(QWidget* parent) {
    showKullanici(parent, *data::Frm_DataModule_Firma);
}

void showKullanici(QWidget* parent, data::TFrm_DataModule_Firma& registry) {
    TFrm_Kullanici window(registry, parent);
    window.exec();
}

}  // namespace lumora::admin
