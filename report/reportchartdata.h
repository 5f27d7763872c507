#pragma once

// The report's rows summed for the chart: the net total of every day of every cash register,
// exact in cents. No widgets here: the report window draws these totals, the benchmark and the
// tests read them as they are.

#include <QDate>
#include <QString>
#include <cstdint>
#include <vector>

namespace lumora::pivot {
class Source;
}

namespace lumora::report {

// The net total of one day: the sum of the signed amounts of its lines (a line without an
// amount adds nothing, so a day whose lines have no amounts totals 0).
struct DayTotal {
    int64_t julianDay = 0;
    int64_t cents = 0;

    QDate date() const { return QDate::fromJulianDay(julianDay); }
    bool operator==(const DayTotal& o) const = default;
};

// One cash register's days in ascending order; only days with at least one line.
struct RegisterTotals {
    QString name;         // the register's name as the report shows it
    bool noName = false;  // lines whose record has no cash register row (empty KASA)
    std::vector<DayTotal> days;
};

struct DayTotals {
    // Ordered as the pivot orders its register groups: the empty register first, then the
    // names by their characters' codes.
    std::vector<RegisterTotals> registers;
    int64_t rows = 0;         // report rows read
    int64_t undatedRows = 0;  // rows without a date (their record is gone): in no register
    int64_t firstDay = 0, lastDay = 0;   // Julian days over every register (when not empty)
    int64_t minCents = 0, maxCents = 0;  // smallest and largest day total

    bool isEmpty() const { return registers.empty(); }
    int64_t pointCount() const;
};

// Reads the report's rows once: the signed amount "TUTAR", the record's date "TARIH" and the
// register's name "KASA" (column names without regard to letter case), as the report statement
// delivers them. Amounts are added in cents; a sum beyond 64 bits, an amount with a fraction of
// a cent, or a missing column throws std::runtime_error with a Turkish text. Allocates per
// register and per day, never per row.
DayTotals dayTotals(const pivot::Source& source);

}  // namespace lumora::report
