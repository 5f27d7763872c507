#include "admin/companycheck.h"

#include <QByteArray>
#include <QSet>
#include <cstring>
#include <functional>
#include <memory>

#include "data/schema.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/statement.h"
#include "db/transaction.h"

namespace lumora::admin {

namespace {

const QStringList kCompanyTables = {"TBL_GUNSONU", "TBL_GUNSONU_DETAY", "TBL_GELIR_GIDER",
                                    "TBL_KASA",    "TBL_TUR_TANIM",     "TBL_BANKA_TANIM"};

// Trigger types (RDB$TRIGGER_TYPE) of database-wide and of DDL triggers.
constexpr int64_t kDatabaseTriggerType = 0x2000;
constexpr int64_t kDdlTriggerType = 0x4000;

// Compiled code is compared byte for byte: the statements hand it over as OCTETS text of at
// most this many bytes, with its whole length beside it.
constexpr int kCodeBytes = 32000;

QString code(const QString& column) {
    return QStringLiteral(
               "OCTET_LENGTH(%1), CAST(SUBSTRING(%1 FROM 1 FOR %2) AS VARCHAR(%2) "
               "CHARACTER SET OCTETS)")
        .arg(column)
        .arg(kCodeBytes);
}

// One row of a metadata statement: its columns as text, the last one (OCTETS text) as bytes.
struct MetaRow {
    QStringList text;
    QByteArray bytes;
    // What makes two objects the same: every column, the bytes included.
    QByteArray key() const { return text.join(u'\x1f').toUtf8() + '\x1e' + bytes; }
};

// The database's metadata as the check reads it, on its own attachment with the database's
// triggers off.
class Metadata {
public:
    Metadata(const QString& file, const QString& user, const QString& password)
        : transaction_(connection_, nullptr, db::Transaction::Access::ReadSnapshot) {
        connection_.setDatabaseName(file);
        connection_.setUserName(user);
        connection_.setPassword(password);
        connection_.setDatabaseTriggers(false);
        connection_.open();
    }
    ~Metadata() {
        try {
            if (transaction_.isActive()) transaction_.rollback();
            connection_.close();
        } catch (...) {
            // Only read from: nothing to keep.
        }
    }
    int version() { return data::schemaVersion(connection_, transaction_); }

    Metadata(const Metadata&) = delete;
    Metadata& operator=(const Metadata&) = delete;

    // Every row of `sql`; when `lastIsBytes`, its last column is OCTETS text taken as bytes.
    QList<MetaRow> rows(const QString& sql, bool lastIsBytes = false) {
        db::Statement statement(connection_, sql);
        const std::shared_ptr<const db::RowLayout> layout = statement.layout(transaction_);
        const int columns = int(layout->fields.size());
        QList<MetaRow> result;
        statement.fetchAll(transaction_, {}, [&](const unsigned char* buffer) {
            MetaRow row;
            for (int i = 0; i < columns; ++i) {
                const db::FieldDesc& f = layout->fields[size_t(i)];
                if (lastIsBytes && i == columns - 1) {
                    int16_t null = 0;
                    std::memcpy(&null, buffer + f.nullOffset, sizeof null);
                    if (null) continue;
                    uint16_t length = 0;
                    std::memcpy(&length, buffer + f.offset, sizeof length);
                    row.bytes =
                        QByteArray(reinterpret_cast<const char*>(buffer + f.offset + 2), length);
                } else {
                    row.text << db::decodeField(f, buffer).toText().trimmed();
                }
            }
            result << row;
        });
        return result;
    }

private:
    db::Connection connection_;
    db::Transaction transaction_;
};

QString triggersSql() {
    return QStringLiteral(
               "SELECT TRIM(RDB$TRIGGER_NAME), TRIM(RDB$RELATION_NAME), RDB$TRIGGER_TYPE, "
               "COALESCE(RDB$SYSTEM_FLAG, 0), TRIM(RDB$ENGINE_NAME), TRIM(RDB$ENTRYPOINT), %1 "
               "FROM RDB$TRIGGERS")
        .arg(code(QStringLiteral("RDB$TRIGGER_BLR")));
}

QString functionsSql() {
    return QStringLiteral(
               "SELECT TRIM(RDB$FUNCTION_NAME), TRIM(RDB$PACKAGE_NAME), TRIM(RDB$MODULE_NAME), "
               "TRIM(RDB$ENTRYPOINT), TRIM(RDB$ENGINE_NAME), %1 FROM RDB$FUNCTIONS "
               "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) <> 1")
        .arg(code(QStringLiteral("RDB$FUNCTION_BLR")));
}

// Columns of the trigger rows above.
enum TriggerColumn { kName, kRelation, kType, kSystemFlag, kEngine, kEntryPoint, kLength };

bool isEngineOwn(const MetaRow& trigger) {
    // The engine's own triggers guard its system tables; they run only when those tables are
    // written (by statements that change the schema or the rights), which the program never
    // issues.
    const QString relation = trigger.text[kRelation];
    return trigger.text[kSystemFlag] == QLatin1String("1") &&
           (relation.startsWith(QLatin1String("RDB$")) ||
            relation.startsWith(QLatin1String("MON$")) ||
            relation.startsWith(QLatin1String("SEC$")));
}

// The trigger as the template would hold it: everything but its name, which may differ (the
// engine names the triggers of constraints itself).
QByteArray triggerKey(const MetaRow& trigger) {
    MetaRow unnamed = trigger;
    unnamed.text[kName].clear();
    return unnamed.key();
}

QString describeTrigger(const MetaRow& trigger) {
    const QString name = trigger.text[kName];
    const QString relation = trigger.text[kRelation];
    if (relation.isEmpty()) {
        const int64_t type = trigger.text[kType].toLongLong();
        if (type & kDdlTriggerType)
            return QStringLiteral("şema değişikliği tetikleyicisi %1").arg(name);
        if (type & kDatabaseTriggerType)
            return QStringLiteral("veri tabanı tetikleyicisi %1").arg(name);
        return QStringLiteral("tetikleyici %1").arg(name);
    }
    if (!trigger.text[kEngine].isEmpty())
        return QStringLiteral("dış motorla çalışan tetikleyici %1 (%2)").arg(name, relation);
    return QStringLiteral("şablondakinden farklı tablo tetikleyicisi %1 (%2)").arg(name, relation);
}

QString describeFunction(const MetaRow& function) {
    const QString name = function.text[0];
    if (!function.text[2].isEmpty())
        return QStringLiteral("dış fonksiyon (UDF) %1 (%2)").arg(name, function.text[2]);
    if (!function.text[4].isEmpty())
        return QStringLiteral("dış motorla çalışan fonksiyon %1").arg(name);
    return QStringLiteral("şablondakinden farklı fonksiyon %1").arg(name);
}

}  // namespace

CompanyCheck checkCompanyDatabase(const QString& file, const QString& templateFile,
                                  const QString& user, const QString& password) {
    QSet<QByteArray> templateTriggers, templateFunctions;
    CompanyCheck check;
    {
        Metadata schema(templateFile, user, password);
        check.templateVersion = schema.version();
        for (const MetaRow& t : schema.rows(triggersSql(), true))
            if (!isEngineOwn(t)) templateTriggers.insert(triggerKey(t));
        for (const MetaRow& f : schema.rows(functionsSql(), true))
            templateFunctions.insert(f.key());
    }

    Metadata candidate(file, user, password);
    try {
        check.version = candidate.version();
    } catch (const db::DbError&) {
        // Not the schema's own view: read as something that may run code, never run.
        check.foreignCode << QStringLiteral("şemanınkinden farklı sürüm görünümü SEMA_SURUMU");
    }

    QSet<QString> tables;
    for (const MetaRow& r :
         candidate.rows(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS")))
        tables.insert(r.text[0]);
    for (const QString& t : kCompanyTables)
        if (!tables.contains(t)) check.missingTables << t;

    for (const MetaRow& t : candidate.rows(triggersSql(), true)) {
        if (isEngineOwn(t) || templateTriggers.contains(triggerKey(t))) continue;
        check.foreignCode << describeTrigger(t);
    }
    for (const MetaRow& f : candidate.rows(functionsSql(), true)) {
        if (templateFunctions.contains(f.key())) continue;
        check.foreignCode << describeFunction(f);
    }
    // The template has none of these; any one is code the company schema does not hold.
    for (const MetaRow& p : candidate.rows(QStringLiteral(
             "SELECT TRIM(RDB$PROCEDURE_NAME), TRIM(RDB$PACKAGE_NAME) FROM RDB$PROCEDURES "
             "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) <> 1")))
        check.foreignCode << QStringLiteral("saklı yordam %1").arg(p.text[0]);
    for (const MetaRow& p :
         candidate.rows(QStringLiteral("SELECT TRIM(RDB$PACKAGE_NAME) FROM RDB$PACKAGES "
                                       "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) <> 1")))
        check.foreignCode << QStringLiteral("paket %1").arg(p.text[0]);
    for (const MetaRow& f :
         candidate.rows(QStringLiteral("SELECT TRIM(RDB$FUNCTION_NAME) FROM RDB$FILTERS")))
        check.foreignCode << QStringLiteral("BLOB süzgeci %1").arg(f.text[0]);
    for (const MetaRow& r : candidate.rows(
             QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$EXTERNAL_FILE) FROM "
                            "RDB$RELATIONS WHERE RDB$EXTERNAL_FILE IS NOT NULL")))
        check.foreignCode
            << QStringLiteral("dış dosyaya bağlı tablo %1 (%2)").arg(r.text[0], r.text[1]);
    return check;
}

}  // namespace lumora::admin
