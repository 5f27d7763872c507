/*
 * Gives widgets their own filled background by copying the widget's palette, changing its Window
 * role and setting the copy back.
 */
#include "widgets/band.h"

#include <QFrame>
#include <QPalette>
#include <QToolTip>

namespace lumora::widgets {

QFrame* makeBand(QWidget* parent, const QString& objectName, int height) {
    auto* band = new QFrame(parent);
    band->setObjectName(objectName);
    band->setFixedHeight(height);
    band->setAutoFillBackground(true);
    QPalette info = band->palette();
    // The band borrows the tool-tip base colour; autofill above makes the Window role actually
    // paint.
    info.setColor(QPalette::Window, QToolTip::palette().color(QPalette::ToolTipBase));
    band->setPalette(info);
    return band;
}

void setWhiteBackground(QWidget* window) {
    QPalette white = window->palette();
    white.setColor(QPalette::Window, Qt::white);
    window->setPalette(white);
    window->setAutoFillBackground(true);
}

}  // namespace lumora::widgets
