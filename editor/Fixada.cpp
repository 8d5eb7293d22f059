// Pinned prints: the image and toolbar windows, activation, the toolbar's placement and auto-hide,
// resizing, delivery and closing. The view's side of it is in vista/VistaFixada.cpp.
#include "editor/Fixada.h"

#include "nucleo/Tela.h"
#include "platform/JanelaAnterior.h"
#include "platform/ListaJanelas.h"

#include <QCheckBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QRegion>
#include <QScreen>
#include <algorithm>
#include <unistd.h>

namespace {
constexpr Qt::WindowFlags flutuante = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

QRect arredondado(const QRectF& r)
{
    return QRect(int(Geo::arred(r.x())), int(Geo::arred(r.y())), int(Geo::arred(r.width())),
                 int(Geo::arred(r.height())));
}
} // namespace

// ---------------------------------------------------------------- windows

JanelaFixada::JanelaFixada() : QWidget(nullptr, flutuante)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
}

void JanelaFixada::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (vista && vista->parentWidget() == this)
        vista->setGeometry(rect());
}

PainelBarraFixada::PainelBarraFixada(QWidget* dona) : QWidget(dona, flutuante)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The panel is seldom the active window (it never activates itself), and Qt shows tooltips only in
    // the active window unless the hovered widget's window asks for them.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // Clear where the strip and the caption leave gaps: translucent with a compositor, cut out without.
    if (ListaJanelas::haCompositor())
        setAttribute(Qt::WA_TranslucentBackground);
}

FundoBarraFixada::FundoBarraFixada(QWidget* pai) : QWidget(pai) {}

// ---------------------------------------------------------------- the print

Fixada::Fixada(VistaCaptura* v, const QRectF& area, Pedido pedido, Fechou fechou)
    : vista(v), janela(new JanelaFixada), painel(new PainelBarraFixada(janela)),
      fundoBarra(new FundoBarraFixada(painel)), original(area.size()), aoPedir(std::move(pedido)),
      aoFechar(std::move(fechou))
{
    janela->setGeometry(arredondado(area));
    painel->setGeometry(arredondado(QRectF(area.left(), area.bottom() + 14, 100, 46)));
    ListaJanelas::emTodasAsAreas(janela->winId());
    ListaJanelas::emTodasAsAreas(painel->winId());

    const auto [b, l] = vista->virarFixada(this);
    barra = b;
    legenda = l;
    vista->setParent(janela);
    janela->vista = vista;
    vista->setGeometry(janela->rect());
    vista->show();
    vista->setFocus(Qt::OtherFocusReason);

    relogio.setInterval(400);
    connect(&relogio, &QTimer::timeout, this, &Fixada::conferirBarra);
    vista->installEventFilter(this);
    janela->installEventFilter(this);
    painel->installEventFilter(this);

    observador = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive || ativa != this || aplicacaoAtivaAgora())
            return;
        deixarDeSerAtiva();
    });
}

Fixada::~Fixada()
{
    disconnect(observador);
    relogio.stop();
    if (ativa == this)
        ativa = nullptr;
    delete janela; // the view, the toolbar window, the strip and the caption field go with it
}

void Fixada::ativar()
{
    if (fechada)
        return;
    if (ativa && ativa != this) {
        ativa->vista->sairDaEdicao();
        ativa = nullptr;
    }
    ativa = this;
    // A click on our window makes the application active before this runs, so the previous window is
    // the tracked one whatever the application's state.
    if (anterior) {
        appAnterior = anterior();
    } else {
        const JanelaAnterior::Id agora = JanelaAnterior::ativaAgora();
        if (!agora || JanelaAnterior::pidDe(agora) != std::uint32_t(getpid()))
            appAnterior = agora;
    }
    if (!janela->isActiveWindow() && !painel->isActiveWindow()) {
        janela->show();
        janela->raise();
        janela->activateWindow();
    }
    if (janela->focusWidget() == nullptr)
        vista->setFocus(Qt::ActiveWindowFocusReason);
    mostrarBarra();
}

bool Fixada::aplicacaoAtivaAgora()
{
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        return true;
    // Under X11 the application goes inactive for a moment whenever our own windows trade places
    // (the capture windows close before the window manager focuses the pinned one): only another
    // program's window takes the activity away.
    const std::optional<bool> outro = JanelaAnterior::outroProgramaAtivo();
    return outro.has_value() && !*outro;
}

void Fixada::deixarDeSerAtiva()
{
    vista->sairDaEdicao();
    if (ativa == this)
        ativa = nullptr;
}

void Fixada::mostrarBarra()
{
    if (barraVisivel || fechada)
        return;
    barraVisivel = true;
    posicionarBarra();
    painel->show();
    painel->raise();
    relogio.start();
}

void Fixada::esconderBarra()
{
    relogio.stop();
    if (!barraVisivel)
        return;
    barraVisivel = false;
    if (painel->isActiveWindow())
        janela->activateWindow();
    painel->hide();
}

void Fixada::conferirBarra()
{
    if (!barraVisivel || fechada)
        return;
    const QRectF zona = Geo::crescer(QRectF(janela->frameGeometry()).united(QRectF(painel->frameGeometry())), 14);
    const QPoint p = ponteiro ? ponteiro() : QCursor::pos();
    const bool ativo = aplicacaoAtiva ? aplicacaoAtiva() : aplicacaoAtivaAgora();
    // A resign the state change left for later (our windows were trading places then).
    if (!ativo && ativa == this && !aplicacaoAtiva)
        deixarDeSerAtiva();
    if (Geo::contem(zona, p) || (ativo && ativa == this))
        return;
    const bool apertado = botaoApertado ? botaoApertado()
                                        : ListaJanelas::botaoApertado()
                                              || QGuiApplication::mouseButtons() != Qt::NoButton;
    if (!apertado)
        esconderBarra();
}

void Fixada::posicionarBarra()
{
    if (!barra || !legenda)
        return;
    const qreal bw = barra->width(), bh = barra->height();
    const QRectF j = janela->frameGeometry();
    QScreen* tela = janela->screen() ? janela->screen() : QGuiApplication::primaryScreen();
    const QRectF v = tela ? QRectF(tela->availableGeometry()) : Geo::crescer(j, 2000);

    const bool comLegenda = vista->cbLegenda->isChecked();
    const qreal h = comLegenda ? bh + 26 : bh;
    barra->move(0, 0);
    legenda->setGeometry(0, int(bh) + 4, int(bw), 22);
    legenda->setVisible(comLegenda);

    qreal x = j.right() - bw;
    x = std::max(x, v.left() + 4);
    x = std::min(x, v.right() - bw - 4);
    // Below the image; above it when the bottom of the screen is too near.
    qreal y = j.bottom() + 6;
    if (y + h > v.bottom() - 4)
        y = j.top() - 6 - h;
    // Neither fits: over the image's lower part, kept inside the screen's bottom.
    if (y < v.top() + 4)
        y = std::min(v.bottom() - 4, j.bottom() - 6) - h;

    const QRect quadro(int(Geo::arred(x)), int(Geo::arred(y)), int(bw), int(h));
    fundoBarra->setGeometry(0, 0, quadro.width(), quadro.height());
    painel->setGeometry(quadro);
    if (!painel->testAttribute(Qt::WA_TranslucentBackground)) {
        QRegion forma(barra->geometry());
        if (comLegenda)
            forma += legenda->geometry();
        painel->setMask(forma);
    }
    painel->update();
}

void Fixada::escalar(qreal fator)
{
    const QRectF j = janela->geometry();
    const qreal w = j.width(), w0 = original.width();
    qreal novo = std::max(w * fator, std::max<qreal>(40, 0.2 * w0));
    novo = std::min(novo, 4 * w0);
    if (std::abs(novo - w) < 0.5)
        return;
    const qreal h = original.height() * novo / w0;
    const QPointF c = j.center();
    janela->setGeometry(arredondado(QRectF(c.x() - novo / 2, c.y() - h / 2, novo, h)));
    janela->update();
    if (barraVisivel)
        posicionarBarra();
}

void Fixada::tamanhoOriginal()
{
    const QPointF c = QRectF(janela->geometry()).center();
    janela->setGeometry(QRect(QPoint(int(Geo::arred(c.x() - original.width() / 2)),
                                     int(Geo::arred(c.y() - original.height() / 2))),
                              original.toSize()));
    janela->update();
    if (barraVisivel)
        posicionarBarra();
}

int Fixada::porcento() const
{
    if (!(original.width() > 0))
        return 100;
    return int(Geo::arred(janela->width() * 100.0 / original.width()));
}

void Fixada::agir(Acao acao)
{
    switch (acao) {
    case Acao::enviar:
    case Acao::copiar:
    case Acao::salvar: {
        const QRectF s = vista->sel();
        if (!vista->editando() || !(s.width() > 0) || !(s.height() > 0))
            return;
        const std::optional<QImage> imagem = vista->contexto(s, true);
        if (imagem && aoPedir)
            aoPedir(acao, *imagem, vista->legenda());
        return;
    }
    case Acao::cancelar:
        fechar();
        return;
    case Acao::fixar:
        return;
    }
}

void Fixada::fechar()
{
    if (fechada)
        return;
    fechada = true;
    const bool ativo = aplicacaoAtiva ? aplicacaoAtiva() : aplicacaoAtivaAgora();
    const bool devolver = ativa == this && ativo;
    vista->sairDaEdicao();
    if (ativa == this)
        ativa = nullptr;
    relogio.stop();
    disconnect(observador);
    pegou.reset();
    esconderBarra();
    janela->hide();
    janela->close();
    painel->close();
    if (devolver && appAnterior && JanelaAnterior::existe(appAnterior))
        JanelaAnterior::ativar(appAnterior);
    if (aoFechar)
        aoFechar(this);
}

void Fixada::comecarArraste(const QPointF& global)
{
    pegou = global;
    origemAntes = janela->pos();
}

bool Fixada::eventFilter(QObject* alvo, QEvent* e)
{
    if (alvo == vista) {
        switch (e->type()) {
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (!pegou)
                return false;
            if (m->buttons() & Qt::LeftButton)
                janela->move(origemAntes + (m->globalPosition() - *pegou).toPoint());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (!pegou || m->button() != Qt::LeftButton)
                return false;
            pegou.reset();
            // A click without a drag takes the print for editing.
            if (janela->pos() == origemAntes)
                ativar();
            return true;
        }
        case QEvent::NativeGesture: {
            auto* g = static_cast<QNativeGestureEvent*>(e);
            if (g->gestureType() != Qt::ZoomNativeGesture)
                return false;
            escalar(g->value() + 1);
            return true;
        }
        default:
            return false;
        }
    }
    if (alvo == janela) {
        if (e->type() == QEvent::Close && !fechada)
            fechar(); // closed by the window manager: the print goes as from its close button
        else if (e->type() == QEvent::Move && barraVisivel)
            posicionarBarra(); // the toolbar follows the image
    }
    // The window manager may place the toolbar window by its own rule when it maps it: its place is
    // always the one beside the image.
    if (alvo == painel && e->type() == QEvent::Move && barraVisivel)
        posicionarBarra();
    return false;
}
