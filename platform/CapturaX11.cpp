#include "platform/CapturaX11.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace CapturaX11 {
namespace {
struct Conexao {
    xcb_connection_t* c = nullptr;
    int tela = 0;
    Conexao()
    {
        c = xcb_connect(nullptr, &tela);
        if (!c || xcb_connection_has_error(c))
            throw Falha("sem conexão com o servidor X");
    }
    ~Conexao() { if (c) xcb_disconnect(c); }
};

xcb_screen_t* telaRaiz(xcb_connection_t* c, int n)
{
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (; it.rem; --n, xcb_screen_next(&it))
        if (n == 0)
            return it.data;
    return nullptr;
}

// The root visual's masks decide whether the bytes are already B,G,R,X.
bool formatoNativo(xcb_connection_t* c, xcb_screen_t* raiz)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    bool bpp32 = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == raiz->root_depth)
            bpp32 = f.data->bits_per_pixel == 32;
    if (!bpp32)
        return false;
    for (auto d = xcb_screen_allowed_depths_iterator(raiz); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == raiz->root_visual)
                return v.data->red_mask == 0xFF0000 && v.data->green_mask == 0x00FF00
                    && v.data->blue_mask == 0x0000FF;
    return false;
}
} // namespace

QList<QImage> capturar(const QList<QRect>& areas)
{
    Conexao con;
    xcb_screen_t* raiz = telaRaiz(con.c, con.tela);
    if (!raiz)
        throw Falha("tela X não encontrada");
    if (!formatoNativo(con.c, raiz))
        throw Falha("formato de pixel do servidor X não suportado");

    // All requests go out before the first reply is read: the server works while we wait.
    QList<xcb_get_image_cookie_t> pedidos;
    for (const QRect& a : areas)
        pedidos.append(xcb_get_image(con.c, XCB_IMAGE_FORMAT_Z_PIXMAP, raiz->root, qint16(a.x()),
                                     qint16(a.y()), quint16(a.width()), quint16(a.height()), ~0u));
    QList<QImage> fotos;
    QString erro;
    for (int i = 0; i < pedidos.size(); ++i) {
        xcb_generic_error_t* e = nullptr;
        xcb_get_image_reply_t* r = xcb_get_image_reply(con.c, pedidos[i], &e);
        if (!r) {
            if (erro.isEmpty())
                erro = QStringLiteral("o servidor X recusou a captura (erro %1)").arg(e ? e->error_code : 0);
            std::free(e);
            continue;
        }
        const QRect& a = areas[i];
        const int bytes = xcb_get_image_data_length(r);
        if (bytes < a.width() * a.height() * 4) {
            std::free(r);
            if (erro.isEmpty())
                erro = QStringLiteral("captura incompleta");
            continue;
        }
        // The image keeps the reply's memory: no copy of a 5K screen.
        fotos.append(QImage(xcb_get_image_data(r), a.width(), a.height(), a.width() * 4,
                            QImage::Format_RGB32, [](void* p) { std::free(p); }, r));
    }
    if (!erro.isEmpty())
        throw Falha(erro.toStdString());
    return fotos;
}
} // namespace CapturaX11
