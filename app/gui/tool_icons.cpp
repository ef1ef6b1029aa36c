/*
 * Draws the tool buttons' 16x16 pictures with QPainter and bundles them into icons. MakeToolIcon
 * draws each picture twice through DrawPicture, once with the coloured inks and once with the grey
 * ones, and files the two under the normal and disabled modes. DrawPicture makes a transparent,
 * antialiased pixmap and hands its painter to the Draw function that the enum value picks. The
 * Draw functions take their colours from the inks they are given, so the same shapes serve both
 * looks.
 */
#include "tool_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace qdx {

namespace {

// Width and height of each pixmap in pixels; the Draw functions use fixed coordinates on a 16-unit
// grid, so changing this alone scales no shape.
constexpr int Size = 16;

// The colours one look is drawn in.
struct Inks {
    QColor outline, paper, fill, accent, warning;
};

const Inks NormalInks{QColor(40, 40, 40), QColor(255, 255, 255), QColor(232, 180, 48), QColor(40, 100, 200),
                      QColor(200, 40, 40)};
// The grey look keeps every role in place, so parts of a shape stay apart only by lightness.
const Inks DisabledInks{QColor(150, 150, 150), QColor(236, 236, 236), QColor(205, 205, 205),
                        QColor(170, 170, 170), QColor(165, 165, 165)};

void DrawOpen(QPainter &p, const Inks &ink) {
    p.setPen(ink.outline);
    // The tab is darker than the body and the front flap lighter, which makes the folder look
    // open.
    p.setBrush(ink.fill.darker(115));
    p.drawRect(1, 3, 6, 2);  // the folder's tab
    p.setBrush(ink.fill);
    p.drawRect(1, 5, 13, 9);
    p.setBrush(ink.fill.lighter(120));
    p.drawPolygon(QPolygon({QPoint(3, 8), QPoint(15, 8), QPoint(13, 14), QPoint(1, 14)}));
}

void DrawClose(QPainter &p, const Inks &ink) {
    p.setPen(ink.outline);
    p.setBrush(ink.paper);
    p.drawRect(2, 1, 10, 13);  // a page
    // A thick round-capped cross over the page's lower right corner, reaching to the picture's
    // edge at 14.
    p.setPen(QPen(ink.warning, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(7, 7), QPointF(14, 14));
    p.drawLine(QPointF(14, 7), QPointF(7, 14));
}

void DrawSave(QPainter &p, const Inks &ink) {
    p.setPen(ink.outline);
    p.setBrush(ink.accent);
    p.drawRect(1, 1, 13, 13);
    p.setBrush(ink.paper);
    p.drawRect(4, 1, 7, 5);  // the label
    p.setBrush(ink.outline);
    p.drawRect(4, 9, 7, 5);  // the shutter
    p.setBrush(ink.paper);
    p.drawRect(8, 10, 2, 3);
}

void DrawFind(QPainter &p, const Inks &ink) {
    p.setPen(QPen(ink.outline, 1.5));
    p.setBrush(ink.paper);
    p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
    p.setPen(QPen(ink.fill.darker(140), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(14, 14));
}

void DrawLink(QPainter &p, const Inks &ink) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink.accent, 2));
    // Moving the origin to the centre and rotating lays the two rounded links, which overlap
    // between x -0.5 and 0.5, along a diagonal.
    p.translate(8, 8);
    p.rotate(-45);
    p.drawRoundedRect(QRectF(-7.5, -2.5, 8, 5), 2.5, 2.5);
    p.drawRoundedRect(QRectF(-0.5, -2.5, 8, 5), 2.5, 2.5);
    // Undoes the rotation so that any later drawing on this painter is not skewed.
    p.resetTransform();
}

void DrawFont(QPainter &p, const Inks &ink) {
    QFont font(QStringLiteral("Serif"));
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    p.setPen(ink.outline);
    // The rectangle starts at y -1 so the large letter sits higher, leaving the lower right for
    // the small one.
    p.drawText(QRect(0, -1, 12, 16), Qt::AlignCenter, QStringLiteral("A"));
    p.setPen(ink.warning);
    font.setPixelSize(10);
    p.setFont(font);
    p.drawText(QRect(8, 5, 8, 11), Qt::AlignCenter, QStringLiteral("a"));
}

void DrawPreview(QPainter &p, const Inks &ink) {
    p.setPen(ink.outline);
    p.setBrush(ink.accent.lighter(150));
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink.accent.darker(130), 1));
    p.drawEllipse(QPointF(8, 8), 3, 6.5);
    p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
    p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
}

void DrawExit(QPainter &p, const Inks &ink) {
    p.setPen(ink.outline);
    p.setBrush(ink.fill.darker(130));
    p.drawRect(1, 1, 8, 14);  // a door
    p.setBrush(ink.outline);
    p.drawEllipse(QPointF(7, 8.5), 0.8, 0.8);
    p.setPen(QPen(ink.warning, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(8, 8), QPointF(14.5, 8));
    p.drawPolyline(QPolygonF({QPointF(12, 5.5), QPointF(14.5, 8), QPointF(12, 10.5)}));
}

QPixmap DrawPicture(ToolIcon icon, const Inks &ink) {
    QPixmap picture(Size, Size);
    // A new QPixmap's contents are undefined, so it is cleared before the shapes leave their
    // corners empty.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // No default case: a value with no case gives an empty transparent picture.
    switch (icon) {
    case ToolIcon::Open: DrawOpen(p, ink); break;
    case ToolIcon::Close: DrawClose(p, ink); break;
    case ToolIcon::Save: DrawSave(p, ink); break;
    case ToolIcon::Find: DrawFind(p, ink); break;
    case ToolIcon::Link: DrawLink(p, ink); break;
    case ToolIcon::Font: DrawFont(p, ink); break;
    case ToolIcon::Preview: DrawPreview(p, ink); break;
    case ToolIcon::Exit: DrawExit(p, ink); break;
    }
    return picture;
}

}  // namespace

QIcon MakeToolIcon(ToolIcon icon) {
    QIcon result;
    result.addPixmap(DrawPicture(icon, NormalInks), QIcon::Normal);
    result.addPixmap(DrawPicture(icon, DisabledInks), QIcon::Disabled);
    return result;
}

}  // namespace qdx
