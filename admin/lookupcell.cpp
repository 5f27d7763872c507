/*
 * Implements focusGrid and CellEditorPause, a scope guard. Its constructor switches the grid's
 * always-open editor off and submits or drops the editor's value. Its destructor switches the
 * editor back on, but only when it had been on.
 */
#include "admin/lookupcell.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>

#include "widgets/datagrid.h"

namespace lumora::admin {

void focusGrid(widgets::DataGrid* grid) {
    const int row = grid->currentSourceRow();
    if (row < 0) {
        grid->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The cell's editor opens when it did not get one yet, and takes the focus.
    grid->focusCell(row, grid->currentColumn());
}

// The always-shown state is read from the CurrentChanged edit trigger before
// setEditorAlwaysShown(false) changes it.
CellEditorPause::CellEditorPause(widgets::DataGrid* grid, Open open)
    : grid_(grid), wasShown_(grid->editTriggers().testFlag(QAbstractItemView::CurrentChanged)) {
    grid_->setEditorAlwaysShown(false);
    grid_->finishEditor(open == Open::Submit);
}

CellEditorPause::~CellEditorPause() {
    // A grid that kept no editor open before the pause stays without one; otherwise the editor
    // reopens only on an editable current cell of a focused, visible grid that is not already
    // editing.
    if (!wasShown_) return;
    grid_->setEditorAlwaysShown(true);
    const QModelIndex current = grid_->currentIndex();
    if (grid_->hasFocus() && grid_->isVisible() && current.isValid() && !grid_->isEditing() &&
        current.flags().testFlag(Qt::ItemIsEditable))
        grid_->edit(current);
}

}  // namespace lumora::admin
