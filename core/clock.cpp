/*
 * Returns the current moment from the machine's clock unless a fixed moment is stored; today's
 * date and the month's first and last day are derived from dates.
 */
#include "core/clock.h"

namespace lumora::clock {

namespace {
QDateTime& fixedMoment() {
    // Default-constructed and so invalid: now() reads the machine's clock until setFixedNow stores
    // a valid moment.
    static QDateTime moment;
    return moment;
}
}  // namespace

QDateTime now() {
    const QDateTime& fixed = fixedMoment();
    return fixed.isValid() ? fixed : QDateTime::currentDateTime();
}

QDate today() {
    return now().date();
}

void setFixedNow(const QDateTime& moment) {
    fixedMoment() = moment;
}

QDate firstDayOfMonth(const QDate& day) {
    return QDate(day.year(), day.month(), 1);
}

QDate lastDayOfMonth(const QDate& day) {
    return QDate(day.year(), day.month(), day.daysInMonth());
}

}  // namespace lumora::clock
