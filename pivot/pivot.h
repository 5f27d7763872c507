#pragma once

// The pivot engine: groups source rows by nested row fields and nested column fields, orders
// the groups, sums amounts and computes custom summaries per cell, adds the total lines and
// total columns, and lays out the visible lines and columns for a view or an exporter to walk.
//
// Building reads every row once, a block of rows per column; field values are interned per
// field (integer ids), the groups form a tree of integer nodes, and the cells are kept sparse
// per node (only columns that have rows). Distinct values are sorted once per field with the
// compare callback; the rows are never sorted.

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "db/value.h"
#include "pivot/chunked.h"
#include "pivot/source.h"

namespace lumora::pivot {

enum class Area : uint8_t { Row, Column, Data };
enum class SortOrder : uint8_t { Ascending, Descending };
// Summary of a data field: the sum of its column (amounts in cents; rows without an amount
// add nothing; a cell without any amount has no value), or the custom summary callback.
enum class Summary : uint8_t { Sum, Custom };
// How values are shown: Plain is text as it is, dates dd.MM.yyyy, integers and amounts with
// the program's separators (amounts with two decimals); Money is the money format.
enum class Display : uint8_t { Plain, Money };

struct FieldConfig {
    QString name;     // identifies the field (the grid's and the report's name for it)
    QString column;   // the bound source column, matched without regard to letter case
    QString caption;  // shown in headers and the field list
    Area area = Area::Row;
    int position = 0;     // order within the area (row fields: 0 is the outermost)
    bool visible = true;  // a hidden field keeps its area and position for when it is shown
    Summary summary = Summary::Sum;  // data fields
    Display display = Display::Plain;
    SortOrder sortOrder = SortOrder::Ascending;
    bool userSortable = true;  // whether the user may reverse the order from its header
};

// A cell's value: an amount in cents, a text, or nothing.
struct CellValue {
    enum class Type : uint8_t { None, Cents, Text };
    Type type = Type::None;
    int64_t cents = 0;
    QString text;

    bool isNone() const { return type == Type::None; }
    static CellValue ofCents(int64_t c) { return {Type::Cents, c, {}}; }
    static CellValue ofText(QString t) { return {Type::Text, 0, std::move(t)}; }
    bool operator==(const CellValue& o) const {
        return type == o.type && cents == o.cents && text == o.text;
    }
};

// A data cell as the custom summary and style callbacks see it.
struct CellInfo {
    int field = -1;         // the data field
    int firstRow = -1;      // lowest source row position among the cell's rows; -1 without rows
    int rowCount = 0;       // source rows in the cell
    int sourceColumn = -1;  // the data field's bound source column
    // Its line is a total line or a group line (a group with sub-rows, collapsed or not);
    // grand totals are told by their own flags.
    bool total = false;
    bool grandTotalRow = false;
    bool grandTotalColumn = false;
    CellValue value;  // style callback only: the cell's summary value
    const Source* source = nullptr;

    // The data field's bound column in the cell's first row (NULL for a cell without rows).
    db::Value firstValue() const;
};

// Negative, zero or positive, like a comparison of a and b; values of `field`.
using CompareFn = std::function<int(int field, const db::Value& a, const db::Value& b)>;
// The value of a custom-summary cell; not called for cells without rows (they have none).
using SummaryFn = std::function<std::optional<QString>(const CellInfo& cell)>;
// A style id for a data cell, or none; asked when the cell is drawn or written.
using StyleFn = std::function<std::optional<int>(const CellInfo& cell)>;

// The plain comparison: an empty (NULL) value first, dates chronologically, numbers
// numerically, texts by the Unicode code points of their characters, letter case distinct.
int defaultCompare(const db::Value& a, const db::Value& b);
// Texts by code points (not UTF-16 units): "Z" < "a" < "Ç" < "😀".
int compareCodePoints(QStringView a, QStringView b);

// The text of a value as the pivot shows it.
QString displayText(const db::Value& v, Display display);
QString displayCents(int64_t cents, Display display);

class Pivot {
public:
    enum class LineKind : uint8_t {
        Data,        // an innermost group: one line of cells
        Group,       // a collapsed group carrying its totals
        Total,       // the total line after an expanded group's two or more sub-groups
        GrandTotal,  // the grand-total row
    };
    struct Line {
        int node = -1;
        LineKind kind = LineKind::Data;
        int level = 0;  // the row level of the node (0: outermost); 0 for the grand total
    };

    // A row-header cell of a line: the level's group value, shown on the group's first line.
    struct HeaderCell {
        enum class Kind : uint8_t { Empty, Value, TotalCaption, GrandTotalCaption };
        Kind kind = Kind::Empty;
        int field = -1;           // the row field of that level
        int node = -1;            // the group (Value, TotalCaption)
        bool first = false;       // the group's first line: the value is shown here
        bool expandable = false;  // a group with sub-rows: it has an expand/collapse button
        bool expanded = false;
    };

    // Value: an innermost column group; Total: the total after an outer column group's two
    // or more sub-groups; GrandTotal: the grand-total column.
    enum class ColumnKind : uint8_t { Value, Total, GrandTotal };
    struct Column {
        ColumnKind kind = ColumnKind::Value;
        int value = -1;      // ordinal of the column group in display order (-1: grand total)
        int dataField = -1;  // field index of the data field
    };
    // A column-header cell of a column at one column level.
    struct ColumnHeaderCell {
        enum class Kind : uint8_t { Empty, Value, TotalCaption, GrandTotalCaption };
        Kind kind = Kind::Empty;
        int field = -1;  // the column field of that level
        int group = -1;  // the column group (Value, TotalCaption); its span shares this id
    };

    Pivot();
    ~Pivot();
    Pivot(const Pivot&) = delete;
    Pivot& operator=(const Pivot&) = delete;

    // --- Configuration. Field changes apply at the next build() (or at once through
    // setFieldVisible / moveField / setSortOrder when built).
    int addField(const FieldConfig& field);  // returns its index
    int fieldCount() const { return int(fields_.size()); }
    const FieldConfig& field(int index) const { return fields_.at(size_t(index)); }
    int fieldIndex(const QString& name) const;  // -1 when absent

    void setCompare(CompareFn compare) { compare_ = std::move(compare); }
    void setCustomSummary(SummaryFn summary) { summary_ = std::move(summary); }
    void setStyle(StyleFn style) { style_ = std::move(style); }
    void setTotalFormat(const QString& format) { totalFormat_ = format; }  // "%s Total"
    void setGrandTotalCaption(const QString& caption) { grandTotalCaption_ = caption; }
    const QString& grandTotalCaption() const { return grandTotalCaption_; }

    // Shows or hides a field; when built, the pivot is built again from the same source
    // and keeps the collapsed groups that still exist.
    void setFieldVisible(int field, bool visible);
    // Moves a field to an area and position (the others in that area make room).
    void moveField(int field, Area area, int position);
    // Row and column order of a field; when built, only the layout changes.
    void setSortOrder(int field, SortOrder order);
    void reverseSortOrder(int field);

    // --- Data.
    void setSource(const Source* source) { source_ = source; }  // not owned
    const Source* source() const { return source_; }
    // Reads the source and builds the groups, cells and totals; every group is expanded.
    void build();
    // Forgets the rows (no lines, no columns); the configuration stays.
    void clear();
    // Building on another thread: a pivot made there takes this one's fields, callbacks and
    // captions (copySettings), is built from its own source, and hands what it built to this
    // one in constant time (swapBuilt), taking this one's built state in exchange. Both must
    // have the same fields in the same places; the callbacks are called on the building
    // thread while it builds, so they must only read what nobody changes meanwhile.
    void copySettings(const Pivot& other);
    void swapBuilt(Pivot& other);
    // Asked between blocks of rows while a build reads them: true ends the build at once with
    // an error (the pivot is left empty). For a build on a worker whose run is being stopped.
    void setStopCheck(std::function<bool()> stop) { stop_ = std::move(stop); }
    bool isBuilt() const { return built_; }
    int sourceRowCount() const { return sourceRows_; }

    // --- Fields in the layout.
    int rowLevelCount() const { return int(rowFields_.size()); }
    int rowField(int level) const { return rowFields_.at(size_t(level)); }
    int columnLevelCount() const { return int(colFields_.size()); }
    int columnField(int level) const { return colFields_.at(size_t(level)); }
    int columnField() const { return colFields_.empty() ? -1 : colFields_.front(); }  // outermost
    int dataFieldCount() const { return int(dataFields_.size()); }
    int dataField(int ordinal) const { return dataFields_.at(size_t(ordinal)).field; }

    // --- Groups.
    void setExpanded(int node, bool expanded);
    bool isExpanded(int node) const;
    bool isExpandable(int node) const;  // has sub-rows
    void expandAll();
    void collapseAll();
    int nodeLevel(int node) const { return nodes_.level.at(size_t(node)); }
    int nodeParent(int node) const { return nodes_.parent.at(size_t(node)); }
    int childCount(int node) const { return nodes_.childCount.at(size_t(node)); }
    db::Value nodeValue(int node) const;  // the group's value (NULL for the root)
    QString nodeText(int node) const;     // the group's displayed value
    int firstLine(int node) const;        // -1 when not visible
    int lineCount(int node) const;        // lines of the group's span (0 when not visible)
    // Lines the group would take expanded or collapsed, its sub-groups as they are (a view
    // announces the rows it will insert or remove before the change).
    int linesWhen(int node, bool expanded) const;
    int rootNode() const { return 0; }

    // --- Layout.
    int lineCount() const { return int(lines_.size()); }
    const Line& line(int index) const { return lines_.at(size_t(index)); }
    HeaderCell rowHeader(int line, int level) const;
    QString rowHeaderText(int line, int level) const;  // empty where nothing is shown
    QString lineCaption(int line) const;  // "x Total", "Genel Toplam"; empty for other lines

    // Column groups in display order: innermost groups and total columns of outer groups.
    int columnValueCount() const { return int(colGroups_.size()); }
    db::Value columnValue(int ordinal) const;    // the group's own value
    QString columnValueText(int ordinal) const;  // the group's displayed value
    bool hasGrandTotalColumn() const { return grandTotalColumn_; }
    int columnCount() const { return int(columns_.size()); }
    const Column& column(int index) const { return columns_.at(size_t(index)); }
    // The innermost header of a column: its value, "x Total" or "Genel Toplam".
    QString columnHeaderText(int column) const;
    ColumnHeaderCell columnHeader(int column, int level) const;
    QString columnHeaderText(int column, int level) const;  // empty where nothing is shown

    // --- Cells.
    CellValue cell(int line, int column) const;
    CellInfo cellInfo(int line, int column) const;  // with its value
    QString cellText(int line, int column) const;
    std::optional<int> cellStyle(int line, int column) const;  // the style callback's answer

    // Callback calls so far (tests and benchmarks: distinct values are sorted, not rows).
    int64_t compareCalls() const { return compareCalls_; }
    int64_t summaryCalls() const { return summaryCalls_; }

private:
    struct FieldValues;
    struct DataField {
        int field = -1;
        Summary summary = Summary::Sum;
        int slot = -1;  // index among the sum fields or among the custom fields
        int sourceColumn = -1;
    };
    // Groups as arrays: node 0 is the root (the grand-total row).
    struct Nodes {
        std::vector<int32_t> parent, valueId, childBegin, childCount;
        std::vector<int8_t> level;
        std::vector<uint8_t> expanded;
        std::vector<uint32_t> cellBegin, cellCount;  // the node's cells (shared by a lone child)
        std::vector<int32_t> customAt;               // custom summaries; -1 until computed
        std::vector<int32_t> firstLine, lines;
        void clear();
        int add(int parent, int level, int valueId);
    };
    // Aggregates of one cell.
    struct Agg {
        int32_t firstRow;
        int32_t rows;
    };

    struct Scratch;
    std::pair<uint32_t, uint32_t> emit(Scratch& g);
    void gather(Scratch& g, uint32_t begin, uint32_t count) const;
    void buildFrom(bool keepCollapsed);
    void arrangeFields();
    void readRows();
    void orderValues();
    void aggregate();
    void layout();
    void layoutNode(int node);
    int spanLines(int node) const;
    void ensureCustoms(int node);
    int findCell(int node, int colNode) const;  // index into the cell arrays, or -1
    CellInfo infoAt(int node, int cellIndex, bool grandTotalColumn, const DataField& d) const;
    bool columnIsTotal(int colNode) const;
    void aggregateColumns();
    void layoutColumns();
    void layoutColumnNode(int colNode);
    int columnGroupAt(int colNode, int level) const;
    QString columnNodeText(int colNode) const;
    CellValue valueAt(int node, int cellIndex, bool grandTotalColumn, const DataField& d) const;
    int internText(const QString& text);
    int compareValues(int field, int a, int b);
    std::vector<std::vector<std::pair<int, int>>> collapsedPaths() const;
    void applyCollapsed(const std::vector<std::vector<std::pair<int, int>>>& paths);

    std::vector<FieldConfig> fields_;
    CompareFn compare_;
    SummaryFn summary_;
    StyleFn style_;
    QString totalFormat_ = QStringLiteral("%s Total");
    QString grandTotalCaption_ = QStringLiteral("Genel Toplam");
    const Source* source_ = nullptr;
    std::function<bool()> stop_;

    bool built_ = false;
    int sourceRows_ = 0;
    std::vector<int> rowFields_;
    std::vector<int> colFields_;
    std::vector<DataField> dataFields_;
    int sumFields_ = 0, customFields_ = 0;
    std::vector<std::unique_ptr<FieldValues>> values_;  // per field index (tree fields)

    Nodes nodes_;
    std::vector<int32_t> children_;
    // Cells: a block per group, sorted by column value id; one with a lone sub-group shares
    // its sub-group's block.
    Chunked<int32_t> cellCol_;
    Chunked<Agg> cellAgg_;
    Chunked<int64_t> cellSum_;     // sumFields_ per cell
    Chunked<uint8_t> cellHasSum_;  // sumFields_ per cell
    // The grand-total column of each node.
    std::vector<Agg> totAgg_;
    std::vector<int64_t> totSum_;
    std::vector<uint8_t> totHasSum_;
    Chunked<int32_t> customs_;  // text ids (-1: none)
    std::vector<QString> texts_;
    QHash<QString, int> textIds_;

    // Column groups: node 0 is the root (the grand-total column; without column fields the
    // only column). A cell's column is the id of its column group; a row counts in its
    // innermost column group and in every outer one.
    struct ColNode {
        int32_t parent, valueId, childBegin, childCount;
        int8_t level;
    };
    std::vector<ColNode> colNodes_;
    std::vector<int32_t> colChildren_;
    struct ColGroup {
        int32_t node;
        ColumnKind kind;  // Value or Total
    };
    std::vector<ColGroup> colGroups_;  // display order
    bool grandTotalColumn_ = false;
    std::vector<Line> lines_;
    std::vector<Column> columns_;

    int64_t compareCalls_ = 0;
    int64_t summaryCalls_ = 0;
};

}  // namespace lumora::pivot
