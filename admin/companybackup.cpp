/*
 * Backs up the open company database to a file the user picks, and restores a backup as a new
 * company beside the others. showYedekle and showGeriYukle ask their questions on the GUI thread,
 * then hand the slow database service call to runWithProgress, which runs it on a worker thread
 * inside a modal TFrm_Yedekleme and rethrows here whatever it threw. A restore goes through
 * restoreCompanyFile, which makes the new file, checks it against the company template and
 * upgrades its schema, deleting the file on any refusal. Only then does addRestoredCompany write
 * and commit the registry row, and a failure there deletes the file too, so a file and its row
 * appear together or not at all.
 */
#include "admin/companybackup.h"

#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "admin/companycheck.h"
#include "core/clock.h"
#include "core/settings.h"
#include "data/datamodules.h"
#include "data/schema.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "db/error.h"
#include "db/transaction.h"
#include "kit/dialogs.h"
#include "kit/handler.h"
#include "kit/session.h"
#include "widgets/textlimit.h"

namespace lumora::admin {

namespace dialogs = kit::dialogs;

namespace {

const QString kBackupFilter = QStringLiteral("Firebird Yedek Dosyası (*.fbk)");
// Registry columns of Tbl_Firma_Tanim: the company code, the trade name and the database name stem
// that addRestoredCompany writes.
const QString kCode = QStringLiteral("FIRMA_KODU");
const QString kTitle = QStringLiteral("UNVANI");
const QString kStem = QStringLiteral("DATA_YOL");

// "812 KB", "3,4 MB": sizes as the user reads them, with the program's decimal comma.
QString sizeText(qint64 bytes) {
    constexpr qint64 kKiB = 1024, kMiB = 1024 * 1024;
    // Below one MiB the count is rounded up, so 1 byte shows as "1 KB" and only 0 shows as "0 KB".
    if (bytes < kMiB) return QStringLiteral("%1 KB").arg((bytes + kKiB - 1) / kKiB);
    // Tenths of a MiB, rounded half up: 3,565,158 bytes give (35,651,580 + 524,288) / 1,048,576 =
    // 34, shown as "3,4 MB".
    const qint64 tenths = (bytes * 10 + kMiB / 2) / kMiB;
    return QStringLiteral("%1,%2 MB").arg(tenths / 10).arg(tenths % 10);
}

QString shown(const QString& path) {
    // Paths in messages are shown with the platform's own separators.
    return QDir::toNativeSeparators(path);
}

// Every value of a column of the registry's companies.
QStringList columnValues(db::Dataset& ds, const QString& column) {
    QStringList values;
    const int idx = ds.fieldIndex(column);
    // A column the dataset lacks gives fieldIndex -1, and then an empty list rather than an error.
    for (int r = 0; idx >= 0 && r < ds.rowCount(); ++r) values << ds.value(r, idx).toText();
    return values;
}

// The reason a chosen file may not take a backup, or nothing: a backup never goes into the
// database folder (where it could take a database's name), nor over the open company's file or
// any other database file.
QString backupTargetProblem(const QString& path, const QString& folder,
                            const QString& openDatabase) {
    const QFileInfo target(path);
    // The canonical form resolves links and "..", so a folder reached by another spelling still
    // compares equal below.
    const QString targetDir = target.absoluteDir().canonicalPath();
    // A server path names a folder on another machine, which local paths cannot be compared with,
    // so only a local folder is tested.
    if (!folder.trimmed().isEmpty() && !settings::isServerPath(folder)) {
        const QString databaseDir = QFileInfo(folder).canonicalFilePath();
        // The trailing '/' keeps a sibling such as ".../Data2" from counting as inside ".../Data";
        // a folder that does not exist gives an empty path and skips the test.
        if (!databaseDir.isEmpty() &&
            (targetDir == databaseDir || targetDir.startsWith(databaseDir + u'/'))) {
            return QStringLiteral(
                       "Yedek dosyası veri tabanı klasörüne yazılamaz: %1\nVeri "
                       "tabanı dosyalarının bulunduğu klasörün dışında bir yer "
                       "seçiniz.")
                .arg(shown(path));
        }
    }
    // exists() is tested first because canonicalFilePath() is empty for a missing file, and two
    // empty paths would compare equal.
    if (!settings::isServerPath(openDatabase) && target.exists() &&
        target.canonicalFilePath() == QFileInfo(openDatabase).canonicalFilePath()) {
        return QStringLiteral(
                   "Yedek, yedeklenen firma veri tabanının kendi dosyasının üzerine "
                   "yazılamaz: %1")
            .arg(shown(path));
    }
    // Every other rule is left to db::backupTargetRefusal, whose answer is returned as it is.
    return db::backupTargetRefusal(path);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TFrm_Yedekleme::TFrm_Yedekleme(const QString& caption, const QString& text, qint64 total, Work work,
                               QWidget* parent)
    : QDialog(parent), text_(text), total_(total), work_(std::move(work)) {
    setObjectName(QStringLiteral("Frm_Yedekleme"));
    setWindowTitle(caption);
    // Customizing the title bar with only the title hint offers no close button; a close that
    // still arrives is turned into a cancel request by closeEvent.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    // Two lines: what is done, and how many bytes have passed.
    lblDurum = new QLabel(QStringLiteral("%1\n%2").arg(text, sizeText(0)), this);
    lblDurum->setObjectName(QStringLiteral("lblDurum"));
    lblDurum->setMinimumWidth(380);
    pbIlerleme = new QProgressBar(this);
    pbIlerleme->setObjectName(QStringLiteral("pbIlerleme"));
    pbIlerleme->setAccessibleName(caption);
    // Known total: per mille of it; unknown: the bar only shows that work goes on.
    pbIlerleme->setRange(0, total_ > 0 ? 1000 : 0);
    pbIlerleme->setValue(0);
    lblDurum->setBuddy(pbIlerleme);
    btnIptal = new QPushButton(QStringLiteral("İptal"), this);
    btnIptal->setObjectName(QStringLiteral("btnIptal"));
    btnIptal->setAccessibleName(QStringLiteral("İptal"));
    connect(btnIptal, &QPushButton::clicked, this, kit::handler([this] { btnIptalClick(); }));

    // The worker never touches widgets: it only stores bytes_, and this timer copies the count to
    // the bar and label every 100 ms on the GUI thread.
    tmrIlerleme_ = new QTimer(this);
    tmrIlerleme_->setObjectName(QStringLiteral("tmrIlerleme"));
    tmrIlerleme_->setInterval(100);
    connect(tmrIlerleme_, &QTimer::timeout, this, [this] { tmrIlerlemeTimer(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblDurum);
    layout->addWidget(pbIlerleme);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnIptal);
    layout->addLayout(row);
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));
}

TFrm_Yedekleme::~TFrm_Yedekleme() {
    // Destroying the window while the work still runs would leave the worker's lambda with a
    // dangling this, so the work is asked to stop and joined first; after workEnded the wait
    // returns at once.
    if (thread_) {
        cancel_ = true;
        thread_->wait();
        delete thread_;
    }
}

void TFrm_Yedekleme::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent comes again when the window is shown again, for example after being minimized; the
    // work is started only on the first one.
    if (started_) return;
    started_ = true;
    FormShow();
}

void TFrm_Yedekleme::FormShow() {
    running_ = true;
    // The lambda captures this, so the window must outlive the thread; the destructor and
    // workEnded both wait for it.
    thread_ = QThread::create([this] {
        try {
            work_([this](qint64 bytes) {
                // The progress callback's return value lets the work go on; once cancel_ is set it
                // returns false, and the work is then expected to throw db::ServiceCancelled.
                bytes_ = bytes;
                return !cancel_.load();
            });
        } catch (...) {
            // Every exception is kept for the GUI thread rather than lost on the worker; it is
            // read only after workEnded has waited for the thread.
            error_ = std::current_exception();
        }
    });
    // finished is emitted on the worker thread; the queued connection makes workEnded run on the
    // window's thread, where widgets and done() may be used.
    connect(thread_, &QThread::finished, this, kit::handler([this] { workEnded(); }),
            Qt::QueuedConnection);
    tmrIlerleme_->start();
    thread_->start();
}

void TFrm_Yedekleme::tmrIlerlemeTimer() {
    const qint64 done = bytes_;
    // Per mille of the total, clamped so a count past total_ does not overrun the range: 1,000,000
    // of 4,000,000 bytes sets 250.
    if (total_ > 0) pbIlerleme->setValue(int(std::min<qint64>(1000, done * 1000 / total_)));
    // After a cancel request the label keeps the "cancelling" text instead of going back to the
    // byte count.
    if (!cancel_) lblDurum->setText(QStringLiteral("%1\n%2").arg(text_, sizeText(done)));
}

void TFrm_Yedekleme::btnIptalClick() {
    // Only a running work can be cancelled; the button is then disabled so the request is made
    // once.
    if (!running_) return;
    cancel_ = true;
    btnIptal->setEnabled(false);
    lblDurum->setText(QStringLiteral("İptal ediliyor, lütfen bekleyin..."));
}

void TFrm_Yedekleme::workEnded() {
    // finished may come just before the thread has fully ended; waiting makes error_ and bytes_
    // final before they are read.
    thread_->wait();
    running_ = false;
    tmrIlerleme_->stop();
    // A finished bar is shown only for a success with a known total; a busy bar stays busy until
    // the window goes.
    if (!error_ && total_ > 0) pbIlerleme->setValue(1000);
    // The dialog's result only mirrors error_; runWithProgress reads the error itself rather than
    // the result.
    done(error_ ? QDialog::Rejected : QDialog::Accepted);
}

void TFrm_Yedekleme::closeEvent(QCloseEvent* event) {
    // The window goes when the work has ended; closing it asks the work to stop.
    if (running_) {
        event->ignore();
        btnIptalClick();
        return;
    }
    QDialog::closeEvent(event);
}

void TFrm_Yedekleme::reject() {
    // Escape reaches reject(); while the work runs it becomes a cancel request, and the window
    // stays until the work has ended.
    if (running_) {
        btnIptalClick();
        return;
    }
    QDialog::reject();
}

void runWithProgress(const QString& caption, const QString& text, qint64 total,
                     const TFrm_Yedekleme::Work& work, QWidget* parent) {
    std::exception_ptr error;
    {
        // The inner scope destroys the window, joining and deleting its thread, before the copied
        // error is rethrown outside it.
        TFrm_Yedekleme window(caption, text, total, work, parent);
        window.exec();
        error = window.error();
    }
    if (error) std::rethrow_exception(error);
}

// ---------------------------------------------------------------------------------------------

TFrm_GeriYukle::TFrm_GeriYukle(const QString& backupFile, const QStringList& codesInUse,
                               QWidget* parent)
    : QDialog(parent), codesInUse_(codesInUse) {
    setObjectName(QStringLiteral("Frm_GeriYukle"));
    setWindowTitle(QStringLiteral("Geri Yükle"));
    // Unlike the progress window, this one has a close button; closing it rejects, as İptal does.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    lblDosya = new QLabel(QStringLiteral("Yedek dosyası: %1").arg(shown(backupFile)), this);
    lblDosya->setObjectName(QStringLiteral("lblDosya"));
    lblDosya->setWordWrap(true);
    auto* note = new QLabel(
        QStringLiteral("Yedek, veri tabanı klasöründe yeni bir firma olarak geri yüklenir; "
                       "mevcut firmalara dokunulmaz."),
        this);
    note->setObjectName(QStringLiteral("lblAciklama"));
    note->setWordWrap(true);

    edtFirmaKodu = new QLineEdit(this);
    edtFirmaKodu->setObjectName(QStringLiteral("edtFirmaKodu"));
    edtUnvani = new QLineEdit(this);
    edtUnvani->setObjectName(QStringLiteral("edtUnvani"));
    auto* form = new QFormLayout;
    auto* codeLabel = new QLabel(QStringLiteral("Firma Kodu :"), this);
    codeLabel->setBuddy(edtFirmaKodu);
    edtFirmaKodu->setAccessibleName(QStringLiteral("Firma Kodu"));
    auto* titleLabel = new QLabel(QStringLiteral("Firma Ünvanı :"), this);
    titleLabel->setBuddy(edtUnvani);
    edtUnvani->setAccessibleName(QStringLiteral("Firma Ünvanı"));
    form->addRow(codeLabel, edtFirmaKodu);
    form->addRow(titleLabel, edtUnvani);

    btnTamam = new QPushButton(QStringLiteral("Tamam"), this);
    btnTamam->setObjectName(QStringLiteral("btnTamam"));
    // As the default button, Tamam also answers the Enter key, so typed values pass the same
    // checks.
    btnTamam->setDefault(true);
    btnIptal = new QPushButton(QStringLiteral("İptal"), this);
    btnIptal->setObjectName(QStringLiteral("btnIptal"));
    connect(btnTamam, &QPushButton::clicked, this, kit::handler([this] { btnTamamClick(); }));
    connect(btnIptal, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblDosya);
    layout->addWidget(note);
    layout->addLayout(form);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnTamam);
    row->addWidget(btnIptal);
    layout->addLayout(row);
    setMinimumWidth(440);
    edtFirmaKodu->setFocus();
}

QString TFrm_GeriYukle::code() const {
    // Trimmed, so a code of spaces counts as empty and stored values carry no outer spaces;
    // title() is trimmed the same way.
    return edtFirmaKodu->text().trimmed();
}

QString TFrm_GeriYukle::title() const {
    return edtUnvani->text().trimmed();
}

void TFrm_GeriYukle::btnTamamClick() {
    if (code().isEmpty()) {
        dialogs::plainMessage(QStringLiteral("Firma Kodu boş bırakılamaz"), this);
        edtFirmaKodu->setFocus();
        return;
    }
    // The login finds a company by its code: a second company with the same code could not
    // be chosen.
    if (codesInUse_.contains(code())) {
        dialogs::warn(QStringLiteral("Uyarı"),
                      QStringLiteral("\"%1\" firma kodu başka bir firmada kullanılıyor. Başka "
                                     "bir firma kodu yazınız.")
                          .arg(code()),
                      this);
        edtFirmaKodu->setFocus();
        return;
    }
    accept();
}

// ---------------------------------------------------------------------------------------------

CreatedCompanyFile restoreCompanyFile(const QString& backupFile, const QString& folder,
                                      const QStringList& stemsInUse, const QString& user,
                                      const QString& password,
                                      const db::ServiceProgress& progress) {
    // A blank folder is refused before any file is made, so nothing has to be removed yet.
    if (folder.trimmed().isEmpty()) {
        throw db::DbError(QStringLiteral(
            "Veri tabanı klasörü belirtilmemiş (Ayarlar\\Db_Ayar.ini, [DB_YOL] \"Veri Tabani "
            "Yol\"). Geri yükleme yapılamadı."));
    }
    if (!settings::isServerPath(folder) && !QDir(folder).exists()) {
        throw db::DbError(QStringLiteral("Veri tabanı klasörü bulunamadı: %1. Geri yükleme "
                                         "yapılamadı.")
                              .arg(shown(folder)));
    }
    QSet<QString> taken;
    // Stems are compared in lower case: "Firma_X" in the registry also blocks "firma_x".
    for (const QString& stem : stemsInUse) taken.insert(stem.toLower());
    // restoreNewCompanyFile picks the name, asking the first callback whether a stem is taken, and
    // the second callback writes the backup into the chosen path with the progress callback passed
    // on.
    const CreatedCompanyFile file = restoreNewCompanyFile(
        folder, companyDatabaseName(clock::now()),
        [&taken](const QString& stem) { return taken.contains(stem.toLower()); }, user, password,
        [&](const QString& path) {
            db::restoreFromFile(backupFile, path, user, password, progress);
        });
    // Not trusted until checked: read with its database triggers off, and removed again when
    // it is not a company database or holds code of its own.
    const auto refuse = [&](const QString& text) {
        db::removeMadeDatabase(file.path, user, password);
        throw db::DbError(text);
    };
    CompanyCheck check;
    try {
        check = checkCompanyDatabase(file.path, companyTemplateFile(folder), user, password);
    } catch (const db::DbError& e) {
        db::removeMadeDatabase(file.path, user, password);
        // The new file is removed before the error leaves, its message prefixed with what became
        // of the restore.
        throw e.withMessage(QStringLiteral("Geri yüklenen veri tabanı denetlenemedi; geri yükleme "
                                           "yapılmadı ve geri yüklenen dosya silindi.\n\n%1")
                                .arg(e.message()));
    }
    // The checks run in order: missing tables, a version newer than the program, a template older
    // than the backup, then foreign code.
    if (!check.missingTables.isEmpty()) {
        refuse(QStringLiteral("%1 bir firma veri tabanının yedeği değil (eksik tablolar: %2). "
                              "Geri yükleme yapılmadı.")
                   .arg(shown(backupFile), check.missingTables.join(QStringLiteral(", "))));
    }
    // A file of a later version has additions the template lacks: it is refused before its
    // code is weighed, with what to do instead.
    if (check.version > data::kSchemaVersion) {
        refuse(QStringLiteral("%1 programın daha yeni bir sürümüyle alınmış bir yedek: yedeğin "
                              "şema sürümü %2, bu programınki %3. Geri yükleme yapılmadı ve "
                              "geri yüklenen dosya silindi.\nVelmor Lumora'nın yeni sürümünü "
                              "kurun.")
                   .arg(shown(backupFile))
                   .arg(check.version)
                   .arg(data::kSchemaVersion));
    }
    // A template older than the backup lacks the backup's newer objects, so the code comparison
    // could not be relied on and the file is refused before it.
    if (check.version > check.templateVersion) {
        refuse(QStringLiteral("Boş firma şablonu (%1) eski: şema sürümü %2, yedeğinki %3, bu "
                              "yüzden yedek denetlenemedi. Geri yükleme yapılmadı ve geri "
                              "yüklenen dosya silindi.\nŞablonu kurulum programıyla güncelleyin "
                              "(velmor-lumora-setup --upgrade VERİTABANI_KLASÖRÜ) ve yeniden "
                              "deneyin.")
                   .arg(shown(companyTemplateFile(folder)))
                   .arg(check.templateVersion)
                   .arg(check.version));
    }
    // checkCompanyDatabase also fills this list when the backup's schema version view cannot be
    // read.
    if (!check.foreignCode.isEmpty()) {
        refuse(QStringLiteral("%1 güvenli bir firma yedeği değil: içinde firma veri tabanına ait "
                              "olmayan, kendi başına çalışabilecek kod var. Geri yükleme "
                              "yapılmadı ve geri yüklenen dosya silindi.\nBulunanlar: %2")
                   .arg(shown(backupFile), check.foreignCode.join(QStringLiteral("; "))));
    }
    // A backup of an older version is brought up to the program's, as any older file is.
    try {
        // The upgrade runs only after every check has passed, so no refused backup is ever written
        // to.
        data::upgradeSchema(data::SchemaKind::Company, {file.path}, user, password);
    } catch (const db::DbError& e) {
        db::removeMadeDatabase(file.path, user, password);
        throw e.withMessage(QStringLiteral("Geri yüklenen veri tabanı programın bu sürümüne göre "
                                           "güncellenemedi; geri yükleme yapılmadı ve geri "
                                           "yüklenen dosya silindi.\n\n%1")
                                .arg(e.message()));
    }
    return file;
}

int64_t addRestoredCompany(data::TFrm_DataModule_Firma& registry, const QString& code,
                           const QString& title, const QString& stem) {
    db::Dataset& ds = registry.Tbl_Firma_Tanim;
    db::Transaction& tr = registry.IBTransaction;
    // The dataset is left open or closed as it was found, on both the success and the failure
    // path.
    const bool wasOpen = ds.isOpen();
    if (!wasOpen) ds.open();
    int64_t id = 0;
    try {
        // The row as "Firma Ekle" and "Tamam" write it: a new ID from the generator, the
        // code, the trade name and the database name.
        ds.append();
        // The ID is read right after append, before post, so it is the value append placed in the
        // field.
        id = ds.field(QStringLiteral("ID")).toInt();
        ds.setField(kCode, code);
        // An empty trade name is stored as NULL rather than as an empty text.
        ds.setField(kTitle, title.isEmpty() ? db::Value() : db::Value(title));
        ds.setField(kStem, stem);
        ds.post();
        tr.commitRetaining();
    } catch (...) {
        try {
            // cancel is needed only while the row is still being inserted or edited, that is when
            // post failed; after a posted row a failed commit is undone by the rollback alone.
            if (ds.state() == db::Dataset::State::Insert || ds.state() == db::Dataset::State::Edit)
                ds.cancel();
            tr.rollbackRetaining();
        } catch (...) {
            // The first error is the one to report.
        }
        if (!wasOpen) ds.close();
        throw;
    }
    if (!wasOpen) ds.close();
    return id;
}

QString defaultBackupName(const QString& code, const QDate& day) {
    // A blank code falls back to "Firma", so the name never starts with the separator.
    QString stem = code.trimmed().isEmpty() ? QStringLiteral("Firma") : code.trimmed();
    for (QChar& c : stem) {
        // Control characters and the characters file names cannot hold become '_': code "A/B:1"
        // gives "A_B_1_", then the day as yyyyMMdd and ".fbk".
        if (c.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = u'_';
    }
    return stem + u'_' + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".fbk");
}

// ---------------------------------------------------------------------------------------------

void showYedekle(QWidget* parent) {
    // Works on the program's own company data module.
    showYedekle(parent, *data::Frm_DataModule);
}

void showYedekle(QWidget* parent, data::TFrm_DataModule& company) {
    if (!kit::checkRight(QStringLiteral("YONETICI"), parent)) return;
    db::Connection& database = company.Database;
    // The backup is made from the open connection's database name and login, so a closed
    // connection is refused first.
    if (!database.isOpen()) throw db::DbError(QStringLiteral("Firma veri tabanı açık değil"));
    const QString path = dialogs::saveFileName(
        QStringLiteral("Yedekle"), kBackupFilter, QStringLiteral("fbk"),
        defaultBackupName(kit::session().companyCode, clock::now().date()), parent);
    // An empty path means the user cancelled the file dialog.
    if (path.isEmpty()) return;

    const QString name = database.databaseName();
    const QString user = database.userName();
    const QString password = database.password();
    // The folder is read from the same settings that locate the company databases, so the folder
    // test matches where restores are placed.
    const QString problem = backupTargetProblem(
        path, settings::readDbSettings(settings::dbSettingsPath()).folder, name);
    if (!problem.isEmpty()) {
        dialogs::warn(QStringLiteral("Uyarı"), problem, parent);
        return;
    }
    // A backup is smaller than its database by a share that depends on its indexes and free
    // space, so no honest percentage can be shown: the bar only moves, and the bytes written
    // are told beside the database's size.
    const QString text = QStringLiteral("Firma veri tabanı (%1) yedekleniyor...")
                             .arg(sizeText(db::databaseSize(database)));
    qint64 size = 0;
    try {
        runWithProgress(
            QStringLiteral("Yedekle"), text, 0,
            [&](const db::ServiceProgress& progress) {
                // The size told at the end is what backupToFile returns, not the database's size.
                size = db::backupToFile(name, user, password, path, progress);
            },
            parent);
    } catch (const db::ServiceCancelled&) {
        dialogs::inform(QStringLiteral("Bilgi"),
                        QStringLiteral("Yedekleme iptal edildi; yedek dosyası yazılmadı."), parent);
        return;
    }
    dialogs::inform(QStringLiteral("Bilgi"),
                    QStringLiteral("Yedekleme tamamlandı.\nDosya: %1\nBoyut: %2")
                        .arg(shown(path), sizeText(size)),
                    parent);
}

void showGeriYukle(QWidget* parent) {
    // Works on the program's own registry data module.
    showGeriYukle(parent, *data::Frm_DataModule_Firma);
}

void showGeriYukle(QWidget* parent, data::TFrm_DataModule_Firma& registry) {
    if (!kit::checkRight(QStringLiteral("YONETICI"), parent)) return;
    const QString backup =
        dialogs::openFileName(QStringLiteral("Geri Yükle"), kBackupFilter, parent);
    if (backup.isEmpty()) return;

    db::Dataset& ds = registry.Tbl_Firma_Tanim;
    const bool wasOpen = ds.isOpen();
    if (!wasOpen) ds.open();
    // Codes and stems are read once, before the dialog, so the dialog and the restore judge
    // against the same rows.
    const QStringList codes = columnValues(ds, kCode);
    const QStringList stems = columnValues(ds, kStem);
    if (!wasOpen) ds.close();

    QString code, title;
    {
        TFrm_GeriYukle dialog(backup, codes, parent);
        // The code and title take what their registry columns hold.
        widgets::limitText(dialog.edtFirmaKodu, ds.textCapacity(kCode), widgets::tellInBox);
        widgets::limitText(dialog.edtUnvani, ds.textCapacity(kTitle), widgets::tellInBox);
        // Cancelling the dialog leaves nothing made: no file exists yet and the registry is
        // untouched.
        if (dialog.exec() != QDialog::Accepted) return;
        code = dialog.code();
        title = dialog.title();
    }

    // The same folder the login and the company window use.
    const QString folder = settings::readDbSettings(settings::dbSettingsPath()).folder;
    const QString user = registry.IBDatabase.userName();
    const QString password = registry.IBDatabase.password();
    CreatedCompanyFile file;
    try {
        runWithProgress(
            QStringLiteral("Geri Yükle"), QStringLiteral("Yedek geri yükleniyor..."),
            QFileInfo(backup).size(),
            [&](const db::ServiceProgress& progress) {
                // The whole of restoreCompanyFile, its checks and upgrade included, runs on the
                // worker thread; its errors are rethrown here by runWithProgress.
                file = restoreCompanyFile(backup, folder, stems, user, password, progress);
            },
            parent);
    } catch (const db::ServiceCancelled&) {
        dialogs::inform(QStringLiteral("Bilgi"),
                        QStringLiteral("Geri yükleme iptal edildi; yeni firma eklenmedi."), parent);
        return;
    }
    try {
        addRestoredCompany(registry, code, title, file.stem);
    } catch (...) {
        // No company without its file, and no file without its company.
        db::removeMadeDatabase(file.path, user, password);
        throw;
    }
    dialogs::inform(QStringLiteral("Bilgi"),
                    QStringLiteral("Yedek geri yüklendi.\nFirma Kodu: %1\nVeri Tabanı Adı: %2\n"
                                   "Yeni firma, programa bir sonraki girişte seçilebilir.")
                        .arg(code, file.stem),
                    parent);
    // The commit may have ended a company deletion left pending by the company window.
    for (const QString& note : PendingCompanyFileDeletions::of(registry.IBTransaction).takeNotes())
        dialogs::inform(QStringLiteral("Bilgi"), note, parent);
}

}  // namespace lumora::admin
