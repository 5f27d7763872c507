#pragma once

class QPushButton;
class QString;
class QWidget;

namespace lumora::kit {

// The program's top window (the main window once the user is in): the default parent of the
// windows the program opens. Forgotten by itself when the window is destroyed.
void setTopWindow(QWidget* window);
QWidget* topWindow();

// Centres a window on the top window (on its owner's window while there is no visible top
// window); the windows opened from the top window and from each other all sit there.
void centreOnTopWindow(QWidget* window);

// A command button of a window: its name (objectName), its caption as text and accessible
// name. Enter belongs to the window's grids, so the button is never pressed by it.
QPushButton* commandButton(QWidget* parent, const QString& name, const QString& caption);

}  // namespace lumora::kit
