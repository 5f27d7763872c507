/*
 * Reads a company database's closing date through the database's own function, and builds the
 * Turkish sentence shown when a write falls in the closed period.
 */
#include "data/period.h"

#include "core/formats.h"
#include "db/connection.h"
#include "db/statement.h"
#include "db/transaction.h"

namespace lumora::data {

// A one-row query on RDB$DATABASE calls the function. No row or a NULL gives an invalid date,
// which isClosedDay treats as nothing closed.
QDate closingDate(db::Connection& connection, db::Transaction& transaction) {
    db::Statement statement(connection,
                            QStringLiteral("SELECT DONEM_KAPANIS_TARIHI() FROM RDB$DATABASE"));
    const QList<db::Value> values = statement.fetchFirstColumn(transaction);
    return values.isEmpty() || values.front().isNull() ? QDate() : values.front().toDate();
}

// The refused verb fills %3 after the record's date (%1); the closing date fills %2.
QString closedPeriodMessage(const QDate& day, const QDate& closing, const QString& refused) {
    return QStringLiteral(
               "%1 tarihli gün sonu kaydı %3: dönem kapalı (kapanış tarihi %2). Kapanış tarihi ve "
               "öncesine ait kayıtlar eklenemez, değiştirilemez, silinemez; dönemi yalnızca "
               "yönetici yetkisi olan bir kullanıcı \"Ayarlar > Dönem Kapanışı\" ile yeniden "
               "açabilir.")
        .arg(fmt::formatDate(day), fmt::formatDate(closing), refused);
}

}  // namespace lumora::data
