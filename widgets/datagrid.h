#pragma once

// The program's grid: a QTableView over a DatasetModel with a GridProxy in between. Clicking a
// header sorts (a hidden column may carry the grid's own order); sections that keep a filter
// have a drop-down listing the column's values; a footer row shows counts and sums of the rows
// shown; row buttons react to one click or to Space/Enter; Tab and Enter move cell by cell or
// down the column; the view's current row and the dataset's current row move together.

#include <QPointer>
#include <QTableView>

#include "widgets/datasetmodel.h"
#include "widgets/griddelegate.h"
#include "widgets/gridfooter.h"

namespace lumora::widgets {

class FilterHeader;
class FilterPopup;
class GridProxy;

class DataGrid : public QTableView {
    Q_OBJECT
public:
    // What Enter does outside a row button: nothing special, move to the next editable cell
    // (wrapping to the next row), or move to the next row in the same column. On the last
    // cell (or row) the cursor stays.
    enum class EnterKey { Default, NextCell, NextRowSameColumn };
    using GridLines = GridDelegate::Lines;

    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    // Shows `model` (not owned). Hides its hidden columns, sets the columns' widths and links
    // the view's current row to the dataset's.
    void setDatasetModel(DatasetModel* model);
    DatasetModel* datasetModel() const { return model_; }
    GridProxy* proxy() const { return proxy_; }
    GridDelegate* gridDelegate() const { return delegate_; }
    FilterHeader* filterHeader() const { return header_; }
    GridFooter* footer() const { return footer_; }

    // Rows and columns of the dataset model; viewIndex is invalid for a filtered-out row.
    int sourceRow(const QModelIndex& viewIndex) const;
    QModelIndex viewIndex(int sourceRow, int column) const;
    int currentSourceRow() const { return sourceRow(currentIndex()); }
    int currentColumn() const { return currentIndex().column(); }

    // Sorting: by any column, hidden ones included.
    void sortBy(int column, Qt::SortOrder order);

    // A dataset read on demand holds its first rows only. Whatever works on every row reads
    // the rest first: sorting by a header, a filter and its drop-down, Ctrl+End, an export
    // (which calls this). Database errors propagate.
    void readAllRows();

    // Filtering by cell texts (see GridProxy).
    void setColumnFilter(int column, const QStringList& texts);
    void clearFilters();
    bool isFiltered() const;
    // Opens the drop-down of a column's filter under its header section.
    FilterPopup* showFilterPopup(int column);

    // Footer summaries under columns; shown when there is at least one.
    void setFooterSummary(int column, FooterSummary kind);
    QString footerText(int column) const;

    // Keyboard.
    void setEnterKey(EnterKey mode) { enterKey_ = mode; }
    EnterKey enterKey() const { return enterKey_; }
    // Tab and Shift+Tab go to the next/previous editable cell, wrapping to the next row.
    void setTabMovesCells(bool on);
    // The focused cell always has its editor open (when it is editable), its caret after the
    // text and nothing selected: a key typed adds to the cell's text.
    void setEditorAlwaysShown(bool on);
    // A cell's editor is open.
    bool isEditing() const { return state() == EditingState; }
    // Makes a cell current, gives the grid the focus and opens the editor when always shown;
    // the focus goes into the editor, so the first key typed lands in the cell.
    void focusCell(int sourceRow, int column);
    // The editor open in a cell, or nullptr.
    QWidget* openEditor() const;
    // Writes what the open editor holds into the model (or drops it) and closes it.
    void finishEditor(bool commit = true);

    // Look.
    void setRowHeight(int pixels);
    void setHeaderHeight(int pixels);
    void setGridLines(GridLines lines);
    void setFocusRectVisible(bool on);
    void setRowColors(const QColor& even, const QColor& odd);
    // Columns share the width in proportion to their widths; no horizontal scrolling.
    void setFitColumns(bool on);

    // Presses a row button as a click does: the row becomes the dataset's current row, then
    // buttonClicked is emitted.
    void pressButton(int sourceRow, int column);

Q_SIGNALS:
    // A row button was pressed; `column` is the model column, `row` the dataset row (already
    // the dataset's current row).
    void buttonClicked(int column, int row);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void commitData(QWidget* editor) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The rows change under an open editor (a re-read, a new row, a delete, a rollback).
    void parkEditor();
    const Column* columnDef(int column) const;
    bool isFocusable(int column) const;
    bool isEditableCell(int column) const;
    // The next/previous cell in visual order for Tab and Enter, or an invalid index.
    QModelIndex stepCell(const QModelIndex& from, bool forward) const;
    // `index`'s row in the nearest focusable column (its own when focusable).
    QModelIndex focusableInRow(const QModelIndex& index) const;
    void applyColumns();
    void fitColumns();
    void headerClicked(int logicalIndex);
    void toggleCheck(const QModelIndex& index);
    void clearCell(const QModelIndex& index);

    DatasetModel* model_ = nullptr;
    GridProxy* proxy_;
    GridDelegate* delegate_;
    FilterHeader* header_;
    GridFooter* footer_;
    QPointer<CurrentRowLink> link_;
    QPointer<FilterPopup> popup_;
    EnterKey enterKey_ = EnterKey::Default;
    bool tabCells_ = false;
    bool fit_ = false;
    bool geometryBusy_ = false;
    bool fitting_ = false;
    QStringList appliedColumns_;
    QPersistentModelIndex pressIndex_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    // While the rows change under an editor: the editor's value is not written anywhere.
    bool parking_ = false;
};

}  // namespace lumora::widgets
