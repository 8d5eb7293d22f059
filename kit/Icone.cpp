/*
 * Draws the icon in code at two pixel densities and returns both in one QIcon, from which Qt picks
 * the closer match.
 */
#include "kit/Icone.h"

#include "kit/Tema.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace IconeApp {
QIcon aplicativo(int lado)
{
    QIcon icone;
    for (int escala : {1, 2}) {
        // For lado 18 the passes give 18x18 and 36x36 pixels, both 18 points wide.
        QPixmap px(lado * escala, lado * escala);
        px.setDevicePixelRatio(escala);
        px.fill(Qt::transparent);
        QPainter p(&px);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.scale(lado / 18.0, lado / 18.0); // drawn on an 18-point grid
        QPainterPath corpo;
        corpo.addRoundedRect(QRectF(1.5, 4.5, 15, 11), 3, 3);
        p.fillPath(corpo, Tema::magenta);
        p.setPen(Qt::NoPen);
        p.setBrush(Tema::noite);
        p.drawEllipse(QPointF(9, 10), 3.6, 3.6);
        p.setBrush(Tema::magenta);
        p.drawRoundedRect(QRectF(5, 2, 5, 3), 1, 1);
        // Painting must end before the pixmap is copied into the icon.
        p.end();
        icone.addPixmap(px);
    }
    return icone;
}
} // namespace IconeApp
