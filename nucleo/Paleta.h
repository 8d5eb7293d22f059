#pragma once
// The palette's 16 fixed colours, in grid order (four to a row).
#include "nucleo/Cores.h"

#include <QColor>
#include <array>

namespace Menus {
inline const std::array<QColor, 16>& paleta()
{
    static const std::array<QColor, 16> cores{
        QColor(229, 28, 35), QColor(255, 109, 0), QColor(255, 194, 51), QColor(255, 235, 59),
        QColor(34, 197, 94), QColor(0, 150, 136), QColor(30, 136, 229), QColor(63, 81, 181),
        Tema::magenta, Tema::roxo, QColor(236, 64, 122), QColor(121, 85, 72),
        QColor(0, 0, 0), QColor(85, 85, 85), QColor(170, 170, 170), QColor(255, 255, 255)};
    return cores;
}
} // namespace Menus
