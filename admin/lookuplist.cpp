/*
 * Defines the three lookup members and the window they share. Construction builds a one-column
 * grid over the member's dataset and opens the dataset if it is closed. While the window is shown,
 * an application-wide event filter routes this window's key presses to FormKeyDown. Commands pause
 * the cell editor, change the dataset, and then "Kaydet" commits Transaction2 or "İptal" rolls it
 * back, both with retaining, before finish ends the dialog. The in-use check runs the member's SQL
 * through the module's shared Tbl_Tmp on the first transaction.
 */
#include "admin/lookuplist.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/lookupcell.h"
#include "data/datamodules.h"
#include "db/transaction.h"
#include "kit/dialogs.h"
#include "kit/handler.h"
#include "kit/session.h"
#include "kit/windowplace.h"
#include "widgets/datagrid.h"
#include "widgets/datasetmodel.h"

namespace lumora::admin {

namespace {

constexpr int kWindowWidth = 360;
constexpr int kWindowHeight = 420;
constexpr int kHeaderHeight = 23;
constexpr int kKeyColumn = 0;  // hidden "Kodu": the rows in the order they were added
constexpr int kNameColumn = 1;

}  // namespace

// Banks are in use while TBL_GELIR_GIDER names them by BANKA_ID; the rows are coloured, and the
// dataset outlives the window because the item window reads it too.
const LookupMember& bankaTanimMember() {
    static const LookupMember m{
        QStringLiteral("TFrm_Banka_Tanim"),
        QStringLiteral("Banka Tanımları"),
        &data::TFrm_DataModule::Tbl_Banka_Tanim,
        QStringLiteral("Ds_Banka_Tanim"),
        QStringLiteral("BANKA"),
        QStringLiteral("Banka Adı"),
        QStringLiteral("Select * from TBL_GELIR_GIDER where  BANKA_ID = :ID"),
        true,
        true,
    };
    return m;
}

const LookupMember& turTanimMember() {
    static const LookupMember m{
        QStringLiteral("TFrm_Tur_Tanim"),
        QStringLiteral("Tür Tanımları"),
        &data::TFrm_DataModule::Tbl_Tur_Tanim,
        QStringLiteral("Ds_Tur_Tanim"),
        QStringLiteral("TUR"),
        QStringLiteral("Türü"),
        QStringLiteral("Select * from TBL_GELIR_GIDER where  TURU_ID = :ID"),
        true,
        true,
    };
    return m;
}

// Cash registers are in use while TBL_GUNSONU names them by Kasa_ID; there is no row colouring,
// and FormClose closes the dataset.
const LookupMember& kasaKartMember() {
    static const LookupMember m{
        QStringLiteral("TFrm_Kasa_Kart"),
        QStringLiteral("Kasa Tanımları"),
        &data::TFrm_DataModule::Tbl_Kasa,
        QStringLiteral("Ds_Kasa"),
        QStringLiteral("KASA"),
        QStringLiteral("Kasa Adı"),
        QStringLiteral("Select * from TBL_GUNSONU where  Kasa_ID = :ID"),
        false,
        false,
    };
    return m;
}

// With no parent the dialog goes under kit::topWindow(); dm.*member.dataset binds the reference
// through the member pointer, e.g. dm.Tbl_Banka_Tanim for banks.
LookupListWindow::LookupListWindow(const LookupMember& member, data::TFrm_DataModule& dm,
                                   QWidget* parent)
    : QDialog(parent ? parent : kit::topWindow(),
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      member_(member),
      dm_(dm),
      dataset_(dm.*member.dataset) {
    // The first character is dropped: "TFrm_Banka_Tanim" becomes "Frm_Banka_Tanim".
    setObjectName(member_.className.mid(1));
    setWindowTitle(member_.caption);
    setFixedSize(kWindowWidth, kWindowHeight);

    buildGrid();

    auto makeButton = [this](const char* name, const QString& caption) {
        return kit::commandButton(this, QString::fromLatin1(name), caption);
    };
    btnKayitEkle_ = makeButton("btnKayitEkle", QStringLiteral("Kayıt Ekle"));
    btnKayitSil_ = makeButton("btnKayitSil", QStringLiteral("Kayıt Sil"));
    btnKaydet_ = makeButton("btnKaydet", QStringLiteral("Kaydet"));
    btnIptal_ = makeButton("btnIptal", QStringLiteral("İptal"));
    connect(btnKayitEkle_, &QPushButton::clicked, this,
            kit::handler([this] { btnKayitEkleClick(); }));
    connect(btnKayitSil_, &QPushButton::clicked, this,
            kit::handler([this] { btnKayitSilClick(); }));
    connect(btnKaydet_, &QPushButton::clicked, this, kit::handler([this] { btnKaydetClick(); }));
    connect(btnIptal_, &QPushButton::clicked, this, kit::handler([this] { btnIptalClick(); }));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnKayitEkle_);
    buttons->addWidget(btnKayitSil_);
    buttons->addStretch(1);
    buttons->addWidget(btnKaydet_);
    buttons->addWidget(btnIptal_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);

    // Runs last, after the model is bound to the dataset, so opening the dataset fills a grid that
    // already exists.
    FormCreate();
}

LookupListWindow::~LookupListWindow() {
    // The filter is still installed when the window is destroyed while shown; removing it keeps
    // qApp from calling into a deleted object.
    if (keyPreview_) qApp->removeEventFilter(this);
}

void LookupListWindow::buildGrid() {
    using widgets::Column;
    std::vector<Column> columns;
    columns.push_back(Column::hiddenKey(QStringLiteral("ID"), QStringLiteral("Kodu")));
    columns.push_back(
        Column::text(member_.nameField, member_.nameCaption).setEditable().setFilterable(false));
    model_ = new widgets::DatasetModel(dataset_, std::move(columns), this);

    grid_ = new widgets::DataGrid(this);
    grid_->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    grid_->setAccessibleName(member_.caption);
    grid_->setDatasetModel(model_);
    // Sorting by the hidden key keeps rows in the order they were added, so the row
    // btnKayitEkleClick appends shows at the end.
    grid_->sortBy(kKeyColumn, Qt::AscendingOrder);
    grid_->setFooterSummary(kNameColumn, widgets::FooterSummary::Count);
    grid_->setTabMovesCells(true);
    grid_->setEnterKey(widgets::DataGrid::EnterKey::NextCell);
    grid_->setEditorAlwaysShown(true);
    grid_->setHeaderHeight(kHeaderHeight);
    grid_->setFitColumns(true);
    // Only banks and item types set row colours; cash registers keep the plain palette.
    if (member_.infoColourEvenRows)
        grid_->setRowColors(palette().color(QPalette::ToolTipBase), QColor());
}

void LookupListWindow::FormCreate() {
    // A dataset that is already open (the item window's drop-downs) is not read again.
    if (!dataset_.isOpen()) dataset_.open();
}

void LookupListWindow::FormClose() {
    // Banks and item types stay open here; only the cash register dataset is closed.
    if (!member_.keepDatasetOpen) dataset_.close();
}

void LookupListWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    kit::centreOnTopWindow(this);
    // keyPreview_ keeps a second show from installing the filter twice; hideEvent clears it again.
    if (!keyPreview_) {
        qApp->installEventFilter(this);
        keyPreview_ = true;
    }
    focusGrid(grid_);
}

void LookupListWindow::hideEvent(QHideEvent* event) {
    if (keyPreview_) {
        qApp->removeEventFilter(this);
        keyPreview_ = false;
    }
    QDialog::hideEvent(event);
}

namespace {

// Starts at the parent of `of`, so a widget is never its own strict ancestor; a null `of` gives
// false.
bool isStrictAncestor(const QWidget* ancestor, const QWidget* of) {
    for (const QWidget* w = of ? of->parentWidget() : nullptr; w; w = w->parentWidget())
        if (w == ancestor) return true;
    return false;
}

}  // namespace

bool LookupListWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease) {
        // Event pointers are compared, and a later press may reuse the same address, so each
        // release forgets the last press.
        lastKey_ = nullptr;
        return false;
    }
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // The filter sees the whole application's events; only widgets inside this window are handled.
    if (widget->window() != this) return false;
    // The same key press, passed on from a child that ignored it, is not handled again.
    const bool passedOn = event == lastKey_ && isStrictAncestor(widget, lastKeyReceiver_);
    lastKey_ = event;
    lastKeyReceiver_ = widget;
    if (passedOn) return false;
    // A key whose command failed goes no further.
    bool consumed = true;
    kit::runHandler([&] { consumed = FormKeyDown(static_cast<QKeyEvent*>(event)); });
    return consumed;
}

bool LookupListWindow::FormKeyDown(QKeyEvent* event) {
    const int key = event->key();
    // F2, F3 and Insert run their commands only while the matching button is enabled, and return
    // false, so the key still reaches the focused control.
    if (key == Qt::Key_F2 && btnKaydet_->isEnabled()) btnKaydetClick();
    if (key == Qt::Key_F3 && btnIptal_->isEnabled()) btnIptalClick();
    if (key == Qt::Key_Insert && btnKayitEkle_->isEnabled()) btnKayitEkleClick();
    if (key == Qt::Key_Delete && event->modifiers().testFlag(Qt::ShiftModifier)) {
        btnKayitSilClick();
        return true;
    }
    return false;
}

void LookupListWindow::btnKayitEkleClick() {
    if (!kit::checkRight(QStringLiteral("EKLE"), this)) return;
    // Submit writes what was typed into its own row before last() and append() move the current
    // row.
    CellEditorPause pause(grid_, CellEditorPause::Open::Submit);
    dataset_.last();
    dataset_.append();
    // The new row is posted empty at once; focusCell then opens the editor on its name, so the
    // name is typed into a row that already exists.
    dataset_.post();
    grid_->focusCell(dataset_.currentRow(), kNameColumn);
}

bool LookupListWindow::rowInUse(const db::Value& id) {
    // Tbl_Tmp is shared, so it is closed before its SQL is replaced. The ID is bound as an int,
    // and any returned row counts as in use.
    dm_.Transaction.startIfNotActive();
    dm_.Tbl_Tmp.close();
    dm_.Tbl_Tmp.setSql(member_.inUseSql);
    dm_.Tbl_Tmp.setParamByIndex(0, db::Value(id.toInt()));
    dm_.Tbl_Tmp.execQuery();
    if (dm_.Tbl_Tmp.recordCount() > 0) {
        dm_.Tbl_Tmp.close();
        return true;
    }
    return false;
}

void LookupListWindow::btnKayitSilClick() {
    if (!kit::checkRight(QStringLiteral("SIL"), this)) return;
    // This checks for an empty dataset first, so the ID of a missing row is never read.
    if (dataset_.isEmpty()) {
        kit::dialogs::warn(QStringLiteral("Uyarı"), QStringLiteral("Silinecek kayıt bulunamadı !"),
                           this);
        return;
    }
    // The in-use check comes before the question, so a row that may not be removed never prompts.
    if (rowInUse(dataset_.field(QStringLiteral("ID")))) {
        kit::dialogs::inform(
            QStringLiteral("Bilgi"),
            QStringLiteral("Hareket gören kayıt silinemez !\r\nÖncelikle hareketleri siliniz."),
            this);
        return;
    }
    if (!kit::dialogs::ask(QStringLiteral("Dikkat"),
                           QStringLiteral("Seçili kaydı silmek istiyor musunuz?"),
                           kit::dialogs::Icon::Warning, this))
        return;
    // Drop: the row is going away, so text still being typed into it is thrown away rather than
    // posted.
    CellEditorPause pause(grid_, CellEditorPause::Open::Drop);
    dataset_.remove();
    grid_->setFocus(Qt::OtherFocusReason);
}

void LookupListWindow::btnKaydetClick() {
    // post writes the submitted cell; commitRetaining keeps Transaction2 usable for the datasets
    // still open on it, and refresh re-reads the rows after the commit.
    CellEditorPause pause(grid_, CellEditorPause::Open::Submit);
    dataset_.post();
    dm_.Transaction2.commitRetaining();
    dataset_.refresh();
    finish(QDialog::Accepted);
}

void LookupListWindow::btnIptalClick() {
    // What the open cell editor holds is dropped with the edit.
    CellEditorPause pause(grid_, CellEditorPause::Open::Drop);
    dataset_.cancel();
    // Transaction2 is shared, so this undoes every change pending on it, not just this list's.
    dm_.Transaction2.rollbackRetaining();
    if (dataset_.isOpen()) dataset_.refresh();
    finish(QDialog::Rejected);
}

void LookupListWindow::reject() {
    // Ends at its own edge.
    kit::runHandler([this] { btnIptalClick(); });
}

void LookupListWindow::closeEvent(QCloseEvent* event) {
    // The window stays open unless "İptal" runs through. A close asked for by the window
    // manager is the user's, who closes this window through its buttons only: pending rows are
    // never thrown away by it.
    event->ignore();
    // A close() from the program, while the window is visible, becomes "İptal"; a spontaneous
    // close is ignored entirely.
    if (!event->spontaneous() && isVisible()) reject();
}

void LookupListWindow::keyPressEvent(QKeyEvent* event) {
    // Esc reverts the cell being edited (its editor takes it first) and closes nothing.
    if (event->key() == Qt::Key_Escape) {
        // Passed on, Esc would reach QDialog::keyPressEvent, which calls reject and so runs
        // "İptal", dropping every pending row.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LookupListWindow::finish(int result) {
    // FormClose runs only on the first finish, even if done is reached again.
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    QDialog::done(result);
}

TFrm_Banka_Tanim::TFrm_Banka_Tanim(data::TFrm_DataModule& dm, QWidget* parent)
    : LookupListWindow(bankaTanimMember(), dm, parent) {}

TFrm_Tur_Tanim::TFrm_Tur_Tanim(data::TFrm_DataModule& dm, QWidget* parent)
    : LookupListWindow(turTanimMember(), dm, parent) {}

TFrm_Kasa_Kart::TFrm_Kasa_Kart(data::TFrm_DataModule& dm, QWidget* parent)
    : LookupListWindow(kasaKartMember(), dm, parent) {}

namespace {

template <typename Window>
void showModal(QWidget* parent, data::TFrm_DataModule& dm) {
    // If the window is destroyed during exec, the QPointer becomes null, and deleting null does
    // nothing.
    QPointer<Window> window = new Window(dm, parent);
    window->exec();
    delete window.data();
}

}  // namespace

void showBankaTanim(QWidget* parent, data::TFrm_DataModule& dm) {
    showModal<TFrm_Banka_Tanim>(parent, dm);
}

void showTurTanim(QWidget* parent, data::TFrm_DataModule& dm) {
    showModal<TFrm_Tur_Tanim>(parent, dm);
}

void showKasaKart(QWidget* parent, data::TFrm_DataModule& dm) {
    showModal<TFrm_Kasa_Kart>(parent, dm);
}

void showKasaKart(QWidget* parent) {
    // Dereferences the program-wide module, which must exist when the main window calls this.
    showKasaKart(parent, *data::Frm_DataModule);
}

}  // namespace lumora::admin
