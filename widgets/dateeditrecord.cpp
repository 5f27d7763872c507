/*
 * Holds one date per named field in values_, parallel to fields_, and finds fields by name without
 * regard to case. require() turns an unknown name into db::DbError, and the setters emit changed
 * only when a stored value really changes.
 */
#include "widgets/dateeditrecord.h"

#include "db/error.h"

namespace lumora::widgets {

DateRecord::DateRecord(const QString& name, const QStringList& fields, QObject* parent)
    : QObject(parent), name_(name), fields_(fields), values_(size_t(fields.size())) {
    setObjectName(name);
}

QStringList DateRecord::fieldNames() const {
    return fields_;
}

int DateRecord::indexOf(const QString& field) const {
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(field, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int DateRecord::require(const QString& field) const {
    const int i = indexOf(field);
    if (i < 0) throw db::DbError(QStringLiteral("%1: alan bulunamadı: %2").arg(name_, field));
    return i;
}

void DateRecord::clear() {
    for (int i = 0; i < fields_.size(); ++i) {
        // Only fields that held a date are cleared and signalled.
        if (values_[size_t(i)].isNull()) continue;
        values_[size_t(i)] = QDate();
        Q_EMIT changed(fields_[i]);
    }
}

QDate DateRecord::date(const QString& field) const {
    return values_[size_t(require(field))];
}

void DateRecord::setDate(const QString& field, const QDate& date) {
    const int i = require(field);
    // An invalid date is stored as the null date, so setting one on an empty field emits nothing.
    const QDate value = date.isValid() ? date : QDate();
    if (values_[size_t(i)] == value) return;
    values_[size_t(i)] = value;
    Q_EMIT changed(fields_[i]);
}

void DateRecord::setDateTime(const QString& field, const QDateTime& dateTime) {
    setDate(field, dateTime.isValid() ? dateTime.date() : QDate());
}

}  // namespace lumora::widgets
