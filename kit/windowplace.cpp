/*
 * Remembers the top window through a guarded pointer, places windows over it, and makes command
 * buttons that Enter never presses.
 */
#include "kit/windowplace.h"

#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QWidget>

namespace lumora::kit {

namespace {
QPointer<QWidget> g_topWindow;
}

void setTopWindow(QWidget* window) {
    g_topWindow = window;
}

QWidget* topWindow() {
    return g_topWindow;
}

void centreOnTopWindow(QWidget* window) {
    QWidget* owner = topWindow();
    if (!owner || !owner->isVisible())
        owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    // With neither the top window nor the owner's window visible, the window keeps the position it
    // already has.
    if (!owner || !owner->isVisible()) return;
    QRect frame = window->frameGeometry();
    // Only the position changes: the frame keeps its size, so a window larger than its owner
    // overhangs it evenly on each side.
    frame.moveCenter(owner->frameGeometry().center());
    window->move(frame.topLeft());
}

QPushButton* commandButton(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAccessibleName(caption);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

}  // namespace lumora::kit
