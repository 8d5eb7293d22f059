/*
 * Remembers which window of another process was last active, by following the root window's
 * _NET_ACTIVE_WINDOW property. The constructor subscribes to root property changes and installs a
 * native event filter on Qt's connection; a matching event makes ler() ask the server again and
 * keep the id if its process is not ours. The static queries and ativar() need the connection but
 * no tracker instance.
 */
#include "platform/JanelaAnterior.h"
#include "platform/X11.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {
using X11::atomo;
using X11::conexao;
using X11::raiz;

// Length is asked in 4-byte units, so this reads one value. A property that is missing, empty or
// of another type gives 0, the same as a stored 0.
std::uint32_t cardinal(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t tipo)
{
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, tipo, 0, 1), nullptr);
    std::uint32_t v = 0;
    if (r && xcb_get_property_value_length(r) >= 4)
        v = *static_cast<std::uint32_t*>(xcb_get_property_value(r));
    std::free(r);
    return v;
}
} // namespace

JanelaAnterior::JanelaAnterior()
{
    xcb_connection_t* c = conexao();
    if (!c)
        return;
    // Add property changes to whatever Qt already listens for on the root window.
    auto* atr = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, raiz(c)), nullptr);
    // The request below replaces this client's whole mask on the window, so the bits already set
    // are sent again; otherwise Qt would stop receiving those events.
    const std::uint32_t mascara = (atr ? atr->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    std::free(atr);
    xcb_change_window_attributes(c, raiz(c), XCB_CW_EVENT_MASK, &mascara);
    xcb_flush(c);
    QCoreApplication::instance()->installNativeEventFilter(this);
    // A window already active causes no event, so it is read once here, after subscribing, which
    // leaves no gap for a change to slip through.
    ler();
}

JanelaAnterior::~JanelaAnterior()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

JanelaAnterior::Id JanelaAnterior::ativaAgora()
{
    xcb_connection_t* c = conexao();
    if (!c)
        return 0;
    return cardinal(c, raiz(c), atomo(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
}

std::optional<bool> JanelaAnterior::outroProgramaAtivo()
{
    if (!conexao())
        return std::nullopt;
    const Id ativa = ativaAgora();
    // A window without _NET_WM_PID reads as 0 and so counts as another program's.
    return ativa != 0 && pidDe(ativa) != std::uint32_t(getpid());
}

std::uint32_t JanelaAnterior::pidDe(Id janela)
{
    xcb_connection_t* c = conexao();
    if (!c || !janela)
        return 0;
    return cardinal(c, janela, atomo(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
}

// With no active window, or one of ours, the previous value stays.
void JanelaAnterior::ler()
{
    const Id ativa = ativaAgora();
    if (ativa && pidDe(ativa) != std::uint32_t(getpid()))
        ultima_ = ativa;
}

bool JanelaAnterior::nativeEventFilter(const QByteArray& tipo, void* mensagem, qintptr*)
{
    if (tipo != "xcb_generic_event_t")
        return false;
    auto* ev = static_cast<xcb_generic_event_t*>(mensagem);
    // The top bit marks events sent by other clients and is masked off.
    if ((ev->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    xcb_connection_t* c = conexao();
    if (!c)
        return false;
    auto* p = reinterpret_cast<xcb_property_notify_event_t*>(ev);
    if (p->atom == atomo(c, "_NET_ACTIVE_WINDOW") && p->window == raiz(c))
        ler();
    return false;
}

bool JanelaAnterior::existe(Id janela)
{
    xcb_connection_t* c = conexao();
    if (!c || !janela)
        return false;
    auto* r = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, janela), nullptr);
    const bool ok = r != nullptr;
    std::free(r);
    return ok;
}

// existe() is false without a connection, so `c` is usable past it. True means the request was
// sent, not that the window manager obeyed.
bool JanelaAnterior::ativar(Id janela)
{
    xcb_connection_t* c = conexao();
    if (!existe(janela))
        return false;
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = janela;
    m.type = atomo(c, "_NET_ACTIVE_WINDOW");
    m.data.data32[0] = 2; // as a pager would: the window manager does not second-guess it
    m.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, raiz(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
    xcb_flush(c);
    return true;
}
