// DATA_YOL, the name of a company's file: a name is either refused or names a file directly
// inside the database folder, never one elsewhere.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <stdexcept>

#include "core/settings.h"
#include "fuzzcheck.h"

using namespace lumora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const QString stem = fuzzUtf16(in, 64);
    static const QTemporaryDir dir;
    const QString folder = QDir(dir.path()).canonicalPath();

    QString file;
    try {
        file = settings::companyFile(folder, stem);
    } catch (const std::runtime_error& e) {
        FUZZ_CHECK(QString::fromStdString(e.what()).startsWith(u"Firma veri dosyası adı geçersiz"),
                   stem);
        return 0;
    }
    FUZZ_CHECK(file == folder + u'/' + stem + QStringLiteral(".Fdb"),
               stem + QStringLiteral(" -> ") + file);
    const QFileInfo info(file);
    FUZZ_CHECK(info.absolutePath() == folder, stem + QStringLiteral(" -> ") + info.absolutePath());
    FUZZ_CHECK(QDir::cleanPath(file) == file,
               stem + QStringLiteral(" -> ") + QDir::cleanPath(file));
    for (QChar c : stem) FUZZ_CHECK(c.category() != QChar::Other_Control, stem);
    return 0;
}
