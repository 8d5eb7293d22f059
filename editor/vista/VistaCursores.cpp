// Pointer shapes: the drawn crosshair and rotate arrow, and the shape that tells what a press at a point
// would do.
#include "editor/vista/Vista.h"
#include "editor/Fixada.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace {
// A transparent picture of `pontos` × `pontos` at the sharpest ratio of the screens, painted in points.
QPixmap figura(int pontos, const std::function<void(QPainter&)>& pintar)
{
    const qreal razao = qGuiApp ? std::max<qreal>(1, qGuiApp->devicePixelRatio()) : 1;
    QPixmap px(QSize(int(std::ceil(pontos * razao)), int(std::ceil(pontos * razao))));
    px.setDevicePixelRatio(razao);
    px.fill(Qt::transparent);
    QPainter p(&px);
    pintar(p);
    return px;
}

// The rotate arrow: an arc with its head at the upper right, in one colour.
void seta(QPainter& p, const QColor& cor, qreal larguraArco, qreal contorno)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(cor, larguraArco, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // From 40° to 320° through the bottom and the left, y growing downwards.
    QPainterPath arco;
    const QRectF circulo(12 - 7, 12 - 7, 14, 14);
    arco.arcMoveTo(circulo, -40);
    arco.arcTo(circulo, -40, -280);
    p.drawPath(arco);
    QPainterPath ponta;
    ponta.moveTo(20.6, 11.4);
    ponta.lineTo(20.3, 4.9);
    ponta.lineTo(14.2, 9.9);
    ponta.closeSubpath();
    p.fillPath(ponta, cor);
    if (contorno > 0)
        p.strokePath(ponta, QPen(cor, contorno, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}
} // namespace

const QCursor& Cruz::cursor()
{
    static const QCursor c(figura(33,
                                  [](QPainter& p) {
                                      p.fillRect(QRectF(0.5, 14, 32, 5), Qt::white);
                                      p.fillRect(QRectF(14, 0.5, 5, 32), Qt::white);
                                      p.fillRect(QRectF(1.5, 15, 30, 3), Qt::black);
                                      p.fillRect(QRectF(15, 1.5, 3, 30), Qt::black);
                                  }),
                           16, 16);
    return c;
}

const QCursor& Cruz::girar()
{
    static const QCursor c(figura(24,
                                  [](QPainter& p) {
                                      seta(p, Qt::white, 5, 2.5);
                                      seta(p, Qt::black, 2.5, 0);
                                  }),
                           12, 12);
    return c;
}

QCursor VistaCaptura::cursorDa(Alca a)
{
    switch (a) {
    case Alca::no:
    case Alca::se:
        return Qt::SizeFDiagCursor;
    case Alca::ne:
    case Alca::so:
        return Qt::SizeBDiagCursor;
    case Alca::n:
    case Alca::s:
        return Qt::SizeVerCursor;
    case Alca::l:
    case Alca::o:
        return Qt::SizeHorCursor;
    case Alca::nenhuma:
        break;
    }
    return Cruz::cursor();
}

QCursor VistaCaptura::cursorAlcaRecorte(const RecorteObj& r, const QPointF& direcao)
{
    // The handle's direction on screen, to the nearest eighth of a turn, starting east and going clockwise.
    static constexpr Alca rosa[] = {Alca::l, Alca::se, Alca::s, Alca::so, Alca::o, Alca::no, Alca::n, Alca::ne};
    const qreal k = Geo::arred((std::atan2(direcao.y(), direcao.x()) + r.ang) / (M_PI / 4));
    if (!std::isfinite(k))
        return Cruz::cursor();
    const qint64 i = ((qint64(k) % 8) + 8) % 8;
    return cursorDa(rosa[i]);
}

QCursor VistaCaptura::cursorPara(const QPointF& p) const
{
    if (!selecao.editando)
        return Cruz::cursor();
    if (const auto h = alcaRecorteEm(p); h && recorteSel)
        return h->giro ? Cruz::girar() : cursorAlcaRecorte(*recorteSel, h->direcao);
    if (!caixa.caixaTexto && pegaTexto(ferramenta) && textoEm(p))
        return Qt::OpenHandCursor;
    if (const Alca a = alcaEm(p); a != Alca::nenhuma)
        return cursorDa(a);
    if (!caixa.caixaTexto && pegaRecorte(ferramenta)
        && ((recorteSel && !recorteSel->apagado && recorteSel->contem(p)) || recorteEm(p)))
        return Qt::OpenHandCursor;
    if (podeMover(p))
        return Qt::OpenHandCursor;
    if (modoFixada && ehMover(ferramenta))
        return Qt::OpenHandCursor;
    if (ferramenta == Ferramenta::texto && Geo::contem(selecao.sel, p))
        return Qt::IBeamCursor;
    return Cruz::cursor();
}

void VistaCaptura::moverPonteiro(const QPointF& posicao)
{
    mostrarBarraDaFixada();
    if (selecao.arraste != Arraste::nada)
        return;
    // Over the toolbar, the caption field or the open text box those widgets show their own pointer.
    if (barra->parentWidget() == this
        && ((barra->isVisible() && barra->geometry().contains(posicao.toPoint()))
            || (caixaLegenda->isVisible() && caixaLegenda->geometry().contains(posicao.toPoint()))))
        return;
    if (caixa.caixaTexto && caixa.caixaTexto->geometry().contains(posicao.toPoint()))
        return;
    mudarCursor(cursorPara(deWidget(posicao)));
}

void VistaCaptura::mostrarBarraDaFixada()
{
    // A pinned print shows its toolbar as soon as the pointer moves over it.
    if (modoFixada && dona && !dona->fechada && !dona->barraVisivel)
        dona->mostrarBarra();
}
