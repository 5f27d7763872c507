#pragma once

// The cell editor a grid has open, as the list windows' commands need it. A command that
// makes the grid read its rows again closes the editor first: a focused editor hidden by a
// model reset makes the view move its current cell on its own (Qt passes the focus on as if
// Tab had been pressed), which would move the dataset in the middle of the command.

class QAbstractItemView;
class QWidget;

namespace lumora::admin {

// The editor open in one of the view's cells, or nullptr.
QWidget* openCellEditor(const QAbstractItemView* view);
// Hands the open editor's value to the model (which writes it into the edit buffer) and
// closes the editor; the view keeps the focus.
void submitCellEditor(QAbstractItemView* view);
// Closes the open editor; what it holds is not written.
void dropCellEditor(QAbstractItemView* view);

}  // namespace lumora::admin
