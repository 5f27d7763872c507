#include "endofday/gunsonu.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <exception>

#include "app/dialogs.h"
#include "app/mainwindow.h"
#include "app/session.h"
#include "core/clock.h"
#include "core/formats.h"
#include "data/datamodules.h"
#include "db/error.h"
#include "endofday/kayitbilgisi.h"
#include "widgets/cellpictures.h"
#include "widgets/datasetmodel.h"
#include "widgets/dateedit.h"
#include "widgets/griddelegate.h"
#include "widgets/lookupcombo.h"

namespace lumora::endofday {

namespace {

EntryMode g_entryMode = EntryMode::Idle;

constexpr int kClientWidth = 682;
constexpr int kClientHeight = 473;
constexpr int kBandHeight = 41;
constexpr int kButtonBarHeight = 35;
constexpr int kHeaderHeight = 23;

// Widths the lines grid's visible columns are designed with; the grid scales them to fit.
struct DesignedWidth {
    const char* field;
    int width;
};
constexpr DesignedWidth kLineWidths[] = {
    {"ACIKLAMA", 287}, {"TIPI", 40}, {"TUTAR", 130}, {"NOTLAR", 209}};

const QColor kStyle3Background(254, 216, 89);   // amount expected
const QColor kStyle5Background(220, 248, 198);  // note required

// A flag of a line read as the grids read it: its text as an integer, 0 when it is empty or
// not a number.
int flagOf(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

widgets::CellStyle cellStyle(int styleNumber) {
    widgets::CellStyle s;
    switch (styleNumber) {
        case 2:
            s.background = QToolTip::palette().color(QPalette::ToolTipBase);
            s.bold = false;
            break;
        case 3:
            s.background = kStyle3Background;
            s.bold = true;
            break;
        case 4:
            s.background = Qt::white;
            break;
        case 5:
            s.background = kStyle5Background;
            break;
        default:
            break;
    }
    return s;
}

// Runs a handler from a signal of a Qt class; an error is raised again from the event loop,
// so it reaches the application's error box without unwinding through the view's own code.
template <class F>
void deferErrors(QObject* context, F&& handler) {
    try {
        handler();
    } catch (...) {
        std::exception_ptr error = std::current_exception();
        QTimer::singleShot(0, context, [error] { std::rethrow_exception(error); });
    }
}

QLabel* captionFor(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    buddy->setAccessibleName(text.chopped(2).trimmed());
    return label;
}

}  // namespace

EntryMode entryMode() {
    return g_entryMode;
}

void setEntryMode(EntryMode mode) {
    g_entryMode = mode;
}

int TFrm_Gunsonu::tutarStyle(const QString& zorunlu) {
    switch (flagOf(zorunlu)) {
        case 1:
            return 3;
        case 2:
            return 4;
        default:
            return 0;
    }
}

int TFrm_Gunsonu::notlarStyle(const QString& notZorunlu) {
    switch (flagOf(notZorunlu)) {
        case 1:
            return 5;
        case 2:
            return 4;
        default:
            return 2;
    }
}

TFrm_Gunsonu::TFrm_Gunsonu(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      dm_(*data::Frm_DataModule) {
    setObjectName(QStringLiteral("Frm_Gunsonu"));
    setWindowTitle(QStringLiteral("Gün Sonu"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(kClientWidth, kClientHeight);
    buildLayout();
}

TFrm_Gunsonu::~TFrm_Gunsonu() = default;

void TFrm_Gunsonu::buildLayout() {
    db::Dataset& header = dm_.Tbl_Gunsonu;
    db::Dataset& lines = dm_.Tbl_Gunsonu_Satir;

    // Top band: date and cash register of the header.
    auto* top = new QFrame(this);
    top->setObjectName(QStringLiteral("pnlUst"));
    top->setFixedHeight(kBandHeight);
    top->setAutoFillBackground(true);
    QPalette white = top->palette();
    white.setColor(QPalette::Window, Qt::white);
    top->setPalette(white);
    tarih_ = new widgets::DateEdit(top);
    tarih_->setObjectName(QStringLiteral("edtTarih"));
    tarih_->setFixedWidth(95);
    tarih_->bindField(&header, QStringLiteral("TARIH"));
    kasa_ = new widgets::LookupCombo(top);
    kasa_->setObjectName(QStringLiteral("cmbKasa"));
    kasa_->setFixedWidth(145);
    kasa_->setLookup(&dm_.Tbl_Kasa, QStringLiteral("KASA"));
    connect(kasa_, &widgets::LookupCombo::keyChanged, this, [this](const db::Value& key) {
        deferErrors(this, [this, key] {
            db::Dataset& h = dm_.Tbl_Gunsonu;
            if (!h.isOpen() || h.currentRow() < 0) return;
            h.edit();
            h.setField(QStringLiteral("KASA_ID"), key);
        });
    });
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(8, 0, 8, 0);
    topLayout->setSpacing(6);
    topLayout->addWidget(captionFor(QStringLiteral("Tarih :"), tarih_, top));
    topLayout->addWidget(tarih_);
    topLayout->addSpacing(16);
    topLayout->addWidget(captionFor(QStringLiteral("Kasa :"), kasa_, top));
    topLayout->addWidget(kasa_);
    topLayout->addStretch(1);

    // The lines grid.
    using widgets::Column;
    auto styled = [](int (*rule)(const QString&), const char* flag) {
        return [rule, flag](const widgets::DatasetModel& model, int row) {
            return cellStyle(rule(model.fieldValue(row, QLatin1String(flag)).toText()));
        };
    };
    std::vector<Column> columns = {
        Column::text(QStringLiteral("ACIKLAMA"), QStringLiteral("Açıklama")).setFocusable(false),
        Column::image(QStringLiteral("TIPI"), QStringLiteral(" "), widgets::signEntries())
            .setFocusable(false),
        Column::money(QStringLiteral("TUTAR"), QStringLiteral("Tutar"))
            .setEditable()
            .setStyle(styled(&TFrm_Gunsonu::tutarStyle, "ZORUNLU")),
        Column::text(QStringLiteral("NOTLAR"), QStringLiteral("Notlar"))
            .setEditable()
            .setStyle(styled(&TFrm_Gunsonu::notlarStyle, "NOT_ZORUNLU")),
        Column::hiddenKey(QStringLiteral("ID")),
        Column::integer(QStringLiteral("ZORUNLU"), {}).setHidden().setFocusable(false),
        Column::integer(QStringLiteral("NOT_ZORUNLU"), {}).setHidden().setFocusable(false),
    };
    for (const DesignedWidth& w : kLineWidths)
        for (Column& c : columns)
            if (c.field == QLatin1String(w.field)) c.setWidth(w.width);
    linesModel_ = new widgets::DatasetModel(lines, std::move(columns), this);
    linesProxy_ = new QSortFilterProxyModel(this);
    linesProxy_->setSourceModel(linesModel_);
    linesProxy_->setSortRole(widgets::SortKeyRole);
    linesProxy_->sort(gridColumn(QStringLiteral("ID")), Qt::AscendingOrder);

    cxGrid1_ = new QTableView(this);
    cxGrid1_->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1_->setAccessibleName(QStringLiteral("Gün sonu satırları"));
    cxGrid1_->setModel(linesProxy_);
    cxGrid1_->setItemDelegate(new widgets::GridDelegate(cxGrid1_));
    cxGrid1_->setSortingEnabled(false);
    cxGrid1_->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1_->setSelectionBehavior(QAbstractItemView::SelectItems);
    cxGrid1_->setEditTriggers(QAbstractItemView::SelectedClicked |
                              QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
    cxGrid1_->verticalHeader()->hide();
    cxGrid1_->horizontalHeader()->setFixedHeight(kHeaderHeight);
    cxGrid1_->horizontalHeader()->setSectionsClickable(false);
    cxGrid1_->horizontalHeader()->setSectionsMovable(false);
    cxGrid1_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    cxGrid1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cxGrid1_->setWordWrap(false);
    for (int c = 0; c < linesModel_->columnCount(); ++c)
        cxGrid1_->setColumnHidden(c, linesModel_->column(c).hidden);
    cxGrid1_->installEventFilter(this);
    cxGrid1_->viewport()->installEventFilter(this);
    linesLink_ = new widgets::CurrentRowLink(cxGrid1_, linesModel_);
    // The description and the sign cannot take the focus: the cursor goes to the amount.
    connect(cxGrid1_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                const int c = linesLink_->sourceColumn(current);
                if (c < 0 || linesModel_->column(c).focusable) return;
                const int row = linesLink_->sourceRow(current);
                QTimer::singleShot(0, this, [this, row] {
                    const QModelIndex to = linesLink_->viewIndex(row, gridColumn("TUTAR"));
                    if (to.isValid()) cxGrid1_->setCurrentIndex(to);
                });
            });
    connect(linesModel_, &widgets::DatasetModel::valueChanged, this,
            [this] { deferErrors(this, [this] { cxGrid1DBTableView1EditValueChanged(); }); });

    // Bottom band: description and total.
    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("pnlAlt"));
    bottom->setFixedHeight(kBandHeight);
    bottom->setAutoFillBackground(true);
    QPalette info = bottom->palette();
    info.setColor(QPalette::Window, QToolTip::palette().color(QPalette::ToolTipBase));
    bottom->setPalette(info);
    aciklama_ = new QLineEdit(bottom);
    aciklama_->setObjectName(QStringLiteral("edtAciklama"));
    aciklama_->setFixedWidth(415);
    connect(aciklama_, &QLineEdit::textEdited, this, [this](const QString& text) {
        deferErrors(this, [this, text] {
            db::Dataset& h = dm_.Tbl_Gunsonu;
            if (!h.isOpen() || h.currentRow() < 0) return;
            h.edit();
            h.setField(QStringLiteral("ACIKLAMA"), text);
        });
    });
    toplam_ = new QLineEdit(bottom);
    toplam_->setObjectName(QStringLiteral("edtToplam"));
    toplam_->setFixedWidth(121);
    toplam_->setReadOnly(true);
    toplam_->setEnabled(false);
    toplam_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = toplam_->font();
    bold.setBold(true);
    toplam_->setFont(bold);
    QPalette red = toplam_->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        red.setColor(g, QPalette::Text, Qt::red);
    toplam_->setPalette(red);
    auto* toplamCaption = captionFor(QStringLiteral("Toplam :"), toplam_, bottom);
    toplamCaption->setFont(bold);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(8, 0, 8, 0);
    bottomLayout->setSpacing(6);
    bottomLayout->addWidget(captionFor(QStringLiteral("Açıklama :"), aciklama_, bottom));
    bottomLayout->addWidget(aciklama_);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(toplamCaption);
    bottomLayout->addWidget(toplam_);

    // Button bar.
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("pnlButonlar"));
    bar->setFixedHeight(kButtonBarHeight);
    auto makeButton = [bar](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, bar);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(75, 25);
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    cxButton3_ = makeButton("cxButton3", QStringLiteral("Kayıt Bilgisi"));
    cxButton3_->setFixedWidth(90);
    cxButton3_->setFocusPolicy(Qt::ClickFocus);  // not in the tab order
    cxButton1_ = makeButton("cxButton1", QStringLiteral("Kaydet"));
    cxButton2_ = makeButton("cxButton2", QStringLiteral("İptal"));
    connect(cxButton1_, &QPushButton::clicked, this, &TFrm_Gunsonu::cxButton1Click);
    connect(cxButton2_, &QPushButton::clicked, this, &TFrm_Gunsonu::cxButton2Click);
    connect(cxButton3_, &QPushButton::clicked, this, &TFrm_Gunsonu::cxButton3Click);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(5, 0, 5, 0);
    barLayout->setSpacing(5);
    barLayout->addWidget(cxButton3_);
    barLayout->addStretch(1);
    barLayout->addWidget(cxButton1_);
    barLayout->addWidget(cxButton2_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(cxGrid1_, 1);
    layout->addWidget(bottom);
    layout->addWidget(bar);

    setTabOrder(tarih_, kasa_);
    setTabOrder(kasa_, cxGrid1_);
    setTabOrder(cxGrid1_, aciklama_);
    setTabOrder(aciklama_, cxButton1_);
    setTabOrder(cxButton1_, cxButton2_);

    // The header controls and the total follow the header row.
    auto follow = [this] {
        const db::Dataset& h = dm_.Tbl_Gunsonu;
        const bool row = h.isOpen() && h.currentRow() >= 0;
        kasa_->setKey(row ? h.field(QStringLiteral("KASA_ID")) : db::Value());
        const QString text = row ? h.asText(QStringLiteral("ACIKLAMA")) : QString();
        if (aciklama_->text() != text) aciklama_->setText(text);
        showTotal();
    };
    connect(&header, &db::Dataset::rowsReset, this, follow);
    connect(&header, &db::Dataset::rowChanged, this, follow);
    connect(&header, &db::Dataset::currentChanged, this, follow);
    follow();
}

int TFrm_Gunsonu::gridColumn(const QString& field) const {
    return linesModel_->columnOf(field);
}

void TFrm_Gunsonu::showTotal() {
    const db::Dataset& h = dm_.Tbl_Gunsonu;
    if (!h.isOpen() || h.currentRow() < 0 || h.isNull(QStringLiteral("TOPLAM"))) {
        toplam_->clear();
        return;
    }
    toplam_->setText(fmt::formatMoney(h.asCents(QStringLiteral("TOPLAM"))));
}

void TFrm_Gunsonu::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shown_) return;
    shown_ = true;
    centreOnOwner();
    FormShow();
}

void TFrm_Gunsonu::centreOnOwner() {
    QWidget* owner = parentWidget() ? parentWidget()->window() : app::mainWindow();
    if (!owner || !owner->isVisible()) return;
    QRect frame = frameGeometry();
    frame.moveCenter(owner->frameGeometry().center());
    move(frame.topLeft());
}

void TFrm_Gunsonu::FormShow() {
    dm_.Tbl_Kasa.open();
    const db::Dataset& lines = dm_.Tbl_Gunsonu_Satir;
    focusLinesColumn(lines.isOpen() ? lines.currentRow() : -1, QStringLiteral("TUTAR"));
}

void TFrm_Gunsonu::focusLinesColumn(int datasetRow, const QString& field) {
    const QModelIndex at = linesLink_->viewIndex(datasetRow, gridColumn(field));
    if (at.isValid()) cxGrid1_->setCurrentIndex(at);
    cxGrid1_->setFocus(Qt::OtherFocusReason);
}

void TFrm_Gunsonu::cxGrid1DBTableView1EditValueChanged() {
    db::Dataset& header = dm_.Tbl_Gunsonu;
    db::Dataset& lines = dm_.Tbl_Gunsonu_Satir;
    header.edit();
    header.post();
    lines.edit();
    lines.post();
    lines.edit();
    header.fullRefresh();
}

void TFrm_Gunsonu::cxGrid1DBTableView1KeyPress() {
    const QModelIndex current = cxGrid1_->currentIndex();
    if (!current.isValid()) return;
    const int next = current.row() + 1;
    if (next >= cxGrid1_->model()->rowCount()) {
        // The last line keeps the focus; an open editor hands its value over.
        commitOpenEditor();
        return;
    }
    // Moving the cursor hands the value of an open editor over first.
    cxGrid1_->setCurrentIndex(current.sibling(next, current.column()));
}

void TFrm_Gunsonu::commitOpenEditor() {
    QWidget* editor = cxGrid1_->indexWidget(cxGrid1_->currentIndex());
    if (!editor) return;
    QAbstractItemDelegate* delegate = cxGrid1_->itemDelegate();
    Q_EMIT delegate->commitData(editor);
    Q_EMIT delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool TFrm_Gunsonu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cxGrid1_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & ~Qt::KeypadModifier)) {
            cxGrid1DBTableView1KeyPress();
            return true;
        }
    }
    if (watched == cxGrid1_->viewport() && event->type() == QEvent::Resize) {
        // The visible columns share the width in the proportions they were designed with.
        const int available = cxGrid1_->viewport()->width();
        int designed = 0;
        for (const DesignedWidth& w : kLineWidths) designed += w.width;
        int used = 0;
        for (size_t i = 0; i < std::size(kLineWidths); ++i) {
            const int c = gridColumn(QLatin1String(kLineWidths[i].field));
            const int width = i + 1 == std::size(kLineWidths)
                                  ? available - used
                                  : kLineWidths[i].width * available / designed;
            cxGrid1_->setColumnWidth(c, width);
            used += width;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrm_Gunsonu::keyPressEvent(QKeyEvent* event) {
    // No key closes the window: it ends through "Kaydet" or "İptal".
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrm_Gunsonu::cxButton1Click() {
    db::Dataset& header = dm_.Tbl_Gunsonu;
    db::Dataset& lines = dm_.Tbl_Gunsonu_Satir;
    // A value still in an open editor reaches the line first.
    commitOpenEditor();
    // 1. The line under edit is written.
    if (lines.state() == db::Dataset::State::Edit || lines.state() == db::Dataset::State::Insert)
        lines.post();

    // 2. Notes rule, first offending line in walk order.
    if (lines.isOpen()) {
        lines.first();
        while (!lines.eof()) {
            const bool noteRequired = flagOf(lines.asText(QStringLiteral("NOT_ZORUNLU"))) == 1;
            const bool hasAmount = lines.isNull(QStringLiteral("TUTAR")) ||
                                   lines.asCents(QStringLiteral("TUTAR")) != 0;
            const bool noNote = lines.asText(QStringLiteral("NOTLAR")).isEmpty();
            if (noteRequired && hasAmount && noNote) {
                app::dialogs::inform(QStringLiteral("Uyarı"),
                                     QStringLiteral("Notlar Zorunlu alan giriş yapınız ..."), this);
                focusLinesColumn(lines.currentRow(), QStringLiteral("NOTLAR"));
                return;
            }
            lines.next();
        }
    }

    // 3. Cash register.
    if (header.isNull(QStringLiteral("KASA_ID"))) {
        app::dialogs::inform(QStringLiteral("Uyarı"), QStringLiteral("Kasa seçiniz..."), this);
        kasa_->setFocus(Qt::OtherFocusReason);
        return;
    }

    // 4. Audit stamps by entry mode.
    const EntryMode mode = entryMode();
    if (mode == EntryMode::New || mode == EntryMode::Existing) {
        const bool created = mode == EntryMode::New;
        header.edit();
        header.setField(created ? QStringLiteral("EKLEYEN") : QStringLiteral("DUZENLEYEN"),
                        app::session().user.fullName);
        header.setField(
            created ? QStringLiteral("EKLEME_TARIH") : QStringLiteral("DUZENLEME_TARIH"),
            clock::now());
        header.post();
    }

    // 5. Lines, then the header.
    lines.post();
    header.post();
    // 6.
    dm_.Transaction.commitRetaining();
    // 7.
    accept();
}

void TFrm_Gunsonu::cxButton2Click() {
    reject();
}

void TFrm_Gunsonu::reject() {
    // "İptal" and every other close: the pending edits go, then everything written since the
    // last commit. An error here leaves the window open.
    dm_.Tbl_Gunsonu_Satir.cancel();
    dm_.Tbl_Gunsonu.cancel();
    dm_.Transaction.rollbackRetaining();
    QDialog::reject();
}

void TFrm_Gunsonu::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TFrm_Gunsonu::FormClose() {
    if (closed_) return;
    closed_ = true;
    setEntryMode(EntryMode::Idle);
    linesProxy_->setFilterFixedString(QString());
    dm_.Tbl_Gunsonu_Satir.close();
    dm_.Tbl_Gunsonu.close();
}

void TFrm_Gunsonu::cxButton3Click() {
    showKayitBilgisi(this);
}

void showGunsonu(QWidget* parent) {
    QPointer<TFrm_Gunsonu> form = new TFrm_Gunsonu(parent ? parent : app::mainWindow());
    form->exec();
    delete form.data();
}

}  // namespace lumora::endofday
