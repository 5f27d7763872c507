#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "db/sqlparams.h"
#include "db/value.h"

namespace Firebird {
class IStatement;
class IMessageMetadata;
class IResultSet;
}  // namespace Firebird

namespace lumora::db {

class Connection;
class Transaction;
namespace fb {
class Status;
}

// One column of a result row as the server describes it, and where it lies in the
// row buffer.
struct FieldDesc {
    QString name;      // the alias, as the server reports it (upper case unless quoted)
    QString relation;  // the table the column comes from, when it is a column
    unsigned sqlType = 0;
    int subType = 0;
    unsigned length = 0;
    int scale = 0;
    unsigned charSet = 0;
    // Text of character set NONE: the server hands its bytes over as they lie in the file,
    // which for this program's data means Windows-1254 (files made by Windows clients).
    bool windows1254 = false;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

// The most bytes one character takes in a Firebird character set (by its id): 1 for NONE,
// OCTETS, ASCII and the single-byte code pages (WIN1254 among them), 3 for UNICODE_FSS, 4 for
// UTF8, 2 or 4 for the East Asian sets.
unsigned bytesPerCharacter(unsigned charSet);

// The characters a text field holds in its file: the length the engine describes (in bytes of
// the field's character set) over bytesPerCharacter. 0 for a field that is not text.
int characterCapacity(const FieldDesc& field);

// Whether the program orders the values of a field exactly as the server does: integers
// without a scale, dates, times and timestamps.
bool orderableInProgram(const FieldDesc& field);

// A select without its last line when that line is an ORDER BY (for counting its rows, where
// the order changes nothing); any other text as it is.
QString withoutTrailingOrderBy(const QString& sql);

struct RowLayout {
    std::vector<FieldDesc> fields;
    unsigned bufferLength = 0;
    // The most bytes a row of this layout can take packed (see packRow).
    size_t packedRoom = 0;
    // Index of the first field with that name (letter case ignored), or -1.
    int indexOf(const QString& name) const;
};

// Reads one field out of a row buffer laid out by `layout`.
Value decodeField(const FieldDesc& field, const unsigned char* buffer);

// Readers of many rows that would rather not make a Value per cell:
// whether the field is NULL in the buffer;
bool isNullField(const FieldDesc& field, const unsigned char* buffer);
// a SMALLINT, INTEGER or BIGINT field (an exact NUMERIC/DECIMAL kept in one too) as its
// unscaled integer: false for NULL and for every other type;
bool unscaledInteger(const FieldDesc& field, const unsigned char* buffer, int64_t* out);
// the bytes of a text field where they lie in the buffer, as UTF-8 (fixed-width text without
// its trailing blanks): false for NULL, for a field that is not text and for text that must be
// converted (read as Windows-1254); decodeField reads those.
bool utf8Bytes(const FieldDesc& field, const unsigned char* buffer, std::string_view* out);

// Rows kept in memory are packed: a table of one 32-bit offset per field (kPackedNull for
// NULL), then the values, text as a 16-bit length and its UTF-8 bytes without padding (text
// read as Windows-1254 is turned into UTF-8 as it is packed).
inline constexpr uint32_t kPackedNull = 0xffffffffu;
// The bytes packed rows are appended to. Room made in it is not zeroed first: a row is given
// the room it may need and written at once, then cut to what it took.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() noexcept = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using PackedBytes = std::vector<unsigned char, UninitializedAllocator<unsigned char>>;
void packRow(const RowLayout& layout, const unsigned char* buffer, PackedBytes& out);
Value decodePacked(const FieldDesc& field, int index, const unsigned char* row);

// An open select whose rows are read one at a time, as they are asked for. It belongs to the
// statement that opened it (one open cursor per statement) and is closed when destroyed, which
// must happen before the statement is released or the connection closes.
class Cursor {
public:
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // Reads the next row into `buffer` (laid out as the statement's layout); false at the end,
    // where the cursor closes itself.
    bool fetch(unsigned char* buffer);
    bool atEnd() const { return !cursor_; }

private:
    friend class Statement;
    explicit Cursor(Firebird::IResultSet* cursor);
    void close();

    Firebird::IResultSet* cursor_;
    std::unique_ptr<fb::Status> status_;  // one for every fetch of the cursor
};

// A prepared statement with named parameters. Prepared on first use, released when
// the connection closes.
class Statement {
public:
    Statement(Connection& connection, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const QString& sql() const { return sql_; }
    const ParsedSql& parsed() const { return parsed_; }
    const QStringList& paramNames() const { return parsed_.uniqueNames; }

    // Value of a named parameter (upper-case name).
    using ParamSource = std::function<Value(const QString& name)>;
    using RowSink = std::function<void(const unsigned char* buffer)>;

    void prepare(Transaction& tr);
    bool isSelect(Transaction& tr);
    std::shared_ptr<const RowLayout> layout(Transaction& tr);
    // Runs a statement that returns no rows; returns the number of rows it touched.
    unsigned execute(Transaction& tr, const ParamSource& params);
    // Opens a select; its rows are read with Cursor::fetch.
    std::unique_ptr<Cursor> openCursor(Transaction& tr, const ParamSource& params);
    // Runs a select and hands every row to the sink; returns the number of rows.
    int64_t fetchAll(Transaction& tr, const ParamSource& params, const RowSink& sink);
    // Runs a select and returns the first column of every row.
    QList<Value> fetchFirstColumn(Transaction& tr, const ParamSource& params = {});

private:
    // A parameter as the server describes it.
    struct ParamDesc {
        unsigned type = 0;
        unsigned length = 0;
        int scale = 0;
        unsigned charSet = 0;
    };
    // The form a parameter is sent in; `described` keeps the server's (a NULL).
    struct ParamShape {
        unsigned type = 0;
        unsigned length = 0;
        int scale = 0;
        unsigned charSet = 0;
        bool described = false;
        bool operator==(const ParamShape&) const = default;
    };

    void release();
    const std::vector<ParamDesc>& describedParams();
    void buildInputMessage(const std::vector<ParamShape>& shape);
    // The input message of the parameters' values; `meta` is the statement's own (borrowed).
    QByteArray bindParams(const ParamSource& params, Firebird::IMessageMetadata** meta);

    Connection& connection_;
    QString sql_;
    ParsedSql parsed_;
    Firebird::IStatement* stmt_ = nullptr;
    std::shared_ptr<RowLayout> layout_;
    int hookId_ = 0;
    // The parameters as described once prepared, and the input message of the last run, kept
    // while the parameters keep their form (as a dataset's rows do from one post to the next).
    std::vector<ParamDesc> described_;
    bool paramsDescribed_ = false;
    Firebird::IMessageMetadata* inMeta_ = nullptr;
    std::vector<ParamShape> inShape_;
    std::vector<std::pair<unsigned, unsigned>> inOffsets_;  // value and NULL flag
    unsigned inLength_ = 0;
};

}  // namespace lumora::db
