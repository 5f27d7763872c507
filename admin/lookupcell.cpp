#include "admin/lookupcell.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>

#include "app/mainwindow.h"
#include "widgets/datagrid.h"

namespace lumora::admin {

QWidget* openCellEditor(const QAbstractItemView* view) {
    // Editors are made as children of the viewport; a closed one is hidden at once.
    const auto children = view->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : children)
        if (w->isVisibleTo(view->viewport()) && !w->isWindow()) return w;
    return nullptr;
}

void centreOnMainWindow(QWidget* window) {
    QWidget* owner = app::mainWindow();
    if (!owner || !owner->isVisible())
        owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible()) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(owner->frameGeometry().center());
    window->move(frame.topLeft());
}

void focusGrid(widgets::DataGrid* grid) {
    grid->setFocus(Qt::OtherFocusReason);
    QWidget* editor = openCellEditor(grid);
    const QModelIndex current = grid->currentIndex();
    // The cell became current before the grid could show an editor.
    if (!editor && grid->editTriggers().testFlag(QAbstractItemView::CurrentChanged) &&
        current.isValid() && current.flags().testFlag(Qt::ItemIsEditable)) {
        grid->edit(current);
        editor = openCellEditor(grid);
    }
    if (editor) editor->setFocus(Qt::OtherFocusReason);
}

CellEditorPause::CellEditorPause(widgets::DataGrid* grid, Open open)
    : grid_(grid), wasShown_(grid->editTriggers().testFlag(QAbstractItemView::CurrentChanged)) {
    grid_->setEditorAlwaysShown(false);
    if (QWidget* editor = openCellEditor(grid_)) {
        // The view takes the focus back from an editor that had it.
        if (open == Open::Submit) Q_EMIT grid_->itemDelegate()->commitData(editor);
        Q_EMIT grid_->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

CellEditorPause::~CellEditorPause() {
    if (!wasShown_) return;
    grid_->setEditorAlwaysShown(true);
    const QModelIndex current = grid_->currentIndex();
    if (grid_->hasFocus() && grid_->isVisible() && current.isValid() && !grid_->isEditing() &&
        current.flags().testFlag(Qt::ItemIsEditable))
        grid_->edit(current);
}

}  // namespace lumora::admin
