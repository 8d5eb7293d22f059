// From a shortcut press to the editor on every screen, as another X client sees it, beside the raw grab of
// the same screens in the same run; and where the time goes inside the program.
//
// The observer runs on a thread with its own X connection: it presses the shortcut through XTest and polls
// small patches of each monitor until every patch shows the dimmed photo of what was there. Inside the
// program, QApplication::notify marks each step of opening the editor.
#include "app/App.h"
#include "nucleo/Atalhos.h"
#include "nucleo/Tela.h"
#include "bench/comum.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {
using Relogio = std::chrono::steady_clock;
double ms(Relogio::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Size of the per-screen arrays. The observer still waits for monitors beyond this number, but
// they get no figures of their own.
constexpr int maxTelas = 4;

// The steps inside the program, each the first time it is seen in a capture.
struct Etapas {
    // The last value is the count, used as array size and loop bound. The labels printed at the
    // end of main follow this order.
    enum { acao, foto, construido, total };
    Relogio::time_point inicio;
    Relogio::time_point quando[total];
    bool visto[total] = {};
    // Per screen: window exposed (mapped), view painted, exposure handled (the buffer flushed to the server).
    Relogio::time_point mapeada[maxTelas], pintada[maxTelas], enviada[maxTelas];
    // A time is meaningful only while its flag is set, so readers test the flag first.
    bool viuMapa[maxTelas] = {}, viuPintura[maxTelas] = {}, viuEnvio[maxTelas] = {};

    // Clearing the action's flag also makes notify stop recording until the shortcut fires again.
    void recomecar() { *this = Etapas{}; }
    void marcar(int etapa)
    {
        if (!visto[etapa]) {
            visto[etapa] = true;
            quando[etapa] = Relogio::now();
        }
    }
};

App* aplicativo = nullptr;
// The observer's thread does not touch this; its own times go back to main through the references
// given to medir.
Etapas etapas;

// Finds the screen index of a capture window given either the widget or its QWindow, since Expose
// goes to the QWindow while a painted view leads to the widget. Gives -1 when no capture is open
// or the index would not fit the arrays.
int telaDaJanela(QObject* o)
{
    if (!aplicativo || !aplicativo->controlador)
        return -1;
    const auto& js = aplicativo->controlador->janelas;
    for (int i = 0; i < js.size() && i < maxTelas; ++i)
        if (js[i] == o || js[i]->windowHandle() == o)
            return i;
    return -1;
}

class Aplicacao : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* o, QEvent* e) override
    {
        // Until the shortcut's action has been marked, events pass straight through, so window
        // activity before it is not taken for a step.
        if (!etapas.visto[Etapas::acao])
            return QApplication::notify(o, e);
        int tela = -1;
        switch (e->type()) {
        case QEvent::ChildAdded: // the photos are in: the views are being built into the windows
            if (qobject_cast<JanelaCaptura*>(o))
                etapas.marcar(Etapas::foto);
            break;
        case QEvent::Show: // every view built, every window's background with the server: mapping starts
            if (qobject_cast<JanelaCaptura*>(o))
                etapas.marcar(Etapas::construido);
            break;
        case QEvent::Expose:
            // Expose is also sent when a window stops being visible, hence the isExposed test.
            tela = qobject_cast<QWindow*>(o) && static_cast<QWindow*>(o)->isExposed() ? telaDaJanela(o) : -1;
            if (tela >= 0 && !etapas.viuMapa[tela]) {
                etapas.viuMapa[tela] = true;
                etapas.mapeada[tela] = Relogio::now();
            } else {
                // Dropping the index here leaves it valid only for a window's first exposure, the
                // one whose end is stamped after delivery.
                tela = -1;
            }
            break;
        default:
            break;
        }
        // Steps that mark a beginning are stamped before this delivery, and those that mark
        // finished work after it.
        const bool r = QApplication::notify(o, e);
        if (e->type() == QEvent::Paint && qobject_cast<VistaCaptura*>(o)) {
            const int t = telaDaJanela(static_cast<QWidget*>(o)->window());
            if (t >= 0 && !etapas.viuPintura[t]) {
                etapas.viuPintura[t] = true;
                etapas.pintada[t] = Relogio::now();
            }
        }
        // A window's exposure is painted and flushed before its handler returns.
        if (tela >= 0 && !etapas.viuEnvio[tela]) {
            etapas.viuEnvio[tela] = true;
            etapas.enviada[tela] = Relogio::now();
        }
        return r;
    }
};

// Qt's source-over of an opaque black at alpha 130 on a 32-bit pixel: each channel times 125/255.
quint8 escurecido(quint8 c)
{
    // Division by 255 done with shifts and rounding. For 200: t is 25000, plus 97 plus 128 is
    // 25225, and shifted right by 8 that gives 98.
    quint32 t = c * 125u;
    return quint8((t + (t >> 8) + 0x80) >> 8);
}

// The outside observer: presses the shortcut and watches patches of each monitor.
struct Observador {
    // Declared first because the members below are initialised from this connection, in order of
    // declaration.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* raiz = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_key_symbols_t* simbolos = xcb_key_symbols_alloc(c);
    QList<QRect> monitores;
    // Side of a patch in pixels: 6 by 6 at 4 bytes each is 144 bytes, cheap enough to fetch over
    // and over.
    static constexpr int lado = 6;
    // Patches away from the hint at the top of each screen.
    QList<QList<QPoint>> pontos;

    explicit Observador(const QList<QRect>& m) : monitores(m)
    {
        // On a 1920x1080 monitor at the origin the patches start at (384, 648), (1536, 540), (960,
        // 1040) and (1900, 1060). Being spread out, they do not all match while part of the window
        // is still undrawn.
        for (const QRect& r : m) {
            pontos.append({r.topLeft() + QPoint(r.width() / 5, r.height() * 3 / 5),
                           r.topLeft() + QPoint(r.width() * 4 / 5, r.height() / 2),
                           r.topLeft() + QPoint(r.width() / 2, r.height() - 40),
                           r.topLeft() + QPoint(r.width() - 20, r.height() - 20)});
        }
    }
    ~Observador()
    {
        // The symbol table was allocated on the connection, so it goes before the connection is
        // closed.
        xcb_key_symbols_free(simbolos);
        xcb_disconnect(c);
    }

    // A detailed, never-black picture as the desktop, different on each monitor.
    void pintarRaiz()
    {
        const int w = raiz->width_in_pixels, h = raiz->height_in_pixels;
        xcb_pixmap_t px = xcb_generate_id(c);
        xcb_create_pixmap(c, raiz->root_depth, px, raiz->root, quint16(w), quint16(h));
        xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, px, 0, nullptr);
        // The picture is sent in strips to bound the size of each request; at 1920 pixels wide a
        // full strip is 491520 bytes.
        const int faixa = 64;
        QList<quint32> linhas(w * faixa);
        for (int y0 = 0; y0 < h; y0 += faixa) {
            const int n = std::min(faixa, h - y0);
            for (int y = y0; y < y0 + n; ++y)
                for (int x = 0; x < w; ++x) {
                    // 0 in the left half of the desktop and 1 in the right half, which picks the
                    // blue level. No channel falls below 60: black would look the same after
                    // dimming, whereas 60 becomes 29 and the change is visible.
                    const int m = x * 2 / w;
                    const quint32 r = 60 + ((x * 3 + y) % 190), g = 60 + ((x ^ y) & 127), b = m ? 220 : 80;
                    linhas[(y - y0) * w + x] = (r << 16) | (g << 8) | b;
                }
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, px, gc, quint16(w), quint16(n), 0, qint16(y0), 0,
                          raiz->root_depth, quint32(w * n * 4), reinterpret_cast<const quint8*>(linhas.constData()));
        }
        const quint32 valor = px;
        xcb_change_window_attributes(c, raiz->root, XCB_CW_BACK_PIXMAP, &valor);
        // A zero width and height clear up to the window's edges, which repaints the root with its
        // new background.
        xcb_clear_area(c, 0, raiz->root, 0, 0, 0, 0);
        xcb_free_gc(c, gc);
        // The server keeps the contents for as long as the root's background uses them, so the id
        // can be released at once.
        xcb_free_pixmap(c, px);
        // Waiting for a reply forces a round trip: the requests above have been processed by the
        // time it returns.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    // Only sends the requests and leaves the replies to ler, so the patches of a monitor share one
    // round trip instead of costing one each.
    QList<xcb_get_image_cookie_t> pedir(int m)
    {
        QList<xcb_get_image_cookie_t> ps;
        for (const QPoint& p : pontos[m])
            ps.append(xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, raiz->root, qint16(p.x()), qint16(p.y()), lado,
                                    lado, ~0u));
        return ps;
    }
    QList<QByteArray> ler(const QList<xcb_get_image_cookie_t>& ps)
    {
        QList<QByteArray> r;
        for (auto p : ps) {
            xcb_get_image_reply_t* i = xcb_get_image_reply(c, p, nullptr);
            // A failed request becomes an empty array, which mostraEditor rejects against a patch
            // that had been read before.
            r.append(i ? QByteArray(reinterpret_cast<const char*>(xcb_get_image_data(i)), lado * lado * 4)
                       : QByteArray());
            std::free(i);
        }
        return r;
    }
    // True when each colour byte is within 2 of the dimmed value of what was there before. A byte
    // that was 200 must now lie between 96 and 100.
    static bool mostraEditor(const QList<QByteArray>& antes, const QList<QByteArray>& agora)
    {
        for (qsizetype k = 0; k < antes.size(); ++k) {
            if (agora[k].size() != antes[k].size())
                return false;
            for (qsizetype i = 0; i < antes[k].size(); ++i) {
                // The fourth byte of each pixel carries no colour, so it is not compared.
                if (i % 4 == 3)
                    continue;
                const int d = int(quint8(agora[k][i])) - escurecido(quint8(antes[k][i]));
                if (d < -2 || d > 2)
                    return false;
            }
        }
        return true;
    }

    // Takes the first key that produces the symbol, or 0 when the keyboard has none. The list
    // belongs to the caller and is freed here.
    xcb_keycode_t codigo(xcb_keysym_t k)
    {
        xcb_keycode_t* cs = xcb_key_symbols_get_keycode(simbolos, k);
        const xcb_keycode_t r = cs ? cs[0] : 0;
        std::free(cs);
        return r;
    }

    // Presses Super+Shift+X and waits until every monitor shows the editor (or 5 s). The time of the
    // press and of each monitor seen go to `pressao` and `vistas`; false on a time-out.
    bool medir(Relogio::time_point& pressao, QList<Relogio::time_point>& vistas)
    {
        // The reference patches must be read before the press, while the plain desktop is still
        // showing.
        QList<QList<QByteArray>> antes;
        for (int m = 0; m < monitores.size(); ++m)
            antes.append(ler(pedir(m)));
        vistas = QList<Relogio::time_point>(monitores.size());
        QList<bool> feito(monitores.size(), false);
        const xcb_keycode_t ks[] = {codigo(XK_Super_L), codigo(XK_Shift_L), codigo(XK_x)};
        // Taken before the events are sent, so every measured time includes their trip to the
        // server.
        pressao = Relogio::now();
        for (auto k : ks)
            xcb_test_fake_input(c, XCB_KEY_PRESS, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // Releases in the reverse order of the presses, so the modifiers are still held when the
        // letter goes up.
        for (int i = 2; i >= 0; --i)
            xcb_test_fake_input(c, XCB_KEY_RELEASE, ks[i], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // The fake key events may still sit in the local buffer; without the flush they could wait
        // there while the clock is running.
        xcb_flush(c);
        int faltam = int(monitores.size());
        while (faltam > 0) {
            if (Relogio::now() - pressao > std::chrono::seconds(5))
                return false;
            // Requests for all unfinished monitors go out before any reply is read, so reading one
            // monitor does not delay asking about the next.
            QList<QList<xcb_get_image_cookie_t>> pedidos(monitores.size());
            for (int m = 0; m < monitores.size(); ++m)
                if (!feito[m])
                    pedidos[m] = pedir(m);
            for (int m = 0; m < monitores.size(); ++m) {
                if (feito[m])
                    continue;
                const QList<QByteArray> agora = ler(pedidos[m]);
                if (mostraEditor(antes[m], agora)) {
                    feito[m] = true;
                    // Stamped once the replies are in and compared, so the precision is one
                    // polling round, including its 200 µs pause.
                    vistas[m] = Relogio::now();
                    --faltam;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
};

struct Serie {
    QList<double> v;
    void add(double x) { v.append(x); }
    QString texto() const
    {
        // The minimum and maximum below need at least one value; a step that was never seen prints
        // a dash.
        if (v.isEmpty())
            return QStringLiteral("—");
        return QStringLiteral("%1 (%2–%3)")
            .arg(mediana(v), 6, 'f', 2)
            .arg(*std::min_element(v.begin(), v.end()), 0, 'f', 2)
            .arg(*std::max_element(v.begin(), v.end()), 0, 'f', 2);
    }
};
} // namespace

int main(int argc, char** argv)
{
    Aplicacao qapp(argc, argv);
    QList<QRect> areas;
    for (QScreen* s : QGuiApplication::screens())
        areas.append(Tela::areaEmPixels(s));
    const int telas = int(std::min<qsizetype>(areas.size(), maxTelas));
    Observador fora(areas);
    fora.pintarRaiz();
    QTest::qWait(300);

    App app;
    aplicativo = &app;
    app.atalhos = std::make_unique<Atalhos>(
        [&] {
            // Marked before the capture starts, because notify ignores every event until this flag
            // is set.
            etapas.marcar(Etapas::acao);
            app.capturar(0);
        },
        app.ajustes.atalho1, app.ajustes.atalho2);
    QTest::qWait(300);

    // The number of rounds comes from the first argument and is 30 without one. Text that is not a
    // number reads as 0 and is raised to 1.
    const int vezes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    Serie cru, primeira, todas, razaoPrimeira, razaoTodas;
    Serie passos[Etapas::total], mapa[maxTelas], pintura[maxTelas], envio[maxTelas], vista[maxTelas];
    for (int i = 0; i < vezes; ++i) {
        const Relogio::time_point c0 = Relogio::now();
        // A raw grab is timed in every round, so each capture can be compared with one taken
        // moments earlier under similar load.
        grabCru(areas);
        const double tCru = ms(Relogio::now() - c0);
        cru.add(tCru);
        QTest::qWait(30);

        etapas.recomecar();
        QEventLoop laco;
        std::atomic<bool> ok{false};
        Relogio::time_point pressao;
        QList<Relogio::time_point> vistas;
        // The observer needs its own thread because this one must run the event loop that opens
        // the editor. The quit is queued, so it still takes effect if posted before exec has
        // begun.
        std::thread observador([&] {
            ok = fora.medir(pressao, vistas);
            QMetaObject::invokeMethod(&laco, &QEventLoop::quit, Qt::QueuedConnection);
        });
        laco.exec();
        // After the join the observer's writes to the press and monitor times can be read here
        // without a lock.
        observador.join();
        if (!ok) {
            std::printf("o editor não apareceu em todas as telas\n");
            return 1;
        }
        // Ends as the times of the first and the last monitor to show the editor: 40 and 55 ms
        // give t1 = 40 and tn = 55.
        double t1 = 1e9, tn = 0;
        for (int m = 0; m < vistas.size() && m < maxTelas; ++m) {
            const double t = ms(vistas[m] - pressao);
            vista[m].add(t);
            t1 = std::min(t1, t);
            tn = std::max(tn, t);
        }
        primeira.add(t1);
        todas.add(tn);
        razaoPrimeira.add(t1 / tCru);
        razaoTodas.add(tn / tCru);
        // A step not seen in this round adds nothing, so a series can hold fewer values than there
        // were rounds.
        for (int k = 0; k < Etapas::total; ++k)
            if (etapas.visto[k])
                passos[k].add(ms(etapas.quando[k] - pressao));
        for (int m = 0; m < telas; ++m) {
            if (etapas.viuMapa[m])
                mapa[m].add(ms(etapas.mapeada[m] - pressao));
            if (etapas.viuPintura[m])
                pintura[m].add(ms(etapas.pintada[m] - pressao));
            if (etapas.viuEnvio[m])
                envio[m].add(ms(etapas.enviada[m] - pressao));
        }

        QTest::qWait(50);
        if (app.controlador && !app.controlador->vistas.isEmpty())
            app.controlador->terminar(app.controlador->vistas.first(), Acao::cancelar);
        // The next round has to start with the editor gone, or its reference patches would hold
        // the dimmed photo instead of the desktop.
        if (!QTest::qWaitFor([&] { return !app.capturando; }, 5000)) {
            std::printf("a captura não terminou\n");
            return 1;
        }
        QTest::qWait(100);
    }

    std::printf("%d capturas, %d telas; tempos desde a tecla, ms: mediana (mínimo–máximo)\n", vezes, telas);
    std::printf("dentro do programa:\n");
    const char* nomes[] = {"ação do atalho", "fotos prontas", "editor e fundos prontos"};
    for (int k = 0; k < Etapas::total; ++k)
        std::printf("  %-28s %s\n", nomes[k], qPrintable(passos[k].texto()));
    for (int m = 0; m < telas; ++m) {
        std::printf("  tela %d: janela mapeada       %s\n", m + 1, qPrintable(mapa[m].texto()));
        std::printf("  tela %d: pintura feita        %s\n", m + 1, qPrintable(pintura[m].texto()));
        std::printf("  tela %d: enviada ao servidor  %s\n", m + 1, qPrintable(envio[m].texto()));
    }
    std::printf("visto de fora:\n");
    for (int m = 0; m < telas; ++m)
        std::printf("  tela %d mostra o editor       %s\n", m + 1, qPrintable(vista[m].texto()));
    std::printf("  primeira tela                 %s\n", qPrintable(primeira.texto()));
    std::printf("  todas as telas                %s\n", qPrintable(todas.texto()));
    std::printf("grab cru das mesmas telas:      %s\n", qPrintable(cru.texto()));
    // Ratio of medians here, median of the per-round ratios below; they can differ. Raw grabs of
    // 10, 10, 20 and captures of 30, 40, 40 give 40 / 10 = 4 here, but 3, 4, 2 and so a median of
    // 3 there.
    std::printf("razão à mediana do grab cru:    primeira %.2fx, todas %.2fx\n", mediana(primeira.v) / mediana(cru.v),
                mediana(todas.v) / mediana(cru.v));
    std::printf("razão ao grab cru da mesma vez: primeira %s, todas %s\n", qPrintable(razaoPrimeira.texto()),
                qPrintable(razaoTodas.texto()));
    QTest::qWait(300);
    // Prints the process's resident memory as Linux reports it, after all the captures have been
    // closed.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& l : status.readAll().split('\n'))
            if (l.startsWith("VmRSS") || l.startsWith("RssShmem") || l.startsWith("RssAnon"))
                std::printf("%s\n", l.constData());
    app.atalhos->parar();
    return 0;
}
