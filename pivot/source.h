#pragma once

// Where the pivot reads its rows: a table of rows and named columns. The engine reads a
// column a block of rows at a time, as small tagged values that need no allocation, and
// asks for a full db::Value only once per distinct value (and for custom summaries).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "db/value.h"

namespace lumora::db {
class Dataset;
}

namespace lumora::pivot {

// One cell as the engine reads it while grouping. Two cells of a column hold the same value
// exactly when their kind, number, scale and bytes are equal.
struct SourceCell {
    enum class Kind : uint8_t {
        Null,
        Text,     // bytes: the text in UTF-8
        Integer,  // number * 10^scale (integers and exact decimals)
        Date,     // number: the Julian day
        Other,    // bytes: an identity of the value; read it in full with Source::value()
    };
    Kind kind = Kind::Null;
    int8_t scale = 0;
    int64_t number = 0;
    std::string_view bytes;

    bool operator==(const SourceCell& o) const {
        return kind == o.kind && scale == o.scale && number == o.number && bytes == o.bytes;
    }
};

class Source {
public:
    virtual ~Source() = default;

    // Called before each build: the rows or columns may have changed since the last one.
    virtual void prepare() const {}
    virtual int rowCount() const = 0;
    // Index of the column with that name, letter case ignored; -1 when there is none.
    virtual int columnIndex(const QString& name) const = 0;
    // Cells of rows [row, row + count) of one column. The bytes stay valid until the next
    // read of the same column.
    virtual void read(int column, int row, int count, SourceCell* out) const = 0;
    // The full value of one cell.
    virtual db::Value value(int row, int column) const = 0;

protected:
    // A cell made from a full value; text bytes are kept in `keep`.
    static SourceCell cellOf(const db::Value& v, std::deque<QByteArray>& keep);
};

// Rows held in memory, one db::Value per column.
class MemorySource : public Source {
public:
    explicit MemorySource(QStringList columns);

    void addRow(std::vector<db::Value> row);  // one value per column, in column order
    void clear() { rows_.clear(); }

    int rowCount() const override { return int(rows_.size()); }
    int columnIndex(const QString& name) const override;
    void read(int column, int row, int count, SourceCell* out) const override;
    db::Value value(int row, int column) const override;

private:
    QStringList columns_;
    std::vector<std::vector<db::Value>> rows_;
    mutable std::vector<std::deque<QByteArray>> keep_;
};

// The rows a db::Dataset holds, read straight from its row cache. The dataset must stay
// open while a pivot reads it; a closed dataset has no rows.
class DatasetSource : public Source {
public:
    explicit DatasetSource(const db::Dataset& dataset);

    const db::Dataset& dataset() const { return dataset_; }

    void prepare() const override;
    int rowCount() const override;
    int columnIndex(const QString& name) const override;
    void read(int column, int row, int count, SourceCell* out) const override;
    db::Value value(int row, int column) const override;

private:
    // How the packed bytes of a column are read, learnt from its first non-NULL cell and
    // checked against the dataset's own decoding of that cell.
    enum class Codec : uint8_t { Unknown, Text, Int16, Int32, Int64, Date, Slow };
    Codec learn(int row, int column, const unsigned char* packed) const;
    SourceCell slowCell(int row, int column) const;

    const db::Dataset& dataset_;
    mutable std::vector<Codec> codecs_;
    mutable std::vector<int8_t> scales_;
    mutable std::vector<std::deque<QByteArray>> keep_;
    mutable std::vector<const unsigned char*> packed_;
};

}  // namespace lumora::pivot
