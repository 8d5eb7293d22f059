/*
 * Draws each toolbar icon from vector strokes and fills. The entry point maps the icon grid onto
 * the target rectangle, then one switch case draws the shape through a helper that holds the
 * painter, the ink and a pen. Later shapes cover earlier ones, so the order of calls within a case
 * matters. Pen changes last for the rest of a case but not beyond it, because each call builds a
 * new helper. The two padlock icons also depend on the current scrambler password, so they can
 * look different with the same arguments.
 */
#include "editor/Icones.h"

#include "kit/Tema.h"
#include "scrambler/Embaralhar.h"

#include <QPainter>
#include <QPainterPath>
#include <initializer_list>

namespace {

class Pincel {
public:
    Pincel(QPainter& p, const QColor& fg) : p(p), fg(fg)
    {
        // The width is in grid units and scales with the painter: 2 here gives 4 units on an icon
        // drawn at 48 × 48.
        caneta = QPen(fg, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        caneta.setMiterLimit(10);
    }

    void tracar(const QPainterPath& c) { p.strokePath(c, caneta); }
    void encher(const QPainterPath& c, const QColor& cor)
    {
        // Works on a copy because the fill rule changes. The default odd-even rule would leave
        // holes where subpaths overlap, as the circles of the cloud in `enviar` do.
        QPainterPath f = c;
        f.setFillRule(Qt::WindingFill);
        p.fillPath(f, cor);
    }
    void encher(const QPainterPath& c) { encher(c, fg); }

    void linha(QPointF a, QPointF b)
    {
        QPainterPath c(a);
        c.lineTo(b);
        tracar(c);
    }
    // A polygon through the points: closed when `fechar`, filled (non-zero) when `cheio`, else stroked.
    void poli(std::initializer_list<QPointF> pts, bool cheio, bool fechar)
    {
        QPainterPath c;
        bool primeiro = true;
        for (const QPointF& q : pts) {
            if (primeiro)
                c.moveTo(q);
            else
                c.lineTo(q);
            primeiro = false;
        }
        // Matters for strokes only, since a fill closes the outline by itself: without it the last
        // side would be missing.
        if (fechar)
            c.closeSubpath();
        if (cheio)
            encher(c);
        else
            tracar(c);
    }
    static QPainterPath retangulo(const QRectF& r)
    {
        QPainterPath c;
        c.addRect(r);
        return c;
    }
    static QPainterPath elipse(const QRectF& r)
    {
        QPainterPath c;
        c.addEllipse(r);
        return c;
    }

    QPainter& p;
    QColor fg;
    QPen caneta;
};

void cadeado(Pincel& k, bool aberto, const QColor& fundo)
{
    const qreal antes = k.caneta.widthF();
    k.caneta.setWidthF(2.2);
    QPainterPath arco;
    if (aberto) {
        arco.moveTo(7.5, 11);
        arco.lineTo(7.5, 6);
        // The arc starts at its left end, (7.5, 6), where the line stopped, and sweeps clockwise
        // to (16.5, 6). The right leg then ends at 7.5, well above the body's top at 11, which
        // makes the lock look open.
        arco.arcTo(QRectF(7.5, 1.5, 9, 9), 180, -180); // over the top, centre (12, 6)
        arco.lineTo(16.5, 7.5);
    } else {
        arco.moveTo(7.5, 11);
        arco.lineTo(7.5, 8);
        arco.arcTo(QRectF(7.5, 3.5, 9, 9), 180, -180); // over the top, centre (12, 8)
        arco.lineTo(16.5, 11);
    }
    k.tracar(arco);
    k.caneta.setWidthF(antes);
    QPainterPath corpo;
    // Drawn after the shackle, so the body covers the round ends of the legs that reach below y =
    // 11.
    corpo.addRoundedRect(QRectF(4.5, 11, 15, 10.5), 2, 2);
    k.encher(corpo);
    // The dots turn yellow while a password is set.
    const QColor pontos = Embaralhar::senha().isEmpty() ? fundo : Tema::amarelo;
    // Left edges, not centres: with a width of 2.6 the dots centre on 8, 12 and 16, symmetric
    // about the middle of the grid.
    for (qreal x : {6.7, 10.7, 14.7})
        k.encher(Pincel::elipse(QRectF(x, 14.9, 2.6, 2.6)), pontos);
}

} // namespace

void Icones::desenhar(QPainter& p, Icone icone, const QRectF& r, const QColor& fg, const QColor& cor,
                      const QColor& fundo)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Moving before scaling keeps the offset in the caller's units: with `r` at (10, 10) and 48 ×
    // 48, grid point (12, 12) lands on (34, 34). The axes scale separately, so a rectangle that
    // isn't square stretches the icon.
    p.translate(r.topLeft());
    p.scale(r.width() / 24, r.height() / 24);
    p.setBrush(Qt::NoBrush);
    Pincel k(p, fg);
    using P = QPointF;
    switch (icone) {
    case Icone::mover:
        k.linha(P(12, 3), P(12, 21));
        k.linha(P(3, 12), P(21, 12));
        k.poli({P(12, 1.5), P(8.5, 5.5), P(15.5, 5.5)}, true, true);
        k.poli({P(12, 22.5), P(8.5, 18.5), P(15.5, 18.5)}, true, true);
        k.poli({P(1.5, 12), P(5.5, 8.5), P(5.5, 15.5)}, true, true);
        k.poli({P(22.5, 12), P(18.5, 8.5), P(18.5, 15.5)}, true, true);
        break;
    case Icone::caneta:
        k.poli({P(4, 20), P(5.5, 14.5), P(16, 4), P(20, 8), P(9.5, 18.5)}, false, true);
        k.linha(P(13.5, 6.5), P(17.5, 10.5));
        k.poli({P(4, 20), P(5, 16.5), P(7.5, 19)}, true, true);
        break;
    case Icone::marcaTexto: {
        QColor faixa = Tema::amarelo;
        faixa.setAlpha(200);
        k.encher(Pincel::retangulo(QRectF(2, 18.5, 20, 4)), faixa);
        k.poli({P(7, 15), P(15.5, 3.5), P(20.5, 8.5), P(10, 17)}, false, true);
        k.poli({P(7, 15), P(10, 17), P(7.5, 18.5), P(5.5, 16.5)}, false, true);
        break;
    }
    case Icone::linha:
        k.linha(P(4, 20), P(20, 4));
        break;
    case Icone::seta:
        k.linha(P(4, 20), P(17, 7));
        k.poli({P(21, 3), P(19.5, 11.5), P(12.5, 4.5)}, true, true);
        break;
    case Icone::retangulo:
        k.tracar(Pincel::retangulo(QRectF(3.5, 6, 17, 12)));
        break;
    case Icone::retanguloCheio:
        // Filled first, so that the inner half of the outline stays visible over the colour.
        k.encher(Pincel::retangulo(QRectF(3.5, 6, 17, 12)), cor);
        k.tracar(Pincel::retangulo(QRectF(3.5, 6, 17, 12)));
        break;
    case Icone::borrar: {
        const qreal pos[] = {3, 9.2, 15.4};
        for (int linha = 0; linha < 3; ++linha)
            for (int coluna = 0; coluna < 3; ++coluna) {
                QColor c = fg;
                // A checkerboard: cells with an odd sum keep 110/255 of the ink's own alpha, about
                // 43 %, so a translucent ink stays in proportion.
                c.setAlphaF(c.alphaF() * ((linha + coluna) % 2 == 0 ? 1.0 : 110.0 / 255));
                k.encher(Pincel::retangulo(QRectF(pos[coluna], pos[linha], 5.6, 5.6)), c);
            }
        break;
    }
    case Icone::embaralhar:
        cadeado(k, false, fundo);
        break;
    case Icone::desembaralhar:
        cadeado(k, true, fundo);
        break;
    case Icone::recortar:
        k.tracar(Pincel::elipse(QRectF(3, 3.5, 6.5, 6.5)));
        k.tracar(Pincel::elipse(QRectF(3, 14, 6.5, 6.5)));
        k.linha(P(8.8, 9), P(21, 18.5));
        k.linha(P(8.8, 15), P(21, 5.5));
        break;
    case Icone::texto:
        k.caneta.setWidthF(3);
        k.caneta.setCapStyle(Qt::SquareCap);
        k.linha(P(5, 5), P(19, 5));
        k.linha(P(12, 5), P(12, 19));
        k.caneta.setWidthF(2);
        k.caneta.setCapStyle(Qt::RoundCap);
        k.linha(P(9, 20), P(15, 20));
        break;
    case Icone::cor:
        k.encher(Pincel::elipse(QRectF(3, 3, 18, 18)), cor);
        k.tracar(Pincel::elipse(QRectF(3, 3, 18, 18)));
        break;
    case Icone::desfazer: {
        QPainterPath c(P(19, 19));
        // The second control point is level with the end point, so the curve arrives horizontally,
        // in line with the arrowhead that covers its end.
        c.cubicTo(P(21, 11), P(16, 8), P(9, 8));
        k.tracar(c);
        k.poli({P(3.5, 8), P(10, 3), P(10, 13)}, true, true);
        break;
    }
    case Icone::enviar: {
        // A cloud with an arrow cut out of it.
        QPainterPath nuvem;
        nuvem.addEllipse(QRectF(2, 10, 9, 9));
        nuvem.addEllipse(QRectF(6, 4, 12, 12));
        nuvem.addEllipse(QRectF(13, 9, 9, 10));
        nuvem.addRect(QRectF(6.5, 13, 11, 6));
        k.encher(nuvem);
        // Only the pen takes the background colour; fills still use `fg`. The arrowhead below is
        // therefore stroked, as a filled one would vanish into the cloud.
        k.caneta.setColor(fundo);
        k.caneta.setWidthF(2.2);
        k.linha(P(12, 17), P(12, 9.5));
        k.poli({P(9, 12.5), P(12, 9.5), P(15, 12.5)}, false, false);
        break;
    }
    case Icone::copiar:
        k.tracar(Pincel::retangulo(QRectF(3.5, 3.5, 11, 12)));
        // Hides the part of the back sheet's outline that lies under the front sheet.
        k.encher(Pincel::retangulo(QRectF(8.5, 8.5, 12, 12)), fundo);
        k.tracar(Pincel::retangulo(QRectF(8.5, 8.5, 12, 12)));
        break;
    case Icone::salvar:
        k.poli({P(4, 4), P(16.5, 4), P(20, 7.5), P(20, 20), P(4, 20)}, false, true);
        k.tracar(Pincel::retangulo(QRectF(8, 4, 7, 5)));
        k.tracar(Pincel::retangulo(QRectF(7, 13, 10, 7)));
        break;
    case Icone::fixar:
        // Turns the upright pin 45° clockwise about the grid's centre, so its point goes to the
        // lower left. The final restore undoes this too.
        p.translate(12, 12);
        p.rotate(45);
        p.translate(-12, -12);
        k.poli({P(8, 2.5), P(16, 2.5), P(16, 4.5), P(14.5, 4.5), P(15, 10), P(18, 13), P(6, 13), P(9, 10),
                P(9.5, 4.5), P(8, 4.5)},
               true, true);
        k.linha(P(12, 13), P(12, 21.5));
        break;
    case Icone::fechar:
        k.linha(P(6, 6), P(18, 18));
        k.linha(P(18, 6), P(6, 18));
        break;
    }
    p.restore();
}
