/*
 * Builds a Sheet from an item model. sheetFromModel checks the top-level size and writes a bold
 * header row in row 0. Walk then visits the model depth first, writing one sheet row per model row
 * with each listed column's kExportValueRole value, converted by valueFromVariant. Walk's row
 * counter is shared across the recursion, so child rows land directly below their parent.
 */
#include "export/modelsheet.h"

#include "export/biff8.h"

namespace lumora::xls {

namespace {

struct Walk {
    const QAbstractItemModel& model;
    const QList<int>& columns;
    Sheet& sheet;
    // Starts at 1 because row 0 holds the headers.
    int row = 1;

    void rows(const QModelIndex& parent) {
        const int count = model.rowCount(parent);
        for (int r = 0; r < count; ++r) {
            // Checked only once the counter reaches kMaxRows, since rows 0 to 65535 always fit.
            // For example, with row 65536, count 10 and r 4, it checks 65542 rows and throws
            // before any cell of that row is set.
            if (row >= kMaxRows) checkLimits(qint64(row) + count - r, columns.size());
            for (int i = 0; i < columns.size(); ++i) {
                const QModelIndex index = model.index(r, columns[i], parent);
                sheet.setCell(row, i, valueFromVariant(model.data(index, kExportValueRole)));
            }
            ++row;
            const QModelIndex first = model.index(r, 0, parent);
            // Children hang off column 0 of a row, whichever columns are exported.
            if (model.hasChildren(first)) rows(first);
        }
    }
};

}  // namespace

Value valueFromVariant(const QVariant& v) {
    if (!v.isValid()) return std::monostate{};
    // Checked before the switch because Money is a registered user type, not one of the built-in
    // ids below.
    if (v.metaType() == QMetaType::fromType<Money>()) return v.value<Money>();
    switch (v.metaType().id()) {
        case QMetaType::QString:
            return v.toString();
        case QMetaType::QDate:
            return v.toDate();
        case QMetaType::QDateTime:
            return v.toDateTime();
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::SChar:
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::UChar:
            return qint64(v.toLongLong());
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            // Unsigned 64-bit values become double, so values above 2^53 lose exactness.
            return double(v.toULongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return v.toDouble();
        default:
            return v.toString();
    }
}

Sheet sheetFromModel(const QAbstractItemModel& model, const QList<int>& columns,
                     const QString& sheetName) {
    // A flat model's size is known at once; a tree's is checked as it is walked.
    checkLimits(qint64(model.rowCount()) + 1, columns.size());
    Sheet sheet(sheetName);
    CellStyle header;
    header.bold = true;
    for (int i = 0; i < columns.size(); ++i) {
        sheet.setCell(0, i, model.headerData(columns[i], Qt::Horizontal).toString(), header);
    }
    Walk{model, columns, sheet}.rows({});
    return sheet;
}

}  // namespace lumora::xls
