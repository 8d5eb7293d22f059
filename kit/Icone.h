#pragma once
// The program's own icon, drawn rather than loaded: the tray, the toast and the alerts use it.
#include <QIcon>

namespace IconeApp {
// A rounded camera body with a lens, crisp at 1x and 2x; `lado` in points.
QIcon aplicativo(int lado = 18);
} // namespace IconeApp
