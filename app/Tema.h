#pragma once
// Fixed colour theme, the colour text form and lightness, and the closure-carrying menu item.
#include <QAction>
#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>
#include <functional>
#include <optional>

namespace Tema {
inline const QColor magenta{216, 40, 248};
inline const QColor noite{13, 1, 23};
inline const QColor roxo{139, 12, 232};
inline const QColor roxoFundo{97, 6, 185};
inline const QColor sobre{46, 16, 76};
inline const QColor lilas{236, 219, 243};
inline const QColor amarelo{255, 230, 0};
inline const QColor verde{94, 224, 138};
inline const QColor nota{184, 168, 200};

// Qt 6.4 has no dark scheme switch: one dark palette for the Fusion style,
// set only on the windows, menus and panels that are meant to be dark.
const QPalette& escuro();
void aplicarEscuro(QWidget* w);
} // namespace Tema

struct Rgb {
    double r = 0, g = 0, b = 0, a = 0;
};

// sRGB components of a colour (converted when it was made in another space).
Rgb rgb(const QColor& cor);
// "RRGGBB", upper case, alpha dropped.
QString hex(const QColor& cor);
// Trims '#' and ' ' at both ends; accepts exactly 6 (opaque) or 8 (RRGGBBAA) characters.
std::optional<QColor> corDeHex(const QString& texto);
// (largest + smallest of r, g, b) / 2.
double clareza(const QColor& cor);

class ItemMenu : public QAction {
    Q_OBJECT
public:
    ItemMenu(const QString& titulo, bool marcado, const QIcon& imagem,
             std::function<void()> bloco, QObject* pai = nullptr);
    void escolhido();

private:
    std::function<void()> bloco;
};
