/*
 * Provides real database files and folders for tests, and failures throw std::runtime_error.
 * pristineDatabase builds each schema once per process for each character set, and TempDbFolder
 * only copies those files into a fresh folder laid out as the program expects. It then inserts
 * registry rows through short-lived TestDb objects. Each TestDb holds one connection and one
 * transaction, and nothing it writes is visible elsewhere until commit. TempProgramFolder writes
 * the settings file pointing at a database folder, and it redirects the program directory for as
 * long as it lives.
 */
#include "dbfixture.h"

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <cstring>
#include <stdexcept>

#include "core/settings.h"
#include "data/datamodules.h"
#include "db/dataset.h"
#include "db/error.h"
#include "db/fbapi.h"
#include "db/script.h"
#include "db/statement.h"

namespace lumora::test {

namespace {

[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// A database made from a schema script (with a default character set) once per test process;
// every folder gets a copy, which is much faster than running the script again.
QString pristineDatabase(const QString& scriptName, const QString& charSet) {
    static QTemporaryDir cache;
    static QHash<QString, QString> made;
    // The key joins script and set, e.g. "registry.sql/UTF8", so each pairing is built once and
    // reused by every later folder.
    const QString key = scriptName + u'/' + charSet;
    const auto it = made.constFind(key);
    if (it != made.constEnd()) return *it;
    if (!cache.isValid()) fail(QStringLiteral("Geçici klasör açılamadı"));
    // completeBaseName drops the extension: "company.sql" with "WIN1254" becomes
    // company-WIN1254.FDB in the cache directory.
    const QString file =
        cache.filePath(QFileInfo(scriptName).completeBaseName() + u'-' + charSet + ".FDB");
    // Forced writes off: test files need no protection from a machine crash, and every
    // commit of every test is much faster without synchronous writes.
    db::createDatabaseFromScript(file, schemaFile(scriptName), dbUser(), dbPassword(), false,
                                 charSet);
    // The file is recorded only once the create call has returned.
    made.insert(key, file);
    return file;
}

void copyNew(const QString& from, const QString& to) {
    // An existing target is an error, not overwritten, so adding a second company with the same
    // stem to one folder fails.
    if (QFileInfo::exists(to)) fail(QStringLiteral("Dosya zaten var: %1").arg(to));
    if (!QFile::copy(from, to)) fail(QStringLiteral("%1 kopyalanamadı: %2").arg(from, to));
    // The copy must be writable even when the source was not.
    QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// Parameters are bound in list order; Query and Dataset each have their own setParam, hence two
// overloads.
void bindAll(db::Query& q, const Params& params) {
    for (const auto& [name, value] : params) q.setParam(name, value);
}

void bindAll(db::Dataset& d, const Params& params) {
    for (const auto& [name, value] : params) d.setParam(name, value);
}

void writeDbSettings(const QString& programFolder, const QString& databaseFolder) {
    settings::IniFile ini(programFolder + QStringLiteral("/Ayarlar/Db_Ayar.ini"));
    ini.setValue(QStringLiteral("DB_YOL"), QStringLiteral("Veri Tabani Yol"), databaseFolder);
    ini.save();
}

}  // namespace

QString schemaFile(const QString& name) {
    // LUMORA_SCHEMA_DIR is a string literal macro pasted at compile time, so the path is fixed by
    // the build.
    return QStringLiteral(LUMORA_SCHEMA_DIR "/") + name;
}

QString seededPasswordHash(const QString& password) {
    // sodium_init may be called repeatedly; only a negative result means failure.
    if (sodium_init() < 0) fail(QStringLiteral("libsodium başlatılamadı"));
    const QByteArray bytes = password.toUtf8();
    // crypto_pwhash_STRBYTES holds the NUL-terminated encoded string, which carries the algorithm
    // and cost so verification needs nothing else.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN) != 0)
        fail(QStringLiteral("Şifre özeti oluşturulamadı"));
    return QString::fromLatin1(out);
}

QString dbUser() {
    return QString::fromLatin1(data::kDefaultDbUser);
}
QString dbPassword() {
    return QString::fromLatin1(data::kDefaultDbPassword);
}

// --- TestDb

TestDb::TestDb(const QString& file) : transaction_(connection_) {
    // transaction_ was already built on connection_, which works because connection_ is declared
    // first.
    connection_.setDatabaseName(file);
    connection_.setUserName(dbUser());
    connection_.setPassword(dbPassword());
    connection_.open();
}

TestDb::~TestDb() {
    // close may throw DbError; an exception escaping a destructor would terminate the process.
    try {
        close();
    } catch (const db::DbError&) {
        // Nothing to report from a destructor; the handles are gone either way.
    }
}

int TestDb::exec(const QString& sql, const Params& params) {
    db::Query q(transaction_);
    q.setSql(sql);
    bindAll(q, params);
    q.execQuery();
    return q.rowsAffected();
}

QList<QList<db::Value>> TestDb::rows(const QString& sql, const Params& params) {
    db::Dataset d(transaction_, QStringLiteral("TestDb"));
    d.setSelectSql(sql);
    bindAll(d, params);
    d.open();
    QList<QList<db::Value>> result;
    for (d.first(); !d.eof(); d.next()) {
        QList<db::Value> row;
        for (int i = 0; i < d.fieldCount(); ++i) row.append(d.field(i));
        result.append(row);
    }
    d.close();
    return result;
}

db::Value TestDb::scalar(const QString& sql, const Params& params) {
    const QList<QList<db::Value>> all = rows(sql, params);
    // No row, or a row with no columns, gives a default Value.
    if (all.isEmpty() || all.first().isEmpty()) return {};
    return all.first().first();
}

QStringList TestDb::columns(const QString& sql) {
    db::Dataset d(transaction_, QStringLiteral("TestDb"));
    d.setSelectSql(sql);
    d.open();
    const QStringList names = d.fieldNames();
    d.close();
    return names;
}

// The generator is advanced inside this object's transaction, so callers take an ID here before
// inserting with it.
int64_t TestDb::nextId(const QString& generator) {
    return connection_.generatorValue(transaction_, generator);
}

QList<QByteArray> TestDb::rawBytes(const QString& sql, const Params& params) {
    db::Statement s(connection_, sql);
    // The layout gives each column's type and its offsets in the fetched row buffer; only the
    // first column is read.
    const std::shared_ptr<const db::RowLayout> layout = s.layout(transaction_);
    const db::FieldDesc f = layout->fields.at(0);
    if (f.sqlType != SQL_VARYING && f.sqlType != SQL_TEXT)
        fail(QStringLiteral("rawBytes: ilk sütun metin değil: %1").arg(sql));
    QList<QByteArray> result;
    s.fetchAll(
        transaction_,
        [&params](const QString& name) {
            for (const auto& [n, v] : params)
                if (n.toUpper() == name) return v;
            return db::Value();
        },
        [&](const unsigned char* buf) {
            int16_t nullFlag;
            // The null indicator is a 16-bit value at nullOffset. It is copied out rather than
            // read through a cast, so its alignment does not matter.
            std::memcpy(&nullFlag, buf + f.nullOffset, sizeof nullFlag);
            if (nullFlag) {
                result.append(QByteArray());
                return;
            }
            const char* p = reinterpret_cast<const char*>(buf + f.offset);
            if (f.sqlType == SQL_TEXT) {
                // CHAR comes as its full declared length, padding included.
                result.append(QByteArray(p, qsizetype(f.length)));
                return;
            }
            // VARCHAR starts with a 2-byte length in host order: n = 3 yields the bytes at p+2
            // through p+4.
            uint16_t n;
            std::memcpy(&n, p, sizeof n);
            result.append(QByteArray(p + 2, n));
        });
    return result;
}

void TestDb::commit() {
    transaction_.commit();
}
void TestDb::rollback() {
    transaction_.rollback();
}
void TestDb::close() {
    connection_.close();
}

QString bytesLiteral(const QByteArray& bytes) {
    // toHex writes lower case: bytes C7 D0 give x'c7d0'.
    return QStringLiteral("x'%1'").arg(QString::fromLatin1(bytes.toHex()));
}

// --- TempDbFolder

TempDbFolder::TempDbFolder(const QString& charSet) {
    if (!dir_.isValid()) fail(QStringLiteral("Geçici klasör açılamadı"));
    // Bos_Data has to exist before the template file is copied into it.
    if (!QDir(dir_.path()).mkdir(QStringLiteral("Bos_Data")))
        fail(QStringLiteral("Bos_Data klasörü açılamadı"));
    copyNew(pristineDatabase(QStringLiteral("registry.sql"), charSet), registryFile());
    copyNew(pristineDatabase(QStringLiteral("company.sql"), charSet), templateFile());
}

QString TempDbFolder::path() const {
    // cleanPath strips any trailing separator, so the file helpers can append "/name".
    return QDir::cleanPath(dir_.path());
}
QString TempDbFolder::registryFile() const {
    return path() + QStringLiteral("/FIRMA.FDB");
}
QString TempDbFolder::templateFile() const {
    return path() + QStringLiteral("/Bos_Data/DATA.FDB");
}
QString TempDbFolder::companyFile(const QString& stem) const {
    return path() + u'/' + stem + QStringLiteral(".FDB");
}

int64_t TempDbFolder::addCompany(const QString& code, const QString& stem, const QString& title) {
    // Copying first means a clashing stem fails before any registry row is written.
    copyNew(templateFile(), companyFile(stem));
    TestDb db(registryFile());
    const int64_t id = db.nextId(QStringLiteral("GEN_FIRMA_TANIM_ID"));
    db.exec(QStringLiteral("INSERT INTO FIRMA_TANIM (ID, FIRMA_KODU, UNVANI, DATA_YOL) "
                           "VALUES (:ID, :FIRMA_KODU, :UNVANI, :DATA_YOL)"),
            {{QStringLiteral("ID"), id},
             {QStringLiteral("FIRMA_KODU"), code},
             {QStringLiteral("UNVANI"), title.isEmpty() ? db::Value() : db::Value(title)},
             {QStringLiteral("DATA_YOL"), stem}});
    db.commit();
    return id;
}

int64_t TempDbFolder::addUser(const QString& name, const QString& storedPassword,
                              const QString& fullName, const QStringList& granted) {
    // Every flag is checked before the registry is opened, so an unknown one writes nothing.
    for (const QString& flag : granted)
        if (!data::rightFlagColumns().contains(flag))
            fail(QStringLiteral("Bilinmeyen yetki: %1").arg(flag));
    TestDb db(registryFile());
    const int64_t id = db.nextId(QStringLiteral("GEN_FIRMA_TANIM_ID"));
    Params params = {{QStringLiteral("ID"), id},
                     {QStringLiteral("KULLANICI_ADI"), name},
                     {QStringLiteral("SIFRE"), storedPassword},
                     {QStringLiteral("ADI_SOYADI"), fullName}};
    for (const QString& flag : data::rightFlagColumns())
        params.append(
            {flag, granted.contains(flag) ? QStringLiteral("True") : QStringLiteral("False")});
    // The column and parameter lists come from the same list: flags EKLE and SIL give "EKLE, SIL"
    // and, after the template's leading colon, ":EKLE, :SIL".
    db.exec(QStringLiteral("INSERT INTO KULLANICI (ID, KULLANICI_ADI, SIFRE, ADI_SOYADI, %1) "
                           "VALUES (:ID, :KULLANICI_ADI, :SIFRE, :ADI_SOYADI, :%2)")
                .arg(data::rightFlagColumns().join(QStringLiteral(", ")),
                     data::rightFlagColumns().join(QStringLiteral(", :"))),
            params);
    db.commit();
    return id;
}

void TempDbFolder::execRegistry(const QString& sql) {
    TestDb db(registryFile());
    // Immediate execution takes no parameters; the commit makes the change visible to any later
    // attachment.
    db.connection().executeImmediate(db.transaction(), sql);
    db.commit();
}

void TempDbFolder::execCompany(const QString& stem, const QString& sql) {
    TestDb db(companyFile(stem));
    db.connection().executeImmediate(db.transaction(), sql);
    db.commit();
}

// --- TempProgramFolder

TempProgramFolder::TempProgramFolder(const TempDbFolder& databaseFolder)
    : TempProgramFolder(databaseFolder.path()) {}

TempProgramFolder::TempProgramFolder(const QString& databaseFolder) {
    if (!dir_.isValid()) fail(QStringLiteral("Geçici klasör açılamadı"));
    // The folder is written with native separators, i.e. backslashes on Windows.
    writeDbSettings(path(), QDir::toNativeSeparators(databaseFolder));
    // The override holds until the destructor resets it with an empty string.
    settings::setProgramDirOverride(path());
}

TempProgramFolder::~TempProgramFolder() {
    settings::setProgramDirOverride(QString());
}

QString TempProgramFolder::path() const {
    return QDir::cleanPath(dir_.path());
}
QString TempProgramFolder::settingsFolder() const {
    return path() + QStringLiteral("/Ayarlar");
}
QString TempProgramFolder::dbSettingsFile() const {
    return settingsFolder() + QStringLiteral("/Db_Ayar.ini");
}

}  // namespace lumora::test
