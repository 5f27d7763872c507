#pragma once

// The pivot engine's layout as a table model: one column per row level (the nested group
// values), then one column per column group (innermost groups and the totals of outer ones) and
// data field, and the grand total. Every field value and cell is an item, so views, screen
// readers and tests reach them all.

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>

#include "pivot/pivot.h"

namespace lumora::widgets {

// A cell style: only what is set changes the standard look.
struct PivotStyle {
    QColor background;  // invalid: unchanged
    QColor text;        // invalid: unchanged
    bool bold = false;
};

class PivotModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        // The typed value: amounts as qlonglong cents, texts as QString, dates as QDate,
        // integers as qlonglong; for headers the column value (or the caption).
        ValueRole = Qt::UserRole + 1,
        ValueTypeRole,       // ValueType of ValueRole
        LineKindRole,        // pivot::Pivot::LineKind of the item's line, as int
        CellKindRole,        // CellKind
        FieldRole,           // field index: the row field of a header column or the data field
        ExpandableRole,      // a group value with sub-rows (row-header items)
        ExpandedRole,        // that group is expanded
        GroupFirstRole,      // the group's first line: where its value is shown
        GroupContinuesRole,  // the next line belongs to the same group at this level
        StyleIdRole,         // data items: the style callback's answer (int) or nothing
        ColumnValueRole,     // headers of data columns: the column value's text or "Genel Toplam"
        SortOrderRole,       // headers of row-field columns: pivot::SortOrder as int
    };
    Q_ENUM(Role)
    enum class ValueType { None, Text, Cents, Integer, Date };
    Q_ENUM(ValueType)
    // What an item is: a group value, a total or grand-total caption, a blank under a
    // caption or beside a collapsed group, or a data cell.
    enum class CellKind { Data, GroupValue, TotalCaption, GrandTotalCaption, Blank };
    Q_ENUM(CellKind)

    explicit PivotModel(pivot::Pivot& pivot, QObject* parent = nullptr);

    pivot::Pivot& pivot() const { return pivot_; }

    void setStyle(int id, const PivotStyle& style);
    // The style of a row field's value headers (its group values and total captions).
    void setValueHeaderStyle(int field, int styleId);

    // Changes that go through the model so views follow them.
    void rebuild();  // builds the pivot from its source again (every group expanded)
    void clear();    // no rows
    // Takes what `built` built elsewhere (Pivot::swapBuilt): no rows are read here.
    void adopt(pivot::Pivot& built);
    void setExpanded(int node, bool expanded);
    void expandAll();
    void collapseAll();
    void reverseSortOrder(int field);
    void setFieldVisible(int field, bool visible);
    // Moves a row or column field to an area and position (see pivot::Pivot::moveField).
    void moveField(int field, pivot::Area area, int position);

    // The group behind a row-header item (on any line of its span), or -1.
    int groupNode(const QModelIndex& index) const;
    int rowLevelColumns() const { return pivot_.rowLevelCount(); }
    bool isRowHeaderColumn(int column) const { return column < pivot_.rowLevelCount(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QVariant rowHeaderData(int line, int level, int role) const;
    QVariant cellData(int line, int column, int role) const;
    QVariant styleData(const PivotStyle* style, int role) const;

    pivot::Pivot& pivot_;
    QHash<int, PivotStyle> styles_;
    QHash<int, int> valueHeaderStyles_;  // field -> style id
};

// A db::Value as the model's typed value and its type.
std::pair<QVariant, PivotModel::ValueType> typedValue(const db::Value& v);

}  // namespace lumora::widgets
