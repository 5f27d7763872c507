/*
 * Draws the program's pictures in code with QPainter rather than loading image files. Every
 * picture is a function of one edge length s, and each coordinate, pen width and radius is a
 * fraction of s, so the same drawing fits any square. picture() fills a transparent square and
 * hands the painter to one draw function chosen by the Picture value. icon() draws each picture
 * separately at six sizes. productLogo() paints a wide banner whose layout is measured from its
 * height. The helpers share only the colour constants; each one sets the pen and brush it needs
 * before drawing.
 */
#include "kit/artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace lumora::kit::artwork {

namespace {

const QColor kBlue(0x1f, 0x5f, 0xa8);
const QColor kDarkBlue(0x12, 0x3a, 0x6b);
const QColor kTeal(0x14, 0x9c, 0x95);
const QColor kGreen(0x2e, 0x9e, 0x44);
const QColor kRed(0xc6, 0x32, 0x2f);
const QColor kOrange(0xe8, 0x8a, 0x1a);
const QColor kPaper(0xfd, 0xfd, 0xfb);

// A page with its top-right corner cut off. The cut is 28% of the width, so a page 60 wide loses
// 16.8 along the top and 16.8 down the right edge. The fold's triangle is drawn after the page so
// that it lies on top of it.
void drawSheet(QPainter& p, const QRectF& r) {
    const qreal fold = r.width() * 0.28;
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.setPen(QPen(kDarkBlue, r.width() * 0.05, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kPaper);
    p.drawPath(path);
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    p.setBrush(QColor(0xd8, 0xe2, 0xee));
    p.drawPath(corner);
}

// The step divides the span by count + 1 so that no line falls on either end. For example, startY
// 10, bottom 50 and count 3 give a step of 10 and lines at 20, 30 and 40. Each line is inset 20%
// of the width on both sides.
void drawLines(QPainter& p, const QRectF& r, int count, qreal startY) {
    p.setPen(QPen(kBlue, r.width() * 0.06, Qt::SolidLine, Qt::RoundCap));
    const qreal step = (r.bottom() - startY) / (count + 1);
    for (int i = 1; i <= count; ++i) {
        const qreal y = startY + i * step;
        p.drawLine(QPointF(r.left() + r.width() * 0.2, y), QPointF(r.right() - r.width() * 0.2, y));
    }
}

// The gradient's centre sits up and to the left by a third of the radius, which lightens that side
// of the disc. The outline is a darker shade with a width of 12% of the radius.
void drawBadge(QPainter& p, const QPointF& centre, qreal radius, const QColor& colour) {
    QRadialGradient g(centre - QPointF(radius / 3, radius / 3), radius * 1.4);
    g.setColorAt(0, colour.lighter(135));
    g.setColorAt(1, colour);
    p.setPen(QPen(colour.darker(130), radius * 0.12));
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
}

// The badge is drawn after the sheet so that it covers the sheet's lower right. The white plus has
// arms reaching 55% of the radius from the centre.
void drawAdd(QPainter& p, qreal s) {
    const QRectF sheet(s * 0.12, s * 0.06, s * 0.6, s * 0.78);
    drawSheet(p, sheet);
    drawLines(p, sheet, 3, sheet.top() + s * 0.1);
    const QPointF c(s * 0.7, s * 0.72);
    const qreal r = s * 0.22;
    drawBadge(p, c, r, kGreen);
    p.setPen(QPen(Qt::white, s * 0.07, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x() - r * 0.55, c.y()), QPointF(c.x() + r * 0.55, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - r * 0.55), QPointF(c.x(), c.y() + r * 0.55));
}

// Four rows at 30%, 47%, 64% and 81% of the sheet's height. The pen is cleared before each dot so
// the dot has no outline, then set again for that row's line.
void drawList(QPainter& p, qreal s) {
    const QRectF sheet(s * 0.16, s * 0.06, s * 0.68, s * 0.88);
    drawSheet(p, sheet);
    const qreal left = sheet.left() + sheet.width() * 0.18;
    const qreal right = sheet.right() - sheet.width() * 0.15;
    for (int i = 0; i < 4; ++i) {
        const qreal y = sheet.top() + sheet.height() * (0.3 + i * 0.17);
        p.setPen(Qt::NoPen);
        p.setBrush(kTeal);
        p.drawEllipse(QPointF(left, y), s * 0.035, s * 0.035);
        p.setPen(QPen(kBlue, s * 0.045, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(left + s * 0.09, y), QPointF(right, y));
    }
}

// Bars stand on s * 0.86, just above the axis at 0.9. Bar i starts at 0.18 + 0.19i with width
// 0.14, so the last bar ends at 0.89, inside the axis that runs to 0.94.
void drawReport(QPainter& p, qreal s) {
    p.setPen(QPen(kDarkBlue, s * 0.05, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(s * 0.1, s * 0.08), QPointF(s * 0.1, s * 0.9));
    p.drawLine(QPointF(s * 0.1, s * 0.9), QPointF(s * 0.94, s * 0.9));
    const qreal heights[] = {0.35, 0.6, 0.45, 0.75};
    const QColor colours[] = {kTeal, kBlue, kOrange, kGreen};
    for (int i = 0; i < 4; ++i) {
        const qreal h = s * heights[i];
        const QRectF bar(s * (0.18 + i * 0.19), s * 0.86 - h, s * 0.14, h);
        QLinearGradient g(bar.topLeft(), bar.topRight());
        g.setColorAt(0, colours[i].lighter(130));
        g.setColorAt(1, colours[i]);
        p.setPen(QPen(colours[i].darker(130), s * 0.02));
        p.setBrush(g);
        p.drawRect(bar);
    }
}

void drawDefinitions(QPainter& p, qreal s) {
    // A stack of index cards.
    for (int i = 2; i >= 0; --i) {
        const QRectF card(s * (0.1 + i * 0.08), s * (0.14 + i * 0.16), s * 0.64, s * 0.46);
        p.setPen(QPen(kDarkBlue, s * 0.04, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(i == 0 ? QColor(0xd8, 0xe2, 0xee)
                          : (i == 1 ? QColor(0xe6, 0xf2, 0xf1) : kPaper));
        p.drawRoundedRect(card, s * 0.05, s * 0.05);
    }
    // This rectangle equals the card with i == 2 (0.1 + 0.16, 0.14 + 0.32). Its lines are drawn
    // after all the cards. The third line ends 0.25s from the right edge, which makes it shorter
    // than the others.
    const QRectF front(s * 0.26, s * 0.46, s * 0.64, s * 0.46);
    p.setPen(QPen(kBlue, s * 0.045, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        const qreal y = front.top() + front.height() * (0.28 + i * 0.22);
        p.drawLine(QPointF(front.left() + s * 0.08, y),
                   QPointF(front.right() - s * (i == 2 ? 0.25 : 0.08), y));
    }
}

void drawSettings(QPainter& p, qreal s) {
    const QPointF c(s / 2, s / 2);
    const int teeth = 8;
    QPainterPath gear;
    const qreal outer = s * 0.44;
    const qreal inner = s * 0.34;
    // There are 32 points around the circle. In each group of four, the first two sit at the outer
    // radius and the last two at the inner one, which gives 8 teeth.
    for (int i = 0; i < teeth * 4; ++i) {
        const qreal angle = (i / (teeth * 4.0)) * 2 * M_PI;
        const qreal r = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
        const QPointF pt(c.x() + r * qCos(angle), c.y() + r * qSin(angle));
        if (i == 0)
            gear.moveTo(pt);
        else
            gear.lineTo(pt);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, s * 0.13, s * 0.13);
    QLinearGradient g(0, 0, s, s);
    g.setColorAt(0, QColor(0x9a, 0xa8, 0xb8));
    g.setColorAt(1, QColor(0x4a, 0x58, 0x6a));
    p.setPen(QPen(QColor(0x33, 0x3d, 0x4a), s * 0.03, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(g);
    // The hole is subtracted from the path rather than painted over, so the centre stays
    // transparent.
    p.drawPath(gear.subtracted(hole));
}

void drawAbout(QPainter& p, qreal s) {
    const QPointF c(s / 2, s / 2);
    drawBadge(p, c, s * 0.42, kBlue);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(c.x(), s * 0.29), s * 0.06, s * 0.06);
    p.drawRoundedRect(QRectF(c.x() - s * 0.055, s * 0.41, s * 0.11, s * 0.33), s * 0.03, s * 0.03);
}

void drawExit(QPainter& p, qreal s) {
    const QPointF c(s / 2, s / 2);
    drawBadge(p, c, s * 0.42, kRed);
    p.setPen(QPen(Qt::white, s * 0.08, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const qreal r = s * 0.22;
    // Qt takes arc angles in sixteenths of a degree. The arc starts at 125° and sweeps 250°
    // clockwise, ending at -125°. This leaves a 110° gap centred on the top, where the upright
    // line passes through.
    p.drawArc(QRectF(c.x() - r, c.y() - r + s * 0.03, 2 * r, 2 * r), 125 * 16, -250 * 16);
    p.drawLine(QPointF(c.x(), s * 0.2), QPointF(c.x(), s * 0.48));
}

}  // namespace

QPixmap picture(Picture which, int size) {
    QPixmap pixmap(size, size);
    // The square is filled transparent so that only the drawing shows. A Picture value not listed
    // in the switch returns it empty.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    switch (which) {
        case Picture::Add:
            drawAdd(p, s);
            break;
        case Picture::List:
            drawList(p, s);
            break;
        case Picture::Report:
            drawReport(p, s);
            break;
        case Picture::Definitions:
            drawDefinitions(p, s);
            break;
        case Picture::Settings:
            drawSettings(p, s);
            break;
        case Picture::About:
            drawAbout(p, s);
            break;
        case Picture::Exit:
            drawExit(p, s);
            break;
    }
    return pixmap;
}

QIcon icon(Picture which) {
    QIcon result;
    // Each size is drawn at its own scale rather than shrunk from a larger one, so pen widths stay
    // in proportion at 16 pixels.
    for (int size : {16, 24, 32, 48, 64, 96}) result.addPixmap(picture(which, size));
    return result;
}

QPixmap productLogo(QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal w = size.width();
    const qreal h = size.height();

    QLinearGradient background(0, 0, w, h);
    background.setColorAt(0, kDarkBlue);
    background.setColorAt(1, kTeal);
    p.fillRect(QRectF(0, 0, w, h), background);

    // A soft light behind the mark.
    const QPointF markCentre(h * 0.55, h * 0.5);
    QRadialGradient glow(markCentre, h * 0.6);
    glow.setColorAt(0, QColor(255, 255, 255, 70));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(0, 0, w, h), glow);

    // The mark: a ring with a rising line, the day's balance.
    const qreal r = h * 0.3;
    p.setPen(QPen(Qt::white, h * 0.05));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(markCentre, r, r);
    QPainterPath rise;
    rise.moveTo(markCentre.x() - r * 0.6, markCentre.y() + r * 0.35);
    rise.lineTo(markCentre.x() - r * 0.15, markCentre.y() - r * 0.05);
    rise.lineTo(markCentre.x() + r * 0.15, markCentre.y() + r * 0.2);
    rise.lineTo(markCentre.x() + r * 0.6, markCentre.y() - r * 0.4);
    p.setPen(QPen(QColor(0xff, 0xd2, 0x6a), h * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(rise);

    // The text begins 0.25h to the right of the ring. For h = 100 that is 55 + 30 + 25 = 110.
    const qreal textLeft = markCentre.x() + r + h * 0.25;
    QFont title = p.font();
    title.setBold(true);
    // The floor of 8 pixels applies below h = 27; for example, h = 20 would give 6 and is raised
    // to 8. The subtitle's floor of 7 likewise applies below h = 50.
    title.setPixelSize(qMax(8, int(h * 0.3)));
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(textLeft, h * 0.14, w - textLeft, h * 0.4), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Velmor Lumora"));

    QFont subtitle = p.font();
    subtitle.setBold(false);
    subtitle.setPixelSize(qMax(7, int(h * 0.14)));
    p.setFont(subtitle);
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(QRectF(textLeft, h * 0.56, w - textLeft, h * 0.25), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Gün Sonu Kasa Raporu  ·  Sürüm 1.0.1"));
    return pixmap;
}

}  // namespace lumora::kit::artwork
