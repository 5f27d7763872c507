#pragma once

// The program's clock: today's date and the current local time. Tests set a fixed moment
// instead of the machine's clock.

#include <QDate>
#include <QDateTime>

namespace lumora::clock {

// The current local date and time (milliseconds included), or the fixed moment when set.
QDateTime now();
// The date part of now().
QDate today();

// Tests: a fixed moment that now() and today() return; an invalid QDateTime restores the
// machine's clock.
void setFixedNow(const QDateTime& moment);

// The first and the last day of the month of `day`.
QDate firstDayOfMonth(const QDate& day);
QDate lastDayOfMonth(const QDate& day);

}  // namespace lumora::clock
