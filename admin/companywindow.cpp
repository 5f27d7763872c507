#include "admin/companywindow.h"

#include <QLabel>
#include <QVBoxLayout>
#include <stdexcept>

#include "admin/companybackup.h"
#include "admin/companyfiles.h"
#include "core/clock.h"
#include "core/settings.h"
#include "data/datamodules.h"
#include "db/connection.h"
#include "db/services.h"
#include "db/transaction.h"
#include "kit/dialogs.h"
#include "kit/session.h"

namespace lumora::admin {

namespace dialogs = kit::dialogs;
using widgets::RecordGridRow;
using widgets::RecordGridStyle;

namespace {

const QString kId = QStringLiteral("ID");
const QString kCode = QStringLiteral("FIRMA_KODU");
const QString kStem = QStringLiteral("DATA_YOL");

RecordWindowSetup companySetup() {
    RecordWindowSetup s;
    s.objectName = QStringLiteral("Frm_Firma_Tanimlari");
    s.caption = QStringLiteral("Firma Bilgisi");
    s.size = QSize(520, 340);
    s.listTab = QStringLiteral("Firma Listesi");
    s.recordTab = QStringLiteral("Firma Tanımları");
    s.tabWidth = 100;
    s.addText = QStringLiteral("Firma Ekle");
    s.changeText = QStringLiteral("Firma Değiştir");
    s.deleteText = QStringLiteral("Firma Sil");
    s.nothingToChange = QStringLiteral("Değiştirilecek firma kaydı bulunamadı !");
    s.nothingToDelete = QStringLiteral("Silinecek firma kaydı bulunamadı !");
    s.deleteQuestion = QStringLiteral("Firma kaydını silmek istiyor musunuz ?");
    s.listColumns = {widgets::Column::text(kCode, QStringLiteral("Firma Kodu")).setWidth(110),
                     widgets::Column::text(QStringLiteral("UNVANI"), QStringLiteral("Firma Ünvanı"))
                         .setWidth(230),
                     widgets::Column::text(kStem, QStringLiteral("Veri Tabanı Adı"))};
    // The colour of a scroll bar's track.
    s.oddRowColour = QColor(0xC8, 0xC8, 0xC8);

    s.category = QStringLiteral("FİRMA BİLGİLERİ ");
    s.valueStyle = RecordGridStyle(true, QColor(Qt::blue));
    s.recordRows = {
        RecordGridRow::text(QStringLiteral("Firma Kodu"), kCode),
        RecordGridRow::text(QStringLiteral("Firma Ünvanı"), QStringLiteral("UNVANI")),
        RecordGridRow::readOnly(QStringLiteral("Veri Tabanı Adı"), kStem).setFocusable(false),
    };
    s.firstField = kCode;
    return s;
}

bool pending(const db::Dataset& ds) {
    return ds.state() == db::Dataset::State::Edit || ds.state() == db::Dataset::State::Insert;
}

}  // namespace

TFrm_Firma_Tanimlari::TFrm_Firma_Tanimlari(data::TFrm_DataModule_Firma& registry, QWidget* parent)
    : RecordWindow(registry.Tbl_Firma_Tanim, companySetup(), parent) {
    cxLabel1 = new QLabel(QStringLiteral("Uyarı : Firma Kodunu boş bırakmayınız."), cxTabSheet2);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    QFont bold = cxLabel1->font();
    bold.setBold(true);
    cxLabel1->setFont(bold);
    recordPageLayout()->addWidget(cxLabel1);
}

TFrm_Firma_Tanimlari::~TFrm_Firma_Tanimlari() = default;

void TFrm_Firma_Tanimlari::shown() {
    // Read each time the window is shown: the same folder the login uses.
    folder_ = settings::readDbSettings(settings::dbSettingsPath()).folder;
}

bool TFrm_Firma_Tanimlari::toAddedRow() {
    if (addedId_ == 0) return false;
    db::Dataset& ds = dataset();
    if (ds.currentRow() >= 0 && ds.field(kId).toInt() == addedId_) return true;
    if (ds.locate(kId, db::Value(addedId_))) return true;
    addedId_ = 0;  // deleted meanwhile
    return false;
}

void TFrm_Firma_Tanimlari::addRecord() {
    mode_ = Mode::Add;
    // One company is added at a time: while it is pending, "Firma Ekle" returns to it.
    if (toAddedRow()) return;
    db::Dataset& ds = dataset();
    ds.append();  // posts a row still under edit first
    // Known before the post, so that a row whose post failed is still the one to name.
    addedId_ = ds.field(kId).toInt();
    ds.post();
}

void TFrm_Firma_Tanimlari::changeRecord() {
    mode_ = Mode::Change;
}

bool TFrm_Firma_Tanimlari::checkRecord() {
    // While a company is being added, its own row is the one checked and saved.
    toAddedRow();
    if (dataset().asText(kCode).isEmpty()) {
        dialogs::plainMessage(QStringLiteral("Firma Kodu boş bırakılamaz"), this);
        return false;
    }
    return true;
}

bool TFrm_Firma_Tanimlari::stemInUse(const QString& stem, int exceptRow) const {
    const db::Dataset& ds = dataset();
    const int idx = ds.fieldIndex(kStem);
    for (int r = 0; idx >= 0 && r < ds.rowCount(); ++r) {
        if (r == exceptRow) continue;
        if (ds.value(r, idx).toText().compare(stem, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

bool TFrm_Firma_Tanimlari::prepareSave(bool) {
    if (!toAddedRow()) return true;
    db::Dataset& ds = dataset();
    // Named by an earlier "Tamam" whose commit failed: its file exists already.
    if (!ds.asText(kStem).isEmpty()) return true;

    // The stems of the listed companies, read here: the file may be made on a worker thread.
    QStringList stems;
    for (int r = 0, idx = ds.fieldIndex(kStem); idx >= 0 && r < ds.rowCount(); ++r)
        stems << ds.value(r, idx).toText().toLower();
    const auto stemTaken = [stems](const QString& stem) { return stems.contains(stem.toLower()); };
    const db::Connection& registry = transaction().connection();
    const QString user = registry.userName();
    const QString password = registry.password();
    const QString stem = companyDatabaseName(clock::now());
    CreatedCompanyFile file;
    try {
        if (settings::isServerPath(folder_)) {
            // The server makes the file from the template: a few seconds, shown as they pass.
            runWithProgress(
                QStringLiteral("Firma Ekle"),
                QStringLiteral("Yeni firmanın veri tabanı sunucuda hazırlanıyor..."), 0,
                [&](const db::ServiceProgress& progress) {
                    file = createCompanyFile(folder_, stem, stemTaken, user, password, progress);
                },
                this);
        } else {
            file = createCompanyFile(folder_, stem, stemTaken, user, password);
        }
    } catch (const CompanyFileError& e) {
        dialogs::warn(QStringLiteral("Uyarı"), e.message(), this);
        return false;
    } catch (const db::ServiceCancelled&) {
        dialogs::inform(QStringLiteral("Bilgi"),
                        QStringLiteral("Firma ekleme iptal edildi; firma kaydedilmedi."), this);
        return false;
    }
    try {
        ds.edit();
        ds.setField(kStem, file.stem);
        ds.post();
    } catch (...) {
        // The row does not name the file: neither may stay.
        if (pending(ds)) ds.setField(kStem, db::Value());
        db::removeMadeDatabase(file.path, user, password);
        throw;
    }
    madeFile_ = file.path;
    return true;
}

bool TFrm_Firma_Tanimlari::canDelete() {
    const kit::Session& s = kit::session();
    const db::Dataset& ds = dataset();
    const bool sameRow = s.companyId != 0 && ds.field(kId).toInt() == s.companyId;
    const bool sameFile = !s.companyFile.isEmpty() &&
                          ds.asText(kStem).compare(s.companyFile, Qt::CaseInsensitive) == 0;
    if (sameRow || sameFile) {
        dialogs::warn(QStringLiteral("Uyarı"),
                      QStringLiteral("Bu firma şu anda programda açık olduğu için silinemez."),
                      this);
        return false;
    }
    return true;
}

void TFrm_Firma_Tanimlari::deleteRecord() {
    db::Dataset& ds = dataset();
    const QString stem = ds.asText(kStem);
    const int64_t id = ds.field(kId).toInt();
    // Another company naming the same file keeps it; a company without a name has none.
    const bool ownFile =
        !stem.isEmpty() && !folder_.trimmed().isEmpty() && !stemInUse(stem, ds.currentRow());
    ds.remove();
    if (id == addedId_) addedId_ = 0;
    // Dropped through the engine once the deletion is committed.
    if (ownFile) PendingCompanyFileDeletions::of(transaction()).add(folder_, stem);
}

bool TFrm_Firma_Tanimlari::hasUnsavedChanges() const {
    return RecordWindow::hasUnsavedChanges() || addedId_ != 0;
}

bool TFrm_Firma_Tanimlari::saveOnClose() {
    // An added company is saved as "Tamam" saves it: checked, and with its file.
    return save(addedId_ != 0);
}

void TFrm_Firma_Tanimlari::discarding() {
    // A rolled-back deletion keeps its file, also when the rollback cannot re-read the rows.
    PendingCompanyFileDeletions::of(transaction()).clear();
    addedId_ = 0;
    mode_ = Mode::None;
}

void TFrm_Firma_Tanimlari::discarded() {
    // The row that named it is rolled back: a file made for it goes too (nobody can have
    // opened it: no committed row names it).
    if (madeFile_.isEmpty()) return;
    const db::Connection& registry = transaction().connection();
    db::removeMadeDatabase(std::exchange(madeFile_, {}), registry.userName(), registry.password());
}

void TFrm_Firma_Tanimlari::committed() {
    addedId_ = 0;
    madeFile_.clear();
    mode_ = Mode::None;
}

void showFirmaTanimlari(QWidget* parent) {
    showFirmaTanimlari(parent, *data::Frm_DataModule_Firma);
}

void showFirmaTanimlari(QWidget* parent, data::TFrm_DataModule_Firma& registry) {
    TFrm_Firma_Tanimlari window(registry, parent);
    window.exec();
}

}  // namespace lumora::admin
