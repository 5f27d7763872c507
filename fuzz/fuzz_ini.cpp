// The INI reader and writer on any bytes: writing a file back keeps every value the program
// reads from it, a file once written is written again byte for byte, and a value that
// setValue takes reads back as set.

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <stdexcept>

#include "core/settings.h"
#include "fuzzcheck.h"

using namespace lumora;

namespace {

QString pathOf(const char* name) {
    static const QTemporaryDir dir;
    return dir.filePath(QString::fromLatin1(name));
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(bytes);
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes as IniFile writes them back.
QByteArray rewritten(const QString& path, const QByteArray& bytes) {
    writeBytes(path, bytes);
    settings::IniFile(path).save();
    return readBytes(path);
}

QString describe(const QString& path, const QString& section, const QString& key) {
    const settings::DbSettings s = settings::readDbSettings(path);
    return QStringLiteral("[%1] [%2] [%3] [%4]")
        .arg(s.folder, s.user, s.password, settings::IniFile(path).value(section, key));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const QString section = fuzzUtf8(in, 12);
    const QString key = fuzzUtf8(in, 12);
    const QString value = fuzzUtf8(in, 24);
    const std::string raw = in.ConsumeRemainingBytesAsString();
    const QByteArray bytes(raw.data(), qsizetype(raw.size()));

    const QString original = pathOf("original.ini");
    const QString copy = pathOf("copy.ini");
    writeBytes(original, bytes);
    const QString read = describe(original, section, key);

    const QByteArray once = rewritten(copy, bytes);
    FUZZ_CHECK(describe(copy, section, key) == read, QString::fromLatin1(bytes.toHex()) + u' ' +
                                                         read + QStringLiteral(" -> ") +
                                                         describe(copy, section, key));
    FUZZ_CHECK(rewritten(copy, once) == once, QString::fromLatin1(bytes.toHex()));

    // A value set and saved reads back as set (blanks around it aside).
    writeBytes(copy, bytes);
    settings::IniFile ini(copy);
    try {
        ini.setValue(section, key, value);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    ini.save();
    FUZZ_CHECK(settings::IniFile(copy).value(section, key) == value.trimmed(),
               QString::fromLatin1(bytes.toHex()) + QStringLiteral(" [") + section +
                   QStringLiteral("] [") + key + QStringLiteral("] [") + value +
                   QStringLiteral("] -> [") + settings::IniFile(copy).value(section, key) + u']');
    return 0;
}
