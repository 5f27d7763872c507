#include "endofday/gunsonuliste.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "core/clock.h"
#include "data/datamodules.h"
#include "endofday/creation.h"
#include "endofday/degisiklikgecmisi.h"
#include "endofday/eksikgunler.h"
#include "endofday/gunsonu.h"
#include "endofday/gunsonuyazdir.h"
#include "export/modelsheet.h"
#include "export/xls.h"
#include "kit/artwork.h"
#include "kit/busywork.h"
#include "kit/dialogs.h"
#include "kit/handler.h"
#include "kit/session.h"
#include "kit/windowplace.h"
#include "widgets/band.h"
#include "widgets/datagrid.h"
#include "widgets/datasetmodel.h"
#include "widgets/dateedit.h"
#include "widgets/dateeditrecord.h"

namespace lumora::endofday {

namespace {

constexpr int kClientWidth = 823;
constexpr int kClientHeight = 518;
constexpr int kTopBandHeight = 35;
constexpr int kRowHeight = 25;
constexpr int kHeaderHeight = 23;

const QString kIlk = QStringLiteral("ILK_TARIH");
const QString kSon = QStringLiteral("SON_TARIH");

}  // namespace

QString ListStatement::sql() const {
    return lines.join(u'\n');
}

QString ListStatement::countSql() const {
    // The order of the rows does not change their number: the count leaves the final
    // "ORDER BY" line out, which spares the server a sort of every listed row.
    return QStringLiteral("select count(*) from (\n") + db::withoutTrailingOrderBy(sql()) +
           QStringLiteral("\n)");
}

QString ListStatement::newestFirstSql() const {
    return db::withoutTrailingOrderBy(sql()) + QStringLiteral("\nORDER BY ID DESC");
}

bool hasNewestFirstIndex(db::Transaction& transaction) {
    db::Dataset probe(transaction, QStringLiteral("Tbl_Gunsonu_Liste_Sira"));
    probe.setSelectSql(
        QStringLiteral("select count(*) from RDB$INDICES i\n"
                       "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME\n"
                       "where i.RDB$RELATION_NAME = 'TBL_GUNSONU' and i.RDB$INDEX_TYPE = 1\n"
                       "and i.RDB$SEGMENT_COUNT = 1 and s.RDB$FIELD_NAME = 'ID'\n"
                       "and coalesce(i.RDB$INDEX_INACTIVE, 0) = 0"));
    probe.open();
    return probe.field(0).toInt() > 0;
}

ListStatement listStatement(const QDate& ilkTarih, const QDate& sonTarih) {
    ListStatement s;
    s.lines << QStringLiteral("select ") << QStringLiteral("    tbl_kasa.kasa, ")
            << QStringLiteral("    tbl_gunsonu.* ") << QStringLiteral("from tbl_gunsonu")
            << QStringLiteral("   left join tbl_kasa on (tbl_gunsonu.kasa_id = tbl_kasa.id) ")
            << QStringLiteral("where 1=1 ");
    if (ilkTarih.isValid() && sonTarih.isValid()) {
        s.lines << QStringLiteral("and (TARIH >=:p1 and TARIH <=:p2)");
        s.params.append({QStringLiteral("p1"), db::Value(ilkTarih)});
        s.params.append({QStringLiteral("p2"), db::Value(sonTarih)});
    }
    s.lines << QStringLiteral("ORDER BY TARIH,ID ");
    return s;
}

TFrm_GunsonuListe::TFrm_GunsonuListe(data::TFrm_DataModule& dm,
                                     data::TFrm_DataModule_Firma& registry, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      dm_(dm),
      registry_(registry) {
    setObjectName(QStringLiteral("Frm_GunsonuListe"));
    setWindowTitle(QStringLiteral("Gün Sonu Listesi"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(kClientWidth, kClientHeight);
    setSizeGripEnabled(true);
    Tbl_Sorgu_ = new widgets::DateRecord(QStringLiteral("Tbl_Sorgu"), {kIlk, kSon}, this);
    buildLayout();
}

TFrm_GunsonuListe::~TFrm_GunsonuListe() {
    busy_->stop();
}

void TFrm_GunsonuListe::buildLayout() {
    widgets::setWhiteBackground(this);
    QFrame* top = widgets::makeBand(this, QStringLiteral("pnlUst"), kTopBandHeight);

    auto makeButton = [top](const char* name, const QString& caption, bool bold) {
        auto* b = new QPushButton(caption, top);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        if (bold) {
            QFont f = b->font();
            f.setBold(true);
            b->setFont(f);
        }
        return b;
    };
    cxButton1_ = makeButton("cxButton1", QStringLiteral("Yeni Kayıt"), true);
    cxButton1_->setIcon(kit::artwork::icon(kit::artwork::Picture::Add));
    cxButton5_ = makeButton("cxButton5", QStringLiteral("Listele"), true);
    cxButton5_->setIcon(kit::artwork::icon(kit::artwork::Picture::List));
    cxButton3_ = makeButton("cxButton3", QStringLiteral("Excel'e Aktar >>"), false);
    cxButton4_ = makeButton("cxButton4", QStringLiteral("Kapat"), true);
    for (QPushButton* b : {cxButton1_, cxButton5_}) b->setIconSize(QSize(16, 16));

    ilkTarih_ = new widgets::DateEdit(top);
    ilkTarih_->setObjectName(QStringLiteral("cxDBDateEdit1"));
    ilkTarih_->setAccessibleName(QStringLiteral("İlk Tarih"));
    // 92 pixels as designed, wider where the font needs it to show the whole date.
    const int dateWidth =
        std::max(92, ilkTarih_->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) +
                         ilkTarih_->sizeHint().height() + 8);
    ilkTarih_->setFixedWidth(dateWidth);
    ilkTarih_->bindField(Tbl_Sorgu_, kIlk);
    sonTarih_ = new widgets::DateEdit(top);
    sonTarih_->setObjectName(QStringLiteral("cxDBDateEdit2"));
    sonTarih_->setAccessibleName(QStringLiteral("Son Tarih"));
    sonTarih_->setFixedWidth(dateWidth);
    sonTarih_->bindField(Tbl_Sorgu_, kSon);

    Label1_ = new QLabel(top);
    Label1_->setObjectName(QStringLiteral("Label1"));

    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(5, 0, 5, 0);
    topLayout->setSpacing(5);
    topLayout->addWidget(cxButton1_);
    topLayout->addSpacing(10);
    topLayout->addWidget(ilkTarih_);
    topLayout->addWidget(sonTarih_);
    topLayout->addWidget(cxButton5_);
    topLayout->addSpacing(5);
    topLayout->addWidget(Label1_);
    // The register-days without a record, for the range the operator chooses there.
    auto* eksikGunler = kit::commandButton(top, QStringLiteral("btnEksikGunler"),
                                           QStringLiteral("Eksik Gün Sonları"));
    connect(eksikGunler, &QPushButton::clicked, this,
            kit::handler([this] { btnEksikGunlerClick(); }));
    topLayout->addWidget(eksikGunler);
    // Who changed the grid's current record, its lines included, and when.
    auto* gecmis =
        kit::commandButton(top, QStringLiteral("btnGecmis"), QStringLiteral("Değişiklik Geçmişi"));
    connect(gecmis, &QPushButton::clicked, this, kit::handler([this] { btnGecmisClick(); }));
    topLayout->addWidget(gecmis);
    topLayout->addStretch(1);
    // "Yazdır": the grid's current record as last saved, to a printer or a PDF file.
    QPushButton* btnYazdir = makePrintButton(top);
    connect(btnYazdir->findChild<QAction*>(QStringLiteral("actYazdirYazici")), &QAction::triggered,
            this, kit::handler([this] { actYazdirYaziciClick(); }));
    connect(btnYazdir->findChild<QAction*>(QStringLiteral("actYazdirPdf")), &QAction::triggered,
            this, kit::handler([this] { actYazdirPdfClick(); }));
    topLayout->addWidget(btnYazdir);
    topLayout->addWidget(cxButton3_);
    topLayout->addWidget(cxButton4_);

    using widgets::Column;
    std::vector<Column> columns = {
        Column::date(QStringLiteral("TARIH"), QStringLiteral("Tarih"))
            .setWidth(105)
            .setFocusable(false),
        Column::text(QStringLiteral("KASA"), QStringLiteral("Kasa"))
            .setWidth(137)
            .setFocusable(false),
        Column::money(QStringLiteral("TOPLAM"), QStringLiteral("Toplam"))
            .setWidth(107)
            .setFocusable(false),
        Column::text(QStringLiteral("ACIKLAMA"), QStringLiteral("Açıklama"))
            .setWidth(219)
            .setFocusable(false),
        Column::button(QStringLiteral("grd_edit"), QStringLiteral("Düzenle")).setWidth(75),
        Column::button(QStringLiteral("grd_del"), QStringLiteral("Sil")).setWidth(75),
        Column::hiddenKey(QStringLiteral("ID")),
    };
    listModel_ = new widgets::DatasetModel(dm_.Tbl_Gunsonu_Liste, std::move(columns), this);

    cxGrid1_ = new widgets::DataGrid(this);
    cxGrid1_->setObjectName(QStringLiteral("cxGrid1DBBandedTableView1"));
    cxGrid1_->setAccessibleName(QStringLiteral("Gün sonu kayıtları"));
    cxGrid1_->setDatasetModel(listModel_);
    cxGrid1_->sortBy(listModel_->columnOf(QStringLiteral("ID")), Qt::DescendingOrder);
    cxGrid1_->setRowHeight(kRowHeight);
    cxGrid1_->setHeaderHeight(kHeaderHeight);
    cxGrid1_->setGridLines(widgets::DataGrid::GridLines::Horizontal);
    cxGrid1_->setFocusRectVisible(false);
    cxGrid1_->setFooterSummary(listModel_->columnOf(QStringLiteral("TARIH")),
                               widgets::FooterSummary::Count);
    cxGrid1_->setFooterSummary(listModel_->columnOf(QStringLiteral("TOPLAM")),
                               widgets::FooterSummary::Sum);
    connect(cxGrid1_, &widgets::DataGrid::buttonClicked, this, [this](int column) {
        // Run from the event loop, so an error reaches the error box without passing through
        // the grid's mouse and key handling.
        const QString name = listModel_->column(column).name;
        if (name == QLatin1String("grd_edit"))
            QTimer::singleShot(0, this, kit::handler([this] { grd_editPropertiesButtonClick(); }));
        else if (name == QLatin1String("grd_del"))
            QTimer::singleShot(0, this, kit::handler([this] { grd_delPropertiesButtonClick(); }));
    });

    connect(cxButton1_, &QPushButton::clicked, this, kit::handler([this] { cxButton1Click(); }));
    connect(cxButton5_, &QPushButton::clicked, this, kit::handler([this] { cxButton5Click(); }));
    connect(cxButton3_, &QPushButton::clicked, this, kit::handler([this] { cxButton3Click(); }));
    connect(cxButton4_, &QPushButton::clicked, this, kit::handler([this] { cxButton4Click(); }));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(cxGrid1_, 1);

    // While the list is read, what works on its rows cannot be used; the dates, Listele (which
    // reads anew) and Kapat (which stops the read) can.
    busy_ = new kit::BusyWork(this);
    busy_->setControls({cxButton1_, eksikGunler, gecmis, btnYazdir, cxButton3_, cxGrid1_});
    busy_->setStatus(Label1_, QStringLiteral("Lütfen bekleyin..."));
    busy_->setWaitCursor(true);
}

void TFrm_GunsonuListe::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous() || shown_) return;
    shown_ = true;
    kit::centreOnTopWindow(this);
    kit::runHandler([this] { FormShow(); });
}

void TFrm_GunsonuListe::FormShow() {
    Label1_->clear();
    Tbl_Sorgu_->clear();
    const QDate today = clock::today();
    Tbl_Sorgu_->setDate(kIlk, clock::firstDayOfMonth(today));
    Tbl_Sorgu_->setDate(kSon, clock::lastDayOfMonth(today));
    cxButton5Click();
}

void TFrm_GunsonuListe::cxButton5Click() {
    db::Dataset& list = dm_.Tbl_Gunsonu_Liste;
    const ListStatement statement = listStatement(Tbl_Sorgu_->date(kIlk), Tbl_Sorgu_->date(kSon));
    // The grid shows the newest record first. Where the file has the key's descending index,
    // the server hands the rows in that order without sorting them: the list reads the first
    // screenful and the rest as the grid scrolls to them (or needs them all: another order, a
    // filter, an export), and the server counts and sums every row for the footer. A file
    // without the index is read whole, ordered as the statement says by the program.
    // Reading takes a moment: it runs on a worker thread while the window repaints and says
    // so. The grid shows no rows until the read has ended (the list is closed), so the two
    // threads never share a row. A read still under way is stopped first.
    const bool read = busy_->run(
        {&list},
        [&] {
            list.close();
            const bool newestFirst = hasNewestFirstIndex(dm_.Transaction);
            list.setFetchOnDemand(newestFirst);
            list.setSelectSql(newestFirst ? statement.newestFirstSql() : statement.sql());
            for (const auto& [name, value] : statement.params) list.setParam(name, value);
        },
        [&] { list.open(); });
    if (!read) return;
    const int64_t count = list.rowCount() + list.unreadRows();
    // The cursor starts on the first row the grid shows: the newest record.
    const int top = cxGrid1_->sourceRow(cxGrid1_->model()->index(0, 0));
    if (top >= 0) list.setCurrentRow(top);
    cxGrid1_->scrollToTop();
    Label1_->setText(QString::number(count) + QStringLiteral(" Kayıt Listelendi..."));
}

void TFrm_GunsonuListe::cxButton1Click() {
    if (!createRecord(this, dm_, registry_)) return;
    cxButton5Click();
}

void TFrm_GunsonuListe::grd_editPropertiesButtonClick() {
    if (!kit::checkRight(QStringLiteral("DEGISTIR"), this)) return;
    db::Dataset& list = dm_.Tbl_Gunsonu_Liste;
    if (!list.isOpen() || list.currentRow() < 0) return;
    const db::Value id = list.field(QStringLiteral("ID"));
    db::Dataset& header = dm_.Tbl_Gunsonu;
    header.open();
    bool found = header.locate(QStringLiteral("ID"), id);
    if (found) {
        // The row as the database holds it now: another user may have deleted it.
        header.refresh();
        found = header.currentRow() >= 0 && header.field(QStringLiteral("ID")) == id;
    }
    if (!found) {
        header.close();
        kit::dialogs::inform(QStringLiteral("Bilgi"), QStringLiteral("Kayıt bulunumadı !"), this);
        cxButton5Click();
        return;
    }
    if (refuseClosedDay(this, dm_, header.asDate(QStringLiteral("TARIH")),
                        QStringLiteral("değiştirilemez"))) {
        header.close();
        return;
    }
    dm_.Tbl_Gunsonu_Satir.open();
    header.edit();
    setEntryMode(EntryMode::Existing);
    // A rollback in the form has already read the list's rows again.
    bool reread = false;
    const auto watch =
        connect(&dm_.Transaction, &db::Transaction::rolledBack, this, [&reread] { reread = true; });
    const auto unwatch = qScopeGuard([watch] { disconnect(watch); });
    showGunsonu(this, dm_, registry_);
    if (list.isOpen() && !reread) list.fullRefresh();
}

void TFrm_GunsonuListe::grd_delPropertiesButtonClick() {
    if (!kit::checkRight(QStringLiteral("SIL"), this)) return;
    db::Dataset& list = dm_.Tbl_Gunsonu_Liste;
    if (!list.isOpen()) return;
    if (list.isEmpty()) {
        kit::dialogs::inform(QStringLiteral("Bilgi"), QStringLiteral("Kayıt bulunumadı !"), this);
        return;
    }
    if (refuseClosedDay(this, dm_, list.asDate(QStringLiteral("TARIH")),
                        QStringLiteral("silinemez")))
        return;
    if (!kit::dialogs::ask(QStringLiteral("Dikkat"),
                           QStringLiteral("Seçili kaydı silmek istiyor musunuz ?"),
                           kit::dialogs::Icon::Warning, this))
        return;
    list.remove();
    dm_.Transaction.commitRetaining();
}

void TFrm_GunsonuListe::cxButton3Click() {
    const QString path = kit::dialogs::saveFileName(
        QStringLiteral("Excel'e Aktar"), QStringLiteral("Microsoft Excel Belgesi (*.xls)"),
        QStringLiteral("xls"), this);
    if (path.isEmpty()) return;
    QList<int> columns;
    for (int c = 0; c < listModel_->columnCount(); ++c) {
        const widgets::Column& def = listModel_->column(c);
        if (def.hidden || def.kind == widgets::ColumnKind::Button) continue;
        columns << c;
    }
    // The rows as the grid shows them: every one, sorted, filtered, each cell in its own type.
    cxGrid1_->readAllRows();
    xls::writeWorkbook(path, xls::sheetFromModel(*cxGrid1_->model(), columns));
}

namespace {

// Prints the record of the grid's current row; without one, says what to do.
void printCurrentRecord(TFrm_GunsonuListe* window, data::TFrm_DataModule& dm,
                        data::TFrm_DataModule_Firma& registry, PrintTarget target) {
    const db::Dataset& list = dm.Tbl_Gunsonu_Liste;
    const int row = window->grid()->currentSourceRow();
    if (!list.isOpen() || row < 0 || row >= list.rowCount()) {
        kit::dialogs::inform(QStringLiteral("Uyarı"),
                             QStringLiteral("Yazdırmak için listeden bir kayıt seçiniz."), window);
        return;
    }
    printDayReport(dm, registry, list.value(row, list.fieldIndex(QStringLiteral("ID"))).toInt(),
                   target, window);
}

}  // namespace

void TFrm_GunsonuListe::actYazdirYaziciClick() {
    printCurrentRecord(this, dm_, registry_, PrintTarget::Printer);
}

void TFrm_GunsonuListe::actYazdirPdfClick() {
    printCurrentRecord(this, dm_, registry_, PrintTarget::Pdf);
}

void TFrm_GunsonuListe::cxButton4Click() {
    close();
}

void TFrm_GunsonuListe::btnGecmisClick() {
    const db::Dataset& list = dm_.Tbl_Gunsonu_Liste;
    const int row = grid()->currentSourceRow();
    if (!list.isOpen() || row < 0 || row >= list.rowCount()) {
        kit::dialogs::inform(
            QStringLiteral("Uyarı"),
            QStringLiteral("Değişiklik geçmişini görmek için listeden bir kayıt seçiniz."), this);
        return;
    }
    showRecordHistory(this, dm_, list.value(row, list.fieldIndex(QStringLiteral("ID"))).toInt());
}

void TFrm_GunsonuListe::btnEksikGunlerClick() {
    if (!kit::checkRight(QStringLiteral("LISTE"), this)) return;
    // Records made there are listed here at once.
    if (showEksikGunler(this, dm_, registry_)) cxButton5Click();
}

void showGunsonuListe(QWidget* parent) {
    showGunsonuListe(parent, *data::Frm_DataModule, *data::Frm_DataModule_Firma);
}

void showGunsonuListe(QWidget* parent, data::TFrm_DataModule& dm,
                      data::TFrm_DataModule_Firma& registry) {
    QPointer<TFrm_GunsonuListe> window =
        new TFrm_GunsonuListe(dm, registry, parent ? parent : kit::topWindow());
    kit::execDialog(window);
    delete window.data();
}

}  // namespace lumora::endofday
