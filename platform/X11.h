#pragma once
// Qt's own X connection and the few requests every part of the X11 layer makes.
#include <xcb/xcb.h>

namespace X11 {
// Null off X11 (offscreen, Wayland).
xcb_connection_t* conexao();
xcb_window_t raiz(xcb_connection_t* c);
// Interned once per name; with `soSeExiste` a name nobody created gives XCB_ATOM_NONE (not remembered).
xcb_atom_t atomo(xcb_connection_t* c, const char* nome, bool soSeExiste = false);
// Whether the X server at `tela` (as DISPLAY spells it) takes a connection: one of our own, opened and
// closed before Qt opens its.
bool atende(const char* tela);
} // namespace X11
