/*
 * Translates between key codes and X11 key symbols through one constant table, scanned row by row
 * in both directions. codigoDoKeycode() first asks the server's keyboard mapping for the symbol of
 * a physical key and then takes the same path as codigoDoKeysym().
 */
#include "platform/TeclasX11.h"
#include "platform/X11.h"

#include <QGuiApplication>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <utility>

namespace TeclasX11 {
namespace {
// Slots not given stay 0, which is X's "no symbol" and marks them as unused.
struct Linha {
    quint32 codigo;
    Keysym syms[3];
};

// Lower-case letters: the level-0 symbol of a letter key.
constexpr Linha tabela[] = {
    {0, {XK_a}}, {11, {XK_b}}, {8, {XK_c}}, {2, {XK_d}}, {14, {XK_e}}, {3, {XK_f}},
    {5, {XK_g}}, {4, {XK_h}}, {34, {XK_i}}, {38, {XK_j}}, {40, {XK_k}}, {37, {XK_l}},
    {46, {XK_m}}, {45, {XK_n}}, {31, {XK_o}}, {35, {XK_p}}, {12, {XK_q}}, {15, {XK_r}},
    {1, {XK_s}}, {17, {XK_t}}, {32, {XK_u}}, {9, {XK_v}}, {13, {XK_w}}, {7, {XK_x}},
    {16, {XK_y}}, {6, {XK_z}}, {29, {XK_0}}, {18, {XK_1}}, {19, {XK_2}}, {20, {XK_3}},
    {21, {XK_4}}, {23, {XK_5}}, {22, {XK_6}}, {26, {XK_7}}, {28, {XK_8}}, {25, {XK_9}},
    {27, {XK_minus}}, {24, {XK_equal}}, {43, {XK_comma}}, {47, {XK_period}},
    {44, {XK_slash}}, {41, {XK_semicolon}}, {39, {XK_apostrophe}}, {33, {XK_bracketleft}},
    {30, {XK_bracketright}}, {42, {XK_backslash}}, {50, {XK_grave}}, {49, {XK_space}},
    {36, {XK_Return}}, {76, {XK_KP_Enter}}, {48, {XK_Tab}}, {51, {XK_BackSpace}},
    {117, {XK_Delete}}, {53, {XK_Escape}}, {115, {XK_Home}}, {119, {XK_End}},
    {116, {XK_Prior}}, {121, {XK_Next}}, {123, {XK_Left}}, {124, {XK_Right}},
    {126, {XK_Up}}, {125, {XK_Down}}, {114, {XK_Insert}},
    {122, {XK_F1}}, {120, {XK_F2}}, {99, {XK_F3}}, {118, {XK_F4}}, {96, {XK_F5}},
    {97, {XK_F6}}, {98, {XK_F7}}, {100, {XK_F8}}, {101, {XK_F9}}, {109, {XK_F10}},
    {103, {XK_F11}}, {111, {XK_F12}}, {105, {XK_Print, XK_Sys_Req}}, {107, {XK_F14}},
    {113, {XK_F15}}, {106, {XK_F16}}, {64, {XK_F17}}, {79, {XK_F18}}, {80, {XK_F19}},
    {90, {XK_F20}}, {57, {XK_Caps_Lock}}, {55, {XK_Control_L}}, {54, {XK_Control_R}},
    {56, {XK_Shift_L}}, {60, {XK_Shift_R}}, {58, {XK_Alt_L, XK_Meta_L}},
    {61, {XK_Alt_R, XK_Meta_R, XK_ISO_Level3_Shift}}, {59, {XK_Super_L, XK_Hyper_L}},
    {62, {XK_Super_R, XK_Hyper_R}},
};
} // namespace

// Code 105 gives XK_Print and then XK_Sys_Req; a code without a row gives an empty list.
QList<Keysym> keysymsDoCodigo(quint32 codigo)
{
    QList<Keysym> r;
    for (const Linha& l : tabela)
        if (l.codigo == codigo)
            for (Keysym s : l.syms)
                if (s != 0)
                    r.append(s);
    return r;
}

std::optional<quint32> codigoDoKeysym(Keysym sym)
{
    // Without this test 0 would match the unused slots of the first row and come back as that
    // row's code, the one for the letter a.
    if (sym == 0)
        return std::nullopt;
    for (const Linha& l : tabela)
        for (Keysym s : l.syms)
            if (s == sym)
                return l.codigo;
    return std::nullopt;
}

std::optional<quint32> codigoDoKeycode(quint32 keycode)
{
    xcb_connection_t* c = X11::conexao();
    // An X keycode has 8 bits: 294 would be cut to 38 by the cast below and name a different key.
    if (!c || keycode == 0 || keycode > 255)
        return std::nullopt;
    // The mapping is loaded anew on each call, so a changed keyboard layout is picked up.
    xcb_key_symbols_t* simbolos = xcb_key_symbols_alloc(c);
    if (!simbolos)
        return std::nullopt;
    const xcb_keysym_t sym = xcb_key_symbols_get_keysym(simbolos, xcb_keycode_t(keycode), 0);
    xcb_key_symbols_free(simbolos);
    // A keycode with no symbol arrives as 0 and ends as nothing.
    return codigoDoKeysym(sym);
}
} // namespace TeclasX11
