// Drawing: one mark, one label, the off-screen image of a region, and the view's own layers.
#include "kit/Tema.h"
#include "editor/vista/Vista.h"

#include <QColorSpace>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLineF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <limits>

// Paints marks, cut-out pieces and labels through the same routines for two targets: contexto
// renders a region off-screen at the photo's scale, and paintEvent draws the widget under the
// transform from mapa(). Geometry stays in view units, and the painter's transform turns it into
// pixels. The stroke helpers read the painter's clip to cut long lines down to what can show, so
// the clip has to be set before a mark is drawn. On screen the marks come first, then the dimming,
// the labels, and last the outlines and handles. The blur functions take their source pixels from
// contexto and their drag state from traco.
QFont fonteNegrito(int pontos)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setWeight(QFont::Bold);
    // Qt rejects a pixel size of zero or less, so the smallest font is one pixel.
    f.setPixelSize(std::max(1, pontos));
    return f;
}

namespace {
// Limits the size first, then scales by 4/3 to pixels: 12 gives 16, and 500 is cut to 120 and
// gives 160. Measuring and painting both use this font, so a label's box matches its letters.
QFont fonteDoTexto(qint64 tam)
{
    return fonteNegrito(int(Geo::arred(VistaCaptura::tamanhoPermitido(tam) * 4.0 / 3.0)));
}

const QColor escurecer(0, 0, 0, 130);

// Takes the colour by value, so the theme's constant keeps its own alpha.
QColor comAlfa(QColor c, int alfa)
{
    c.setAlpha(alfa);
    return c;
}

// Qt strokes nothing for a path of no length, where a round or square cap should still show.
void desenharPonta(QPainter& p, const QPointF& c, const QPen& caneta)
{
    const qreal r = caneta.widthF() / 2;
    // Written as a negation so that a NaN width is turned away along with zero.
    if (!(r > 0))
        return;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(caneta.color());
    // A flat cap has no extent of its own, so that style draws nothing here.
    if (caneta.capStyle() == Qt::RoundCap)
        p.drawEllipse(c, r, r);
    else if (caneta.capStyle() == Qt::SquareCap)
        p.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
    p.restore();
}

// The part of the segment a–b inside r (Liang–Barsky); nothing when it misses r.
std::optional<QLineF> dentro(const QPointF& a, const QPointF& b, const QRectF& r)
{
    const QPointF d = b - a;
    qreal t0 = 0, t1 = 1;
    // Handles one side: passo is the movement towards that side and folga the room left before it.
    // A negative passo enters and raises t0, a positive one leaves and lowers t1. For x from 0 to
    // 10 and a line from (-5, 5) to (15, 5), the left side gives t0 = 5/20 and the right side t1 =
    // 15/20, leaving x from 0 to 10.
    auto borda = [&](qreal passo, qreal folga) {
        // Parallel to this side, the segment never crosses it: it is kept if it lies inside or on
        // the side and dropped otherwise.
        if (passo == 0)
            return folga >= 0;
        const qreal t = folga / passo;
        if (passo < 0) {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    if (!borda(-d.x(), a.x() - r.left()) || !borda(d.x(), r.right() - a.x()) || !borda(-d.y(), a.y() - r.top())
        || !borda(d.y(), r.bottom() - a.y()))
        return std::nullopt;
    // An uncut end is returned as the original point, not recomputed, because linhaQuebrada
    // compares the end with b to tell whether the line left the zone.
    return QLineF(t0 == 0 ? a : a + t0 * d, t1 == 1 ? b : a + t1 * d);
}

// Where strokes of this width must be drawn for the painter's clip to show them right: the clip grown
// by more than any cap or join reaches. Empty when the painter does not clip (draw everything).
QRectF zonaDoTraco(const QPainter& p, qreal largura)
{
    // The clip comes back in the painter's logical coordinates, the same ones the points use. A
    // width of 10 grows it by 12 on each side, while a square cap's corner reaches only about 7.1.
    const QRectF c = p.clipBoundingRect();
    return c.isEmpty() ? QRectF() : Geo::crescer(c, largura + 2);
}

// Where a point of r's border lies along it, clockwise from the top-left corner (by its nearest side).
qreal naBorda(const QRectF& r, const QPointF& p)
{
    // On a 100 × 50 rectangle at the origin the corners lie at 0, 100, 150 and 250, and the point
    // (30, 50) at 100 + 50 + 70 = 220. On a tie the first side wins, so the top-left corner is 0
    // and not 300. The clamps absorb points slightly off the border.
    const qreal w = r.width(), h = r.height();
    const qreal distancias[] = {std::abs(p.y() - r.top()), std::abs(p.x() - r.right()), std::abs(p.y() - r.bottom()),
                                std::abs(p.x() - r.left())};
    switch (std::min_element(std::begin(distancias), std::end(distancias)) - std::begin(distancias)) {
    case 0: return std::clamp(p.x() - r.left(), 0.0, w);
    case 1: return w + std::clamp(p.y() - r.top(), 0.0, h);
    case 2: return w + h + std::clamp(r.right() - p.x(), 0.0, w);
    default: return 2 * w + h + std::clamp(r.bottom() - p.y(), 0.0, h);
    }
}

// Continues the path clockwise along r's border from a to b, both on it.
void contornar(QPainterPath& c, const QRectF& r, const QPointF& a, const QPointF& b)
{
    const qreal w = r.width(), h = r.height(), volta = 2 * (w + h);
    const QPointF cantos[] = {r.topRight(), r.bottomRight(), r.bottomLeft(), r.topLeft()};
    const qreal onde[] = {w, w + h, 2 * w + h, volta};
    const qreal ta = naBorda(r, a);
    qreal tb = naBorda(r, b);
    // An end that lies before the start is moved one full turn ahead, so the walk stays clockwise.
    if (tb < ta)
        tb += volta;
    // The second round finds corners past the top-left one. On a 100 × 50 rectangle, going from
    // (0, 20) to (100, 10) means 280 to 410, which passes the top-left corner at 300 and the
    // top-right at 400. The strict comparisons leave out corners equal to either end.
    for (qreal base : {0.0, volta})
        for (int k = 0; k < 4; ++k)
            if (onde[k] + base > ta && onde[k] + base < tb)
                c.lineTo(cantos[k]);
    c.lineTo(b);
}

// The polyline through the points (closed when `fechado`), keeping only its parts inside `zona` (all of
// it when the zone is empty). The parts stay one subpath, joined along the zone's border where nothing
// shows, so a translucent line crossing itself keeps one even colour. A closed line with a corner out of
// sight starts from that corner, so every visible corner keeps its join.
QPainterPath linhaQuebrada(const QList<QPointF>& pontos, bool fechado, const QRectF& zona)
{
    QPainterPath caminho;
    const qsizetype n = pontos.size();
    if (n < 2)
        return caminho;
    qsizetype inicio = 0;
    if (fechado) {
        const auto fora = std::find_if(pontos.cbegin(), pontos.cend(), [&](const QPointF& q) { return !zona.contains(q); });
        // With no zone, or with every corner inside it, the closed outline is used whole, so
        // closeSubpath gives the starting corner a proper join too.
        if (zona.isEmpty() || fora == pontos.cend()) {
            caminho.addPolygon(QPolygonF(pontos));
            caminho.closeSubpath();
            return caminho;
        }
        inicio = fora - pontos.cbegin();
    }
    std::optional<QPointF> saida; // where the line last left the zone
    bool comecou = false;
    // A closed line has one segment more than an open one, and the modulo wraps it. With four
    // corners starting at 2 the segments are 2–3, 3–0, 0–1 and 1–2.
    for (qsizetype k = 0; k < (fechado ? n : n - 1); ++k) {
        const QPointF& a = pontos[(inicio + k) % n];
        const QPointF& b = pontos[(inicio + k + 1) % n];
        const std::optional<QLineF> parte = zona.isEmpty() ? QLineF(a, b) : dentro(a, b, zona);
        if (!parte)
            continue;
        // Only the first visible part opens a subpath. Later ones are reached along the zone's
        // border if the line had left it, and otherwise start where the previous part ended.
        if (!comecou)
            caminho.moveTo(parte->p1());
        else if (saida)
            contornar(caminho, zona, *saida, parte->p1());
        comecou = true;
        caminho.lineTo(parte->p2());
        // Ending exactly at b means the line is still in the zone and the next segment continues
        // from there; any other end is the point where it was cut.
        saida = parte->p2() == b ? std::nullopt : std::optional<QPointF>(parte->p2());
    }
    return caminho;
}

// A stroked segment, cut to the zone that can show first: Qt's antialiased fill costs as much as the
// whole shape's extent whatever the clip.
void segmento(QPainter& p, QPointF a, QPointF b, const QPen& caneta)
{
    // The cut ends lie outside the visible clip by more than a cap's reach, so their caps do not
    // show. Both callers pass solid pens; a dash pattern would shift, since it counts from the
    // line's first point.
    if (const QRectF zona = zonaDoTraco(p, caneta.widthF()); !zona.isEmpty()) {
        const std::optional<QLineF> parte = dentro(a, b, zona);
        if (!parte)
            return;
        a = parte->p1();
        b = parte->p2();
    }
    if (a == b) {
        desenharPonta(p, a, caneta);
        return;
    }
    p.setPen(caneta);
    p.drawLine(a, b);
}

// A dashed stroke of a rectangle; `tracos` in units of the width, as QPen counts them.
void contorno(QPainter& p, const QRectF& r, const QColor& cor, qreal largura, const QList<qreal>& tracos = {})
{
    // Flat caps keep the dashes at their stated length: a width of 2 with {3, 2} gives 6 units on
    // and 4 off.
    QPen caneta(cor, largura, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    if (!tracos.isEmpty())
        caneta.setDashPattern(tracos);
    p.setPen(caneta);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}
} // namespace

void desenharFoto(QPainter& p, const QImage& foto, const QRectF& alvo, bool suave)
{
    if (foto.isNull() || alvo.isEmpty())
        return;
    p.save();
    // Antialiasing would blend the photo's edges with whatever lies behind when the target falls
    // between pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, suave);
    p.drawImage(alvo, foto);
    p.restore();
}

QColor corDoEscurecer()
{
    return escurecer;
}

// The font, the margin and the label painting all go through this limit, so an out-of-range stored
// size still draws consistently: 5 counts as 8, and 500 as 120.
qint64 VistaCaptura::tamanhoPermitido(qint64 tam)
{
    return std::clamp<qint64>(tam, 8, 120);
}

// ---------------------------------------------------------------- marks

void VistaCaptura::desenhar(const MarcaItem& item, QPainter& p) const
{
    // Pieces are handled before the clip is set, because item.clip applies only to the hole they
    // leave; the piece itself may have been moved outside it.
    if (const auto* r = std::get_if<Marcas::Recorte>(&item.marca)) {
        if (r->obj)
            desenharRecorte(item, *r->obj, p);
        return;
    }
    p.save();
    // Intersects instead of replacing, so the caller's own limit, the repainted area or the
    // exported region, still holds. It must come before the strokes, which derive their zone from
    // this clip.
    p.setClipRect(item.clip, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing, true);
    std::visit(
        [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, Marcas::Traco>) {
                desenharTraco(m, p);
            } else if constexpr (std::is_same_v<T, Marcas::Linha>) {
                desenharLinha(m, p);
            } else if constexpr (std::is_same_v<T, Marcas::Retangulo>) {
                if (m.cheio) {
                    p.fillRect(m.r, m.cor);
                } else {
                    // Listed in order around the rectangle, since linhaQuebrada joins neighbouring
                    // points and then closes the line.
                    const QList<QPointF> cantos{m.r.topLeft(), m.r.topRight(), m.r.bottomRight(), m.r.bottomLeft()};
                    p.strokePath(linhaQuebrada(cantos, true, zonaDoTraco(p, m.esp)),
                                 QPen(m.cor, m.esp, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
                }
            } else if constexpr (std::is_same_v<T, Marcas::Mosaico>) {
                p.setRenderHint(QPainter::Antialiasing, false);
                Borrar::desenharMosaico(p, m.r, m.onde, m.img);
            } else if constexpr (std::is_same_v<T, Marcas::Runas>) {
                Runas::desenhar(p, m.r, m.fundo, m.tinta, m.semente);
            } else if constexpr (std::is_same_v<T, Marcas::Embaralho>) {
                desenharEmbaralho(m, p);
            }
        },
        item.marca);
    p.restore();
}

void VistaCaptura::desenharTraco(const Marcas::Traco& m, QPainter& p) const
{
    if (m.pontos.size() < 2)
        return;
    const QPen caneta(m.cor, m.esp, Qt::SolidLine, m.marcaTexto ? Qt::SquareCap : Qt::RoundCap, Qt::RoundJoin);
    const QPointF primeiro = m.pontos.first();
    // When all the points coincide the path has no length and Qt would stroke nothing, so a press
    // without movement is drawn as a single cap: round for the pen, square for the highlighter.
    if (std::all_of(m.pontos.cbegin(), m.pontos.cend(), [&](const QPointF& q) { return q == primeiro; })) {
        desenharPonta(p, primeiro, caneta);
        return;
    }
    // One path stroked once: a highlighter crossing itself keeps one even translucency.
    p.strokePath(linhaQuebrada(m.pontos, false, zonaDoTraco(p, m.esp)), caneta);
}

void VistaCaptura::desenharLinha(const Marcas::Linha& m, QPainter& p) const
{
    const QPen caneta(m.cor, m.esp, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    if (!m.seta) {
        segmento(p, m.a, m.b, caneta);
        return;
    }
    const QPointF d = m.b - m.a;
    // The lower bound avoids dividing by zero when both ends of the arrow coincide.
    const qreal comprimento = std::max(std::hypot(d.x(), d.y()), 0.001);
    const QPointF u = d / comprimento;
    // The head is four widths long but never longer than the arrow. From (0, 0) to (100, 0) with
    // width 5 it starts at (80, 0), with its back corners at (80, 10) and (80, -10).
    const qreal cabeca = std::min(comprimento, 4 * m.esp);
    const QPointF base = m.b - cabeca * u;
    // The shaft stops at the head's base; drawn up to the tip, its round cap would stick out past
    // the point.
    segmento(p, m.a, base, caneta);
    const QPointF lado(-u.y(), u.x());
    const QPointF ponta[] = {m.b, base + 2 * m.esp * lado, base - 2 * m.esp * lado};
    p.setPen(Qt::NoPen);
    p.setBrush(m.cor);
    p.drawPolygon(ponta, 3, Qt::WindingFill);
}

void VistaCaptura::desenharRecorte(const MarcaItem& item, const RecorteObj& r, QPainter& p) const
{
    if (!r.img)
        return;
    // The hole is filled before the deleted test below, so deleting a piece leaves its hole in the
    // picture.
    if (r.buraco) {
        p.save();
        p.setClipRect(item.clip, Qt::IntersectClip);
        p.fillRect(r.origem, *r.buraco);
        p.restore();
    }
    if (r.apagado)
        return;
    // While noLugar() holds, both hints are off and the pixels are drawn without blending;
    // otherwise the image is smoothed for its new size, position or angle.
    const bool noLugar = r.noLugar();
    p.save();
    // Moves the origin to the piece's centre before rotating, so it turns about its middle and the
    // image is drawn centred on zero. The angle is kept in radians and QPainter wants degrees: π/2
    // becomes 90.
    p.translate(r.centro);
    p.rotate(r.ang * 180 / M_PI);
    p.setRenderHint(QPainter::Antialiasing, !noLugar);
    p.setRenderHint(QPainter::SmoothPixmapTransform, !noLugar);
    p.drawImage(QRectF(-r.tam.width() / 2, -r.tam.height() / 2, r.tam.width(), r.tam.height()), *r.img);
    p.restore();
}

// ---------------------------------------------------------------- labels

QRectF VistaCaptura::caixaDoTexto(const TextoObj& t) const
{
    // t.pos is the top-left corner of the text, not its baseline. Both measures are rounded up so
    // the box does not cut the last fraction.
    const QFontMetricsF fm(fonteDoTexto(t.tam));
    return QRectF(t.pos, QSizeF(std::ceil(fm.horizontalAdvance(t.texto)), std::ceil(fm.height())));
}

QRectF VistaCaptura::margemDoTexto(const TextoObj& t) const
{
    // Covers the background's padding or the outline, plus 2 spare units: size 24 grows the box by
    // 8 + 2, size 8 by 4 + 2. paintEvent skips labels by this rectangle, so it has to grow if
    // pintarTexto ever paints further out.
    return Geo::crescer(caixaDoTexto(t), std::max(tamanhoPermitido(t.tam) / 3.0, 4.0) + 2);
}

void VistaCaptura::pintarTexto(const TextoObj& t, QPainter& p) const
{
    const QFont fonte = fonteDoTexto(t.tam);
    const QFontMetricsF fm(fonte);
    const qreal tam = qreal(tamanhoPermitido(t.tam));
    QPainterPath letras;
    // addText places the baseline at y, so the ascent is added to put the top of the text at
    // t.pos.
    letras.addText(t.pos.x(), t.pos.y() + fm.ascent(), fonte, t.texto);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (t.fundo) {
        // For size 24 this gives 8 units of padding at the sides and 2.4 above and below.
        const qreal pad = std::max(4.0, tam / 3);
        const QRectF caixa = caixaDoTexto(t).adjusted(-pad, -0.3 * pad, pad, 0.3 * pad);
        const qreal raio = std::min(6.0, caixa.height() / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(*t.fundo);
        p.drawRoundedRect(caixa, raio, raio);
    } else {
        // Without a background the letters get an outline of the opposite tone, dark around light
        // colours and light around the rest, to stay readable over the photo.
        const QColor linha = clareza(t.cor) > 0.6 ? QColor(0, 0, 0, 200) : QColor(255, 255, 255, 220);
        // Stroked before the fill, which then covers the inner half: at size 24 the pen is 4 wide
        // and about 2 units remain visible around the letters.
        p.strokePath(letras, QPen(linha, std::max(tam / 6, 2.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    p.fillPath(letras, t.cor);
    p.restore();
}

// ---------------------------------------------------------------- images

std::optional<QImage> VistaCaptura::contexto(const QRectF& r, bool comTextos) const
{
    const qreal s = foto.escala;
    const qreal w = Geo::arred(r.width() * s), h = Geo::arred(r.height() * s);
    // Checked while still floating point, because casting a too large value to int is undefined.
    // The negated tests also refuse NaN.
    if (!(w > 0) || !(h > 0) || w > std::numeric_limits<int>::max() || h > std::numeric_limits<int>::max())
        return std::nullopt;
    QImage img(int(w), int(h), QImage::Format_RGB32);
    // QImage comes back null when its memory cannot be allocated, and callers then get no image.
    if (img.isNull())
        return std::nullopt;
    // The format has no alpha, so any part of the region that the photo does not cover comes out
    // black.
    img.fill(Qt::black);
    img.setColorSpace(foto.imagem.colorSpace().isValid() ? foto.imagem.colorSpace() : QColorSpace(QColorSpace::SRgb));
    QPainter p(&img);
    // Scale first, then shift: the region's top-left lands on pixel 0, and a point 10 units to its
    // right lands on pixel 20 at scale 2. The clip is set afterwards so that it is given in view
    // units.
    p.scale(s, s);
    p.translate(-r.topLeft());
    p.setClipRect(r);
    desenharFoto(p, foto.imagem, areaFoto, false);
    for (const MarcaItem& m : marcas)
        desenhar(m, p);
    if (comTextos)
        for (const auto& t : textos)
            pintarTexto(*t, p);
    // The painter has to let go of the image before it is returned.
    p.end();
    return img;
}

// ---------------------------------------------------------------- the view's layers

QList<QPair<Alca, QRectF>> VistaCaptura::alcas() const
{
    QList<QPair<Alca, QRectF>> lista;
    // A 9 × 9 square centred on the given point, so half of it lies on each side of the
    // selection's edge.
    auto alca = [&](Alca a, qreal x, qreal y) { lista.append({a, QRectF(x - 4.5, y - 4.5, 9, 9)}); };
    alca(Alca::no, selecao.sel.left(), selecao.sel.top());
    alca(Alca::ne, selecao.sel.right(), selecao.sel.top());
    alca(Alca::se, selecao.sel.right(), selecao.sel.bottom());
    alca(Alca::so, selecao.sel.left(), selecao.sel.bottom());
    // Three handles of 9 need 27 units, so a side gets its middle handle only when longer than
    // that: none at 27, one at 28.
    if (selecao.sel.width() > 27) {
        alca(Alca::n, Geo::arred(selecao.sel.center().x()), selecao.sel.top());
        alca(Alca::s, Geo::arred(selecao.sel.center().x()), selecao.sel.bottom());
    }
    if (selecao.sel.height() > 27) {
        alca(Alca::l, selecao.sel.right(), Geo::arred(selecao.sel.center().y()));
        alca(Alca::o, selecao.sel.left(), Geo::arred(selecao.sel.center().y()));
    }
    return lista;
}

QPair<QString, QRectF> VistaCaptura::rotuloDeTamanho(const QRectF& s) const
{
    const qreal e = foto.escala;
    // Shows photo pixels, not view units: a selection of 200 × 100 at scale 2 reads 400 × 200.
    const QString texto = QStringLiteral("%1 × %2")
                              .arg(qint64(Geo::arred(s.width() * e)))
                              .arg(qint64(Geo::arred(s.height() * e)));
    const QFontMetricsF fm(fonteNegrito(11));
    const qreal tw = fm.horizontalAdvance(texto), th = fm.height();
    qreal y = s.top() - th - 4;
    // No room above, so the label goes inside the selection: with its top at 10 and text 14 high,
    // y would be -8 and becomes 14.
    if (y < 0)
        y = s.top() + 4;
    return {texto, QRectF(s.left(), y, tw + 8, th)};
}

QRectF VistaCaptura::alcanceDaSelecao(const QRectF& s) const
{
    return Geo::entre(s.topLeft(), s.bottomRight()).united(rotuloDeTamanho(s).second);
}

void VistaCaptura::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const QTransform m = mapa();
    p.setTransform(m);
    // The dirty rectangle arrives in widget coordinates and is mapped back to view units, where it
    // serves both as the clip and as the test for which marks and labels need painting.
    const QRectF sujo = m.inverted().mapRect(QRectF(e->rect()));
    p.setClipRect(sujo);
    const QRectF b = bounds();

    // The photo is painted here only for a pinned print, and smoothed only when the widget's width
    // differs from the view's by half a unit or more, that is, when it is shown scaled.
    if (modoFixada)
        desenharFoto(p, foto.imagem, areaFoto, std::abs(width() - b.width()) >= 0.5);
    for (const MarcaItem& item : std::as_const(marcas))
        if (alcance(item).intersects(sujo))
            desenhar(item, p);
    // The mark still being drawn is not in the list yet, so it is painted separately on top of the
    // finished ones.
    if (traco.marcaAtual)
        desenhar(*traco.marcaAtual, p);

    // With no selection the whole view is dimmed, the hint is shown, and nothing below runs.
    if (!(selecao.sel.width() > 0 && selecao.sel.height() > 0)) {
        p.fillRect(b, escurecer);
        const QString texto =
            QStringLiteral("Arraste para escolher a área  ·  clique = tela inteira  ·  Esc = cancelar");
        const QFont fonte = fonteNegrito(15);
        const QFontMetricsF fm(fonte);
        const qreal tw = fm.horizontalAdvance(texto), th = fm.height();
        const qreal x = b.left() + Geo::arred((b.width() - tw) / 2);
        p.fillRect(QRectF(x - 12, 74, tw + 24, th + 12), comAlfa(Tema::noite, 220));
        p.setFont(fonte);
        p.setPen(Qt::white);
        p.drawText(QPointF(x, 80 + fm.ascent()), texto);
        return;
    }

    QPainterPath fora;
    // With the odd-even rule the selection, lying inside both rectangles, counts twice and stays
    // clear while the rest is dimmed.
    fora.setFillRule(Qt::OddEvenFill);
    fora.addRect(b);
    fora.addRect(selecao.sel);
    p.fillPath(fora, escurecer);

    p.save();
    // Labels are cut at the selection's edge here; marks carry their own clip instead.
    p.setClipRect(selecao.sel, Qt::IntersectClip);
    for (const auto& t : std::as_const(textos))
        if (t != caixa.textoEditado && margemDoTexto(*t).intersects(sujo))
            pintarTexto(*t, p);
    p.restore();

    p.setRenderHint(QPainter::Antialiasing, true);
    if (textoSel && textoSel != caixa.textoEditado)
        contorno(p, Geo::crescer(margemDoTexto(*textoSel), 3 - 0.5), Qt::white, 1, {4, 3});
    if (ferramenta == Ferramenta::borrar && traco.borrarRet.width() > 0)
        contorno(p, Geo::crescer(traco.borrarRet, -0.5), Qt::white, 1, {4, 3});
    QList<QRectF> lendo;
    if (ferramenta == Ferramenta::embaralhar && traco.borrarRet.width() > 0)
        lendo.append(traco.borrarRet);
    if (leituras.lendoRet)
        lendo.append(*leituras.lendoRet);
    for (const QRectF& r : std::as_const(lendo)) {
        contorno(p, Geo::crescer(r, 2), Qt::black, 4);
        contorno(p, Geo::crescer(r, 2), Qt::white, 2, {3, 2});
    }
    if (ferramenta == Ferramenta::recortar && traco.borrarRet.width() > 0) {
        contorno(p, Geo::crescer(traco.borrarRet, 2), Qt::white, 4);
        contorno(p, Geo::crescer(traco.borrarRet, 2), Qt::black, 2, {3, 2});
    }
    if (recorteSel && !recorteSel->apagado)
        desenharAlcasRecorte(*recorteSel, p);

    if (modoFixada) {
        // The line lies just inside the edge here and just outside it in the normal view below. A
        // pinned print also returns before the handles and the size label.
        contorno(p, Geo::crescer(selecao.sel, -0.5), Tema::magenta, 1);
        desenharDica(p);
        return;
    }
    contorno(p, Geo::crescer(selecao.sel, 0.5), Tema::magenta, 1);
    // The resize handles disappear while the selection is being moved.
    if (selecao.editando && selecao.arraste != Arraste::movendo) {
        for (const auto& [alca, quadrado] : alcas()) {
            p.fillRect(quadrado, Qt::white);
            contorno(p, Geo::crescer(quadrado, -0.5), Tema::magenta, 1);
        }
    }
    const auto [texto, fundo] = rotuloDeTamanho(selecao.sel);
    p.fillRect(fundo, comAlfa(Tema::noite, 200));
    const QFont fonte = fonteNegrito(11);
    p.setFont(fonte);
    p.setPen(Qt::white);
    // drawText takes the baseline, hence the ascent; the 4 units on the left are half of the 8
    // that rotuloDeTamanho adds to the width.
    p.drawText(QPointF(fundo.left() + 4, fundo.top() + QFontMetricsF(fonte).ascent()), texto);
    desenharDica(p);
}

// ---------------------------------------------------------------- blur

std::optional<BlocosBorrar> VistaCaptura::blocos(const QRectF& r) const
{
    // Rendered without labels, so the blocks average the photo and the marks already on it but no
    // text from a label.
    const std::optional<QImage> imagem = contexto(r, false);
    if (!imagem)
        return std::nullopt;
    return Borrar::blocos(*imagem, foto.escala, r);
}

std::optional<MarcaItem> VistaCaptura::borrao(const QRectF& r) const
{
    // The base image and the seed come from traco instead of being made here, so repeated calls
    // during a drag work from the same source while only the rectangle changes.
    const std::optional<Borrar::Borrao> b = Borrar::borrao(traco.baseBorrar, aj.borrar, traco.sementeBorrar, r, selecao.sel);
    if (!b)
        return std::nullopt;
    // Borrar's result has its own variant type; the visit unwraps whichever mark it holds and
    // stores it as a Marca.
    return MarcaItem{std::visit([](const auto& m) -> Marca { return m; }, b->marca), b->clip};
}

// Gives the rectangle of the mark in progress only if it is a mosaic or runes; a stroke, another
// kind of mark or no mark gives nothing.
std::optional<QRectF> VistaCaptura::previaBorrar() const
{
    if (!traco.marcaAtual)
        return std::nullopt;
    if (const auto* m = std::get_if<Marcas::Mosaico>(&traco.marcaAtual->marca))
        return m->r;
    if (const auto* m = std::get_if<Marcas::Runas>(&traco.marcaAtual->marca))
        return m->r;
    return std::nullopt;
}
