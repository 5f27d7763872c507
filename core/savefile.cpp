#include "core/savefile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace lumora::savefile {

QString failureText(const QString& path, const QString& reason, const QString& detail) {
    QString text = QStringLiteral("\"%1\" dosyası kaydedilemedi: %2")
                       .arg(QDir::toNativeSeparators(path), reason);
    if (!detail.isEmpty()) text += QStringLiteral(" (%1)").arg(detail);
    return text + QLatin1Char('.');
}

std::optional<QString> write(const QString& path, QByteArrayView bytes) {
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        return failureText(path, QStringLiteral("klasör bulunamadı"),
                           QDir::toNativeSeparators(info.absolutePath()));
    if (info.isDir()) return failureText(path, QStringLiteral("bu adda bir klasör var"));

    QSaveFile file(path);
    // Unbuffered, so a disk that fills shows in the count written: the tail a buffer still
    // holds is written at commit, which does not notice a failure there.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failureText(path, QStringLiteral("klasöre yazılamıyor"), file.errorString());
    // What the program saves holds the books: readable by its owner only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.commit()) {
        const QString detail = file.errorString();
        file.cancelWriting();
        return failureText(path, QStringLiteral("dosya yazılırken hata oluştu, disk dolu olabilir"),
                           detail);
    }
    return std::nullopt;
}

}  // namespace lumora::savefile
