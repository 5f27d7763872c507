// The BIFF8 records of a one-sheet workbook and the OLE2 container around them.
//
// The sheet is encoded first, into its own buffer, because encoding it decides which cell
// formats (XF records), fonts, colours and shared strings the workbook globals must hold. The
// globals are then written, and the sheet appended after them; the file positions the format
// keeps (the sheet's start in BOUNDSHEET, the DBCELL positions in INDEX) are patched once the
// size of the globals is known.

#include "export/biff8.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/formats.h"

namespace lumora::xls::detail {

namespace {

// Record types.
enum : quint16 {
    kBof = 0x0809,
    kEof = 0x000A,
    kCodePage = 0x0042,
    kWindow1 = 0x003D,
    kDateMode = 0x0022,
    kPrecision = 0x000E,
    kBookBool = 0x00DA,
    kFont = 0x0031,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kPalette = 0x0092,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kExtSst = 0x00FF,
    kIndex = 0x020B,
    kCalcMode = 0x000D,
    kCalcCount = 0x000C,
    kRefMode = 0x000F,
    kIteration = 0x0011,
    kDelta = 0x0010,
    kSaveRecalc = 0x005F,
    kPrintHeaders = 0x002A,
    kPrintGridlines = 0x002B,
    kGridSet = 0x0082,
    kGuts = 0x0080,
    kDefaultRowHeight = 0x0225,
    kWsBool = 0x0081,
    kDefColWidth = 0x0055,
    kColInfo = 0x007D,
    kDimensions = 0x0200,
    kRow = 0x0208,
    kDbCell = 0x00D7,
    kNumber = 0x0203,
    kRk = 0x027E,
    kLabelSst = 0x00FD,
    kBlank = 0x0201,
    kBoolErr = 0x0205,
    kWindow2 = 0x023E,
    kMergeCells = 0x00E5,
};

// Longest record body; longer data goes on in CONTINUE records.
constexpr int kMaxRecordData = 8224;
// Rows per row block (ROW records, their cells, one DBCELL).
constexpr int kRowsPerBlock = 32;
// Ranges per MERGEDCELLS record.
constexpr int kMergesPerRecord = 1026;
// Excel wants the Workbook stream in the compound file's big blocks.
constexpr int kMinStreamSize = 4096;

constexpr quint16 kAutoColor = 0x7FFF;
constexpr quint16 kSystemText = 0x40;
constexpr quint16 kSystemWindow = 0x41;

// Number formats: general, two-decimal amounts (built in), and two of our own for dates.
enum NumFmt { kGeneral = 0, kAmount = 1, kDateFmt = 2, kDateTimeFmt = 3, kNumFmtCount = 4 };
constexpr std::array<quint16, kNumFmtCount> kFormatIndex = {0, 4, 164, 165};
const QString kDateFormat = QStringLiteral("dd\\.mm\\.yyyy");
const QString kDateTimeFormat = QStringLiteral("dd\\.mm\\.yyyy hh:mm:ss");

// The format's standard colours, palette entries 8 to 63.
constexpr std::array<quint32, 56> kDefaultPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};
constexpr int kFirstPaletteIndex = 8;

// A growing byte buffer with little-endian writers and record framing.
class Stream {
public:
    qsizetype pos() const { return bytes_.size(); }
    QByteArray& bytes() { return bytes_; }

    void u8(quint8 v) { bytes_.append(char(v)); }
    void u16(quint16 v) {
        const char b[2] = {char(v & 0xFF), char(v >> 8)};
        bytes_.append(b, 2);
    }
    void u32(quint32 v) {
        const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                           char(v >> 24)};
        bytes_.append(b, 4);
    }
    void f64(double v) {
        const auto bits = std::bit_cast<quint64>(v);
        u32(quint32(bits));
        u32(quint32(bits >> 32));
    }
    void zeros(int n) { bytes_.append(n, '\0'); }
    void raw(const char* data, qsizetype n) { bytes_.append(data, n); }
    void reserve(qsizetype n) { bytes_.reserve(n); }

    // Characters of a string: one byte each (the low byte) when compressed, else UTF-16LE.
    void chars(QStringView s, bool wide) {
        if (wide) {
            if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
                bytes_.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
            } else {
                for (QChar c : s) u16(c.unicode());
            }
        } else {
            const qsizetype at = bytes_.size();
            bytes_.resize(at + s.size());
            char* out = bytes_.data() + at;
            for (QChar c : s) *out++ = char(c.unicode());
        }
    }

    // Starts a record; returns the position of its body for end().
    qsizetype begin(quint16 type) {
        u16(type);
        u16(0);
        return pos();
    }
    void end(qsizetype body) { patch16(body - 2, quint16(pos() - body)); }

    void patch16(qsizetype at, quint16 v) { qToLittleEndian(v, bytes_.data() + at); }
    void patch32(qsizetype at, quint32 v) { qToLittleEndian(v, bytes_.data() + at); }

private:
    QByteArray bytes_;
};

bool needsWide(QStringView s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() > 0xFF; });
}

// ShortXLUnicodeString: 8-bit length, option byte, characters.
void shortString(Stream& s, QStringView text) {
    const bool wide = needsWide(text);
    s.u8(quint8(text.size()));
    s.u8(wide ? 1 : 0);
    s.chars(text, wide);
}

// XLUnicodeString: 16-bit length, option byte, characters.
void longString(Stream& s, QStringView text) {
    const bool wide = needsWide(text);
    s.u16(quint16(text.size()));
    s.u8(wide ? 1 : 0);
    s.chars(text, wide);
}

void simpleRecord16(Stream& s, quint16 type, quint16 value) {
    const auto at = s.begin(type);
    s.u16(value);
    s.end(at);
}

void bof(Stream& s, quint16 kind) {
    const auto at = s.begin(kBof);
    s.u16(0x0600);      // BIFF8
    s.u16(kind);        // 0x0005 workbook globals, 0x0010 worksheet
    s.u16(0x0DBB);      // build
    s.u16(0x07CC);      // year
    s.u32(0x00000041);  // written on Windows
    s.u32(0x00000006);  // lowest version able to read it: BIFF8
    s.end(at);
}

void eof(Stream& s) {
    s.end(s.begin(kEof));
}

// --- Dates -------------------------------------------------------------------------------

// Serial day number in the 1900 date system, which counts a 29 February 1900 that never was:
// 1 is 1 January 1900, 59 is 28 February, 61 is 1 March 1900.
std::optional<double> dateSerial(const QDate& d) {
    static const QDate first(1900, 1, 1);
    static const QDate last(9999, 12, 31);
    static const QDate epoch(1899, 12, 30);
    if (!d.isValid() || d < first || d > last) return std::nullopt;
    qint64 n = epoch.daysTo(d);
    if (n < 61) --n;
    return double(n);
}

// --- Value helpers -----------------------------------------------------------------------

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Spelled out for compilers without aggregate deduction (clang before 17).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

bool isEmptyValue(const Value& v) {
    return std::visit(Overloaded{
                          [](std::monostate) { return true; },
                          [](const QString& s) { return s.isEmpty(); },
                          [](const QDate& d) { return !d.isValid(); },
                          [](const QDateTime& dt) { return !dt.isValid(); },
                          [](const auto&) { return false; },
                      },
                      v);
}

int digitCount(quint64 v) {
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Characters a value shows with; used to choose column widths.
int shownLength(const Value& v) {
    return std::visit(
        Overloaded{
            [](std::monostate) { return 0; },
            [](const QString& s) {
                qsizetype longest = 0;
                qsizetype from = 0;
                while (true) {
                    const qsizetype nl = s.indexOf(u'\n', from);
                    longest = std::max(longest, (nl < 0 ? s.size() : nl) - from);
                    if (nl < 0) break;
                    from = nl + 1;
                }
                return int(std::min<qsizetype>(longest, 255));
            },
            [](qint64 i) { return digitCount(i < 0 ? 0 - quint64(i) : quint64(i)) + (i < 0); },
            [](double d) { return int(QString::number(d, 'g', 15).size()); },
            [](Money m) {
                const quint64 mag = m.cents < 0 ? 0 - quint64(m.cents) : quint64(m.cents);
                const int digits = digitCount(mag / 100);
                return digits + (digits - 1) / 3 + 3 + (m.cents < 0 ? 1 : 0);
            },
            [](const QDate&) { return 10; },
            [](const QDateTime&) { return 19; },
        },
        v);
}

// --- Cell formats --------------------------------------------------------------------------

// The palette: standard colours where a wanted colour is one of them, the others placed in
// the highest entries; when more than 56 colours are wanted, the extra ones take the nearest.
class Palette {
public:
    explicit Palette(const std::vector<quint32>& wanted) {
        std::array<bool, 56> taken{};
        std::vector<quint32> custom;
        for (quint32 rgb : wanted) {
            if (index_.contains(rgb)) continue;
            const auto it = std::find(kDefaultPalette.begin(), kDefaultPalette.end(), rgb);
            if (it != kDefaultPalette.end()) {
                const int slot = int(it - kDefaultPalette.begin());
                taken[slot] = true;
                index_.insert(rgb, quint16(kFirstPaletteIndex + slot));
            } else if (!std::count(custom.begin(), custom.end(), rgb)) {
                custom.push_back(rgb);
            }
        }
        int slot = 55;
        std::vector<quint32> leftOver;
        for (quint32 rgb : custom) {
            while (slot >= 0 && taken[slot]) --slot;
            if (slot < 0) {
                leftOver.push_back(rgb);
                continue;
            }
            colors_[slot] = rgb;
            taken[slot] = true;
            changed_ = true;
            index_.insert(rgb, quint16(kFirstPaletteIndex + slot));
        }
        for (quint32 rgb : leftOver) index_.insert(rgb, nearest(rgb));
    }

    quint16 index(quint32 rgb) const { return index_.value(rgb); }

    void write(Stream& s) const {
        if (!changed_) return;
        const auto at = s.begin(kPalette);
        s.u16(quint16(colors_.size()));
        for (quint32 rgb : colors_) {
            s.u8(quint8(rgb >> 16));
            s.u8(quint8(rgb >> 8));
            s.u8(quint8(rgb));
            s.u8(0);
        }
        s.end(at);
    }

private:
    quint16 nearest(quint32 rgb) const {
        auto distance = [rgb](quint32 other) {
            const int dr = int((rgb >> 16) & 0xFF) - int((other >> 16) & 0xFF);
            const int dg = int((rgb >> 8) & 0xFF) - int((other >> 8) & 0xFF);
            const int db = int(rgb & 0xFF) - int(other & 0xFF);
            return dr * dr + dg * dg + db * db;
        };
        int best = 0;
        for (int i = 1; i < int(colors_.size()); ++i) {
            if (distance(colors_[i]) < distance(colors_[best])) best = i;
        }
        return quint16(kFirstPaletteIndex + best);
    }

    std::array<quint32, 56> colors_ = kDefaultPalette;
    QHash<quint32, quint16> index_;
    bool changed_ = false;
};

std::vector<quint32> colorsOf(const std::vector<CellStyle>& styles) {
    std::vector<quint32> colors;
    for (const CellStyle& st : styles) {
        if (st.textColor) colors.push_back(*st.textColor & 0xFFFFFF);
        if (st.fillColor) colors.push_back(*st.fillColor & 0xFFFFFF);
    }
    return colors;
}

// Fonts and cell formats (XF records) in the order the sheet first needs them.
class Formats {
public:
    Formats(const std::vector<CellStyle>& styles, const Palette& palette)
        : styles_(styles), palette_(palette), xfOf_(styles.size() * kNumFmtCount, -1) {
        xf(kGeneral, 0);  // XF 15: the plain cell format, which rows and columns refer to
    }

    // The XF index of a number format with a sheet style.
    quint16 xf(NumFmt fmt, quint16 style) {
        int& slot = xfOf_[size_t(style) * kNumFmtCount + fmt];
        if (slot < 0) {
            slot = kFirstCellXf + int(xfs_.size());
            xfs_.push_back({fmt, style, fontOf(styles_[style])});
        }
        return quint16(slot);
    }

    void write(Stream& s) const {
        // Four copies of the default font; index 4 does not exist, ours follow from 5.
        for (int i = 0; i < 4; ++i) font(s, false, kAutoColor);
        for (const FontKey& f : fonts_) font(s, f.bold, f.color);

        formatRecord(s, kFormatIndex[kDateFmt], kDateFormat);
        formatRecord(s, kFormatIndex[kDateTimeFmt], kDateTimeFormat);

        // Style XFs 0-14 (0 is the Normal style), then the cells' XFs from 15 on.
        xfRecord(s, 0, 0, true, 0x00, 0);
        for (int i = 1; i < kFirstCellXf; ++i) xfRecord(s, 0, 0, true, 0xF4, 0);
        for (const XfKey& x : xfs_) {
            const CellStyle& st = styles_[x.style];
            const quint16 fill = st.fillColor ? palette_.index(*st.fillColor & 0xFFFFFF) : 0;
            quint8 used = 0;
            if (x.fmt != kGeneral) used |= 0x04;
            if (x.font != 0) used |= 0x08;
            if (fill) used |= 0x40;
            xfRecord(s, x.font, kFormatIndex[x.fmt], false, used, fill);
        }

        const auto at = s.begin(kStyle);  // the built-in Normal style on XF 0
        s.u16(0x8000);
        s.u8(0);
        s.u8(0xFF);
        s.end(at);
    }

    static constexpr int kFirstCellXf = 15;

private:
    struct FontKey {
        bool bold;
        quint16 color;
        bool operator==(const FontKey&) const = default;
    };
    struct XfKey {
        NumFmt fmt;
        quint16 style;
        quint16 font;
    };

    quint16 fontOf(const CellStyle& st) {
        const FontKey key{st.bold,
                          st.textColor ? palette_.index(*st.textColor & 0xFFFFFF) : kAutoColor};
        if (key == FontKey{false, kAutoColor}) return 0;
        auto it = std::find(fonts_.begin(), fonts_.end(), key);
        if (it == fonts_.end()) it = fonts_.insert(fonts_.end(), key);
        return quint16(5 + (it - fonts_.begin()));
    }

    static void font(Stream& s, bool bold, quint16 color) {
        const auto at = s.begin(kFont);
        s.u16(200);                // 10 pt, in twentieths of a point
        s.u16(bold ? 0x0001 : 0);  // bold as the old flag too; not italic, not struck out
        s.u16(color);
        s.u16(bold ? 700 : 400);
        s.u16(0);   // neither super- nor subscript
        s.u8(0);    // not underlined
        s.u8(2);    // family: proportional sans serif
        s.u8(162);  // Turkish character set
        s.u8(0);
        shortString(s, u"Arial");
        s.end(at);
    }

    static void formatRecord(Stream& s, quint16 index, const QString& code) {
        const auto at = s.begin(kFormat);
        s.u16(index);
        longString(s, code);
        s.end(at);
    }

    // used: for a cell XF, the attributes it sets itself (number format 0x04, font 0x08,
    // fill 0x40); for a style XF, the attributes it leaves out. fill: palette index or 0.
    static void xfRecord(Stream& s, quint16 font, quint16 format, bool styleXf, quint8 used,
                         quint16 fill) {
        const auto at = s.begin(kXf);
        s.u16(font);
        s.u16(format);
        s.u16(styleXf ? 0xFFF5 : 0x0001);  // locked; a cell XF's parent is the Normal style
        s.u8(0x20);                        // general horizontal, bottom vertical alignment
        s.u8(0);                           // no rotation
        s.u8(0);                           // no indent
        s.u8(used);
        s.u32(0);                    // no borders
        s.u32(fill ? 1u << 26 : 0);  // solid pattern when filled
        s.u16(quint16((fill ? fill : kSystemText) | (kSystemWindow << 7)));
        s.end(at);
    }

    const std::vector<CellStyle>& styles_;
    const Palette& palette_;
    std::vector<int> xfOf_;
    std::vector<XfKey> xfs_;
    std::vector<FontKey> fonts_;
};

// --- Shared strings ------------------------------------------------------------------------

class SharedStrings {
public:
    quint32 add(const QString& text) {
        const QString s = wellFormedText(text);
        ++references_;
        const auto it = index_.constFind(s);
        if (it != index_.constEnd()) return *it;
        const quint32 i = quint32(strings_.size());
        index_.insert(s, i);
        strings_.push_back(s);
        return i;
    }

    // SST with as many CONTINUE records as it needs, then EXTSST. A string's header never
    // leaves its record; its characters may go on in the next one, which then starts with an
    // option byte telling whether they are one byte or two each. A two-byte character is never
    // split, nor a surrogate pair.
    void write(Stream& s) const {
        const quint32 perBucket = std::max<quint32>(8, quint32((strings_.size() + 127) / 128));
        struct Bucket {
            quint32 streamPos;
            quint16 recordOffset;
        };
        std::vector<Bucket> buckets;

        qsizetype body = s.begin(kSst);
        s.u32(references_);
        s.u32(quint32(strings_.size()));
        auto room = [&] { return kMaxRecordData - int(s.pos() - body); };
        auto next = [&] {
            s.end(body);
            body = s.begin(kContinue);
        };

        for (size_t i = 0; i < strings_.size(); ++i) {
            const QString& str = strings_[i];
            const bool wide = needsWide(str);
            const int charBytes = wide ? 2 : 1;
            if (room() < 3 + (str.isEmpty() ? 0 : charBytes)) next();
            if (i % perBucket == 0) {
                buckets.push_back({quint32(s.pos()), quint16(s.pos() - (body - 4))});
            }
            s.u16(quint16(str.size()));
            s.u8(wide ? 1 : 0);
            QStringView rest(str);
            while (true) {
                qsizetype n = std::min<qsizetype>(rest.size(), room() / charBytes);
                // Nor the two halves of a pair: readers decode each record's part on its own.
                if (wide && n > 0 && n < rest.size() && rest[n - 1].isHighSurrogate()) --n;
                s.chars(rest.first(n), wide);
                rest = rest.sliced(n);
                if (rest.isEmpty()) break;
                next();
                s.u8(wide ? 1 : 0);
            }
        }
        s.end(body);

        const auto at = s.begin(kExtSst);
        s.u16(quint16(perBucket));
        for (const Bucket& b : buckets) {
            s.u32(b.streamPos);
            s.u16(b.recordOffset);
            s.u16(0);
        }
        s.end(at);
    }

private:
    QHash<QString, quint32> index_;
    std::vector<QString> strings_;
    quint32 references_ = 0;
};

// --- The sheet ---------------------------------------------------------------------------

struct SheetStream {
    Stream stream;
    std::vector<qsizetype> absolutePositions;  // where the sheet's file positions are kept
};

class SheetWriter {
public:
    SheetWriter(const Sheet& sheet, Formats& formats, SharedStrings& strings)
        : sheet_(sheet), formats_(formats), strings_(strings) {}

    SheetStream write() {
        scan();
        SheetStream out;
        Stream& s = out.stream;
        // Cell records take at most 18 bytes, ROW records 20, a DBCELL up to 72.
        s.reserve(1024 + 18 * cellCount_ + 20 * rowsWithCells_ + 72 * qsizetype(blockCount_) +
                  16 * sheet_.columnCount() + 8 * qsizetype(sheet_.mergedRanges().size()));
        bof(s, 0x0010);

        // INDEX: data rows and where each row block's DBCELL lies (filled in below).
        const auto index = s.begin(kIndex);
        s.u32(0);
        s.u32(lastRow_ >= 0 ? quint32(firstRow_) : 0);
        s.u32(lastRow_ >= 0 ? quint32(lastRow_ + 1) : 0);
        const qsizetype defColWidthPos = s.pos();
        s.u32(0);
        const qsizetype dbCellPos = s.pos();
        s.zeros(4 * blockCount_);
        s.end(index);
        out.absolutePositions.push_back(defColWidthPos);

        simpleRecord16(s, kCalcMode, 1);  // automatic
        simpleRecord16(s, kCalcCount, 100);
        simpleRecord16(s, kRefMode, 1);  // A1 references
        simpleRecord16(s, kIteration, 0);
        {
            const auto at = s.begin(kDelta);
            s.f64(0.001);
            s.end(at);
        }
        simpleRecord16(s, kSaveRecalc, 1);
        simpleRecord16(s, kPrintHeaders, 0);
        simpleRecord16(s, kPrintGridlines, 0);
        simpleRecord16(s, kGridSet, 1);
        {
            const auto at = s.begin(kGuts);
            s.zeros(8);
            s.end(at);
        }
        {
            const auto at = s.begin(kDefaultRowHeight);
            s.u16(0);
            s.u16(255);  // 12.75 pt
            s.end(at);
        }
        simpleRecord16(s, kWsBool, 0x04C1);

        s.patch32(defColWidthPos, quint32(s.pos()));
        simpleRecord16(s, kDefColWidth, 8);
        writeColumnWidths(s);

        {
            const auto at = s.begin(kDimensions);
            const bool any = lastRow_ >= 0;
            s.u32(any ? quint32(firstRow_) : 0);
            s.u32(any ? quint32(lastRow_ + 1) : 0);
            s.u16(any ? quint16(firstColumn_) : 0);
            s.u16(any ? quint16(lastColumn_ + 1) : 0);
            s.u16(0);
            s.end(at);
        }

        int block = 0;
        for (int start = 0; start < int(spans_.size()); start += kRowsPerBlock) {
            const qsizetype dbCell = writeBlock(s, start);
            if (dbCell < 0) continue;
            s.patch32(dbCellPos + 4 * block, quint32(dbCell));
            out.absolutePositions.push_back(dbCellPos + 4 * block);
            ++block;
        }

        {
            const auto at = s.begin(kWindow2);
            s.u16(0x06B6);  // grid, headers, zeros, outline symbols; selected tab
            s.u16(0);
            s.u16(0);
            s.u32(kSystemText);
            s.u16(0);
            s.u16(0);
            s.u32(0);
            s.end(at);
        }
        writeMerges(s);
        eof(s);
        return out;
    }

private:
    struct Span {
        int first = -1;  // first and last column with a cell to write; -1 for none
        int last = -1;
    };

    static bool written(const Sheet::Cell& c) { return c.style != 0 || !isEmptyValue(c.value); }

    // Rows and columns that hold cells, row blocks, and the widths the columns need.
    void scan() {
        spans_.resize(size_t(sheet_.rowCount()));
        widths_.assign(size_t(sheet_.columnCount()), 0);
        for (int r = 0; r < sheet_.rowCount(); ++r) {
            const auto& cells = sheet_.row(r);
            Span& span = spans_[size_t(r)];
            for (int c = 0; c < int(cells.size()); ++c) {
                if (!written(cells[size_t(c)])) continue;
                ++cellCount_;
                if (span.first < 0) span.first = c;
                span.last = c;
                int len = shownLength(cells[size_t(c)].value);
                if (sheet_.styles()[cells[size_t(c)].style].bold) len += (len + 9) / 10;
                widths_[size_t(c)] = std::max(widths_[size_t(c)], len);
            }
            if (span.first < 0) continue;
            ++rowsWithCells_;
            if (firstRow_ < 0) firstRow_ = r;
            lastRow_ = r;
            firstColumn_ = firstColumn_ < 0 ? span.first : std::min(firstColumn_, span.first);
            lastColumn_ = std::max(lastColumn_, span.last);
        }
        for (int start = 0; start < int(spans_.size()); start += kRowsPerBlock) {
            const int end = std::min(int(spans_.size()), start + kRowsPerBlock);
            for (int r = start; r < end; ++r) {
                if (spans_[size_t(r)].first >= 0) {
                    ++blockCount_;
                    break;
                }
            }
        }
    }

    void writeColumnWidths(Stream& s) const {
        for (int c = 0; c < sheet_.columnCount(); ++c) {
            const double chars = sheet_.columnWidth(c);
            int units;
            if (chars > 0) {
                units = int(std::lround(chars * 256));
            } else if (widths_[size_t(c)] > 0) {
                // Room for the longest value and a little margin, never below the default.
                units = std::max(widths_[size_t(c)] + 2, 9) * 256;
            } else {
                continue;
            }
            const auto at = s.begin(kColInfo);
            s.u16(quint16(c));
            s.u16(quint16(c));
            s.u16(quint16(std::clamp(units, 0, 255 * 256)));
            s.u16(Formats::kFirstCellXf);
            s.u16(chars > 0 ? 0x0002 : 0x0000);  // width set by the caller
            s.u16(0);
            s.end(at);
        }
    }

    // ROW records of a block, their cells, and its DBCELL; returns the DBCELL's position, or
    // -1 when no row of the block holds a cell.
    qsizetype writeBlock(Stream& s, int start) {
        const int end = std::min(int(spans_.size()), start + kRowsPerBlock);
        std::vector<int> rows;
        for (int r = start; r < end; ++r) {
            if (spans_[size_t(r)].first >= 0) rows.push_back(r);
        }
        if (rows.empty()) return -1;

        const qsizetype firstRowRecord = s.pos();
        for (int r : rows) {
            const auto at = s.begin(kRow);
            s.u16(quint16(r));
            s.u16(quint16(spans_[size_t(r)].first));
            s.u16(quint16(spans_[size_t(r)].last + 1));
            s.u16(255);  // default height
            s.u16(0);
            s.u16(0);
            s.u16(0x0100);  // no outline, default height and format
            s.u16(Formats::kFirstCellXf);
            s.end(at);
        }

        std::vector<qsizetype> firstCells;
        for (int r : rows) {
            firstCells.push_back(s.pos());
            const auto& cells = sheet_.row(r);
            for (int c = spans_[size_t(r)].first; c <= spans_[size_t(r)].last; ++c) {
                const Sheet::Cell& cell = cells[size_t(c)];
                if (written(cell)) writeCell(s, r, c, cell);
            }
        }

        const qsizetype dbCell = s.pos();
        const auto at = s.begin(kDbCell);
        s.u32(quint32(dbCell - firstRowRecord));
        // The first row's cells are counted from the end of the first ROW record, each further
        // row's from the previous row's first cell.
        qsizetype from = firstRowRecord + 20;
        for (qsizetype pos : firstCells) {
            s.u16(quint16(pos - from));
            from = pos;
        }
        s.end(at);
        return dbCell;
    }

    // A cell record (row, column, XF, then the payload), appended in one piece.
    static void cellRecord(Stream& s, quint16 type, int r, int c, quint16 xf,
                           const char* payload = nullptr, int size = 0) {
        char b[18];
        qToLittleEndian<quint16>(type, b);
        qToLittleEndian<quint16>(quint16(6 + size), b + 2);
        qToLittleEndian<quint16>(quint16(r), b + 4);
        qToLittleEndian<quint16>(quint16(c), b + 6);
        qToLittleEndian<quint16>(xf, b + 8);
        if (size) std::memcpy(b + 10, payload, size_t(size));
        s.raw(b, 10 + size);
    }
    static void rk(Stream& s, int r, int c, quint16 xf, quint32 value) {
        char v[4];
        qToLittleEndian(value, v);
        cellRecord(s, kRk, r, c, xf, v, 4);
    }

    static void number(Stream& s, int r, int c, quint16 xf, double v) {
        // RK holds an integer of 30 bits, or a double whose low 34 bits are zero.
        if (v == std::floor(v) && v >= -(1 << 29) && v < (1 << 29)) {
            rk(s, r, c, xf, (quint32(qint32(v)) << 2) | 0x2);
        } else if (const auto bits = std::bit_cast<quint64>(v); (bits & 0x3FFFFFFFFull) == 0) {
            rk(s, r, c, xf, quint32(bits >> 32));
        } else {
            char b[8];
            qToLittleEndian(bits, b);
            cellRecord(s, kNumber, r, c, xf, b, 8);
        }
    }

    void text(Stream& s, int r, int c, quint16 style, const QString& str) {
        if (str.size() > kMaxTextLength) {
            throw XlsError(
                QStringLiteral("Satır %1, sütun %2 hücresindeki metin %3 karakter; bir hücreye "
                               "en çok %4 karakter yazılabilir.")
                    .arg(r + 1)
                    .arg(c + 1)
                    .arg(fmt::formatInteger(str.size()), fmt::formatInteger(kMaxTextLength)));
        }
        char index[4];
        qToLittleEndian(strings_.add(str), index);
        cellRecord(s, kLabelSst, r, c, formats_.xf(kGeneral, style), index, 4);
    }

    void writeCell(Stream& s, int r, int c, const Sheet::Cell& cell) {
        const quint16 style = cell.style;
        auto blank = [&] { cellRecord(s, kBlank, r, c, formats_.xf(kGeneral, style)); };
        std::visit(Overloaded{
                       [&](std::monostate) { blank(); },
                       [&](const QString& str) {
                           if (str.isEmpty()) {
                               blank();
                           } else {
                               text(s, r, c, style, str);
                           }
                       },
                       [&](qint64 i) { number(s, r, c, formats_.xf(kGeneral, style), double(i)); },
                       [&](double d) {
                           if (std::isfinite(d)) {
                               number(s, r, c, formats_.xf(kGeneral, style), d);
                           } else {
                               const char numError[2] = {0x24, 1};  // the error #NUM!
                               cellRecord(s, kBoolErr, r, c, formats_.xf(kGeneral, style), numError,
                                          2);
                           }
                       },
                       [&](Money m) {
                           const quint16 xf = formats_.xf(kAmount, style);
                           if (m.cents >= -(1 << 29) && m.cents < (1 << 29)) {
                               // The integer in cents, flagged "divide by 100".
                               rk(s, r, c, xf, (quint32(qint32(m.cents)) << 2) | 0x3);
                           } else {
                               number(s, r, c, xf, double(m.cents) / 100.0);
                           }
                       },
                       [&](const QDate& d) {
                           if (!d.isValid()) {
                               blank();
                           } else if (const auto serial = dateSerial(d)) {
                               number(s, r, c, formats_.xf(kDateFmt, style), *serial);
                           } else {
                               text(s, r, c, style, fmt::formatDate(d));
                           }
                       },
                       [&](const QDateTime& dt) {
                           if (!dt.isValid()) {
                               blank();
                           } else if (const auto serial = dateSerial(dt.date())) {
                               const double day = dt.time().msecsSinceStartOfDay() / 86'400'000.0;
                               number(s, r, c, formats_.xf(kDateTimeFmt, style), *serial + day);
                           } else {
                               text(s, r, c, style,
                                    fmt::formatDate(dt.date()) + QLatin1Char(' ') +
                                        fmt::formatTime(dt.time()));
                           }
                       },
                   },
                   cell.value);
    }

    void writeMerges(Stream& s) const {
        const auto& merges = sheet_.mergedRanges();
        for (size_t i = 0; i < merges.size(); i += kMergesPerRecord) {
            const size_t n = std::min(merges.size() - i, size_t(kMergesPerRecord));
            const auto at = s.begin(kMergeCells);
            s.u16(quint16(n));
            for (size_t k = i; k < i + n; ++k) {
                s.u16(quint16(merges[k].firstRow));
                s.u16(quint16(merges[k].lastRow));
                s.u16(quint16(merges[k].firstColumn));
                s.u16(quint16(merges[k].lastColumn));
            }
            s.end(at);
        }
    }

    const Sheet& sheet_;
    Formats& formats_;
    SharedStrings& strings_;
    std::vector<Span> spans_;
    std::vector<int> widths_;
    int firstRow_ = -1;
    int lastRow_ = -1;
    int firstColumn_ = -1;
    int lastColumn_ = -1;
    int blockCount_ = 0;
    qsizetype cellCount_ = 0;
    qsizetype rowsWithCells_ = 0;
};

// --- Workbook globals ----------------------------------------------------------------------

// Writes the globals; returns the position of the sheet's start in BOUNDSHEET.
qsizetype writeGlobals(Stream& s, const Sheet& sheet, const Formats& formats,
                       const Palette& palette, const SharedStrings& strings) {
    bof(s, 0x0005);
    simpleRecord16(s, kCodePage, 1200);  // strings are UTF-16
    {
        const auto at = s.begin(kWindow1);
        s.u16(0);
        s.u16(0);
        s.u16(0x3A5C);
        s.u16(0x2328);
        s.u16(0x0038);  // horizontal and vertical scroll bars, sheet tabs
        s.u16(0);       // active sheet
        s.u16(0);       // first visible tab
        s.u16(1);       // selected tabs
        s.u16(600);     // tab bar width, per mille
        s.end(at);
    }
    simpleRecord16(s, kDateMode, 0);  // the 1900 date system
    simpleRecord16(s, kPrecision, 1);
    simpleRecord16(s, kBookBool, 0);
    formats.write(s);
    palette.write(s);

    const auto at = s.begin(kBoundSheet);
    const qsizetype sheetPos = s.pos();
    s.u32(0);
    s.u8(0);  // visible
    s.u8(0);  // worksheet
    shortString(s, sheet.name());
    s.end(at);

    strings.write(s);
    eof(s);
    return sheetPos;
}

}  // namespace

QString wellFormedText(const QString& text) {
    QString out = text;  // shared until a character has to change
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            out[i] = QChar::ReplacementCharacter;
        }
    }
    return out;
}

WorkbookStream workbookStream(const Sheet& sheet) {
    checkLimits(sheet.rowCount(), sheet.columnCount());

    const Palette palette(colorsOf(sheet.styles()));
    Formats formats(sheet.styles(), palette);
    SharedStrings strings;
    SheetStream sheetStream = SheetWriter(sheet, formats, strings).write();

    Stream globals;
    const qsizetype sheetPos = writeGlobals(globals, sheet, formats, palette, strings);
    const qsizetype base = globals.pos();
    globals.patch32(sheetPos, quint32(base));

    Stream& ws = sheetStream.stream;
    for (qsizetype at : sheetStream.absolutePositions) {
        ws.patch32(at, qFromLittleEndian<quint32>(ws.bytes().constData() + at) + quint32(base));
    }
    const qsizetype total = base + ws.pos();
    if (total < kMinStreamSize) ws.zeros(int(kMinStreamSize - total));
    return {std::move(globals.bytes()), std::move(ws.bytes())};
}

namespace {

struct Unref {
    void operator()(void* p) const { g_object_unref(p); }
};

XlsError outOfMemory() {
    return XlsError(QStringLiteral("Excel dosyası oluşturulamadı: bellek yetersiz."));
}

}  // namespace

CompoundFile::CompoundFile(const WorkbookStream& workbook) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { gsf_init(); });

    std::unique_ptr<GsfOutput, Unref> sink(gsf_output_memory_new());
    {
        std::unique_ptr<GsfOutfile, Unref> ole(gsf_outfile_msole_new(sink.get()));
        if (!ole) throw outOfMemory();
        // The class of an Excel workbook, {00020820-0000-0000-C000-000000000046}.
        static const guint8 kWorkbookClass[16] = {0x20, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                  0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole.get()), kWorkbookClass);
        std::unique_ptr<GsfOutput, Unref> stream(
            gsf_outfile_new_child(ole.get(), "Workbook", FALSE));
        if (!stream) throw outOfMemory();
        bool ok = true;
        for (const QByteArray* part : {&workbook.globals, &workbook.sheet}) {
            ok = ok && gsf_output_write(stream.get(), size_t(part->size()),
                                        reinterpret_cast<const guint8*>(part->constData()));
        }
        if (!gsf_output_close(stream.get()) || !ok) throw outOfMemory();
        if (!gsf_output_close(GSF_OUTPUT(ole.get()))) throw outOfMemory();
    }
    if (!gsf_output_is_closed(sink.get()) && !gsf_output_close(sink.get())) throw outOfMemory();
    size_ = qsizetype(gsf_output_size(sink.get()));
    data_ =
        reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get())));
    sink_ = sink.release();
}

CompoundFile::~CompoundFile() {
    g_object_unref(sink_);
}

}  // namespace lumora::xls::detail
