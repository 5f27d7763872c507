/*
 * Draws the sign pictures with QPainter onto transparent pixmaps, bundles 16 and 32 pixel versions
 * into icons, and pairs them with the values 1 and 2 as image entries for grid columns.
 */
#include "widgets/cellpictures.h"

#include <QPainter>
#include <QPainterPath>

namespace lumora::widgets {

QPixmap signPicture(Sign sign, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // A dark disc with a light rim, and a white bar (and a second one for the plus).
    p.setPen(QPen(QColor(0x1f, 0x1f, 0x1f), s / 16.0));
    p.setBrush(QColor(0x3a, 0x3a, 0x3a));
    p.drawEllipse(QRectF(0.5, 0.5, s - 1.0, s - 1.0));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const qreal bar = s * 0.5;
    // The bar is never thinner than 2 pixels: at 16 pixels s / 8 gives exactly 2, and at 32 it
    // gives 4.
    const qreal thick = std::max(2.0, s / 8.0);
    p.drawRect(QRectF((s - bar) / 2.0, (s - thick) / 2.0, bar, thick));
    // Only the plus gets the upright bar, the first one with width and height swapped.
    if (sign == Sign::Plus) p.drawRect(QRectF((s - thick) / 2.0, (s - bar) / 2.0, thick, bar));
    return pm;
}

QIcon signIcon(Sign sign) {
    QIcon icon;
    for (int size : {16, 32}) icon.addPixmap(signPicture(sign, size));
    return icon;
}

std::vector<ImageEntry> signEntries() {
    return {{db::Value(1), QStringLiteral("ARTI"), signIcon(Sign::Plus)},
            {db::Value(2), QStringLiteral("EKSİ"), signIcon(Sign::Minus)}};
}

}  // namespace lumora::widgets
