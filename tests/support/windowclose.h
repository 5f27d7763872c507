#pragma once

#include <QtTest/qtestspontaneevent.h>

#include <QCloseEvent>
#include <QWidget>

namespace lumora::test {

// The close the window manager asks for (a close box, Alt+F4): true when the window took it.
inline bool closedByWindowManager(QWidget* w) {
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    // Delivered as the window system delivers it: QCoreApplication::sendEvent would clear the
    // mark of an event that comes from outside the program.
    static_cast<QObject*>(w)->event(&close);
    return close.isAccepted();
}

}  // namespace lumora::test
