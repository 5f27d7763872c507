#pragma once

// Pieces the list windows share: focusing the grid, and the cell editor while a command runs.
// The grids keep an editor open in the current cell. A command first writes (or drops) what
// the editor holds and closes it, so what was typed goes to the row it was typed in; the grid
// opens no editor while the command moves and re-reads rows, and afterwards the current cell
// gets its editor again when the grid has the focus.

namespace lumora::widgets {
class DataGrid;
}

namespace lumora::admin {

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
