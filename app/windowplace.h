#pragma once

class QPushButton;
class QString;
class QWidget;

namespace lumora::app {

// Centres a window on the main window (on its owner's window while there is no visible main
// window); the windows opened from the main window and from each other all sit there.
void centreOnMainWindow(QWidget* window);

// A command button of a window: its name (objectName), its caption as text and accessible
// name. Enter belongs to the window's grids, so the button is never pressed by it.
QPushButton* commandButton(QWidget* parent, const QString& name, const QString& caption);

}  // namespace lumora::app
