#include "platform/X11.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QHash>
#include <cstdlib>
#include <cstring>

namespace X11 {
xcb_connection_t* conexao()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t raiz(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

xcb_atom_t atomo(xcb_connection_t* c, const char* nome, bool soSeExiste)
{
    // Atoms never change for the life of the connection: one round trip per name, not per use.
    static QHash<QByteArray, xcb_atom_t> conhecidos;
    const QByteArray chave(nome);
    if (const auto it = conhecidos.constFind(chave); it != conhecidos.cend())
        return *it;
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, soSeExiste, uint16_t(std::strlen(nome)), nome), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    if (a != XCB_ATOM_NONE)
        conhecidos.insert(chave, a);
    return a;
}

bool atende(const char* tela)
{
    xcb_connection_t* c = xcb_connect(tela, nullptr);
    const bool ok = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c); // also frees the error object a failed connect returns
    return ok;
}
} // namespace X11
