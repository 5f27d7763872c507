#include "report/gunsonurapor.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <exception>

#include "core/clock.h"
#include "data/datamodules.h"
#include "db/dataset.h"
#include "db/transaction.h"
#include "kit/artwork.h"
#include "kit/busywork.h"
#include "kit/dialogs.h"
#include "kit/handler.h"
#include "report/reportchart.h"
#include "report/reportchartdata.h"
#include "report/reportexport.h"
#include "report/reportquery.h"
#include "report/reportrows.h"
#include "widgets/checkcombo.h"
#include "widgets/dateedit.h"
#include "widgets/pivotgrid.h"

namespace lumora::report {

TFrm_GunsonuRapor* Frm_GunsonuRapor = nullptr;

namespace {

const QString kIlkTarih = QStringLiteral("ILK_TARIH");
const QString kSonTarih = QStringLiteral("SON_TARIH");

// Fills a drop-down with one entry per row of the dataset, in row order: the text column as
// the description and the row's id as the tag.
void fillFrom(widgets::CheckComboBox* combo, db::Dataset& dataset, const QString& textColumn) {
    combo->clear();
    dataset.close();
    dataset.open();
    dataset.first();
    while (!dataset.eof()) {
        combo->addItem(dataset.asText(textColumn), int(dataset.asInt(QStringLiteral("id"))));
        dataset.next();
    }
}

QColor rgb(quint32 c) {
    return QColor(int((c >> 16) & 0xff), int((c >> 8) & 0xff), int(c & 0xff));
}

}  // namespace

TFrm_GunsonuRapor::TFrm_GunsonuRapor(data::TFrm_DataModule& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Tbl_Sorgu(QStringLiteral("Tbl_Sorgu"), {kIlkTarih, kSonTarih}),
      dm_(dm) {
    Frm_GunsonuRapor = this;
    setObjectName(QStringLiteral("Frm_GunsonuRapor"));
    setWindowTitle(QStringLiteral("Gün Sonu Rapor"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    // A white panel with a 5-pixel border holds the top bar and the pivot.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("cxGroupBox1"));
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    outer->addWidget(panel);
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(5, 5, 5, 5);
    inner->setSpacing(0);

    topBar_ = new QWidget(panel);
    topBar_->setObjectName(QStringLiteral("Panel1"));
    topBar_->setFixedHeight(35);
    topBar_->setAutoFillBackground(true);
    QPalette bar = topBar_->palette();
    bar.setColor(QPalette::Window, bar.color(QPalette::ToolTipBase));
    topBar_->setPalette(bar);
    buildTopBar(topBar_);
    inner->addWidget(topBar_);

    // The pivot, and in its place while a run fetches and builds: its last picture with the
    // waiting text and a progress bar.
    pivotPages_ = new QStackedWidget(panel);
    cxDBPivotGrid1 = new widgets::PivotGrid(pivotPages_);
    cxDBPivotGrid1->setObjectName(QStringLiteral("cxDBPivotGrid1"));
    pivotPages_->addWidget(cxDBPivotGrid1);
    auto* busyPage = new QWidget(pivotPages_);
    busyPage->setObjectName(QStringLiteral("pnlBekleyin"));
    auto* busyLayout = new QGridLayout(busyPage);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    lastPicture_ = new QLabel(busyPage);
    lastPicture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lastPicture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    busyLayout->addWidget(lastPicture_, 0, 0);
    auto* box = new QFrame(busyPage);
    box->setFrameShape(QFrame::Box);
    box->setAutoFillBackground(true);
    auto* boxLayout = new QVBoxLayout(box);
    waitText_ = new QLabel(QStringLiteral("Lütfen bekleyin..."), box);
    waitText_->setObjectName(QStringLiteral("lblBekleyin"));
    waitText_->setAlignment(Qt::AlignCenter);
    progress_ = new QProgressBar(box);
    progress_->setObjectName(QStringLiteral("prgBekleyin"));
    progress_->setRange(0, 0);  // moving while the rows come: their number is not known
    progress_->setTextVisible(false);
    progress_->setAccessibleName(QStringLiteral("Lütfen bekleyin..."));
    boxLayout->addWidget(waitText_);
    boxLayout->addWidget(progress_);
    busyLayout->addWidget(box, 0, 0, Qt::AlignCenter);
    pivotPages_->addWidget(busyPage);

    // The pivot stays the main view; the chart, hidden until "Grafik" shows it, lies right of
    // it and shares the width through a splitter.
    splitter_ = new QSplitter(Qt::Horizontal, panel);
    splitter_->setObjectName(QStringLiteral("splGrafik"));
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(pivotPages_);
    pnlGrafik = new QWidget(splitter_);
    pnlGrafik->setObjectName(QStringLiteral("pnlGrafik"));
    auto* chartLayout = new QVBoxLayout(pnlGrafik);
    chartLayout->setContentsMargins(5, 0, 0, 0);
    chartLayout->setSpacing(4);
    auto* chartBar = new QHBoxLayout();
    chartBar->addStretch(1);
    btnGrafikKaydet = new QPushButton(QStringLiteral("Grafiği Kaydet"), pnlGrafik);
    btnGrafikKaydet->setObjectName(QStringLiteral("btnGrafikKaydet"));
    btnGrafikKaydet->setAutoDefault(false);
    chartBar->addWidget(btnGrafikKaydet);
    chartLayout->addLayout(chartBar);
    chtGrafik = new ReportChart(pnlGrafik);
    chtGrafik->setObjectName(QStringLiteral("chtGrafik"));
    chartLayout->addWidget(chtGrafik, 1);
    splitter_->addWidget(pnlGrafik);
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 2);
    pnlGrafik->hide();
    inner->addWidget(splitter_, 1);
    connect(btnGrafikKaydet, &QPushButton::clicked, this,
            kit::handler([this] { btnGrafikKaydetClick(); }));

    // The pivot: the report's fields, and its rules as the window's handlers.
    pivot::Pivot& p = cxDBPivotGrid1->pivot();
    fields_ = configureReportPivot(p);
    rules_ = ReportRules(fields_);
    p.setCompare([this](int field, const db::Value& a, const db::Value& b) {
        return cxDBPivotGrid1Compare(field, a, b);
    });
    p.setCustomSummary([this](const pivot::CellInfo& cell) {
        return cxDBPivotGrid1Field7CalculateCustomSummary(cell);
    });
    p.setStyle(
        [this](const pivot::CellInfo& cell) { return cxDBPivotGrid1StylesGetContentStyle(cell); });
    auto style = [](quint32 background, quint32 text, bool bold) {
        widgets::PivotStyle s;
        if (background) s.background = rgb(background);
        if (text) s.text = rgb(text);
        s.bold = bold;
        return s;
    };
    cxDBPivotGrid1->setStyle(cxStyle1, style(0xFEF4C5, 0, false));
    cxDBPivotGrid1->setStyle(cxStyle2, style(0xDCF8C6, 0, true));
    cxDBPivotGrid1->setStyle(cxStyle3, style(0, 0xD40511, false));
    cxDBPivotGrid1->setStyle(cxStyle5, style(0, 0xD40511, true));
    cxDBPivotGrid1->setValueHeaderStyle(fields_.gunsonuToplam, cxStyle5);
    cxDBPivotGrid1->setSource(nullptr);

    // While a run reads and builds, the chart and what works on the pivot cannot be used; the
    // dates, the filters, Listele (which runs anew) and Kapat (which stops the run) can.
    busy_ = new kit::BusyWork(this);
    busy_->setControls({btnGrafik, cxButton3, pnlGrafik});
    busy_->setOnBusy([this](bool busy) { setBusy(busy); });

    FormCreate();
}

pivot::Pivot& TFrm_GunsonuRapor::pivot() {
    return cxDBPivotGrid1->pivot();
}

bool TFrm_GunsonuRapor::isRunning() const {
    return busy_->isRunning();
}

int TFrm_GunsonuRapor::reportRowCount() const {
    return rows_ ? rows_->rowCount() : 0;
}

TFrm_GunsonuRapor::~TFrm_GunsonuRapor() {
    busy_->stop();
    if (!closed_) FormClose();
    if (Frm_GunsonuRapor == this) Frm_GunsonuRapor = nullptr;
}

void TFrm_GunsonuRapor::buildTopBar(QWidget* bar) {
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);

    cxDBDateEdit1 = new widgets::DateEdit(bar);
    cxDBDateEdit1->setObjectName(QStringLiteral("cxDBDateEdit1"));
    cxDBDateEdit1->setAccessibleName(QStringLiteral("İlk Tarih"));
    cxDBDateEdit1->bindField(&Tbl_Sorgu, kIlkTarih);
    cxDBDateEdit2 = new widgets::DateEdit(bar);
    cxDBDateEdit2->setObjectName(QStringLiteral("cxDBDateEdit2"));
    cxDBDateEdit2->setAccessibleName(QStringLiteral("Son Tarih"));
    cxDBDateEdit2->bindField(&Tbl_Sorgu, kSonTarih);
    row->addWidget(cxDBDateEdit1);
    row->addWidget(cxDBDateEdit2);

    const std::pair<widgets::CheckComboBox**, const char*> combos[] = {
        {&cxCheckComboBox1, "Kasalar"},
        {&cxCheckComboBox2, "Türler"},
        {&cxCheckComboBox3, "Bankalar"},
        {&cxCheckComboBox4, "Gelir/Gider Kalemleri"},
    };
    for (int i = 0; i < kFilterCount; ++i) {
        auto* combo = new widgets::CheckComboBox(bar);
        combo->setObjectName(QStringLiteral("cxCheckComboBox%1").arg(i + 1));
        // No caption stands beside the drop-downs, and closed they all read "Tümü": the tooltip
        // and the accessible name say what each one filters.
        const QString name = QString::fromUtf8(combos[i].second);
        combo->setAccessibleName(name);
        combo->setToolTip(
            QStringLiteral("%1: yalnızca işaretlenenler listelenir; hiçbiri işaretli değilse tümü")
                .arg(name));
        combo->setAccessibleDescription(combo->toolTip());
        combo->setMinimumWidth(150);
        *combos[i].first = combo;
        row->addWidget(combo);
        const auto closeUp = [this, i] {
            switch (i) {
                case 0:
                    cxCheckComboBox1PropertiesCloseUp();
                    break;
                case 1:
                    cxCheckComboBox2PropertiesCloseUp();
                    break;
                case 2:
                    cxCheckComboBox3PropertiesCloseUp();
                    break;
                default:
                    cxCheckComboBox4PropertiesCloseUp();
                    break;
            }
        };
        connect(combo, &widgets::CheckComboBox::closeUp, this, kit::handler(closeUp));
        const auto keyDown = [this, i](int key) {
            switch (i) {
                case 0:
                    cxCheckComboBox1KeyDown(key);
                    break;
                case 1:
                    cxCheckComboBox2KeyDown(key);
                    break;
                case 2:
                    cxCheckComboBox3KeyDown(key);
                    break;
                default:
                    cxCheckComboBox4KeyDown(key);
                    break;
            }
        };
        connect(combo, &widgets::CheckComboBox::keyDown, this, kit::handler(keyDown));
    }

    QFont boldFont = font();
    boldFont.setBold(true);
    cxButton5 = new QPushButton(QStringLiteral("Listele"), bar);
    cxButton5->setObjectName(QStringLiteral("cxButton5"));
    cxButton5->setFont(boldFont);
    cxButton5->setIcon(kit::artwork::icon(kit::artwork::Picture::Report));
    cxButton5->setAutoDefault(false);
    row->addWidget(cxButton5);
    btnGrafik = new QPushButton(QStringLiteral("Grafik"), bar);
    btnGrafik->setObjectName(QStringLiteral("btnGrafik"));
    btnGrafik->setCheckable(true);
    btnGrafik->setAutoDefault(false);
    row->addWidget(btnGrafik);
    row->addStretch(1);
    cxButton3 = new QPushButton(QStringLiteral("Excel'e Aktar >>"), bar);
    cxButton3->setObjectName(QStringLiteral("cxButton3"));
    cxButton3->setAutoDefault(false);
    row->addWidget(cxButton3);
    cxButton4 = new QPushButton(QStringLiteral("Kapat"), bar);
    cxButton4->setObjectName(QStringLiteral("cxButton4"));
    cxButton4->setFont(boldFont);
    cxButton4->setAutoDefault(false);
    row->addWidget(cxButton4);

    connect(cxButton5, &QPushButton::clicked, this, kit::handler([this] { cxButton5Click(); }));
    connect(cxButton3, &QPushButton::clicked, this, kit::handler([this] { cxButton3Click(); }));
    connect(cxButton4, &QPushButton::clicked, this, kit::handler([this] { cxButton4Click(); }));
    connect(btnGrafik, &QPushButton::toggled, this, kit::handler([this] { btnGrafikClick(); }));
}

// ---------------------------------------------------------------------------------------
// Handlers.

// The window takes the desktop work area: the screen less the task bar.
void TFrm_GunsonuRapor::FormCreate() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    if (QWindow* w = windowHandle(); w && isVisible())
        area = area.marginsRemoved(w->frameMargins());
    setGeometry(area);
}

void TFrm_GunsonuRapor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    // After the window is on the screen: its frame is known, and the first run shows its
    // progress in the open window.
    const auto firstRun = [this] {
        FormCreate();
        FormShow();
    };
    QTimer::singleShot(0, this, kit::handler(firstRun));
}

void TFrm_GunsonuRapor::FormShow() {
    // The parameter row: empty again, then the current month.
    Tbl_Sorgu.clear();
    const QDate today = clock::today();
    Tbl_Sorgu.setDate(kIlkTarih, clock::firstDayOfMonth(today));
    Tbl_Sorgu.setDate(kSonTarih, clock::lastDayOfMonth(today));

    fillFrom(cxCheckComboBox1, dm_.Tbl_Kasa, QStringLiteral("kasa"));
    fillFrom(cxCheckComboBox2, dm_.Tbl_Tur_Tanim, QStringLiteral("TUR"));
    fillFrom(cxCheckComboBox3, dm_.Tbl_Banka_Tanim, QStringLiteral("banka"));
    fillFrom(cxCheckComboBox4, dm_.Tbl_Gelir_Gider, QStringLiteral("ACIKLAMA"));

    cxButton5Click();
}

// Runs the report: the rows of the statement from the range and the id lists, and the pivot
// built from them with every group expanded. Both happen on a worker thread while the window
// shows the pivot's last picture with the waiting text and keeps answering; the rows are read
// narrow in one read-only snapshot of the report's own (readReportRows), and the finished
// pivot is swapped into the grid here without reading a row. A run still under way is stopped
// first.
//
// Tbl_Rapor carries the run's statement and parameters: the rows shown are exactly its rows, in
// its order. It is not opened: the engine would sort its wide rows, which the narrow read
// avoids.
void TFrm_GunsonuRapor::cxButton5Click() {
    db::Dataset& rapor = dm_.Tbl_Rapor;
    const QDate firstDay = Tbl_Sorgu.date(kIlkTarih), lastDay = Tbl_Sorgu.date(kSonTarih);
    const FilterIds ids = filterIds();
    const ReportStatement statement = reportStatement(firstDay, lastDay, ids);
    chartStale_ = true;
    const bool withChart = btnGrafik->isChecked();
    // What the worker makes. Its transaction ends here, on this thread, once the worker has
    // ended (a stop included): a rollback of a reading snapshot, which costs nothing.
    std::unique_ptr<db::Transaction> snapshot;
    std::unique_ptr<ReportRows> rows;
    pivot::Pivot built;
    std::optional<DayTotals> totals;
    // The last run's pivot and rows, freed on the worker: a million rows take a while to free.
    pivot::Pivot old;
    std::unique_ptr<ReportRows> oldRows;
    // Measured on the worker too: text measuring of a hundred lines takes tens of ms.
    widgets::PivotWidths widths;
    QFont gridFont;
    try {
        const bool done = busy_->run(
            dm_.Database,
            [&] {
                // The pivot and the chart let go of the last run's rows.
                cxDBPivotGrid1->releaseInto(old);
                oldRows = std::move(rows_);
                rapor.close();
                rapor.setSelectSql(QString());
                rapor.setSelectSql(statement.text());
                for (auto it = statement.params.cbegin(); it != statement.params.cend(); ++it)
                    rapor.setParam(it.key(), it.value());
                // Item ranks once per run, from the items as the fourth drop-down loaded them;
                // the worker's compare calls only read them.
                rules_.ranks().build(dm_.Tbl_Gelir_Gider);
                built.copySettings(pivot());
                gridFont = cxDBPivotGrid1->font();
                snapshot = std::make_unique<db::Transaction>(dm_.Database, nullptr,
                                                             db::Transaction::Access::ReadSnapshot);
            },
            [&] {
                old.clear();
                oldRows.reset();
                rows = readReportRows(*snapshot, firstDay, lastDay, ids, {},
                                      &kit::BusyWork::stopRequested);
                built.setStopCheck(&kit::BusyWork::stopRequested);
                built.setSource(rows.get());
                built.build();
                widths = widgets::PivotGrid::measureColumns(built, gridFont);
                if (withChart) totals = dayTotals(*rows);
            });
        if (!done) return;
        snapshot.reset();
        // The rows first: the pivot swapped in reads its notes from them.
        rows_ = std::move(rows);
        cxDBPivotGrid1->adoptBuilt(built, &widths);
    } catch (...) {
        // Whatever was read is dropped: the pivot stays empty and Tbl_Rapor closed.
        dropRows();
        rapor.close();
        chtGrafik->setTotals({});
        chartStale_ = false;
        throw;
    }
    // The chart follows the run while it is shown; a hidden one is drawn when it is shown.
    if (btnGrafik->isChecked()) refreshChart(totals ? &*totals : nullptr);
}

void TFrm_GunsonuRapor::dropRows() {
    cxDBPivotGrid1->clear();
    cxDBPivotGrid1->setSource(nullptr);
    rows_.reset();
}

void TFrm_GunsonuRapor::refreshChart(const DayTotals* totals) {
    // Drawn empty first: should the rows fail to add up, no chart of an earlier run remains.
    chartStale_ = false;
    chtGrafik->setTotals({});
    if (totals)
        chtGrafik->setTotals(*totals);
    else if (rows_)
        chtGrafik->setTotals(dayTotals(*rows_));
}

void TFrm_GunsonuRapor::setBusy(bool busy) {
    if (busy) lastPicture_->setPixmap(cxDBPivotGrid1->grab());
    pivotPages_->setCurrentIndex(busy ? 1 : 0);
    if (!busy) lastPicture_->clear();
}

// Writes the pivot, every group expanded, to an .xls file the user names.
void TFrm_GunsonuRapor::cxButton3Click() {
    if (isRunning()) return;
    QString file = kit::dialogs::saveFileName(QStringLiteral("Farklı Kaydet"),
                                              QStringLiteral("Microsoft Excel Belgesi (*.xls)"),
                                              QStringLiteral("xls"), this);
    if (file.isEmpty()) return;
    file = withXlsExtension(file);
    cxDBPivotGrid1->expandAll();
    const int toplam = fields_.gunsonuToplam;
    const xls::Sheet sheet = pivotSheet(pivot(), [toplam](int field) -> std::optional<int> {
        if (field == toplam) return cxStyle5;
        return std::nullopt;
    });
    xls::writeWorkbook(file, sheet);
}

void TFrm_GunsonuRapor::cxButton4Click() {
    close();
}

// Shows or hides the chart beside the pivot; shown, it is drawn from the last run's rows.
void TFrm_GunsonuRapor::btnGrafikClick() {
    const bool show = btnGrafik->isChecked();
    pnlGrafik->setVisible(show);
    if (!show) return;
    if (!chartSized_ && splitter_->width() > 0) {
        // The first time: three fifths of the width stay with the pivot.
        chartSized_ = true;
        const int w = splitter_->width();
        splitter_->setSizes({w * 3 / 5, w - w * 3 / 5});
    }
    if (chartStale_ && !isRunning()) refreshChart();
}

// Writes the chart, as it is shown, to a PNG file the user names.
void TFrm_GunsonuRapor::btnGrafikKaydetClick() {
    if (isRunning()) return;
    if (chartStale_) refreshChart();
    if (chtGrafik->totals().isEmpty()) {
        kit::dialogs::warn(QStringLiteral("Uyarı"),
                           QStringLiteral("Gösterilecek veri yok: grafik kaydedilmedi."), this);
        return;
    }
    QString file = kit::dialogs::saveFileName(QStringLiteral("Grafiği Kaydet"),
                                              QStringLiteral("PNG Resmi (*.png)"),
                                              QStringLiteral("png"), this);
    if (file.isEmpty()) return;
    writePng(chtGrafik->picture(), withPngExtension(file));
}

// A run still fetching stops at once: the window closes without waiting for its rows.
void TFrm_GunsonuRapor::closeEvent(QCloseEvent* event) {
    busy_->stop();
    FormClose();
    QDialog::closeEvent(event);
}

void TFrm_GunsonuRapor::done(int result) {
    busy_->stop();
    if (!closed_) FormClose();
    QDialog::done(result);
}

void TFrm_GunsonuRapor::FormClose() {
    filterIds().clear();
    Tbl_Sorgu.clear();
    // The report's rows go with the window.
    dropRows();
    dm_.Tbl_Rapor.close();
    closed_ = true;
}

void TFrm_GunsonuRapor::closeUp(widgets::CheckComboBox* combo, int filter) {
    filterIds()[Filter(filter)] = combo->checkedTags();
}

void TFrm_GunsonuRapor::keyDown(int key, int filter) {
    if (key == Qt::Key_Delete) filterIds()[Filter(filter)].clear();
}

void TFrm_GunsonuRapor::cxCheckComboBox1PropertiesCloseUp() {
    closeUp(cxCheckComboBox1, int(Filter::Kasa));
}
void TFrm_GunsonuRapor::cxCheckComboBox2PropertiesCloseUp() {
    closeUp(cxCheckComboBox2, int(Filter::Tur));
}
void TFrm_GunsonuRapor::cxCheckComboBox3PropertiesCloseUp() {
    closeUp(cxCheckComboBox3, int(Filter::Banka));
}
void TFrm_GunsonuRapor::cxCheckComboBox4PropertiesCloseUp() {
    closeUp(cxCheckComboBox4, int(Filter::GelirGider));
}
void TFrm_GunsonuRapor::cxCheckComboBox1KeyDown(int key) {
    keyDown(key, int(Filter::Kasa));
}
void TFrm_GunsonuRapor::cxCheckComboBox2KeyDown(int key) {
    keyDown(key, int(Filter::Tur));
}
void TFrm_GunsonuRapor::cxCheckComboBox3KeyDown(int key) {
    keyDown(key, int(Filter::Banka));
}
void TFrm_GunsonuRapor::cxCheckComboBox4KeyDown(int key) {
    keyDown(key, int(Filter::GelirGider));
}

int TFrm_GunsonuRapor::cxDBPivotGrid1Compare(int field, const db::Value& a,
                                             const db::Value& b) const {
    return rules_.compare(field, a, b);
}

std::optional<QString> TFrm_GunsonuRapor::cxDBPivotGrid1Field7CalculateCustomSummary(
    const pivot::CellInfo& cell) const {
    return rules_.notes(cell);
}

std::optional<int> TFrm_GunsonuRapor::cxDBPivotGrid1StylesGetContentStyle(
    const pivot::CellInfo& cell) const {
    return rules_.contentStyle(cell);
}

// ---------------------------------------------------------------------------------------

void showGunsonuRapor(QWidget* parent) {
    showGunsonuRapor(parent, *data::Frm_DataModule);
}

void showGunsonuRapor(QWidget* parent, data::TFrm_DataModule& dm) {
    QPointer<TFrm_GunsonuRapor> window = new TFrm_GunsonuRapor(dm, parent);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->exec();
    delete window.data();
}

}  // namespace lumora::report
