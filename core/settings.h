#pragma once

// The two settings files of the "Ayarlar" folder beside the executable, the INI text they are
// written in, and the database file names built from the database folder.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumora::settings {

// Plain key=value INI text as a person writes it: sections "[NAME]", keys that may hold blanks
// ("Veri Tabani Yol"), comment lines starting with ";" or "#". A value is the text after the
// first "=" of its line exactly as it stands (backslashes, "host:path", Turkish letters, blanks,
// further "="); only the line break is not part of it. Keys are taken without the blanks around
// them. Section and key lookup ignore letter case, as Windows INI files do; values keep theirs.
// When a key occurs twice, the first one counts.
//
// Lines are read as UTF-8 (a leading byte-order mark is skipped); a line that is not valid UTF-8
// is read as Windows-1254, the code page Turkish Windows editors save in. A missing or unreadable
// file reads as empty, so every value is its default.
class IniFile {
public:
    explicit IniFile(const QString& path);

    const QString& path() const { return m_path; }
    bool exists() const;  // whether the file is on disk now
    QString value(const QString& section, const QString& key, const QString& def = {}) const;
    bool contains(const QString& section, const QString& key) const;

    // Changes the value in memory; the key keeps its place (and spelling) when present, otherwise
    // it is added at the end of its section, the section at the end of the file. Throws
    // std::invalid_argument for a line break in any argument, an empty key, "=" in a key or "]"
    // in a section name: such text cannot be written back as INI.
    void setValue(const QString& section, const QString& key, const QString& value);

    // Writes the whole file as UTF-8 with CRLF line ends, keeping every other line as it was read
    // (sections, keys, comments). Creates the parent folder if missing. ownerOnly: file mode 0600
    // where the platform has modes. The file is replaced in one step (QSaveFile), so a failed
    // write never leaves half a file. Throws std::runtime_error with a Turkish message naming
    // the path when it cannot write.
    void save(bool ownerOnly = false) const;

private:
    struct Line {
        enum class Kind { Other, Section, Entry };
        Kind kind = Kind::Other;
        QString text;     // the line as read; for an Entry only up to and including its "="
        QString name;     // Section: its name; Entry: its key
        QString value;    // Entry: its value
        QString section;  // Entry: the section it belongs to ("" before the first section)
    };

    qsizetype findEntry(const QString& section, const QString& key) const;

    QString m_path;
    QList<Line> m_lines;
};

// Windows-1254 (Turkish) single-byte code page. Bytes that code page leaves undefined map to the
// control characters of the same number, as Windows does, so every byte has one character and back.
QString fromWindows1254(const QByteArray& bytes);
// nullopt when a character has no Windows-1254 byte.
std::optional<QByteArray> toWindows1254(const QString& text);

QString programDir();                            // folder of the executable, unless overridden
void setProgramDirOverride(const QString& dir);  // tests and the setup program; "" clears it

// The "Ayarlar" folder the program reads and writes its settings in:
// - programDir() + "/Ayarlar" when the program folder was given (setProgramDirOverride), when
//   that folder already exists (a copy kept in a folder of its own, as on Windows), or when the
//   program folder is writable and is not an installed program's folder;
// - otherwise, for an installed program (one with "../share/velmor-lumora" beside its folder)
//   or a program folder that cannot be written, "velmor-lumora/Ayarlar" in the user's
//   configuration folder ($XDG_CONFIG_HOME, else ~/.config).
QString settingsDir();
QString userSettingsDir();      // the second form above, whatever the program folder
QString dbSettingsPath();       // settingsDir() + "/Db_Ayar.ini"
QString rememberedLoginPath();  // settingsDir() + "/Acilis.ini"

struct DbSettings {
    QString folder;
    QString user;
    QString password;
};

// Section "DB_YOL" of Db_Ayar.ini: "Veri Tabani Yol" (default ""), "Kullanici" (default
// "SYSDBA"), "Sifre" (default "plumtrove"). A missing file or key gives the default. The folder
// is taken without blanks around it (no folder begins or ends with one); user and password are
// taken exactly.
DbSettings readDbSettings(const QString& iniPath);

// Whether a database folder names a Firebird server ("host:/path", "host:C:\path",
// "host/3051:/path", "inet://host/path") rather than a local folder ("/data", "C:\Data",
// "\\server\share", "data").
bool isServerPath(const QString& folder);

// The database folder joined with a file name. The folder may be written with "\" (Windows), with
// "/", or as a server path; the separator the folder itself uses is kept, a folder ending in a
// separator gets no second one, and a folder without any separator gets "\" after a Windows drive
// ("C:") and "/" otherwise. An empty folder gives "\" + fileName, as a missing "Veri Tabani Yol"
// always did: the root of the current drive on Windows and a name that normally does not exist
// elsewhere, so opening it fails and the error names "\FIRMA.FDB".
QString databaseFile(const QString& folder, const QString& fileName);

// Throws std::runtime_error with a Turkish message unless `stem` is a plain file stem that may
// name a company's file. Refused: a stem that is empty or blank, or holds "/", "\", ":", "..",
// or a control character, and the names of the registry ("FIRMA") and of the template ("DATA")
// in any letter case. No path is ever built from a refused stem.
void checkCompanyStem(const QString& stem);

// The company database file for a DATA_YOL stem: databaseFile(folder, stem + ".Fdb"), for a stem
// checkCompanyStem accepts. In a local folder holding a file whose name equals stem + ".fdb"
// without regard to letter case, that file's own name is used (".FDB" and ".Fdb" name one file,
// as on Windows); when several differ only in case, the one spelled stem + ".Fdb" wins, then one
// spelled with the stem as given, then the first in name order.
QString companyFile(const QString& folder, const QString& stem);

// The spellings of a company file's extension a server is asked for, in this order: a server
// cannot be listed and may tell letter case apart (Linux), and files keep the name they were
// made with (".FDB" by the setup program and the program itself, ".Fdb" by earlier ones).
const QStringList& companyFileExtensions();

// Every name under which a company's file is looked for, in order: in a local folder the one
// companyFile finds; on a server stem + each of companyFileExtensions(). Checks the stem first.
QStringList companyFileNames(const QString& folder, const QString& stem);

}  // namespace lumora::settings
