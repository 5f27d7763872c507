#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <cstdint>
#include <variant>

namespace lumora::db {

// An exact decimal: unscaled * 10^scale (scale <= 0), as Firebird keeps NUMERIC values.
struct Decimal {
    int64_t unscaled = 0;
    int scale = 0;
    // The value in hundredths; a value with more than two decimals is refused.
    int64_t toCents() const;
    static Decimal fromCents(int64_t cents) { return Decimal{cents, -2}; }
    bool operator==(const Decimal& o) const;
};

// One column value as the database layer moves it: NULL, text, integer, exact
// decimal, date, time, timestamp (milliseconds kept), floating point or boolean.
class Value {
public:
    enum class Type { Null, Text, Integer, Decimal, Date, Time, Timestamp, Double, Boolean };

    Value() = default;
    Value(const QString& s) : v_(s) {}
    Value(const char* s) : v_(QString::fromUtf8(s)) {}
    Value(int i) : v_(int64_t{i}) {}
    Value(int64_t i) : v_(i) {}
    Value(Decimal d) : v_(d) {}
    // A null or invalid date, time or timestamp is NULL. Timestamps are kept as the wall
    // time they show, without any zone (they are read back in UTC form, never converted).
    Value(QDate d) {
        if (d.isValid()) v_ = d;
    }
    Value(QTime t) {
        if (t.isValid()) v_ = t;
    }
    Value(const QDateTime& dt) {
        if (dt.isValid()) v_ = QDateTime(dt.date(), dt.time(), Qt::UTC);
    }
    Value(double d) : v_(d) {}
    // Into a text column a boolean is written "True" or "False".
    Value(bool b) : v_(b) {}
    static Value money(int64_t cents) { return Value(Decimal::fromCents(cents)); }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return v_.index() == 0; }

    // Text of the value: numbers in C notation ("1234.50"), dates ISO; NULL gives "".
    QString toText() const;
    // Integer of an integer, a decimal without fraction, or text holding an integer.
    int64_t toInt() const;
    // Amount in cents of a decimal, integer or decimal text; NULL gives 0.
    int64_t toCents() const;
    // A floating-point value as it is; other numbers converted (never used for amounts).
    double toDouble() const;
    QDate toDate() const;
    QTime toTime() const;
    QDateTime toDateTime() const;

    // Exact comparison: same type and value; text compares with letter case.
    // An integer and a decimal of equal worth compare equal.
    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }

private:
    std::variant<std::monostate, QString, int64_t, Decimal, QDate, QTime, QDateTime, double, bool>
        v_;
};

}  // namespace lumora::db
