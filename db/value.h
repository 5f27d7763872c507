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
// decimal, date, time, timestamp, floating point or boolean. Firebird keeps a time to the
// tenth of a millisecond; a time or timestamp read from the database keeps that tenth beside
// its milliseconds, so that it is written and compared back exactly as it is stored.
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
        if (t.isValid()) v_ = Time{t, 0};
    }
    Value(const QDateTime& dt) {
        if (dt.isValid()) v_ = Timestamp{QDateTime(dt.date(), dt.time(), Qt::UTC), 0};
    }
    Value(double d) : v_(d) {}
    // Into a text column a boolean is written "True" or "False".
    Value(bool b) : v_(b) {}
    static Value money(int64_t cents) { return Value(Decimal::fromCents(cents)); }
    // A time or timestamp with the tenths of a millisecond below its milliseconds (0 to 9).
    static Value time(const QTime& t, int tenths);
    static Value timestamp(const QDateTime& dt, int tenths);

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return v_.index() == 0; }

    // Text of the value: numbers in C notation ("1234.50"), dates ISO; NULL gives "".
    QString toText() const;
    // Integer of an integer, a decimal without fraction, or text holding an integer.
    int64_t toInt() const {
        if (const int64_t* i = std::get_if<int64_t>(&v_)) return *i;
        return convertToInt();
    }
    // Amount in cents of a decimal, integer or decimal text; NULL gives 0.
    int64_t toCents() const {
        if (const Decimal* d = std::get_if<Decimal>(&v_); d && d->scale == -2) return d->unscaled;
        return convertToCents();
    }
    // A floating-point value as it is; other numbers converted (never used for amounts).
    double toDouble() const;
    QDate toDate() const;
    QTime toTime() const;
    QDateTime toDateTime() const;
    // The tenths of a millisecond of a time or timestamp (0 to 9); 0 for every other value.
    int tenthsOfMillisecond() const;

    // Exact comparison: same type and value; text compares with letter case, times and
    // timestamps to the tenth of a millisecond. An integer and a decimal of equal worth
    // compare equal.
    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }

private:
    // toInt() and toCents() of every other value.
    int64_t convertToInt() const;
    int64_t convertToCents() const;

    // A time of day and a timestamp with the tenths of a millisecond below their milliseconds.
    struct Time {
        QTime time;
        uint8_t tenths = 0;
        bool operator==(const Time&) const = default;
    };
    struct Timestamp {
        QDateTime dateTime;
        uint8_t tenths = 0;
        bool operator==(const Timestamp&) const = default;
    };
    std::variant<std::monostate, QString, int64_t, Decimal, QDate, Time, Timestamp, double, bool>
        v_;
};

}  // namespace lumora::db
