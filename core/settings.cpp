/*
 * Reads and writes INI settings files and builds the paths of settings and database files. IniFile
 * loads every line of a file in order. For each entry it keeps the section, the key and the value
 * apart from its "key=" prefix, so setValue changes only values and save writes comments, blank
 * lines and unknown keys back as they were. The path functions choose the settings folder, tell
 * server paths ("host:path") from local ones, join folders and file names with the separator the
 * folder already uses, and check and resolve company data file names.
 */
#include "core/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <stdexcept>

#include "core/codepage.h"

namespace lumora::settings {

namespace {

QString decodeLine(const QByteArray& bytes) {
    // Stateless, so each line is judged alone: a file may mix UTF-8 lines with Windows-1254 lines,
    // and a line that is not valid UTF-8 is read byte for byte as Windows-1254.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return fromWindows1254(bytes);
}

bool hasLineBreak(const QString& s) {
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

bool sameName(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// Empty means no override; setProgramDirOverride sets it.
QString& programDirOverride() {
    static QString dir;
    return dir;
}

[[noreturn]] void failWrite(const QString& path, const QString& why) {
    // The Turkish message names the path with native separators; noreturn lets callers go on
    // without an else.
    throw std::runtime_error(QStringLiteral("Ayar dosyası \"%1\" yazılamadı: %2")
                                 .arg(QDir::toNativeSeparators(path), why)
                                 .toStdString());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// IniFile

IniFile::IniFile(const QString& path) : m_path(path) {
    QFile file(path);
    // A missing or unreadable file leaves no lines: every value reads as its default, and save
    // writes only what setValue adds.
    if (!file.open(QIODevice::ReadOnly)) return;
    QByteArray data = file.readAll();
    // A UTF-8 byte order mark is dropped, and save writes none back.
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);

    QList<QByteArray> rawLines = data.split('\n');
    // The empty piece after a final newline is not a line, so repeated saves do not grow a blank
    // line each time.
    if (!rawLines.isEmpty() && rawLines.back().isEmpty()) rawLines.removeLast();

    QString currentSection;
    for (QByteArray raw : rawLines) {
        // LF and CRLF endings both read; save always writes CRLF.
        if (raw.endsWith('\r')) raw.chop(1);
        Line line;
        line.text = decodeLine(raw);
        const QString trimmed = line.text.trimmed();
        // A header's name is the text between "[" and the first "]", trimmed; anything after "]"
        // stays in text but is ignored.
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.contains(QLatin1Char(']'))) {
            line.kind = Line::Kind::Section;
            line.name = trimmed.mid(1, trimmed.indexOf(QLatin1Char(']')) - 1).trimmed();
            currentSection = line.name;
        } else if (!trimmed.startsWith(QLatin1Char(';')) && !trimmed.startsWith(QLatin1Char('#'))) {
            const qsizetype eq = line.text.indexOf(QLatin1Char('='));
            // The key is trimmed; the value is kept raw with its blanks, and value() trims it when
            // read.
            const QString key = eq >= 0 ? line.text.left(eq).trimmed() : QString();
            if (!key.isEmpty()) {
                line.kind = Line::Kind::Entry;
                line.name = key;
                line.value = line.text.mid(eq + 1);
                // Entries before any header get an empty section, which findEntry never matches.
                line.section = currentSection;
                // text keeps "key=" with its original spacing, so save writes text followed by the
                // current value.
                line.text.truncate(eq + 1);
            }
        }
        m_lines.append(line);
    }
}

bool IniFile::exists() const {
    return QFileInfo(m_path).isFile();
}

// Section and key match case-insensitively after trimming. The first match wins, so later lines
// with a repeated key are neither read nor changed.
qsizetype IniFile::findEntry(const QString& section, const QString& key) const {
    const QString wantedSection = section.trimmed();
    const QString wantedKey = key.trimmed();
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line& l = m_lines[i];
        if (l.kind == Line::Kind::Entry && !l.section.isEmpty() &&
            sameName(l.section, wantedSection) && sameName(l.name, wantedKey)) {
            return i;
        }
    }
    return -1;
}

QString IniFile::value(const QString& section, const QString& key, const QString& def) const {
    const qsizetype i = findEntry(section, key);
    // Blanks around a value do not count, as when Windows reads an INI file.
    return i >= 0 ? m_lines[i].value.trimmed() : def;
}

bool IniFile::contains(const QString& section, const QString& key) const {
    return findEntry(section, key) >= 0;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    // Refuses names that would read back as something else: a "]" ends the header early, "="
    // splits the key, a leading ";" or "#" makes a comment, a leading "[" makes a header, and a
    // line break starts a new line.
    if (sectionName.isEmpty() || hasLineBreak(section) || sectionName.contains(QLatin1Char(']'))) {
        throw std::invalid_argument("INI bölüm adı geçersiz: " + section.toStdString());
    }
    if (keyName.isEmpty() || hasLineBreak(key) || keyName.contains(QLatin1Char('=')) ||
        keyName.startsWith(QLatin1Char(';')) || keyName.startsWith(QLatin1Char('#')) ||
        keyName.startsWith(QLatin1Char('['))) {
        throw std::invalid_argument("INI anahtar adı geçersiz: " + key.toStdString());
    }
    if (hasLineBreak(value)) {
        throw std::invalid_argument("INI değeri satır sonu içeremez: " + keyName.toStdString());
    }

    const qsizetype existing = findEntry(sectionName, keyName);
    if (existing >= 0) {
        // An existing line keeps its spelling and spacing; only the value changes.
        m_lines[existing].value = value;
        return;
    }

    Line entry;
    entry.kind = Line::Kind::Entry;
    entry.name = keyName;
    entry.value = value;
    entry.text = keyName + QLatin1Char('=');

    // After the last entry of the first section of that name (or right after its header).
    qsizetype insertAt = -1;
    bool inSection = false;
    // Once inside the section, the scan stops at the next header. Comment or blank lines after the
    // last entry stay after the new one: "[A]", "x=1", ";c" gets the new entry at index 2, before
    // ";c".
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line& l = m_lines[i];
        if (l.kind == Line::Kind::Section) {
            if (inSection) break;
            if (sameName(l.name, sectionName)) {
                inSection = true;
                // The file's spelling of the section name is kept.
                entry.section = l.name;
                insertAt = i + 1;
            }
        } else if (inSection && l.kind == Line::Kind::Entry) {
            insertAt = i + 1;
        }
    }
    // With no such section, a header and the entry go at the end of the file.
    if (insertAt < 0) {
        Line header;
        header.kind = Line::Kind::Section;
        header.name = sectionName;
        header.text = QLatin1Char('[') + sectionName + QLatin1Char(']');
        m_lines.append(header);
        entry.section = sectionName;
        insertAt = m_lines.size();
    }
    m_lines.insert(insertAt, entry);
}

void IniFile::save(bool ownerOnly) const {
    QString text;
    for (const Line& l : m_lines) {
        text += l.text;
        // Headers and other lines carry their whole text; entries add the value after their "key="
        // prefix.
        if (l.kind == Line::Kind::Entry) text += l.value;
        text += QLatin1String("\r\n");
    }

    const QFileInfo info(m_path);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(info.absolutePath())) {
        failWrite(m_path, QStringLiteral("\"%1\" klasörü oluşturulamadı.")
                              .arg(QDir::toNativeSeparators(info.absolutePath())));
    }

    QSaveFile file(m_path);
    // A folder that cannot take a new file while the file itself is writable (a read-only
    // "Ayarlar" holding a writable Acilis.ini) is written in place.
    file.setDirectWriteFallback(true);
    // Unbuffered: a write that the disk cuts short shows in its count. Buffered, the last
    // bytes would be written at commit, which does not notice when that fails.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        failWrite(m_path, file.errorString());
    // Permissions are set before any byte is written.
    if (ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString why = file.errorString();
        // cancelWriting makes QSaveFile discard the unfinished write, leaving the target as it
        // was.
        file.cancelWriting();
        failWrite(m_path, why);
    }
    // Always UTF-8 without a byte order mark, whatever the file was read in; decodeLine reads it
    // back as UTF-8.
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        failWrite(m_path, why);
    }
    if (!file.commit()) failWrite(m_path, file.errorString());
}

// ---------------------------------------------------------------------------------------------
// Windows-1254

QString fromWindows1254(const QByteArray& bytes) {
    return codepage::fromWindows1254(bytes);
}

std::optional<QByteArray> toWindows1254(const QString& text) {
    return codepage::toWindows1254(text);
}

// ---------------------------------------------------------------------------------------------
// Paths

QString programDir() {
    // An override wins; without a QCoreApplication, as in tools or tests, the current folder
    // stands in.
    if (!programDirOverride().isEmpty()) return programDirOverride();
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void setProgramDirOverride(const QString& dir) {
    programDirOverride() = dir;
}

QString userSettingsDir() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Used when the platform reports no config location.
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/velmor-lumora/Ayarlar");
}

QString settingsDir() {
    const QString beside = programDir() + QStringLiteral("/Ayarlar");
    // An override, or an existing settings folder beside the program, wins without further checks.
    if (!programDirOverride().isEmpty() || QFileInfo(beside).isDir()) return beside;
    // An installed program's folder (/usr/bin, /opt/…/bin) is shared by every user and is
    // not the place for one user's settings, even when the user could write to it.
    const bool installed =
        QFileInfo(programDir() + QStringLiteral("/../share/velmor-lumora")).isDir();
    const QFileInfo folder(programDir());
    if (installed || !folder.isDir() || !folder.isWritable()) return userSettingsDir();
    return beside;
}

QString dbSettingsPath() {
    return settingsDir() + QStringLiteral("/Db_Ayar.ini");
}

QString rememberedLoginPath() {
    return settingsDir() + QStringLiteral("/Acilis.ini");
}

DbSettings readDbSettings(const QString& iniPath) {
    const IniFile ini(iniPath);
    const QString section = QStringLiteral("DB_YOL");
    DbSettings s;
    s.folder = ini.value(section, QStringLiteral("Veri Tabani Yol"));
    // A default applies only when the key is missing; a key that is present but empty reads as
    // empty.
    s.user = ini.value(section, QStringLiteral("Kullanici"), QStringLiteral("SYSDBA"));
    s.password = ini.value(section, QStringLiteral("Sifre"), QStringLiteral("plumtrove"));
    return s;
}

bool isServerPath(const QString& folder) {
    // A URL form always counts as a server path.
    if (folder.contains(QLatin1String("://"))) return true;
    const qsizetype colon = folder.indexOf(QLatin1Char(':'));
    // No colon, or one in first place, means a local path.
    if (colon <= 0) return false;
    if (colon == 1 && folder[0].isLetter()) return false;  // "C:\Data"
    const QStringView host = QStringView(folder).left(colon);
    // A host, optionally "/port" or "/service": never a path of its own.
    if (host.contains(QLatin1Char('\\'))) return false;
    // "srv:/data" and "srv/3050:/data" are server paths; "/mnt/a:b" and "./x:y" are not.
    const QChar first = host.front();
    return first != QLatin1Char('/') && first != QLatin1Char('.');
}

namespace {

// The part of a folder after its server prefix ("host:"), if any.
QStringView localPart(const QString& folder) {
    if (!isServerPath(folder)) return folder;
    if (folder.contains(QLatin1String("://"))) {
        const qsizetype start = folder.indexOf(QLatin1String("://")) + 3;
        const qsizetype slash = folder.indexOf(QLatin1Char('/'), start);
        return slash < 0 ? QStringView() : QStringView(folder).mid(slash);
    }
    return QStringView(folder).mid(folder.indexOf(QLatin1Char(':')) + 1);
}

bool isDriveOnly(QStringView path) {
    return path.size() == 2 && path[0].isLetter() && path[1] == QLatin1Char(':');
}

}  // namespace

QString databaseFile(const QString& folder, const QString& fileName) {
    // An empty folder gives a name rooted with a backslash.
    if (folder.isEmpty()) return QLatin1Char('\\') + fileName;
    // A trailing separator is used as it stands.
    if (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'))) {
        return folder + fileName;
    }
    const QStringView path = localPart(folder);
    const qsizetype lastBack = path.lastIndexOf(QLatin1Char('\\'));
    const qsizetype lastSlash = path.lastIndexOf(QLatin1Char('/'));
    QChar sep;
    if (lastBack >= 0 || lastSlash >= 0) {
        // The last separator of the local part decides: "C:\Data" gives "C:\Data\X.Fdb", and
        // "srv:/data" gives "srv:/data/X.Fdb".
        sep = lastBack > lastSlash ? QLatin1Char('\\') : QLatin1Char('/');
    } else {
        // With no separator, a bare drive gets a backslash ("srv:C:" gives "srv:C:\X.Fdb") and
        // anything else a slash.
        sep = isDriveOnly(path) ? QLatin1Char('\\') : QLatin1Char('/');
    }
    return folder + sep + fileName;
}

void checkCompanyStem(const QString& stem) {
    // The name must be non-blank, with no separator, colon or "..", so the file stays in the
    // folder.
    bool plain = !stem.trimmed().isEmpty() && !stem.contains(QLatin1Char('/')) &&
                 !stem.contains(QLatin1Char('\\')) && !stem.contains(QLatin1Char(':')) &&
                 !stem.contains(QLatin1String(".."));
    // Control characters of every range: C0, DEL and C1 (U+0080..U+009F, which an editor
    // saving Windows-1254 text as Latin-1 can leave behind).
    for (QChar c : stem) {
        if (c.category() == QChar::Other_Control) plain = false;
    }
    if (!plain) {
        // Control characters are shown as U+FFFD: a NUL would end the message early.
        QString shown = stem;
        for (QChar& c : shown) {
            if (c.category() == QChar::Other_Control) c = QChar::ReplacementCharacter;
        }
        throw std::runtime_error(
            QStringLiteral("Firma veri dosyası adı geçersiz: \"%1\". Ad boş olamaz; \"/\", \"\\\", "
                           "\":\", \"..\" ve denetim karakterleri içeremez.")
                .arg(shown)
                .toStdString());
    }
    // The registry (FIRMA.FDB) and the template's name (DATA.FDB) are never a company's file,
    // in any letter case: a company row naming one must not lead to it.
    for (const QString& reserved : {QStringLiteral("FIRMA"), QStringLiteral("DATA")}) {
        // The comparison is case-insensitive but untrimmed: "firma" is refused, "FIRMA2" is not.
        if (sameName(stem, reserved)) {
            throw std::runtime_error(
                QStringLiteral("Firma veri dosyası adı geçersiz: \"%1\". Bu ad firmalar veri "
                               "tabanına ya da boş firma şablonuna aittir.")
                    .arg(stem)
                    .toStdString());
        }
    }
}

QString companyFile(const QString& folder, const QString& stem) {
    checkCompanyStem(stem);
    const QString preferred = stem + QStringLiteral(".Fdb");
    // Empty and server folders are not listed, so the preferred spelling is used as it stands.
    if (folder.isEmpty() || isServerPath(folder)) return databaseFile(folder, preferred);

    const QDir dir(folder);
    // A missing or unreadable folder lists nothing, and the preferred spelling is returned.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QString chosen;
    int rank = 0;  // 3: exactly stem + ".Fdb", 2: the stem as given, 1: any letter case
    for (const QString& name : names) {
        if (!sameName(name, preferred)) continue;
        // With stem "Acme", "ACME.FDB" ranks 1, "Acme.fdb" 2 and "Acme.Fdb" 3. The highest rank
        // present wins, and among equal ranks the first in name order.
        const int r = name == preferred ? 3 : name.startsWith(stem) ? 2 : 1;
        if (r > rank) {
            rank = r;
            chosen = name;
        }
    }
    return databaseFile(folder, chosen.isEmpty() ? preferred : chosen);
}

const QStringList& companyFileExtensions() {
    static const QStringList forms = {QStringLiteral(".Fdb"), QStringLiteral(".FDB"),
                                      QStringLiteral(".fdb")};
    return forms;
}

QStringList companyFileNames(const QString& folder, const QString& stem) {
    // A local or empty folder resolves to one spelling. A server folder cannot be listed, so it
    // gets one candidate per extension, in companyFileExtensions order.
    if (folder.isEmpty() || !isServerPath(folder)) return {companyFile(folder, stem)};
    checkCompanyStem(stem);
    QStringList names;
    for (const QString& extension : companyFileExtensions())
        names << databaseFile(folder, stem + extension);
    return names;
}

}  // namespace lumora::settings
