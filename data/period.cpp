#include "data/period.h"

#include <memory>

#include "core/formats.h"
#include "db/connection.h"
#include "db/statement.h"
#include "db/transaction.h"

namespace lumora::data {

QDate closingDate(db::Connection& connection, db::Transaction& transaction) {
    db::Statement statement(connection,
                            QStringLiteral("SELECT DONEM_KAPANIS_TARIHI() FROM RDB$DATABASE"));
    const std::shared_ptr<const db::RowLayout> layout = statement.layout(transaction);
    QDate closing;
    statement.fetchAll(transaction, {}, [&](const unsigned char* buffer) {
        const db::Value value = db::decodeField(layout->fields.at(0), buffer);
        if (!value.isNull()) closing = value.toDate();
    });
    return closing;
}

QString closedPeriodMessage(const QDate& day, const QDate& closing, const QString& refused) {
    return QStringLiteral(
               "%1 tarihli gün sonu kaydı %3: dönem kapalı (kapanış tarihi %2). Kapanış tarihi ve "
               "öncesine ait kayıtlar eklenemez, değiştirilemez, silinemez; dönemi yalnızca "
               "yönetici yetkisi olan bir kullanıcı \"Ayarlar > Dönem Kapanışı\" ile yeniden "
               "açabilir.")
        .arg(fmt::formatDate(day), fmt::formatDate(closing), refused);
}

}  // namespace lumora::data
