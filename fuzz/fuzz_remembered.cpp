// The remembered login: any text decodes without harm, every password with a Windows-1254
// byte for each letter comes back as typed, and what is saved to Acilis.ini loads again.

#include <QTemporaryDir>
#include <cstdint>
#include <stdexcept>

#include "core/remembered.h"
#include "fuzzcheck.h"

using namespace lumora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const QString company = fuzzUtf8(in, 16);
    const QString user = fuzzUtf8(in, 16);
    const QString password = fuzzUtf16(in, 32);
    const QString encodedText = fuzzUtf16(in, 64);

    // Decoding stops at the first character outside the alphabet: six bits per character.
    const QString decoded = remember::decode(encodedText);
    FUZZ_CHECK(decoded.size() <= encodedText.size() * 6 / 8, encodedText);
    for (QChar c : decoded) FUZZ_CHECK(c.unicode() <= 0xFF, encodedText);
    (void)remember::decodePassword(encodedText);

    const std::optional<QString> encoded = remember::encodePassword(password);
    if (encoded) {
        for (QChar c : *encoded) FUZZ_CHECK(remember::alphabet().contains(c), password);
        FUZZ_CHECK(remember::decodePassword(*encoded) == password, password);
    }

    static const QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Ayarlar/Acilis.ini"));
    try {
        remember::save(file, true, company, user, password);
    } catch (const std::invalid_argument&) {
        // Only a line break cannot be written to an INI line.
        const QString all = company + user;
        FUZZ_CHECK(all.contains(u'\n') || all.contains(u'\r'), company + u' ' + user);
        return 0;
    }
    const remember::RememberedLogin login = remember::load(file);
    FUZZ_CHECK(login.remember == true, company);
    FUZZ_CHECK(login.company == company.trimmed(), company);
    FUZZ_CHECK(login.user == user.trimmed(), user);
    FUZZ_CHECK(login.password == (encoded ? password : QString()), password);
    return 0;
}
