#include "admin/lookupcell.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>

namespace lumora::admin {

QWidget* openCellEditor(const QAbstractItemView* view) {
    // Editors are made as children of the viewport; a closed one is hidden at once.
    const auto children = view->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : children)
        if (w->isVisibleTo(view->viewport()) && !w->isWindow()) return w;
    return nullptr;
}

void submitCellEditor(QAbstractItemView* view) {
    if (QWidget* editor = openCellEditor(view)) {
        Q_EMIT view->itemDelegate()->commitData(editor);
        Q_EMIT view->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void dropCellEditor(QAbstractItemView* view) {
    if (QWidget* editor = openCellEditor(view))
        Q_EMIT view->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

}  // namespace lumora::admin
