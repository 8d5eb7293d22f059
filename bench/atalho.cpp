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
#include <QFile>
#include <QTest>
#include <QWindow>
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

// Marks each step of opening the editor, from the events Qt delivers, and ends the wait at the first
// paint. A real event loop, not a polling wait: QTest's waits sleep between polls, which would be
// measured too.
struct Etapas : QObject {
    enum { acao, foto, construido, mapeado, fundo, pintado, total };
    qint64 quando[total] = {};
    bool visto[total] = {};
    QElapsedTimer* relogio = nullptr;
    QEventLoop* laco = nullptr;
    App* app = nullptr;

    void recomecar()
    {
        std::fill(std::begin(visto), std::end(visto), false);
    }
    void marcar(int etapa)
    {
        if (visto[etapa])
            return;
        visto[etapa] = true;
        quando[etapa] = relogio->nsecsElapsed();
    }
    bool daCaptura(QObject* o) const
    {
        if (qobject_cast<JanelaCaptura*>(o))
            return true;
        auto* w = qobject_cast<QWindow*>(o);
        if (!w || !app->controlador)
            return false;
        for (JanelaCaptura* j : std::as_const(app->controlador->janelas))
            if (j->windowHandle() == w)
                return true;
        return false;
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!visto[acao])
            return false;
        switch (e->type()) {
        case QEvent::ChildAdded: // the photos are in: the views are being built into the windows
            if (qobject_cast<JanelaCaptura*>(o))
                marcar(foto);
            break;
        case QEvent::Show:
            if (qobject_cast<JanelaCaptura*>(o))
                marcar(construido);
            break;
        case QEvent::Expose:
            if (daCaptura(o) && static_cast<QWindow*>(o)->isExposed())
                marcar(mapeado);
            break;
        case QEvent::Paint:
            if (qobject_cast<JanelaCaptura*>(o))
                marcar(fundo);
            if (!visto[pintado] && qobject_cast<VistaCaptura*>(o)) {
                marcar(pintado);
                if (laco)
                    laco->quit();
            }
            break;
        default:
            break;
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
    Etapas etapas;
    app.atalhos = std::make_unique<Atalhos>(
        [&] {
            etapas.marcar(Etapas::acao);
            app.capturar(0);
        },
        app.ajustes.atalho1, app.ajustes.atalho2);
    QList<QRect> areas;
    for (QScreen* s : QGuiApplication::screens())
        areas.append(Tela::areaEmPixels(s));

    Teclado teclado;
    QElapsedTimer relogio;
    etapas.relogio = &relogio;
    etapas.app = &app;
    qapp.installEventFilter(&etapas);
    const int vezes = 30;
    QList<double> tempos, crus, passos[Etapas::total];
    for (int i = 0; i < vezes; ++i) {
        QElapsedTimer r;
        r.start();
        grabCru(areas);
        crus.append(r.nsecsElapsed() / 1e6);

        etapas.recomecar();
        QEventLoop laco;
        etapas.laco = &laco;
        QTimer::singleShot(10000, &laco, &QEventLoop::quit);
        relogio.start();
        teclado.superShiftX();
        laco.exec();
        etapas.laco = nullptr;
        if (!etapas.visto[Etapas::pintado]) {
            std::printf("o editor não abriu\n");
            return 1;
        }
        tempos.append(etapas.quando[Etapas::pintado] / 1e6);
        // Each step from the one before it that was seen.
        qint64 antes = 0;
        for (int k = 0; k < Etapas::total; ++k) {
            if (!etapas.visto[k])
                continue;
            passos[k].append((etapas.quando[k] - antes) / 1e6);
            antes = etapas.quando[k];
        }
        QTest::qWait(50);
        if (app.controlador && !app.controlador->vistas.isEmpty())
            app.controlador->terminar(app.controlador->vistas.first(), Acao::cancelar);
        if (!QTest::qWaitFor([&] { return !app.capturando; }, 5000)) {
            std::printf("a captura não terminou\n");
            return 1;
        }
        QTest::qWait(50);
    }
    const double m = mediana(tempos), cru = mediana(crus);
    std::printf("onde vai o tempo (medianas de cada etapa, ms):\n");
    const char* nomes[] = {"tecla -> ação", "ação -> fotos prontas", "editor construído", "janelas mapeadas",
                           "pintura começa (janela)", "foto pintada (vista)"};
    for (int k = 0; k < Etapas::total; ++k)
        std::printf("  %-24s %7.2f  (%lld de %d capturas)\n", nomes[k], mediana(passos[k]),
                    static_cast<long long>(passos[k].size()), vezes);
    std::printf("atalho até a primeira pintura: mediana %.2f ms, máximo %.2f ms (%d capturas)\n", m,
                *std::max_element(tempos.begin(), tempos.end()), vezes);
    std::printf("grab cru: mediana %.2f ms; razão %.2fx\n", cru, m / cru);
    QTest::qWait(300);
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& l : status.readAll().split('\n'))
            if (l.startsWith("VmRSS") || l.startsWith("RssShmem") || l.startsWith("RssAnon"))
                std::printf("%s\n", l.constData());
    app.atalhos->parar();
    qDeleteAll(fundos);
    return 0;
}
