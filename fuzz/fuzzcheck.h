#pragma once

// What the fuzz targets share: a check that stops the run with the failing input, and text
// made from the fuzzer's bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>
#include <cstdio>
#include <cstdlib>

// A property that must hold for every input; a violation aborts, so libFuzzer keeps the input.
#define FUZZ_CHECK(cond, what)                                                                     \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "property violated: %s (%s:%d): %s\n", #cond, __FILE__, __LINE__, \
                         qPrintable(what));                                                        \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// Text of up to maxBytes bytes read as UTF-8 (bad sequences become U+FFFD).
inline QString fuzzUtf8(FuzzedDataProvider& in, size_t maxBytes) {
    return QString::fromStdString(in.ConsumeRandomLengthString(maxBytes));
}

// Text of up to maxChars UTF-16 units taken as they come: lone surrogates and every control
// character included, as a QString may hold them.
inline QString fuzzUtf16(FuzzedDataProvider& in, size_t maxChars) {
    const std::string bytes = in.ConsumeRandomLengthString(maxChars * 2);
    QString out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        out += QChar(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    }
    return out;
}
