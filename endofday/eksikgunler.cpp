/*
 * Lists each cash register's days with no end-of-day record over a chosen date range, and lets the
 * operator create the missing record from a row. checkMissingRange vets the two dates, the server
 * builds the rows with missingDaysSql into Tbl_EksikGunler_, and countMissingDays folds those rows
 * into the per-register summary beside the grid. The dates live in the Tbl_Sorgu_ record that both
 * date editors are bound to. Listele reads them, runs the statement through busy_, then fills the
 * summary, the cursor and the status. Activating a row defers grdEksikDblClick to the event loop,
 * which creates the record and lists again.
 */
#include "endofday/eksikgunler.h"

#include <QCollator>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/clock.h"
#include "data/datamodules.h"
#include "endofday/creation.h"
#include "kit/artwork.h"
#include "kit/busywork.h"
#include "kit/dialogs.h"
#include "kit/handler.h"
#include "kit/windowplace.h"
#include "widgets/band.h"
#include "widgets/datagrid.h"
#include "widgets/datasetmodel.h"
#include "widgets/dateedit.h"
#include "widgets/dateeditrecord.h"

namespace lumora::endofday {

namespace {

constexpr int kClientWidth = 760;
constexpr int kClientHeight = 520;
constexpr int kTopBandHeight = 35;
constexpr int kRowHeight = 22;
constexpr int kHeaderHeight = 23;
constexpr int kSummaryWidth = 250;

// These names serve as both the statement's parameters and the fields of Tbl_Sorgu_, so one name
// carries a date from its editor to the query.
const QString kIlk = QStringLiteral("ILK_TARIH");
const QString kSon = QStringLiteral("SON_TARIH");

}  // namespace

// An equal first and last day passes as Ok and lists that single day.
MissingRange checkMissingRange(const QDate& ilkTarih, const QDate& sonTarih) {
    if (!ilkTarih.isValid() || !sonTarih.isValid()) return MissingRange::Empty;
    if (ilkTarih > sonTarih) return MissingRange::Reversed;
    // The bound is exclusive. From 2015-03-01, a last day of 2025-03-01 is TooLong, while
    // 2025-02-28 is Ok. An accepted range therefore spans at most about 3,653 days, well inside
    // the statement's 10,000-day capacity.
    if (sonTarih >= ilkTarih.addYears(kMissingDaysMaxYears)) return MissingRange::TooLong;
    return MissingRange::Ok;
}

QString missingRangeMessage(MissingRange range) {
    switch (range) {
        case MissingRange::Ok:
            return {};
        case MissingRange::Empty:
            return QStringLiteral("İlk Tarih ve Son Tarih girilmelidir !");
        case MissingRange::Reversed:
            return QStringLiteral("İlk Tarih, Son Tarih'ten sonra olamaz !");
        case MissingRange::TooLong:
            return QStringLiteral("Tarih aralığı en fazla %1 yıl olabilir !")
                .arg(kMissingDaysMaxYears);
    }
    // Reached only for a value outside the four enumerators; it returns the same empty text as Ok.
    return {};
}

QString missingDaysSql() {
    // The days of the range come from two copies of the numbers 0..99 (hundreds and units),
    // so the recursion is 99 levels deep whatever the range, far below the server's limit of
    // 1024. The condition on the hundreds alone lets the server drop them before it pairs
    // them with the units: a month costs 100 + 100 rows, not 10,000.
    // A register's first day is the lowest TARIH of its records: the server reads it by
    // walking the date index from its start up to that register's first record (a register
    // never closed walks it whole), once per register. Each register-day is then looked up
    // through the same index.
    return QStringLiteral(
        "with recursive\n"
        "    sayilar (n) as (\n"
        "        select 0 from rdb$database\n"
        "        union all\n"
        "        select n + 1 from sayilar where n < 99\n"
        "    ),\n"
        "    gunler (tarih) as (\n"
        "        select dateadd(day, y.n * 100 + b.n, cast(:ILK_TARIH as date))\n"
        "        from sayilar y\n"
        "            cross join sayilar b\n"
        "        where y.n * 100 <= datediff(day, cast(:ILK_TARIH as date),\n"
        "                                         cast(:SON_TARIH as date))\n"
        "          and y.n * 100 + b.n <= datediff(day, cast(:ILK_TARIH as date),\n"
        "                                               cast(:SON_TARIH as date))\n"
        "    ),\n"
        "    kasalar (id, kasa, baslangic) as (\n"
        "        select k.id, k.kasa,\n"
        "               (select min(r.tarih) from tbl_gunsonu r where r.kasa_id = k.id)\n"
        "        from tbl_kasa k\n"
        "    )\n"
        "select\n"
        "    k.id as kasa_id,\n"
        "    k.kasa,\n"
        "    g.tarih,\n"
        "    decode(extract(weekday from g.tarih), 0, 'Pazar', 1, 'Pazartesi', 2, 'Salı',\n"
        "           3, 'Çarşamba', 4, 'Perşembe', 5, 'Cuma', 'Cumartesi') as gun_adi\n"
        "from kasalar k\n"
        "    cross join gunler g\n"
        "where (k.baslangic is null or g.tarih >= k.baslangic)\n"
        "  and not exists (select 1 from tbl_gunsonu r\n"
        "                  where r.tarih = g.tarih and r.kasa_id = k.id)\n"
        "order by k.kasa, k.id, g.tarih");
}

// Returns an empty vector for a closed dataset, and also for an open one with no rows.
std::vector<MissingCount> countMissingDays(const db::Dataset& rows) {
    std::vector<MissingCount> counts;
    if (!rows.isOpen()) return counts;
    const int idField = rows.fieldIndex(QStringLiteral("KASA_ID"));
    const int nameField = rows.fieldIndex(QStringLiteral("KASA"));
    // Maps a register key to its slot in counts. This lets rows of one register be counted
    // correctly even when they are not adjacent.
    QHash<int64_t, size_t> at;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const db::Value id = rows.value(r, idField);
        const auto found = at.constFind(id.toInt());
        if (found != at.constEnd()) {
            ++counts[*found].days;
            continue;
        }
        // The slot index is taken before push_back, so it equals the position the new entry lands
        // in.
        at.insert(id.toInt(), counts.size());
        counts.push_back({id, rows.value(r, nameField).toText(), 1});
    }
    return counts;
}

TFrm_EksikGunler::TFrm_EksikGunler(data::TFrm_DataModule& dm, data::TFrm_DataModule_Firma& registry,
                                   QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      dm_(dm),
      registry_(registry),
      Tbl_EksikGunler_(dm.Transaction, QStringLiteral("Tbl_EksikGunler")) {
    setObjectName(QStringLiteral("Frm_EksikGunler"));
    setWindowTitle(QStringLiteral("Eksik Gün Sonları"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(kClientWidth, kClientHeight);
    setSizeGripEnabled(true);
    Tbl_EksikGunler_.setSelectSql(missingDaysSql());
    // Created before buildLayout, whose date editors bind to this record's fields.
    Tbl_Sorgu_ = new widgets::DateRecord(QStringLiteral("Tbl_Sorgu"), {kIlk, kSon}, this);
    buildLayout();
}

TFrm_EksikGunler::~TFrm_EksikGunler() {
    // A read under way ends before the dataset it fills goes; the views go before it too.
    busy_->stop();
    // Members are destroyed after this body, and child widgets only in QWidget's destructor after
    // that. Deleting the grid here keeps it from outliving the Tbl_EksikGunler_ dataset it reads.
    delete grdEksik_;
    delete gridModel_;
}

void TFrm_EksikGunler::buildLayout() {
    widgets::setWhiteBackground(this);
    QFrame* top = widgets::makeBand(this, QStringLiteral("pnlUst"), kTopBandHeight);

    auto dateEditor = [this, top](const char* name, const QString& caption, const QString& field,
                                  QHBoxLayout* row) {
        auto* label = new QLabel(caption + QLatin1Char(':'), top);
        auto* edit = new widgets::DateEdit(top);
        edit->setObjectName(QLatin1String(name));
        edit->setAccessibleName(caption);
        label->setBuddy(edit);
        // The editor is at least 92 pixels wide, widened to fit a sample date plus the editor's
        // height plus 8. For example, an advance of 70 and a height of 20 give 98.
        const int width =
            std::max(92, edit->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) +
                             edit->sizeHint().height() + 8);
        edit->setFixedWidth(width);
        // Edits go straight into Tbl_Sorgu_, where btnListeleClick reads them.
        edit->bindField(Tbl_Sorgu_, field);
        row->addWidget(label);
        row->addWidget(edit);
        return edit;
    };

    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(5, 0, 5, 0);
    topLayout->setSpacing(5);
    edtIlkTarih_ = dateEditor("edtIlkTarih", QStringLiteral("İlk Tarih"), kIlk, topLayout);
    topLayout->addSpacing(5);
    edtSonTarih_ = dateEditor("edtSonTarih", QStringLiteral("Son Tarih"), kSon, topLayout);

    btnListele_ = kit::commandButton(top, QStringLiteral("btnListele"), QStringLiteral("Listele"));
    btnListele_->setIcon(kit::artwork::icon(kit::artwork::Picture::List));
    btnListele_->setIconSize(QSize(16, 16));
    btnKapat_ = kit::commandButton(top, QStringLiteral("btnKapat"), QStringLiteral("Kapat"));
    // Both command buttons get a bold face while keeping the rest of their font.
    for (QPushButton* b : {btnListele_, btnKapat_}) {
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
    }
    // Shows the wait text while reading, then the count of listed rows; it is cleared whenever the
    // list is emptied.
    lblDurum_ = new QLabel(top);
    lblDurum_->setObjectName(QStringLiteral("lblDurum"));

    topLayout->addWidget(btnListele_);
    topLayout->addSpacing(5);
    topLayout->addWidget(lblDurum_);
    topLayout->addStretch(1);
    topLayout->addWidget(btnKapat_);

    using widgets::Column;
    std::vector<Column> columns = {
        Column::text(QStringLiteral("KASA"), QStringLiteral("Kasa")).setWidth(180),
        Column::date(QStringLiteral("TARIH"), QStringLiteral("Tarih")).setWidth(105),
        Column::text(QStringLiteral("GUN_ADI"), QStringLiteral("Gün")).setWidth(95),
        Column::hiddenKey(QStringLiteral("KASA_ID")),
    };
    // The grid's columns map onto the statement's result fields by name.
    gridModel_ = new widgets::DatasetModel(Tbl_EksikGunler_, std::move(columns));

    auto* gridCaption = new QLabel(QStringLiteral("Eksik Gün Sonları:"), this);
    grdEksik_ = new widgets::DataGrid(this);
    grdEksik_->setObjectName(QStringLiteral("grdEksik"));
    grdEksik_->setAccessibleName(QStringLiteral("Eksik Gün Sonları"));
    grdEksik_->setAccessibleDescription(
        QStringLiteral("Çift tıklama veya Enter: o gün ve kasa için gün sonu kaydı ekler."));
    gridCaption->setBuddy(grdEksik_);
    grdEksik_->setDatasetModel(gridModel_);
    // By register name in Turkish alphabetical order (the server orders by the column's own
    // collation, which puts "Ş" after "Z"); the sort is stable, so each register's days stay
    // in date order.
    grdEksik_->sortBy(gridModel_->columnOf(QStringLiteral("KASA")), Qt::AscendingOrder);
    grdEksik_->setRowHeight(kRowHeight);
    grdEksik_->setHeaderHeight(kHeaderHeight);
    grdEksik_->setGridLines(widgets::DataGrid::GridLines::Horizontal);
    grdEksik_->setFitColumns(true);
    grdEksik_->setFooterSummary(gridModel_->columnOf(QStringLiteral("TARIH")),
                                widgets::FooterSummary::Count);
    grdEksik_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdEksik_->setSelectionMode(QAbstractItemView::SingleSelection);
    grdEksik_->installEventFilter(this);
    connect(grdEksik_, &QAbstractItemView::doubleClicked, this,
            kit::handler(this, [this](const QModelIndex& index) {
                // Double-clicking a grid row activates it. The grid can sort, so the view index is
                // mapped back to its dataset row before use.
                activateRow(grdEksik_->sourceRow(index));
            }));

    // The number of missing days per register, from the rows listed.
    auto* summaryCaption = new QLabel(QStringLiteral("Kasa — Eksik Gün:"), this);
    // Starts with no rows and the two columns, register name and day count; fillSummary rebuilds
    // it after each read.
    ozetModel_ = new QStandardItemModel(0, 2, this);
    ozetModel_->setHorizontalHeaderLabels({QStringLiteral("Kasa"), QStringLiteral("Eksik Gün")});
    grdOzet_ = new QTableView(this);
    grdOzet_->setObjectName(QStringLiteral("grdOzet"));
    grdOzet_->setAccessibleName(QStringLiteral("Kasa — Eksik Gün"));
    summaryCaption->setBuddy(grdOzet_);
    grdOzet_->setModel(ozetModel_);
    // Read-only: its numbers are derived from the listed rows and are never edited here.
    grdOzet_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdOzet_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdOzet_->setSelectionMode(QAbstractItemView::SingleSelection);
    grdOzet_->setShowGrid(false);
    grdOzet_->verticalHeader()->hide();
    grdOzet_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grdOzet_->horizontalHeader()->setFixedHeight(kHeaderHeight);
    grdOzet_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grdOzet_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // The summary keeps a fixed width, so extra window width all goes to the grid on the left.
    grdOzet_->setFixedWidth(kSummaryWidth);

    lblKural_ = new QLabel(
        QStringLiteral("Bir kasa, ilk gün sonu kaydının tarihinden itibaren sayılır; hiç gün "
                       "sonu kaydı olmayan kasa aralığın her gününde eksik görünür. Satıra çift "
                       "tıklayın (veya Enter): o gün ve kasa için gün sonu kaydı eklenir."),
        this);
    lblKural_->setObjectName(QStringLiteral("lblKural"));
    lblKural_->setWordWrap(true);
    QPalette note = lblKural_->palette();
    note.setColor(QPalette::WindowText, QColor(0x55, 0x55, 0x55));
    lblKural_->setPalette(note);

    connect(btnListele_, &QPushButton::clicked, this, kit::handler([this] { btnListeleClick(); }));
    connect(btnKapat_, &QPushButton::clicked, this, kit::handler([this] { btnKapatClick(); }));

    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    left->addWidget(gridCaption);
    left->addWidget(grdEksik_, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    right->addWidget(summaryCaption);
    right->addWidget(grdOzet_, 1);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(8);
    middle->addLayout(left, 1);
    middle->addLayout(right);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);
    layout->addWidget(top);
    layout->addLayout(middle, 1);
    layout->addWidget(lblKural_);

    // While the days are read the grid cannot be used; the dates, Listele (which reads anew)
    // and Kapat (which stops the read) can.
    busy_ = new kit::BusyWork(this);
    // Only the grid is handed over; the top band's controls stay live during a read.
    busy_->setControls({grdEksik_});
    busy_->setStatus(lblDurum_, QStringLiteral("Lütfen bekleyin..."));
    busy_->setWaitCursor(true);
}

void TFrm_EksikGunler::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows, such as restoring a minimised window, and any later show are ignored, so
    // centring and FormShow happen once.
    if (event->spontaneous() || shown_) return;
    shown_ = true;
    kit::centreOnTopWindow(this);
    kit::runHandler([this] { FormShow(); });
}

bool TFrm_EksikGunler::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grdEksik_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter with Shift, Ctrl or Alt falls through to the grid. The keypad's Enter carries
        // KeypadModifier, which the mask drops, so it counts as plain Enter.
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            kit::runHandler(this, [this] { activateRow(grdEksik_->currentSourceRow()); });
            // The press is consumed, so the grid does not also act on it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrm_EksikGunler::activateRow(int sourceRow) {
    // One record at a time: a press while a row's record is being made is dropped.
    if (busy_->isRunning() || activating_ || sourceRow < 0 || !Tbl_EksikGunler_.isOpen() ||
        sourceRow >= Tbl_EksikGunler_.rowCount())
        return;
    // grdEksikDblClick works from the dataset's current row, so the activated row is made current
    // before the deferred call.
    if (Tbl_EksikGunler_.currentRow() != sourceRow) Tbl_EksikGunler_.setCurrentRow(sourceRow);
    // Run from the event loop, so the entry form and any error box open outside the grid's
    // mouse and key handling.
    activating_ = true;
    QTimer::singleShot(0, this, kit::handler([this] {
                           // The scope guard clears activating_ even when the handler leaves by an
                           // exception, so later rows can still be activated.
                           const auto done = qScopeGuard([this] { activating_ = false; });
                           grdEksikDblClick();
                       }));
}

void TFrm_EksikGunler::FormShow() {
    lblDurum_->clear();
    // The record is emptied first, then set to the default range: the first of this month through
    // today.
    Tbl_Sorgu_->clear();
    const QDate today = clock::today();
    Tbl_Sorgu_->setDate(kIlk, clock::firstDayOfMonth(today));
    Tbl_Sorgu_->setDate(kSon, today);
    // Lists that default range straight away.
    btnListeleClick();
}

void TFrm_EksikGunler::clearRows() {
    // Closing the dataset empties the grid; the summary and status are cleared to match.
    Tbl_EksikGunler_.close();
    ozetModel_->removeRows(0, ozetModel_->rowCount());
    lblDurum_->clear();
}

void TFrm_EksikGunler::fillSummary() {
    ozetModel_->removeRows(0, ozetModel_->rowCount());
    std::vector<MissingCount> counts = countMissingDays(Tbl_EksikGunler_);
    // The registers in the order the grid shows them.
    QCollator turkish(QLocale(QLocale::Turkish, QLocale::Turkey));
    turkish.setCaseSensitivity(Qt::CaseInsensitive);
    // Numeric mode orders digits by value, so "Kasa 2" comes before "Kasa 10". Case is ignored,
    // and Turkish letters take their Turkish alphabet positions.
    turkish.setNumericMode(true);
    // Stable, so registers with names that compare equal keep their first-appearance order from
    // the statement, which is by name and then key.
    std::stable_sort(counts.begin(), counts.end(),
                     [&turkish](const MissingCount& a, const MissingCount& b) {
                         return turkish.compare(a.kasa, b.kasa) < 0;
                     });
    for (const MissingCount& c : counts) {
        auto* name = new QStandardItem(c.kasa);
        auto* days = new QStandardItem(QString::number(c.days));
        days->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ozetModel_->appendRow({name, days});
    }
}

void TFrm_EksikGunler::btnListeleClick() {
    const QDate ilk = Tbl_Sorgu_->date(kIlk);
    const QDate son = Tbl_Sorgu_->date(kSon);
    const MissingRange range = checkMissingRange(ilk, son);
    // A refused range stops any read under way and empties the list before warning, so no rows
    // from an earlier range stay on screen under the new dates.
    if (range != MissingRange::Ok) {
        busy_->stop();
        clearRows();
        kit::dialogs::warn(QStringLiteral("Uyarı"), missingRangeMessage(range), this);
        return;
    }
    db::Dataset& rows = Tbl_EksikGunler_;
    // Read on a worker thread while the window repaints and says so; the grid shows no rows
    // until the read has ended. A read still under way is stopped first.
    const bool read = busy_->run(
        {&rows},
        [&] {
            rows.close();
            ozetModel_->removeRows(0, ozetModel_->rowCount());
            rows.setParam(kIlk, db::Value(ilk));
            rows.setParam(kSon, db::Value(son));
        },
        [&rows] { rows.open(); });
    // When run reports no finished read, the summary, cursor and status are left as they are.
    if (!read) return;
    fillSummary();
    // The cursor starts on the first row the grid shows.
    const int first = grdEksik_->sourceRow(grdEksik_->model()->index(0, 0));
    if (first >= 0) rows.setCurrentRow(first);
    grdEksik_->scrollToTop();
    // The text reports the total number of missing register-days over all registers; the
    // per-register split is in the summary.
    lblDurum_->setText(QString::number(rows.rowCount()) +
                       QStringLiteral(" Eksik Gün Sonu Listelendi..."));
}

void TFrm_EksikGunler::grdEksikDblClick() {
    db::Dataset& rows = Tbl_EksikGunler_;
    // Runs from the event loop, so the list may have closed or a read begun since the row was
    // activated.
    if (busy_->isRunning() || !rows.isOpen() || rows.currentRow() < 0) return;
    const db::Value kasaId = rows.field(QStringLiteral("KASA_ID"));
    const QDate tarih = rows.asDate(QStringLiteral("TARIH"));
    // The view row is kept, not the dataset row: after the list is read again, the saved day is
    // gone and that view position holds the next one.
    const int shownAt = grdEksik_->currentIndex().row();
    // Nothing further happens when no record was created.
    if (!createRecord(this, dm_, registry_, tarih, kasaId)) return;
    createdAny_ = true;
    // Lists the same range again, so the day just recorded drops out of the grid and the summary.
    btnListeleClick();
    // The window closed while the days were read again: no cursor to place.
    if (!isVisible() || !rows.isOpen()) return;
    // The cursor stays where the operator was: on the next day left when the record was saved.
    const int shown = grdEksik_->model()->rowCount();
    // Example: the operator was on view row 5. After the read, row 5 holds the following missing
    // day. If only 4 rows remain, the cursor goes to row 3. View row 0 is left to the cursor
    // btnListeleClick already placed.
    if (shownAt > 0 && shown > 0) {
        const QModelIndex at = grdEksik_->model()->index(std::min(shownAt, shown - 1), 0);
        Tbl_EksikGunler_.setCurrentRow(grdEksik_->sourceRow(at));
        grdEksik_->scrollTo(at);
    }
}

void TFrm_EksikGunler::btnKapatClick() {
    close();
}

bool showEksikGunler(QWidget* parent, data::TFrm_DataModule& dm,
                     data::TFrm_DataModule_Firma& registry) {
    // Held in a QPointer, which becomes null if the window is destroyed during execDialog, for
    // instance together with its parent.
    QPointer<TFrm_EksikGunler> window =
        new TFrm_EksikGunler(dm, registry, parent ? parent : kit::topWindow());
    kit::execDialog(window);
    // The flag is read before the delete, and only if the window still exists.
    const bool created = window && window->createdAny();
    // Deleting through a null QPointer's data is a no-op.
    delete window.data();
    return created;
}

}  // namespace lumora::endofday
