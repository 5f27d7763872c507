#pragma once

// The end-of-day entry form "Gün Sonu": the header (date, cash register, description, total)
// and the lines of one record, each with an amount and a note. Every change of a line is
// written at once inside the uncommitted transaction and the header is re-read, so the total
// shown is the one the database holds. "Kaydet" checks the notes and the cash register, stamps
// the record and commits; "İptal", and any close other than "Kaydet", rolls back. So does any
// end of the program while the form is open: the company connection closing under it (the
// exit's commit of other work, a stop) and the form destroyed without having closed (the
// program's loops ended under it, its parent window went).

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumora::data {
class TFrm_DataModule;
class TFrm_DataModule_Firma;
}  // namespace lumora::data

namespace lumora::widgets {
class DataGrid;
class DatasetModel;
class DateEdit;
class LookupCombo;
}  // namespace lumora::widgets

namespace lumora::endofday {

struct DayReport;
enum class PrintTarget;

// What the next save of the entry form writes: nothing (idle), the creation stamps of a new
// record, or the change stamps of an existing one. Set by the opener, reset when the form
// closes.
enum class EntryMode { Idle = 0, New = 1, Existing = 2 };
EntryMode entryMode();
void setEntryMode(EntryMode mode);

class TFrm_Gunsonu : public QDialog {
    Q_OBJECT
public:
    // Works on Tbl_Gunsonu of the company data module `dm` (its current row, in edit state) and
    // Tbl_Gunsonu_Satir (that row's lines), as the opener prepared them; "Yazdır" reads the
    // company's title from the registry module `registry`.
    TFrm_Gunsonu(data::TFrm_DataModule& dm, data::TFrm_DataModule_Firma& registry,
                 QWidget* parent = nullptr);
    ~TFrm_Gunsonu() override;

    // Handlers, named after control and event. Database errors propagate.
    void FormShow();
    // After a cell of the lines grid took a new value (already in the line's edit buffer):
    // posts the header, posts the line, puts it back into edit state, re-reads the header row.
    // A value the database refuses is dropped from the line and the cell (`row`, `column` of
    // the lines model) keeps a refusal until it takes a value again.
    void cxGrid1DBTableView1EditValueChanged(int row, int column);
    void cxButton1Click();  // Kaydet
    void cxButton2Click();  // İptal
    void cxButton3Click();  // Kayıt Bilgisi
    // "Yazdır": the record as last saved, to a printer or a PDF file. Not for a new record
    // that was never saved; with writes not yet saved, asks before printing the saved state.
    void actYazdirYaziciClick();
    void actYazdirPdfClick();
    // The close steps, however the window closes.
    void FormClose();

    // Content styles of a line's "Tutar" and "Notlar" cells, from the flag's text as an
    // integer (0 when empty or not a number): the style's number (3, 4, 5, 2) or 0 for the
    // grid's default.
    static int tutarStyle(const QString& zorunlu);
    static int notlarStyle(const QString& notZorunlu);

    widgets::DataGrid* grid() const { return cxGrid1_; }
    widgets::DatasetModel* linesModel() const { return linesModel_; }
    // The model column of a line field in the lines grid.
    int gridColumn(const QString& field) const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public Q_SLOTS:
    void done(int result) override;
    // Any close other than "Kaydet" and "İptal" (the window system's close command): rolls
    // back like "İptal".
    void reject() override;

private:
    void buildLayout();
    void showTotal();
    void focusLinesColumn(int datasetRow, const QString& field);
    void commitOpenEditor();
    void printSaved(PrintTarget target);
    // Whether the form shows anything other than the saved record: a header field or a line
    // written and not yet saved, or a typed amount that was refused.
    bool differsFrom(const DayReport& saved) const;

    data::TFrm_DataModule& dm_;
    data::TFrm_DataModule_Firma& registry_;
    widgets::DateEdit* tarih_ = nullptr;
    widgets::LookupCombo* kasa_ = nullptr;
    widgets::DataGrid* cxGrid1_ = nullptr;
    widgets::DatasetModel* linesModel_ = nullptr;
    QLineEdit* aciklama_ = nullptr;
    QLineEdit* toplam_ = nullptr;
    QPushButton* cxButton1_ = nullptr;
    QPushButton* cxButton2_ = nullptr;
    QPushButton* cxButton3_ = nullptr;
    QPushButton* btnYazdir_ = nullptr;
    bool shown_ = false;
    bool closed_ = false;
    // The last amount typed into a line and refused, until that cell takes a value.
    struct Refusal {
        int row = -1;
        int column = -1;
        QString message;
    };
    std::optional<Refusal> refused_;
};

// Creates the entry form on the rows prepared in `dm`, shows it modally and destroys it.
void showGunsonu(QWidget* parent, data::TFrm_DataModule& dm, data::TFrm_DataModule_Firma& registry);

}  // namespace lumora::endofday
