// The capture session, its windows and the windows kept between captures.
#include "editor/Captura.h"
#include "editor/Menus.h"
#include "editor/vista/Vista.h"
#include "platform/CapturaX11.h"
#include "platform/X11.h"

#include <QBackingStore>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>

// ---------------------------------------------------------------- window

JanelaCaptura::JanelaCaptura(const FotoTela& f)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    usar(f);
}

void JanelaCaptura::usar(const FotoTela& f)
{
    tirarFundo();
    foto = f.imagem;
    if (f.tela) {
        setScreen(f.tela);
        setGeometry(f.tela->geometry());
    }
}

void JanelaCaptura::fundoDoServidor()
{
    // Only the state the first paint shows: the whole photo under the dim, no selection yet.
    if (isVisible() || foto.isNull() || !vista || vista->parentWidget() != this || vista->sel().width() > 0)
        return;
    const QSize pixels = (QSizeF(size()) * devicePixelRatio()).toSize();
    if (foto.size() != pixels)
        return;
    comFundo = CapturaX11::fundoEscurecido(quint32(winId()), foto, corDoEscurecer().alpha());
}

void JanelaCaptura::tirarFundo()
{
    // Later exposures show what we paint, never a stale background.
    if (comFundo)
        CapturaX11::semFundo(quint32(winId()));
    comFundo = false;
}

void JanelaCaptura::paintEvent(QPaintEvent* e)
{
    try {
        CapturaX11::completar({foto});
    } catch (const CapturaX11::Falha&) {
        // The session that shows the photo reports it (`mostrar`); here the window paints what came.
    }
    tirarFundo();
    QPainter p(this);
    p.setClipRect(e->rect());
    desenharFoto(p, foto, QRectF(rect()), false);
}

void JanelaCaptura::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (vista && vista->parentWidget() == this)
        vista->setGeometry(rect());
}

// ---------------------------------------------------------------- kept windows

ReservaJanelas::~ReservaJanelas()
{
    for (const QPointer<JanelaCaptura>& j : std::as_const(livres))
        delete j.data();
}

JanelaCaptura* ReservaJanelas::tomar(const FotoTela& f)
{
    livres.removeAll(nullptr);
    qsizetype i = 0;
    while (i < livres.size() && f.tela && livres[i]->screen() != f.tela)
        ++i;
    if (i == livres.size())
        return new JanelaCaptura(f);
    JanelaCaptura* j = livres.takeAt(i);
    j->usar(f);
    return j;
}

void ReservaJanelas::devolver(JanelaCaptura* j)
{
    j->hide();
    if (j->vista) {
        j->vista->hide();
        j->vista->deleteLater(); // it holds the photo too
        j->vista = nullptr;
    }
    j->usar(FotoTela{j->screen(), {}, 1});
    // The buffer holds the photo's pixels: give it back; the next paint sizes it again.
    if (QBackingStore* b = j->backingStore())
        b->resize(QSize(1, 1));
    livres.removeAll(nullptr);
    if (livres.size() >= QGuiApplication::screens().size()) {
        j->deleteLater(); // one per screen is enough
        return;
    }
    livres.append(j);
}

// ---------------------------------------------------------------- session

CapturaControlador::CapturaControlador(const QList<FotoTela>& fotos, Ajustes& ajustes, Fim fim,
                                       ReservaJanelas* reserva_)
    : aoTerminar(std::move(fim)), reserva(reserva_)
{
    for (const FotoTela& f : fotos) {
        JanelaCaptura* janela = reserva ? reserva->tomar(f) : new JanelaCaptura(f);
        const QRect quadro = f.tela ? f.tela->geometry() : QRect(QPoint(), f.imagem.deviceIndependentSize().toSize());
        if (!f.tela)
            janela->resize(quadro.size());
        auto* vista = new VistaCaptura(QRect(QPoint(), quadro.size()), f, ajustes, janela);
        vista->controlador = this;
        janela->vista = vista;
        // The view takes the window's keyboard from the start, so keys reach it before any click.
        vista->setFocus(Qt::OtherFocusReason);
        janelas.append(janela);
        vistas.append(vista);
    }
}

CapturaControlador::~CapturaControlador()
{
    for (JanelaCaptura* j : std::as_const(janelas))
        delete j;
}

void CapturaControlador::mostrar()
{
    const QPoint ponteiro = QCursor::pos();
    qsizetype alvo = 0;
    for (JanelaCaptura* j : std::as_const(janelas))
        j->fundoDoServidor();
    for (qsizetype i = 0; i < janelas.size(); ++i) {
        janelas[i]->showFullScreen();
        if (janelas[i]->geometry().contains(ponteiro))
            alvo = i;
    }
    if (alvo < janelas.size()) {
        janelas[alvo]->raise();
        janelas[alvo]->activateWindow();
        vistas[alvo]->setFocus(Qt::ActiveWindowFocusReason);
    }
    // The server shows the frozen screens as the windows map; meanwhile their pixels come in for editing,
    // before this returns to the events that would paint or edit them.
    if (xcb_connection_t* c = X11::conexao())
        xcb_flush(c);
    QList<QImage> fotos;
    for (VistaCaptura* v : std::as_const(vistas))
        fotos.append(v->foto.imagem);
    try {
        CapturaX11::completar(fotos);
    } catch (const CapturaX11::Falha&) {
        // No editing over a photo with a part missing.
        fechar();
        throw;
    }
}

void CapturaControlador::comecouSelecao(VistaCaptura* vista)
{
    for (VistaCaptura* v : std::as_const(vistas))
        if (v != vista)
            v->recomecar();
}

void CapturaControlador::terminar(VistaCaptura* vista, Acao acao)
{
    if (acabou || !vista)
        return;
    const QRectF tela = vista->foto.tela ? QRectF(vista->foto.tela->geometry()) : QRectF();
    const QRectF s = vista->sel();
    const QRectF global(tela.x() + s.x(), tela.y() + s.y(), s.width(), s.height());

    // The closures may drop this session: they run last, from copies.
    if (acao == Acao::fixar && aoFixar && vista->editando() && s.width() >= 4 && s.height() >= 4) {
        acabou = true;
        area = global;
        const Pino pino = aoFixar;
        if (auto* janela = qobject_cast<JanelaCaptura*>(vista->parentWidget()))
            janela->vista = nullptr;
        vista->hide();
        vista->setParent(nullptr);
        vista->controlador = nullptr;
        fechar();
        pino(vista, global);
        return;
    }
    acabou = true;
    const std::optional<QImage> imagem = acao == Acao::cancelar ? std::nullopt : vista->resultado();
    const std::optional<QString> legenda = vista->legenda();
    area = global;
    fechar();
    const Fim fim = aoTerminar;
    if (fim)
        fim(imagem ? acao : Acao::cancelar, imagem, legenda);
}

void CapturaControlador::fechar()
{
    fecharPainelDeCores();
    // Deleted later: this may run inside one of the views' own event handlers.
    for (JanelaCaptura* j : std::as_const(janelas)) {
        if (reserva) {
            reserva->devolver(j);
            continue;
        }
        j->hide();
        j->deleteLater();
    }
    janelas.clear();
    vistas.clear();
}

VistaCaptura* CapturaControlador::esperando() const
{
    for (VistaCaptura* v : vistas)
        if (v->fimAdiado())
            return v;
    return nullptr;
}

void CapturaControlador::esconder()
{
    fecharPainelDeCores();
    for (JanelaCaptura* j : std::as_const(janelas))
        j->hide();
}

void CapturaControlador::fecharPainelDeCores()
{
    Menus::fecharPainelDeCores();
}
