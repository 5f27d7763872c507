/*
 * Implements RecordWindow, a two-tab editor over one dataset. The list tab is read-only and holds
 * the add, change, delete and close commands; the record tab's vertical grid edits the current
 * row, with "Tamam" and "İptal". The setup value supplies the captions, columns, record rows and
 * messages. Each step is bracketed by calls such as beforePost, checkRecord, committed and
 * discarded. Saving posts, commits the dataset's transaction with retaining and reopens the
 * dataset; cancelling rolls back and reopens it; closing asks about unsaved changes first.
 */
#include "admin/recordwindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "admin/companyfiles.h"
#include "db/dataset.h"
#include "db/transaction.h"
#include "kit/dialogs.h"
#include "kit/handler.h"
#include "kit/windowplace.h"

namespace lumora::admin {

namespace dialogs = kit::dialogs;

namespace {

// Shows the listed columns as a fixed mask: never the stored text, nor its length. An empty
// value stays empty.
class MaskedColumns : public QIdentityProxyModel {
public:
    // Field names the source model does not know (columnOf gives -1) are skipped silently.
    MaskedColumns(widgets::DatasetModel* source, const QStringList& fields, QObject* parent)
        : QIdentityProxyModel(parent) {
        setSourceModel(source);
        for (const QString& f : fields) {
            const int c = source->columnOf(f);
            if (c >= 0) columns_.append(c);
        }
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || !columns_.contains(index.column()))
            return QIdentityProxyModel::data(index, role);
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
            case Qt::AccessibleTextRole: {
                const auto* source = static_cast<widgets::DatasetModel*>(sourceModel());
                // Only emptiness comes from the stored text: "abc" and "abcdefgh" both show
                // passwordMask(), while "" shows nothing.
                const bool empty = source->value(index.row(), index.column()).toText().isEmpty();
                return empty ? QString() : widgets::RecordGridModel::passwordMask();
            }
            case Qt::ToolTipRole:
            case widgets::ValueRole:
            case widgets::ExportRole:
            case widgets::SortKeyRole:
                // Tooltip, value, export and sort-key roles return nothing, so the stored text
                // cannot be read through them, nor inferred from the sort order.
                return {};
            default:
                return QIdentityProxyModel::data(index, role);
        }
    }

private:
    QList<int> columns_;
};

QPushButton* makeButton(const QString& name, const QString& text, QWidget* parent) {
    return kit::commandButton(parent, name, text);
}

}  // namespace

RecordWindow::RecordWindow(db::Dataset& dataset, RecordWindowSetup setup, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      dataset_(dataset),
      setup_(std::move(setup)) {
    setObjectName(setup_.objectName);
    setWindowTitle(setup_.caption);
    // Creation: the dataset is opened before the controls bind to it.
    dataset_.open();
    buildControls();
    // The record tab and its buttons start disabled; only the add or change commands enable them.
    setEditing(false);
    setFixedSize(setup_.size);
}

RecordWindow::~RecordWindow() {
    // The dataset is also closed when the window is destroyed without going through done.
    FormClose();
}

db::Transaction& RecordWindow::transaction() const {
    // The transaction is the dataset's own, so save and discard act on whatever else is pending on
    // it.
    return dataset_.transaction();
}

void RecordWindow::buildControls() {
    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    // Tabs of fixed width, lit under the mouse.
    cxPageControl1->tabBar()->setStyleSheet(
        QStringLiteral("QTabBar::tab { width: %1px; padding: 4px 0px; }"
                       "QTabBar::tab:hover { background: #cfe4f7; }")
            .arg(setup_.tabWidth));

    // --- list page
    cxTabSheet1 = new QWidget;
    cxTabSheet1->setObjectName(QStringLiteral("cxTabSheet1"));
    cxGrid1DBTableView1 = new QTableView(cxTabSheet1);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setAccessibleName(setup_.listTab);
    // The list model belongs to the view and is wrapped in MaskedColumns only when the setup names
    // fields to hide.
    listModel_ = new widgets::DatasetModel(dataset_, setup_.listColumns, cxGrid1DBTableView1);
    if (setup_.maskedListFields.isEmpty()) {
        cxGrid1DBTableView1->setModel(listModel_);
    } else {
        cxGrid1DBTableView1->setModel(
            new MaskedColumns(listModel_, setup_.maskedListFields, cxGrid1DBTableView1));
    }
    // The list is never edited directly; all editing happens on the record tab.
    cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1DBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1DBTableView1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1DBTableView1->setTabKeyNavigation(false);
    cxGrid1DBTableView1->verticalHeader()->hide();
    cxGrid1DBTableView1->horizontalHeader()->setStretchLastSection(true);
    cxGrid1DBTableView1->horizontalHeader()->setSectionsClickable(false);
    // A column width of 0 or less keeps the view's default width.
    for (int c = 0; c < int(setup_.listColumns.size()); ++c) {
        if (setup_.listColumns[size_t(c)].width > 0)
            cxGrid1DBTableView1->setColumnWidth(c, setup_.listColumns[size_t(c)].width);
    }
    cxGrid1DBTableView1->setAlternatingRowColors(true);
    QPalette listPalette = cxGrid1DBTableView1->palette();
    listPalette.setColor(QPalette::AlternateBase, setup_.oddRowColour);
    cxGrid1DBTableView1->setPalette(listPalette);
    // Leaving a row under edit posts it: what this window adds to every post comes first.
    connect(cxGrid1DBTableView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            kit::handler([this] {
                finishRecordEdit();
                if (dataset_.state() == db::Dataset::State::Edit ||
                    dataset_.state() == db::Dataset::State::Insert)
                    beforePost();
            }));
    new widgets::CurrentRowLink(cxGrid1DBTableView1, listModel_);

    cxButton1 = makeButton(QStringLiteral("cxButton1"), setup_.addText, cxTabSheet1);
    cxButton2 = makeButton(QStringLiteral("cxButton2"), setup_.changeText, cxTabSheet1);
    cxButton3 = makeButton(QStringLiteral("cxButton3"), setup_.deleteText, cxTabSheet1);
    cxButton4 = makeButton(QStringLiteral("cxButton4"), QStringLiteral("Kapat"), cxTabSheet1);
    connect(cxButton1, &QPushButton::clicked, this, kit::handler([this] { cxButton1Click(); }));
    connect(cxButton2, &QPushButton::clicked, this, kit::handler([this] { cxButton2Click(); }));
    connect(cxButton3, &QPushButton::clicked, this, kit::handler([this] { cxButton3Click(); }));
    connect(cxButton4, &QPushButton::clicked, this, kit::handler([this] { cxButton4Click(); }));

    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(cxButton1);
    listButtons->addWidget(cxButton2);
    listButtons->addWidget(cxButton3);
    listButtons->addStretch(1);
    listButtons->addWidget(cxButton4);
    auto* listLayout = new QVBoxLayout(cxTabSheet1);
    listLayout->addWidget(cxGrid1DBTableView1, 1);
    listLayout->addLayout(listButtons);

    // --- record page
    cxTabSheet2 = new QWidget;
    cxTabSheet2->setObjectName(QStringLiteral("cxTabSheet2"));
    cxDBVerticalGrid1 = new widgets::RecordGrid(cxTabSheet2);
    cxDBVerticalGrid1->setObjectName(QStringLiteral("cxDBVerticalGrid1"));
    cxDBVerticalGrid1->setAccessibleName(setup_.recordTab);
    cxDBVerticalGrid1->setCategory(setup_.category);
    cxDBVerticalGrid1->setValueStyle(setup_.valueStyle);
    for (const widgets::RecordGridRow& row : setup_.recordRows) cxDBVerticalGrid1->addRow(row);
    cxDBVerticalGrid1->setDataset(&dataset_);

    cxButton5 = makeButton(QStringLiteral("cxButton5"), QStringLiteral("Tamam"), cxTabSheet2);
    cxButton6 = makeButton(QStringLiteral("cxButton6"), QStringLiteral("İptal"), cxTabSheet2);
    connect(cxButton5, &QPushButton::clicked, this, kit::handler([this] { cxButton5Click(); }));
    connect(cxButton6, &QPushButton::clicked, this, kit::handler([this] { cxButton6Click(); }));

    auto* recordButtons = new QHBoxLayout;
    recordButtons->addStretch(1);
    recordButtons->addWidget(cxButton5);
    recordButtons->addWidget(cxButton6);
    auto* recordPage = new QVBoxLayout(cxTabSheet2);
    recordPage->addWidget(cxDBVerticalGrid1, 1);
    // Left empty here; it sits between the record grid and its buttons.
    recordLayout_ = new QVBoxLayout;
    recordPage->addLayout(recordLayout_);
    recordPage->addLayout(recordButtons);

    cxPageControl1->addTab(cxTabSheet1, setup_.listTab);
    cxPageControl1->addTab(cxTabSheet2, setup_.recordTab);
    cxPageControl1->setCurrentWidget(cxTabSheet1);

    auto* main = new QVBoxLayout(this);
    main->addWidget(cxPageControl1);
}

void RecordWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centring and FormShow happen on the first show only, not each time the dialog is shown
    // again.
    if (shownOnce_) return;
    shownOnce_ = true;
    kit::centreOnTopWindow(this);
    kit::runHandler([this] { FormShow(); });
}

void RecordWindow::FormShow() {
    shown();
    cxGrid1DBTableView1->setFocus();
}

void RecordWindow::FormClose() {
    dataset_.close();
}

void RecordWindow::done(int result) {
    // With closing_ set, a close event that arrives while done runs passes straight through
    // instead of turning into "Kapat".
    closing_ = true;
    FormClose();
    QDialog::done(result);
}

void RecordWindow::closeEvent(QCloseEvent* event) {
    if (closing_) {
        QDialog::closeEvent(event);
        return;
    }
    // The window has no close box: a close request from outside goes the way of "Kapat".
    event->ignore();
    // Going through "Kapat" means unsaved changes are asked about before the window can close.
    kit::runHandler([this] { cxButton4Click(); });
}

void RecordWindow::keyPressEvent(QKeyEvent* event) {
    // No keyboard shortcuts: Escape does not close the window, Enter presses no button.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void RecordWindow::finishRecordEdit() {
    // This writes the value still held by the record grid's editor into the dataset, so a command
    // that follows sees it in the row and in the dataset state.
    if (cxDBVerticalGrid1) cxDBVerticalGrid1->commitEditor();
}

void RecordWindow::setEditing(bool on) {
    editing_ = on;
    // editing_ also guards "Tamam" and "İptal" against a press after editing has ended.
    cxDBVerticalGrid1->setEnabled(on);
    cxButton5->setEnabled(on);
    cxButton6->setEnabled(on);
}

void RecordWindow::beginEditing() {
    setEditing(true);
    cxPageControl1->setCurrentWidget(cxTabSheet2);
    cxDBVerticalGrid1->focusField(setup_.firstField, true);
}

void RecordWindow::endEditing() {
    setEditing(false);
    cxPageControl1->setCurrentWidget(cxTabSheet1);
}

bool RecordWindow::hasUnsavedChanges() const {
    return dataset_.state() == db::Dataset::State::Edit ||
           dataset_.state() == db::Dataset::State::Insert;
}

// Always accepts here, and the argument is not read.
bool RecordWindow::prepareSave(bool) {
    return true;
}

void RecordWindow::addRecord() {
    // Beginning a row posts a row still under edit.
    if (hasUnsavedChanges()) beforePost();
    dataset_.append();
    // The new row is written into the transaction as soon as it is added, so "İptal" has to roll
    // back to remove it.
    dataset_.post();
}

void RecordWindow::deleteRecord() {
    dataset_.remove();
}

bool RecordWindow::save(bool checked) {
    // save(false) skips checkRecord but still asks prepareSave; "Tamam" calls save(true).
    if (checked && !checkRecord()) return false;
    if (!prepareSave(checked)) return false;
    if (hasUnsavedChanges()) {
        beforePost();
        dataset_.post();
    }
    // The commit runs even when there is nothing to post, so deletions made earlier by
    // cxButton3Click are committed here.
    transaction().commitRetaining();
    committed();
    // Deleted companies' files that had to stay (in use, missing): this commit says so.
    for (const QString& note : PendingCompanyFileDeletions::of(transaction()).takeNotes())
        dialogs::inform(QStringLiteral("Bilgi"), note, this);
    return true;
}

void RecordWindow::discard() {
    // cancel leaves the Edit or Insert state before rollbackRetaining undoes what was already
    // written.
    dataset_.cancel();
    discarding();
    // Undoes everything pending on the transaction, also what the other window left.
    transaction().rollbackRetaining();
    discarded();
}

void RecordWindow::reload() {
    // The current row is refreshed only while one exists; the close and open then re-read the
    // whole list. For example, a row added and then rolled back is gone. endEditing returns to the
    // list tab.
    if (dataset_.isOpen() && dataset_.currentRow() >= 0) dataset_.refresh();
    dataset_.close();
    dataset_.open();
    endEditing();
}

void RecordWindow::cxButton1Click() {
    finishRecordEdit();
    addRecord();
    beginEditing();
}

void RecordWindow::cxButton2Click() {
    finishRecordEdit();
    // Nothing is selected in an empty list, so the setup's message is shown instead of an empty
    // record tab.
    if (dataset_.isEmpty()) {
        dialogs::inform(QStringLiteral("Bilgi"), setup_.nothingToChange, this);
        return;
    }
    changeRecord();
    beginEditing();
}

void RecordWindow::cxButton3Click() {
    finishRecordEdit();
    if (dataset_.isEmpty()) {
        dialogs::inform(QStringLiteral("Bilgi"), setup_.nothingToDelete, this);
        return;
    }
    // canDelete may refuse before the confirmation question is asked.
    if (!canDelete()) return;
    if (!dialogs::ask(QStringLiteral("Bilgi"), setup_.deleteQuestion, dialogs::Icon::Warning, this))
        return;
    // Written at once inside the transaction; committed by the next commit.
    deleteRecord();
}

void RecordWindow::cxButton4Click() {
    finishRecordEdit();
    // closeAllowed can keep the window open before anything is saved or dropped.
    if (!closeAllowed()) return;
    if (hasUnsavedChanges()) {
        if (dialogs::ask(QStringLiteral("Onay"),
                         QStringLiteral("Yaptığınız değişiklikleri kaydetmek istiyor musunuz?"),
                         dialogs::Icon::Information, this)) {
            // If the save fails, the window stays open with the row still under edit.
            if (!saveOnClose()) return;
        } else {
            discard();
        }
        // Reloads only after a save or a discard, so the dataset is reread before done closes it.
        reload();
    }
    accept();
}

void RecordWindow::cxButton5Click() {
    // Only while editing: a second press cannot save (or make anything) twice.
    if (!editing_) return;
    finishRecordEdit();
    if (!save(true)) return;
    // A failed save returns early, leaving the record tab open for corrections.
    reload();
}

void RecordWindow::cxButton6Click() {
    if (!editing_) return;
    finishRecordEdit();
    discard();
    reload();
}

}  // namespace lumora::admin
