#pragma once
// The fixed colours of the theme, the colour text form and lightness.
#include <QColor>
#include <QString>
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
