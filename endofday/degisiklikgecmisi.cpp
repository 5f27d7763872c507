/*
 * Lists the change history recorded in the company database and, when open, the registry database,
 * as a two-level tree that can be exported. HistoryModel takes whole saves from whichever reader
 * data::newestReader returns. Each run of consecutive entries sharing a save number is grouped
 * into one top-level row, and entries become child rows underneath. Pages are appended as the view
 * scrolls or as export asks. TFrm_DegisiklikGecmisi builds a HistoryFilter from its date, user and
 * table fields and gives the model one reader per database. The first listing runs once, on the
 * first show. Export keeps reading pages until everything is read or one sheet's row limit is
 * reached, then writes .xls.
 */
#include "endofday/degisiklikgecmisi.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/formats.h"
#include "data/datamodules.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "export/modelsheet.h"
#include "export/xls.h"
#include "kit/dialogs.h"
#include "kit/handler.h"
#include "kit/session.h"
#include "kit/windowplace.h"
#include "widgets/dateedit.h"

namespace lumora::endofday {

HistoryModel::HistoryModel(QObject* parent) : QAbstractItemModel(parent) {}

HistoryModel::~HistoryModel() = default;

// The old rows are cleared inside the reset and the first page is read after it, so views see an
// empty model followed by a rowsInserted signal. Setting atEnd_ to false allows reading again
// after an earlier end or error.
void HistoryModel::reset(std::vector<std::unique_ptr<data::HistoryReader>> readers) {
    beginResetModel();
    saves_.clear();
    entries_ = 0;
    readers_ = std::move(readers);
    atEnd_ = false;
    endResetModel();
    readMore(kPage);
}

// Reading stops only between saves, so `count` is a minimum and no save is ever split. For
// example, with count 200 and saves of 150 and 120 entries, both saves are read and 270 is
// returned.
int HistoryModel::readMore(int count) {
    if (atEnd_) return 0;
    // Raw pointers in readers_ order, so a reader's index in this list is also its index in
    // readers_.
    QList<data::HistoryReader*> readers;
    for (const auto& r : readers_) readers << r.get();
    std::vector<SaveRow> read;
    int entries = 0;
    while (entries < count) {
        data::HistoryReader* newest = data::newestReader(readers);
        if (!newest) {
            atEnd_ = true;
            break;
        }
        // A save's entries come one after another from its reader.
        SaveRow save;
        // The source is the reader's position in readers_; btnListeleClick puts the company reader
        // at 0 and the registry reader at 1.
        save.source = int(readers.indexOf(newest));
        save.number = newest->peek()->save;
        // Entries are taken while they keep the same save number. The time kept is the latest,
        // while the user and station come from the last entry taken.
        while (const data::HistoryEntry* next = newest->peek()) {
            if (next->save != save.number) break;
            if (!save.time.isValid() || next->time > save.time) save.time = next->time;
            save.user = next->user;
            save.station = next->station;
            save.entries.push_back(newest->take());
        }
        entries += int(save.entries.size());
        read.push_back(std::move(save));
    }
    // When nothing came, no rows are inserted and no signal is sent, although atEnd_ may already
    // have been set above.
    if (read.empty()) return 0;
    const int first = int(saves_.size());
    // New saves always go after the existing top-level rows.
    beginInsertRows({}, first, first + int(read.size()) - 1);
    for (auto& save : read) saves_.push_back(std::move(save));
    entries_ += entries;
    endInsertRows();
    return entries;
}

// Top-level rows carry internalId 0, and a child carries its save's row plus one. For example, the
// children of the third save (row 2) carry 3, which keeps 0 free to mean top level.
QModelIndex HistoryModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= ColumnCount) return {};
    if (!parent.isValid())
        return row < int(saves_.size()) ? createIndex(row, column, quintptr(0)) : QModelIndex();
    // Only saves have children, so the tree never goes deeper than two levels.
    if (parent.internalId() != 0 || parent.row() >= int(saves_.size())) return {};
    // A row of a save carries the save's row, plus one.
    return row < int(saves_[size_t(parent.row())].entries.size())
               ? createIndex(row, column, quintptr(parent.row()) + 1)
               : QModelIndex();
}

// Reverses the encoding used by index: internalId 3 gives the save at row 2.
QModelIndex HistoryModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) return {};
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

// Only the top level is fetched lazily; children arrive together with their save.
bool HistoryModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !atEnd_;
}

void HistoryModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid()) return;
    // Called by the views while they paint: a database error is reported from the event loop,
    // once (the views would ask again at every paint); "Listele" reads anew.
    kit::runHandler([this] {
        try {
            readMore(kPage);
        } catch (...) {
            atEnd_ = true;
            throw;
        }
    });
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return int(saves_.size());
    // Children hang only under column 0 of a save; child rows themselves have none.
    if (parent.internalId() != 0 || parent.column() != 0) return 0;
    return int(saves_[size_t(parent.row())].entries.size());
}

int HistoryModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

// For the export role, numbers and the time come back raw so the sheet gets typed cells. For
// display they come back as formatted text. Key and Changes are filled only for a save that has a
// single entry; Kind otherwise shows the entry count, such as "3 satır".
QVariant HistoryModel::saveData(const SaveRow& save, int column, bool exported) const {
    const auto number = [exported](qint64 n) {
        return exported ? QVariant(qlonglong(n)) : QVariant(QString::number(n));
    };
    switch (column) {
        case Save:
            return number(save.number);
        case Time:
            return exported ? QVariant(save.time) : QVariant(fmt::formatDateTime(save.time));
        case User:
            return save.user;
        case Station:
            return save.station;
        // Distinct table captions, listed in the order they first appear in the save.
        case Table: {
            QStringList tables;
            for (const data::HistoryEntry& e : save.entries)
                if (const QString t = data::historyTableCaption(e.table); !tables.contains(t))
                    tables << t;
            return tables.join(QStringLiteral(", "));
        }
        case Key:
            return save.entries.size() == 1 ? number(save.entries.front().key) : QVariant();
        case Kind:
            return save.entries.size() == 1
                       ? data::historyKindCaption(save.entries.front().kind)
                       : QStringLiteral("%1 satır")
                             .arg(fmt::formatInteger(int64_t(save.entries.size())));
        case Changes:
            return save.entries.size() == 1 ? save.entries.front().changeText() : QString();
        default:
            return {};
    }
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // The export role is recognised first, so it takes the same paths as display but with raw
    // values.
    const bool exported = role == xls::kExportValueRole;
    // Number columns are right-aligned on both levels.
    if (role == Qt::TextAlignmentRole && (index.column() == Save || index.column() == Key))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // Tooltips return the same text as display; every other role gets nothing.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && !exported) return {};
    if (index.internalId() == 0)
        return saveData(saves_[size_t(index.row())], index.column(), exported);
    // A child's internalId minus one gives its save's row.
    const data::HistoryEntry& e =
        saves_[size_t(index.internalId() - 1)].entries[size_t(index.row())];
    switch (index.column()) {
        case Table:
            // The subject, when there is one, is appended in parentheses after the table caption.
            return e.subject.isEmpty() ? data::historyTableCaption(e.table)
                                       : QStringLiteral("%1 (%2)").arg(
                                             data::historyTableCaption(e.table), e.subject);
        case Key:
            return exported ? QVariant(qlonglong(e.key)) : QVariant(QString::number(e.key));
        case Kind:
            return data::historyKindCaption(e.kind);
        case Changes:
            return e.changeText();
        default:
            // The save's number, time, user and computer stand on its own row.
            return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The captions follow the Column enum order, one for each of the ColumnCount columns.
    static const QStringList captions = {
        QStringLiteral("Kayıt No"),   QStringLiteral("Zaman"),        QStringLiteral("Kullanıcı"),
        QStringLiteral("Bilgisayar"), QStringLiteral("Tablo"),        QStringLiteral("Anahtar"),
        QStringLiteral("İşlem"),      QStringLiteral("Değişiklikler")};
    return section >= 0 && section < captions.size() ? captions[section] : QVariant();
}

TFrm_DegisiklikGecmisi::TFrm_DegisiklikGecmisi(data::TFrm_DataModule& dm,
                                               data::TFrm_DataModule_Firma* registry,
                                               std::optional<qint64> record, QWidget* parent)
    : QDialog(parent), dm_(dm), registry_(registry), record_(record) {
    setObjectName(QStringLiteral("Frm_DegisiklikGecmisi"));
    // When the dialog is opened for one record, the record key appears in the title.
    setWindowTitle(record ? QStringLiteral("Değişiklik Geçmişi - Kayıt %1").arg(*record)
                          : QStringLiteral("Değişiklik Geçmişi"));
    resize(1180, 560);

    const auto dateEdit = [this](const char* name, const QString& caption) {
        auto* edit = new widgets::DateEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setAccessibleName(caption);
        edit->setKeepsRefusedInput(true);
        return edit;
    };
    edtBaslangic = dateEdit("edtBaslangic", QStringLiteral("Başlangıç Tarihi"));
    edtBitis = dateEdit("edtBitis", QStringLiteral("Bitiş Tarihi"));

    cmbKullanici = new QComboBox(this);
    cmbKullanici->setObjectName(QStringLiteral("cmbKullanici"));
    cmbKullanici->setAccessibleName(QStringLiteral("Kullanıcı"));
    cmbKullanici->setEditable(true);
    // A typed name is taken as typed: no completion from the list changes it.
    cmbKullanici->setCompleter(nullptr);
    cmbKullanici->setInsertPolicy(QComboBox::NoInsert);
    cmbKullanici->lineEdit()->setPlaceholderText(QStringLiteral("Herkes"));
    // An empty first item, shown with the "Herkes" placeholder; choosing it leaves the user filter
    // empty after trimming.
    cmbKullanici->addItem(QString());

    cmbTablo = new QComboBox(this);
    cmbTablo->setObjectName(QStringLiteral("cmbTablo"));
    cmbTablo->setAccessibleName(QStringLiteral("Tablo"));
    // Data value 0 stands for "Tümü"; filter() sets a table only for values above 0.
    cmbTablo->addItem(QStringLiteral("Tümü"), 0);
    // A single record offers tables up to kHistoryLine. With a registry, every table up to
    // kLastHistoryTable is offered. Without one, only the tables before the first registry table
    // appear, because no registry reader is made in that case.
    const int last = record ? data::kHistoryLine
                            : (registry ? data::kLastHistoryTable : data::kFirstRegistryTable - 1);
    for (int t = data::kHistoryRecord; t <= last; ++t)
        cmbTablo->addItem(data::historyTableCaption(t), t);

    btnListele = kit::commandButton(this, QStringLiteral("btnListele"), QStringLiteral("Listele"));
    btnAktar =
        kit::commandButton(this, QStringLiteral("btnAktar"), QStringLiteral("Excel'e Aktar"));
    btnKapat = kit::commandButton(this, QStringLiteral("btnKapat"), QStringLiteral("Kapat"));
    btnListele->setDefault(true);
    connect(btnListele, &QPushButton::clicked, this, kit::handler([this] { btnListeleClick(); }));
    connect(btnAktar, &QPushButton::clicked, this, kit::handler([this] { btnAktarClick(); }));
    connect(btnKapat, &QPushButton::clicked, this, kit::handler([this] { btnKapatClick(); }));

    model_ = new HistoryModel(this);
    grdGecmis = new QTreeView(this);
    grdGecmis->setObjectName(QStringLiteral("grdGecmis"));
    grdGecmis->setAccessibleName(QStringLiteral("Değişiklikler"));
    grdGecmis->setModel(model_);
    grdGecmis->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdGecmis->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdGecmis->setUniformRowHeights(true);
    grdGecmis->setAllColumnsShowFocus(true);
    grdGecmis->setWordWrap(false);
    grdGecmis->header()->setStretchLastSection(true);
    // Changes is left out of this list because the header stretches the last section.
    for (const auto& [column, width] : {std::pair{HistoryModel::Save, 80},
                                        {HistoryModel::Time, 140},
                                        {HistoryModel::User, 90},
                                        {HistoryModel::Station, 90},
                                        {HistoryModel::Table, 240},
                                        {HistoryModel::Key, 60},
                                        {HistoryModel::Kind, 80}})
        grdGecmis->setColumnWidth(column, width);
    // The status line is refreshed after each page and after each reset.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { showCount(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { showCount(); });
    // One record's few saves are shown opened, each with its rows.
    if (record_)
        connect(model_, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex& parent, int first, int last) {
                    // Only top-level rows are expanded, so each save of the record opens with its
                    // rows showing.
                    if (parent.isValid()) return;
                    for (int row = first; row <= last; ++row)
                        grdGecmis->expand(model_->index(row, 0));
                });

    lblDurum = new QLabel(this);
    lblDurum->setObjectName(QStringLiteral("lblDurum"));

    auto* filters = new QHBoxLayout;
    const auto add = [this, filters](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        filters->addWidget(label);
        filters->addWidget(field);
    };
    add(QStringLiteral("Başlangıç Tarihi"), edtBaslangic);
    add(QStringLiteral("Bitiş Tarihi"), edtBitis);
    add(QStringLiteral("Kullanıcı"), cmbKullanici);
    add(QStringLiteral("Tablo"), cmbTablo);
    cmbKullanici->setMinimumWidth(120);
    cmbTablo->setMinimumWidth(150);
    filters->addWidget(btnListele);
    filters->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblDurum, 1);
    buttons->addWidget(btnAktar);
    buttons->addWidget(btnKapat);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(grdGecmis, 1);
    layout->addLayout(buttons);
}

void TFrm_DegisiklikGecmisi::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // std::exchange returns the old flag, so centring and the first listing run only on the first
    // show.
    if (std::exchange(shown_, true)) return;
    kit::centreOnTopWindow(this);
    kit::runHandler([this] {
        // User names come from the registry, and only when it is open. They are read in a snapshot
        // transaction that is rolled back afterwards, since nothing is written.
        if (registry_ && registry_->IBDatabase.isOpen()) {
            db::Transaction tr(registry_->IBDatabase, nullptr,
                               db::Transaction::Access::ReadSnapshot);
            for (const db::Value& name :
                 db::Statement(registry_->IBDatabase,
                               QStringLiteral("SELECT KULLANICI_ADI FROM KULLANICI WHERE "
                                              "KULLANICI_ADI IS NOT NULL ORDER BY 1"))
                     .fetchFirstColumn(tr))
                cmbKullanici->addItem(name.toText());
            tr.rollback();
        }
        // The first listing runs inside runHandler, like the button handlers.
        btnListeleClick();
    });
}

data::HistoryFilter TFrm_DegisiklikGecmisi::filter() const {
    data::HistoryFilter f;
    f.from = edtBaslangic->date();
    f.to = edtBitis->date();
    f.user = cmbKullanici->currentText().trimmed();
    // "Tümü" (0) leaves the table list empty.
    if (const int table = cmbTablo->currentData().toInt(); table > 0) f.tables = {table};
    f.record = record_;
    return f;
}

void TFrm_DegisiklikGecmisi::btnListeleClick() {
    // A date typed but not yet taken counts as it reads.
    for (widgets::DateEdit* edit : {edtBaslangic, edtBitis})
        if (!edit->commitTyped()) {
            kit::dialogs::warn(QStringLiteral("Uyarı"), edit->refusalHint(), this);
            edit->setFocus();
            return;
        }
    const data::HistoryFilter f = filter();
    if (const QString error = data::historyFilterError(f); !error.isEmpty()) {
        kit::dialogs::warn(QStringLiteral("Uyarı"), error, this);
        // Focus goes to the end date whatever part of the filter was refused.
        edtBitis->setFocus();
        return;
    }
    std::vector<std::unique_ptr<data::HistoryReader>> readers;
    // The company reader comes first and the registry reader second, which fixes SaveRow::source.
    readers.push_back(std::make_unique<data::HistoryReader>(dm_.Database, false, f));
    if (registry_ && registry_->IBDatabase.isOpen())
        readers.push_back(std::make_unique<data::HistoryReader>(registry_->IBDatabase, true, f));
    // The model takes the readers and reads the first page.
    model_->reset(std::move(readers));
}

void TFrm_DegisiklikGecmisi::showCount() {
    const int saves = model_->saveCount();
    QString text =
        saves == 0 ? QStringLiteral("Bu süzgece uyan değişiklik yok.")
                   : QStringLiteral("%1 kayıt işleminde %2 değişiklik gösteriliyor")
                         .arg(fmt::formatInteger(saves), fmt::formatInteger(model_->entryCount()));
    // The hint appears while more pages remain to be read.
    if (model_->canFetchMore({})) text += QStringLiteral("; devamı aşağı kaydırdıkça okunur.");
    lblDurum->setText(text);
}

void TFrm_DegisiklikGecmisi::btnAktarClick() {
    if (model_->saveCount() == 0) {
        kit::dialogs::inform(QStringLiteral("Uyarı"), QStringLiteral("Aktarılacak değişiklik yok."),
                             this);
        return;
    }
    // Every save the filter finds, each with its rows, as long as one sheet holds them (its
    // first row is the captions).
    const auto rows = [this] { return model_->saveCount() + model_->entryCount(); };
    while (model_->canFetchMore({}) && rows() < xls::kMaxRows)
        model_->readMore(xls::kMaxRows - rows());
    // Reaching kMaxRows is refused even when reading has finished, since the caption row also
    // needs room; the message therefore gives kMaxRows - 1 as the most.
    if (rows() >= xls::kMaxRows) {
        kit::dialogs::warn(
            QStringLiteral("Uyarı"),
            QStringLiteral("Bu süzgece uyan değişiklikler bir Excel sayfasına sığmıyor (en çok "
                           "%1 satır). Tarih aralığını, kullanıcıyı ya da tabloyu daraltıp "
                           "yeniden deneyiniz.")
                .arg(fmt::formatInteger(xls::kMaxRows - 1)),
            this);
        return;
    }
    const QString path = kit::dialogs::saveFileName(
        QStringLiteral("Excel'e Aktar"), QStringLiteral("Microsoft Excel Belgesi (*.xls)"),
        QStringLiteral("xls"), this);
    // A cancelled file dialog returns an empty path, and nothing is written.
    if (path.isEmpty()) return;
    QList<int> columns;
    // Every column is exported, in Column order.
    for (int c = 0; c < HistoryModel::ColumnCount; ++c) columns << c;
    xls::writeWorkbook(path,
                       xls::sheetFromModel(*model_, columns, QStringLiteral("Değişiklik Geçmişi")));
}

void TFrm_DegisiklikGecmisi::btnKapatClick() {
    close();
}

void showRecordHistory(QWidget* parent, data::TFrm_DataModule& dm, qint64 record) {
    if (!dm.Database.isOpen()) throw db::DbError(QStringLiteral("Firma veri tabanı açık değil"));
    // With no registry, only the company tables are offered and read, limited to this record.
    TFrm_DegisiklikGecmisi window(dm, nullptr, record, parent ? parent : kit::topWindow());
    window.exec();
}

void showDegisiklikGecmisi(QWidget* parent) {
    // The YONETICI right is checked before the database or the dialog is touched.
    if (!kit::checkRight(QStringLiteral("YONETICI"), parent)) return;
    data::TFrm_DataModule& dm = *data::Frm_DataModule;
    if (!dm.Database.isOpen()) throw db::DbError(QStringLiteral("Firma veri tabanı açık değil"));
    TFrm_DegisiklikGecmisi window(dm, data::Frm_DataModule_Firma, std::nullopt,
                                  parent ? parent : kit::topWindow());
    window.exec();
}

}  // namespace lumora::endofday
