/*
 * Keeps the remembered login in the ACILIS section of an INI file through settings::IniFile. A
 * password becomes Windows-1254 bytes, each byte a character 0..255, and encode regroups these
 * into six-bit alphabet characters; decodePassword runs the steps backwards. save writes all four
 * keys and saves the file for its owner only.
 */
#include "core/remembered.h"

#include <cstdint>
#include <stdexcept>

#include "core/settings.h"

namespace lumora::remember {

namespace {

const QString kSection = QStringLiteral("ACILIS");
const QString kRemember = QStringLiteral("ANIMSA");
const QString kCompany = QStringLiteral("FIRMA");
const QString kUser = QStringLiteral("KULLANICI");
const QString kPassword = QStringLiteral("SIFRE");

}  // namespace

const QString& alphabet() {
    static const QString table =
        QStringLiteral("15RUBLhiTWZQ3scAm8nMGDez7YlfO2atNoPySjp_b9IEvV4q-HKFx0Cgduk6XrJw");
    return table;
}

QString encode(const QString& text) {
    const QString& table = alphabet();
    QString out;
    out.reserve((text.size() * 8 + 5) / 6);
    uint32_t acc = 0;  // never holds more than 13 bits
    int bits = 0;
    for (QChar c : text) {
        const char16_t code = c.unicode();
        if (code > 0xFF) {
            throw std::invalid_argument("encode: character code above 255");
        }
        // Appends eight bits below the leftover ones, emits each complete six-bit group from the
        // top, and keeps only the remainder.
        acc = (acc << 8) | code;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += table[acc >> bits];
            acc &= (1u << bits) - 1;
        }
    }
    // Zero-fills the last partial group on the right. "A" (0x41) gives alphabet index 16 (0x41 >>
    // 2) and then 16 again, from the leftover bits 01 shifted left by four.
    if (bits > 0) out += table[acc << (6 - bits)];
    return out;
}

QString decode(const QString& text) {
    const QString& table = alphabet();
    QString out;
    out.reserve(text.size() * 6 / 8);
    uint32_t acc = 0;  // never holds more than 13 bits
    int bits = 0;
    for (QChar c : text) {
        const qsizetype pos = table.indexOf(c);
        // Characters after an unknown one are ignored, even those in the alphabet.
        if (pos < 0) break;
        acc = (acc << 6) | static_cast<uint32_t>(pos);
        bits += 6;
        // Each 6-bit step completes at most one byte. Indices 16, 16 make 1040, whose top eight of
        // twelve bits are 65, "A"; the four zero bits left over are dropped.
        if (bits >= 8) {
            bits -= 8;
            out += QChar(static_cast<char16_t>((acc >> bits) & 0xFF));
            acc &= (1u << bits) - 1;
        }
    }
    return out;
}

std::optional<QString> encodePassword(const QString& password) {
    const std::optional<QByteArray> bytes = settings::toWindows1254(password);
    if (!bytes) return std::nullopt;
    // fromLatin1 turns each byte into a character 0..255, so encode never throws here.
    return encode(QString::fromLatin1(*bytes));
}

QString decodePassword(const QString& encoded) {
    return settings::fromWindows1254(decode(encoded).toLatin1());
}

RememberedLogin load(const QString& iniPath) {
    const settings::IniFile ini(iniPath);
    RememberedLogin login;
    const QString flag = ini.value(kSection, kRemember);
    // Any other text, or a missing key, leaves remember unset.
    if (flag == QLatin1String("True")) {
        login.remember = true;
    } else if (flag == QLatin1String("False")) {
        login.remember = false;
    }
    login.company = ini.value(kSection, kCompany);
    login.user = ini.value(kSection, kUser);
    login.password = decodePassword(ini.value(kSection, kPassword));
    return login;
}

void save(const QString& iniPath, bool remember, const QString& company, const QString& user,
          const QString& password) {
    settings::IniFile ini(iniPath);
    if (remember) {
        ini.setValue(kSection, kRemember, QStringLiteral("True"));
        ini.setValue(kSection, kCompany, company);
        ini.setValue(kSection, kUser, user);
        // A password with a character outside Windows-1254 is stored empty instead of failing the
        // save.
        ini.setValue(kSection, kPassword, encodePassword(password).value_or(QString()));
    } else {
        ini.setValue(kSection, kRemember, QStringLiteral("False"));
        ini.setValue(kSection, kCompany, QString());
        ini.setValue(kSection, kUser, QString());
        ini.setValue(kSection, kPassword, QString());
    }
    ini.save(/*ownerOnly=*/true);
}

}  // namespace lumora::remember
