/*
 * Runs SQL statements against a Firebird attachment. It turns the program's Values into input
 * messages and reads the rows that come back. A Statement parses its named parameters once, and it
 * prepares itself on first use through the connection's attachment. It registers a release hook so
 * that the prepared handle and every cached description are dropped together. bindParams picks a
 * wire form for each parameter, refuses amounts that the NUMERIC(15,2) columns cannot hold
 * exactly, and rebuilds the input metadata only when those forms change. Cursor fetches raw rows
 * into a buffer sized by the output layout; decodeField reads that buffer directly, and packRow
 * copies it into a compact offset-indexed form that decodePacked reads.
 */
#include "db/statement.h"

#include <QLocale>
#include <QRegularExpression>
#include <cstring>
#include <optional>
#include <utility>

#include "core/codepage.h"
#include "db/connection.h"
#include "db/fbapi.h"
#include "db/transaction.h"

namespace lumora::db {

using namespace Firebird;

namespace {

// These are character-set ids as the metadata reports them: 0 is NONE, whose text this program
// reads and writes as Windows-1254 bytes, and 4 is UTF8, the default for bound text.
constexpr unsigned kCharsetNone = 0;
constexpr unsigned kCharsetUtf8 = 4;

// The width is chosen from the type, and any other type is read as 8 bytes. memcpy is used because
// a field's offset in the message need not suit a direct load.
int64_t readInt(unsigned sqlType, const unsigned char* p) {
    switch (sqlType) {
        case SQL_SHORT: {
            int16_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        case SQL_LONG: {
            int32_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        default: {
            int64_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
    }
}

QDate decodeDate(ISC_DATE d) {
    unsigned y = 0, m = 0, day = 0;
    fb::util()->decodeDate(d, &y, &m, &day);
    return QDate(int(y), int(m), int(day));
}

// A time of day as Firebird keeps it, in tenths of a millisecond: the milliseconds as a QTime,
// the tenth below them apart.
struct DecodedTime {
    QTime time;
    int tenths = 0;
};

// For example, a fraction of 12345 (ten-thousandths of a second) gives 1234 ms with 5 tenths left
// over.
DecodedTime decodeTime(ISC_TIME t) {
    unsigned h = 0, mi = 0, s = 0, frac = 0;
    fb::util()->decodeTime(t, &h, &mi, &s, &frac);
    return {QTime(int(h), int(mi), int(s), int(frac / 10)), int(frac % 10)};
}

ISC_DATE encodeDate(const QDate& d) {
    return fb::util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
}

// This is the inverse of decodeTime: 1234 ms with 5 tenths gives a fraction of 12345.
ISC_TIME encodeTime(const QTime& t, int tenths) {
    return fb::util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()),
                                  unsigned(t.msec()) * 10 + unsigned(tenths));
}

template <typename T>
void put(QByteArray& buf, unsigned offset, const T& v) {
    // The caller passes offsets taken from the built message metadata, so each write lands inside
    // the buffer of inLength_ bytes.
    std::memcpy(buf.data() + offset, &v, sizeof v);
}

// Every exact numeric column of the program's databases is NUMERIC(15,2); Firebird keeps
// such a column in 64 bits and does not itself check the declared precision.
constexpr int kExactPrecision = 15;

// pow10i(15) is 10^15; the loop stays exact up to 10^18.
int64_t pow10i(int n) {
    int64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// The decimal text of an exact value `unscaled` * 10^scale, for messages.
QString exactText(int64_t unscaled, int scale) {
    return Value(Decimal{unscaled, scale}).toText();
}

// Reads "123", "-12.50", "+0.05" exactly as unscaled * 10^scale (scale <= 0). Returns false for
// anything else, and for more decimals than the scale keeps (reported through `tooPrecise`).
bool parseExact(const QString& text, int scale, int64_t& out, bool& tooPrecise) {
    // A worked example: "-12.5" at scale -2 gives the digits "125" with 1 decimal, one zero is
    // appended, and out becomes -1250. For "1.230", the zero beyond the scale is dropped, giving
    // 123; "1.234" sets tooPrecise.
    tooPrecise = false;
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
    QString digits;
    int decimals = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        // Only ASCII digits are accepted, so other Unicode digits make the text invalid.
        if (t[i].isDigit() && t[i].unicode() < 128) {
            digits += t[i];
            if (point) ++decimals;
        } else if (t[i] == u'.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // Text such as "", "-" or "." has no digits and is refused.
    if (digits.isEmpty()) return false;
    // Trailing zeros beyond the scale change nothing.
    while (decimals > -scale && digits.endsWith(u'0')) {
        digits.chop(1);
        --decimals;
    }
    if (decimals > -scale) {
        tooPrecise = true;
        return false;
    }
    digits += QString(-scale - decimals, u'0');
    while (digits.size() > 1 && digits.startsWith(u'0')) digits.remove(0, 1);
    // Any 18-digit number fits in int64, so toLongLong below cannot overflow; longer input
    // saturates, and the 10^15 limit in exactParam then refuses it.
    if (digits.size() > 18) {
        out = negative ? INT64_MIN : INT64_MAX;  // beyond any precision; refused by the caller
        return true;
    }
    out = digits.toLongLong();
    if (negative) out = -out;
    return true;
}

// The value to bind to an exact numeric parameter of the given scale, unscaled; refuses what
// the column cannot hold exactly, so the server never rounds an amount.
int64_t exactParam(const Value& v, int scale) {
    int64_t unscaled = 0;
    switch (v.type()) {
        // Integer and Decimal values go through their own text, and any parse failure is reported
        // with the too-many-decimals message.
        case Value::Type::Integer:
        case Value::Type::Decimal: {
            const QString text = v.toText();
            bool tooPrecise = false;
            if (!parseExact(text, scale, unscaled, tooPrecise))
                throw DbError(
                    QStringLiteral("Tutar iki ondalıktan fazla hane taşıyor: %1").arg(text));
            break;
        }
        case Value::Type::Text:
        // For example, the double 0.1 becomes "0.1" rather than its long binary expansion, and so
        // gives 10 at scale -2.
        case Value::Type::Double: {
            // A floating-point value counts as the shortest decimal that reads back as it.
            const QString text =
                v.type() == Value::Type::Double
                    ? QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest)
                    : v.toText();
            bool tooPrecise = false;
            if (!parseExact(text, scale, unscaled, tooPrecise)) {
                if (tooPrecise)
                    throw DbError(
                        QStringLiteral("Tutar iki ondalıktan fazla hane taşıyor: %1").arg(text));
                throw DbError(QStringLiteral("\"%1\" bir tutar değil").arg(text));
            }
            break;
        }
        default:
            throw DbError(QStringLiteral("Bu değer tutara çevrilemez: %1").arg(v.toText()));
    }
    // At scale -2, the unscaled values must stay within ±999999999999999; 10^15 cents is refused.
    const int64_t limit = pow10i(kExactPrecision);
    if (unscaled <= -limit || unscaled >= limit)
        throw DbError(QStringLiteral("Tutar çok büyük: %1; bir tutar en çok %2 olabilir")
                          .arg(unscaled == INT64_MIN || unscaled == INT64_MAX
                                   ? v.toText()
                                   : exactText(unscaled, scale),
                               exactText(limit - 1, scale)));
    return unscaled;
}

// A negative scale on an integer type is how the server describes NUMERIC and DECIMAL columns that
// it stores scaled.
bool isExactNumeric(unsigned sqlType, int scale) {
    return scale < 0 && (sqlType == SQL_SHORT || sqlType == SQL_LONG || sqlType == SQL_INT64);
}

bool isTextType(unsigned sqlType) {
    return sqlType == SQL_TEXT || sqlType == SQL_VARYING;
}

// The character at `at`, with its second half when it is a surrogate pair.
QString characterAt(const QString& text, qsizetype at) {
    // Taking both halves of a surrogate pair lets the message show a whole character, such as an
    // emoji, rather than half of one.
    const qsizetype n =
        at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate() ? 2 : 1;
    return text.mid(at, n);
}

// The name of a parameter as the user knows the field: without the "OLD_" of a key.
QString fieldOfParam(const QString& param) {
    // For example, "OLD_NAME" becomes "NAME".
    return param.startsWith(QLatin1String("OLD_")) ? param.mid(4) : param;
}

[[noreturn]] void throwNotInWindows1254(const QString& param, const QString& text, qsizetype at,
                                        std::vector<long> codes = {}) {
    throw DbError::explained(
        QStringLiteral("\"%1\" karakteri bu veritabanı dosyasına yazılamaz: dosya "
                       "metinleri Türkçe Windows kod sayfasında (Windows-1254) tutuyor "
                       "ve bu karakter o kod sayfasında yok (%2 alanı). Karakteri "
                       "değiştirip yeniden deneyin.")
            .arg(characterAt(text, at), fieldOfParam(param)),
        std::move(codes));
}

// Windows-1254 bytes of a parameter's text; refuses a character the code page lacks rather
// than let anything stand in for it.
QByteArray windows1254Param(const QString& param, const QString& text) {
    // The optional is empty when a character is missing; its first position is then looked up only
    // to name it in the message.
    std::optional<QByteArray> bytes = codepage::toWindows1254(text);
    if (!bytes) throwNotInWindows1254(param, text, codepage::firstNotInWindows1254(text));
    return std::move(*bytes);
}

}  // namespace

// The match ignores letter case, the first field wins when names repeat, and -1 means the name is
// absent.
int RowLayout::indexOf(const QString& name) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

namespace {

// Every type but text, read from where the value lies.
Value decodeScalar(const FieldDesc& f, const unsigned char* p) {
    // Callers decode text themselves and pass only the other types here.
    switch (f.sqlType) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            const int64_t v = readInt(f.sqlType, p);
            // A scaled integer becomes a Decimal: a stored 1250 at scale -2 reads as 12.50.
            if (f.scale == 0) return Value(v);
            return Value(Decimal{v, f.scale});
        }
        case SQL_FLOAT: {
            float v;
            std::memcpy(&v, p, sizeof v);
            return Value(double(v));
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double v;
            std::memcpy(&v, p, sizeof v);
            return Value(v);
        }
        case SQL_TYPE_DATE: {
            ISC_DATE d;
            std::memcpy(&d, p, sizeof d);
            return Value(decodeDate(d));
        }
        case SQL_TYPE_TIME: {
            ISC_TIME t;
            std::memcpy(&t, p, sizeof t);
            const DecodedTime d = decodeTime(t);
            return Value::time(d.time, d.tenths);
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, p, sizeof ts);
            // Stored as wall time without a zone; read the same way, so no time of day is
            // ever lost to a daylight-saving gap of the machine's zone.
            const DecodedTime d = decodeTime(ts.timestamp_time);
            // Qt::UTC is only a zoneless container here; no conversion from the machine's zone is
            // applied.
            return Value::timestamp(QDateTime(decodeDate(ts.timestamp_date), d.time, Qt::UTC),
                                    d.tenths);
        }
        case SQL_BOOLEAN:
            return Value(*p != 0);
        default:
            throw DbError(
                QStringLiteral("Desteklenmeyen alan türü: %1 (%2)").arg(f.name).arg(f.sqlType));
    }
}

// Bytes of a text value without the trailing blanks of fixed-width text.
std::pair<const unsigned char*, uint16_t> textBytes(const FieldDesc& f, const unsigned char* p) {
    // VARYING text carries a 2-byte length before its bytes. Fixed TEXT fills the declared width,
    // so trailing blanks are stripped: CHAR(5) "ab   " gives 2 bytes, and genuine trailing spaces
    // go too.
    if (f.sqlType == SQL_VARYING) {
        uint16_t n;
        std::memcpy(&n, p, sizeof n);
        return {p + 2, n};
    }
    uint16_t n = uint16_t(f.length);
    while (n > 0 && p[n - 1] == ' ') --n;
    return {p, n};
}

}  // namespace

// This returns the most bytes one character can take in the given set.
unsigned bytesPerCharacter(unsigned charSet) {
    // The low byte is the set, the high one a collation.
    switch (charSet & 0xFFu) {
        case 3:  // UNICODE_FSS
            return 3;
        case 4:   // UTF8
        case 69:  // GB18030
            return 4;
        case 5:   // SJIS_0208
        case 6:   // EUCJ_0208
        case 44:  // KSC_5601
        case 56:  // BIG_5
        case 57:  // GB_2312
        case 67:  // GBK
        case 68:  // CP943C
            return 2;
        default:
            return 1;
    }
}

int characterCapacity(const FieldDesc& field) {
    if (field.sqlType != SQL_TEXT && field.sqlType != SQL_VARYING) return 0;
    // The metadata length is in bytes: a UTF8 VARCHAR(10) reports 40, which gives 10 characters.
    // Non-text fields give 0.
    return int(field.length / bytesPerCharacter(field.charSet));
}

namespace {

bool isText(const FieldDesc& f) {
    return f.sqlType == SQL_TEXT || f.sqlType == SQL_VARYING;
}

}  // namespace

Value decodeField(const FieldDesc& f, const unsigned char* buffer) {
    int16_t nullFlag;
    std::memcpy(&nullFlag, buffer + f.nullOffset, sizeof nullFlag);
    // The null indicator comes first; a NULL field's data bytes are never read.
    if (nullFlag) return Value();
    const unsigned char* p = buffer + f.offset;
    if (isText(f)) {
        const auto [bytes, n] = textBytes(f, p);
        // Text of set NONE holds Windows-1254 bytes, and text of any other set is read as UTF-8.
        if (f.windows1254)
            return Value(codepage::fromWindows1254(reinterpret_cast<const char*>(bytes), n));
        return Value(QString::fromUtf8(reinterpret_cast<const char*>(bytes), n));
    }
    return decodeScalar(f, p);
}

bool orderableInProgram(const FieldDesc& f) {
    // Clearing the low bit drops the nullable flag. Only unscaled integers and dates or times
    // qualify, so scaled amounts, doubles and text return false.
    switch (f.sqlType & ~1u) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            return f.scale == 0;
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TIMESTAMP:
            return true;
        default:
            return false;
    }
}

QString withoutTrailingOrderBy(const QString& sql) {
    // Only a trimmed statement whose last line begins with ORDER BY is cut: "SELECT *\nFROM
    // T\nORDER BY A" gives "SELECT *\nFROM T". A single-line statement and any other last line
    // return the input unchanged.
    const QString text = sql.trimmed();
    const qsizetype cut = text.lastIndexOf(QLatin1Char('\n'));
    if (cut < 0) return sql;
    static const QRegularExpression orderLine(QStringLiteral("^\\s*ORDER\\s+BY\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (!orderLine.match(QStringView(text).mid(cut + 1)).hasMatch()) return sql;
    return text.left(cut);
}

bool isNullField(const FieldDesc& field, const unsigned char* buffer) {
    int16_t nullFlag;
    std::memcpy(&nullFlag, buffer + field.nullOffset, sizeof nullFlag);
    return nullFlag != 0;
}

// This gives the stored integer without applying the scale, so 12.50 in NUMERIC(15,2) yields 1250.
// It returns false for non-integer types and for NULL.
bool unscaledInteger(const FieldDesc& field, const unsigned char* buffer, int64_t* out) {
    if (field.sqlType != SQL_SHORT && field.sqlType != SQL_LONG && field.sqlType != SQL_INT64)
        return false;
    if (isNullField(field, buffer)) return false;
    *out = readInt(field.sqlType, buffer + field.offset);
    return true;
}

// The view points into `buffer` without copying and is valid only while that buffer is unchanged.
// Windows-1254 columns return false because their bytes are not UTF-8.
bool utf8Bytes(const FieldDesc& field, const unsigned char* buffer, std::string_view* out) {
    if (!isText(field) || field.windows1254 || isNullField(field, buffer)) return false;
    const auto [bytes, n] = textBytes(field, buffer + field.offset);
    *out = std::string_view(reinterpret_cast<const char*>(bytes), n);
    return true;
}

// Each packed row is a table of one uint32 per field holding the value's offset from the row start
// (kPackedNull for NULL). The values follow: non-text fields as their raw bytes, and text as a
// 2-byte length and then UTF-8.
void packRow(const RowLayout& layout, const unsigned char* buffer, PackedBytes& out) {
    const size_t start = out.size();
    const size_t n = layout.fields.size();
    // Room for the longest row the layout allows, made without zeroing it; the row is written
    // and cut to its size, so only the room of the last row is ever more than it takes.
    out.resize(start + layout.packedRoom);
    unsigned char* row = out.data() + start;
    size_t at = n * sizeof(uint32_t);
    for (size_t i = 0; i < n; ++i) {
        const FieldDesc& f = layout.fields[i];
        int16_t nullFlag;
        std::memcpy(&nullFlag, buffer + f.nullOffset, sizeof nullFlag);
        uint32_t offset = kPackedNull;
        if (!nullFlag) {
            offset = uint32_t(at);
            const unsigned char* p = buffer + f.offset;
            if (!isText(f)) {
                std::memcpy(row + at, p, f.length);
                at += f.length;
            } else {
                const auto [bytes, len] = textBytes(f, p);
                // When a row is refused, its partial bytes are cut back to `start`, so the rows
                // packed before it stay intact.
                if (len > f.length) {
                    out.resize(start);
                    throw DbError(QStringLiteral("Metin alanı bozuk geldi: %1").arg(f.name));
                }
                unsigned char* to = row + at;
                size_t written = len;
                if (f.windows1254)
                    written = codepage::windows1254ToUtf8(bytes, len, to + 2);
                else
                    std::memcpy(to + 2, bytes, len);
                // Only a column wider than 21845 characters can overflow.
                if (written > 0xffff) {
                    out.resize(start);
                    throw DbError(QStringLiteral("Metin okunamayacak kadar uzun: %1").arg(f.name));
                }
                // The length is written low byte first, matching how decodePacked reads it.
                to[0] = static_cast<unsigned char>(written & 0xff);
                to[1] = static_cast<unsigned char>(written >> 8);
                at += 2 + written;
            }
        }
        std::memcpy(row + i * sizeof(uint32_t), &offset, sizeof offset);
    }
    out.resize(start + at);
}

Value decodePacked(const FieldDesc& f, int index, const unsigned char* row) {
    uint32_t at;
    std::memcpy(&at, row + size_t(index) * sizeof(uint32_t), sizeof at);
    // Text is always UTF-8 here because packRow converted any Windows-1254 bytes.
    if (at == kPackedNull) return Value();
    const unsigned char* p = row + at;
    if (isText(f)) {
        const uint16_t n = uint16_t(p[0] | (p[1] << 8));
        return Value(QString::fromUtf8(reinterpret_cast<const char*>(p + 2), n));
    }
    return decodeScalar(f, p);
}

Statement::Statement(Connection& connection, const QString& sql)
    : connection_(connection), sql_(sql), parsed_(parseNamedParams(sql)) {}

Statement::~Statement() {
    release();
    // Removing the hook keeps the connection from calling release() on a destroyed object.
    if (hookId_) connection_.removeReleaseHook(hookId_);
}

// This drops the prepared handle together with every description made from it, so that the next
// prepare describes everything afresh. It is also the connection's release hook.
void Statement::release() {
    if (inMeta_) {
        inMeta_->release();
        inMeta_ = nullptr;
    }
    inShape_.clear();
    inOffsets_.clear();
    described_.clear();
    paramsDescribed_ = false;
    if (stmt_) {
        fb::Status st;
        stmt_->free(&st);
        // When free() fails, release() drops this side's reference so the interface is still let
        // go.
        if (st.failed()) stmt_->release();
        stmt_ = nullptr;
    }
    layout_.reset();
}

void Statement::prepare(Transaction& tr) {
    // This returns early once prepared; the transaction of the first call is the one used to
    // prepare.
    if (stmt_) return;
    IAttachment* att = connection_.attachment();
    if (!att) throw DbError(QStringLiteral("Veritabanı bağlantısı açık değil"));
    fb::Status st;
    // The server sees the rewritten text with "?" marks, encoded as UTF-8.
    const QByteArray text = parsed_.sql.toUtf8();
    IStatement* s = att->prepare(&st, tr.handle(), text.size(), text.constData(), fb::kDialect,
                                 IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    stmt_ = s;
    // The hook is registered once per Statement, even across later re-prepares after release().
    if (!hookId_) hookId_ = connection_.addReleaseHook([this] { release(); });
}

bool Statement::isSelect(Transaction& tr) {
    prepare(tr);
    fb::Status st;
    const unsigned type = stmt_->getType(&st);
    st.check();
    return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
}

// The layout is shared and cached until release(), so rows decoded with it stay readable after a
// re-prepare replaces it.
std::shared_ptr<const RowLayout> Statement::layout(Transaction& tr) {
    prepare(tr);
    if (layout_) return layout_;
    fb::Status st;
    fb::Ref<IMessageMetadata> meta(stmt_->getOutputMetadata(&st));
    st.check();
    auto layout = std::make_shared<RowLayout>();
    const unsigned count = meta->getCount(&st);
    st.check();
    layout->fields.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        FieldDesc f;
        const char* alias = meta->getAlias(&st, i);
        const char* field = meta->getField(&st, i);
        // A non-empty alias wins over the underlying field name.
        f.name = QString::fromUtf8(alias && *alias ? alias : field);
        f.relation = QString::fromUtf8(meta->getRelation(&st, i));
        // Clearing the low bit removes the nullable flag, so the type compares directly with the
        // SQL_* constants.
        f.sqlType = meta->getType(&st, i) & ~1u;
        f.subType = meta->getSubType(&st, i);
        f.length = meta->getLength(&st, i);
        f.scale = meta->getScale(&st, i);
        f.charSet = meta->getCharSet(&st, i);
        f.offset = meta->getOffset(&st, i);
        f.nullOffset = meta->getNullOffset(&st, i);
        st.check();
        f.windows1254 = isText(f) && f.charSet == kCharsetNone;
        if (f.sqlType == SQL_BLOB || f.sqlType == SQL_ARRAY)
            throw DbError(QStringLiteral("Desteklenmeyen alan türü (BLOB): %1").arg(f.name));
        layout->fields.push_back(std::move(f));
    }
    layout->bufferLength = meta->getMessageLength(&st);
    st.check();
    // For example, a NONE VARCHAR(10) and a BIGINT need 4+4 table bytes, plus 2+30 for the text
    // and 8 for the integer.
    layout->packedRoom = count * sizeof(uint32_t);
    for (const FieldDesc& f : layout->fields)
        layout->packedRoom += isText(f) ? 2 + size_t(f.length) * (f.windows1254 ? 3 : 1) : f.length;
    layout_ = layout;
    return layout_;
}

const std::vector<Statement::ParamDesc>& Statement::describedParams() {
    // The description is cached until release(), because the prepared input shape does not change
    // between runs.
    if (paramsDescribed_) return described_;
    fb::Status st;
    fb::Ref<IMessageMetadata> described(stmt_->getInputMetadata(&st));
    st.check();
    const unsigned count = described->getCount(&st);
    st.check();
    // The server's count must match the number of names parsed; a "?" written directly in the SQL
    // adds a server parameter that no name covers.
    if (count != unsigned(parsed_.positions.size()))
        throw DbError(QStringLiteral("Parametre sayısı uyuşmuyor: %1").arg(sql_));
    described_.clear();
    described_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        ParamDesc d;
        d.type = described->getType(&st, i) & ~1u;
        d.length = described->getLength(&st, i);
        d.scale = described->getScale(&st, i);
        d.charSet = described->getCharSet(&st, i);
        st.check();
        described_.push_back(d);
    }
    paramsDescribed_ = true;
    return described_;
}

// This starts from the server's own input description and overrides each non-NULL parameter with
// the chosen form. It then takes ownership of the resulting metadata and keeps the shape, offsets
// and length that bindParams reuses.
void Statement::buildInputMessage(const std::vector<ParamShape>& shape) {
    fb::Status st;
    fb::Ref<IMessageMetadata> described(stmt_->getInputMetadata(&st));
    st.check();
    fb::Ref<IMetadataBuilder> builder(described->getBuilder(&st));
    st.check();
    for (unsigned i = 0; i < unsigned(shape.size()); ++i) {
        const ParamShape& p = shape[i];
        if (p.described) continue;  // a NULL keeps the described type; only its flag is set
        // Adding 1 sets the nullable bit, so every parameter can carry a NULL indicator.
        builder->setType(&st, i, p.type + 1);
        if (p.type == SQL_VARYING) builder->setCharSet(&st, i, p.charSet);
        builder->setLength(&st, i, p.length);
        builder->setScale(&st, i, p.scale);
        st.check();
    }
    fb::Ref<IMessageMetadata> meta(builder->getMetadata(&st));
    st.check();
    std::vector<std::pair<unsigned, unsigned>> offsets(shape.size());
    for (unsigned i = 0; i < unsigned(shape.size()); ++i) {
        offsets[i] = {meta->getOffset(&st, i), meta->getNullOffset(&st, i)};
        st.check();
    }
    const unsigned length = meta->getMessageLength(&st);
    st.check();
    if (inMeta_) inMeta_->release();
    inMeta_ = meta.release();
    inShape_ = shape;
    inOffsets_ = std::move(offsets);
    inLength_ = length;
}

// There are two passes: the first decides each parameter's value and wire form, and the second
// writes them into a zeroed message at the built offsets. With no parameters, the buffer is empty
// and metaOut stays null. A missing `params` binds every parameter as NULL.
QByteArray Statement::bindParams(const ParamSource& params, IMessageMetadata** metaOut) {
    *metaOut = nullptr;
    if (parsed_.positions.isEmpty()) return {};
    const std::vector<ParamDesc>& described = describedParams();
    const size_t count = described.size();

    struct Bound {
        Value value;
        bool exact = false;  // bound as an exact numeric: `unscaled` at `scale`
        int64_t unscaled = 0;
        int scale = 0;
        QByteArray text{};  // a text value's bytes, in the character set `charSet`
        unsigned charSet = kCharsetUtf8;
    };
    std::vector<Bound> values;
    values.reserve(count);
    std::vector<ParamShape> shape(count);
    for (size_t i = 0; i < count; ++i) {
        // Each "?" asks `params` for its name again, so a repeated name is looked up once per use.
        Bound b{params ? params(parsed_.positions[int(i)]) : Value()};
        const ParamDesc& d = described[i];
        const Value::Type type = b.value.type();
        if (type == Value::Type::Boolean && isTextType(d.type)) {
            b.value = Value(b.value.toText());  // "True" / "False"
        } else if (type != Value::Type::Null && isExactNumeric(d.type, d.scale) &&
                   (type == Value::Type::Integer || type == Value::Type::Decimal ||
                    type == Value::Type::Text || type == Value::Type::Double)) {
            // Exact numerics take their scale from the column rather than from the value, so 12.5
            // bound to NUMERIC(15,2) is sent as 1250 at scale -2.
            b.exact = true;
            b.scale = d.scale;
            b.unscaled = exactParam(b.value, d.scale);
        }
        ParamShape& p = shape[i];
        if (b.exact) {
            p = {SQL_INT64, sizeof(int64_t), b.scale};
            values.push_back(std::move(b));
            continue;
        }
        const Value& v = b.value;
        switch (v.type()) {
            case Value::Type::Null:
                // A NULL keeps the server's described form, with `described` set so that
                // buildInputMessage leaves that slot alone.
                p = {d.type, d.length, d.scale, d.charSet, true};
                break;
            case Value::Type::Text: {
                // Text for a column of character set NONE (or compared with one) goes as the
                // Windows-1254 bytes such a file holds; the server would store UTF-8 there as
                // it is. Everything else goes as UTF-8 and the server converts it.
                if (isTextType(d.type) && d.charSet == kCharsetNone) {
                    b.text = windows1254Param(parsed_.positions[int(i)], v.toText());
                    b.charSet = kCharsetNone;
                } else {
                    b.text = v.toText().toUtf8();
                }
                // Declared as long as the parameter is described when the bytes fit, so that
                // the message stays the same from one run to the next.
                const unsigned bytes = unsigned(b.text.size());
                // For example, 5 bytes for a VARCHAR(40) parameter are declared as 40, and 50
                // bytes as 50. For a non-text column, the length follows the bytes but is never
                // declared as zero.
                const unsigned length = isTextType(d.type) && bytes <= d.length && d.length > 0
                                            ? d.length
                                            : std::max<unsigned>(1, bytes);
                p = {SQL_VARYING, length, 0, b.charSet};
                break;
            }
            case Value::Type::Integer:
                p = {SQL_INT64, sizeof(int64_t), 0};
                break;
            case Value::Type::Decimal:
                // Every Decimal not bound as an exact numeric above goes out as an INT64 at scale
                // -2.
                p = {SQL_INT64, sizeof(int64_t), -2};
                break;
            case Value::Type::Date:
                p = {SQL_TYPE_DATE, sizeof(ISC_DATE), 0};
                break;
            case Value::Type::Time:
                p = {SQL_TYPE_TIME, sizeof(ISC_TIME), 0};
                break;
            case Value::Type::Timestamp:
                p = {SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP), 0};
                break;
            case Value::Type::Double:
                p = {SQL_DOUBLE, sizeof(double), 0};
                break;
            case Value::Type::Boolean:
                p = {SQL_BOOLEAN, 1, 0};
                break;
        }
        values.push_back(std::move(b));
    }
    // The message of the last run serves again while every parameter keeps its form.
    if (!inMeta_ || shape != inShape_) buildInputMessage(shape);

    // The zeroed buffer leaves NULL slots and unused text room at zero.
    QByteArray buf(int(inLength_), '\0');
    for (size_t i = 0; i < count; ++i) {
        const Value& v = values[i].value;
        const auto [off, nullOff] = inOffsets_[i];
        // A NULL indicator of -1 marks NULL and 0 marks a value.
        put<int16_t>(buf, nullOff, v.isNull() ? int16_t(-1) : int16_t(0));
        if (values[i].exact) {
            put<int64_t>(buf, off, values[i].unscaled);
            continue;
        }
        switch (v.type()) {
            case Value::Type::Null:
                break;
            case Value::Type::Text: {
                const QByteArray& bytes = values[i].text;
                // The VARYING length goes first in host order, followed by the bytes.
                put<uint16_t>(buf, off, uint16_t(bytes.size()));
                std::memcpy(buf.data() + off + 2, bytes.constData(), size_t(bytes.size()));
                break;
            }
            case Value::Type::Integer:
                put<int64_t>(buf, off, v.toInt());
                break;
            case Value::Type::Decimal:
                // Bound as cents: every amount in this program has two decimals.
                put<int64_t>(buf, off, v.toCents());
                break;
            case Value::Type::Date:
                put<ISC_DATE>(buf, off, encodeDate(v.toDate()));
                break;
            case Value::Type::Time:
                put<ISC_TIME>(buf, off, encodeTime(v.toTime(), v.tenthsOfMillisecond()));
                break;
            case Value::Type::Timestamp: {
                ISC_TIMESTAMP ts;
                ts.timestamp_date = encodeDate(v.toDateTime().date());
                ts.timestamp_time = encodeTime(v.toDateTime().time(), v.tenthsOfMillisecond());
                put<ISC_TIMESTAMP>(buf, off, ts);
                break;
            }
            case Value::Type::Double:
                put<double>(buf, off, v.toDouble());
                break;
            case Value::Type::Boolean:
                buf[int(off)] = v.toInt() ? 1 : 0;
                break;
        }
    }
    *metaOut = inMeta_;
    return buf;
}

namespace {

// Throws the error of a failed execute or open. When the server could not turn a parameter's
// text into a column's character set (a WIN1254 column and a character that code page lacks),
// says so in Turkish and names the field.
void checkRun(fb::Status& st, const QStringList& positions, const Statement::ParamSource& params) {
    if (!st.failed()) return;
    DbError e = fb::errorFrom(st.get());
    // The status is reset after its error is taken, because the same status object is not used
    // again for this failure.
    st.get()->init();
    // Only transliteration failures are rewritten; any other error is thrown as the server
    // reported it.
    if (!e.hasCode(isc_transliteration_failed)) throw e;
    if (params) {
        // The first text parameter that holds a character Windows-1254 lacks is named; otherwise a
        // general message follows with the server's text.
        for (const QString& name : positions) {
            const Value v = params(name);
            if (v.type() != Value::Type::Text) continue;
            const QString text = v.toText();
            const qsizetype at = codepage::firstNotInWindows1254(text);
            if (at >= 0) throwNotInWindows1254(name, text, at, e.codes());
        }
    }
    throw DbError::explained(
        QStringLiteral("Metin, veritabanı dosyasının karakter kümesine çevrilemedi: "
                       "dosyanın kod sayfasında olmayan bir karakter var.\n%1")
            .arg(e.message()),
        e.codes());
}

}  // namespace

unsigned Statement::execute(Transaction& tr, const ParamSource& params) {
    prepare(tr);
    IMessageMetadata* inMeta = nullptr;
    QByteArray inBuf = bindParams(params, &inMeta);
    fb::Status st;
    // When there are no parameters, inMeta is null and no input message is sent.
    stmt_->execute(&st, tr.handle(), inMeta, inMeta ? inBuf.data() : nullptr, nullptr, nullptr);
    checkRun(st, parsed_.positions, params);
    const ISC_UINT64 n = stmt_->getAffectedRecords(&st);
    st.check();
    // The server's 64-bit count is narrowed to unsigned.
    return unsigned(n);
}

std::unique_ptr<Cursor> Statement::openCursor(Transaction& tr, const ParamSource& params) {
    prepare(tr);
    IMessageMetadata* inMeta = nullptr;
    QByteArray inBuf = bindParams(params, &inMeta);
    fb::Status st;
    // The output metadata goes with the open call so that fetched rows match layout(), whose
    // bufferLength sizes the fetch buffer.
    fb::Ref<IMessageMetadata> outMeta(stmt_->getOutputMetadata(&st));
    st.check();
    IResultSet* cursor = stmt_->openCursor(&st, tr.handle(), inMeta,
                                           inMeta ? inBuf.data() : nullptr, outMeta.get(), 0);
    checkRun(st, parsed_.positions, params);
    // The Cursor owns the result set from here on.
    return std::unique_ptr<Cursor>(new Cursor(cursor));
}

int64_t Statement::fetchAll(Transaction& tr, const ParamSource& params, const RowSink& sink) {
    std::unique_ptr<Cursor> cursor = openCursor(tr, params);
    // One buffer serves every row, so the sink must copy whatever it keeps before the next fetch
    // overwrites it.
    std::vector<unsigned char> row(layout(tr)->bufferLength);
    int64_t count = 0;
    while (cursor->fetch(row.data())) {
        if (sink) sink(row.data());
        ++count;
    }
    // The count includes every row, even when no sink is given.
    return count;
}

QList<Value> Statement::fetchFirstColumn(Transaction& tr, const ParamSource& params) {
    const FieldDesc& first = layout(tr)->fields.at(0);
    QList<Value> values;
    fetchAll(tr, params,
             [&](const unsigned char* buffer) { values << decodeField(first, buffer); });
    return values;
}

// One status object serves every fetch of this cursor.
Cursor::Cursor(IResultSet* cursor) : cursor_(cursor), status_(std::make_unique<fb::Status>()) {}

Cursor::~Cursor() {
    // A cursor left before its end (a dataset closed half way, a transaction or connection
    // gone under it) is let go; its error, if any, has nobody left to tell.
    if (!cursor_) return;
    fb::Status st;
    cursor_->close(&st);
    if (st.failed()) cursor_->release();
}

void Cursor::close() {
    fb::Status st;
    // Clearing cursor_ before closing makes the destructor and fetch() see a gone cursor, even
    // when check() throws below.
    IResultSet* c = std::exchange(cursor_, nullptr);
    c->close(&st);
    if (st.failed()) c->release();  // close() releases the interface when it succeeds
    st.check();
}

bool Cursor::fetch(unsigned char* buffer) {
    if (!cursor_) return false;
    fb::Status& st = *status_;
    const int r = cursor_->fetchNext(&st, buffer);
    // On failure, the error is copied out and the status reset. The interface is released and
    // cursor_ cleared, so later fetches return false and the destructor does nothing.
    if (st.failed()) {
        const DbError e = fb::errorFrom(st.get());
        st.get()->init();
        IResultSet* c = std::exchange(cursor_, nullptr);
        c->release();
        throw e;
    }
    if (r == IStatus::RESULT_OK) return true;
    // At the end of the rows the cursor closes itself, so a further fetch returns false.
    close();
    return false;
}

}  // namespace lumora::db
