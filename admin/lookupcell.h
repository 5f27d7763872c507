#pragma once

// Pieces the list windows share: placing the window, focusing the grid, and the cell editor
// while a command runs. The grids keep an editor open in the current cell; when the grid reads
// its rows again (a new row, a delete, a re-read, a rollback) while that editor has the focus,
// Qt passes the focus on as if Tab had been pressed, which moves the current cell and with it
// the dataset, in the middle of the command. So a command first writes (or drops) what the
// editor holds and closes it, the grid opens none while the command runs, and afterwards the
// current cell gets its editor again when the grid has the focus.

class QAbstractItemView;
class QWidget;

namespace lumora::widgets {
class DataGrid;
}

namespace lumora::admin {

// The editor open in one of the view's cells, or nullptr.
QWidget* openCellEditor(const QAbstractItemView* view);

// Centres a window on the main window (on its owner when there is no main window).
void centreOnMainWindow(QWidget* window);

// Gives the grid the focus, and within it the open cell editor, so that the first key typed
// goes into the cell.
void focusGrid(widgets::DataGrid* grid);

class CellEditorPause {
public:
    enum class Open { Submit, Drop };  // what becomes of the open editor's value

    CellEditorPause(widgets::DataGrid* grid, Open open);
    ~CellEditorPause();
    CellEditorPause(const CellEditorPause&) = delete;
    CellEditorPause& operator=(const CellEditorPause&) = delete;

private:
    widgets::DataGrid* grid_;
    bool wasShown_;
};

}  // namespace lumora::admin
