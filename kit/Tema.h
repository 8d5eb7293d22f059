#pragma once
// The dark look of the windows, menus and panels meant to be dark, and the closure-carrying menu item.
#include "nucleo/Cores.h"

#include <QAction>
#include <QIcon>
#include <QPainterPath>
#include <QPalette>
#include <functional>

class QWidget;

namespace Tema {
// Qt 6.4 has no dark scheme switch: one dark palette for the Fusion style,
// set only on the windows, menus and panels that are meant to be dark.
const QPalette& escuro();
void aplicarEscuro(QWidget* w);
// The rounded outline of the dark floating windows (toasts, the password panel).
QPainterPath contorno(const QRectF& r, qreal raio);
// Where nothing composites translucency, a shaped window gives those round corners.
void mascaraRedonda(QWidget* w, qreal raio);
} // namespace Tema

class ItemMenu : public QAction {
    Q_OBJECT
public:
    ItemMenu(const QString& titulo, bool marcado, const QIcon& imagem,
             std::function<void()> bloco, QObject* pai = nullptr);
    void escolhido();

private:
    std::function<void()> bloco;
};
