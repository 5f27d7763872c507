#include "app/windowplace.h"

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

}  // namespace lumora::app
