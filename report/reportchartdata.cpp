/*
 * Sums the report's rows into exact cent totals per cash register and day. dayTotals reads the
 * amount, date and register columns in blocks, gives each new day a slot and each new name a
 * Register, and adds each row's cents into that register's slot. After the read, slots are put in
 * date order, registers in the pivot's group order, and the day range and extreme totals are taken
 * from the result. Every error leaves as a std::runtime_error with a message for the user.
 */
#include "report/reportchartdata.h"

#include <QByteArray>
#include <QHash>
#include <algorithm>
#include <cstring>
#include <exception>
#include <numeric>
#include <stdexcept>

#include "pivot/pivot.h"
#include "pivot/source.h"

namespace lumora::report {

namespace {

// Rows read per block and column.
constexpr int kBlock = 4096;

[[noreturn]] void fail(const QString& text) {
    throw std::runtime_error(text.toStdString());
}

[[noreturn]] void tooLarge() {
    fail(QStringLiteral("Grafik çizilemiyor: günlük toplam, tutarların sınırını aşıyor."));
}

// A negative index means the source has no such column.
int columnOf(const pivot::Source& source, const char* name) {
    const int column = source.columnIndex(QLatin1String(name));
    if (column < 0)
        fail(QStringLiteral("Rapor satırlarında \"%1\" sütunu yok.").arg(QLatin1String(name)));
    return column;
}

// Unchecked: callers keep n at most 18, the largest power of ten an int64_t can hold.
int64_t pow10(int n) {
    int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// number * 10^scale in cents.
int64_t centsOf(int64_t number, int scale) {
    // Cents need the exponent raised by 2: scale -2 is already cents, and scale 0 multiplies by
    // 100. Example: 123450 at scale -3 gives shift -1 and 12345 cents.
    const int shift = scale + 2;
    if (shift == 0) return number;
    if (shift > 0) {
        int64_t cents = 0;
        // Past 10^18 the power itself would overflow, so both this case and an overflowing product
        // abort instead of clamping.
        if (shift > 18 || __builtin_mul_overflow(number, pow10(shift), &cents)) tooLarge();
        return cents;
    }
    // No divisor that large fits in int64_t, so only zero is a whole number of cents here.
    if (shift < -18) {
        if (number == 0) return 0;
        fail(QStringLiteral("Grafik çizilemiyor: bir tutar kuruştan küçük basamak taşıyor."));
    }
    const int64_t divisor = pow10(-shift);
    // A remainder means digits below a cent, and rounding is refused to keep the sums exact, so
    // 12345 at scale -3 fails.
    if (number % divisor != 0)
        fail(QStringLiteral("Grafik çizilemiyor: bir tutar kuruştan küçük basamak taşıyor."));
    return number / divisor;
}

// Sums are indexed by day slot, a numbering shared by all registers, and grow only as far as the
// highest slot this register has met.
struct Register {
    QByteArray key;  // the name in UTF-8
    bool noName = false;
    std::vector<int64_t> sums;  // by day slot
    // Tells a day whose lines sum to 0 apart from a day with no lines, which gets no point.
    std::vector<uint8_t> seen;  // by day slot: the register has a line that day
};

}  // namespace

int64_t DayTotals::pointCount() const {
    int64_t n = 0;
    for (const RegisterTotals& r : registers) n += int64_t(r.days.size());
    return n;
}

DayTotals dayTotals(const pivot::Source& source) {
    source.prepare();
    const int amountAt = columnOf(source, "TUTAR");
    const int dateAt = columnOf(source, "TARIH");
    const int registerAt = columnOf(source, "KASA");
    const int rows = source.rowCount();

    std::vector<Register> registers;
    QHash<QByteArray, int> registerIndex;
    int noNameIndex = -1;
    int lastRegister = -1;

    std::vector<int64_t> slotDays;  // day slot -> Julian day, in the order first met
    QHash<int64_t, int> daySlot;
    int64_t lastDay = 0;
    // The previous row's day and slot, so a run of rows on one day skips the hash lookup; lastSlot
    // -1 forces a lookup on the first row.
    int lastSlot = -1;

    DayTotals out;
    // Buffers reused for every block; the last block fills only count cells.
    std::vector<pivot::SourceCell> amounts(kBlock), dates(kBlock), names(kBlock);
    for (int begin = 0; begin < rows; begin += kBlock) {
        const int count = std::min(kBlock, rows - begin);
        source.read(amountAt, begin, count, amounts.data());
        source.read(dateAt, begin, count, dates.data());
        source.read(registerAt, begin, count, names.data());
        for (int i = 0; i < count; ++i) {
            const int row = begin + i;

            // The day.
            int64_t day = 0;
            const pivot::SourceCell& d = dates[size_t(i)];
            // Null dates and values with no valid date are counted in undatedRows and skipped
            // before the register and amount are looked at.
            if (d.kind == pivot::SourceCell::Kind::Date) {
                day = d.number;
            } else if (d.kind == pivot::SourceCell::Kind::Null) {
                ++out.undatedRows;
                continue;
            } else {
                const QDate date = source.value(row, dateAt).toDate();
                if (!date.isValid()) {
                    ++out.undatedRows;
                    continue;
                }
                day = date.toJulianDay();
            }
            int slot = lastSlot;
            if (slot < 0 || day != lastDay) {
                const auto found = daySlot.constFind(day);
                if (found != daySlot.cend()) {
                    slot = found.value();
                } else {
                    // Slots follow first appearance, not date order; the sort after the read puts
                    // them in date order.
                    slot = int(slotDays.size());
                    slotDays.push_back(day);
                    daySlot.insert(day, slot);
                }
                lastDay = day;
                lastSlot = slot;
            }

            // The register.
            int reg = -1;
            const pivot::SourceCell& n = names[size_t(i)];
            if (n.kind == pivot::SourceCell::Kind::Null) {
                // All null names share one register made on first use and kept out of
                // registerIndex, so no name can map to it.
                if (noNameIndex < 0) {
                    noNameIndex = int(registers.size());
                    registers.push_back(Register{QByteArray(), true, {}, {}});
                }
                reg = noNameIndex;
            } else {
                QByteArray owned;
                std::string_view bytes = n.bytes;
                // Non-text names are converted to text, and owned keeps their bytes alive for the
                // rest of this row.
                if (n.kind != pivot::SourceCell::Kind::Text) {
                    owned = source.value(row, registerAt).toText().toUtf8();
                    bytes = std::string_view(owned.constData(), size_t(owned.size()));
                }
                // Like the day cache: a name equal to the previous row's register skips the hash
                // lookup.
                if (lastRegister >= 0) {
                    const Register& last = registers[size_t(lastRegister)];
                    if (!last.noName && size_t(last.key.size()) == bytes.size() &&
                        std::memcmp(last.key.constData(), bytes.data(), bytes.size()) == 0)
                        reg = lastRegister;
                }
                if (reg < 0) {
                    // fromRawData wraps the bytes without copying for the lookup; only a new
                    // register copies them into a key of its own.
                    const QByteArray probe =
                        QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
                    const auto found = registerIndex.constFind(probe);
                    if (found != registerIndex.cend()) {
                        reg = found.value();
                    } else {
                        reg = int(registers.size());
                        QByteArray key(bytes.data(), qsizetype(bytes.size()));
                        registers.push_back(Register{key, false, {}, {}});
                        registerIndex.insert(key, reg);
                    }
                }
            }
            lastRegister = reg;

            // The amount.
            int64_t cents = 0;
            const pivot::SourceCell& a = amounts[size_t(i)];
            // Null amounts leave cents at 0, but the row still marks its day as seen.
            if (a.kind == pivot::SourceCell::Kind::Integer) {
                cents = a.scale == -2 ? a.number : centsOf(a.number, a.scale);
            } else if (a.kind != pivot::SourceCell::Kind::Null) {
                try {
                    // A conversion error becomes a user message quoting the value.
                    cents = source.value(row, amountAt).toCents();
                } catch (const std::exception&) {
                    fail(QStringLiteral("Grafik çizilemiyor: \"%1\" bir tutar değil.")
                             .arg(source.value(row, amountAt).toText()));
                }
            }

            Register& r = registers[size_t(reg)];
            if (size_t(slot) >= r.sums.size()) {
                r.sums.resize(size_t(slot) + 1, 0);
                r.seen.resize(size_t(slot) + 1, 0);
            }
            // Checked, so an overflowing day sum aborts instead of wrapping.
            if (__builtin_add_overflow(r.sums[size_t(slot)], cents, &r.sums[size_t(slot)]))
                tooLarge();
            r.seen[size_t(slot)] = 1;
        }
    }
    out.rows = rows;

    // Days ascending; registers as the pivot orders them.
    std::vector<int> slotOrder(slotDays.size());
    std::iota(slotOrder.begin(), slotOrder.end(), 0);
    std::sort(slotOrder.begin(), slotOrder.end(),
              [&](int a, int b) { return slotDays[size_t(a)] < slotDays[size_t(b)]; });
    out.registers.reserve(registers.size());
    for (const Register& r : registers) {
        RegisterTotals t;
        t.noName = r.noName;
        t.name = QString::fromUtf8(r.key);
        for (int slot : slotOrder) {
            // Days on which the register had no line get no point.
            if (size_t(slot) >= r.seen.size() || !r.seen[size_t(slot)]) continue;
            t.days.push_back(DayTotal{slotDays[size_t(slot)], r.sums[size_t(slot)]});
        }
        out.registers.push_back(std::move(t));
    }
    std::sort(out.registers.begin(), out.registers.end(),
              [](const RegisterTotals& a, const RegisterTotals& b) {
                  // The no-name register sorts first, then the names by code point.
                  if (a.noName != b.noName) return a.noName;
                  return pivot::compareCodePoints(a.name, b.name) < 0;
              });

    // Range and extremes come only from the emitted totals; with none they stay 0. Example: totals
    // -500 and 1200 give minCents -500 and maxCents 1200.
    bool first = true;
    for (const RegisterTotals& r : out.registers) {
        for (const DayTotal& d : r.days) {
            if (first) {
                out.firstDay = out.lastDay = d.julianDay;
                out.minCents = out.maxCents = d.cents;
                first = false;
                continue;
            }
            out.firstDay = std::min(out.firstDay, d.julianDay);
            out.lastDay = std::max(out.lastDay, d.julianDay);
            out.minCents = std::min(out.minCents, d.cents);
            out.maxCents = std::max(out.maxCents, d.cents);
        }
    }
    return out;
}

}  // namespace lumora::report
