#pragma once

// Saving a file the user named (a workbook, a PDF, a picture) in one step: the bytes go to a
// temporary file in the target's folder, which is moved over the target only when every byte
// was written. A failure leaves the target as it was and no temporary file behind. The file is
// readable and writable by its owner only.

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace lumora::savefile {

// The Turkish text of a failed save: "\"<path>\" dosyası kaydedilemedi: <reason> (<detail>)."
QString failureText(const QString& path, const QString& reason, const QString& detail = {});

// Writes the bytes; nullopt when saved, otherwise the failure text (missing folder, a folder
// of that name, a folder that cannot be written, a write cut short such as on a full disk).
std::optional<QString> write(const QString& path, QByteArrayView bytes);

}  // namespace lumora::savefile
