#pragma once

// "Kullanıcı Kayıt Bilgisi": who created the end-of-day record open in the entry form and
// when, and who changed it last and when. Read-only; Escape and "&Kapat" close it.

#include <QDialog>

class QPushButton;

namespace lumora::data {
class TFrm_DataModule;
}

namespace lumora::widgets {
class RecordGrid;
}

namespace lumora::endofday {

class TFrm_Kayit_Bilgisi : public QDialog {
    Q_OBJECT
public:
    // Shows the current row of Tbl_Gunsonu of the company data module `dm`.
    explicit TFrm_Kayit_Bilgisi(data::TFrm_DataModule& dm, QWidget* parent = nullptr);

    void cxButton1Click();  // &Kapat
    void FormKeyDown(int key);

    widgets::RecordGrid* grid() const { return cxDBVerticalGrid1_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    widgets::RecordGrid* cxDBVerticalGrid1_ = nullptr;
    QPushButton* cxButton1_ = nullptr;
};

// Creates the audit window on the current header row of `dm`, shows it modally and destroys it.
void showKayitBilgisi(QWidget* parent, data::TFrm_DataModule& dm);

}  // namespace lumora::endofday
