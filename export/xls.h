#pragma once

// Spreadsheet files in the Excel 97-2003 workbook format (.xls, BIFF8 records inside an OLE2
// compound file). A Sheet holds typed cells (text, integers, numbers, amounts, dates, date-times)
// with a small set of styles, merged ranges and column widths; writeWorkbook() writes it as a
// one-sheet workbook, replacing the target file only when the whole file has been written.

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace lumora::xls {

// What one sheet of the format can hold.
inline constexpr int kMaxRows = 65536;
inline constexpr int kMaxColumns = 256;
// Longest text of one cell.
inline constexpr int kMaxTextLength = 32767;

// An amount in cents. Written as the number cents / 100 with the format "#,##0.00".
struct Money {
    qint64 cents = 0;
    friend bool operator==(Money, Money) = default;
};

// The value of a cell. monostate, an empty QString and an invalid QDate or QDateTime are an
// empty cell; a QString a shared text; qint64 an integer (exact up to 2^53); double a number (a
// value that is not finite becomes the error cell #NUM!); a QDate a date shown as dd.mm.yyyy, a
// QDateTime a date with its wall-clock time shown as dd.mm.yyyy hh:mm:ss (the 1900 date system:
// a date before 1 January 1900 or after 31 December 9999 is written as its text instead).
using Value = std::variant<std::monostate, QString, qint64, double, Money, QDate, QDateTime>;

// Colours are 0xRRGGBB.
struct CellStyle {
    bool bold = false;
    std::optional<quint32> textColor;
    std::optional<quint32> fillColor;
    bool operator==(const CellStyle&) const = default;
};

// Inclusive, zero-based.
struct CellRange {
    int firstRow = 0;
    int firstColumn = 0;
    int lastRow = 0;
    int lastColumn = 0;
    bool operator==(const CellRange&) const = default;
};

// A workbook that cannot be written: too large for the format, or the file could not be saved.
// what() is a Turkish sentence for the user.
class XlsError : public std::runtime_error {
public:
    explicit XlsError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class Sheet {
public:
    // The name shown on the sheet tab; characters the format forbids ([ ] : * ? / \) become
    // "_", and it is cut to 31 characters. An empty name becomes "Sayfa1".
    explicit Sheet(const QString& name = QStringLiteral("Sayfa1"));

    const QString& name() const { return name_; }

    // Sets one cell; row and column are zero-based and not negative (std::out_of_range
    // otherwise). The format's limits are checked when the sheet is written. An empty value
    // with the plain style writes nothing; with any other style it is a formatted blank cell.
    void setCell(int row, int column, Value value, const CellStyle& style = {});

    // An unset cell is empty with the plain style.
    const Value& value(int row, int column) const;
    const CellStyle& style(int row, int column) const;

    // One past the last row / column that holds a cell or a merged range.
    int rowCount() const { return rowCount_; }
    int columnCount() const { return columnCount_; }

    // Width in characters of the digit 0; 0 (the default) lets the writer choose one from the
    // cells' contents.
    void setColumnWidth(int column, double characters);
    double columnWidth(int column) const;

    // Joins a range into one cell that shows the value of its top-left cell. A range of one
    // cell is ignored; a range that is reversed, negative or overlaps one already merged
    // throws std::invalid_argument.
    void mergeCells(const CellRange& range);
    const std::vector<CellRange>& mergedRanges() const { return merges_; }

    // For the writer: the cells of one row (column by column, possibly shorter than
    // columnCount()), and the sheet's distinct styles (index 0 is the plain style).
    struct Cell {
        Value value;
        quint16 style = 0;
    };
    const std::vector<Cell>& row(int row) const;
    const std::vector<CellStyle>& styles() const { return styles_; }

private:
    quint16 styleIndex(const CellStyle& style);

    QString name_;
    std::vector<std::vector<Cell>> rows_;
    std::vector<CellStyle> styles_;
    std::vector<double> widths_;
    std::vector<CellRange> merges_;
    int rowCount_ = 0;
    int columnCount_ = 0;
};

// Writes the sheet as a one-sheet .xls workbook at path. The sheet is checked and the whole
// file built first: a sheet beyond kMaxRows rows or kMaxColumns columns, or a text longer than
// kMaxTextLength, is refused before anything touches the disk. The file is then written to a
// temporary file in the target folder and moved over path only when it is complete, so an
// existing file of that name is replaced only then. Every failure throws XlsError, naming the
// file when saving it failed, and leaves nothing behind.
void writeWorkbook(const QString& path, const Sheet& sheet);

// Throws XlsError with a sentence for the user when a table of that size does not fit on one
// sheet of the format; a caller can check before it builds a sheet.
void checkLimits(qint64 rows, qint64 columns);

}  // namespace lumora::xls

Q_DECLARE_METATYPE(lumora::xls::Money)
