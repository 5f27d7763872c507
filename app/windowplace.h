#pragma once

class QWidget;

namespace lumora::app {

// Centres a window on the main window (on its owner's window while there is no visible main
// window); the windows opened from the main window and from each other all sit there.
void centreOnMainWindow(QWidget* window);

}  // namespace lumora::app
