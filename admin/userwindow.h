#pragma once

// The user window: users of the company registry with their passwords and right flags.

#include "admin/recordwindow.h"

namespace lumora::data {
class TFrm_DataModule_Firma;
}

namespace lumora::admin {

// "Kullanıcı Bilgisi": list and record pages over Tbl_Kullanici (IBTransaction) of a registry
// data module.
//
// Passwords are stored as Argon2id hashes, never as typed: whatever posts a user row of this
// window (Tamam, Kapat's Yes, moving on the list while a row is under edit, adding another
// user) first replaces a typed password by its hash. A password left untouched keeps its
// stored value; a legacy plain password is replaced by its hash when that user is saved.
class TFrm_Kullanici : public RecordWindow {
    Q_OBJECT
public:
    explicit TFrm_Kullanici(data::TFrm_DataModule_Firma& registry, QWidget* parent = nullptr);
    ~TFrm_Kullanici() override;

protected:
    void beforePost() override;
    bool checkRecord() override;
    bool prepareSave(bool checked) override;
    bool closeAllowed() override;

private:
    void stateChanged();

    // SIFRE as read when the row under edit entered its edit (empty for a new row), and the
    // hash this window put in its place.
    QString storedPassword_;
    QString sealedHash_;
};

// The main window's "Kullanıcı Tanımları": creates the user window, shows it modally and
// destroys it when it closes; on the program's registry module, or on the given one.
void showKullanici(QWidget* parent);
void showKullanici(QWidget* parent, data::TFrm_DataModule_Firma& registry);

}  // namespace lumora::admin
