// The workbook writer's texts: a sheet of any texts and any sheet name is either refused with
// XlsError or written as a record stream whose every record fits the format, whose sheet name
// keeps the format's rules and whose shared strings read back, through the CONTINUE records
// they run across (no surrogate pair split between two), as well-formed UTF-16 equal to the
// cells' texts with each lone surrogate as U+FFFD.

#include <QtEndian>
#include <cstdint>

#include "export/biff8.h"
#include "fuzzcheck.h"

using namespace lumora;

namespace {

bool wellFormed(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate()) {
            if (i + 1 >= s.size() || !s[i + 1].isLowSurrogate()) return false;
            ++i;
        } else if (s[i].isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

// The text as a reader must get it: each lone surrogate becomes U+FFFD.
QString repaired(const QString& s) {
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            out += s[i];
            out += s[++i];
        } else {
            out += s[i].isSurrogate() ? QChar(QChar::ReplacementCharacter) : s[i];
        }
    }
    return out;
}

struct Record {
    quint16 type;
    QByteArray body;
};

std::vector<Record> records(const QByteArray& stream) {
    std::vector<Record> out;
    qsizetype at = 0;
    while (at + 4 <= stream.size()) {
        const auto* p = reinterpret_cast<const uchar*>(stream.constData() + at);
        const quint16 type = qFromLittleEndian<quint16>(p);
        const quint16 length = qFromLittleEndian<quint16>(p + 2);
        FUZZ_CHECK(length <= 8224, QString::number(type, 16));
        FUZZ_CHECK(at + 4 + length <= stream.size(), QString::number(type, 16));
        out.push_back({type, stream.mid(at + 4, length)});
        at += 4 + length;
        if (type == 0x000A) break;  // EOF
    }
    return out;
}

// The strings of the SST record and the CONTINUE records after it.
QStringList sharedStrings(const std::vector<Record>& recs) {
    std::vector<QByteArray> parts;
    for (size_t i = 0; i < recs.size(); ++i) {
        if (recs[i].type != 0x00FC) continue;
        parts.push_back(recs[i].body);
        for (size_t j = i + 1; j < recs.size() && recs[j].type == 0x003C; ++j) {
            parts.push_back(recs[j].body);
        }
        break;
    }
    QStringList out;
    if (parts.empty()) return out;
    size_t part = 0;
    qsizetype at = 8;
    const auto byteAt = [&](qsizetype n) -> uchar {
        FUZZ_CHECK(n < parts[part].size(), QStringLiteral("SST cut short"));
        return uchar(parts[part][n]);
    };
    const quint32 count = qFromLittleEndian<quint32>(parts[0].constData() + 4);
    for (quint32 k = 0; k < count; ++k) {
        if (at >= parts[part].size()) {
            ++part;
            FUZZ_CHECK(part < parts.size(), QStringLiteral("SST ends early"));
            at = 0;
        }
        const quint16 length = quint16(byteAt(at) | byteAt(at + 1) << 8);
        bool wide = byteAt(at + 2) & 1;
        at += 3;
        QString s;
        while (s.size() < length) {
            if (at >= parts[part].size()) {
                // Readers decode each record's part on its own: no pair may straddle two.
                FUZZ_CHECK(s.isEmpty() || !s.back().isHighSurrogate(),
                           QStringLiteral("surrogate pair split between records"));
                ++part;
                FUZZ_CHECK(part < parts.size(), QStringLiteral("string runs past the SST"));
                wide = byteAt(0) & 1;
                at = 1;
            }
            if (wide) {
                s += QChar(char16_t(byteAt(at) | byteAt(at + 1) << 8));
                at += 2;
            } else {
                s += QChar(char16_t(byteAt(at)));
                at += 1;
            }
        }
        out << s;
    }
    return out;
}

QString sheetName(const std::vector<Record>& recs) {
    for (const Record& r : recs) {
        if (r.type != 0x0085) continue;
        const auto* p = reinterpret_cast<const uchar*>(r.body.constData());
        const int length = p[6];
        const bool wide = p[7] & 1;
        QString s;
        for (int i = 0; i < length; ++i) {
            s += wide ? QChar(char16_t(p[8 + 2 * i] | p[9 + 2 * i] << 8))
                      : QChar(char16_t(p[8 + i]));
        }
        return s;
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const QString name = fuzzUtf16(in, 40);
    xls::Sheet sheet(name);
    QStringList texts;
    while (in.remaining_bytes() > 0 && texts.size() < 16) {
        const bool longText = in.ConsumeBool();
        QString text = fuzzUtf16(in, 64);
        // Now and then a text long enough to run across CONTINUE records, or past the limit.
        if (longText && !text.isEmpty()) {
            const int times = in.ConsumeIntegralInRange<int>(1, 40000 / int(text.size()) + 1);
            text = text.repeated(times);
        }
        sheet.setCell(int(texts.size()), 0, text);
        texts << text;
    }

    xls::detail::WorkbookStream stream;
    try {
        stream = xls::detail::workbookStream(sheet);
    } catch (const xls::XlsError&) {
        bool tooLong = false;
        for (const QString& t : texts) tooLong = tooLong || t.size() > xls::kMaxTextLength;
        FUZZ_CHECK(tooLong, QStringLiteral("refused without a text beyond the limit"));
        return 0;
    }
    const std::vector<Record> recs = records(stream.globals + stream.sheet);

    const QString written = sheetName(recs);
    FUZZ_CHECK(!written.isEmpty() && written.size() <= 31 && wellFormed(written), name);
    for (QChar c : QStringView(u"[]:*?/\\")) FUZZ_CHECK(!written.contains(c), name);

    QStringList expected;
    for (const QString& t : texts) {
        if (!t.isEmpty() && !expected.contains(repaired(t))) expected << repaired(t);
    }
    const QStringList strings = sharedStrings(recs);
    FUZZ_CHECK(strings.size() == expected.size(), name);
    for (qsizetype i = 0; i < strings.size(); ++i) {
        FUZZ_CHECK(wellFormed(strings[i]), strings[i]);
        FUZZ_CHECK(strings[i] == expected[i], expected[i]);
    }
    return 0;
}
