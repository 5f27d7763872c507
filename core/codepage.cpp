/*
 * Converts between Windows-1254 bytes and text. Bytes below 0x80 stand for themselves, and higher
 * bytes go through the kHigh table. For the way back, Reverse sorts the table's characters with
 * their bytes, so encoding and the search for unencodable characters can use binary search.
 * Utf8Table precomputes each high byte's UTF-8 form so bytes can become UTF-8 without a QString in
 * between. Both helpers are function-local statics, built on first use.
 */
#include "core/codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace lumora::codepage {

namespace {

// Characters of the bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x008E, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x011E, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0130, 0x015E, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x011F, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0131, 0x015F, 0x00FF,  // F8
};

// The characters of kHigh in order, each with its byte, for the way back.
struct Reverse {
    // Sorted by character once construction ends; pairs compare by character first, so byteOf can
    // binary-search.
    std::array<std::pair<char16_t, unsigned char>, 128> entries{};
    Reverse() {
        for (size_t i = 0; i < kHigh.size(); ++i)
            entries[i] = {kHigh[i], static_cast<unsigned char>(0x80 + i)};
        std::sort(entries.begin(), entries.end());
    }
    // The byte of c, or -1.
    int byteOf(char16_t c) const {
        // Bytes below 0x80 are the same code both ways, so ASCII needs no search.
        if (c < 0x80) return c;
        // Pairing c with byte 0, the smallest byte, makes lower_bound land on c's entry when it
        // exists; otherwise it lands on another character or at the end.
        const auto it = std::lower_bound(entries.begin(), entries.end(),
                                         std::pair<char16_t, unsigned char>{c, 0});
        return it != entries.end() && it->first == c ? it->second : -1;
    }
};

const Reverse& reverse() {
    static const Reverse r;
    return r;
}

// UTF-8 of the bytes 0x80..0xFF: its length, then its bytes.
struct Utf8Table {
    // Row i holds the form of byte 0x80 + i: element 0 is its length, 2 or 3, followed by that
    // many UTF-8 bytes.
    std::array<std::array<unsigned char, 4>, 128> forms{};
    Utf8Table() {
        for (size_t i = 0; i < kHigh.size(); ++i) {
            const char16_t c = kHigh[i];
            auto& f = forms[i];
            // Below 0x800, two bytes suffice: 0xC0 with the top five bits, then 0x80 with the low
            // six. For example, 0x00E9 gives 0xC3 0xA9.
            if (c < 0x800) {
                f = {2, static_cast<unsigned char>(0xC0 | (c >> 6)),
                     static_cast<unsigned char>(0x80 | (c & 0x3F)), 0};
            } else {
                // From 0x800 up, a value takes three bytes; for example, 0x2026 gives 0xE2 0x80
                // 0xA6. A char16_t never exceeds 0xFFFF, so no four-byte form is needed.
                f = {3, static_cast<unsigned char>(0xE0 | (c >> 12)),
                     static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)),
                     static_cast<unsigned char>(0x80 | (c & 0x3F))};
            }
        }
    }
};

}  // namespace

QString fromWindows1254(const char* bytes, qsizetype size) {
    // Each byte gives exactly one character, so the string is sized up front and every slot is
    // written before it is returned.
    QString out(size, Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        const auto u = static_cast<unsigned char>(bytes[i]);
        d[i] = u < 0x80 ? QChar(u) : QChar(kHigh[u - 0x80]);
    }
    return out;
}

size_t windows1254ToUtf8(const unsigned char* bytes, size_t size, unsigned char* out) {
    // Built once, on the first call.
    static const Utf8Table table;
    unsigned char* to = out;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            *to++ = b;
        } else {
            const auto& f = table.forms[b - 0x80];
            // Copies the two or three bytes that follow the length byte of the form.
            std::memcpy(to, f.data() + 1, f[0]);
            to += f[0];
        }
    }
    // Between size and three times size bytes.
    return size_t(to - out);
}

qsizetype firstNotInWindows1254(const QString& text) {
    const Reverse& r = reverse();
    for (qsizetype i = 0; i < text.size(); ++i)
        if (r.byteOf(text[i].unicode()) < 0) return i;
    return -1;
}

std::optional<QByteArray> toWindows1254(const QString& text) {
    const Reverse& r = reverse();
    // One byte per UTF-16 unit; the first unencodable unit discards the whole result.
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = r.byteOf(text[i].unicode());
        if (b < 0) return std::nullopt;
        out[i] = static_cast<char>(b);
    }
    return out;
}

}  // namespace lumora::codepage
