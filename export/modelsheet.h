#pragma once

// A sheet from an item model: the rows a view shows, in the model's order (so a sorting or
// filtering proxy exports exactly what its grid shows), with typed cell values.

#include <QAbstractItemModel>
#include <QList>
#include <QVariant>

#include "export/xls.h"

namespace lumora::xls {

// The role under which a model gives a cell's value for export: a QString, QDate, QDateTime,
// qlonglong (or another integer type), Money, or double. An invalid QVariant is an empty cell;
// a value of another type is written as its text (QVariant::toString()).
inline constexpr int kExportValueRole = Qt::UserRole + 100;

// The cell value for a variant of kExportValueRole.
Value valueFromVariant(const QVariant& v);

// The given model columns, in the given order (columns a grid hides and button columns are
// simply not listed): first a bold row with their horizontal header captions
// (Qt::DisplayRole), then one row per model row, depth first through child rows, each cell
// taken from kExportValueRole. A model too large for one sheet is refused with XlsError before
// its rows are read.
Sheet sheetFromModel(const QAbstractItemModel& model, const QList<int>& columns,
                     const QString& sheetName = QStringLiteral("Sayfa1"));

}  // namespace lumora::xls
