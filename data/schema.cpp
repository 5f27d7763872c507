/*
 * Brings a database file to the program's schema version. The version is parsed from the stored
 * text of the SEMA_SURUMU view. upgradeSchema connects with database triggers off, refuses a newer
 * file or one that other attachments use, takes a server backup under a fresh name, and runs every
 * pending step script plus a view rewrite in one transaction, checking attachments again before
 * the commit. openAtSchemaVersion opens the caller's connection normally and only closes it,
 * upgrades and reopens it when the version differs.
 */
#include "data/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>

#include "core/clock.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/script.h"
#include "db/services.h"
#include "db/statement.h"
#include "db/transaction.h"

namespace lumora::data {

namespace {

// Paths in messages use the platform's native separators.
QString shown(const QString& name) {
    return QDir::toNativeSeparators(name);
}

// How many attachments other than this one have the database open (the engine's own workers
// not counted).
int64_t otherAttachments(db::Connection& connection, db::Transaction& transaction) {
    // Excludes this connection and system attachments. It is called before the backup and again
    // just before the commit.
    const QList<db::Value> count =
        db::Statement(connection, QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS "
                                                 "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                                 "AND COALESCE(MON$SYSTEM_FLAG, 0) = 0"))
            .fetchFirstColumn(transaction);
    // An empty result counts as no other attachments.
    return count.isEmpty() ? 0 : count.front().toInt();
}

QString inUseMessage(const QString& file, int from, int to) {
    return QStringLiteral(
               "%1 veri tabanı şema sürümü %2'den %3'e güncellenmeli, ama dosya şu anda başka "
               "bir bağlantıda da açık (başka bir iş istasyonunda ya da bu bilgisayarda çalışan "
               "Velmor Lumora, ya da bir yedekleme). Güncelleme yapılmadı, dosyaya "
               "dokunulmadı.\nBu dosyayı kullanan bütün programları kapatıp yeniden deneyin.")
        .arg(shown(file))
        .arg(from)
        .arg(to);
}

// Lets go of a connection on which nothing was written, after a failure (which is the one to
// report).
void closeQuietly(db::Connection& connection) {
    // Nothing has been committed when this runs, so pending work is rolled back. A close error is
    // swallowed so that the caller can rethrow the first failure.
    try {
        connection.close(db::Connection::Pending::RollBack);
    } catch (const db::DbError&) {
    }
}

// A random token of six hexadecimal digits.
QString randomToken() {
    // bounded() returns a value from 0x100000 to 0xFFFFFF, so the hexadecimal text always has
    // exactly six digits.
    return QString::number(QRandomGenerator::system()->bounded(0x100000, 0x1000000), 16);
}

// A backup name beside the database that no file has yet, as far as can be seen from here: a
// local folder is looked at; a server's folder cannot be, and there the token alone keeps the
// name apart.
QString freshBackupName(const QString& databaseName, int version) {
    // All tries share one timestamp; only the token changes between them.
    const QDateTime now = clock::now();
    for (;;) {
        const QString name = upgradeBackupName(databaseName, version, now, randomToken());
        // Only when serviceTarget reports the manager "service_mgr" is the name checked for an
        // existing file, with a new token drawn on a clash. Any other manager takes the first
        // name.
        if (db::serviceTarget(databaseName).manager != QLatin1String("service_mgr") ||
            !QFileInfo::exists(name))
            return name;
    }
}

}  // namespace

// Returns one step per version from 2 to kSchemaVersion, with the script read from the company_N
// or registry_N resource. A version without a file gets an empty script.
QList<SchemaStep> schemaSteps(SchemaKind kind) {
    QList<SchemaStep> steps;
    for (int version = 2; version <= kSchemaVersion; ++version) {
        const QString name = QStringLiteral(":/schema/upgrade/%1_%2.sql")
                                 .arg(kind == SchemaKind::Company ? QStringLiteral("company")
                                                                  : QStringLiteral("registry"))
                                 .arg(version);
        steps.append({version, QFile::exists(name) ? db::readScriptFile(name) : QString()});
    }
    return steps;
}

int schemaVersion(db::Connection& connection, db::Transaction& transaction) {
    // The version is read from the view's definition, never by running it: a file not yet
    // checked could hold a view that calls code of its own.
    const QList<db::Value> definitions =
        db::Statement(connection,
                      QStringLiteral("SELECT CAST(RDB$VIEW_SOURCE AS VARCHAR(1000)) FROM "
                                     "RDB$RELATIONS WHERE RDB$RELATION_NAME = 'SEMA_SURUMU'"))
            .fetchFirstColumn(transaction);
    // A file without the view is taken as version 1.
    if (definitions.isEmpty()) return 1;
    // Accepts only "SELECT n FROM RDB$DATABASE" with 1 to 6 digits, in any case and with any
    // whitespace. This is the form upgradeSchema writes, so "select 4 from rdb$database" reads as
    // 4.
    static const QRegularExpression form(
        QStringLiteral("^\\s*SELECT\\s+(\\d{1,6})\\s+FROM\\s+RDB\\$DATABASE\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = definitions.size() == 1
                                          ? form.match(definitions.front().toText())
                                          : QRegularExpressionMatch();
    const int version = m.hasMatch() ? m.captured(1).toInt() : 0;
    // More than one row, text of any other form, or a version of 0 all throw.
    if (version < 1)
        throw db::DbError(QStringLiteral("%1 veri tabanının şema sürümü okunamadı (SEMA_SURUMU "
                                         "tek bir sürüm numarası tutmuyor). Dosya açılmadı.")
                              .arg(shown(connection.databaseName())));
    return version;
}

// The separator search also counts ':' for a drive or server prefix, and a dot counts only after
// the last separator. For example, version 3 of "C:\d\firma.fdb" gives
// "C:\d\firma_surum3_<yyyyMMdd_HHmmss>_<token>.fbk", while in "C:\d.v1\firma" the dot lies before
// the separator and the whole name is the stem.
QString upgradeBackupName(const QString& databaseName, int version, const QDateTime& moment,
                          const QString& token) {
    // The extension is what follows the last dot of the last part of the path.
    const qsizetype separator =
        std::max({databaseName.lastIndexOf(u'/'), databaseName.lastIndexOf(u'\\'),
                  databaseName.lastIndexOf(u':')});
    const qsizetype dot = databaseName.lastIndexOf(u'.');
    const QString stem = dot > separator ? databaseName.left(dot) : databaseName;
    return QStringLiteral("%1_surum%2_%3_%4.fbk")
        .arg(stem)
        .arg(version)
        .arg(moment.toString(QStringLiteral("yyyyMMdd_HHmmss")), token);
}

// Runs in a fixed order: read the version, refuse a newer file, return early on an equal one,
// refuse a busy file, back up, then run the steps. result.to stays equal to result.from until the
// commit succeeds. Any exception closes the connection quietly and is rethrown.
SchemaUpgrade upgradeSchema(const QStringList& names, const QString& user, const QString& password,
                            const QList<SchemaStep>& steps, int target) {
    db::Connection connection;
    connection.setUserName(user);
    connection.setPassword(password);
    connection.setDatabaseTriggers(false);
    connection.openFirstFound(names);

    SchemaUpgrade result;
    result.file = connection.databaseName();
    try {
        {
            db::Transaction look(connection);
            result.from = schemaVersion(connection, look);
            result.to = result.from;
            if (result.from > target) {
                throw db::DbError::explained(
                    QStringLiteral(
                        "%1 veri tabanı programın daha yeni bir sürümüyle hazırlanmış: dosyanın "
                        "şema sürümü %2, bu programınki %3. Bu program dosyayı açamaz ve onu "
                        "eski sürüme çevirmez; dosyaya dokunulmadı.\nVelmor Lumora'nın yeni "
                        "sürümünü kurun.")
                        .arg(shown(result.file))
                        .arg(result.from)
                        .arg(target),
                    {});
            }
            // Nothing to do, so no backup is taken and result.backup stays empty.
            if (result.from == target) {
                look.rollback();
                connection.close();
                return result;
            }
            // Checked before any backup or write.
            if (otherAttachments(connection, look) > 0)
                throw db::DbError::explained(inUseMessage(result.file, result.from, target), {});
            look.rollback();
        }

        // The name carries the version the file has before the upgrade.
        result.backup = freshBackupName(result.file, result.from);
        try {
            // The server writes the backup to the file part of the backup's service target. A
            // failure is rethrown with a message naming the backup and the engine's text.
            db::backupToServerFile(result.file, user, password,
                                   db::serviceTarget(result.backup).file);
        } catch (const db::DbError& e) {
            throw e.withMessage(
                QStringLiteral("%1 veri tabanı şema sürümü %2'ye güncellenmeden önce yedeği "
                               "alınamadı (%3). Güncelleme yapılmadı, dosyaya dokunulmadı.\n"
                               "Veri tabanı klasörüne yazılabildiğini ve diskte yer olduğunu "
                               "denetleyip yeniden deneyin.\n\n%4")
                    .arg(shown(result.file))
                    .arg(target)
                    .arg(shown(result.backup), e.message()));
        }

        // All steps and the view rewrite share one transaction, so a failure undoes them together.
        // Only steps in (from, target] run: from 2 with target 4 runs steps 3 and 4.
        db::Transaction upgrade(connection);
        try {
            for (const SchemaStep& step : steps) {
                if (step.version <= result.from || step.version > target) continue;
                // Each script is split into statements, which run in order.
                for (const QString& statement : db::splitSqlScript(step.script))
                    connection.executeImmediate(upgrade, statement);
            }
            // The view is rewritten in exactly the form schemaVersion's pattern accepts.
            connection.executeImmediate(
                upgrade, QStringLiteral("CREATE OR ALTER VIEW SEMA_SURUMU (SURUM) AS "
                                        "SELECT %1 FROM RDB$DATABASE")
                             .arg(target));
            // Checked again just before the commit, since a connection may have attached while the
            // steps ran. The refusal rolls back below like any other error.
            if (otherAttachments(connection, upgrade) > 0)
                throw db::DbError::explained(inUseMessage(result.file, result.from, target), {});
            upgrade.commit();
        } catch (const db::DbError& e) {
            try {
                upgrade.rollback();
            } catch (const db::DbError&) {
                // The engine drops what the transaction made when the attachment ends.
            }
            // An explained error, such as the in-use refusal, is rethrown unchanged. Any other
            // error gets a message that names the backup.
            if (e.isExplained()) throw;
            throw e.withMessage(
                QStringLiteral("%1 veri tabanı şema sürümü %2'den %3'e güncellenemedi; yapılan "
                               "değişikliklerin hepsi geri alındı, dosya eskisi gibi. Önceki "
                               "hâlinin yedeği: %4\nDosyayı kullanan başka program kalmadığında "
                               "yeniden deneyin; hata sürerse aşağıdaki metinle destek "
                               "isteyin.\n\n%5")
                    .arg(shown(result.file))
                    .arg(result.from)
                    .arg(target)
                    .arg(shown(result.backup), e.message()));
        }
        // Set only after the commit has succeeded.
        result.to = target;
        connection.close();
    } catch (...) {
        closeQuietly(connection);
        throw;
    }
    return result;
}

SchemaUpgrade upgradeSchema(SchemaKind kind, const QStringList& names, const QString& user,
                            const QString& password) {
    return upgradeSchema(names, user, password, schemaSteps(kind), kSchemaVersion);
}

// Reads the version in a read-only snapshot on the caller's connection. At the program's version
// the connection stays open and the result has from equal to to. Otherwise the connection is
// closed and the upgrade runs with the same credentials. If upgradeSchema throws, for example for
// a newer file, the connection stays closed.
SchemaUpgrade openAtSchemaVersion(db::Connection& connection, SchemaKind kind,
                                  const QStringList& names) {
    connection.openFirstFound(names);
    SchemaUpgrade result;
    result.file = connection.databaseName();
    try {
        db::Transaction look(connection, nullptr, db::Transaction::Access::ReadSnapshot);
        result.from = result.to = schemaVersion(connection, look);
        look.rollback();
    } catch (...) {
        closeQuietly(connection);
        throw;
    }
    if (result.from == kSchemaVersion) return result;
    // The upgrade, or the refusal of a newer file, needs the file without this attachment.
    connection.close(db::Connection::Pending::RollBack);
    result = upgradeSchema(kind, {result.file}, connection.userName(), connection.password());
    // Reopens on the file that was found rather than on the list of names.
    connection.setDatabaseName(result.file);
    connection.open();
    return result;
}

}  // namespace lumora::data
