#pragma once
// What the suites on a real X server ask the server, and the programs they drive it with. Every call
// goes through Qt's own X connection, so the test must run on the xcb platform.
#include <QImage>
#include <QRect>
#include <QList>
#include <QString>
#include <QStringList>
#include <xcb/xcb.h>

namespace X11Teste {
xcb_connection_t* conexao();
xcb_window_t raiz();
// The 32-bit values of a window property (at most 64), empty when it is absent.
QList<quint32> propriedade(xcb_window_t w, const char* nome, xcb_atom_t tipo);
// Its first value, 0 when absent.
quint32 cardinal(xcb_window_t w, const char* nome, xcb_atom_t tipo);
// The window's _NET_WM_STATE holds `estado`.
bool temEstado(xcb_window_t w, const char* estado);
// Mapped top-level windows of a process managed by the window manager; `algumaSobreposta` tells
// whether an override-redirect one (the toast, a menu) is mapped too.
QList<xcb_window_t> janelasDe(qint64 pid, bool* algumaSobreposta = nullptr);
// Runs xdotool with `argumentos` and waits for it; its exit code.
int xdotool(const QStringList& argumentos);
// The program's icon docked in the tray: the 22 × 22 window among those `xdotool search` finds with
// `busca`; an empty rectangle when there is none yet.
QRect iconeNaBandeja(const QStringList& busca);
// Every screen of the server grabbed as a capture grabs it, saved to `arquivo` to look at; a null image
// (and a warning) when the grab fails.
QImage fotografarTelas(const QString& arquivo);
} // namespace X11Teste
