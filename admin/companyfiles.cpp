#include "admin/companyfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "core/formats.h"
#include "core/settings.h"
#include "db/transaction.h"

namespace lumora::admin {

namespace {

// Names tried after the first one: stem_2 ... stem_<kMaxSuffix>.
constexpr int kMaxSuffix = 999;
constexpr qint64 kCopyChunk = 1 << 20;

[[noreturn]] void fail(const QString& message) {
    throw CompanyFileError(message);
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Copies the open source into the new, open target; the target is removed when a read or
// write fails, so no half-made company file is left behind.
void copyInto(QFile& source, QFile& target) {
    QString why;
    while (why.isEmpty()) {
        const QByteArray chunk = source.read(kCopyChunk);
        if (chunk.isEmpty()) {
            if (source.error() != QFileDevice::NoError) why = source.errorString();
            break;
        }
        if (target.write(chunk) != chunk.size()) why = target.errorString();
    }
    if (why.isEmpty() && !target.flush()) why = target.errorString();
    if (why.isEmpty()) {
        target.close();
        if (target.error() == QFileDevice::NoError) return;
        why = target.errorString();
    }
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
    return settings::databaseFile(settings::databaseFile(folder, QStringLiteral("Bos_Data")),
                                  QStringLiteral("DATA.FDB"));
}

CreatedCompanyFile createCompanyFile(const QString& folder, const QString& stem,
                                     const std::function<bool(const QString&)>& stemTaken) {
    if (folder.trimmed().isEmpty()) {
        fail(QStringLiteral(
            "Veri tabanı klasörü belirtilmemiş (Ayarlar\\Db_Ayar.ini, [DB_YOL] \"Veri Tabani "
            "Yol\"). Firma veri tabanı dosyası oluşturulamadı; firma kaydedilmedi."));
    }
    if (settings::isServerPath(folder)) {
        fail(QStringLiteral("Veri tabanı klasörü bir sunucuda: %1. Program sunucudaki bir klasöre "
                            "dosya kopyalayamaz; firma veri tabanı dosyası oluşturulamadı ve firma "
                            "kaydedilmedi. Yeni firmayı, veri tabanı klasörünün bulunduğu "
                            "bilgisayarda çalışan programdan ekleyiniz.")
                 .arg(folder));
    }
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

    return makeCompanyFile(folder, stem, stemTaken, [&](const QString&, const QString& path) {
        QFile target(path);
        // NewOnly: created here and now, or not at all; an existing file is never opened.
        if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(path)) return false;  // made meanwhile by someone else
            fail(QStringLiteral("Firma veri tabanı dosyası oluşturulamadı: %1 (%2). Veri tabanı "
                                "klasörüne yazılabildiğinden emin olunuz; firma kaydedilmedi.")
                     .arg(shown(path), target.errorString()));
        }
        copyInto(source, target);
        return true;
    });
}

CreatedCompanyFile makeCompanyFile(
    const QString& folder, const QString& stem,
    const std::function<bool(const QString&)>& stemTaken,
    const std::function<bool(const QString& stem, const QString& path)>& make) {
    // Names in the folder in any letter case: on Windows "X.FDB" and "x.fdb" are one file,
    // and the login finds a company's file without regard to letter case.
    QSet<QString> taken;
    if (!settings::isServerPath(folder)) {
        const QStringList names =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        for (const QString& name : names) taken.insert(name.toLower());
    }

    for (int n = 1; n <= kMaxSuffix; ++n) {
        const QString candidate = n == 1 ? stem : stem + QLatin1Char('_') + QString::number(n);
        const QString fileName = candidate + QStringLiteral(".FDB");
        if (taken.contains(fileName.toLower())) continue;
        if (stemTaken && stemTaken(candidate)) continue;
        // A server's file names may tell letter case apart: there the file gets the name the
        // login opens (settings::companyFile), which cannot look for other spellings there.
        const QString path = settings::isServerPath(folder)
                                 ? settings::companyFile(folder, candidate)
                                 : settings::databaseFile(folder, fileName);
        if (make(candidate, path)) return CreatedCompanyFile{candidate, path};
    }
    fail(QStringLiteral("\"%1\" adıyla yeni bir firma veri tabanı dosyası oluşturulamadı: bu ad "
                        "ve ekli biçimleri kullanımda. Biraz sonra yeniden deneyiniz.")
             .arg(stem));
}

// ---------------------------------------------------------------------------------------------

PendingCompanyFileDeletions& PendingCompanyFileDeletions::of(db::Transaction& transaction) {
    auto* list =
        transaction.findChild<PendingCompanyFileDeletions*>(QString(), Qt::FindDirectChildrenOnly);
    if (!list) list = new PendingCompanyFileDeletions(transaction);
    return *list;
}

PendingCompanyFileDeletions::PendingCompanyFileDeletions(db::Transaction& transaction)
    : QObject(&transaction) {
    setObjectName(QStringLiteral("PendingCompanyFileDeletions"));
    connect(&transaction, &db::Transaction::committed, this,
            &PendingCompanyFileDeletions::committed);
    connect(&transaction, &db::Transaction::rolledBack, this,
            &PendingCompanyFileDeletions::rolledBack);
}

void PendingCompanyFileDeletions::add(const QString& path) {
    if (!paths_.contains(path)) paths_.append(path);
}

void PendingCompanyFileDeletions::committed() {
    // The rows are gone for good; a file that cannot be removed (missing, in use) stays.
    const QStringList paths = std::exchange(paths_, {});
    for (const QString& path : paths) QFile::remove(path);
}

void PendingCompanyFileDeletions::rolledBack() {
    paths_.clear();
}

}  // namespace lumora::admin
