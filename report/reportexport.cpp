/*
 * Turns the pivot's current layout into an xls::Sheet and maps report style ids to sheet cell
 * styles. pivotSheet first checks that the sheet's size fits. It then writes the column header
 * bands, a caption row, the row headers merged over each group's lines, and finally each data cell
 * in the style the pivot reports for it. withXlsExtension derives the export file name.
 */
#include "report/reportexport.h"

#include <algorithm>

#include "export/biff8.h"
#include "pivot/pivot.h"
#include "report/reportpivot.h"

namespace lumora::report {

namespace {

// Runs of lines that show one group's value at one level: [first, first + count).
struct Span {
    int first;
    int count;
};

}  // namespace

xls::CellStyle sheetStyle(int styleId) {
    xls::CellStyle s;
    // Each case sets only the attributes it names; the rest keep CellStyle's defaults.
    switch (styleId) {
        case cxStyle1:
            s.fillColor = 0xFEF4C5;
            break;
        case cxStyle2:
            s.fillColor = 0xDCF8C6;
            s.bold = true;
            break;
        case cxStyle3:
            s.textColor = 0xD40511;
            break;
        case cxStyle5:
            s.bold = true;
            s.textColor = 0xD40511;
            break;
        default:
            break;
    }
    return s;
}

xls::Sheet pivotSheet(const pivot::Pivot& p, const HeaderStyleFn& headerStyle) {
    using HeaderCell = pivot::Pivot::HeaderCell;
    const int levels = p.rowLevelCount();
    const int columns = p.columnCount();
    // Rows are the header bands plus the caption row plus one per line; columns are the row levels
    // plus the data columns. Example: one column field, three row levels, 40 lines and 6 columns
    // check 42 rows by 9 columns.
    xls::checkLimits(qint64(std::max(1, p.columnLevelCount()) + 1) + p.lineCount(),
                     qint64(levels) + columns);

    xls::Sheet sheet(QStringLiteral("Gün Sonu Rapor"));
    xls::CellStyle bold;
    bold.bold = true;

    // Header rows: one band per column field (its values over the columns they span, totals
    // and the grand total where they stand), then the captions of the row and data fields.
    const int bands = std::max(1, p.columnLevelCount());
    // Even without a column field there is one band, so data rows always start at row 2 or later.
    const int headerRows = bands + 1;
    // Column field captions sit over the row header columns, one per band, merged across all row
    // levels; without row levels they are not written.
    for (int level = 0; level < p.columnLevelCount() && levels > 0; ++level) {
        sheet.setCell(level, 0, p.field(p.columnField(level)).caption, bold);
        if (levels > 1) sheet.mergeCells({level, 0, level, levels - 1});
    }
    for (int level = 0; level < levels; ++level)
        sheet.setCell(bands, level, p.field(p.rowField(level)).caption, bold);
    // Without a column field every column stands under the one band as before.
    const bool nested = p.columnLevelCount() > 0;
    // Whether two columns share one merged header at a level: without column fields they must have
    // equal kind and value, otherwise the same non-empty header group.
    const auto sameSpan = [&](int a, int b, int level) {
        if (!nested)
            return p.column(a).kind == p.column(b).kind && p.column(a).value == p.column(b).value;
        const pivot::Pivot::ColumnHeaderCell x = p.columnHeader(a, level);
        const pivot::Pivot::ColumnHeaderCell y = p.columnHeader(b, level);
        return x.kind != pivot::Pivot::ColumnHeaderCell::Kind::Empty && x.kind == y.kind &&
               x.group == y.group;
    };
    for (int level = 0; level < bands; ++level) {
        // Each run of matching columns gets its text once, in its first cell, merged across the
        // run. Example: columns 0 to 2 in one group at level 0 give one cell at (0, levels) merged
        // to levels + 2.
        for (int c = 0; c < columns;) {
            int end = c + 1;
            while (end < columns && sameSpan(c, end, level)) ++end;
            const QString text = nested ? p.columnHeaderText(c, level) : p.columnHeaderText(c);
            if (!text.isEmpty()) sheet.setCell(level, levels + c, text, bold);
            if (end - c > 1) sheet.mergeCells({level, levels + c, level, levels + end - 1});
            c = end;
        }
    }
    for (int c = 0; c < columns; ++c)
        sheet.setCell(bands, levels + c, p.field(p.column(c).dataField).caption, bold);

    // Row headers: each group's value once, over the lines it spans.
    const int lines = p.lineCount();
    for (int level = 0; level < levels; ++level) {
        const int field = p.rowField(level);
        xls::CellStyle style;
        // The row field's style applies to every value header at this level; an empty function or
        // nullopt keeps the plain style.
        if (headerStyle) {
            if (const std::optional<int> id = headerStyle(field)) style = sheetStyle(*id);
        }
        for (int line = 0; line < lines; ++line) {
            const HeaderCell h = p.rowHeader(line, level);
            const int row = headerRows + line;
            // Only a group's first line writes its value; the run extends while the following
            // lines show the same node at this level, and is merged down.
            if (h.kind == HeaderCell::Kind::Value && h.first) {
                int end = line + 1;
                while (end < lines) {
                    const HeaderCell next = p.rowHeader(end, level);
                    if (next.kind != HeaderCell::Kind::Value || next.node != h.node) break;
                    ++end;
                }
                sheet.setCell(row, level, p.nodeText(h.node), style);
                if (end - line > 1) sheet.mergeCells({row, level, headerRows + end - 1, level});
            } else if (h.kind == HeaderCell::Kind::TotalCaption ||
                       h.kind == HeaderCell::Kind::GrandTotalCaption) {
                // Total captions are bold and merged rightwards over the deeper levels, whose
                // cells on this line stay empty.
                sheet.setCell(row, level, p.lineCaption(line), bold);
                if (level < levels - 1) sheet.mergeCells({row, level, row, levels - 1});
            }
        }
    }

    // Cells: amounts as numbers, notes as text, in the styles the grid draws them with.
    for (int line = 0; line < lines; ++line) {
        const int row = headerRows + line;
        for (int c = 0; c < columns; ++c) {
            const pivot::CellValue v = p.cell(line, c);
            const std::optional<int> styleId = p.cellStyle(line, c);
            xls::CellStyle style = styleId ? sheetStyle(*styleId) : xls::CellStyle{};
            switch (v.type) {
                case pivot::CellValue::Type::Cents:
                    sheet.setCell(row, levels + c, xls::Money{v.cents}, style);
                    break;
                case pivot::CellValue::Type::Text:
                    sheet.setCell(row, levels + c, v.text, style);
                    break;
                case pivot::CellValue::Type::None:
                    // An empty cell keeps only a background, as on screen.
                    if (style.fillColor) {
                        style.textColor.reset();
                        sheet.setCell(row, levels + c, std::monostate{}, style);
                    }
                    break;
            }
        }
    }
    return sheet;
}

QString withXlsExtension(const QString& path) {
    // Both slash kinds count, so a dot in a folder name is not taken for the extension:
    // "out.d/rapor" becomes "out.d/rapor.xls".
    const qsizetype slash =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > slash) return path.left(dot) + QStringLiteral(".xls");
    return path + QStringLiteral(".xls");
}

}  // namespace lumora::report
