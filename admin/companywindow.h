#pragma once

// The company window: companies of the registry and their database files.

#include <cstdint>

#include "admin/recordwindow.h"

class QLabel;

namespace lumora::data {
class TFrm_DataModule_Firma;
}

namespace lumora::admin {

// "Firma Bilgisi": list and record pages over Tbl_Firma_Tanim (IBTransaction) of a registry
// data module.
//
// "Firma Ekle" posts a new, empty row at once. Saving that row ("Tamam", or "Kapat" answered
// Yes) copies the template into a new company file, which never replaces a file, and names it
// in the DATA_YOL of that row only; when no file can be made the user is told why and nothing
// is saved, so no company is left pointing at a file that does not exist. "Firma Sil" deletes
// the row inside the transaction; its file is deleted when that deletion is committed (by any
// commit of the transaction) and stays when it is rolled back. The company open in this run
// cannot be deleted, and a DATA_YOL that is not a plain file name is never used as a path.
class TFrm_Firma_Tanimlari : public RecordWindow {
    Q_OBJECT
public:
    explicit TFrm_Firma_Tanimlari(data::TFrm_DataModule_Firma& registry, QWidget* parent = nullptr);
    ~TFrm_Firma_Tanimlari() override;

    enum class Mode { None, Add, Change };
    Mode mode() const { return mode_; }
    // The database folder read from Db_Ayar.ini when the window was shown.
    const QString& databaseFolder() const { return folder_; }

    QLabel* cxLabel1 = nullptr;  // "Uyarı : Firma Kodunu boş bırakmayınız."

protected:
    void shown() override;
    void addRecord() override;
    void changeRecord() override;
    bool checkRecord() override;
    bool prepareSave(bool checked) override;
    bool canDelete() override;
    void deleteRecord() override;
    bool hasUnsavedChanges() const override;
    bool saveOnClose() override;
    void discarding() override;
    void discarded() override;
    void committed() override;

private:
    // Makes the row "Firma Ekle" posted current; false (and forgotten) when it is gone.
    bool toAddedRow();
    bool stemInUse(const QString& stem, int exceptRow) const;

    Mode mode_ = Mode::None;
    int64_t addedId_ = 0;  // the row "Firma Ekle" posted, until it is committed or undone
    QString madeFile_;     // the file made for it by a save whose commit failed
    QString folder_;
};

// The main window's "Şirketim": creates the company window, shows it modally and destroys it
// when it closes; on the program's registry module, or on the given one.
void showFirmaTanimlari(QWidget* parent);
void showFirmaTanimlari(QWidget* parent, data::TFrm_DataModule_Firma& registry);

}  // namespace lumora::admin
