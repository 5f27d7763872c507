#pragma once

// The administration windows' common design: a list page with a read-only grid of the
// records and the buttons add / change / delete / close, and a record page with a vertical grid
// of the current record and the buttons "Tamam" / "İptal". Records are edited in place on a
// shared dataset of the registry; "Tamam" posts and commits retaining, "İptal" rolls back
// retaining, both on the dataset's transaction. The user and company windows configure it and
// add what is their own through the virtual steps below.

#include <QColor>
#include <QDialog>
#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

#include "widgets/datasetmodel.h"
#include "widgets/recordgrid.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class QVBoxLayout;

namespace lumora::db {
class Dataset;
class Transaction;
}  // namespace lumora::db

namespace lumora::admin {

struct RecordWindowSetup {
    QString objectName;  // of the window
    QString caption;     // title bar
    QSize size;          // fixed
    QString listTab;
    QString recordTab;
    int tabWidth = 100;
    QString addText;
    QString changeText;
    QString deleteText;
    // "Bilgi" messages for change and delete on an empty list, and the delete question.
    QString nothingToChange;
    QString nothingToDelete;
    QString deleteQuestion;
    // The list: its columns, those shown as the fixed password mask, the odd rows' colour.
    std::vector<widgets::Column> listColumns;
    QStringList maskedListFields;
    QColor oddRowColour;
    // The record page: category caption and rows; the field focused on add and change.
    QString category;
    std::vector<widgets::RecordGridRow> recordRows;
    widgets::RecordGridStyle valueStyle;
    QString firstField;
};

class RecordWindow : public QDialog {
    Q_OBJECT
public:
    // Opens the dataset (the window's creation step); a database error propagates.
    RecordWindow(db::Dataset& dataset, RecordWindowSetup setup, QWidget* parent = nullptr);
    ~RecordWindow() override;

    // Handlers, named after control and event.
    void FormShow();
    void FormClose();
    void cxButton1Click();  // add
    void cxButton2Click();  // change
    void cxButton3Click();  // delete
    void cxButton4Click();  // "Kapat"
    void cxButton5Click();  // "Tamam"
    void cxButton6Click();  // "İptal"

    // A record is being added or changed: the record page and its buttons are enabled.
    bool isEditing() const { return editing_; }

    QTabWidget* cxPageControl1 = nullptr;
    QWidget* cxTabSheet1 = nullptr;  // list page
    QWidget* cxTabSheet2 = nullptr;  // record page
    QTableView* cxGrid1DBTableView1 = nullptr;
    widgets::RecordGrid* cxDBVerticalGrid1 = nullptr;
    QPushButton* cxButton1 = nullptr;
    QPushButton* cxButton2 = nullptr;
    QPushButton* cxButton3 = nullptr;
    QPushButton* cxButton4 = nullptr;
    QPushButton* cxButton5 = nullptr;
    QPushButton* cxButton6 = nullptr;

protected:
    db::Dataset& dataset() const { return dataset_; }
    db::Transaction& transaction() const;
    widgets::DatasetModel* listModel() const { return listModel_; }
    // The record page's layout between the vertical grid and the buttons.
    QVBoxLayout* recordPageLayout() const { return recordLayout_; }

    // Runs before every post this window causes, including the one of a row left by moving
    // on the list and the one an added row makes of a pending edit.
    virtual void beforePost() {}
    // Add: begins a new row and posts it at once. Change: nothing of its own.
    virtual void addRecord();
    virtual void changeRecord() {}
    // "Tamam"'s checks; false after telling the user what is wrong.
    virtual bool checkRecord() { return true; }
    // Before the row is posted and committed: `checked` tells whether the checks ran (they do
    // not on "Kapat"'s Yes). False stops the save after telling the user why.
    virtual bool prepareSave(bool checked);
    // Delete: false refuses before the question, after telling the user why.
    virtual bool canDelete() { return true; }
    virtual void deleteRecord();
    // "Kapat": false keeps the window open, after telling the user why.
    virtual bool closeAllowed() { return true; }
    virtual bool hasUnsavedChanges() const;
    // "Kapat" answered Yes: saves without "Tamam"'s checks; false keeps the window open.
    virtual bool saveOnClose() { return save(false); }
    // Before and after a rollback of the window's own, and after a commit.
    virtual void discarding() {}
    virtual void discarded() {}
    virtual void committed() {}
    virtual void shown() {}

    // Posts the row under edit, if any, and commits retaining; see prepareSave.
    bool save(bool checked);
    // Cancels the row under edit and rolls back retaining.
    void discard();
    // Re-reads the current row, reads the list again and returns to the list page.
    void reload();

    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    // Writes what an open editor of the vertical grid holds and closes it, so that nothing
    // typed reaches the row after a handler has posted it.
    void finishRecordEdit();
    void beginEditing();
    void endEditing();
    void setEditing(bool on);

    db::Dataset& dataset_;
    RecordWindowSetup setup_;
    widgets::DatasetModel* listModel_ = nullptr;
    QVBoxLayout* recordLayout_ = nullptr;
    bool editing_ = false;
    bool shownOnce_ = false;
    bool closing_ = false;
};

}  // namespace lumora::admin
