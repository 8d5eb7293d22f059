#include "platform/CapturaX11.h"

#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace CapturaX11 {
namespace {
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

QString recusada(const xcb_generic_error_t* e)
{
    return QStringLiteral("o servidor X recusou a captura (erro %1)").arg(e ? e->error_code : 0);
}

// A shared-memory area the server writes a grab into: no pixels through the socket.
struct Area {
    uchar* mem = nullptr;
    size_t tam = 0;
    int largura = 0; // pixels per line
    xcb_shm_seg_t seg = 0; // 0 once the connection it was attached to is gone
    bool emUso = false;    // a photo still shows these bytes
    // The server's own copy of the screen, taken at the capture; while set, the pixels are still to come
    // from it into `mem`.
    xcb_pixmap_t congelada = 0;
    xcb_pixmap_t fundo = 0; // made from it at the capture, dimmed at `alfaFundo`, until a window takes it
    int alfaFundo = -1;
    xcb_window_t janela = 0; // that shows the background, watched until it maps
};

// One connection for the program's life. Each photo has an area of its own, given back with the photo:
// nothing is kept between captures.
struct Servidor {
    std::mutex m;
    xcb_connection_t* c = nullptr;
    int tela = 0;
    bool comShm = false;
    xcb_render_pictformat_t formato = 0; // RENDER's format of the root visual; 0 without RENDER
    std::vector<std::unique_ptr<Area>> areas;

    // Under the lock.
    void conectar()
    {
        if (c && !xcb_connection_has_error(c))
            return;
        if (c) {
            // The server went away: areas still shown by photos stay mapped until those go.
            for (auto& a : areas)
                a->seg = 0;
            aparar();
            xcb_disconnect(c);
        }
        c = xcb_connect(nullptr, &tela);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            c = nullptr;
            throw Falha("sem conexão com o servidor X");
        }
        comShm = false;
        formato = formatoRender();
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
        if (!ext || !ext->present)
            return;
        xcb_shm_query_version_reply_t* v = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
        comShm = v != nullptr;
        std::free(v);
    }

    xcb_render_pictformat_t formatoRender()
    {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_render_id);
        xcb_screen_t* raiz = telaRaiz(c, tela);
        if (!ext || !ext->present || !raiz)
            return 0;
        xcb_render_query_pict_formats_reply_t* r =
            xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr);
        if (!r)
            return 0;
        xcb_render_pictformat_t f = 0;
        for (auto t = xcb_render_query_pict_formats_screens_iterator(r); t.rem && !f; xcb_render_pictscreen_next(&t))
            for (auto d = xcb_render_pictscreen_depths_iterator(t.data); d.rem && !f; xcb_render_pictdepth_next(&d))
                for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem; xcb_render_pictvisual_next(&v))
                    if (v.data->visual == raiz->root_visual) {
                        f = v.data->format;
                        break;
                    }
        std::free(r);
        return f;
    }

    // Under the lock: a new area of `tam` bytes attached to the server, in use; nothing when none can
    // be made.
    Area* tomar(size_t tam)
    {
        const int id = shmget(IPC_PRIVATE, tam, IPC_CREAT | 0600);
        if (id < 0)
            return nullptr;
        void* p = shmat(id, nullptr, 0);
        if (p == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return nullptr;
        }
        auto a = std::make_unique<Area>();
        a->mem = static_cast<uchar*>(p);
        a->tam = tam;
        a->seg = xcb_generate_id(c);
        xcb_generic_error_t* e = xcb_request_check(c, xcb_shm_attach_checked(c, a->seg, quint32(id), 0));
        // Attached or refused, the segment goes away once the last one detaches.
        shmctl(id, IPC_RMID, nullptr);
        if (e) {
            // The server cannot reach our memory (another machine, say): the socket it is.
            std::free(e);
            shmdt(a->mem);
            comShm = false;
            return nullptr;
        }
        a->emUso = true;
        areas.push_back(std::move(a));
        return areas.back().get();
    }

    // Under the lock: areas no photo uses go back to the system.
    void aparar()
    {
        for (auto it = areas.begin(); it != areas.end();) {
            Area& a = **it;
            if (a.emUso) {
                ++it;
                continue;
            }
            if (a.congelada && a.seg && c)
                xcb_free_pixmap(c, a.congelada);
            if (a.fundo && a.seg && c)
                xcb_free_pixmap(c, a.fundo);
            if (a.seg && c)
                xcb_shm_detach(c, a.seg);
            shmdt(a.mem);
            it = areas.erase(it);
        }
        if (c)
            xcb_flush(c);
    }

    void soltar(Area* a)
    {
        std::lock_guard trava(m);
        a->emUso = false;
        aparar();
    }
};

// Never destroyed: a photo may outlive everything else at exit.
Servidor& servidor()
{
    static Servidor* s = new Servidor;
    return *s;
}

void soltarArea(void* a)
{
    servidor().soltar(static_cast<Area*>(a));
}

// Under the lock: `px` (w×h) under black at `alfa`.
void escurecer(Servidor& s, xcb_pixmap_t px, quint16 w, quint16 h, int alfa)
{
    const xcb_render_picture_t pic = xcb_generate_id(s.c);
    xcb_render_create_picture(s.c, pic, px, s.formato, 0, nullptr);
    const xcb_render_color_t preto{0, 0, 0, quint16(std::clamp(alfa, 0, 255) * 257)};
    const xcb_rectangle_t tudo{0, 0, w, h};
    xcb_render_fill_rectangles(s.c, XCB_RENDER_PICT_OP_OVER, pic, preto, 1, &tudo);
    xcb_render_free_picture(s.c, pic);
}

// Under the lock: a new pixmap of the area's picture (its frozen screen, or else its own bytes) dimmed at
// `alfa`, all made by the server.
xcb_pixmap_t escurecida(Servidor& s, xcb_screen_t* raiz, const Area& a, quint16 w, quint16 h, int alfa)
{
    const xcb_pixmap_t px = xcb_generate_id(s.c);
    xcb_create_pixmap(s.c, raiz->root_depth, px, raiz->root, w, h);
    // No exposure events for the copy: nothing reads them.
    const quint32 semExposicoes = 0;
    const xcb_gcontext_t gc = xcb_generate_id(s.c);
    xcb_create_gc(s.c, gc, px, XCB_GC_GRAPHICS_EXPOSURES, &semExposicoes);
    if (a.congelada)
        xcb_copy_area(s.c, a.congelada, px, gc, 0, 0, 0, 0, w, h);
    else
        xcb_shm_put_image(s.c, px, gc, w, h, 0, 0, w, h, 0, 0, raiz->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, a.seg,
                          0);
    escurecer(s, px, w, h, alfa);
    xcb_free_gc(s.c, gc);
    return px;
}

// Under the lock. Nothing when the areas cannot be had; throws when the server refuses. With `fundo`
// the server only copies each area into a pixmap of its own, and from it into another dimmed at `fundo`;
// the photos stay black until `completar`.
QList<QImage> pelaMemoria(Servidor& s, xcb_screen_t* raiz, const QList<QRect>& areas, std::optional<int> fundo)
{
    const bool depois = fundo.has_value();
    std::vector<Area*> usadas;
    auto devolver = [&] {
        for (Area* u : usadas)
            u->emUso = false;
        s.aparar();
    };
    for (const QRect& a : areas) {
        Area* m = s.tomar(size_t(a.width()) * size_t(a.height()) * 4);
        if (!m) {
            devolver();
            return {};
        }
        m->largura = a.width();
        usadas.push_back(m);
    }
    QString erro;
    if (depois) {
        // Windows above the root are part of what the screen shows; no exposure events, which nothing reads.
        const quint32 valores[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
        const xcb_gcontext_t gc = xcb_generate_id(s.c);
        xcb_create_gc(s.c, gc, raiz->root, XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, valores);
        QList<xcb_void_cookie_t> pedidos;
        for (qsizetype i = 0; i < areas.size(); ++i) {
            const QRect& a = areas[i];
            const xcb_pixmap_t px = xcb_generate_id(s.c);
            pedidos.append(xcb_create_pixmap_checked(s.c, raiz->root_depth, px, raiz->root, quint16(a.width()),
                                                     quint16(a.height())));
            pedidos.append(xcb_copy_area_checked(s.c, raiz->root, px, gc, qint16(a.x()), qint16(a.y()), 0, 0,
                                                 quint16(a.width()), quint16(a.height())));
            usadas[i]->congelada = px;
        }
        xcb_free_gc(s.c, gc);
        // Known to the server once the frozen copies are: the background is made while the caller
        // builds its windows.
        xcb_generic_error_t* e = nullptr;
        for (const xcb_void_cookie_t& p : pedidos)
            if (xcb_generic_error_t* erroAqui = xcb_request_check(s.c, p)) {
                if (e)
                    std::free(erroAqui);
                else
                    e = erroAqui;
            }
        if (e) {
            erro = recusada(e);
            std::free(e);
        } else if (s.formato) {
            for (qsizetype i = 0; i < areas.size(); ++i) {
                usadas[i]->fundo = escurecida(s, raiz, *usadas[i], quint16(areas[i].width()),
                                              quint16(areas[i].height()), *fundo);
                usadas[i]->alfaFundo = *fundo;
            }
            xcb_flush(s.c);
        }
    } else {
        // Every request goes out before the first reply is read: the server works while we wait.
        QList<xcb_shm_get_image_cookie_t> pedidos;
        for (qsizetype i = 0; i < areas.size(); ++i) {
            const QRect& a = areas[i];
            pedidos.append(xcb_shm_get_image(s.c, raiz->root, qint16(a.x()), qint16(a.y()), quint16(a.width()),
                                             quint16(a.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, usadas[i]->seg, 0));
        }
        for (qsizetype i = 0; i < pedidos.size(); ++i) {
            xcb_generic_error_t* e = nullptr;
            xcb_shm_get_image_reply_t* r = xcb_shm_get_image_reply(s.c, pedidos[i], &e);
            if (!r && erro.isEmpty())
                erro = recusada(e);
            else if (r && r->size < usadas[i]->tam && erro.isEmpty())
                erro = QStringLiteral("captura incompleta");
            std::free(r);
            std::free(e);
        }
    }
    if (!erro.isEmpty()) {
        devolver();
        throw Falha(erro.toStdString());
    }
    QList<QImage> fotos;
    for (qsizetype i = 0; i < areas.size(); ++i) {
        const QRect& a = areas[i];
        fotos.append(QImage(usadas[i]->mem, a.width(), a.height(), a.width() * 4, QImage::Format_RGB32,
                            soltarArea, usadas[i]));
    }
    return fotos;
}

QList<QImage> peloSocket(xcb_connection_t* c, xcb_screen_t* raiz, const QList<QRect>& areas)
{
    QList<xcb_get_image_cookie_t> pedidos;
    for (const QRect& a : areas)
        pedidos.append(xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, raiz->root, qint16(a.x()), qint16(a.y()),
                                     quint16(a.width()), quint16(a.height()), ~0u));
    QList<QImage> fotos;
    QString erro;
    for (int i = 0; i < pedidos.size(); ++i) {
        xcb_generic_error_t* e = nullptr;
        xcb_get_image_reply_t* r = xcb_get_image_reply(c, pedidos[i], &e);
        if (!r) {
            if (erro.isEmpty())
                erro = recusada(e);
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
} // namespace

bool fundoEscurecido(quint32 janela, const QImage& foto, int alfa)
{
    Servidor& s = servidor();
    std::lock_guard trava(s.m);
    if (!s.c || xcb_connection_has_error(s.c) || !s.formato || foto.isNull())
        return false;
    Area* area = nullptr;
    for (const auto& a : s.areas)
        if (a->seg && a->emUso && a->mem == foto.constBits())
            area = a.get();
    const size_t tam = size_t(foto.width()) * size_t(foto.height()) * 4;
    if (!area || area->tam != tam || foto.bytesPerLine() != foto.width() * 4)
        return false;
    xcb_screen_t* raiz = telaRaiz(s.c, s.tela);
    const quint16 w = quint16(foto.width()), h = quint16(foto.height());
    xcb_pixmap_t px = 0;
    if (area->fundo && area->alfaFundo == alfa) {
        px = area->fundo; // made at the capture
        area->fundo = 0;
    } else {
        px = escurecida(s, raiz, *area, w, h, alfa);
    }
    // The pixels are brought in once the window is on screen (`completar`), not before: the server
    // serves one request at a time.
    const quint32 valores[] = {px, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    const xcb_void_cookie_t mudou = xcb_change_window_attributes_checked(
        s.c, janela, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, valores);
    area->janela = area->congelada ? janela : 0;
    xcb_free_pixmap(s.c, px); // the window keeps it while it is the background
    // Done before the caller maps the window on a connection of its own.
    xcb_generic_error_t* e = xcb_request_check(s.c, mudou);
    std::free(e);
    return e == nullptr;
}

void semFundo(quint32 janela)
{
    Servidor& s = servidor();
    std::lock_guard trava(s.m);
    if (!s.c || xcb_connection_has_error(s.c))
        return;
    const quint32 nenhum = XCB_BACK_PIXMAP_NONE;
    xcb_change_window_attributes(s.c, janela, XCB_CW_BACK_PIXMAP, &nenhum);
    xcb_flush(s.c);
}

namespace {
// Under the lock: until the windows showing these areas' backgrounds are mapped (a quarter of a second
// at most); then they are not watched any more.
void esperarMapas(Servidor& s, const QList<Area*>& areas)
{
    QList<xcb_window_t> faltam;
    for (Area* a : areas)
        if (a->janela)
            faltam.append(a->janela);
    QElapsedTimer relogio;
    relogio.start();
    while (!faltam.isEmpty() && !xcb_connection_has_error(s.c)) {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(s.c)) {
            if ((ev->response_type & 0x7F) == XCB_MAP_NOTIFY)
                faltam.removeAll(reinterpret_cast<xcb_map_notify_event_t*>(ev)->window);
            std::free(ev);
        }
        const qint64 resta = 250 - relogio.elapsed();
        if (faltam.isEmpty() || resta <= 0)
            break;
        pollfd fd{xcb_get_file_descriptor(s.c), POLLIN, 0};
        poll(&fd, 1, int(resta));
    }
    const quint32 nada = 0;
    for (Area* a : areas) {
        if (a->janela)
            xcb_change_window_attributes(s.c, a->janela, XCB_CW_EVENT_MASK, &nada);
        a->janela = 0;
    }
}
} // namespace

void completar(const QList<QImage>& fotos)
{
    Servidor& s = servidor();
    std::lock_guard trava(s.m);
    QList<Area*> pendentes;
    for (const QImage& f : fotos)
        for (const auto& a : s.areas)
            if (a->congelada && a->emUso && !f.isNull() && a->mem == f.constBits() && !pendentes.contains(a.get()))
                pendentes.append(a.get());
    if (pendentes.isEmpty())
        return;
    const bool vivo = s.c && !xcb_connection_has_error(s.c);
    if (vivo)
        esperarMapas(s, pendentes);
    // In bands, one round trip each: between them the server serves the others, the window manager
    // mapping our windows among them. The first refusal ends the reading: the capture has failed.
    constexpr int banda = 96;
    QString erro;
    for (Area* a : std::as_const(pendentes)) {
        if (!erro.isEmpty())
            break;
        if (!vivo || !a->seg || xcb_connection_has_error(s.c)) {
            // The frozen screen went with the connection.
            erro = QStringLiteral("sem conexão com o servidor X");
            break;
        }
        const int altura = int(a->tam / 4 / size_t(a->largura));
        for (int y = 0; y < altura && erro.isEmpty(); y += banda) {
            const int h = std::min(banda, altura - y);
            if (antesDaBanda)
                antesDaBanda(a->congelada, y);
            xcb_generic_error_t* e = nullptr;
            xcb_shm_get_image_reply_t* r = xcb_shm_get_image_reply(
                s.c,
                xcb_shm_get_image(s.c, a->congelada, 0, qint16(y), quint16(a->largura), quint16(h), ~0u,
                                  XCB_IMAGE_FORMAT_Z_PIXMAP, a->seg, quint32(y) * quint32(a->largura) * 4),
                &e);
            if (!r)
                erro = xcb_connection_has_error(s.c) ? QStringLiteral("sem conexão com o servidor X") : recusada(e);
            else if (r->size < quint32(h) * quint32(a->largura) * 4)
                erro = QStringLiteral("captura incompleta");
            std::free(r);
            std::free(e);
        }
    }
    for (Area* a : std::as_const(pendentes)) {
        if (vivo && a->seg)
            xcb_free_pixmap(s.c, a->congelada);
        a->congelada = 0;
    }
    if (vivo)
        xcb_flush(s.c);
    if (!erro.isEmpty())
        throw Falha(erro.toStdString());
}

QList<QImage> capturar(const QList<QRect>& areas, std::optional<int> congelarComFundo)
{
    Servidor& s = servidor();
    std::lock_guard trava(s.m);
    s.conectar();
    xcb_screen_t* raiz = telaRaiz(s.c, s.tela);
    if (!raiz)
        throw Falha("tela X não encontrada");
    if (!formatoNativo(s.c, raiz))
        throw Falha("formato de pixel do servidor X não suportado");
    if (s.comShm && !std::getenv("RETRATITO_SEM_SHM")) {
        QList<QImage> fotos = pelaMemoria(s, raiz, areas, congelarComFundo);
        if (fotos.size() == areas.size())
            return fotos;
    }
    return peloSocket(s.c, raiz, areas);
}
} // namespace CapturaX11
