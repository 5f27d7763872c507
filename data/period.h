#pragma once

// Closed periods of a company database: the closing date in force (the last row of
// DONEM_KAPANIS), up to which end-of-day records can no longer be added, changed or deleted.
// The database refuses such writes itself; the windows ask first, so that the user is told
// before typing anything.

#include <QDate>
#include <QString>

namespace lumora::db {
class Connection;
class Transaction;
}  // namespace lumora::db

namespace lumora::data {

// The closing date in force, as committed now (`transaction` reads committed rows); invalid
// when nothing is closed.
QDate closingDate(db::Connection& connection, db::Transaction& transaction);

// Whether a record dated `day` lies in the period closed by `closing`.
inline bool isClosedDay(const QDate& day, const QDate& closing) {
    return closing.isValid() && day.isValid() && day <= closing;
}

// What the program says when a record dated `day` cannot be `refused` ("eklenemez",
// "değiştirilemez", "silinemez") because the period is closed up to `closing`.
QString closedPeriodMessage(const QDate& day, const QDate& closing, const QString& refused);

}  // namespace lumora::data
