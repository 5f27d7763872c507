/*
 * Presents a pivot::Pivot's laid-out lines as a flat Qt table. The first rowLevelCount() columns
 * are row-header items read through rowHeader(), and the remaining columns are data cells read
 * through cell(); data() routes each index to one of the two by its column. Changes to the pivot's
 * shape (build, swap, expand, sort, field moves) run between the model's reset or row
 * insert/remove calls, so attached views stay consistent, and only setExpanded reports exact row
 * ranges. Styles live in two hashes, style id to PivotStyle and row field to style id, and data
 * cells ask the pivot which style id they use.
 */
#include "widgets/pivotmodel.h"

#include <QBrush>
#include <QFont>

namespace lumora::widgets {

// Maps a db::Value onto the pair behind ValueRole and ValueTypeRole. Decimals become integer
// cents, and if toCents() throws, the value falls back to its text typed Text, so no exception
// leaves the model. Text and every type not listed also come back as text.
std::pair<QVariant, PivotModel::ValueType> typedValue(const db::Value& v) {
    using T = db::Value::Type;
    switch (v.type()) {
        case T::Null:
            return {QVariant(), PivotModel::ValueType::None};
        case T::Text:
            return {v.toText(), PivotModel::ValueType::Text};
        case T::Integer:
            return {qlonglong(v.toInt()), PivotModel::ValueType::Integer};
        case T::Decimal:
            try {
                return {qlonglong(v.toCents()), PivotModel::ValueType::Cents};
            } catch (const std::exception&) {
                return {v.toText(), PivotModel::ValueType::Text};
            }
        case T::Date:
            return {v.toDate(), PivotModel::ValueType::Date};
        default:
            return {v.toText(), PivotModel::ValueType::Text};
    }
}

// The pivot is held by reference, so it must outlive the model, and changes made on it directly
// bypass the view notifications the methods below send.
PivotModel::PivotModel(pivot::Pivot& pivot, QObject* parent)
    : QAbstractTableModel(parent), pivot_(pivot) {}

// Inserting replaces an earlier style with the same id. Any item may use any id, so the whole
// table is reported changed. On an empty table nothing is sent, because index(rowCount() - 1, ...)
// would then be invalid.
void PivotModel::setStyle(int id, const PivotStyle& style) {
    styles_.insert(id, style);
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Value-header styles only show in row-header columns, so only columns 0 to rowLevelCount()-1 are
// refreshed.
void PivotModel::setValueHeaderStyle(int field, int styleId) {
    valueHeaderStyles_.insert(field, styleId);
    if (rowCount() > 0 && pivot_.rowLevelCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, pivot_.rowLevelCount() - 1));
}

// endResetModel must follow beginResetModel even when build() throws, or views stay in the reset
// state. The exception is rethrown afterwards so the caller still sees it.
void PivotModel::rebuild() {
    beginResetModel();
    try {
        pivot_.build();
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

// The build itself happened on the other pivot, and only the swap runs inside the reset.
void PivotModel::adopt(pivot::Pivot& built) {
    beginResetModel();
    pivot_.swapBuilt(built);
    endResetModel();
}

void PivotModel::clear() {
    beginResetModel();
    pivot_.clear();
    endResetModel();
}

// Does nothing, and sends nothing, when the node cannot expand or is already in the asked state.
void PivotModel::setExpanded(int node, bool expanded) {
    if (!pivot_.isExpandable(node) || pivot_.isExpanded(node) == expanded) return;
    const int first = pivot_.firstLine(node);
    if (first < 0) {
        // Not on screen: no line changes.
        pivot_.setExpanded(node, expanded);
        return;
    }
    // The group's span keeps its first line; lines are added or taken at its end.
    const int before = pivot_.lineCount(node);
    const int after = pivot_.linesWhen(node, expanded);
    if (after < before) {
        beginRemoveRows({}, first + after, first + before - 1);
        pivot_.setExpanded(node, expanded);
        endRemoveRows();
    } else if (after > before) {
        beginInsertRows({}, first + before, first + after - 1);
        pivot_.setExpanded(node, expanded);
        endInsertRows();
    } else {
        pivot_.setExpanded(node, expanded);
    }
    const int changed = std::min(before, after);
    if (changed > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(first, 0), index(first + changed - 1, columnCount() - 1));
}

// Changes across the whole tree can move lines anywhere, so this one and the next ones are
// reported as a full reset.
void PivotModel::expandAll() {
    beginResetModel();
    pivot_.expandAll();
    endResetModel();
}

void PivotModel::collapseAll() {
    beginResetModel();
    pivot_.collapseAll();
    endResetModel();
}

void PivotModel::reverseSortOrder(int field) {
    beginResetModel();
    pivot_.reverseSortOrder(field);
    endResetModel();
}

// Same pairing as rebuild: the reset is ended before a thrown exception is passed on.
void PivotModel::setFieldVisible(int field, bool visible) {
    beginResetModel();
    try {
        pivot_.setFieldVisible(field, visible);
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

// Same pairing as rebuild: the reset is ended before a thrown exception is passed on.
void PivotModel::moveField(int field, pivot::Area area, int position) {
    beginResetModel();
    try {
        pivot_.moveField(field, area, position);
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

// Only Value header cells give a node. Captions, blanks, data columns and lines past the end give
// -1.
int PivotModel::groupNode(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= pivot_.lineCount() || !isRowHeaderColumn(index.column()))
        return -1;
    const auto h = pivot_.rowHeader(index.row(), index.column());
    return h.kind == pivot::Pivot::HeaderCell::Kind::Value ? h.node : -1;
}

// Flat table: a valid parent has no children.
int PivotModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : pivot_.lineCount();
}

int PivotModel::columnCount(const QModelIndex& parent) const {
    // Row-header columns come first, then the pivot's data columns. For example, 2 row levels and
    // 6 data columns give 8 columns.
    return parent.isValid() ? 0 : pivot_.rowLevelCount() + pivot_.columnCount();
}

Qt::ItemFlags PivotModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // No item is editable. ItemNeverHasChildren lets views skip asking for children.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QVariant PivotModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= pivot_.lineCount() || index.column() >= columnCount())
        return {};
    // LineKindRole is answered the same way for every column, before routing by column.
    if (role == LineKindRole) return int(pivot_.line(index.row()).kind);
    if (isRowHeaderColumn(index.column())) return rowHeaderData(index.row(), index.column(), role);
    // Data columns are passed on with the row-header columns subtracted, so with 2 levels, model
    // column 3 is pivot column 1.
    return cellData(index.row(), index.column() - pivot_.rowLevelCount(), role);
}

// A null style (an unknown id), an invalid colour or bold=false gives an empty QVariant, so the
// view's default look stays.
QVariant PivotModel::styleData(const PivotStyle* style, int role) const {
    if (!style) return {};
    switch (role) {
        case Qt::BackgroundRole:
            return style->background.isValid() ? QVariant(QBrush(style->background)) : QVariant();
        case Qt::ForegroundRole:
            return style->text.isValid() ? QVariant(QBrush(style->text)) : QVariant();
        case Qt::FontRole:
            if (style->bold) {
                // A default QFont with only bold set. The delegate resolves it against the view's
                // font, so family and size stay the view's.
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        default:
            return {};
    }
}

QVariant PivotModel::rowHeaderData(int line, int level, int role) const {
    using Kind = pivot::Pivot::HeaderCell::Kind;
    const pivot::Pivot::HeaderCell h = pivot_.rowHeader(line, level);
    // The engine's header kinds are collapsed into CellKind, and anything that is neither Value
    // nor a caption becomes Blank.
    CellKind kind = CellKind::Blank;
    if (h.kind == Kind::Value)
        kind = CellKind::GroupValue;
    else if (h.kind == Kind::TotalCaption)
        kind = CellKind::TotalCaption;
    else if (h.kind == Kind::GrandTotalCaption)
        kind = CellKind::GrandTotalCaption;
    switch (role) {
        case Qt::DisplayRole:
            return pivot_.rowHeaderText(line, level);
        case Qt::AccessibleTextRole:
            // For group values, screen readers get the node's own text, read from the node rather
            // than from the line.
            if (kind == CellKind::GroupValue) return pivot_.nodeText(h.node);
            return pivot_.rowHeaderText(line, level);
        case Qt::AccessibleDescriptionRole:
            // Only expandable group cells carry a state description, one of two fixed texts for
            // expanded or collapsed.
            if (!h.expandable) return {};
            return h.expanded ? QStringLiteral("Genişletilmiş") : QStringLiteral("Daraltılmış");
        case ValueRole:
        case ValueTypeRole: {
            // Both roles build the same pair and return one half of it, so ValueTypeRole always
            // describes ValueRole. Captions give their line caption as Text, and blanks give None
            // with an empty value.
            std::pair<QVariant, ValueType> v{QVariant(), ValueType::None};
            if (kind == CellKind::GroupValue)
                v = typedValue(pivot_.nodeValue(h.node));
            else if (kind == CellKind::TotalCaption || kind == CellKind::GrandTotalCaption)
                v = {pivot_.lineCaption(line), ValueType::Text};
            return role == ValueRole ? v.first : QVariant(int(v.second));
        }
        case CellKindRole:
            return int(kind);
        case FieldRole:
            return h.field;
        case ExpandableRole:
            return h.expandable;
        case ExpandedRole:
            return h.expanded;
        case GroupFirstRole:
            return h.first;
        case GroupContinuesRole: {
            if (kind != CellKind::GroupValue || line + 1 >= pivot_.lineCount()) return false;
            const pivot::Pivot::HeaderCell next = pivot_.rowHeader(line + 1, level);
            return next.kind == Kind::Value && next.node == h.node;
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        case Qt::BackgroundRole:
        case Qt::ForegroundRole:
        case Qt::FontRole: {
            // Styles apply to group values and total captions only, not to grand-total captions or
            // blanks. The lookup goes field to style id to PivotStyle, and a missing link at
            // either step leaves the default look.
            if (kind != CellKind::GroupValue && kind != CellKind::TotalCaption) return {};
            const auto it = valueHeaderStyles_.constFind(h.field);
            if (it == valueHeaderStyles_.cend()) return {};
            const auto style = styles_.constFind(it.value());
            return styleData(style == styles_.cend() ? nullptr : &style.value(), role);
        }
        default:
            return {};
    }
}

// column is the pivot's data-column index here, already shifted past the row-header columns.
QVariant PivotModel::cellData(int line, int column, int role) const {
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return pivot_.cellText(line, column);
        case ValueRole:
        case ValueTypeRole: {
            const pivot::CellValue v = pivot_.cell(line, column);
            QVariant value;
            ValueType type = ValueType::None;
            // Only Cents and Text values are carried. Any other CellValue type leaves an empty
            // value typed None.
            if (v.type == pivot::CellValue::Type::Cents) {
                value = qlonglong(v.cents);
                type = ValueType::Cents;
            } else if (v.type == pivot::CellValue::Type::Text) {
                value = v.text;
                type = ValueType::Text;
            }
            return role == ValueRole ? value : QVariant(int(type));
        }
        case CellKindRole:
            return int(CellKind::Data);
        case FieldRole:
            return pivot_.column(column).dataField;
        case Qt::TextAlignmentRole: {
            // Fields summarised by Sum are right-aligned as amounts. Every other summary is
            // left-aligned.
            const bool amount =
                pivot_.field(pivot_.column(column).dataField).summary == pivot::Summary::Sum;
            return QVariant::fromValue(
                Qt::Alignment((amount ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
        }
        case StyleIdRole: {
            // StyleIdRole gives the pivot's raw id even when no PivotStyle is registered for it,
            // while the colour and font roles below need a registered style.
            const std::optional<int> id = pivot_.cellStyle(line, column);
            return id ? QVariant(*id) : QVariant();
        }
        case Qt::BackgroundRole:
        case Qt::ForegroundRole:
        case Qt::FontRole: {
            const std::optional<int> id = pivot_.cellStyle(line, column);
            if (!id) return {};
            const auto style = styles_.constFind(*id);
            return styleData(style == styles_.cend() ? nullptr : &style.value(), role);
        }
        default:
            return {};
    }
}

QVariant PivotModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        // Vertical headers number lines from 1.
        if (role == Qt::DisplayRole) return section + 1;
        return {};
    }
    if (section < 0 || section >= columnCount()) return {};
    const int levels = pivot_.rowLevelCount();
    // A row-level section shows the caption of the row field at that level, and its ValueRole is
    // that caption too, typed Text.
    if (section < levels) {
        const int field = pivot_.rowField(section);
        const QString& caption = pivot_.field(field).caption;
        switch (role) {
            case Qt::DisplayRole:
            case Qt::ToolTipRole:
            case Qt::AccessibleTextRole:
            case ValueRole:
                return caption;
            case ValueTypeRole:
                return int(ValueType::Text);
            case FieldRole:
                return field;
            case SortOrderRole:
                return int(pivot_.field(field).sortOrder);
            default:
                return {};
        }
    }
    // DisplayRole gives only the data field's caption, and the column value's text comes through
    // ColumnValueRole. Tooltips join the two, so an upper text North and caption Amount give
    // "North - Amount", and an empty upper text gives the caption alone.
    const int c = section - levels;
    const pivot::Pivot::Column& col = pivot_.column(c);
    const QString& caption = pivot_.field(col.dataField).caption;
    const QString upper = pivot_.columnHeaderText(c);
    switch (role) {
        case Qt::DisplayRole:
            return caption;
        case ColumnValueRole:
            return upper;
        case Qt::ToolTipRole:
        case Qt::AccessibleTextRole:
            return upper.isEmpty() ? caption : upper + QStringLiteral(" - ") + caption;
        case ValueRole:
        case ValueTypeRole: {
            // Value columns carry the typed column value. Other column kinds keep the header text,
            // typed Text.
            std::pair<QVariant, ValueType> v{upper, ValueType::Text};
            if (col.kind == pivot::Pivot::ColumnKind::Value)
                v = typedValue(pivot_.columnValue(col.value));
            return role == ValueRole ? v.first : QVariant(int(v.second));
        }
        case FieldRole:
            return col.dataField;
        default:
            return {};
    }
}

}  // namespace lumora::widgets
