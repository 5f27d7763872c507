// Amounts as typed: every text is either refused with a reason or read as an amount a
// NUMERIC(15,2) column holds, and that amount shown and read again is the same amount.

#include <cstdint>

#include "core/formats.h"
#include "fuzzcheck.h"

using namespace lumora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int64_t number = in.ConsumeIntegral<int64_t>();
    const QString text = fuzzUtf16(in, 64);

    const std::optional<int64_t> cents = fmt::parseMoney(text);
    const QString error = fmt::moneyParseError(text);
    FUZZ_CHECK(cents.has_value() == error.isEmpty(), text);
    if (cents) {
        FUZZ_CHECK(*cents >= -fmt::kMaxMoneyCents && *cents <= fmt::kMaxMoneyCents, text);
        FUZZ_CHECK(fmt::parseMoney(fmt::formatMoney(*cents)) == cents, text);
    }

    // Every amount in range survives being shown and read back; one beyond it is refused.
    const int64_t span = 2 * fmt::kMaxMoneyCents + 1;
    const int64_t inRange = number % span;
    const int64_t amount = inRange > fmt::kMaxMoneyCents    ? inRange - span
                           : inRange < -fmt::kMaxMoneyCents ? inRange + span
                                                            : inRange;
    const QString shown = fmt::formatMoney(amount);
    FUZZ_CHECK(fmt::parseMoney(shown) == amount, shown);
    if (number > fmt::kMaxMoneyCents || number < -fmt::kMaxMoneyCents) {
        FUZZ_CHECK(!fmt::parseMoney(fmt::formatMoney(number)), fmt::formatMoney(number));
    }
    return 0;
}
