/*
 * Implements Sheet's storage, its limit checks and writeWorkbook. A Sheet grows its rows on
 * demand, and each row only as far as its last set column. Styles are kept once each in a list,
 * and every cell stores its index into that list. Readers return shared empty values for unset
 * positions. writeWorkbook builds the BIFF8 stream, wraps it in a compound file and only then
 * saves the bytes.
 */
#include "export/xls.h"

#include <optional>

#include "core/formats.h"
#include "core/savefile.h"
#include "export/biff8.h"

namespace lumora::xls {

namespace {

// Shared empties let the accessors return references even for positions that were never set.
const Value kNoValue;
const std::vector<Sheet::Cell> kNoCells;

QString cleanSheetName(const QString& name) {
    QString out = name;
    for (QChar& c : out) {
        if (QStringView(u"[]:*?/\\").contains(c)) c = u'_';
    }
    // Done before truncation, so the cut below sees the final characters.
    out = detail::wellFormedText(out);
    // Cut to the format's 31 characters, never between the two halves of a pair.
    out.truncate(out.size() > 31 && out[30].isHighSurrogate() ? 30 : 31);
    // A name of only spaces is also replaced. A name of forbidden characters is not, because those
    // already became underscores.
    if (out.trimmed().isEmpty()) out = QStringLiteral("Sayfa1");
    return out;
}

void checkPosition(int row, int column) {
    if (row < 0 || column < 0)
        throw std::out_of_range("lumora::xls::Sheet: negative cell position");
}

// The bounds are inclusive, so ranges that share one edge row or column count as overlapping. For
// example, rows 0–2 and 2–4 overlap at row 2.
bool overlaps(const CellRange& a, const CellRange& b) {
    return a.firstRow <= b.lastRow && b.firstRow <= a.lastRow && a.firstColumn <= b.lastColumn &&
           b.firstColumn <= a.lastColumn;
}

// Writes the bytes to path through a temporary file in the same folder, moved over path only
// when everything was written.
void saveFile(const QString& path, const char* data, qsizetype size) {
    // savefile::write returns a failure message, or nothing on success.
    if (const auto failure = savefile::write(path, QByteArrayView(data, size)))
        throw XlsError(*failure);
}

}  // namespace

// The plain style sits at index 0, so unset cells and cells set with a default style both resolve
// to it.
Sheet::Sheet(const QString& name) : name_(cleanSheetName(name)), styles_{CellStyle{}} {}

quint16 Sheet::styleIndex(const CellStyle& style) {
    for (size_t i = 0; i < styles_.size(); ++i) {
        if (styles_[i] == style) return quint16(i);
    }
    // A handful of styles is all a sheet ever needs; the format allows about 4,000 cell formats.
    if (styles_.size() >= 1000) throw std::length_error("lumora::xls::Sheet: too many styles");
    styles_.push_back(style);
    return quint16(styles_.size() - 1);
}

void Sheet::setCell(int row, int column, Value value, const CellStyle& style) {
    checkPosition(row, column);
    // Runs after the position check and before any resize, so a too-many-styles throw leaves the
    // rows unchanged.
    const quint16 st = styleIndex(style);
    if (size_t(row) >= rows_.size()) rows_.resize(size_t(row) + 1);
    auto& cells = rows_[size_t(row)];
    if (size_t(column) >= cells.size()) cells.resize(size_t(column) + 1);
    cells[size_t(column)] = Cell{std::move(value), st};
    // The counts only grow. Setting an empty value still extends them.
    rowCount_ = std::max(rowCount_, row + 1);
    columnCount_ = std::max(columnCount_, column + 1);
}

const std::vector<Sheet::Cell>& Sheet::row(int row) const {
    if (row < 0 || size_t(row) >= rows_.size()) return kNoCells;
    return rows_[size_t(row)];
}

const Value& Sheet::value(int row, int column) const {
    const auto& cells = this->row(row);
    if (column < 0 || size_t(column) >= cells.size()) return kNoValue;
    return cells[size_t(column)].value;
}

const CellStyle& Sheet::style(int row, int column) const {
    const auto& cells = this->row(row);
    // Positions outside the stored cells report the plain style at index 0.
    if (column < 0 || size_t(column) >= cells.size()) return styles_[0];
    return styles_[cells[size_t(column)].style];
}

void Sheet::setColumnWidth(int column, double characters) {
    checkPosition(0, column);
    if (size_t(column) >= widths_.size()) widths_.resize(size_t(column) + 1, 0.0);
    // Negative widths are clamped to 0, which means the writer chooses the width.
    widths_[size_t(column)] = std::max(0.0, characters);
}

double Sheet::columnWidth(int column) const {
    if (column < 0 || size_t(column) >= widths_.size()) return 0.0;
    return widths_[size_t(column)];
}

void Sheet::mergeCells(const CellRange& range) {
    if (range.firstRow < 0 || range.firstColumn < 0 || range.lastRow < range.firstRow ||
        range.lastColumn < range.firstColumn) {
        throw std::invalid_argument("lumora::xls::Sheet::mergeCells: not a range");
    }
    // A single cell returns before the overlap test and is never stored.
    if (range.firstRow == range.lastRow && range.firstColumn == range.lastColumn) return;
    for (const CellRange& m : merges_) {
        if (overlaps(m, range)) {
            throw std::invalid_argument("lumora::xls::Sheet::mergeCells: overlapping ranges");
        }
    }
    merges_.push_back(range);
    // A merged range extends the counts even where no cell was set.
    rowCount_ = std::max(rowCount_, range.lastRow + 1);
    columnCount_ = std::max(columnCount_, range.lastColumn + 1);
}

void writeWorkbook(const QString& path, const Sheet& sheet) {
    std::optional<detail::CompoundFile> file;
    {
        const detail::WorkbookStream stream = detail::workbookStream(sheet);
        file.emplace(stream);
    }
    saveFile(path, file->data(), file->size());
}

void checkLimits(qint64 rows, qint64 columns) {
    // For example, 65537 rows exceeds kMaxRows (65536) and throws. Rows are tested before columns,
    // so the message names rows when both exceed their limits.
    if (rows > kMaxRows) {
        throw XlsError(QStringLiteral("Tablo Excel dosyasına sığmıyor: %1 satır var, bir sayfaya "
                                      "en çok %2 satır yazılabilir.")
                           .arg(fmt::formatInteger(rows), fmt::formatInteger(kMaxRows)));
    }
    if (columns > kMaxColumns) {
        throw XlsError(QStringLiteral("Tablo Excel dosyasına sığmıyor: %1 sütun var, bir "
                                      "sayfaya en çok %2 sütun yazılabilir.")
                           .arg(fmt::formatInteger(columns), fmt::formatInteger(kMaxColumns)));
    }
}

}  // namespace lumora::xls
