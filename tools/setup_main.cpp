// velmor-lumora-setup: makes a working database folder (registry, empty company template,
// a demo company with three months of records) and the program's Db_Ayar.ini.

#include <sodium.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/password.h"
#include "core/settings.h"
#include "data/datamodules.h"
#include "data/schema.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "db/error.h"
#include "db/script.h"
#include "db/transaction.h"
#include "tools/demodata.h"

namespace lumora::setup {
namespace {

// Registry, template and demo names. run and upgradeTemplate look these up ignoring letter case.
const QString kRegistryFile = QStringLiteral("FIRMA.FDB");
const QString kTemplateFolder = QStringLiteral("Bos_Data");
const QString kTemplateFile = QStringLiteral("DATA.FDB");
const QString kDemoCode = QStringLiteral("DEMO");
const QString kDemoTitle = QStringLiteral("Demo Ticaret Ltd. Şti.");
const QString kAdminFullName = QStringLiteral("Sistem Yöneticisi");

// Process exit codes. AlreadyThere means an existing database file was found and nothing was
// touched.
enum ExitCode { Ok = 0, BadArguments = 1, AlreadyThere = 2, Failed = 3 };

// Flushes after each write so that stdout and stderr text appears in the order it was printed.
void print(FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

QString usage() {
    return QStringLiteral(
        "Kullanım: velmor-lumora-setup KLASÖR [--admin-user AD]\n"
        "                              [--admin-password-file DOSYA | --admin-password ŞİFRE]\n"
        "                              [--program-dir KLASÖR]\n"
        "          velmor-lumora-setup --upgrade KLASÖR\n"
        "\n"
        "KLASÖR içinde yeni bir veritabanı klasörü hazırlar: FIRMA.FDB (firmalar ve\n"
        "kullanıcılar), Bos_Data/DATA.FDB (boş firma şablonu) ve örnek verili DEMO.FDB.\n"
        "Klasör yoksa açılır; içinde bu dosyalardan biri varsa hiçbir şeye dokunulmaz.\n"
        "\n"
        "  --admin-user AD            yönetici kullanıcının adı (varsayılan: admin)\n"
        "  --admin-password-file DOSYA\n"
        "                             yöneticinin şifresi, DOSYA'nın tek satırı olarak\n"
        "                             (satır sonu şifreye dahil değildir); \"-\" standart\n"
        "                             girdiden okur\n"
        "  --admin-password ŞİFRE     yöneticinin şifresi komut satırında (bilgisayardaki\n"
        "                             herkes görebilir; --admin-password-file tercih edin)\n"
        "                             Şifre verilmezse rastgele üretilir ve bir kez gösterilir.\n"
        "  --program-dir KLASÖR       Ayarlar/Db_Ayar.ini dosyasının yazılacağı program\n"
        "                             klasörü (varsayılan: programın kullandığı Ayarlar\n"
        "                             klasörü; kurulu programda ~/.config/velmor-lumora)\n"
        "\n"
        "--upgrade KLASÖR: var olan bir veritabanı klasöründeki boş firma şablonunu\n"
        "(Bos_Data/DATA.FDB) programın bu sürümünün şemasına getirir; önce yanına bir yedek\n"
        "alır. Firmaların dosyalarını ve FIRMA.FDB'yi program, açarken kendisi günceller.\n");
}

// Settings gathered by parseArguments. main may later fill adminPassword from adminPasswordFile
// before run sees it.
struct Options {
    QString folder;
    QString adminUser = QStringLiteral("admin");
    std::optional<QString> adminPassword;
    QString adminPasswordFile;  // "-": standard input
    QString programDir;
    bool upgrade = false;  // --upgrade: bring the template of an existing folder up to date
};

// Exactly one outcome is meaningful. help is set, or options is set, or error holds the message.
struct ParseResult {
    std::optional<Options> options;
    QString error;      // set when the arguments are wrong
    bool help = false;  // --help or -h
};

ParseResult parseArguments(const QStringList& args) {
    ParseResult result;
    Options o;
    bool haveFolder = false;
    bool haveUser = false;
    bool haveProgramDir = false;
    // Returns a copy of result with options still empty, so the caller sees the error.
    auto failWith = [&](const QString& message) {
        result.error = message;
        return result;
    };
    // Starts at 1 to skip the program name. --help ends parsing at once, even if later arguments
    // are wrong.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == u"-h" || arg == u"--help") {
            result.help = true;
            return result;
        }
        if (arg == u"--upgrade") {
            if (o.upgrade) return failWith(QStringLiteral("--upgrade birden fazla verildi."));
            o.upgrade = true;
            continue;
        }
        // A lone "-" is taken as the folder, not as an option.
        if (!arg.startsWith(u'-') || arg == u"-") {
            if (haveFolder) return failWith(QStringLiteral("Fazla argüman: %1").arg(arg));
            if (arg.trimmed().isEmpty()) return failWith(QStringLiteral("Klasör adı boş."));
            o.folder = arg;
            haveFolder = true;
            continue;
        }
        QString name = arg;
        std::optional<QString> value;
        // Splits "--name=value" at the first "=". For example, "--program-dir=/x" gives the name
        // "--program-dir" and the value "/x".
        if (const qsizetype eq = arg.indexOf(u'='); eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
        }
        if (name != u"--admin-user" && name != u"--admin-password" &&
            name != u"--admin-password-file" && name != u"--program-dir")
            return failWith(QStringLiteral("Bilinmeyen seçenek: %1").arg(name));
        if (!value) {
            // A following option is not taken as a value ("--name=--x" gives one).
            if (i + 1 >= args.size() || args.at(i + 1).startsWith(QStringLiteral("--")))
                return failWith(QStringLiteral("%1 seçeneğinin değeri eksik.").arg(name));
            value = args.at(++i);
        }
        // Rejecting empty values here also lets the empty adminPasswordFile below serve as a "not
        // given" marker.
        if (value->isEmpty())
            return failWith(QStringLiteral("%1 seçeneğinin değeri boş olamaz.").arg(name));
        bool repeated = false;
        if (name == u"--admin-user") {
            if (value->size() > 100)
                return failWith(QStringLiteral("Kullanıcı adı en fazla 100 karakter olabilir."));
            // std::exchange returns the previous flag, so a second --admin-user is reported as
            // repeated.
            repeated = std::exchange(haveUser, true);
            o.adminUser = *value;
        } else if (name == u"--admin-password") {
            repeated = o.adminPassword.has_value();
            o.adminPassword = *value;
        } else if (name == u"--admin-password-file") {
            repeated = !o.adminPasswordFile.isEmpty();
            o.adminPasswordFile = *value;
        } else {
            repeated = std::exchange(haveProgramDir, true);
            o.programDir = *value;
        }
        if (repeated) return failWith(QStringLiteral("%1 birden fazla verildi.").arg(name));
    }
    // The combination checks run only after every argument is read, so their order on the command
    // line does not matter.
    if (!haveFolder) return failWith(QStringLiteral("Veritabanı klasörü belirtilmedi."));
    if (o.upgrade &&
        (haveUser || haveProgramDir || o.adminPassword || !o.adminPasswordFile.isEmpty()))
        return failWith(QStringLiteral("--upgrade başka bir seçenekle birlikte verilemez."));
    if (o.adminPassword && !o.adminPasswordFile.isEmpty())
        return failWith(QStringLiteral(
            "--admin-password ile --admin-password-file birlikte verilemez; birini seçin."));
    result.options = o;
    return result;
}

// The administrator's password from a file, or from standard input for "-": its one line, the
// line break (LF or CRLF) not part of it. Throws std::runtime_error with a Turkish message for
// a source that cannot be read, an empty password, a second line or text that is not UTF-8.
QString readPasswordFile(const QString& path) {
    const bool standardInput = path == u"-";
    const QString source =
        standardInput ? QStringLiteral("standart girdi") : QDir::toNativeSeparators(path);
    QFile file;
    bool opened = false;
    if (standardInput) {
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(path);
        // Directories and missing paths count as unreadable before any open is tried.
        opened = QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
    }
    // A password is short; more than this is not a password file.
    constexpr qint64 kLimit = 4096;
    // Reads one byte past the limit. Getting 4097 bytes proves the source is larger than 4096 and
    // is rejected below.
    const QByteArray bytes = opened ? file.read(kLimit + 1) : QByteArray();
    if (!opened || file.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("Şifre okunamadı: %1").arg(source).toStdString());
    if (bytes.size() > kLimit)
        throw std::runtime_error(
            QStringLiteral("Şifre dosyası çok büyük: %1").arg(source).toStdString());
    QByteArray line = bytes;
    // A line break is allowed only as the last byte: "abc\n" gives "abc", while "abc\nx" and
    // "abc\n\n" are rejected.
    if (const qsizetype lf = bytes.indexOf('\n'); lf >= 0) {
        if (lf + 1 < bytes.size())
            throw std::runtime_error(
                QStringLiteral("Şifre tek bir satır olmalı: %1").arg(source).toStdString());
        line = bytes.left(lf);
        if (line.endsWith('\r')) line.chop(1);
    }
    if (line.isEmpty())
        throw std::runtime_error(QStringLiteral("Şifre boş: %1").arg(source).toStdString());
    // Stateless decoding with a hasError check rejects invalid byte sequences instead of replacing
    // them.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString password = utf8(line);
    if (utf8.hasError())
        throw std::runtime_error(
            QStringLiteral("Şifre UTF-8 metin değil: %1").arg(source).toStdString());
    return password;
}

// The existing file at folder/relative, its name compared without regard to letter case
// (the program treats DEMO.FDB and demo.Fdb as one file).
std::optional<QString> existingIgnoringCase(const QString& folder, const QString& relative) {
    // Walks the path one part at a time and replaces each part with the on-disk spelling that
    // matches it. For example, "Bos_Data/DATA.FDB" can resolve to "…/bos_data/Data.fdb". A missing
    // folder lists no entries, which gives nullopt.
    QString current = folder;
    for (const QString& part : relative.split(u'/')) {
        const QStringList entries = QDir(current).entryList(QDir::AllEntries | QDir::Hidden |
                                                            QDir::System | QDir::NoDotAndDotDot);
        const auto it = std::find_if(entries.begin(), entries.end(), [&](const QString& e) {
            return e.compare(part, Qt::CaseInsensitive) == 0;
        });
        if (it == entries.end()) return std::nullopt;
        current += u'/' + *it;
    }
    return current;
}

// The schema scripts: built into the program as resources when available, beside the
// program, in the installed share folder, or in the source tree it was built from.
QString schemaScript(const QString& name) {
    const QString appDir = QCoreApplication::applicationDirPath();
    // Tried in this order, and the first existing file wins.
    const QStringList candidates = {
        QStringLiteral(":/schema/") + name,
        appDir + QStringLiteral("/schema/") + name,
        appDir + QStringLiteral("/../share/velmor-lumora/schema/") + name,
        QStringLiteral(LUMORA_SCHEMA_DIR "/") + name,
    };
    for (const QString& c : candidates)
        if (QFileInfo(c).isFile()) return c;
    throw std::runtime_error(QStringLiteral("Şema dosyası bulunamadı: %1").arg(name).toStdString());
}

// Uses libsodium's randombytes_uniform, so sodium_init must already have run; run calls it first.
QString randomPassword() {
    // Letters and digits that cannot be mistaken for each other (no 0/O, 1/l/I).
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString password;
    for (int i = 0; i < 12; ++i)
        password += QLatin1Char(alphabet[randombytes_uniform(sizeof(alphabet) - 1)]);
    return password;
}

// What this run made, removed again unless the run finishes.
class MadeSoFar {
public:
    // Removes files first and then folders, newest first, so inner folders go before outer ones.
    // rmdir leaves any folder that is not empty.
    ~MadeSoFar() {
        if (kept_) return;
        for (auto it = files_.rbegin(); it != files_.rend(); ++it) QFile::remove(*it);
        for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) QDir().rmdir(*it);
    }
    void makeFolder(const QString& path) {
        // A folder that already exists is never recorded, so cleanup never removes folders this
        // run did not create.
        if (QFileInfo(path).isDir()) return;
        if (!QDir().mkdir(path))
            throw std::runtime_error(QStringLiteral("Klasör açılamadı: %1")
                                         .arg(QDir::toNativeSeparators(path))
                                         .toStdString());
        folders_.append(path);
    }
    void madeFile(const QString& path) { files_.append(path); }
    void keep() { kept_ = true; }

private:
    QStringList files_, folders_;
    bool kept_ = false;
};

// Creates missing ancestors outermost first, so that MadeSoFar's reverse order removes them
// innermost first. The recursion stops at the root, where a path is its own parent.
void makeFolderPath(MadeSoFar& made, const QString& path) {
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path && !QFileInfo(parent).exists()) makeFolderPath(made, parent);
    made.makeFolder(path);
}

void addRegistryRows(const QString& registry, const QString& adminUser,
                     const QString& passwordHash) {
    db::Connection c;
    c.setDatabaseName(registry);
    c.setUserName(QString::fromLatin1(data::kDefaultDbUser));
    c.setPassword(QString::fromLatin1(data::kDefaultDbPassword));
    c.open();
    {
        // The company row and the administrator row are committed together or not at all.
        db::Transaction tr(c);
        db::Query company(tr);
        company.setSql(QStringLiteral(
            "INSERT INTO FIRMA_TANIM (ID, FIRMA_KODU, UNVANI, ADRES_1, POSTA_KODU, ILCE, IL, "
            "TELEFON_1, VERGI_DAIRESI, VERGI_NO, WEB_ADRESI, EMAIL_ADRESI, DATA_YOL) VALUES "
            "(:ID, :FIRMA_KODU, :UNVANI, :ADRES_1, :POSTA_KODU, :ILCE, :IL, :TELEFON_1, "
            ":VERGI_DAIRESI, :VERGI_NO, :WEB_ADRESI, :EMAIL_ADRESI, :DATA_YOL)"));
        company.setParam(QStringLiteral("ID"),
                         c.generatorValue(tr, QStringLiteral("GEN_FIRMA_TANIM_ID")));
        company.setParam(QStringLiteral("FIRMA_KODU"), kDemoCode);
        company.setParam(QStringLiteral("UNVANI"), kDemoTitle);
        company.setParam(QStringLiteral("ADRES_1"), QStringLiteral("Çınar Sokak No: 12/3"));
        company.setParam(QStringLiteral("POSTA_KODU"), QStringLiteral("34710"));
        company.setParam(QStringLiteral("ILCE"), QStringLiteral("Kadıköy"));
        company.setParam(QStringLiteral("IL"), QStringLiteral("İstanbul"));
        company.setParam(QStringLiteral("TELEFON_1"), QStringLiteral("0216 555 01 23"));
        company.setParam(QStringLiteral("VERGI_DAIRESI"), QStringLiteral("Kadıköy"));
        company.setParam(QStringLiteral("VERGI_NO"), QStringLiteral("1234567890"));
        company.setParam(QStringLiteral("WEB_ADRESI"), QStringLiteral("www.example.com"));
        company.setParam(QStringLiteral("EMAIL_ADRESI"), QStringLiteral("demo@example.com"));
        // DATA_YOL holds the same code that names DEMO.FDB beside the registry.
        company.setParam(QStringLiteral("DATA_YOL"), kDemoCode);
        company.execQuery();

        db::Query user(tr);
        user.setSql(QStringLiteral(
            "INSERT INTO KULLANICI (ID, KULLANICI_ADI, SIFRE, ADI_SOYADI, EKLE, SIL, DEGISTIR, "
            "INCELE, YONETICI, RAPOR, LISTE, TANIMLAR) VALUES (:ID, :KULLANICI_ADI, :SIFRE, "
            ":ADI_SOYADI, 'True', 'True', 'True', 'True', 'True', 'True', 'True', 'True')"));
        user.setParam(QStringLiteral("ID"),
                      c.generatorValue(tr, QStringLiteral("GEN_FIRMA_TANIM_ID")));
        user.setParam(QStringLiteral("KULLANICI_ADI"), adminUser);
        // Only the hash from password::hash is stored, never the password itself.
        user.setParam(QStringLiteral("SIFRE"), passwordHash);
        user.setParam(QStringLiteral("ADI_SOYADI"), kAdminFullName);
        user.execQuery();
        tr.commit();
    }
    c.close();
}

DemoSummary fillDemo(const QString& file) {
    const QString user = QString::fromLatin1(data::kDefaultDbUser);
    const QString password = QString::fromLatin1(data::kDefaultDbPassword);
    // Loaded with forced writes off (many times faster), then back on for real use.
    db::setForcedWrites(file, user, password, false);
    db::Connection c;
    c.setDatabaseName(file);
    c.setUserName(user);
    c.setPassword(password);
    c.open();
    const QDate today = QDate::currentDate();
    // Covers the three months up to yesterday, so next-morning edit times never go past today.
    const DemoSummary summary =
        fillDemoCompany(c, today.addMonths(-3), today.addDays(-1), kAdminFullName);
    c.close();
    db::setForcedWrites(file, user, password, true);
    return summary;
}

// --upgrade: the template of an existing folder brought to the program's schema version, after
// a backup beside it. The companies' files and the registry are upgraded by the program when it
// opens them; the template never is.
int upgradeTemplate(const QString& folder) {
    const QString shownFolder = QDir::toNativeSeparators(folder);
    const std::optional<QString> file =
        existingIgnoringCase(folder, kTemplateFolder + u'/' + kTemplateFile);
    // Looks the template up ignoring letter case. A missing template is an error, not something to
    // create.
    if (!file) {
        print(stderr, QStringLiteral("Bu klasörde boş firma şablonu yok: %1\nGüncellenecek bir "
                                     "şey bulunmadı.\n")
                          .arg(QDir::toNativeSeparators(folder + u'/' + kTemplateFolder + u'/' +
                                                        kTemplateFile)));
        return Failed;
    }
    try {
        const data::SchemaUpgrade done = data::upgradeSchema(
            data::SchemaKind::Company, {*file}, QString::fromLatin1(data::kDefaultDbUser),
            QString::fromLatin1(data::kDefaultDbPassword));
        // upgraded() false means the template already had the current schema version, so nothing
        // was backed up or changed.
        if (!done.upgraded()) {
            print(stdout, QStringLiteral("Boş firma şablonu zaten güncel (şema sürümü %1): %2\n")
                              .arg(done.to)
                              .arg(QDir::toNativeSeparators(done.file)));
        } else {
            print(stdout, QStringLiteral("Boş firma şablonu güncellendi (şema sürümü %1 → %2): "
                                         "%3\nÖnceki hâlinin yedeği: %4\n")
                              .arg(done.from)
                              .arg(done.to)
                              .arg(QDir::toNativeSeparators(done.file),
                                   QDir::toNativeSeparators(done.backup)));
        }
        return Ok;
    } catch (const db::DbError& e) {
        print(stderr, QStringLiteral("%1 içindeki boş firma şablonu güncellenemedi:\n%2\n")
                          .arg(shownFolder, e.message()));
        return Failed;
    }
}

int run(const Options& o) {
    // Made absolute and cleaned so that messages, the ini value and every file path use one
    // spelling.
    const QString folder = QDir::cleanPath(QFileInfo(o.folder).absoluteFilePath());
    const QString shownFolder = QDir::toNativeSeparators(folder);
    if (QFileInfo(folder).exists() && !QFileInfo(folder).isDir()) {
        print(stderr, QStringLiteral("%1 bir klasör değil.\n\n").arg(shownFolder) + usage());
        return BadArguments;
    }
    // --upgrade skips the existence checks, which would otherwise stop it on the files it needs.
    if (o.upgrade) return upgradeTemplate(folder);

    const QStringList targets = {kRegistryFile, kTemplateFolder + u'/' + kTemplateFile,
                                 kDemoCode + QStringLiteral(".FDB")};
    // Any one of the three files already present, in any letter case, stops the run before
    // anything is written.
    for (const QString& target : targets) {
        if (const auto existing = existingIgnoringCase(folder, target)) {
            print(stderr, QStringLiteral("Bu klasörde zaten bir veritabanı var: %1\n"
                                         "Klasör olduğu gibi bırakıldı, hiçbir dosya "
                                         "değiştirilmedi.\n")
                              .arg(QDir::toNativeSeparators(*existing)));
            return AlreadyThere;
        }
    }

    // The override is set before dbSettingsPath is read, because that path depends on it.
    if (!o.programDir.isEmpty())
        settings::setProgramDirOverride(
            QDir::cleanPath(QFileInfo(o.programDir).absoluteFilePath()));
    const QString iniPath = settings::dbSettingsPath();
    // Decided before anything is made, so an existing ini file is never overwritten.
    const bool writeIni = !QFileInfo::exists(iniPath);

    try {
        if (sodium_init() < 0) throw std::runtime_error("libsodium başlatılamadı");
        const bool generated = !o.adminPassword.has_value();
        const QString password = generated ? randomPassword() : *o.adminPassword;
        // The password is hashed before any file exists, so a failure here leaves the folder
        // untouched.
        const QString passwordHash = password::hash(password);

        const QString user = QString::fromLatin1(data::kDefaultDbUser);
        const QString dbPassword = QString::fromLatin1(data::kDefaultDbPassword);
        const QString registry = folder + u'/' + kRegistryFile;
        const QString templateFolder = folder + u'/' + kTemplateFolder;
        const QString templateFile = templateFolder + u'/' + kTemplateFile;
        const QString demoFile = folder + u'/' + kDemoCode + QStringLiteral(".FDB");

        // Declared inside the try block, so its destructor has already removed this run's files by
        // the time the catch block prints its message.
        MadeSoFar made;
        makeFolderPath(made, folder);
        made.makeFolder(templateFolder);

        // A file counts as made once it exists; a failed creation removes its own file.
        db::createDatabaseFromScript(registry, schemaScript(QStringLiteral("registry.sql")), user,
                                     dbPassword);
        made.madeFile(registry);
        db::createDatabaseFromScript(templateFile, schemaScript(QStringLiteral("company.sql")),
                                     user, dbPassword);
        made.madeFile(templateFile);
        // The demo company starts as a byte copy of the fresh template. QFile::copy does not
        // overwrite an existing file.
        if (!QFile::copy(templateFile, demoFile))
            throw std::runtime_error(QStringLiteral("Şablon kopyalanamadı: %1")
                                         .arg(QDir::toNativeSeparators(demoFile))
                                         .toStdString());
        made.madeFile(demoFile);

        addRegistryRows(registry, o.adminUser, passwordHash);
        const DemoSummary demo = fillDemo(demoFile);

        if (writeIni) {
            settings::IniFile ini(iniPath);
            ini.setValue(QStringLiteral("DB_YOL"), QStringLiteral("Veri Tabani Yol"), shownFolder);
            // It may hold a server's password later: readable by its owner only.
            ini.save(true);
        }
        // Called only after the last step that can throw, including the ini save, so any earlier
        // failure undoes everything.
        made.keep();

        QString out;
        out += QStringLiteral("Veritabanı klasörü hazırlandı: %1\n").arg(shownFolder);
        // A field width of -20 left-aligns the file names in 20 columns.
        out += QStringLiteral("  %1  firmalar ve kullanıcılar\n").arg(kRegistryFile, -20);
        out += QStringLiteral("  %1  boş firma şablonu\n")
                   .arg(QDir::toNativeSeparators(kTemplateFolder + u'/' + kTemplateFile), -20);
        out += QStringLiteral(
                   "  %1  örnek firma: %2 kasa, %3 banka, %4 tür, %5 gelir/gider "
                   "kalemi, %6 gün sonu kaydı, %7 satır\n")
                   .arg(kDemoCode + QStringLiteral(".FDB"), -20)
                   .arg(demo.registers)
                   .arg(demo.banks)
                   .arg(demo.itemTypes)
                   .arg(demo.items)
                   .arg(demo.records)
                   .arg(demo.lines);
        if (writeIni)
            out +=
                QStringLiteral("Ayar dosyası yazıldı: %1\n").arg(QDir::toNativeSeparators(iniPath));
        else
            out += QStringLiteral(
                       "Ayar dosyası zaten var, değiştirilmedi: %1\n"
                       "(Bu klasörü kullanmak için içindeki \"Veri Tabani Yol\" "
                       "değerini %2 yapın.)\n")
                       .arg(QDir::toNativeSeparators(iniPath), shownFolder);
        out += QStringLiteral("\nGiriş bilgileri:\n");
        out += QStringLiteral("  Firma Kodu : %1\n").arg(kDemoCode);
        out += QStringLiteral("  Kullanıcı  : %1\n").arg(o.adminUser);
        // The password is shown in this output and nowhere else; generated ones cannot be
        // recovered later.
        out += QStringLiteral("  Şifre      : %1\n").arg(password);
        if (generated)
            out += QStringLiteral(
                "Şifre rastgele üretildi ve yalnızca bu kez gösteriliyor; "
                "bir yere not edin.\n");
        print(stdout, out);
        return Ok;
    } catch (const std::exception& e) {
        print(stderr, QStringLiteral("Veritabanı klasörü hazırlanamadı: %1\n"
                                     "Bu çalıştırmada açılan dosyalar geri silindi.\n")
                          .arg(QString::fromUtf8(e.what())));
        return Failed;
    }
}

}  // namespace
}  // namespace lumora::setup

int main(int argc, char** argv) {
    // QCoreApplication is needed for arguments() here and for applicationDirPath in schemaScript.
    QCoreApplication application(argc, argv);
    using namespace lumora::setup;
    const ParseResult parsed = parseArguments(QCoreApplication::arguments());
    if (parsed.help) {
        print(stdout, usage());
        return Ok;
    }
    if (!parsed.options) {
        print(stderr, parsed.error + QStringLiteral("\n\n") + usage());
        return BadArguments;
    }
    Options options = *parsed.options;
    // The password file is read before run, so a bad file counts as a bad argument and nothing is
    // created. run then treats the password as given, not generated.
    if (!options.adminPasswordFile.isEmpty()) {
        try {
            options.adminPassword = readPasswordFile(options.adminPasswordFile);
        } catch (const std::exception& e) {
            print(stderr, QString::fromUtf8(e.what()) + QStringLiteral("\n\n") + usage());
            return BadArguments;
        }
    }
    return run(options);
}
