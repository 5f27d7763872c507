#pragma once

// The bands of controls the end-of-day windows put across their top or bottom edge, in the
// tool-tip colour, over a white window.

#include <QString>

class QFrame;
class QWidget;

namespace lumora::widgets {

// A band of the given height with its own background in the tool-tip colour.
QFrame* makeBand(QWidget* parent, const QString& objectName, int height);

// A white background for the window.
void setWhiteBackground(QWidget* window);

}  // namespace lumora::widgets
