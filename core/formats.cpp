/*
 * Reads and writes numbers, money, dates and times in Turkish notation. parseMoneyText does all
 * money validation in one pass and reports a MoneyError. parseMoney keeps only its cents and
 * moneyParseError turns its error into a sentence, so the two always agree on what is refused.
 * groupedDigits and magnitudeOf serve both formatMoney and formatInteger, and twoDigits pads every
 * date and time field.
 */
#include "core/formats.h"

#include <QStringList>

namespace lumora::fmt {

namespace {

// parseMoneyText checks in a fixed order, so a text with several faults reports the first one met:
// "1.23,456" gives TooManyDecimals, not BadGrouping.
enum class MoneyError { None, Empty, Malformed, TooManyDecimals, BadGrouping, TooLarge };

struct MoneyParse {
    MoneyError error = MoneyError::None;
    // Meaningful only when error is None.
    int64_t cents = 0;
};

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// An empty view counts as all digits, so callers test for emptiness separately.
bool allDigits(QStringView s) {
    for (QChar c : s) {
        if (!isAsciiDigit(c)) return false;
    }
    return true;
}

// Digits of an unsigned magnitude with a dot between groups of three.
QString groupedDigits(uint64_t magnitude) {
    const QString digits = QString::number(magnitude);
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    // lead is the number of digits before the first dot: 1234567 has seven digits and lead 1,
    // giving "1.234.567"; 123456 has lead 3, giving "123.456".
    const qsizetype lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i >= lead && (i - lead) % 3 == 0) out += QLatin1Char('.');
        out += digits[i];
    }
    return out;
}

uint64_t magnitudeOf(int64_t v) {
    // 0 - unsigned keeps INT64_MIN well defined.
    return v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

// Returns the first error met, or the signed amount in cents.
MoneyParse parseMoneyText(const QString& text) {
    const QString s = text.trimmed();
    if (s.isEmpty()) return {MoneyError::Empty};

    QStringView rest(s);
    // Only one leading minus is taken; in "--5", the second minus fails the character check as
    // Malformed.
    const bool negative = rest.front() == QLatin1Char('-');
    if (negative) rest = rest.mid(1);

    const qsizetype comma = rest.indexOf(QLatin1Char(','));
    // A second comma, as in "1,2,3", is Malformed.
    if (comma >= 0 && rest.indexOf(QLatin1Char(','), comma + 1) >= 0) {
        return {MoneyError::Malformed};
    }
    const QStringView intPart = comma >= 0 ? rest.left(comma) : rest;
    // With no comma there is no fraction, so "5" reads as 500. A bare ",5" leaves intPart empty
    // and is accepted as 50 cents.
    const QStringView fracPart = comma >= 0 ? rest.mid(comma + 1) : QStringView();

    for (QChar c : intPart) {
        if (!isAsciiDigit(c) && c != QLatin1Char('.')) return {MoneyError::Malformed};
    }
    if (!allDigits(fracPart)) return {MoneyError::Malformed};
    // Catches "-" or "," standing alone.
    if (intPart.isEmpty() && fracPart.isEmpty()) return {MoneyError::Malformed};
    if (fracPart.size() > 2) return {MoneyError::TooManyDecimals};

    QString digits;
    if (intPart.contains(QLatin1Char('.'))) {
        const auto groups = intPart.split(QLatin1Char('.'));
        for (qsizetype i = 0; i < groups.size(); ++i) {
            const qsizetype n = groups[i].size();
            // The first group takes one to three digits and every later one exactly three: "1.234"
            // passes, while "1.23" and ".123" fail as BadGrouping.
            const bool ok = i == 0 ? (n >= 1 && n <= 3) : n == 3;
            if (!ok) return {MoneyError::BadGrouping};
            digits += groups[i];
        }
    } else {
        digits = intPart.toString();
    }

    // Leading zeros carry no value; what is left must fit 13 integer digits.
    qsizetype firstNonZero = 0;
    while (firstNonZero < digits.size() && digits[firstNonZero] == QLatin1Char('0')) {
        ++firstNonZero;
    }
    const QStringView significant = QStringView(digits).mid(firstNonZero);
    // At most 13 whole digits plus two for cents stays within kMaxMoneyCents, so the int64
    // arithmetic below cannot overflow.
    if (significant.size() > 13) return {MoneyError::TooLarge};

    int64_t whole = 0;
    for (QChar c : significant) whole = whole * 10 + (c.unicode() - '0');
    int64_t fraction = 0;
    for (qsizetype i = 0; i < 2; ++i) {
        // Missing decimals are filled with zeros: ",5" gives 50, ",05" gives 5.
        fraction = fraction * 10 + (i < fracPart.size() ? fracPart[i].unicode() - '0' : 0);
    }
    const int64_t cents = whole * 100 + fraction;
    if (cents > kMaxMoneyCents) return {MoneyError::TooLarge};
    // "-0" reads as 0.
    return {MoneyError::None, negative ? -cents : cents};
}

QString twoDigits(int v) {
    // Pads to two digits: 5 gives "05".
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString formatMoney(int64_t cents) {
    // Working on the unsigned magnitude lets INT64_MIN format without overflow; the sign is
    // written separately.
    const uint64_t magnitude = magnitudeOf(cents);
    QString out;
    if (cents < 0) out += QLatin1Char('-');
    out += groupedDigits(magnitude / 100);
    out += QLatin1Char(',');
    out += twoDigits(static_cast<int>(magnitude % 100));
    out += QLatin1Char(' ');
    return out;
}

std::optional<int64_t> parseMoney(const QString& text) {
    const MoneyParse p = parseMoneyText(text);
    if (p.error != MoneyError::None) return std::nullopt;
    return p.cents;
}

QString moneyParseError(const QString& text) {
    const QString shown = text.trimmed();
    // Runs the same parse as parseMoney, so the message appears exactly when parseMoney refuses.
    switch (parseMoneyText(text).error) {
        case MoneyError::None:
            return {};
        case MoneyError::Empty:
            return QStringLiteral("Tutar yazılmadı.");
        case MoneyError::Malformed:
            return QStringLiteral("\"%1\" geçerli bir tutar değil.").arg(shown);
        case MoneyError::TooManyDecimals:
            return QStringLiteral(
                       "\"%1\" geçerli bir tutar değil: virgülden sonra en çok iki basamak "
                       "yazılabilir.")
                .arg(shown);
        case MoneyError::BadGrouping:
            return QStringLiteral(
                       "\"%1\" geçerli bir tutar değil: binler nokta ile üçer basamak "
                       "ayrılır, kuruş virgülden sonra yazılır.")
                .arg(shown);
        case MoneyError::TooLarge:
            return QStringLiteral("\"%1\" çok büyük: bir tutar en çok %2 olabilir.")
                .arg(shown, formatMoney(kMaxMoneyCents).trimmed());
    }
    return {};
}

QString formatInteger(int64_t value) {
    const QString digits = groupedDigits(magnitudeOf(value));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

QString formatDate(const QDate& d) {
    if (!d.isValid()) return {};
    // The first arg fills %1 and %2; the second fills %3 with the year zero-padded to four digits.
    return QStringLiteral("%1.%2.%3")
        .arg(twoDigits(d.day()), twoDigits(d.month()))
        .arg(d.year(), 4, 10, QLatin1Char('0'));
}

std::optional<QDate> parseDate(const QString& text) {
    // Only the ends are trimmed; blanks inside a part fail the digit checks.
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 3) return std::nullopt;
    const QString& day = parts[0];
    const QString& month = parts[1];
    const QString& year = parts[2];
    // allDigits accepts empty parts, hence the explicit emptiness tests: ".3.2024" fails here.
    if (day.isEmpty() || day.size() > 2 || !allDigits(day)) return std::nullopt;
    if (month.isEmpty() || month.size() > 2 || !allDigits(month)) return std::nullopt;
    if (year.size() != 4 || !allDigits(year)) return std::nullopt;
    // Fields that name no real day, such as 31.02.2024 or month 13, make QDate invalid.
    const QDate d(year.toInt(), month.toInt(), day.toInt());
    if (!d.isValid()) return std::nullopt;
    return d;
}

QString formatTime(const QTime& t) {
    if (!t.isValid()) return {};
    return QStringLiteral("%1:%2:%3")
        .arg(twoDigits(t.hour()), twoDigits(t.minute()), twoDigits(t.second()));
}

QString formatTimestamp(const QDateTime& dt) {
    if (!dt.isValid()) return {};
    // Uses the short time, so the stamp has no seconds and ends with formatShortTime's trailing
    // blank.
    return formatDate(dt.date()) + QLatin1Char(' ') + formatShortTime(dt.time());
}

QString formatDateTime(const QDateTime& dt) {
    if (!dt.isValid()) return {};
    return formatDate(dt.date()) + QLatin1Char(' ') + formatTime(dt.time());
}

QString formatShortTime(const QTime& t) {
    if (!t.isValid()) return {};
    return QStringLiteral("%1:%2 ").arg(twoDigits(t.hour()), twoDigits(t.minute()));
}

}  // namespace lumora::fmt
