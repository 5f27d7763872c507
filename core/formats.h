#pragma once

// Number, money, date and time texts as every window shows and reads them: thousands separator
// ".", decimal separator ",", dates as day.month.year, times on the 24-hour clock. Money travels
// as int64 cents; a double never carries an amount.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <cstdint>
#include <optional>

namespace lumora::fmt {

// Largest amount a NUMERIC(15,2) column holds, in cents: 9.999.999.999.999,99.
inline constexpr int64_t kMaxMoneyCents = 999'999'999'999'999;

// Money as ",0.00 ;-,0.00 ": thousands grouped, exactly two decimals, a minus before negative
// amounts and one trailing blank: 123450 -> "1.234,50 ", -500 -> "-5,00 ", 0 -> "0,00 ".
QString formatMoney(int64_t cents);

// Reads an amount as typed: surrounding blanks ignored, an optional leading "-", grouping dots
// only in correct groups of three digits, a comma before at most two decimals. "1234,5" ->
// 123450, "1.234,50" -> 123450, "-5" -> -500. Anything else ("12a", "0,005", "1.23", "1,2,3",
// "", a value of 10^13 or more) gives nullopt.
std::optional<int64_t> parseMoney(const QString& text);

// Why parseMoney refuses the text, as a Turkish sentence for the user; empty when it is accepted.
QString moneyParseError(const QString& text);

// 1234567 -> "1.234.567", -1234 -> "-1.234".
QString formatInteger(int64_t value);

// "dd.MM.yyyy"; an invalid date gives "".
QString formatDate(const QDate& d);

// "05.03.2024" or "5.3.2024" (day.month.year, four-digit year, blanks around ignored) -> the
// date; anything else, or a day that does not exist, gives nullopt.
std::optional<QDate> parseDate(const QString& text);

// "HH:mm:ss" on the 24-hour clock; an invalid time gives "".
QString formatTime(const QTime& t);

// Audit stamps: "dd.MM.yyyy hh:mm " (one trailing blank); an invalid value gives "".
QString formatTimestamp(const QDateTime& dt);

// "dd.MM.yyyy HH:mm:ss" (the change history's moments); an invalid value gives "".
QString formatDateTime(const QDateTime& dt);

// "hh:mm " (one trailing blank); an invalid time gives "".
QString formatShortTime(const QTime& t);

}  // namespace lumora::fmt
