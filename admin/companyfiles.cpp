/*
 * Makes and removes company database files. createCompanyFile either copies the template byte by
 * byte (local folder) or has the server restore a backup of it (server path). Both routes name the
 * file through makeCompanyFile, which walks stem, stem_2 … stem_999 and hands each free name to a
 * make callback that creates the file exclusively. User-facing failures become CompanyFileError
 * with Turkish text. PendingCompanyFileDeletions is attached to a db::Transaction as a child
 * object. It collects the stems of deleted companies, drops their files through the engine only on
 * the transaction's committed signal, and forgets them on rolledBack.
 */
#include "admin/companyfiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "core/formats.h"
#include "core/settings.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/script.h"
#include "db/transaction.h"

namespace lumora::admin {

namespace {

// Names tried after the first one: stem_2 ... stem_<kMaxSuffix>.
constexpr int kMaxSuffix = 999;
// 1 << 20 is 1,048,576 bytes per read, so the template is streamed in pieces rather than read
// whole.
constexpr qint64 kCopyChunk = 1 << 20;

// Being [[noreturn]] lets functions such as makeCompanyFile and restoreTemplate end on fail()
// without a return statement.
[[noreturn]] void fail(const QString& message) {
    throw CompanyFileError(message);
}

// Paths put into user messages take the platform's separators, so a/b.FDB shows as a\b.FDB on
// Windows.
QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Copies the open source into the new, open target; the target is removed when a read or
// write fails, so no half-made company file is left behind.
void copyInto(QFile& source, QFile& target) {
    // why holds the first error text; an empty why after the loop means every byte was read and
    // written.
    QString why;
    while (why.isEmpty()) {
        const QByteArray chunk = source.read(kCopyChunk);
        // An empty read is either end of file or a read error; error() tells the two apart.
        if (chunk.isEmpty()) {
            if (source.error() != QFileDevice::NoError) why = source.errorString();
            break;
        }
        // A short write counts as a failure just like a failed one.
        if (target.write(chunk) != chunk.size()) why = target.errorString();
    }
    // Buffered data can still fail on flush, and close can fail too, so both are checked before
    // the copy counts as made.
    if (why.isEmpty() && !target.flush()) why = target.errorString();
    if (why.isEmpty()) {
        target.close();
        if (target.error() == QFileDevice::NoError) return;
        why = target.errorString();
    }
    // The target is closed before it is removed, and every failure path ends in fail(), so the
    // caller never gets a partial file.
    target.close();
    target.remove();
    fail(QStringLiteral("Firma veri tabanı dosyası yazılamadı: %1 (%2). Dosya silindi; firma "
                        "kaydedilmedi.")
             .arg(shown(target.fileName()), why));
}

}  // namespace

CompanyFileError::CompanyFileError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

QString companyDatabaseName(const QDateTime& moment) {
    // The year is the last four characters of the date as the program writes it.
    const QString year = fmt::formatDate(moment.date()).mid(6, 4);
    QString time = fmt::formatTime(moment.time());
    time.replace(QLatin1Char(':'), QLatin1Char('_'));
    return year + QLatin1Char('_') + time;
}

QString companyTemplateFile(const QString& folder) {
    // Two joins: the folder, then the subfolder Bos_Data, then the file DATA.FDB inside it.
    return settings::databaseFile(settings::databaseFile(folder, QStringLiteral("Bos_Data")),
                                  QStringLiteral("DATA.FDB"));
}

namespace {

// A local copy of the template: created exclusively, never over an existing file.
CreatedCompanyFile copyTemplate(const QString& folder, const QString& stem,
                                const std::function<bool(const QString&)>& stemTaken) {
    // Three separate checks give three messages: no folder, no template, or a template that cannot
    // be opened.
    const QDir dir(folder);
    if (!dir.exists()) {
        fail(QStringLiteral("Veri tabanı klasörü bulunamadı: %1. Firma veri tabanı dosyası "
                            "oluşturulamadı; firma kaydedilmedi.")
                 .arg(shown(folder)));
    }
    const QString templatePath = companyTemplateFile(folder);
    if (!QFileInfo(templatePath).isFile()) {
        fail(QStringLiteral("Boş veri tabanı şablonu bulunamadı: %1. Firma veri tabanı dosyası "
                            "oluşturulamadı; firma kaydedilmedi.")
                 .arg(shown(templatePath)));
    }
    QFile source(templatePath);
    if (!source.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("Boş veri tabanı şablonu okunamadı: %1 (%2). Firma kaydedilmedi.")
                 .arg(shown(templatePath), source.errorString()));
    }

    // The source is read only after a target was created, so a name found taken leaves the source
    // at its start for the next name.
    CreatedCompanyFile file =
        makeCompanyFile(folder, stem, stemTaken, [&](const QString&, const QString& path) {
            QFile target(path);
            // NewOnly: created here and now, or not at all; an existing file is never opened.
            if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                // The open failed but the file now exists: another creator won the race. Returning
                // false moves makeCompanyFile to the next suffix; any other failure aborts.
                if (QFileInfo::exists(path)) return false;  // made meanwhile by someone else
                fail(QStringLiteral("Firma veri tabanı dosyası oluşturulamadı: %1 (%2). Veri "
                                    "tabanı klasörüne yazılabildiğinden emin olunuz; firma "
                                    "kaydedilmedi.")
                         .arg(shown(path), target.errorString()));
            }
            copyInto(source, target);
            return true;
        });
    // Copied files otherwise get default permissions; this gives them the template's.
    takeTemplateMode(folder, file.path);
    return file;
}

// On a server: the template's backup, streamed here, restored by the server into a new file.
CreatedCompanyFile restoreTemplate(const QString& folder, const QString& stem,
                                   const std::function<bool(const QString&)>& stemTaken,
                                   const QString& user, const QString& password,
                                   const db::ServiceProgress& progress) {
    const QString templatePath = companyTemplateFile(folder);
    // The whole backup is held in memory. The buffer is opened read-write because the backup
    // service writes it and each restore attempt reads it.
    QBuffer backup;
    backup.open(QIODevice::ReadWrite);
    try {
        // A server error here is turned into a CompanyFileError so the window can show it as a
        // plain warning.
        db::backupDatabase(templatePath, user, password, backup, progress);
    } catch (const db::DbError& e) {
        fail(QStringLiteral("Boş veri tabanı şablonu sunucudan okunamadı: %1. Firma veri tabanı "
                            "dosyası oluşturulamadı; firma kaydedilmedi.\n\n%2")
                 .arg(templatePath, e.message()));
    }
    try {
        return restoreNewCompanyFile(
            folder, stem, stemTaken, user, password, [&](const QString& path) {
                // Rewound before every attempt: when a name turns out taken, the next restore must
                // read the backup from its first byte again.
                backup.seek(0);
                db::restoreFromDevice(backup, templatePath, path, user, password, progress);
            });
    } catch (const db::DbError& e) {
        fail(QStringLiteral("Firma veri tabanı dosyası sunucuda oluşturulamadı; firma "
                            "kaydedilmedi.\n\n%1")
                 .arg(e.message()));
    }
}

}  // namespace

CreatedCompanyFile createCompanyFile(const QString& folder, const QString& stem,
                                     const std::function<bool(const QString&)>& stemTaken,
                                     const QString& user, const QString& password,
                                     const db::ServiceProgress& progress) {
    // A blank folder would resolve paths against the working directory, so it is refused before
    // anything is made.
    if (folder.trimmed().isEmpty()) {
        fail(QStringLiteral(
            "Veri tabanı klasörü belirtilmemiş (Ayarlar\\Db_Ayar.ini, [DB_YOL] \"Veri Tabani "
            "Yol\"). Firma veri tabanı dosyası oluşturulamadı; firma kaydedilmedi."));
    }
    if (settings::isServerPath(folder))
        return restoreTemplate(folder, stem, stemTaken, user, password, progress);
    return copyTemplate(folder, stem, stemTaken);
}

void takeTemplateMode(const QString& folder, const QString& path) {
    // Permissions are only set on local files, and only when the template exists to copy them
    // from.
    if (settings::isServerPath(folder)) return;
    const QFileInfo templateInfo(companyTemplateFile(folder));
    if (templateInfo.isFile()) QFile::setPermissions(path, templateInfo.permissions());
}

bool companyFileOnServer(const QString& folder, const QString& stem, const QString& user,
                         const QString& password) {
    db::Connection probe;
    probe.setUserName(user);
    probe.setPassword(password);
    // Triggers off, so attaching a candidate file never runs its database triggers.
    probe.setDatabaseTriggers(false);
    try {
        // openFirstFound tries each spelling settings::companyFileNames gives; any successful open
        // means the name is occupied.
        probe.openFirstFound(settings::companyFileNames(folder, stem));
    } catch (const db::DbError& e) {
        // Something lies there unless every spelling is missing: locked, damaged, not a database.
        return !e.isFileMissing();
    }
    probe.close();
    return true;
}

CreatedCompanyFile restoreNewCompanyFile(const QString& folder, const QString& stem,
                                         const std::function<bool(const QString&)>& stemTaken,
                                         const QString& user, const QString& password,
                                         const std::function<void(const QString& path)>& restore) {
    // On a local folder the directory listing in makeCompanyFile already covers existing files, so
    // the server probe runs only for server paths.
    const bool onServer = settings::isServerPath(folder);
    const CreatedCompanyFile file = makeCompanyFile(
        folder, stem,
        [&](const QString& candidate) {
            // A server cannot be listed: every spelling the login looks for must be free.
            return (stemTaken && stemTaken(candidate)) ||
                   (onServer && companyFileOnServer(folder, candidate, user, password));
        },
        [&](const QString&, const QString& path) {
            try {
                restore(path);
            } catch (const db::DbError& e) {
                // Another file has that name (made meanwhile by someone else, or not a
                // database at all): it stays, and the next name is tried.
                if (db::isDatabaseExists(e)) return false;
                // Only "database exists" passes to the next name; every other restore error
                // propagates unchanged.
                throw;
            }
            return true;
        });
    try {
        // A restore keeps the write mode of its backup; the books are kept with forced writes.
        db::setForcedWrites(file.path, user, password, true);
    } catch (const db::DbError& e) {
        // The file was made by this call and is removed so no half-prepared company file stays;
        // the rethrown error keeps its kind with a new message.
        db::removeMadeDatabase(file.path, user, password);
        throw e.withMessage(QStringLiteral("Geri yüklenen veri tabanı hazırlanamadı: %1; dosya "
                                           "silindi.\n\n%2")
                                .arg(QDir::toNativeSeparators(file.path), e.message()));
    }
    takeTemplateMode(folder, file.path);
    return file;
}

CreatedCompanyFile makeCompanyFile(
    const QString& folder, const QString& stem,
    const std::function<bool(const QString&)>& stemTaken,
    const std::function<bool(const QString& stem, const QString& path)>& make) {
    // Names in the folder in any letter case: on Windows "X.FDB" and "x.fdb" are one file,
    // and the login finds a company's file without regard to letter case.
    QSet<QString> taken;
    // A server folder cannot be listed, so taken stays empty there and stemTaken alone decides.
    if (!settings::isServerPath(folder)) {
        const QStringList names =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        for (const QString& name : names) taken.insert(name.toLower());
    }

    for (int n = 1; n <= kMaxSuffix; ++n) {
        // For stem "2025_09_03_07" the candidates run "2025_09_03_07", "2025_09_03_07_2", … up to
        // "2025_09_03_07_999".
        const QString candidate = n == 1 ? stem : stem + QLatin1Char('_') + QString::number(n);
        const QString fileName = candidate + QStringLiteral(".FDB");
        // An existing "x.fdb" blocks the candidate "X.FDB", because both sides are compared in
        // lower case.
        if (taken.contains(fileName.toLower())) continue;
        if (stemTaken && stemTaken(candidate)) continue;
        const QString path = settings::databaseFile(folder, fileName);
        if (make(candidate, path)) return CreatedCompanyFile{candidate, path};
    }
    // Reached after all 999 candidates were skipped or refused by make.
    fail(QStringLiteral("\"%1\" adıyla yeni bir firma veri tabanı dosyası oluşturulamadı: bu ad "
                        "ve ekli biçimleri kullanımda. Biraz sonra yeniden deneyiniz.")
             .arg(stem));
}

// ---------------------------------------------------------------------------------------------

PendingCompanyFileDeletions& PendingCompanyFileDeletions::of(db::Transaction& transaction) {
    // Looking only at direct children finds the one list made for this transaction; the
    // transaction owns it as its QObject parent.
    auto* list =
        transaction.findChild<PendingCompanyFileDeletions*>(QString(), Qt::FindDirectChildrenOnly);
    if (!list) list = new PendingCompanyFileDeletions(transaction);
    return *list;
}

PendingCompanyFileDeletions::PendingCompanyFileDeletions(db::Transaction& transaction)
    : QObject(&transaction), transaction_(transaction) {
    setObjectName(QStringLiteral("PendingCompanyFileDeletions"));
    // Both signals bind the list to its transaction's outcome, whoever commits or rolls back.
    connect(&transaction, &db::Transaction::committed, this,
            &PendingCompanyFileDeletions::committed);
    connect(&transaction, &db::Transaction::rolledBack, this,
            &PendingCompanyFileDeletions::rolledBack);
}

void PendingCompanyFileDeletions::add(const QString& folder, const QString& stem) {
    Entry entry;
    entry.stem = stem;
    try {
        // companyFileNames throws for a stem it refuses; the entry then keeps only the refusal
        // text, and its names stay empty.
        entry.names = settings::companyFileNames(folder, stem);
    } catch (const std::runtime_error& e) {
        entry.refusal = QString::fromUtf8(e.what());
    }
    // Adding the same stem twice keeps one entry, including two refusals of one stem, whose empty
    // name lists compare equal.
    for (const Entry& e : std::as_const(entries_))
        if (e.stem == stem && e.names == entry.names) return;
    entries_.append(entry);
}

void PendingCompanyFileDeletions::committed() {
    // The rows are gone for good. Each file is dropped through the engine; one that is in use
    // or missing stays, and the window that committed says so.
    const QList<Entry> entries = std::exchange(entries_, {});
    const db::Connection& connection = transaction_.connection();
    for (const Entry& entry : entries) {
        // A refused stem gives a note only; no file is looked at.
        if (entry.names.isEmpty()) {
            notes_ << QStringLiteral("Firma kaydı silindi; veri tabanı dosyasına dokunulmadı.\n%1")
                          .arg(entry.refusal);
            continue;
        }
        // Dropping uses the login of the committed connection; an outcome other than Missing or
        // Refused adds no note.
        const db::DropOutcome outcome =
            db::dropDatabaseFile(entry.names, connection.userName(), connection.password());
        if (outcome.result == db::DropResult::Missing) {
            notes_ << QStringLiteral(
                          "Firma kaydı silindi; veri tabanı dosyası bulunamadı, "
                          "silinecek dosya yok: %1\n\n%2")
                          .arg(shown(outcome.file), outcome.reason);
        } else if (outcome.result == db::DropResult::Refused) {
            notes_ << QStringLiteral(
                          "Firma kaydı silindi, ancak veri tabanı dosyası silinemedi: "
                          "%1\nDosya başka bir kullanıcı ya da program tarafından "
                          "kullanılıyor olabilir; dosya yerinde bırakıldı.\n\n%2")
                          .arg(shown(outcome.file), outcome.reason);
        }
    }
}

void PendingCompanyFileDeletions::rolledBack() {
    // The rows come back with the rollback, so their files must stay.
    entries_.clear();
}

}  // namespace lumora::admin
