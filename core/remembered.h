#pragma once

// The remembered login of Acilis.ini and the keyless 8-to-6-bit regrouping that keeps the
// remembered password from being readable at a glance. It is not encryption: anyone with the
// file and this code can read the password back, which is why the file is readable by its owner
// only and holds no password at all while remembering is off.

#include <QString>
#include <optional>

namespace lumora::remember {

// The 64 characters that stand for the 6-bit values 0..63, in our own order: letters, digits,
// "-" and "_"; no blank, "=", ";", "#" or bracket, so every encoded value survives an INI file.
const QString& alphabet();

// Regroups the 8-bit character codes of text into 6-bit alphabet characters, leftover bits filled
// with zero bits on the right, no padding: n characters give ceil(8n/6). Every character code must
// lie in 0..255; anything else throws std::invalid_argument.
QString encode(const QString& text);

// The reverse of encode. Stops at the first character outside the alphabet and returns what was
// produced up to there; leftover bits at the end are dropped.
QString decode(const QString& text);

// Passwords: the text is first turned into Windows-1254 bytes, so the Turkish letters (ğ ı ş İ Ş
// Ğ and the rest) survive, then encoded. nullopt when a character has no Windows-1254 byte: such
// a password is not remembered.
std::optional<QString> encodePassword(const QString& password);
QString decodePassword(const QString& encoded);

struct RememberedLogin {
    std::optional<bool> remember;  // "True" -> true, "False" -> false, anything else -> nullopt
    QString company;
    QString user;
    QString password;  // already decoded
};

// Section "ACILIS", keys "ANIMSA", "FIRMA", "KULLANICI", "SIFRE". A missing file or key reads as
// empty.
RememberedLogin load(const QString& iniPath);

// remember on: ANIMSA=True, FIRMA, KULLANICI and SIFRE=encodePassword(password) (empty when the
// password cannot be encoded). Off: ANIMSA=False and the three other keys present but empty.
// Other lines of the file are kept. Creates the settings folder when missing; the file is
// readable by its owner only (0600). Throws std::runtime_error (Turkish, naming the path) when
// the file cannot be written.
void save(const QString& iniPath, bool remember, const QString& company, const QString& user,
          const QString& password);

}  // namespace lumora::remember
