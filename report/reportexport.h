#pragma once

// The report's pivot as a spreadsheet: the table as the grid shows it, amounts as numbers,
// headers and notes as text, with the report's cell styles.

#include <QString>
#include <functional>
#include <optional>

#include "export/xls.h"

namespace lumora::pivot {
class Pivot;
}

namespace lumora::report {

// The cell style of a report style id (cxStyle1, 2, 3, 5); the plain style for others.
xls::CellStyle sheetStyle(int styleId);

// The pivot's lines as they are laid out now (collapsed groups stay collapsed): two header
// rows (the column values over their data fields, then the row fields' and data fields'
// captions), then one row per line. A group's value spans its lines, a total caption the
// levels it covers; `headerStyle` gives the style id of a row field's value headers. Throws
// xls::XlsError before building anything when the table does not fit on one sheet.
using HeaderStyleFn = std::function<std::optional<int>(int field)>;
xls::Sheet pivotSheet(const pivot::Pivot& pivot, const HeaderStyleFn& headerStyle = {});

// "rapor.txt" -> "rapor.xls", "rapor" -> "rapor.xls": the extension of the file name (the
// text from its last "." on) is replaced; a folder's dots do not count.
QString withXlsExtension(const QString& path);

}  // namespace lumora::report
