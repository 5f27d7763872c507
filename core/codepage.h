#pragma once

// The Windows-1254 (Turkish) single-byte code page: what data files written by Turkish Windows
// programs hold in their text columns, and what the settings files of such installations are
// saved in. Bytes that the code page leaves undefined (0x81, 0x8D..0x90, 0x9D, 0x9E) map to the
// control characters of the same number, as Windows does, so every byte has exactly one
// character and back.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

namespace lumora::codepage {

QString fromWindows1254(const char* bytes, qsizetype size);
inline QString fromWindows1254(const QByteArray& bytes) {
    return fromWindows1254(bytes.constData(), bytes.size());
}

// Writes the UTF-8 form of Windows-1254 bytes to `out`, which has room for three bytes for each
// (the longest form); returns the bytes written.
size_t windows1254ToUtf8(const unsigned char* bytes, size_t size, unsigned char* out);

// Index of the first character of text that has no Windows-1254 byte, or -1 when every one has.
qsizetype firstNotInWindows1254(const QString& text);

// nullopt when a character has no Windows-1254 byte.
std::optional<QByteArray> toWindows1254(const QString& text);

}  // namespace lumora::codepage
