#pragma once

// The two layers under writeWorkbook(): the BIFF8 record stream of a workbook, and the OLE2
// compound file that carries it. Used by export/xls.cpp and by the tests of this folder.

#include <QByteArray>

#include "export/xls.h"

namespace lumora::xls::detail {

// Throws XlsError with a sentence for the user when a table of that size does not fit on one
// sheet of the format.
void checkLimits(qint64 rows, qint64 columns);

// The "Workbook" stream: workbook globals (fonts, formats, cell formats, palette, sheet entry,
// shared strings), then the sheet. Throws XlsError when the sheet exceeds the format's limits.
QByteArray workbookStream(const Sheet& sheet);

// An OLE2 compound file whose only stream is "Workbook" with the given content.
QByteArray compoundFile(const QByteArray& workbook);

}  // namespace lumora::xls::detail
