/*
 * Converts source values into SourceCells for the pivot's grouping pass. Source::cellOf builds a
 * cell from a full db::Value; MemorySource uses it for every cell, and DatasetSource uses it as a
 * fallback. DatasetSource otherwise decodes the dataset's packed row-cache bytes with a per-column
 * codec. It learns that codec from the first non-NULL cell it meets and keeps it until prepare()
 * resets the codecs for the next build. Text bytes live in per-column keep deques that are cleared
 * at the start of each read of that column, so one read of a column ends the life of the previous
 * read's bytes.
 */
#include "pivot/source.h"

#include <cstring>
#include <stdexcept>

#include "db/dataset.h"

namespace lumora::pivot {

namespace {

// A stored date counts its days from 17 November 1858, Julian day 2400001.
constexpr int64_t kStoredDateEpoch = 2400001;

// The view points into the array's own buffer, so it is valid only while that QByteArray lives
// unchanged.
std::string_view viewOf(const QByteArray& b) {
    return std::string_view(b.constData(), size_t(b.size()));
}

}  // namespace

SourceCell Source::cellOf(const db::Value& v, std::deque<QByteArray>& keep) {
    SourceCell c;
    switch (v.type()) {
        case db::Value::Type::Null:
            return c;
        case db::Value::Type::Text:
            c.kind = SourceCell::Kind::Text;
            // The UTF-8 copy goes into the deque, whose push_back leaves earlier elements in
            // place, so earlier cells' views stay valid within the same read.
            keep.push_back(v.toText().toUtf8());
            c.bytes = viewOf(keep.back());
            return c;
        case db::Value::Type::Integer:
            c.kind = SourceCell::Kind::Integer;
            c.number = v.toInt();
            return c;
        case db::Value::Type::Decimal:
            // Amounts carry two decimals; a value with more keeps its text as its identity.
            try {
                c.number = v.toCents();
                c.kind = SourceCell::Kind::Integer;
                c.scale = -2;
                return c;
            } catch (const std::exception&) {
            }
            break;
        case db::Value::Type::Date:
            c.kind = SourceCell::Kind::Date;
            c.number = v.toDate().toJulianDay();
            return c;
        default:
            break;
    }
    c.kind = SourceCell::Kind::Other;
    // The type number is prefixed so that values of different types with the same text still get
    // different identities.
    keep.push_back(QByteArray::number(int(v.type())) + ':' + v.toText().toUtf8());
    c.bytes = viewOf(keep.back());
    return c;
}

// ---------------------------------------------------------------------------------------

MemorySource::MemorySource(QStringList columns)
    : columns_(std::move(columns)), keep_(size_t(columns_.size())) {}

void MemorySource::addRow(std::vector<db::Value> row) {
    if (row.size() != size_t(columns_.size()))
        throw std::invalid_argument("MemorySource: row does not match the columns");
    rows_.push_back(std::move(row));
}

int MemorySource::columnIndex(const QString& name) const {
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void MemorySource::read(int column, int row, int count, SourceCell* out) const {
    auto& keep = keep_.at(size_t(column));
    // Clearing here releases the bytes handed out by the previous read of this column.
    keep.clear();
    for (int i = 0; i < count; ++i)
        out[i] = cellOf(rows_.at(size_t(row + i)).at(size_t(column)), keep);
}

db::Value MemorySource::value(int row, int column) const {
    return rows_.at(size_t(row)).at(size_t(column));
}

// ---------------------------------------------------------------------------------------

DatasetSource::DatasetSource(const db::Dataset& dataset) : dataset_(dataset) {}

// Every codec goes back to Unknown, so each build learns them again from current data. A closed
// dataset gets no columns.
void DatasetSource::prepare() const {
    const size_t n = size_t(dataset_.isOpen() ? dataset_.fieldCount() : 0);
    codecs_.assign(n, Codec::Unknown);
    scales_.assign(n, 0);
    keep_.assign(n, {});
}

int DatasetSource::rowCount() const {
    return dataset_.isOpen() ? dataset_.rowCount() : 0;
}

int DatasetSource::columnIndex(const QString& name) const {
    return dataset_.isOpen() ? dataset_.fieldIndex(name) : -1;
}

// Only Text-codec columns are decoded here, from the packed layout of a two-byte little-endian
// length followed by UTF-8. For example, bytes 03 00 'a' 'b' 'c' give "abc". A NULL packed pointer
// is a NULL value, and anything else goes through the dataset.
db::Value DatasetSource::value(int row, int column) const {
    // Straight from the row cache where the column's layout is known: empty cells (most notes)
    // cost next to nothing.
    const unsigned char* p = nullptr;
    if (size_t(column) < codecs_.size() && dataset_.packedCells(column, row, 1, &p)) {
        if (!p) return {};
        if (codecs_[size_t(column)] == Codec::Text) {
            const uint16_t n = uint16_t(p[0] | (p[1] << 8));
            return db::Value(QString::fromUtf8(reinterpret_cast<const char*>(p + 2), n));
        }
    }
    return dataset_.value(row, column);
}

SourceCell DatasetSource::slowCell(int row, int column) const {
    return cellOf(dataset_.value(row, column), keep_[size_t(column)]);
}

// Decodes the packed bytes the way the codec would and compares the result with the dataset's own
// value for that cell. Any mismatch, or a layout not handled here, yields Slow, and the column is
// then read from full values.
DatasetSource::Codec DatasetSource::learn(int row, int column, const unsigned char* p) const {
    const db::Value v = dataset_.value(row, column);
    const db::FieldDesc& f = dataset_.fieldDesc(column);
    switch (v.type()) {
        case db::Value::Type::Text: {
            const uint16_t n = uint16_t(p[0] | (p[1] << 8));
            if (QString::fromUtf8(reinterpret_cast<const char*>(p + 2), n) == v.toText())
                return Codec::Text;
            break;
        }
        case db::Value::Type::Integer:
        case db::Value::Type::Decimal: {
            int64_t raw = 0;
            Codec codec = Codec::Slow;
            if (f.length == 2) {
                int16_t x;
                std::memcpy(&x, p, 2);
                raw = x;
                codec = Codec::Int16;
            } else if (f.length == 4) {
                int32_t x;
                std::memcpy(&x, p, 4);
                raw = x;
                codec = Codec::Int32;
            } else if (f.length == 8) {
                std::memcpy(&raw, p, 8);
                codec = Codec::Int64;
            }
            // Only lengths 2, 4 and 8 and scales from 0 down to -18 are learnt.
            if (codec == Codec::Slow || f.scale > 0 || f.scale < -18) break;
            const db::Value decoded =
                f.scale == 0 ? db::Value(raw) : db::Value(db::Decimal{raw, f.scale});
            // Checking the type too rejects a decoded Integer that merely compares equal to a
            // Decimal, or the reverse.
            if (decoded == v && decoded.type() == v.type()) {
                scales_[size_t(column)] = int8_t(f.scale);
                return codec;
            }
            break;
        }
        case db::Value::Type::Date: {
            if (f.length != 4) break;
            int32_t x;
            std::memcpy(&x, p, 4);
            if (QDate::fromJulianDay(x + kStoredDateEpoch) == v.toDate()) return Codec::Date;
            break;
        }
        default:
            break;
    }
    return Codec::Slow;
}

void DatasetSource::read(int column, int row, int count, SourceCell* out) const {
    if (size_t(column) >= codecs_.size()) prepare();
    auto& keep = keep_.at(size_t(column));
    keep.clear();
    Codec& codec = codecs_[size_t(column)];
    // Bound by reference, so the scale that learn() stores during this loop applies to the same
    // and later cells.
    const int8_t& scale = scales_[size_t(column)];
    packed_.resize(size_t(count));
    // When the cache cannot give packed bytes for the whole block, every row in the block is read
    // from full values.
    if (!dataset_.packedCells(column, row, count, packed_.data())) {
        // Some of these rows are held as values.
        for (int i = 0; i < count; ++i) out[i] = slowCell(row + i, column);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const int r = row + i;
        const unsigned char* p = packed_[size_t(i)];
        SourceCell& c = out[i];
        c = SourceCell{};
        // NULL cells stay default Null and are skipped before learning, so the codec comes from
        // the first non-NULL cell.
        if (!p) continue;
        if (codec == Codec::Unknown) codec = learn(r, column, p);
        switch (codec) {
            case Codec::Text: {
                const uint16_t n = uint16_t(p[0] | (p[1] << 8));
                c.kind = SourceCell::Kind::Text;
                c.bytes = std::string_view(reinterpret_cast<const char*>(p + 2), n);
                break;
            }
            case Codec::Int16: {
                int16_t x;
                std::memcpy(&x, p, 2);
                c.kind = SourceCell::Kind::Integer;
                c.number = x;
                c.scale = scale;
                break;
            }
            case Codec::Int32: {
                int32_t x;
                std::memcpy(&x, p, 4);
                c.kind = SourceCell::Kind::Integer;
                c.number = x;
                c.scale = scale;
                break;
            }
            case Codec::Int64:
                std::memcpy(&c.number, p, 8);
                c.kind = SourceCell::Kind::Integer;
                c.scale = scale;
                break;
            case Codec::Date: {
                int32_t x;
                std::memcpy(&x, p, 4);
                c.kind = SourceCell::Kind::Date;
                // The stored day count plus the epoch gives the Julian day, so stored 0 becomes
                // 2400001.
                c.number = x + kStoredDateEpoch;
                break;
            }
            case Codec::Unknown:
            case Codec::Slow:
                // Slow cells are built from the full value, and their text bytes are kept in this
                // column's deque.
                c = slowCell(r, column);
                break;
        }
    }
}

}  // namespace lumora::pivot
