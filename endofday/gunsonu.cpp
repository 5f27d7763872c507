#include "endofday/gunsonu.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <exception>

#include "core/clock.h"
#include "core/formats.h"
#include "data/datamodules.h"
#include "db/connection.h"
#include "db/error.h"
#include "endofday/creation.h"
#include "endofday/gunsonuyazdir.h"
#include "endofday/kayitbilgisi.h"
#include "kit/dialogs.h"
#include "kit/handler.h"
#include "kit/session.h"
#include "kit/windowplace.h"
#include "widgets/band.h"
#include "widgets/cellpictures.h"
#include "widgets/datagrid.h"
#include "widgets/datasetmodel.h"
#include "widgets/dateedit.h"
#include "widgets/lookupcombo.h"
#include "widgets/textlimit.h"

namespace lumora::endofday {

namespace {

EntryMode g_entryMode = EntryMode::Idle;

constexpr int kClientWidth = 682;
constexpr int kClientHeight = 473;
constexpr int kBandHeight = 41;
constexpr int kButtonBarHeight = 35;
constexpr int kHeaderHeight = 23;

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

TFrm_Gunsonu::TFrm_Gunsonu(data::TFrm_DataModule& dm, data::TFrm_DataModule_Firma& registry,
                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      dm_(dm),
      registry_(registry) {
    setObjectName(QStringLiteral("Frm_Gunsonu"));
    setWindowTitle(QStringLiteral("Gün Sonu"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(kClientWidth, kClientHeight);
    buildLayout();
    // The connection closing while the form holds the record (the program ends under it):
    // the record goes as with "İptal", before the close commits whatever else is pending.
    connect(&dm_.Database, &db::Connection::aboutToClose, this, [this] {
        if (!closed_) discardUnsaved(dm_);
    });
}

TFrm_Gunsonu::~TFrm_Gunsonu() {
    // Destroyed without having closed: what it held is undone, never left for a later commit.
    if (closed_) return;
    discardUnsaved(dm_);
    setEntryMode(EntryMode::Idle);
}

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
    // 95 pixels as designed, wider where the font needs it to show the whole date.
    tarih_->setFixedWidth(
        std::max(95, tarih_->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) +
                         tarih_->sizeHint().height() + 8));
    tarih_->bindField(&header, QStringLiteral("TARIH"));
    tarih_->setKeepsRefusedInput(true);
    kasa_ = new widgets::LookupCombo(top);
    kasa_->setObjectName(QStringLiteral("cmbKasa"));
    kasa_->setFixedWidth(145);
    kasa_->setLookup(&dm_.Tbl_Kasa, QStringLiteral("KASA"));
    // Written from inside the combo box's and the grid's own work: an error box waits for the
    // event loop (kit::handler with a context).
    connect(kasa_, &widgets::LookupCombo::keyChanged, this,
            kit::handler(this, [this](const db::Value& key) {
                db::Dataset& h = dm_.Tbl_Gunsonu;
                if (!h.isOpen() || h.currentRow() < 0) return;
                h.edit();
                h.setField(QStringLiteral("KASA_ID"), key);
            }));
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
        Column::text(QStringLiteral("ACIKLAMA"), QStringLiteral("Açıklama"))
            .setWidth(287)
            .setFocusable(false),
        Column::image(QStringLiteral("TIPI"), QStringLiteral(" "), widgets::signEntries())
            .setWidth(40)
            .setFocusable(false),
        Column::money(QStringLiteral("TUTAR"), QStringLiteral("Tutar"))
            .setWidth(130)
            .setEditable()
            .setStyle(styled(&TFrm_Gunsonu::tutarStyle, "ZORUNLU")),
        Column::text(QStringLiteral("NOTLAR"), QStringLiteral("Notlar"))
            .setWidth(209)
            .setEditable()
            .setStyle(styled(&TFrm_Gunsonu::notlarStyle, "NOT_ZORUNLU")),
        Column::hiddenKey(QStringLiteral("ID")),
        Column::integer(QStringLiteral("ZORUNLU"), {}).setHidden().setFocusable(false),
        Column::integer(QStringLiteral("NOT_ZORUNLU"), {}).setHidden().setFocusable(false),
    };
    // No sorting or filtering on the visible columns: the lines keep their key order.
    for (Column& c : columns) c.setSortable(false).setFilterable(false);
    linesModel_ = new widgets::DatasetModel(lines, std::move(columns), this);

    cxGrid1_ = new widgets::DataGrid(this);
    cxGrid1_->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1_->setAccessibleName(QStringLiteral("Gün sonu satırları"));
    cxGrid1_->setDatasetModel(linesModel_);
    cxGrid1_->sortBy(gridColumn(QStringLiteral("ID")), Qt::AscendingOrder);
    cxGrid1_->setSelectionBehavior(QAbstractItemView::SelectItems);
    cxGrid1_->setHeaderHeight(kHeaderHeight);
    cxGrid1_->setFitColumns(true);
    cxGrid1_->horizontalHeader()->setSectionsMovable(false);
    // Enter (character 13) goes to the next line, same column; the last line keeps it.
    cxGrid1_->setEnterKey(widgets::DataGrid::EnterKey::NextRowSameColumn);
    // A cell that takes a value again, changed or not, holds no refusal any more.
    connect(linesModel_, &widgets::DatasetModel::valueAccepted, this, [this](int row, int column) {
        if (refused_ && refused_->row == row && refused_->column == column) refused_.reset();
    });
    connect(linesModel_, &widgets::DatasetModel::valueChanged, this,
            kit::handler(this, [this](int row, int column) {
                cxGrid1DBTableView1EditValueChanged(row, column);
            }));
    // What was typed into a cell and refused is still the operator's value: the save waits
    // until that cell holds an amount again (or is emptied), so nothing typed is passed over.
    connect(linesModel_, &widgets::DatasetModel::editRefused, this,
            [this](int row, int column, const QString& message) {
                refused_ = Refusal{row, column, message};
            });

    // Bottom band: description and total.
    QFrame* bottom = widgets::makeBand(this, QStringLiteral("pnlAlt"), kBandHeight);
    aciklama_ = new QLineEdit(bottom);
    aciklama_->setObjectName(QStringLiteral("edtAciklama"));
    aciklama_->setFixedWidth(415);
    widgets::limitText(aciklama_, dm_.Tbl_Gunsonu.textCapacity(QStringLiteral("ACIKLAMA")),
                       widgets::tellInBox);
    connect(aciklama_, &QLineEdit::textEdited, this,
            kit::handler(this, [this](const QString& text) {
                db::Dataset& h = dm_.Tbl_Gunsonu;
                if (!h.isOpen() || h.currentRow() < 0) return;
                h.edit();
                h.setField(QStringLiteral("ACIKLAMA"), text);
            }));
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
    connect(cxButton1_, &QPushButton::clicked, this, kit::handler([this] { cxButton1Click(); }));
    connect(cxButton2_, &QPushButton::clicked, this, kit::handler([this] { cxButton2Click(); }));
    connect(cxButton3_, &QPushButton::clicked, this, kit::handler([this] { cxButton3Click(); }));
    btnYazdir_ = makePrintButton(bar);
    btnYazdir_->setFixedHeight(25);
    btnYazdir_->setEnabled(entryMode() != EntryMode::New);
    connect(btnYazdir_->findChild<QAction*>(QStringLiteral("actYazdirYazici")), &QAction::triggered,
            this, kit::handler([this] { actYazdirYaziciClick(); }));
    connect(btnYazdir_->findChild<QAction*>(QStringLiteral("actYazdirPdf")), &QAction::triggered,
            this, kit::handler([this] { actYazdirPdfClick(); }));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(5, 0, 5, 0);
    barLayout->setSpacing(5);
    barLayout->addWidget(cxButton3_);
    barLayout->addWidget(btnYazdir_);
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
    setTabOrder(cxButton2_, btnYazdir_);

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
    kit::centreOnTopWindow(this);
    kit::runHandler([this] { FormShow(); });
}

void TFrm_Gunsonu::FormShow() {
    dm_.Tbl_Kasa.open();
    const db::Dataset& lines = dm_.Tbl_Gunsonu_Satir;
    focusLinesColumn(lines.isOpen() ? lines.currentRow() : -1, QStringLiteral("TUTAR"));
}

void TFrm_Gunsonu::focusLinesColumn(int datasetRow, const QString& field) {
    cxGrid1_->focusCell(datasetRow, gridColumn(field));
}

void TFrm_Gunsonu::cxGrid1DBTableView1EditValueChanged(int row, int column) {
    db::Dataset& lines = dm_.Tbl_Gunsonu_Satir;
    bool lineWritten = false;
    try {
        db::Dataset& header = dm_.Tbl_Gunsonu;
        header.edit();
        header.post();
        lines.edit();
        lines.post();
        lineWritten = true;
        lines.edit();
        // The header row is read again as the database now holds it, with the total its lines
        // make. Only this row: the header dataset selects the whole table, and reading every
        // record again after each cell would make typing wait on the size of the books.
        header.refresh();
    } catch (...) {
        // The value the database refused does not stay in the line's buffer: every later move
        // would post it again and tell the same refusal again. The cell shows what was written
        // (the refusal may say it stays in sight) while the line holds its value as stored, and
        // the save waits until the cell takes a value again.
        if (!lineWritten) {
            const QString typed = linesModel_->index(row, column).data().toString();
            lines.cancel();
            linesModel_->showTypedText(row, column, typed);
            refused_ = Refusal{
                row, column,
                QStringLiteral("\"%1\" hücresine yazdığınız değer kaydedilemedi. Değeri yeniden "
                               "yazınız ya da \"İptal\" ile çıkınız.")
                    .arg(linesModel_->column(column).caption)};
        }
        throw;
    }
}

void TFrm_Gunsonu::commitOpenEditor() {
    cxGrid1_->finishEditor(true);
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
    // A date typed but not a whole, existing date is never passed over for the one held.
    if (!tarih_->commitTyped()) {
        kit::dialogs::warn(QStringLiteral("Uyarı"),
                           tarih_->refusalHint() + QStringLiteral("\nKayıt kaydedilmedi."), this);
        tarih_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A day of the closed period is refused before anything is written.
    if (refuseClosedDay(this, dm_, header.asDate(QStringLiteral("TARIH")),
                        entryMode() == EntryMode::New ? QStringLiteral("eklenemez")
                                                      : QStringLiteral("değiştirilemez"))) {
        tarih_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A value still in an open editor reaches the line first.
    commitOpenEditor();
    if (refused_) {
        const Refusal r = *refused_;
        kit::dialogs::warn(QStringLiteral("Uyarı"), r.message, this);
        focusLinesColumn(r.row, linesModel_->column(r.column).field);
        return;
    }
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
                kit::dialogs::inform(QStringLiteral("Uyarı"),
                                     QStringLiteral("Notlar Zorunlu alan giriş yapınız ..."), this);
                focusLinesColumn(lines.currentRow(), QStringLiteral("NOTLAR"));
                return;
            }
            lines.next();
        }
    }

    // 3. Cash register.
    if (header.isNull(QStringLiteral("KASA_ID"))) {
        kit::dialogs::inform(QStringLiteral("Uyarı"), QStringLiteral("Kasa seçiniz..."), this);
        kasa_->setFocus(Qt::OtherFocusReason);
        return;
    }

    // 4. Audit stamps by entry mode.
    const EntryMode mode = entryMode();
    if (mode == EntryMode::New || mode == EntryMode::Existing) {
        const bool created = mode == EntryMode::New;
        header.edit();
        header.setField(created ? QStringLiteral("EKLEYEN") : QStringLiteral("DUZENLEYEN"),
                        kit::session().user.fullName);
        header.setField(
            created ? QStringLiteral("EKLEME_TARIH") : QStringLiteral("DUZENLEME_TARIH"),
            clock::now());
        header.post();
    }

    // 5. Lines, then the header; 6. commit, keeping the transaction; 7. close.
    lines.post();
    header.post();
    dm_.Transaction.commitRetaining();
    accept();
}

void TFrm_Gunsonu::cxButton2Click() {
    reject();
}

void TFrm_Gunsonu::reject() {
    // "İptal" and every other close: the pending edits go, then everything written since the
    // last commit. The lines and the header, which the close steps close anyway, are closed
    // first, so the rollback does not read the whole header table again only to close it.
    // An error of the rollback leaves the window open, with nothing left to save in it. Qt
    // calls this for the window system's close: it ends at its own edge.
    kit::runHandler([this] {
        dm_.Tbl_Gunsonu_Satir.cancel();
        dm_.Tbl_Gunsonu.cancel();
        dm_.Tbl_Gunsonu_Satir.close();
        dm_.Tbl_Gunsonu.close();
        dm_.Transaction.rollbackRetaining();
        QDialog::reject();
    });
}

void TFrm_Gunsonu::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TFrm_Gunsonu::FormClose() {
    if (closed_) return;
    closed_ = true;
    setEntryMode(EntryMode::Idle);
    cxGrid1_->clearFilters();
    dm_.Tbl_Gunsonu_Satir.close();
    dm_.Tbl_Gunsonu.close();
}

void TFrm_Gunsonu::cxButton3Click() {
    showKayitBilgisi(this, dm_);
}

void TFrm_Gunsonu::actYazdirYaziciClick() {
    printSaved(PrintTarget::Printer);
}

void TFrm_Gunsonu::actYazdirPdfClick() {
    printSaved(PrintTarget::Pdf);
}

void TFrm_Gunsonu::printSaved(PrintTarget target) {
    // A new record exists in the books only once "Kaydet" has committed it.
    if (entryMode() == EntryMode::New) return;
    const db::Dataset& header = dm_.Tbl_Gunsonu;
    if (!header.isOpen() || header.currentRow() < 0) return;
    // A value still in an open editor is written first, as leaving the cell writes it.
    commitOpenEditor();
    const int64_t id = header.asInt(QStringLiteral("ID"));
    printDayReport(dm_, registry_, id, target, this, [this](const DayReport& saved) {
        if (!differsFrom(saved)) return true;
        return kit::dialogs::ask(
            QStringLiteral("Onay"),
            QStringLiteral("Formda kaydedilmemiş değişiklikler var; rapor bunları içermez.\n"
                           "Kaydın son kaydedilmiş hali yazdırılsın mı?"),
            kit::dialogs::Icon::Question, this);
    });
}

bool TFrm_Gunsonu::differsFrom(const DayReport& saved) const {
    if (refused_) return true;
    const db::Dataset& header = dm_.Tbl_Gunsonu;
    if (header.asDate(QStringLiteral("TARIH")) != saved.date) return true;
    const std::optional<int64_t> kasa =
        header.isNull(QStringLiteral("KASA_ID"))
            ? std::nullopt
            : std::optional<int64_t>(header.asInt(QStringLiteral("KASA_ID")));
    if (kasa != saved.cashRegisterId) return true;
    if (header.asText(QStringLiteral("ACIKLAMA")) != saved.description) return true;

    const db::Dataset& lines = dm_.Tbl_Gunsonu_Satir;
    const int count = lines.isOpen() ? lines.rowCount() : 0;
    if (count != saved.lines.size()) return true;
    if (count == 0) return false;
    QHash<int64_t, const DayReportLine*> savedLines;
    for (const DayReportLine& line : saved.lines) savedLines.insert(line.id, &line);
    const int idField = lines.fieldIndex(QStringLiteral("ID"));
    const int amountField = lines.fieldIndex(QStringLiteral("TUTAR"));
    const int noteField = lines.fieldIndex(QStringLiteral("NOTLAR"));
    for (int r = 0; r < count; ++r) {
        const DayReportLine* line = savedLines.value(lines.value(r, idField).toInt());
        if (!line) return true;
        const db::Value amount = lines.value(r, amountField);
        const std::optional<int64_t> cents =
            amount.isNull() ? std::nullopt : std::optional<int64_t>(amount.toCents());
        if (cents != line->amount) return true;
        if (lines.value(r, noteField).toText() != line->note) return true;
    }
    return false;
}

void showGunsonu(QWidget* parent, data::TFrm_DataModule& dm,
                 data::TFrm_DataModule_Firma& registry) {
    QPointer<TFrm_Gunsonu> form =
        new TFrm_Gunsonu(dm, registry, parent ? parent : kit::topWindow());
    form->exec();
    delete form.data();
}

}  // namespace lumora::endofday
