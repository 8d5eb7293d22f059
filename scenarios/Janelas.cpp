/*
 * Two scenarios that judge the program by what reaches the screen. One photographs the desktop,
 * opens the editor over it, selects an area by dragging, photographs again and compares the
 * brightness of a few regions; the other builds three of the program's windows and saves a picture
 * of each. Both wait fixed times for windows to appear, and leave what they build alive when they
 * finish, since other objects still refer to it.
 */
#include "app/BoasVindas.h"
#include "app/Configuracoes.h"
#include "nucleo/Ajustes.h"
#include "nucleo/Atalhos.h"
#include "nucleo/Tela.h"
#include "editor/Captura.h"
#include "editor/vista/Vista.h"
#include "kit/Aviso.h"
#include "cloud/Config.h"
#include "platform/CapturaX11.h"
#include "platform/ListaJanelas.h"
#include "scenarios/Dirigir.h"
#include "scenarios/Testes.h"

#include <QCoroTimer>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace Testes {
namespace {
// Mean of (R + G + B) / 3 over the photo's pixels under `r` (points); −1 when nothing is under it.
double claridade(const FotoTela& foto, const QRectF& r)
{
    const QRectF px(r.x() * foto.escala, r.y() * foto.escala, r.width() * foto.escala, r.height() * foto.escala);
    // Rounded outwards so partly covered pixels count, then clipped to the photo. QRect's
    // two-corner form includes its last pixel, hence the -1: at scale 1.5, x 3 and width 3 span
    // 4.5 to 9, which gives pixels 4 to 8.
    const QRect fora = QRect(QPoint(int(std::floor(px.left())), int(std::floor(px.top()))),
                             QPoint(int(std::ceil(px.right())) - 1, int(std::ceil(px.bottom())) - 1))
                           .intersected(foto.imagem.rect());
    if (fora.isEmpty())
        return -1;
    // The loop below reads 32-bit QRgb values, so the copy is brought to that layout whatever
    // format the photo has.
    const QImage img = foto.imagem.copy(fora).convertToFormat(QImage::Format_RGB32);
    quint64 soma = 0;
    for (int y = 0; y < img.height(); ++y) {
        const auto* linhaPx = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            soma += quint64(qRed(linhaPx[x])) + qGreen(linhaPx[x]) + qBlue(linhaPx[x]);
    }
    return double(soma) / (double(img.width()) * img.height() * 3);
}

// A picture of one window alone: an X11 grab of its area scaled to twice its size in points. True only when
// the picture was written; otherwise a "FALHOU: " line names it and says why.
QCoro::Task<bool> gravar(QString pasta, QWidget* w, QString nome)
{
    const QString caminho = pasta + u'/' + nome;
    const auto falhou = [&caminho](const QString& motivo) {
        linha(QStringLiteral("FALHOU: ") + caminho + QStringLiteral(": ") + motivo);
        return false;
    };
    if (!w)
        co_return falhou(QStringLiteral("sem janela"));
    // The window can be destroyed during the wait below, and `w` alone would not show it.
    QPointer<QWidget> janela(w);
    // Centred on the primary screen before it is shown, so the area grabbed later lies within the
    // screen if the window fits.
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        QRect g = w->geometry();
        g.moveCenter(s->geometry().center());
        w->move(g.topLeft());
    }
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->show();
    w->raise();
    // Time for the window manager to map the window and for its first paint to reach the screen.
    co_await QCoro::sleepFor(700ms);
    if (!janela)
        co_return falhou(QStringLiteral("a janela fechou antes da foto"));
    bool achou = false;
    // The grab takes an area of the screen, so a window that is not listed there would yield a
    // picture of whatever lies behind it.
    for (const auto& j : ListaJanelas::minhas())
        achou = achou || j.id == std::uint32_t(w->winId());
    if (!achou) {
        w->hide();
        co_return falhou(QStringLiteral("janela não achada"));
    }
    const qreal dpr = w->devicePixelRatioF();
    const QRect g = w->geometry();
    // Qt gives the geometry in points and the grab wants pixels: at a ratio of 1.5, a width of 400
    // becomes 600.
    const QRect px(qRound(g.x() * dpr), qRound(g.y() * dpr), qRound(g.width() * dpr), qRound(g.height() * dpr));
    QImage foto;
    QString porque;
    try {
        const auto fotos = CapturaX11::capturar({px});
        if (!fotos.isEmpty())
            foto = fotos.first();
    } catch (const std::exception& e) {
        porque = QStringLiteral(" (") + QString::fromUtf8(e.what()) + u')';
    }
    // The size of the picture does not depend on the screen's ratio: a 400x300 window gives
    // 800x600 both at ratio 1, enlarged, and at ratio 2, pixel for pixel.
    const auto png = foto.isNull() ? std::nullopt
                                   : Imagem::dados(foto.scaled(2 * g.width(), 2 * g.height(), Qt::IgnoreAspectRatio,
                                                               Qt::SmoothTransformation),
                                                   Imagem::Tipo::png);
    // Hidden once grabbed, before any outcome is returned, so it cannot cover the next window on
    // either path.
    w->hide();
    if (!png)
        co_return falhou(QStringLiteral("sem foto") + porque);
    if (const std::optional<QString> erro = gravarArquivo(caminho, *png))
        co_return falhou(*erro);
    linha(QStringLiteral("%1 %2x%3").arg(nome).arg(g.width()).arg(g.height()));
    co_return true;
}
} // namespace

// Passes when the selected area keeps its brightness, the rest gets darker, and the editor reports
// that it was cancelled. The first photo has to come before the editor opens, as it is the measure
// for the second.
QCoro::Task<int> janela()
{
    QList<FotoTela> antes;
    try {
        antes = co_await Tela::capturar();
    } catch (const std::exception& e) {
        linha(QStringLiteral("FALHOU: ") + QString::fromUtf8(e.what()));
        co_return 1;
    }
    static Ajustes aj; // the views keep a reference until the process ends
    // Shared with the callback, which the controller keeps after this coroutine's frame is gone.
    // It stays empty until the editor ends.
    auto fim = std::make_shared<std::optional<Acao>>();
    static CapturaControlador* controlador = nullptr;
    controlador = new CapturaControlador(
        antes, aj, [fim](Acao a, std::optional<QImage>, std::optional<QString>) { *fim = a; });
    try {
        controlador->mostrar(); // throws when a frozen screen's pixels never came in
    } catch (const std::exception& e) {
        linha(QStringLiteral("FALHOU: editor: ") + QString::fromUtf8(e.what()));
        co_return 1;
    }
    co_await QCoro::sleepFor(500ms);

    VistaCaptura* vista = nullptr;
    // With several screens there are several views; the one whose window has the focus is
    // preferred, and the first stands in when none has it.
    for (VistaCaptura* v : controlador->vistas) {
        if (v->window() && v->window()->isActiveWindow()) {
            vista = v;
            break;
        }
    }
    if (!vista && !controlador->vistas.isEmpty())
        vista = controlador->vistas.first();
    if (!vista || !vista->window()) {
        linha(QStringLiteral("sem janela"));
        co_return 1;
    }
    // The same index picks this view's photo in `antes` and `depois`, so views and photos must be
    // in the same screen order.
    const int indice = int(controlador->vistas.indexOf(vista));
    QWidget* w = vista->window();
    const double H = vista->bounds().height();
    int nivel = 0;
    for (const auto& j : ListaJanelas::minhas())
        if (j.id == std::uint32_t(w->winId()))
            nivel = j.camada;
    const bool cobre = w->screen() && w->geometry() == w->screen()->geometry();
    // For the reader of the log only: none of these values counts towards the result, and the
    // level stays 0 when the window is not listed.
    linha(QStringLiteral("visível=%1 chave=%2 appAtivo=%3 teclado=%4 nível=%5 cobreATela=%6 telas=%7")
              .arg(booleano(w->isVisible()), booleano(w->isActiveWindow()),
                   booleano(QGuiApplication::applicationState() == Qt::ApplicationActive),
                   booleano(w->focusWidget() == vista))
              .arg(nivel)
              .arg(booleano(cobre))
              .arg(controlador->vistas.size()));

    // Selects 500x300 points starting at (300, 250). The inner region measured below keeps 30
    // points away from these edges, so the border of the selection does not weigh on the mean.
    Dirigir(vista).arrastar({QPointF(300, 250), QPointF(800, 550)});
    co_await QCoro::sleepFor(500ms);
    QList<FotoTela> depois;
    try {
        depois = co_await Tela::capturar();
    } catch (const std::exception& e) {
        linha(QStringLiteral("FALHOU: ") + QString::fromUtf8(e.what()));
        co_return 1;
    }
    // Comes after the second photo, because the dimming goes away with the editor.
    controlador->terminar(vista, Acao::cancelar);
    // The number of screens may have changed between the two photos.
    if (indice >= depois.size() || indice >= antes.size())
        co_return 1;

    struct Regiao {
        QString nome;
        QRectF r;
        bool dentro;
    };
    // In points from the top left corner of the view. The second region is counted from the
    // bottom: a height of 900 puts it at y 640 to 840, to the left of the selection and below it.
    const Regiao regioes[] = {
        {QStringLiteral("dentro da área"), QRectF(330, 280, 440, 240), true},
        {QStringLiteral("fora da área"), QRectF(40, H - 260, 200, 200), false},
        {QStringLiteral("barra de menus"), QRectF(300, 2, 500, 18), false},
    };
    bool passou = true;
    for (const Regiao& g : regioes) {
        const double a = claridade(antes[indice], g.r);
        const double d = claridade(depois[indice], g.r);
        // Inside, the ratio must lie between 0.93 and 1.07; outside, it must be under 0.62. From a
        // mean of 200, 196 inside gives 0.98 and passes, while 130 outside gives 0.65 and fails. A
        // black or unmeasured region gets 0 here to avoid the division, and is judged by `a` and
        // `d` below.
        const double razao = a > 0 ? d / a : 0;
        linha(QString::asprintf("%s: antes %.1f depois %.1f (%.0f%%)", qPrintable(g.nome), a, d, razao * 100));
        // The dimming is measured on the desktop as it is: on black there is nothing to darken.
        if (!g.dentro && a == 0)
            linha(g.nome + QStringLiteral(": a tela já está preta em ") + retangulo(g.r)
                  + QStringLiteral(" pontos, e o escurecimento só se mede sobre algo mais claro"));
        // A brightness that could not be measured proves nothing either way.
        if (a < 0 || d < 0)
            passou = false;
        else if (g.dentro)
            passou = passou && (a <= 0 || (razao > 0.93 && razao < 1.07));
        else
            passou = passou && a > 0 && razao < 0.62;
    }
    linha(QStringLiteral("fim=") + (*fim ? nomeAcao(**fim) : QStringLiteral("nil")));
    // Nothing is awaited after `terminar`, so the callback must have run within that call for
    // `fim` to hold the action.
    co_return passou && *fim == Acao::cancelar ? 0 : 1;
}

QCoro::Task<int> janelas(QString pasta)
{
    QDir().mkpath(pasta);
    static Ajustes aj;
    // Held by statics: the windows and the service stay until the process ends, as they were built.
    static Atalhos* atalhos = nullptr;
    static Configuracoes* cfg = nullptr;
    static Aviso* aviso = nullptr;
    static BoasVindas* boasVindas = nullptr;
    // Built first: the settings window takes a reference to it and the welcome window shows its
    // instruction text.
    atalhos = new Atalhos([] {}, Tecla{7, 0x1200}, Tecla{105, 0});
    // The account text and the states are fixed answers, so the picture does not depend on who is
    // signed in on this machine.
    cfg = new Configuracoes(
        aj, true, true, *atalhos, [] { return QStringLiteral("Conectado como ana.souza@exemplo.com.br"); },
        [] { return true; }, [] { return false; });
    // Each window is tried even when one gave no picture; any picture not written fails the scenario.
    bool gravou = co_await gravar(pasta, cfg->janela.get(), QStringLiteral("configuracoes.png"));
    boasVindas = new BoasVindas;
    boasVindas->montar(atalhos->instrucao(), false, false);
    // The await stands on the left of && on purpose: with `gravou` first, one failed picture would
    // skip the windows after it.
    gravou = co_await gravar(pasta, boasVindas->janela(), QStringLiteral("boas-vindas.png")) && gravou;
    aviso = new Aviso(QStringLiteral("Link copiado!"),
                            Config::siteRaiz() + QStringLiteral("/p/UsOuPhJoPqLsTsGkHxDeZk\n"
                                                                "Visitante: este link é apagado depois de 30 dias."));
    gravou = co_await gravar(pasta, aviso->painel(), QStringLiteral("aviso.png")) && gravou;
    // Stopped only after the last picture; the object itself stays, as `cfg` still refers to it.
    atalhos->parar();
    co_return gravou ? 0 : 1;
}
} // namespace Testes
