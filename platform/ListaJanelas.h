#pragma once
// What the X server says about this process's windows: which are on screen, at which layer and size,
// and the window states a floating tool window needs that Qt does not set.
#include <QList>
#include <QSizeF>
#include <cstdint>

namespace ListaJanelas {
// The layer of a window kept above normal ones (_NET_WM_STATE_ABOVE); every other window is 0.
inline constexpr int camadaFlutuante = 3;

struct Janela {
    std::uint32_t id = 0;
    int camada = 0;
    QSizeF tam; // points: the client geometry divided by the window's device-pixel ratio
};

// This process's viewable windows in the window manager's stacking order (bottom first), then its
// viewable override-redirect windows. Empty without an X11 connection.
QList<Janela> minhas();

// Marks a native top-level window (a widget's winId()), before it is first shown, as present on every desktop and left out of
// task bars and pagers. Does nothing without an X11 connection.
void emTodasAsAreas(std::uintptr_t janela);

// Some mouse button is held anywhere on the screen.
bool botaoApertado();

// A compositing manager runs (someone owns _NET_WM_CM_S0): translucent pixels show what is below.
bool haCompositor();
} // namespace ListaJanelas
