/*
 * Turns key combinations into passive X11 grabs and reports their presses through aoApertar.
 * registrar translates a product code and mask into keycodes and X modifier bits, takes the grabs
 * and files them in registros; nativeEventFilter looks presses up there, and soltar releases from
 * the same record. The constructor must find the connection and root window first: without them
 * conexao stays null, registrar refuses and the filter ignores what it sees. Keyboard changes are
 * only announced through aoMudarTeclado; grabbing again is left to its receiver.
 */
#include "platform/AtalhosX11.h"
#include "platform/X11.h"

#include "platform/TeclasX11.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace {
// The product's modifier bits, as Tecla stores them.
constexpr quint32 ctrl = 0x100, shift = 0x200, alt = 0x800, super = 0x1000;
// Shift, Lock, Control and Mod1..Mod5: a key event's state also carries buttons and the group.
constexpr quint16 modificadores = 0xFF;

struct LiberaSimbolos {
    void operator()(xcb_key_symbols_t* s) const { xcb_key_symbols_free(s); }
};
using Simbolos = std::unique_ptr<xcb_key_symbols_t, LiberaSimbolos>;

// XKB event kinds (the byte after the response type).
constexpr quint8 xkbNovoTeclado = 0, xkbMapa = 1;
} // namespace

GrabX11::GrabX11()
{
    xcb_connection_t* c = X11::conexao();
    if (!c)
        return;
    int tela = 0, display = 0;
    char* host = nullptr;
    // A null name means the DISPLAY variable; the call returns 0 when it cannot parse it, and the
    // first screen is used.
    if (!xcb_parse_display(nullptr, &host, &display, &tela))
        tela = 0;
    std::free(host);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < tela && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return;
    conexao = c;
    raiz = it.data->root;

    // Qt turns XKB on for its connection, so a layout switch may come only as an XKB event.
    static const char xkb[] = "XKEYBOARD";
    if (auto* r = xcb_query_extension_reply(c, xcb_query_extension(c, sizeof xkb - 1, xkb), nullptr)) {
        if (r->present)
            primeiroEventoXkb = r->first_event;
        std::free(r);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

GrabX11::~GrabX11()
{
    // Without the application the connection is gone, and with it every grab.
    if (!conexao || !qGuiApp)
        return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    // A copy of the keys, since soltar erases from registros while the loop runs.
    const auto ids = registros.keys();
    for (int id : ids)
        soltar(id);
}

// Finds which of Mod1..Mod5 carry Super, Alt and NumLock by looking up the key symbols of their
// keycodes. The first modifier found wins, and a mask left at 0 means the keyboard has none, which
// registrar must check.
GrabX11::Mascaras GrabX11::lerMascaras() const
{
    Mascaras m;
    auto* r = xcb_get_modifier_mapping_reply(conexao, xcb_get_modifier_mapping(conexao), nullptr);
    if (!r)
        return m;
    const Simbolos simbolos(xcb_key_symbols_alloc(conexao));
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(r);
    const int porMod = r->keycodes_per_modifier;
    // Mod1..Mod5 only: Shift, Lock and Control have fixed meanings.
    for (int mod = 3; mod < 8 && simbolos; ++mod) {
        // The reply is eight rows of porMod keycodes, padded with zeros. With porMod 4, Mod4 is
        // row 6: entries 24 to 27, bit 0x40.
        const quint16 bit = quint16(1u << mod);
        for (int k = 0; k < porMod; ++k) {
            const xcb_keycode_t kc = keycodes[mod * porMod + k];
            if (kc == 0)
                continue;
            for (int col = 0; col < 4; ++col) {
                const xcb_keysym_t s = xcb_key_symbols_get_keysym(simbolos.get(), kc, col);
                if (s == XK_Super_L && !m.super)
                    m.super = bit;
                else if (s == XK_Alt_L && !m.alt)
                    m.alt = bit;
                else if (s == XK_Num_Lock && !m.numLock)
                    m.numLock = bit;
            }
        }
    }
    std::free(r);
    return m;
}

bool GrabX11::registrar(int id, quint32 codigo, quint32 mods)
{
    // Must come before the new grabs: releasing the old record afterwards could undo a combination
    // both share. It also means that a false return leaves nothing held under this id.
    soltar(id);
    if (!conexao)
        return false;
    const QList<TeclasX11::Keysym> syms = TeclasX11::keysymsDoCodigo(codigo);
    if (syms.isEmpty())
        return false;

    const Mascaras m = lerMascaras();
    quint16 base = 0;
    if (mods & ctrl)
        base |= XCB_MOD_MASK_CONTROL;
    if (mods & shift)
        base |= XCB_MOD_MASK_SHIFT;
    if (mods & alt) {
        // Without a modifier for Alt the grab would be taken with fewer modifiers than asked,
        // catching a different combination; the same goes for Super below.
        if (!m.alt)
            return false;
        base |= m.alt;
    }
    if (mods & super) {
        if (!m.super)
            return false;
        base |= m.super;
    }

    QList<xcb_keycode_t> keycodes;
    {
        const Simbolos simbolos(xcb_key_symbols_alloc(conexao));
        if (!simbolos)
            return false;
        // The list ends with a zero keycode and belongs to the caller, who frees it; it may be
        // null when no key has the symbol.
        xcb_keycode_t* lista = xcb_key_symbols_get_keycode(simbolos.get(), syms.first());
        for (xcb_keycode_t* k = lista; k && *k; ++k)
            if (!keycodes.contains(*k))
                keycodes.append(*k);
        std::free(lista);
    }
    if (keycodes.isEmpty())
        return false;

    Registro reg;
    reg.travas = quint16(XCB_MOD_MASK_LOCK | m.numLock);
    // X matches a grab's modifiers exactly, so each lock state needs its own. Ctrl+Shift is 0x05;
    // with NumLock on 0x10 the grabs are 0x05, 0x07, 0x15 and 0x17.
    QList<quint16> variantes{0, XCB_MOD_MASK_LOCK};
    if (m.numLock)
        variantes << m.numLock << quint16(m.numLock | XCB_MOD_MASK_LOCK);

    struct Pedido {
        Chave chave;
        xcb_void_cookie_t cookie;
    };
    // All requests are sent before the first check waits for an answer, so the grabs do not cost a
    // round trip apiece.
    QList<Pedido> pedidos;
    for (xcb_keycode_t kc : keycodes) {
        reg.chaves.append({kc, base});
        for (quint16 v : variantes) {
            const quint16 mm = base | v;
            pedidos.append({{kc, mm}, xcb_grab_key_checked(conexao, 1, raiz, mm, kc, XCB_GRAB_MODE_ASYNC,
                                                           XCB_GRAB_MODE_ASYNC)});
        }
    }
    bool todas = true;
    for (const Pedido& p : pedidos) {
        // Null means the grab was granted. A refusal is typically another client already holding
        // the combination. The loop goes on after one, so that tomadas lists exactly what has to
        // be undone.
        if (xcb_generic_error_t* e = xcb_request_check(conexao, p.cookie)) {
            todas = false;
            std::free(e);
        } else {
            reg.tomadas.append(p.chave);
        }
    }
    if (!todas) {
        for (const Chave& c : std::as_const(reg.tomadas))
            xcb_ungrab_key(conexao, c.keycode, raiz, c.mods);
        sincronizar();
        return false;
    }
    registros.insert(id, reg);
    return true;
}

void GrabX11::sincronizar()
{
    // A round trip: once released here, the keys are free for whoever asks next, even on
    // another connection.
    std::free(xcb_get_input_focus_reply(conexao, xcb_get_input_focus(conexao), nullptr));
}

void GrabX11::soltar(int id)
{
    const auto it = registros.constFind(id);
    if (it == registros.cend())
        return;
    if (conexao) {
        for (const Chave& c : it->tomadas)
            xcb_ungrab_key(conexao, c.keycode, raiz, c.mods);
        sincronizar();
    }
    registros.erase(it);
}

bool GrabX11::nativeEventFilter(const QByteArray& tipo, void* mensagem, qintptr*)
{
    if (!conexao || tipo != "xcb_generic_event_t")
        return false;
    const auto* ev = static_cast<const xcb_generic_event_t*>(mensagem);
    // The top bit only marks events sent by another client with SendEvent; the rest is the event's
    // kind.
    const quint8 t = ev->response_type & 0x7f;

    if (t == XCB_KEY_PRESS) {
        const auto* k = reinterpret_cast<const xcb_key_press_event_t*>(ev);
        // Grabbed presses are reported on the root window; presses for other windows go on to Qt.
        if (k->event != raiz)
            return false;
        for (auto it = registros.cbegin(); it != registros.cend(); ++it) {
            // With travas 0x12, a state of 0x115 (a mouse button, NumLock, Ctrl and Shift) becomes
            // 0x15 and then 0x05, which equals the stored base.
            const Chave chave{k->detail, quint16(k->state & modificadores & ~it->travas)};
            if (it->chaves.contains(chave)) {
                // The callback may call registrar or soltar and change registros, so the id is
                // copied out first and the iterator is not used afterwards.
                const int id = it.key();
                if (aoApertar)
                    aoApertar(id);
                return true;
            }
        }
        return false;
    }
    if (t == XCB_MAPPING_NOTIFY) {
        const auto* n = reinterpret_cast<const xcb_mapping_notify_event_t*>(ev);
        if (n->request != XCB_MAPPING_POINTER)
            mapeamentoMudou();
        return false; // Qt keeps its own keyboard state from it too
    }
    if (primeiroEventoXkb != 0 && t == primeiroEventoXkb) {
        // XKB events share one response type; their kind is in the second byte, which the generic
        // struct calls pad0.
        const quint8 xkbTipo = ev->pad0;
        if (xkbTipo == xkbNovoTeclado || xkbTipo == xkbMapa)
            mapeamentoMudou();
        return false;
    }
    return false;
}

void GrabX11::mapeamentoMudou()
{
    // One change arrives as several notifications; re-grab once, after them.
    if (remapeando || registros.isEmpty())
        return;
    remapeando = true;
    // Passing this as context drops the call if the object is destroyed first. The flag is cleared
    // before the callback, so a change noticed during it can schedule another round.
    QTimer::singleShot(0, this, [this] {
        remapeando = false;
        if (aoMudarTeclado)
            aoMudarTeclado();
    });
}
