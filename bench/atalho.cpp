// From a shortcut press (sent with XTest) to the editor's first paint, beside the raw grab.
#include "app/App.h"
#include "nucleo/Atalhos.h"
#include "nucleo/Tela.h"
#include "bench/comum.h"
#include "scenarios/Testes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>
#include <cstdio>

namespace {
struct Teclado {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_key_symbols_t* s = xcb_key_symbols_alloc(c);
    ~Teclado()
    {
        xcb_key_symbols_free(s);
        xcb_disconnect(c);
    }
    xcb_keycode_t codigo(xcb_keysym_t k)
    {
        xcb_keycode_t* cs = xcb_key_symbols_get_keycode(s, k);
        const xcb_keycode_t r = cs ? cs[0] : 0;
        std::free(cs);
        return r;
    }
    void enviar(xcb_keycode_t k, bool baixo)
    {
        xcb_test_fake_input(c, baixo ? XCB_KEY_PRESS : XCB_KEY_RELEASE, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    void superShiftX()
    {
        const xcb_keycode_t ks[] = {codigo(XK_Super_L), codigo(XK_Shift_L), codigo(XK_x)};
        for (auto k : ks)
            enviar(k, true);
        for (int i = 2; i >= 0; --i)
            enviar(ks[i], false);
        xcb_flush(c);
    }
};

// Ends the wait at the editor's first paint. A real event loop, not a polling wait: QTest's
// waits sleep between polls, which would be measured too.
struct PrimeiraPintura : QObject {
    bool pintou = false;
    qint64 quando = 0;
    QElapsedTimer* relogio = nullptr;
    QEventLoop* laco = nullptr;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!pintou && e->type() == QEvent::Paint && qobject_cast<VistaCaptura*>(o)) {
            pintou = true;
            quando = relogio->nsecsElapsed();
            if (laco)
                laco->quit();
        }
        return false;
    }
};
} // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    const QList<QLabel*> fundos = mostrarFundos();

    App app;
    app.atalhos = std::make_unique<Atalhos>([&app] { app.capturar(0); }, app.ajustes.atalho1, app.ajustes.atalho2);
    QList<QRect> areas;
    for (QScreen* s : QGuiApplication::screens())
        areas.append(Tela::areaEmPixels(s));

    Teclado teclado;
    PrimeiraPintura filtro;
    QElapsedTimer relogio;
    filtro.relogio = &relogio;
    qapp.installEventFilter(&filtro);
    QList<double> tempos, crus;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer r;
        r.start();
        grabCru(areas);
        crus.append(r.nsecsElapsed() / 1e6);

        filtro.pintou = false;
        QEventLoop laco;
        filtro.laco = &laco;
        QTimer::singleShot(10000, &laco, &QEventLoop::quit);
        relogio.start();
        teclado.superShiftX();
        laco.exec();
        filtro.laco = nullptr;
        if (!filtro.pintou) {
            std::printf("o editor não abriu\n");
            return 1;
        }
        tempos.append(filtro.quando / 1e6);
        QTest::qWait(50);
        if (app.controlador && !app.controlador->vistas.isEmpty())
            app.controlador->terminar(app.controlador->vistas.first(), Acao::cancelar);
        QTest::qWaitFor([&] { return !app.capturando; }, 5000);
        QTest::qWait(50);
    }
    const double m = mediana(tempos), cru = mediana(crus);
    std::printf("atalho até a primeira pintura: mediana %.2f ms, máximo %.2f ms (20 capturas)\n", m,
                *std::max_element(tempos.begin(), tempos.end()));
    std::printf("grab cru: mediana %.2f ms; razão %.2fx\n", cru, m / cru);
    app.atalhos->parar();
    qDeleteAll(fundos);
    return 0;
}
