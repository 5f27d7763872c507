/*
 * Edits the rows of Tbl_Gelir_Gider in a grid whose Türü and Banka columns look up Tbl_Tur_Tanim
 * and Tbl_Banka_Tanim. It has buttons to add, delete and reorder rows by SIRA, and to save or
 * cancel. The first show opens the three tables, and finish closes them once and ends the modal
 * loop. Each button handler holds a CellEditorPause that either submits or drops what the open
 * cell editor holds. Deleting and "Kaydet" commit Transaction2 and keep it open; "İptal" rolls it
 * back the same way, and reject, Esc and close requests lead there or nowhere.
 */
#include "admin/gelirgider.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/lookupcell.h"
#include "admin/lookuplist.h"
#include "data/datamodules.h"
#include "db/transaction.h"
#include "kit/dialogs.h"
#include "kit/handler.h"
#include "kit/session.h"
#include "kit/windowplace.h"
#include "widgets/cellpictures.h"
#include "widgets/datagrid.h"
#include "widgets/datasetmodel.h"
#include "widgets/griddelegate.h"

namespace lumora::admin {

namespace {

// The window has a fixed size, and the header height is fixed too.
constexpr int kWindowWidth = 980;
constexpr int kWindowHeight = 540;
constexpr int kHeaderHeight = 23;

const QString kSira = QStringLiteral("SIRA");
const QString kAciklama = QStringLiteral("ACIKLAMA");
const QString kAktif = QStringLiteral("AKTIF");
// Names the hidden column bound to SIRA; buildGrid sorts the grid on it.
const QString kSiraSort = QStringLiteral("SIRA_SIRALAMA");

// "Aktif/Pasif" without a value shows as a greyed box, neither ticked nor cleared; a click
// ticks it.
class ItemModel : public widgets::DatasetModel {
public:
    using widgets::DatasetModel::DatasetModel;

    // A null AKTIF reports PartiallyChecked as its check state; every other role and cell is
    // answered by the base model.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::CheckStateRole && isUnset(index)) return int(Qt::PartiallyChecked);
        return widgets::DatasetModel::data(index, role);
    }
    // True only for a cell of the AKTIF column whose value is null.
    bool isUnset(const QModelIndex& index) const {
        return index.isValid() && index.column() == columnOf(kAktif) &&
               value(index.row(), index.column()).isNull();
    }
};

// Draws that greyed box; every other cell of the column as the grid draws it.
class AktifDelegate : public widgets::GridDelegate {
public:
    using widgets::GridDelegate::GridDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Only the PartiallyChecked cells reported by ItemModel are drawn here; every other cell
        // is drawn as usual.
        if (index.data(Qt::CheckStateRole).toInt() != Qt::PartiallyChecked) {
            widgets::GridDelegate::paint(painter, option, index);
            return;
        }
        // First draws the bare cell (background, selection, focus) with its text, check box and
        // decoration removed, then the indicator alone on top.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        opt.features &= ~(QStyleOptionViewItem::HasCheckIndicator |
                          QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay);
        const QWidget* w = option.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        QStyleOptionViewItem box = opt;
        const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, &opt, w),
                         style->pixelMetric(QStyle::PM_IndicatorHeight, &opt, w));
        // Centres the indicator in the cell. For a 100×23 cell and a 13×13 indicator, it sits 43
        // pixels from the left and 5 from the top.
        box.rect = QRect(option.rect.x() + (option.rect.width() - size.width()) / 2,
                         option.rect.y() + (option.rect.height() - size.height()) / 2, size.width(),
                         size.height());
        box.state = QStyle::State_NoChange;  // enabled flag off: the box looks inactive
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, w);
    }
};

}  // namespace

// Only a title bar is asked for, without the usual window buttons. items_ is bound to the module's
// Tbl_Gelir_Gider for the whole life of the window.
TFrm_Gelir_Gider::TFrm_Gelir_Gider(data::TFrm_DataModule& dm, QWidget* parent)
    : QDialog(parent ? parent : kit::topWindow(),
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      dm_(dm),
      items_(dm.Tbl_Gelir_Gider) {
    setObjectName(QStringLiteral("Frm_Gelir_Gider"));
    setWindowTitle(QStringLiteral("Gelir Gider Tanımları"));
    setFixedSize(kWindowWidth, kWindowHeight);

    // Built before the layout below, which places grid_.
    buildGrid();

    auto makeButton = [this](const char* name, const QString& caption) {
        return kit::commandButton(this, QString::fromLatin1(name), caption);
    };
    btnKayitEkle_ = makeButton("btnKayitEkle", QStringLiteral("Kayıt Ekle"));
    btnSil_ = makeButton("btnSil", QStringLiteral("Sil"));
    btnTurEkle_ = makeButton("btnTurEkle", QStringLiteral("Tür Ekle"));
    btnBankaEkle_ = makeButton("btnBankaEkle", QStringLiteral("Banka Ekle"));
    btnKaydet_ = makeButton("btnKaydet", QStringLiteral("Kaydet"));
    btnIptal_ = makeButton("btnIptal", QStringLiteral("İptal"));
    btnSatirAsagi_ = makeButton("btnSatirAsagi", QStringLiteral("Satır Aşağı"));
    btnSatirYukari_ = makeButton("btnSatirYukari", QStringLiteral("Satır Yukarı"));
    connect(btnKayitEkle_, &QPushButton::clicked, this,
            kit::handler([this] { btnKayitEkleClick(); }));
    connect(btnSil_, &QPushButton::clicked, this, kit::handler([this] { btnSilClick(); }));
    connect(btnTurEkle_, &QPushButton::clicked, this, kit::handler([this] { btnTurEkleClick(); }));
    connect(btnBankaEkle_, &QPushButton::clicked, this,
            kit::handler([this] { btnBankaEkleClick(); }));
    connect(btnKaydet_, &QPushButton::clicked, this, kit::handler([this] { btnKaydetClick(); }));
    connect(btnIptal_, &QPushButton::clicked, this, kit::handler([this] { btnIptalClick(); }));
    connect(btnSatirAsagi_, &QPushButton::clicked, this,
            kit::handler([this] { btnSatirAsagiClick(); }));
    connect(btnSatirYukari_, &QPushButton::clicked, this,
            kit::handler([this] { btnSatirYukariClick(); }));

    auto* order = new QWidget(this);
    order->setObjectName(QStringLiteral("pnlSira"));
    auto* orderLabel = new QLabel(QStringLiteral("Sıra Değiştir"), order);
    orderLabel->setObjectName(QStringLiteral("lblSiraDegistir"));
    orderLabel->setAlignment(Qt::AlignHCenter);
    auto* orderLayout = new QVBoxLayout(order);
    orderLayout->setContentsMargins(0, 0, 0, 0);
    orderLayout->addWidget(orderLabel);
    orderLayout->addWidget(btnSatirAsagi_);
    orderLayout->addWidget(btnSatirYukari_);
    orderLayout->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addWidget(grid_, 1);
    top->addWidget(order);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnKayitEkle_);
    bottom->addWidget(btnSil_);
    bottom->addWidget(btnTurEkle_);
    bottom->addWidget(btnBankaEkle_);
    bottom->addStretch(1);
    bottom->addWidget(btnKaydet_);
    bottom->addWidget(btnIptal_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
}

TFrm_Gelir_Gider::~TFrm_Gelir_Gider() = default;

void TFrm_Gelir_Gider::buildGrid() {
    using widgets::Column;
    // The check columns store "1" for ticked and "2" for cleared; ItemModel shows a null as the
    // greyed box.
    const db::Value on("1"), off("2");
    std::vector<Column> columns;
    // Sıra cannot be focused, so the numbers change only through the two row-order buttons.
    columns.push_back(
        Column::integer(kSira, QStringLiteral("Sıra")).setFocusable(false).setWidth(55));
    // The grid's order: a hidden column on the same field.
    columns.push_back(Column::hiddenKey(kSira).setName(kSiraSort));
    columns.push_back(
        Column::text(kAciklama, QStringLiteral("Açıklama")).setEditable().setWidth(220));
    columns.push_back(
        Column::image(QStringLiteral("TIPI"), QStringLiteral("Tipi"), widgets::signEntries(), true)
            .setAlignment(Qt::AlignLeft | Qt::AlignVCenter)
            .setEditable()
            .setWidth(85));
    columns.push_back(Column::lookupOn(QStringLiteral("TURU_ID"), QStringLiteral("Türü"),
                                       dm_.Tbl_Tur_Tanim, QStringLiteral("TUR"))
                          .setEditable()
                          .setWidth(125));
    columns.push_back(Column::lookupOn(QStringLiteral("BANKA_ID"), QStringLiteral("Banka"),
                                       dm_.Tbl_Banka_Tanim, QStringLiteral("BANKA"))
                          .setLookupRows(20)
                          .setEditable()
                          .setWidth(125));
    columns.push_back(
        Column::check(kAktif, QStringLiteral("Aktif/Pasif"), on, off).setEditable().setWidth(100));
    columns.push_back(
        Column::check(QStringLiteral("ZORUNLU"), QStringLiteral("Tutar Zorunlu"), on, off)
            .setEditable()
            .setWidth(110));
    columns.push_back(
        Column::check(QStringLiteral("NOT_ZORUNLU"), QStringLiteral("Not Zorunlu"), on, off)
            .setEditable()
            .setWidth(100));
    // The model takes the column list by move.
    model_ = new ItemModel(items_, std::move(columns), this);

    grid_ = new widgets::DataGrid(this);
    grid_->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    grid_->setAccessibleName(QStringLiteral("Gelir Gider Tanımları"));
    grid_->setDatasetModel(model_);
    // Rows are listed by SIRA ascending, through the hidden column.
    grid_->sortBy(model_->columnOf(kSiraSort), Qt::AscendingOrder);
    grid_->setTabMovesCells(true);
    grid_->setEnterKey(widgets::DataGrid::EnterKey::NextCell);
    grid_->setEditorAlwaysShown(true);
    grid_->setHeaderHeight(kHeaderHeight);
    grid_->setFitColumns(true);
    // The greyed-box drawing is set on the AKTIF column only.
    grid_->setItemDelegateForColumn(model_->columnOf(kAktif), new AktifDelegate(grid_));
}

void TFrm_Gelir_Gider::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show centres the window and opens the tables.
    if (shown_) return;
    shown_ = true;
    kit::centreOnTopWindow(this);
    kit::runHandler([this] { FormShow(); });
}

void TFrm_Gelir_Gider::FormShow() {
    dm_.Tbl_Gelir_Gider.open();
    dm_.Tbl_Tur_Tanim.open();
    dm_.Tbl_Banka_Tanim.open();
    focusGrid(grid_);
}

void TFrm_Gelir_Gider::clearGridFilter() {
    grid_->clearFilters();
}

void TFrm_Gelir_Gider::btnKayitEkleClick() {
    if (!kit::checkRight(QStringLiteral("EKLE"), this)) return;
    CellEditorPause pause(grid_, CellEditorPause::Open::Submit);
    // Filters are cleared before the new row is added and focused.
    clearGridFilter();
    // The new empty row is posted at once, and so stored in Transaction2, then put back in edit so
    // typing goes into it; focus lands on its Açıklama cell.
    items_.append();
    items_.post();
    items_.edit();
    grid_->focusCell(items_.currentRow(), model_->columnOf(kAciklama));
}

void TFrm_Gelir_Gider::btnSilClick() {
    if (!kit::checkRight(QStringLiteral("SIL"), this)) return;
    if (items_.isEmpty()) {
        kit::dialogs::inform(QStringLiteral("Bilgi"), QStringLiteral("Kayıt Bulunamadı !"), this);
        return;
    }
    if (!kit::dialogs::ask(QStringLiteral("Onay"),
                           QStringLiteral("Silme İşlemini Onaylıyor musunuz?"),
                           kit::dialogs::Icon::Warning, this))
        return;
    // An edit in progress on the row goes with it.
    CellEditorPause pause(grid_, CellEditorPause::Open::Drop);
    // commitRetaining commits everything pending in Transaction2 along with the deletion,
    // including rows added or reordered since the last commit.
    items_.remove();
    dm_.Transaction2.commitRetaining();
}

void TFrm_Gelir_Gider::btnTurEkleClick() {
    if (!kit::checkRight(QStringLiteral("EKLE"), this)) return;
    CellEditorPause pause(grid_, CellEditorPause::Open::Submit);
    showTurTanim(this, dm_);
}

void TFrm_Gelir_Gider::btnBankaEkleClick() {
    if (!kit::checkRight(QStringLiteral("EKLE"), this)) return;
    CellEditorPause pause(grid_, CellEditorPause::Open::Submit);
    showBankaTanim(this, dm_);
}

// Swaps SIRA with the next (+1) or previous (-1) row of items_. Pending edits are posted and the
// rows read again first; a null SIRA counts as 0. Moving a row with SIRA 3 down past SIRA 4: the
// neighbour is given 3, then the starting row is given 4.
void TFrm_Gelir_Gider::moveRow(int step) {
    CellEditorPause pause(grid_, CellEditorPause::Open::Submit);
    items_.post();
    items_.fullRefresh();
    auto order = [this] { return items_.isNull(kSira) ? int64_t(0) : items_.asInt(kSira); };
    const int64_t a = order();
    if (step > 0 && items_.currentRow() < items_.rowCount() - 1) items_.next();
    if (step < 0 && items_.currentRow() > 0) items_.prior();
    const int64_t b = order();
    // The last (or first) row, or a neighbour with the same number: nothing to swap.
    if (a == b) return;
    items_.edit();
    items_.setField(kSira, a);
    items_.post();
    // Returns to the starting row, which takes the neighbour's number.
    if (step > 0)
        items_.prior();
    else
        items_.next();
    items_.edit();
    items_.setField(kSira, b);
    items_.post();
    // Read again so the grid shows the new order.
    items_.fullRefresh();
}

void TFrm_Gelir_Gider::btnSatirAsagiClick() {
    moveRow(+1);
}

void TFrm_Gelir_Gider::btnSatirYukariClick() {
    moveRow(-1);
}

// Posts the current row, commits Transaction2 while keeping it open, and closes the window as
// accepted.
void TFrm_Gelir_Gider::btnKaydetClick() {
    CellEditorPause pause(grid_, CellEditorPause::Open::Submit);
    items_.post();
    dm_.Transaction2.commitRetaining();
    finish(QDialog::Accepted);
}

void TFrm_Gelir_Gider::btnIptalClick() {
    // What the open cell editor holds is dropped with the edit.
    CellEditorPause pause(grid_, CellEditorPause::Open::Drop);
    // The rollback undoes everything since the last commit, including rows posted by "Kayıt Ekle"
    // and swaps made by the row-order buttons. The rows are read again only while the table is
    // still open.
    items_.cancel();
    dm_.Transaction2.rollbackRetaining();
    if (items_.isOpen()) items_.fullRefresh();
    finish(QDialog::Rejected);
}

// Every reject runs İptal in full: a rollback, then finish with Rejected.
void TFrm_Gelir_Gider::reject() {
    // Ends at its own edge.
    kit::runHandler([this] { btnIptalClick(); });
}

void TFrm_Gelir_Gider::closeEvent(QCloseEvent* event) {
    // The window stays open unless "İptal" runs through. A close asked for by the window
    // manager is the user's, who closes this window through its buttons only: pending rows are
    // never thrown away by it.
    event->ignore();
    // The event is always ignored. A non-spontaneous close of the visible window turns into
    // reject, and a spontaneous one does nothing.
    if (!event->spontaneous() && isVisible()) reject();
}

void TFrm_Gelir_Gider::keyPressEvent(QKeyEvent* event) {
    // Esc reverts the cell being edited (its editor takes it first) and closes nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Clears the grid filters and closes the three tables that FormShow opened.
void TFrm_Gelir_Gider::FormClose() {
    clearGridFilter();
    dm_.Tbl_Gelir_Gider.close();
    dm_.Tbl_Tur_Tanim.close();
    dm_.Tbl_Banka_Tanim.close();
}

void TFrm_Gelir_Gider::finish(int result) {
    // closed_ makes FormClose run only once, even when finish is called again.
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    QDialog::done(result);
}

void showGelirGider(QWidget* parent) {
    showGelirGider(parent, *data::Frm_DataModule);
}

void showGelirGider(QWidget* parent, data::TFrm_DataModule& dm) {
    // Built on the heap and destroyed right after exec returns; a missing parent falls back to the
    // top window in the constructor.
    QPointer<TFrm_Gelir_Gider> window = new TFrm_Gelir_Gider(dm, parent);
    window->exec();
    delete window.data();
}

}  // namespace lumora::admin
