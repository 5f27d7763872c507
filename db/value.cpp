/*
 * Converts the database layer's Value between its stored alternatives and the forms callers ask
 * for: text, integers, cents, doubles, dates and times. Exact decimals are printed, compared and
 * turned into cents by scaling with powers of ten, and amounts in text are parsed straight into
 * cents without floating point. The inline toInt and toCents in the header take their fast path
 * first and fall back on convertToInt and convertToCents here. Conversions that cannot hold the
 * value throw DbError; the rest return a default value.
 */
#include "db/value.h"

#include <algorithm>

#include "db/error.h"

namespace lumora::db {

namespace {

// 10^n by repeated multiplication; 1 for n <= 0.
int64_t pow10(int n) {
    int64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// A scale of 0 or above multiplies out. A negative scale splits the magnitude by 10^digits and
// left-pads the remainder with zeros. For example, {5, -2} gives "0" and "05", so "0.05"; {-1205,
// -3} gives "-1.205".
QString decimalText(const Decimal& d) {
    if (d.scale >= 0) return QString::number(d.unscaled * pow10(d.scale));
    const int digits = -d.scale;
    const bool negative = d.unscaled < 0;
    // Work on the magnitude without overflow for INT64_MIN.
    const uint64_t mag = negative ? uint64_t(0) - uint64_t(d.unscaled) : uint64_t(d.unscaled);
    const uint64_t p = uint64_t(pow10(digits));
    QString frac = QString::number(mag % p).rightJustified(digits, u'0');
    return (negative ? QStringLiteral("-") : QString()) + QString::number(mag / p) + u'.' + frac;
}

// Parses "123", "-12.5", "0.05" into cents exactly; more than two decimals is refused.
bool parseCents(const QString& text, int64_t& out) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    int i = 0;
    bool negative = false;
    if (t[0] == u'-' || t[0] == u'+') {
        negative = t[0] == u'-';
        i = 1;
    }
    int64_t whole = 0;
    int wholeDigits = 0;
    for (; i < t.size() && t[i].isDigit(); ++i, ++wholeDigits) {
        if (whole > (INT64_MAX / 10 - 9) / 100) return false;
        whole = whole * 10 + t[i].digitValue();
    }
    int64_t frac = 0;
    int fracDigits = 0;
    if (i < t.size() && t[i] == u'.') {
        for (++i; i < t.size() && t[i].isDigit(); ++i, ++fracDigits) {
            // A third decimal is refused, not rounded: "1.234" fails.
            if (fracDigits == 2) return false;
            frac = frac * 10 + t[i].digitValue();
        }
    }
    // Trailing characters are refused, and so is a sign or point with no digits. "12." and ".5"
    // are both accepted.
    if (i != t.size() || wholeDigits + fracDigits == 0) return false;
    // A single decimal is tenths: "0.5" gives frac 5, scaled to 50 cents.
    if (fracDigits == 1) frac *= 10;
    out = whole * 100 + frac;
    if (negative) out = -out;
    return true;
}

}  // namespace

int64_t Decimal::toCents() const {
    // At scale -2 or coarser the value is multiplied up: {7, 0} gives 700 and {125, -1} gives
    // 1250. A finer scale is divided down only when nothing is lost: {12300, -4} gives 123, while
    // {12345, -4} throws.
    if (scale >= -2) return unscaled * pow10(2 + scale);
    const int64_t p = pow10(-2 - scale);
    if (unscaled % p != 0)
        throw DbError(
            QStringLiteral("Tutar iki ondalıktan fazla hane taşıyor: %1").arg(decimalText(*this)));
    return unscaled / p;
}

bool Decimal::operator==(const Decimal& o) const {
    // Both values are brought to the finer of the two scales: {15, -1} against {150, -2} compares
    // 150 with 150.
    const int s = std::min(scale, o.scale);
    return unscaled * pow10(scale - s) == o.unscaled * pow10(o.scale - s);
}

Value Value::time(const QTime& t, int tenths) {
    Value v(t);
    // The tenths are clamped into 0 to 9. An invalid time has already become NULL and gets no
    // tenths.
    if (!v.isNull()) std::get<Time>(v.v_).tenths = uint8_t(std::clamp(tenths, 0, 9));
    return v;
}

Value Value::timestamp(const QDateTime& dt, int tenths) {
    Value v(dt);
    if (!v.isNull()) std::get<Timestamp>(v.v_).tenths = uint8_t(std::clamp(tenths, 0, 9));
    return v;
}

int Value::tenthsOfMillisecond() const {
    switch (type()) {
        case Type::Time:
            return std::get<Time>(v_).tenths;
        case Type::Timestamp:
            return std::get<Timestamp>(v_).tenths;
        default:
            return 0;
    }
}

QString Value::toText() const {
    switch (type()) {
        case Type::Null:
            return {};
        case Type::Text:
            return std::get<QString>(v_);
        case Type::Integer:
            return QString::number(std::get<int64_t>(v_));
        case Type::Decimal:
            return decimalText(std::get<Decimal>(v_));
        case Type::Date:
            return std::get<QDate>(v_).toString(Qt::ISODate);
        case Type::Time:
            // Only milliseconds are printed; the tenths of a millisecond are left out of the text.
            return std::get<Time>(v_).time.toString(Qt::ISODateWithMs);
        case Type::Timestamp:
            return std::get<Timestamp>(v_).dateTime.toString(
                QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        case Type::Double:
            // Seventeen significant digits are enough to read the same double back.
            return QString::number(std::get<double>(v_), 'g', 17);
        case Type::Boolean:
            return std::get<bool>(v_) ? QStringLiteral("True") : QStringLiteral("False");
    }
    return {};
}

int64_t Value::convertToInt() const {
    switch (type()) {
        case Type::Null:
            return 0;
        case Type::Integer:
            return std::get<int64_t>(v_);
        case Type::Decimal: {
            const Decimal& d = std::get<Decimal>(v_);
            if (d.scale >= 0) return d.unscaled * pow10(d.scale);
            // Integer division truncates toward zero, so {-125, -1} gives -12.
            return d.unscaled / pow10(-d.scale);
        }
        case Type::Boolean:
            return std::get<bool>(v_) ? 1 : 0;
        case Type::Double:
            // The cast truncates toward zero.
            return static_cast<int64_t>(std::get<double>(v_));
        case Type::Text: {
            bool ok = false;
            const qlonglong v = std::get<QString>(v_).trimmed().toLongLong(&ok);
            if (!ok)
                throw DbError(
                    QStringLiteral("\"%1\" bir tam sayı değil").arg(std::get<QString>(v_)));
            return v;
        }
        default:
            throw DbError(QStringLiteral("Tarih değeri sayıya çevrilemez"));
    }
}

int64_t Value::convertToCents() const {
    switch (type()) {
        case Type::Null:
            return 0;
        case Type::Integer:
            return std::get<int64_t>(v_) * 100;
        case Type::Decimal:
            return std::get<Decimal>(v_).toCents();
        case Type::Text: {
            int64_t c = 0;
            if (!parseCents(std::get<QString>(v_), c))
                throw DbError(QStringLiteral("\"%1\" bir tutar değil").arg(std::get<QString>(v_)));
            return c;
        }
        default:
            throw DbError(QStringLiteral("Bu değer tutara çevrilemez"));
    }
}

double Value::toDouble() const {
    switch (type()) {
        case Type::Double:
            return std::get<double>(v_);
        case Type::Integer:
            return double(std::get<int64_t>(v_));
        case Type::Text:
        case Type::Decimal:
            return toText().toDouble();
        default:
            return 0;
    }
}

QDate Value::toDate() const {
    switch (type()) {
        case Type::Date:
            return std::get<QDate>(v_);
        case Type::Timestamp:
            return std::get<Timestamp>(v_).dateTime.date();
        case Type::Text:
            return QDate::fromString(std::get<QString>(v_), Qt::ISODate);
        default:
            return {};
    }
}

QTime Value::toTime() const {
    switch (type()) {
        case Type::Time:
            return std::get<Time>(v_).time;
        case Type::Timestamp:
            return std::get<Timestamp>(v_).dateTime.time();
        default:
            return {};
    }
}

QDateTime Value::toDateTime() const {
    switch (type()) {
        case Type::Timestamp:
            return std::get<Timestamp>(v_).dateTime;
        case Type::Date:
            // A date becomes midnight in UTC, the zone-free form timestamps are kept in.
            return QDateTime(std::get<QDate>(v_), QTime(0, 0), Qt::UTC);
        case Type::Text: {
            const QDateTime dt = QDateTime::fromString(std::get<QString>(v_), Qt::ISODateWithMs);
            // Rebuilding from date and time keeps the wall time the text shows and drops any zone
            // it named.
            return dt.isValid() ? QDateTime(dt.date(), dt.time(), Qt::UTC) : QDateTime();
        }
        default:
            return {};
    }
}

bool Value::operator==(const Value& o) const {
    const Type a = type(), b = o.type();
    // An integer is compared as a decimal of scale 0, so Value(5) equals Decimal{500, -2}. All
    // other pairs use variant equality, so different types (Integer 1 and Double 1.0) are unequal.
    if (a == Type::Integer && b == Type::Decimal)
        return Decimal{std::get<int64_t>(v_), 0} == std::get<Decimal>(o.v_);
    if (a == Type::Decimal && b == Type::Integer)
        return std::get<Decimal>(v_) == Decimal{std::get<int64_t>(o.v_), 0};
    return v_ == o.v_;
}

}  // namespace lumora::db
