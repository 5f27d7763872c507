// The settings files of the "Ayarlar" folder: the INI text they are written in, Db_Ayar.ini and the
// database file names built from it (the names refused: in tst_hostile.cpp), and the remembered
// login of Acilis.ini with its password encoding.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <stdexcept>

#include "core/remembered.h"
#include "core/settings.h"
#include "support/filesizelimit.h"

using namespace lumora;

namespace {

// Creates any missing parent folders first, so tests can place files such as "Ayarlar/Acilis.ini"
// inside a fresh temporary folder. If a QVERIFY or QCOMPARE fails here, it returns only from this
// helper: the calling test carries on but is still marked failed.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Returns an empty array both for a missing file and for an empty one, so a caller comparing
// against QByteArray() cannot tell the two cases apart.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Mode 0600: read and write for the owner, nothing for anyone else.
bool isOwnerOnly(const QString& path) {
    // The owner execute bit must be off too, and every group and other bit must be clear; each
    // caller checks this only on Unix builds.
    const QFileDevice::Permissions p = QFile::permissions(path);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    return p.testFlag(QFileDevice::ReadOwner) && p.testFlag(QFileDevice::WriteOwner) &&
           !p.testFlag(QFileDevice::ExeOwner) && !(p & others);
}

// Builds the expected encoding from alphabet indexes, so rows give six-bit values and stay right
// whatever characters the alphabet holds.
QString fromPositions(const QList<int>& positions) {
    QString s;
    for (int p : positions) s += remember::alphabet().at(p);
    return s;
}

// Holds every code from 0 through 255 once, in rising order and with NUL included, giving a string
// 256 characters long.
QString allCodes() {
    QString s;
    for (int c = 0; c < 256; ++c) s += QChar(c);
    return s;
}

// A Db_Ayar.ini as a person might keep it: a comment, blanks, Turkish letters (UTF-8, as this
// source file is), CRLF, a BOM.
const QByteArray kSampleIni =
    "\xEF\xBB\xBF; Velmor Lumora veri tabanı ayarları\r\n"
    "[DB_YOL]\r\n"
    "Veri Tabani Yol=C:\\Program Files\\Velmor\\Data\\\r\n"
    "Kullanici=SYSDBA\r\n"
    "Sifre=a=b==c\r\n"
    "\r\n"
    "[Sunucu]\r\n"
    "Yol=server:C:\\Veri\\Lumora\r\n"
    "Yol2 = srv/3051:/var/lib/firebird/data  \r\n"
    "Türkçe=Şirket Ğİ ığüşöç\r\n"
    "Boş=\r\n"
    "  Girintili Anahtar  =değer\r\n"
    "#Gizli=yorum\r\n";

}  // namespace

// Each private slot runs as a test function. A slot ending in "_data" supplies the rows for the
// slot of the same name, and cleanup runs after every function.
class TestRemembered : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every test function. It resets the program folder override so that
    // a settingsPaths failure, which returns before its own reset, does not leave later tests
    // reading settings from "/opt/velmor".
    void cleanup();

    // Password encoding.
    void alphabetIsFitForIni();
    void encodePositions_data();
    void encodePositions();
    void encodedLength();
    void roundTripEverySingleCode();
    void roundTripAllCodesInOneText();
    void decodeStopsAtForeignCharacter_data();
    void decodeStopsAtForeignCharacter();
    void encodeRefusesWideCharacters();
    void windows1254Table();
    void passwordRoundTrip_data();
    void passwordRoundTrip();
    void unrepresentablePassword_data();
    void unrepresentablePassword();

    // INI files.
    void iniRead_data();
    void iniRead();
    void iniMissingFile();
    void iniWindows1254Lines();
    void iniSaveKeepsOtherLines();
    void iniSaveCreatesFolderOwnerOnly();
    void iniSaveFailureNamesPath();
    void iniSetValueRefusals_data();
    void iniSetValueRefusals();

    // Db_Ayar.ini and database file names.
    void dbSettings();
    void settingsPaths();
    void isServerPath_data();
    void isServerPath();
    void databaseFile_data();
    void databaseFile();
    void companyFileFindsRealName_data();
    void companyFileFindsRealName();

    // Acilis.ini.
    void load_data();
    void load();
    void saveOn();
    void saveOff();
    void saveUnrepresentablePassword();
    void saveKeepsOtherLines();
    void saveFailure();
    void saveIntoReadOnlyFolder();
    void saveOnFullDisk();
};

void TestRemembered::cleanup() {
    settings::setProgramDirOverride(QString());
}

// ---------------------------------------------------------------------------------------------
// Password encoding

void TestRemembered::alphabetIsFitForIni() {
    const QString& a = remember::alphabet();
    QCOMPARE(a.size(), 64);
    QSet<QChar> seen;
    int punctuation = 0;
    for (QChar c : a) {
        QVERIFY2(!seen.contains(c), "characters must be distinct");
        seen.insert(c);
        QVERIFY(c.unicode() > 0x20 && c.unicode() < 0x7F);
        // Rules out the characters an INI reader treats as section brackets, key/value separator
        // or comment start, along with other bracket kinds, so an encoded password can stand as a
        // plain value.
        QVERIFY(!QStringLiteral("=;[](){}<>#").contains(c));
        if (!c.isLetterOrNumber()) ++punctuation;
    }
    // The range check limits every character to printable ASCII without the blank. ASCII has 26 +
    // 26 + 10 = 62 letters and digits, so 64 distinct characters with exactly 2 punctuation marks
    // means every ASCII letter and digit is used.
    QCOMPARE(punctuation, 2);
}

void TestRemembered::encodePositions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("positions");
    QTest::newRow("empty") << "" << QList<int>{};
    // Bits are taken most significant first, six at a time, and zeros pad the last group. "a" is
    // 0x61 = 01100001, which gives 011000 = 24, then 01 padded to 010000 = 16.
    QTest::newRow("a") << "a" << QList<int>{24, 16};
    // "ab" = 01100001 01100010 splits into 011000, 010110 and 0010 padded to 001000, giving 24,
    // 22, 8. Adding "c" fills the third group exactly, so "abc" needs four characters and no
    // padding.
    QTest::newRow("ab") << "ab" << QList<int>{24, 22, 8};
    QTest::newRow("abc") << "abc" << QList<int>{24, 22, 9, 35};
    QTest::newRow("abcd") << "abcd" << QList<int>{24, 22, 9, 35, 25, 0};
    // 0xFF 0x00 = 11111111 00000000 splits into 111111 = 63, 110000 = 48 and 0000 padded to 000000
    // = 0. A NUL code is encoded like any other.
    QTest::newRow("code 255, code 0") << QString(QChar(0xFF)) + QChar(0) << QList<int>{63, 48, 0};
}

void TestRemembered::encodePositions() {
    QFETCH(QString, text);
    QFETCH(QList<int>, positions);
    QCOMPARE(remember::encode(text), fromPositions(positions));
}

void TestRemembered::encodedLength() {
    for (int n = 0; n <= 12; ++n) {
        const QString text(n, QChar(0xA7));
        // Output length is eight bits per input character, rounded up to whole six-bit groups. n =
        // 1 gives 13 / 6 = 2, n = 3 gives 29 / 6 = 4 and n = 4 gives 37 / 6 = 6. The repeated code
        // lies above 127, showing that such codes count eight bits as well.
        QCOMPARE(remember::encode(text).size(), (8 * n + 5) / 6);
    }
}

void TestRemembered::roundTripEverySingleCode() {
    for (int code = 0; code < 256; ++code) {
        const QString one(QChar(static_cast<char16_t>(code)));
        const QString encoded = remember::encode(one);
        // One code is eight bits, which always takes two characters: six bits, then two bits
        // padded with four zeros.
        QCOMPARE(encoded.size(), 2);
        QCOMPARE(remember::decode(encoded), one);
    }
}

void TestRemembered::roundTripAllCodesInOneText() {
    QString text = allCodes();
    QString reversed = text;
    std::reverse(reversed.begin(), reversed.end());
    // The text is 256 = 3·85 + 1 codes long and text + reversed is 512 = 3·170 + 2, so both padded
    // endings are covered. Reversing also moves each code to other positions within its three-byte
    // group.
    for (const QString& t : {text, reversed, text + reversed}) {
        const QString encoded = remember::encode(t);
        // Every output character must come from the alphabet, which is what lets encoded text
        // stand as an INI value.
        for (QChar c : encoded) QVERIFY(remember::alphabet().contains(c));
        QCOMPARE(remember::decode(encoded), t);
    }
}

void TestRemembered::decodeStopsAtForeignCharacter_data() {
    QTest::addColumn<QString>("foreign");
    QTest::newRow("equals sign") << "=";
    QTest::newRow("blank") << " ";
    QTest::newRow("asterisk") << "*";
    QTest::newRow("Turkish letter") << QStringLiteral("ğ");
    QTest::newRow("plus") << "+";
}

void TestRemembered::decodeStopsAtForeignCharacter() {
    QFETCH(QString, foreign);
    // Each row must be a character outside the alphabet, otherwise decoding would not stop and the
    // expectations below would fail. Decoding empty text gives empty text.
    QVERIFY(!remember::alphabet().contains(foreign));
    QCOMPARE(remember::decode(QString()), QString());

    const QString encoded = remember::encode(QStringLiteral("secret"));
    // "secret" is 6 × 8 = 48 bits, which is exactly 8 six-bit characters with no padding.
    QCOMPARE(encoded.size(), 8);
    // Four characters carry three whole bytes; everything after the foreign one is ignored.
    QCOMPARE(remember::decode(encoded.left(4) + foreign + encoded.mid(4)), QStringLiteral("sec"));
    // Three characters carry only 18 bits: two whole bytes, "se", plus two bits that are dropped
    // rather than left as a partial byte.
    QCOMPARE(remember::decode(encoded.left(3) + foreign + encoded.mid(3)), QStringLiteral("se"));
    // A foreign character at the start leaves nothing to decode, so the result is empty text
    // rather than an error.
    QCOMPARE(remember::decode(foreign + encoded), QString());
}

void TestRemembered::encodeRefusesWideCharacters() {
    // encode takes only codes up to 0xFF. 'ş' lies above that, so a text mixing it with ASCII
    // throws, and no partial result is returned.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, remember::encode(QStringLiteral("aş")));
    // 0x100 is the smallest code refused.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, remember::encode(QString(QChar(0x100))));
}

void TestRemembered::windows1254Table() {
    QByteArray bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    const QString text = settings::fromWindows1254(bytes);
    // Every byte decodes to exactly one character and encodes back to the same byte, so over all
    // 256 bytes the two functions undo each other.
    QCOMPARE(text.size(), 256);
    QCOMPARE(settings::toWindows1254(text), std::optional<QByteArray>(bytes));

    QCOMPARE(settings::fromWindows1254("\xD0\xDD\xDE\xF0\xFD\xFE"), QStringLiteral("ĞİŞğış"));
    QCOMPARE(settings::fromWindows1254("\xC7\xD6\xDC\xE7\xF6\xFC"), QStringLiteral("ÇÖÜçöü"));
    QCOMPARE(settings::fromWindows1254("\x80\x8A\x9F"), QStringLiteral("€ŠŸ"));
    // Bytes 0x81 and 0x9D come back as the code points of the same number, which keeps the full
    // round trip above complete.
    QCOMPARE(settings::fromWindows1254("\x81\x9D"), QString(QChar(0x81)) + QChar(0x9D));
}

void TestRemembered::passwordRoundTrip_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("empty") << "";
    QTest::newRow("ASCII") << "Gizli123";
    QTest::newRow("Turkish lower") << QStringLiteral("ğüşıöç");
    QTest::newRow("Turkish upper") << QStringLiteral("ĞÜŞİÖÇ");
    QTest::newRow("symbols") << QStringLiteral("€ !\"§$%&/()=?;[]");
    QTest::newRow("blanks at ends") << "  iki boşluk  ";
}

void TestRemembered::passwordRoundTrip() {
    QFETCH(QString, password);
    // Turkish letters and € lie above code 255, which encode refuses, yet encodePassword accepts
    // them, so they become single-byte codes before encoding. The row with blanks at the ends
    // checks that nothing is trimmed.
    const std::optional<QString> encoded = remember::encodePassword(password);
    QVERIFY(encoded.has_value());
    for (QChar c : *encoded) QVERIFY(remember::alphabet().contains(c));
    QCOMPARE(remember::decodePassword(*encoded), password);
}

void TestRemembered::unrepresentablePassword_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("Greek") << QStringLiteral("şifreω");
    QTest::newRow("CJK") << QStringLiteral("日本");
    QTest::newRow("Latin extended") << QStringLiteral("Ā");
    QTest::newRow("emoji") << QStringLiteral("a😀");
}

void TestRemembered::unrepresentablePassword() {
    QFETCH(QString, password);
    // Characters with no single-byte code give nullopt instead of the exception encode throws.
    // "a😀" shows that one such character refuses the whole password.
    QCOMPARE(remember::encodePassword(password), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// INI files

void TestRemembered::iniRead_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("expected");  // the default "-" when not present

    auto row = [](const char* name, const QString& section, const QString& key, bool present,
                  const QString& expected) {
        // Every row reads the same sample file; "-" is passed as the default, so a missing key is
        // told apart from an empty value.
        QTest::newRow(name) << section << key << present << expected;
    };
    const QString folder = QStringLiteral("C:\\Program Files\\Velmor\\Data\\");
    // Backslashes, including a trailing one, come through as written, with no escape processing.
    row("backslashes, trailing backslash", "DB_YOL", "Veri Tabani Yol", true, folder);
    row("letter case of section and key ignored", "db_yol", "VERI TABANI YOL", true, folder);
    // Only the first '=' splits key from value; the rest stay in the value.
    row("= inside value", "DB_YOL", "Sifre", true, "a=b==c");
    row("host:C:\\path", "Sunucu", "Yol", true, "server:C:\\Veri\\Lumora");
    row("blanks around a value dropped", "Sunucu", "Yol2", true, "srv/3051:/var/lib/firebird/data");
    row("Turkish key and value", "Sunucu", QStringLiteral("Türkçe"), true,
        QStringLiteral("Şirket Ğİ ığüşöç"));
    // An empty value counts as present and returns "", not the default.
    row("empty value is not the default", "Sunucu", QStringLiteral("Boş"), true, "");
    row("key with blanks around", "Sunucu", "Girintili Anahtar", true, QStringLiteral("değer"));
    row("missing key", "DB_YOL", "Yok", false, "-");
    // "Yol" exists only under Sunucu, so each lookup is limited to its own section.
    row("key of another section", "DB_YOL", "Yol", false, "-");
    row("missing section", "YOK", "Kullanici", false, "-");
    // A line starting with '#' is a comment, like the leading ';' line of the sample.
    row("comment line is no key", "Sunucu", "#Gizli", false, "-");
}

void TestRemembered::iniRead() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(bool, present);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath("Db_Ayar.ini");
    writeBytes(path, kSampleIni);
    const settings::IniFile ini(path);
    QVERIFY(ini.exists());
    QCOMPARE(ini.value(section, key, QStringLiteral("-")), expected);
    // contains is checked next to value, because an empty value must still be reported as present.
    QCOMPARE(ini.contains(section, key), present);
}

void TestRemembered::iniMissingFile() {
    QTemporaryDir dir;
    // The Ayarlar folder does not exist either. Without a default, value falls back to an empty
    // string; with one, it returns the default.
    const settings::IniFile ini(dir.filePath("Ayarlar/Yok.ini"));
    QVERIFY(!ini.exists());
    QCOMPARE(ini.value("DB_YOL", "Veri Tabani Yol"), QString());
    QCOMPARE(ini.value("DB_YOL", "Kullanici", "SYSDBA"), QStringLiteral("SYSDBA"));
    QVERIFY(!ini.contains("DB_YOL", "Kullanici"));
}

void TestRemembered::iniWindows1254Lines() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Db_Ayar.ini");
    // One line saved by a Turkish Windows editor, one in UTF-8, LF line ends, no BOM.
    writeBytes(path,
               "[DB_YOL]\n"
               "Veri Tabani Yol=D:\\\xDE"
               "irket\\Veri \xF0\xFD\xFE\xDD\n"
               "Sifre=\xC5\x9F"
               "ifre\n");
    // The path line holds bytes that are not valid UTF-8 and are read as Windows-1254, while the
    // Sifre line is UTF-8. Both read back correctly, so the encoding is chosen line by line, not
    // once for the whole file.
    const settings::IniFile ini(path);
    QCOMPARE(ini.value("DB_YOL", "Veri Tabani Yol"), QStringLiteral("D:\\Şirket\\Veri ğışİ"));
    QCOMPARE(ini.value("DB_YOL", "Sifre"), QStringLiteral("şifre"));
}

void TestRemembered::iniSaveKeepsOtherLines() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Db_Ayar.ini");
    writeBytes(path, kSampleIni);

    settings::IniFile ini(path);
    // Section and key match without regard to letter case, but the spelling already in the file is
    // kept, as the "Kullanici=LUMORA" check below shows.
    ini.setValue("db_yol", "KULLANICI", QStringLiteral("LUMORA"));  // existing key, other case
    // The value is written as given, blanks included, and is trimmed only when read back.
    ini.setValue("DB_YOL", "Rol", QStringLiteral(" x=y\\z "));      // new key, existing section
    ini.setValue("Yeni Bölüm", "Anahtar Adı", QStringLiteral("Çağrı"));  // new section
    ini.save();

    const settings::IniFile back(path);
    QCOMPARE(back.value("DB_YOL", "Kullanici"), QStringLiteral("LUMORA"));
    QCOMPARE(back.value("DB_YOL", "Rol"), QStringLiteral("x=y\\z"));  // blanks around dropped
    QCOMPARE(back.value("Yeni Bölüm", "Anahtar Adı"), QStringLiteral("Çağrı"));
    // The new Rol key went only into DB_YOL.
    QCOMPARE(back.value("Sunucu", "Rol", "-"), QStringLiteral("-"));
    // Everything else reads as before.
    writeBytes(dir.filePath("original.ini"), kSampleIni);
    // The unchanged sample is read through a second file with a different default, "+" against
    // "-", so a key lost from both files fails the comparison instead of matching on defaults.
    const settings::IniFile before(dir.filePath("original.ini"));
    for (const auto& [section, key] :
         QList<std::pair<QString, QString>>{{"DB_YOL", "Veri Tabani Yol"},
                                            {"DB_YOL", "Sifre"},
                                            {"Sunucu", "Yol"},
                                            {"Sunucu", "Yol2"},
                                            {"Sunucu", QStringLiteral("Türkçe")},
                                            {"Sunucu", QStringLiteral("Boş")},
                                            {"Sunucu", "Girintili Anahtar"}}) {
        QCOMPARE(back.value(section, key, "-"), before.value(section, key, "+"));
    }

    const QString text = QString::fromUtf8(readBytes(path));
    QVERIFY(text.startsWith(QStringLiteral("; Velmor Lumora veri tabanı ayarları\r\n")));
    QVERIFY(text.contains(QStringLiteral("\r\nKullanici=LUMORA\r\n")));  // spelling kept
    // A new key goes after the last key of its section, before the blank line that separates it
    // from [Sunucu].
    QVERIFY(text.contains(QStringLiteral("Sifre=a=b==c\r\nRol= x=y\\z \r\n\r\n[Sunucu]")));
    // Untouched lines keep their own spacing around the key, even though lookups ignore it.
    QVERIFY(text.contains(QStringLiteral("  Girintili Anahtar  =değer\r\n")));
    QVERIFY(text.contains(QStringLiteral("#Gizli=yorum\r\n")));
    // A new section is added at the end of the file, with a header line of its own.
    QVERIFY(text.endsWith(QStringLiteral("[Yeni Bölüm]\r\nAnahtar Adı=Çağrı\r\n")));
    // Equal counts of "\r\n" and '\n' show that every line end, old or new, is written as CRLF.
    QCOMPARE(text.count(QStringLiteral("\r\n")), text.count(QLatin1Char('\n')));  // CRLF only
}

void TestRemembered::iniSaveCreatesFolderOwnerOnly() {
    QTemporaryDir dir;
    // Two folder levels are missing, and save creates both.
    const QString path = dir.filePath("Program/Ayarlar/Test.ini");
    settings::IniFile ini(path);
    ini.setValue("A", "b", "c");
    ini.save(/*ownerOnly=*/true);
    QVERIFY(ini.exists());
    // A new file holds just the section header and the key, each line ending in CRLF.
    QCOMPARE(readBytes(path), QByteArray("[A]\r\nb=c\r\n"));
#ifdef Q_OS_UNIX
    QVERIFY(isOwnerOnly(path));
#endif
}

void TestRemembered::iniSaveFailureNamesPath() {
    QTemporaryDir dir;
    // A plain file named "engel" stands where a folder is needed, so the folders on the path
    // cannot be created.
    writeBytes(dir.filePath("engel"), "bir dosya, klasör değil");
    const QString path = dir.filePath("engel/Ayarlar/Acilis.ini");
    settings::IniFile ini(path);
    ini.setValue("ACILIS", "ANIMSA", "True");
    try {
        ini.save();
        QFAIL("save into a folder that is a file must throw");
    } catch (const std::runtime_error& e) {
        const QString message = QString::fromUtf8(e.what());
        // The message names the path with native separators, so on Windows it holds backslashes,
        // and it carries the Turkish wording checked next.
        QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("yazılamadı")), qPrintable(message));
    }
    // A failed save leaves no file behind.
    QVERIFY(!QFileInfo::exists(path));
}

// Each row holds something that could not be read back as the same section, key and value: a line
// break, a key of blanks only, '=' or a leading ';' in a key, an empty section, or ']' in a
// section.
void TestRemembered::iniSetValueRefusals_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("line break in value") << "A"
                                         << "b"
                                         << "bir\nki";
    QTest::newRow("carriage return in value") << "A"
                                              << "b"
                                              << "bir\rki";
    QTest::newRow("empty key") << "A"
                               << " "
                               << "x";
    QTest::newRow("= in key") << "A"
                              << "b=c"
                              << "x";
    QTest::newRow("comment key") << "A"
                                 << ";b"
                                 << "x";
    QTest::newRow("empty section") << ""
                                   << "b"
                                   << "x";
    QTest::newRow("] in section") << "A]"
                                  << "b"
                                  << "x";
    QTest::newRow("line break in section") << "A\nB"
                                           << "b"
                                           << "x";
}

void TestRemembered::iniSetValueRefusals() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QTemporaryDir dir;
    settings::IniFile ini(dir.filePath("x.ini"));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ini.setValue(section, key, value));
    // A refused setValue stores nothing, so a later save writes no bytes. readBytes gives an empty
    // array whether the file is empty or was never written.
    ini.save();
    QCOMPARE(readBytes(dir.filePath("x.ini")), QByteArray());
}

// ---------------------------------------------------------------------------------------------
// Db_Ayar.ini and database file names

void TestRemembered::dbSettings() {
    QTemporaryDir dir;
    // With no file, the folder is empty and the user and password take fixed defaults.
    const settings::DbSettings missing = settings::readDbSettings(dir.filePath("yok.ini"));
    QCOMPARE(missing.folder, QString());
    QCOMPARE(missing.user, QStringLiteral("SYSDBA"));
    QCOMPARE(missing.password, QStringLiteral("plumtrove"));

    const QString full = dir.filePath("full.ini");
    writeBytes(full, kSampleIni);
    const settings::DbSettings s = settings::readDbSettings(full);
    QCOMPARE(s.folder, QStringLiteral("C:\\Program Files\\Velmor\\Data\\"));
    QCOMPARE(s.user, QStringLiteral("SYSDBA"));
    QCOMPARE(s.password, QStringLiteral("a=b==c"));

    const QString folderOnly = dir.filePath("folder.ini");
    // This file sets only folder and password, with blanks around '=' and the values and LF line
    // ends. The user falls back to the default, and the other two come back trimmed.
    writeBytes(folderOnly, "[DB_YOL]\nVeri Tabani Yol = srv:/data/lumora \nSifre= g z \n");
    const settings::DbSettings f = settings::readDbSettings(folderOnly);
    QCOMPARE(f.folder, QStringLiteral("srv:/data/lumora"));
    QCOMPARE(f.user, QStringLiteral("SYSDBA"));
    QCOMPARE(f.password, QStringLiteral("g z"));  // blanks around a value do not count
}

void TestRemembered::settingsPaths() {
    // The override replaces the program folder for every derived path: Ayarlar sits under it, and
    // Db_Ayar.ini and Acilis.ini sit inside Ayarlar, all joined with '/'.
    settings::setProgramDirOverride(QStringLiteral("/opt/velmor"));
    QCOMPARE(settings::programDir(), QStringLiteral("/opt/velmor"));
    QCOMPARE(settings::settingsDir(), QStringLiteral("/opt/velmor/Ayarlar"));
    QCOMPARE(settings::dbSettingsPath(), QStringLiteral("/opt/velmor/Ayarlar/Db_Ayar.ini"));
    QCOMPARE(settings::rememberedLoginPath(), QStringLiteral("/opt/velmor/Ayarlar/Acilis.ini"));
    // An empty override sets programDir back to the application's own folder.
    settings::setProgramDirOverride(QString());
    QCOMPARE(settings::programDir(), QCoreApplication::applicationDirPath());
}

void TestRemembered::isServerPath_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("server");
    // Text before a colon that names a host, optionally with "/port", marks a path on a database
    // server, and so does a URL scheme.
    QTest::newRow("host and POSIX path") << "srv:/data" << true;
    QTest::newRow("host and Windows path") << "server:C:\\Data" << true;
    QTest::newRow("host with port") << "srv/3051:/data" << true;
    QTest::newRow("IP address") << "192.168.1.5:D:\\Veri" << true;
    QTest::newRow("URL") << "inet://srv/data" << true;
    // A colon after a single letter is read as a drive, and a colon after a leading "/" or "./" as
    // part of a local path. UNC shares and empty text count as local too.
    QTest::newRow("Windows drive") << "C:\\Data" << false;
    QTest::newRow("drive only") << "D:" << false;
    QTest::newRow("POSIX folder") << "/var/lib/lumora" << false;
    QTest::newRow("POSIX folder with colon") << "/var/a:b" << false;
    QTest::newRow("relative with colon") << "./a:b" << false;
    QTest::newRow("UNC share") << "\\\\nas\\share" << false;
    QTest::newRow("relative") << "data" << false;
    QTest::newRow("empty") << "" << false;
}

void TestRemembered::isServerPath() {
    QFETCH(QString, folder);
    QFETCH(bool, server);
    QCOMPARE(settings::isServerPath(folder), server);
}

// The joining separator follows the last separator already in the folder, and a trailing one is
// not doubled. With no separator, a bare drive (with or without a server prefix) and the empty
// folder get '\', while plain relative text gets '/'.
void TestRemembered::databaseFile_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Windows folder") << "C:\\Data"
                                    << "C:\\Data\\FIRMA.FDB";
    QTest::newRow("Windows folder, trailing \\") << "C:\\Data\\"
                                                 << "C:\\Data\\FIRMA.FDB";
    QTest::newRow("POSIX folder") << "/var/data"
                                  << "/var/data/FIRMA.FDB";
    QTest::newRow("POSIX folder, trailing /") << "/var/data/"
                                              << "/var/data/FIRMA.FDB";
    QTest::newRow("server, Windows path") << "server:C:\\Data"
                                          << "server:C:\\Data\\FIRMA.FDB";
    QTest::newRow("server, POSIX path") << "server:/data"
                                        << "server:/data/FIRMA.FDB";
    QTest::newRow("server with port") << "srv/3051:/db"
                                      << "srv/3051:/db/FIRMA.FDB";
    QTest::newRow("server, drive only") << "server:C:"
                                        << "server:C:\\FIRMA.FDB";
    QTest::newRow("drive only") << "C:"
                                << "C:\\FIRMA.FDB";
    QTest::newRow("UNC share") << "\\\\nas\\share"
                               << "\\\\nas\\share\\FIRMA.FDB";
    // '/' comes last here, so '/' is used even though the folder starts Windows-style.
    QTest::newRow("mixed, last separator counts") << "C:\\a/b"
                                                  << "C:\\a/b/FIRMA.FDB";
    QTest::newRow("relative") << "data"
                              << "data/FIRMA.FDB";
    QTest::newRow("URL") << "inet://srv/data"
                         << "inet://srv/data/FIRMA.FDB";
    // An empty folder gives a name rooted at '\'.
    QTest::newRow("empty folder") << ""
                                  << "\\FIRMA.FDB";
}

void TestRemembered::databaseFile() {
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(settings::databaseFile(folder, QStringLiteral("FIRMA.FDB")), expected);
}

// When nothing matches, the stem gets ".Fdb". Otherwise an existing file named stem plus ".fdb",
// in any letter case, is returned with its own spelling.
void TestRemembered::companyFileFindsRealName_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("expected");  // file name within the folder
    QTest::newRow("no file yet") << QStringList{} << "2024_10_11_12"
                                 << "2024_10_11_12.Fdb";
    QTest::newRow("upper-case extension") << QStringList{"2024_10_11_12.FDB"} << "2024_10_11_12"
                                          << "2024_10_11_12.FDB";
    QTest::newRow("stem in other case") << QStringList{"firma1.fdb"} << "FIRMA1"
                                        << "firma1.fdb";
    // Among several case variants, the one spelled exactly as stem + ".Fdb" is chosen.
    QTest::newRow("exact spelling wins") << QStringList{"x.FDB", "x.Fdb", "X.fdb"} << "x"
                                         << "x.Fdb";
    // Without that exact spelling, a file whose stem is spelled as given wins over one whose stem
    // differs in case.
    QTest::newRow("stem as given wins") << QStringList{"X.FDB", "x.FDB"} << "x"
                                        << "x.FDB";
    // Only the exact stem followed by the extension matches; longer stems, extra suffixes and
    // other extensions are passed over.
    QTest::newRow("other files ignored") << QStringList{"x.fdb.bak", "xx.Fdb", "x.gdb"} << "x"
                                         << "x.Fdb";
}

void TestRemembered::companyFileFindsRealName() {
    QFETCH(QStringList, files);
    QFETCH(QString, stem);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    for (const QString& f : files) writeBytes(dir.filePath(f), "x");
    // The folder is given with and without a trailing '/', and both times the result joins with a
    // single '/'.
    QCOMPARE(settings::companyFile(dir.path(), stem), dir.path() + QLatin1Char('/') + expected);
    QCOMPARE(settings::companyFile(dir.path() + QLatin1Char('/'), stem),
             dir.path() + QLatin1Char('/') + expected);
}

// ---------------------------------------------------------------------------------------------
// Acilis.ini

void TestRemembered::load_data() {
    QTest::addColumn<QByteArray>("content");  // empty: no file
    QTest::addColumn<int>("remember");        // -1: not set, 0: false, 1: true
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");

    // The alphabet is ASCII only, so toLatin1 turns the encoded text into file bytes unchanged.
    const QByteArray secret = remember::encodePassword(QStringLiteral("Şifre1")).value().toLatin1();
    QTest::newRow("no file") << QByteArray() << -1 << ""
                             << ""
                             << "";
    QTest::newRow("remembered")
        << QByteArray("[ACILIS]\r\nANIMSA=True\r\nFIRMA=F01\r\nKULLANICI=ali\r\nSIFRE=" + secret +
                      "\r\n")
        << 1 << "F01"
        << "ali" << QStringLiteral("Şifre1");
    QTest::newRow("off") << QByteArray("[ACILIS]\nANIMSA=False\nFIRMA=\nKULLANICI=\nSIFRE=\n") << 0
                         << ""
                         << ""
                         << "";
    // Only "True" and "False" spelled exactly set remember: "true" leaves it unset, but company,
    // user and password are still read.
    QTest::newRow("other letter case still fills the boxes")
        << QByteArray("[ACILIS]\nANIMSA=true\nFIRMA=F01\nKULLANICI=ali\nSIFRE=" + secret + "\n")
        << -1 << "F01"
        << "ali" << QStringLiteral("Şifre1");
    // Blanks and a tab around keys and values are trimmed before matching and decoding.
    QTest::newRow("hand-edited blanks around values")
        << QByteArray("[ACILIS]\nANIMSA=True \nFIRMA= DEMO\n KULLANICI = ali\t\nSIFRE= " + secret +
                      " \n")
        << 1 << "DEMO"
        << "ali" << QStringLiteral("Şifre1");
    // Without an ANIMSA key, remember stays unset while the keys present are still read.
    QTest::newRow("no ANIMSA key") << QByteArray("[ACILIS]\nFIRMA=F02\n") << -1 << "F02"
                                   << ""
                                   << "";
    // '*' lies outside the alphabet, so decoding stops after four characters: 24 bits, or three
    // whole bytes, which gives "Şif".
    QTest::newRow("password cut at foreign character")
        << QByteArray("[ACILIS]\nANIMSA=True\nSIFRE=" + secret.left(4) + "*" + secret.mid(4) + "\n")
        << 1 << ""
        << "" << QStringLiteral("Şif");
}

void TestRemembered::load() {
    QFETCH(QByteArray, content);
    QFETCH(int, remember);
    QFETCH(QString, company);
    QFETCH(QString, user);
    QFETCH(QString, password);

    QTemporaryDir dir;
    const QString path = dir.filePath("Ayarlar/Acilis.ini");
    // An empty content writes no file, so neither the file nor the Ayarlar folder exists.
    if (!content.isEmpty()) writeBytes(path, content);
    const remember::RememberedLogin login = remember::load(path);
    QCOMPARE(login.remember.has_value(), remember >= 0);
    // The row's -1 means nullopt; 0 and 1 are compared only when a value is set.
    if (login.remember) QCOMPARE(*login.remember, remember == 1);
    QCOMPARE(login.company, company);
    QCOMPARE(login.user, user);
    QCOMPARE(login.password, password);
}

void TestRemembered::saveOn() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Ayarlar/Acilis.ini");  // the folder does not exist yet
    remember::save(path, true, QStringLiteral("FİRMA 1"), QStringLiteral("ayşe"),
                   QStringLiteral("gizliŞifre"));

    const remember::RememberedLogin login = remember::load(path);
    QCOMPARE(login.remember, std::optional<bool>(true));
    QCOMPARE(login.company, QStringLiteral("FİRMA 1"));
    QCOMPARE(login.user, QStringLiteral("ayşe"));
    QCOMPARE(login.password, QStringLiteral("gizliŞifre"));

    const QString text = QString::fromUtf8(readBytes(path));
    QVERIFY(text.contains(QStringLiteral("ANIMSA=True\r\n")));
    QVERIFY(text.contains(QStringLiteral("SIFRE=") +
                          remember::encodePassword(QStringLiteral("gizliŞifre")).value()));
    // The password appears only in encoded form: the plain word "gizli" is found nowhere in the
    // file.
    QVERIFY(!text.contains(QStringLiteral("gizli")));
#ifdef Q_OS_UNIX
    QVERIFY(isOwnerOnly(path));
#endif
}

void TestRemembered::saveOff() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Ayarlar/Acilis.ini");
    remember::save(path, true, "F01", "ali", "gizli");
    const QString encoded = remember::encodePassword("gizli").value();
    QVERIFY(QString::fromUtf8(readBytes(path)).contains(encoded));

    // Turning remembering off empties company, user and password in the file, even though they are
    // passed in, and load reads them back empty.
    remember::save(path, false, "F01", "ali", "gizli");
    const QString text = QString::fromUtf8(readBytes(path));
    QCOMPARE(text,
             QStringLiteral("[ACILIS]\r\nANIMSA=False\r\nFIRMA=\r\nKULLANICI=\r\nSIFRE=\r\n"));

    const remember::RememberedLogin login = remember::load(path);
    QCOMPARE(login.remember, std::optional<bool>(false));
    QCOMPARE(login.company, QString());
    QCOMPARE(login.user, QString());
    QCOMPARE(login.password, QString());
#ifdef Q_OS_UNIX
    QVERIFY(isOwnerOnly(path));
#endif
}

void TestRemembered::saveUnrepresentablePassword() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Acilis.ini");
    // A password with no single-byte code does not make save fail: the other keys are written, and
    // SIFRE is present with an empty value.
    remember::save(path, true, "F01", "ali", QStringLiteral("şifreω"));
    const settings::IniFile ini(path);
    QCOMPARE(ini.value("ACILIS", "ANIMSA"), QStringLiteral("True"));
    QCOMPARE(ini.value("ACILIS", "FIRMA"), QStringLiteral("F01"));
    QCOMPARE(ini.value("ACILIS", "KULLANICI"), QStringLiteral("ali"));
    QVERIFY(ini.contains("ACILIS", "SIFRE"));
    QCOMPARE(ini.value("ACILIS", "SIFRE", "-"), QString());
}

void TestRemembered::saveKeepsOtherLines() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Acilis.ini");
    // Starts from a hand-written file with a comment, a lower-case "animsa" key, an extra key and
    // a second section, all with LF line ends.
    writeBytes(path, "; elle yazıldı\n[ACILIS]\nanimsa=False\nEK=1\n[BASKA]\nA=b\n");
    remember::save(path, true, "F01", "ali", "x");
    const QString text = QString::fromUtf8(readBytes(path));
    // The existing "animsa" line keeps its spelling and takes the new value, the comment and EK
    // stay in place, and every line end becomes CRLF.
    QVERIFY(
        text.startsWith(QStringLiteral("; elle yazıldı\r\n[ACILIS]\r\nanimsa=True\r\nEK=1\r\n")));
    // Keys that save adds come before [BASKA], which stays at the end unchanged.
    QVERIFY(text.endsWith(QStringLiteral("[BASKA]\r\nA=b\r\n")));
    QCOMPARE(remember::load(path).user, QStringLiteral("ali"));
}

void TestRemembered::saveFailure() {
    QTemporaryDir dir;
    // A file named Ayarlar stands where the folder must be, so save throws instead of failing
    // quietly.
    writeBytes(dir.filePath("Ayarlar"), "a file where the folder should be");
    const QString path = dir.filePath("Ayarlar/Acilis.ini");
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, remember::save(path, true, "F01", "ali", "x"));
}

// A read-only settings folder whose Acilis.ini is writable: the file is written in place.
void TestRemembered::saveIntoReadOnlyFolder() {
    QTemporaryDir dir;
    const QString folder = dir.filePath("Ayarlar");
    const QString path = folder + "/Acilis.ini";
    writeBytes(path, "[ACILIS]\r\nANIMSA=False\r\n");
    // Only read and search are left, not write, so no new file can be created in the folder.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile probe(folder + "/probe");
    // If the probe can still be created, this user ignores the permission, as root does. Write
    // access is restored before skipping so QTemporaryDir can remove the folder.
    if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QSKIP("this user can write into a read-only folder (root)");
    }
    // This succeeds only if save can write Acilis.ini without creating any new file beside it.
    remember::save(path, true, QStringLiteral("F01"), QStringLiteral("ali"), QStringLiteral("x"));
    // Write access returns before the comparison: a failing QCOMPARE returns at once and would
    // otherwise leave a folder QTemporaryDir cannot empty.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(remember::load(path).company, QStringLiteral("F01"));
}

// A disk that fills while the file is written: the save fails and the earlier file stays as it
// was, with nothing else left in the folder (a small file must not be committed cut short).
void TestRemembered::saveOnFullDisk() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Acilis.ini");
    const QByteArray earlier = "[ACILIS]\r\nANIMSA=False\r\n";
    writeBytes(path, earlier);
    {
        // The limit lasts only for this block, so the checks below read the file without it.
        const test::FileSizeLimit limit(16);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 remember::save(path, true, QStringLiteral("F01"),
                                                QStringLiteral("ali"), QStringLiteral("x")));
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The earlier bytes are unchanged, so the failed save did not replace the file with a
    // shortened one.
    QCOMPARE(f.readAll(), earlier);
    // Listing hidden files as well shows that no partial or temporary file was left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Acilis.ini"});
}

// Runs the tests with a QCoreApplication and no GUI application, which is enough for
// applicationDirPath in settingsPaths.
QTEST_GUILESS_MAIN(TestRemembered)
#include "tst_remembered.moc"
