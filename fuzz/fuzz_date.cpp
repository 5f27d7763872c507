// Dates as typed: a text read as a date shows again as the same date, and every day of the
// years 1..9999 survives being shown and read back.

#include <cstdint>

#include "core/formats.h"
#include "fuzzcheck.h"

using namespace lumora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int year = in.ConsumeIntegral<int>();
    const int month = in.ConsumeIntegral<int>();
    const int day = in.ConsumeIntegral<int>();
    const QString text = fuzzUtf16(in, 32);

    if (const std::optional<QDate> d = fmt::parseDate(text)) {
        FUZZ_CHECK(d->isValid() && d->year() >= 1 && d->year() <= 9999, text);
        FUZZ_CHECK(fmt::parseDate(fmt::formatDate(*d)) == d, text);
    }

    const QDate date(year, month, day);
    if (date.isValid() && year >= 1 && year <= 9999) {
        const QString shown = fmt::formatDate(date);
        FUZZ_CHECK(shown.size() == 10, shown);
        FUZZ_CHECK(fmt::parseDate(shown) == date, shown);
    }
    return 0;
}
