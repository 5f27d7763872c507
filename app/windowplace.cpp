/*
 * Positions windows and builds their command buttons. Centring prefers the visible main window,
 * falls back to the top-level window of the window's parent, and leaves the position unchanged
 * when neither is visible.
 */
#include "app/windowplace.h"

#include <QPushButton>
#include <QRect>
#include <QWidget>

#include "app/mainwindow.h"

namespace lumora::app {

void centreOnMainWindow(QWidget* window) {
    QWidget* owner = mainWindow();
    if (!owner || !owner->isVisible())
        owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible()) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(owner->frameGeometry().center());
    window->move(frame.topLeft());
}

QPushButton* commandButton(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAccessibleName(caption);
    // With neither autoDefault nor default set, Enter never presses this button.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

}  // namespace lumora::app
