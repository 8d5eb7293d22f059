/*
 * Reads window state from the X server and runs xdotool, so that tests can check what the desktop
 * really shows. Property reads all go through `propriedade`: `cardinal` and `temEstado` interpret
 * its list, and `janelasDe` uses `cardinal` to match windows to a process. The tray lookup parses
 * xdotool's text output instead, and the screenshot goes through the capture code. Nothing is
 * cached between calls, so a test waiting for a change has to ask again.
 */
#include "tests/apoio/X11.h"

#include "nucleo/Tela.h"
#include "platform/CapturaX11.h"
#include "platform/X11.h"

#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QScreen>
#include <cstdlib>

namespace X11Teste {

xcb_connection_t* conexao()
{
    return X11::conexao();
}

xcb_window_t raiz()
{
    return X11::raiz(conexao());
}

QList<quint32> propriedade(xcb_window_t w, const char* nome, xcb_atom_t tipo)
{
    xcb_connection_t* c = conexao();
    QList<quint32> lista;
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, X11::atomo(c, nome), tipo, 0, 64), nullptr);
    // An absent property still gets a reply, with format 0, while a failed request gives null;
    // both leave the list empty. The length is in bytes, so 12 bytes make 3 values.
    if (r && r->format == 32)
        for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
            lista.append(static_cast<const quint32*>(xcb_get_property_value(r))[i]);
    std::free(r);
    return lista;
}

quint32 cardinal(xcb_window_t w, const char* nome, xcb_atom_t tipo)
{
    return propriedade(w, nome, tipo).value(0, 0);
}

bool temEstado(xcb_window_t w, const char* estado)
{
    return propriedade(w, "_NET_WM_STATE", XCB_ATOM_ATOM).contains(X11::atomo(conexao(), estado));
}

// `algumaSobreposta` is only ever set to true, so the caller must start it at false.
QList<xcb_window_t> janelasDe(qint64 pid, bool* algumaSobreposta)
{
    xcb_connection_t* c = conexao();
    QList<xcb_window_t> r;
    auto* arvore = xcb_query_tree_reply(c, xcb_query_tree(c, raiz()), nullptr);
    if (!arvore)
        return r;
    xcb_window_t* filhos = xcb_query_tree_children(arvore);
    for (int i = 0; i < xcb_query_tree_children_length(arvore); ++i) {
        auto* atr = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, filhos[i]), nullptr);
        // A window can be destroyed after the tree was read; it is then skipped.
        if (!atr)
            continue;
        const bool visivel = atr->map_state == XCB_MAP_STATE_VIEWABLE;
        const bool sobreposta = atr->override_redirect;
        std::free(atr);
        if (!visivel)
            continue;
        // Managed windows sit inside a window manager's frame: look one level down.
        QList<xcb_window_t> candidatas{filhos[i]};
        if (!sobreposta)
            if (auto* sub = xcb_query_tree_reply(c, xcb_query_tree(c, filhos[i]), nullptr)) {
                xcb_window_t* f = xcb_query_tree_children(sub);
                for (int k = 0; k < xcb_query_tree_children_length(sub); ++k)
                    candidatas << f[k];
                std::free(sub);
            }
        // The frame itself is tried first, then its children. Stopping at the first match yields
        // at most one window per top-level entry, even if a client and its child both carry the
        // pid.
        for (xcb_window_t w : candidatas)
            if (cardinal(w, "_NET_WM_PID", XCB_ATOM_CARDINAL) == quint32(pid)) {
                if (!sobreposta)
                    r << w;
                else if (algumaSobreposta)
                    *algumaSobreposta = true;
                break;
            }
    }
    std::free(arvore);
    return r;
}

QRect iconeNaBandeja(const QStringList& busca)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + busca);
    p.waitForFinished(10000);
    for (const QString& id : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        QProcess g;
        g.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        g.waitForFinished(10000);
        QMap<QString, int> v;
        // "WIDTH=22" is stored as WIDTH → 22; text that is not a number becomes 0.
        for (const QString& l : QString::fromUtf8(g.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            v.insert(l.section(u'=', 0, 0), l.section(u'=', 1).toInt());
        if (v.value(QStringLiteral("WIDTH")) == 22 && v.value(QStringLiteral("HEIGHT")) == 22)
            return {v.value(QStringLiteral("X")), v.value(QStringLiteral("Y")), 22, 22};
    }
    return {};
}

int xdotool(const QStringList& argumentos)
{
    // A negative result means that xdotool could not start (-2) or crashed (-1).
    return QProcess::execute(QStringLiteral("xdotool"), argumentos);
}

QImage fotografarTelas(const QString& arquivo)
{
    // Grows from a null rectangle to the bounding box of the screens: 1920×1080 at (0, 0) with
    // 1280×1024 at (1920, 0) gives 3200×1080.
    QRect todas;
    for (const QScreen* t : QGuiApplication::screens())
        todas |= Tela::areaEmPixels(t);
    QList<QImage> fotos;
    try {
        fotos = CapturaX11::capturar({todas});
    } catch (const CapturaX11::Falha& f) {
        qWarning("%s", f.what());
        return {};
    }
    if (fotos.size() != 1 || fotos[0].size() != todas.size())
        return {};
    // A failed save only warns, since the image itself is still good for the test's checks.
    if (!fotos[0].save(arquivo))
        qWarning("%s", qPrintable(arquivo));
    return fotos[0];
}

} // namespace X11Teste
