/*
 * Asks the X server about windows through synchronous round trips, each on Qt's connection.
 * minhas() goes through two sources, the window manager's stacking list and then the root's
 * children, keeps the viewable windows carrying our process id and has descrever() turn each into
 * a layer and a size. The other functions write the window hints or answer one question about the
 * pointer or the compositor.
 */
#include "platform/ListaJanelas.h"
#include "platform/X11.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cstdlib>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {
using X11::atomo;
using X11::conexao;
using X11::raiz;

// A property as a list of 32-bit values (windows, atoms, cardinals).
QList<std::uint32_t> valores(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t tipo)
{
    // Up to 8192 values are read and a longer property is cut there. Another type or format gives
    // an empty list, as a missing property does.
    QList<std::uint32_t> lista;
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, tipo, 0, 8192), nullptr);
    if (r && r->format == 32 && r->type == tipo) {
        const int n = xcb_get_property_value_length(r) / 4;
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
        lista.reserve(n);
        for (int i = 0; i < n; ++i)
            lista.append(v[i]);
    }
    std::free(r);
    return lista;
}

// The defaults stand when the window vanished between being listed and being queried: it then
// counts as not visible and is skipped.
struct Estado {
    bool visivel = false;
    bool porCima = false; // override-redirect: the window manager never sees it
};

Estado estado(xcb_connection_t* c, xcb_window_t w)
{
    Estado e;
    auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    if (a) {
        e.visivel = a->map_state == XCB_MAP_STATE_VIEWABLE;
        e.porCima = a->override_redirect;
    }
    std::free(a);
    return e;
}

qreal razaoDe(xcb_window_t w)
{
    // handle() is tested first because winId() would create a native window for a QWindow that has
    // none yet.
    for (QWindow* j : QGuiApplication::allWindows())
        if (j->handle() && j->winId() == w)
            return j->devicePixelRatio();
    QScreen* t = QGuiApplication::primaryScreen();
    return t ? t->devicePixelRatio() : 1;
}

ListaJanelas::Janela descrever(xcb_connection_t* c, xcb_window_t w, xcb_atom_t estadoWm, xcb_atom_t acima)
{
    ListaJanelas::Janela j;
    j.id = w;
    j.camada = valores(c, w, estadoWm, XCB_ATOM_ATOM).contains(acima) ? ListaJanelas::camadaFlutuante : 0;
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (g) {
        // The server answers in device pixels: 800 wide at ratio 2 becomes 400 points.
        const qreal r = razaoDe(w);
        j.tam = QSizeF(g->width / r, g->height / r);
    }
    std::free(g);
    return j;
}
} // namespace

namespace ListaJanelas {
QList<Janela> minhas()
{
    QList<Janela> lista;
    xcb_connection_t* c = conexao();
    if (!c)
        return lista;
    const std::uint32_t eu = std::uint32_t(getpid());
    const xcb_atom_t pid = atomo(c, "_NET_WM_PID"), estadoWm = atomo(c, "_NET_WM_STATE"),
                     acima = atomo(c, "_NET_WM_STATE_ABOVE");
    // Other programs' windows and those without a process id are both refused.
    auto nossa = [&](xcb_window_t w) {
        const QList<std::uint32_t> p = valores(c, w, pid, XCB_ATOM_CARDINAL);
        return !p.isEmpty() && p.first() == eu;
    };
    // A window already taken from the stacking list must not be added again from the root's
    // children.
    QList<std::uint32_t> vistas;
    for (std::uint32_t w : valores(c, raiz(c), atomo(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW)) {
        if (!nossa(w) || !estado(c, w).visivel)
            continue;
        lista.append(descrever(c, w, estadoWm, acima));
        vistas.append(w);
    }
    // Override-redirect windows (toasts, menus) are children of the root the window manager skips.
    auto* arvore = xcb_query_tree_reply(c, xcb_query_tree(c, raiz(c)), nullptr);
    if (arvore) {
        const auto* filhos = xcb_query_tree_children(arvore);
        const int n = xcb_query_tree_children_length(arvore);
        for (int i = 0; i < n; ++i) {
            const xcb_window_t w = filhos[i];
            const Estado e = estado(c, w);
            // The tests on data at hand come first; nossa() costs another round trip.
            if (e.porCima && e.visivel && !vistas.contains(w) && nossa(w))
                lista.append(descrever(c, w, estadoWm, acima));
        }
    }
    std::free(arvore);
    return lista;
}

void emTodasAsAreas(std::uintptr_t janela)
{
    xcb_connection_t* c = conexao();
    if (!c || !janela)
        return;
    const auto w = xcb_window_t(janela);
    const std::uint32_t todas = 0xFFFFFFFF;
    // All bits set is the value the window manager reads as "on every desktop".
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atomo(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &todas);
    // Qt adds its own states to what it finds here when it maps the window.
    const xcb_atom_t estadoWm = atomo(c, "_NET_WM_STATE");
    // The property is replaced whole below, so the states already there are read first and the
    // missing ones appended.
    QList<std::uint32_t> estados = valores(c, w, estadoWm, XCB_ATOM_ATOM);
    for (const char* nome : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t a = atomo(c, nome);
        if (a != XCB_ATOM_NONE && !estados.contains(a))
            estados.append(a);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, estadoWm, XCB_ATOM_ATOM, 32, uint32_t(estados.size()),
                        estados.constData());
    xcb_flush(c);
}

bool botaoApertado()
{
    xcb_connection_t* c = conexao();
    if (!c)
        return false;
    auto* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, raiz(c)), nullptr);
    // Buttons 4 and up, which X uses for the wheel, are left out.
    const std::uint16_t botoes = XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3;
    const bool apertado = r && (r->mask & botoes);
    std::free(r);
    return apertado;
}

bool haCompositor()
{
    xcb_connection_t* c = conexao();
    if (!c)
        return false;
    // Asked without creating the atom: if the name does not exist, nobody can own the selection.
    // atomo() does not remember that answer, so a compositor started later is still found.
    const xcb_atom_t a = atomo(c, "_NET_WM_CM_S0", true);
    if (a == XCB_ATOM_NONE)
        return false;
    auto* dono = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a), nullptr);
    const bool ha = dono && dono->owner != XCB_NONE;
    std::free(dono);
    return ha;
}
} // namespace ListaJanelas
