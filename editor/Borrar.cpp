/*
 * Turns a rendered area into a blur mark and paints both kinds: a mosaic of averaged blocks, or
 * rows of seeded glyphs. blocos() averages the bitmap into a grid. borrao() takes that grid at
 * each drag step and either passes its image on or has Runas::cores() derive two colours from the
 * blocks under the rectangle. desenharMosaico() and Runas::desenhar() then paint from the mark's
 * values alone. The glyphs follow the seed, not the covered content, so the picture affects only
 * the rune fill's colours. The glyph table is the only data kept between calls.
 */
#include "Borrar.h"

#include <QColorSpace>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <cstring>

// Scale 2 gives 20, 1.25 gives 13 (12.5 rounded up), and 0.5 gives 8 because 5 is below the
// minimum.
int Borrar::lado(qreal escala)
{
    const double s = std::round(10.0 * escala); // halves away from zero
    // NaN fails the comparison and also gives 8. The upper bound keeps the conversion to int
    // defined for huge scales.
    return s > 8 ? int(std::min(s, 1e6)) : 8;
}

std::optional<BlocosBorrar> Borrar::blocos(const QImage& bitmap, qreal escala, const QRectF& r)
{
    // A scale that is not a positive number would give an unbounded or undefined grid.
    if (bitmap.isNull() || !(escala > 0) || !std::isfinite(escala))
        return std::nullopt;
    // A fixed byte order lets the sums below read q[0], q[1] and q[2] as red, green and blue
    // whatever format came in.
    const QImage rgb = bitmap.convertToFormat(QImage::Format_RGBX8888);
    if (rgb.isNull())
        return std::nullopt;
    const int W = rgb.width(), H = rgb.height();
    const int lado = Borrar::lado(escala);
    // Rounded up, so a partial block at the right or bottom edge still counts: 45 pixels with side
    // 20 give 3 columns, the last 5 pixels wide.
    const int cols = (W + lado - 1) / lado;
    const int lins = (H + lado - 1) / lado;

    BlocosBorrar b;
    b.cols = cols;
    b.lins = lins;
    // Filling with 255 sets the fourth byte of each block here; the averaging loop writes only the
    // first three.
    b.px = QByteArray(qsizetype(cols) * lins * 4, char(255));
    auto* px = reinterpret_cast<uchar*>(b.px.data());
    // Running sums for one row of blocks, three per column, cleared before each row. This lets the
    // bitmap be read line by line in memory order.
    std::vector<quint64> soma(size_t(cols) * 3);
    for (int l = 0; l < lins; ++l) {
        const int y0 = l * lado, y1 = std::min(H, y0 + lado);
        std::fill(soma.begin(), soma.end(), 0);
        for (int y = y0; y < y1; ++y) {
            const uchar* linha = rgb.constScanLine(y);
            for (int c = 0; c < cols; ++c) {
                quint64 sr = 0, sg = 0, sb = 0;
                const uchar* q = linha + size_t(c) * lado * 4;
                // Pixels of this line that belong to column c: the full side, or what remains at
                // the right edge, as in min(45, 60) - 40 = 5.
                const int fim = std::min(W, (c + 1) * lado) - c * lado;
                for (int x = 0; x < fim; ++x, q += 4) {
                    sr += q[0];
                    sg += q[1];
                    sb += q[2];
                }
                quint64* s = &soma[size_t(c) * 3];
                s[0] += sr;
                s[1] += sg;
                s[2] += sb;
            }
        }
        for (int c = 0; c < cols; ++c) {
            const int x0 = c * lado, x1 = std::min(W, x0 + lado);
            // Divides by the pixels really summed, so narrow edge blocks do not come out darker.
            // It is at least 1, since each block starts inside the bitmap.
            const quint64 n = quint64(x1 - x0) * quint64(y1 - y0);
            uchar* d = px + (size_t(l) * cols + c) * 4;
            for (int k = 0; k < 3; ++k)
                d[k] = uchar(soma[size_t(c) * 3 + k] / n);
        }
    }

    QImage img(cols, lins, QImage::Format_RGBX8888);
    if (img.isNull())
        return std::nullopt;
    // Copies into the image's own buffer, so img does not depend on the lifetime of b.px.
    for (int l = 0; l < lins; ++l)
        std::memcpy(img.scanLine(l), px + size_t(l) * cols * 4, size_t(cols) * 4);
    // The new image starts without a colour space; with the source's one its bytes keep the same
    // meaning.
    if (bitmap.colorSpace().isValid())
        img.setColorSpace(bitmap.colorSpace());
    b.img = img;
    // Covers whole blocks, so it can reach past r: 3 columns of side 20 at scale 2 span 30 points
    // over an area 22.5 wide. Shrinking it to r would squeeze the blocks.
    b.onde = QRectF(r.x(), r.y(), double(lado) * cols / escala, double(lado) * lins / escala);
    return b;
}

std::optional<Borrar::Borrao> Borrar::borrao(const std::optional<BlocosBorrar>& base, EstiloBorrar estilo,
                                             quint64 semente, const QRectF& r, const QRectF& sel)
{
    if (!base || !(r.width() > 0) || !(r.height() > 0))
        return std::nullopt;
    // The mosaic carries the whole grid and r only says which part shows, so blocks stay in place
    // while r changes during a drag. The seed is not used here.
    if (estilo == EstiloBorrar::blocos)
        return Borrao{MarcaMosaico{r, base->onde, base->img}, sel};
    const Runas::Cores c = Runas::cores(*base, r);
    return Borrao{MarcaRunas{r, c.fundo, c.tinta, semente}, sel};
}

quint64 Borrar::novaSemente()
{
    quint64 s = 0;
    // Zero is drawn again, which keeps the result within the promised range.
    while (s == 0)
        s = QRandomGenerator::system()->generate64();
    return s;
}

// Without smoothing, each pixel of img becomes a hard-edged block. Intersecting the clip keeps the
// one the caller set, and restore() brings back the hints and clip.
void Borrar::desenharMosaico(QPainter& p, const QRectF& r, const QRectF& onde, const QImage& img)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setClipRect(r, Qt::IntersectClip);
    p.drawImage(onde, img);
    p.restore();
}

const std::array<Runas::Forma, 26>& Runas::formas()
{
    using P = QPointF;
    // Each entry lists its polylines, then dots, then circles. desenhar() picks entries by index,
    // so reordering or changing them alters what existing seeds draw.
    static const std::array<Forma, 26> tabela{{
        {{{P(0, 0), P(4, 0)}, {P(2, 0), P(2, 6)}}, {}, {}},
        {{{P(0, 0), P(0, 6), P(4, 6)}}, {P(3, 2)}, {}},
        {{{P(4, 0), P(0, 3), P(4, 6)}}, {}, {}},
        {{{P(0, 1), P(4, 1)}, {P(0, 5), P(4, 5)}}, {P(2, 3)}, {}},
        {{{P(0, 0), P(0, 6)}, {P(4, 0), P(4, 6)}}, {P(2, 3)}, {}},
        {{{P(0, 6), P(2, 0), P(4, 6)}}, {}, {}},
        {{{P(0, 3), P(4, 3)}}, {P(2, 0.6), P(2, 5.4)}, {}},
        {{{P(4, 0), P(0, 0), P(0, 3), P(4, 3)}}, {}, {}},
        {{{P(2, 0), P(2, 6)}}, {P(0, 1), P(4, 5)}, {}},
        {{{P(0, 0), P(4, 6)}, {P(4, 0), P(2.6, 2.1)}}, {}, {}},
        {{}, {}, {{P(2, 3), 1.8}}},
        {{{P(0, 0), P(0, 6)}}, {}, {{P(3, 3), 1}}},
        {{{P(0, 6), P(4, 6)}, {P(2, 6), P(2, 2)}}, {P(2, 0.3)}, {}},
        {{{P(0, 2), P(4, 2), P(4, 6)}}, {}, {}},
        {{{P(0, 0), P(2, 2), P(4, 0)}, {P(2, 2), P(2, 6)}}, {}, {}},
        {{{P(0, 3), P(4, 3)}, {P(2, 0), P(2, 6)}}, {}, {}},
        {{{P(4, 0), P(0, 0), P(0, 6), P(4, 6)}}, {}, {}},
        {{{P(0, 0), P(4, 0)}, {P(0, 3), P(4, 3)}, {P(0, 6), P(4, 6)}}, {}, {}},
        {{{P(0, 6), P(0, 2), P(4, 2)}}, {P(4, 5)}, {}},
        {{{P(0, 0), P(4, 6)}}, {P(4, 1)}, {}},
        {{{P(1, 0), P(1, 6)}, {P(3, 0), P(3, 6)}, {P(1, 3), P(3, 3)}}, {}, {}},
        {{{P(0, 4), P(2, 6), P(4, 4)}}, {P(2, 1)}, {}},
        {{{P(0, 0), P(4, 0), P(0, 6), P(4, 6)}}, {}, {}},
        {{{P(2, 0), P(2, 3)}, {P(0, 6), P(2, 3), P(4, 6)}}, {}, {}},
        {{{P(0, 1), P(4, 1)}}, {}, {{P(2, 4), 1.4}}},
        {{{P(0, 0), P(0, 6)}, {P(0, 3), P(4, 0)}, {P(0, 3), P(4, 6)}}, {}, {}},
    }};
    return tabela;
}

quint64 Runas::Gerador::proximo()
{
    // Unsigned wrap-around is intended. The step is odd, so the state passes through all 2^64
    // values before repeating.
    s += 0x9E3779B97F4A7C15ull;
    quint64 z = s;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

namespace {
// A colour with channels in 0 to 1, and l as its luma.
struct Amostra {
    double l, r, g, b;
};

// The weights add up to 1, so a grey keeps its own value as luma.
double luma(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

// The group must not be empty, or the division gives NaN; cores() checks before calling.
Amostra mediaDe(const std::vector<Amostra>& grupo)
{
    double r = 0, g = 0, b = 0;
    for (const Amostra& a : grupo) {
        r += a.r;
        g += a.g;
        b += a.b;
    }
    const double n = double(grupo.size());
    r /= n;
    g /= n;
    b /= n;
    return {luma(r, g, b), r, g, b};
}

// Grid index range covered by [de, ate) along one axis, clamped to [0, n - 1]; empty when hi < lo.
std::pair<int, int> faixa(double de, double ate, double origem, double b, int n)
{
    const double lo = std::max(0.0, std::floor((de - origem) / b));
    // The small subtraction leaves out a block that the range merely touches. With blocks of 10
    // from 0, the range 10 to 30 gives 1 to 2; without it, block 3 would count too.
    const double hi = std::min(double(n) - 1, std::floor((ate - origem) / b - 0.001));
    if (!(lo <= hi)) // also catches NaN
        return {0, -1};
    return {int(lo), int(hi)};
}
} // namespace

Runas::Cores Runas::cores(const BlocosBorrar& base, const QRectF& r)
{
    // Block side in view points. Blocks are square, so it serves for both axes, and the max()
    // avoids dividing by zero columns.
    const double b = base.onde.width() / std::max(1, base.cols);
    auto [c0, c1] = faixa(r.left(), r.right(), base.onde.left(), b, base.cols);
    auto [l0, l1] = faixa(r.top(), r.bottom(), base.onde.top(), b, base.lins);
    // A base whose bytes do not cover its grid is treated as having nothing under r.
    const bool dadosOk = base.cols >= 0 && base.lins >= 0
        && base.px.size() >= qsizetype(base.cols) * base.lins * 4;
    // With no blocks to sample, the result is a fixed light grey background with dark grey ink.
    if (!(b > 0) || c1 < c0 || l1 < l0 || !dadosOk)
        return {QColor::fromRgbF(0.85f, 0.85f, 0.85f), QColor::fromRgbF(0.25f, 0.25f, 0.25f)};

    std::vector<Amostra> amostras;
    amostras.reserve(size_t(c1 - c0 + 1) * size_t(l1 - l0 + 1));
    const auto* px = reinterpret_cast<const uchar*>(base.px.constData());
    double soma = 0;
    for (int l = l0; l <= l1; ++l)
        for (int c = c0; c <= c1; ++c) {
            const uchar* d = px + (size_t(l) * base.cols + c) * 4;
            const double R = d[0] / 255.0, G = d[1] / 255.0, B = d[2] / 255.0;
            amostras.push_back({luma(R, G, B), R, G, B});
            soma += amostras.back().l;
        }
    // The mean luma splits the samples into light and dark. On a tie in size the light group
    // becomes the background. The larger group has at least one sample, but the other is empty
    // when all blocks are alike.
    const double m = soma / double(amostras.size());
    std::vector<Amostra> claros, escuros;
    for (const Amostra& a : amostras)
        (a.l >= m ? claros : escuros).push_back(a);
    const bool escuroMaior = escuros.size() > claros.size();
    const std::vector<Amostra>& maior = escuroMaior ? escuros : claros;
    const std::vector<Amostra>& outro = escuroMaior ? claros : escuros;

    const Amostra fundo = mediaDe(maior);
    Amostra tinta = outro.empty() ? fundo : mediaDe(outro);
    // Ink moves towards black on a light background and towards white on a dark one, and further
    // when the two are close. On plain grey 0.8 the ink starts at 0.8 and goes 70% of the way to
    // 0, ending at 0.24.
    const double t = fundo.l > 0.5 ? 0 : 1;
    const double k = std::abs(fundo.l - tinta.l) < 0.2 ? 0.7 : 0.4;
    tinta.r += (t - tinta.r) * k;
    tinta.g += (t - tinta.g) * k;
    tinta.b += (t - tinta.b) * k;
    return {QColor::fromRgbF(float(fundo.r), float(fundo.g), float(fundo.b)),
            QColor::fromRgbF(float(tinta.r), float(tinta.g), float(tinta.b))};
}

namespace {
// The ink of one glyph at the origin for one glyph size, as outlines to fill: its polylines stroked
// together (one stroke, so crossings are not painted twice), its circles, and its dots. Filling
// outlines built once per size is much cheaper than stroking every placed glyph anew.
struct Contorno {
    QPainterPath tracos, circulos, pontos;
};

// ux and uy turn grid units into points, w is the stroke width and escala is the device scale used
// for flattening. The result has the glyph's top-left at the origin, so the caller can place it by
// translation alone.
Contorno contorno(const Runas::Forma& f, double ux, double uy, double w, double escala)
{
    auto ponto = [&](const QPointF& g) { return QPointF(g.x() * ux, g.y() * uy); };
    QPainterPathStroker tracador;
    tracador.setWidth(w);
    tracador.setCapStyle(Qt::RoundCap);
    tracador.setJoinStyle(Qt::RoundJoin);
    tracador.setMiterLimit(10);
    Contorno c;
    QPainterPath linhas;
    for (const auto& traco : f.tracos) {
        if (traco.empty())
            continue;
        linhas.moveTo(ponto(traco.front()));
        for (size_t i = 1; i < traco.size(); ++i)
            linhas.lineTo(ponto(traco[i]));
    }
    if (!linhas.isEmpty())
        c.tracos = tracador.createStroke(linhas);
    for (const auto& ci : f.circulos) {
        QPainterPath elipse;
        // The grid units differ slightly across and down, so a circle of the table becomes a
        // slight ellipse.
        elipse.addEllipse(QRectF((ci.centro.x() - ci.raio) * ux, (ci.centro.y() - ci.raio) * uy,
                                 2 * ci.raio * ux, 2 * ci.raio * uy));
        c.circulos.addPath(tracador.createStroke(elipse));
    }
    for (const QPointF& g : f.pontos) {
        const QPointF m = ponto(g);
        // Dots are sized by the stroke width, not the grid, so they stay round and a little wider
        // than the lines.
        c.pontos.addEllipse(QRectF(m.x() - 0.85 * w, m.y() - 0.85 * w, 1.7 * w, 1.7 * w));
    }
    // Curves flattened once at the device's scale: re-flattening every placed copy dominated the time.
    const QTransform ida = QTransform::fromScale(escala, escala), volta = QTransform::fromScale(1 / escala, 1 / escala);
    // Flattening happens enlarged to device size, where the curve tolerance suits the pixels, and
    // the polygons are then scaled back to logical units.
    for (QPainterPath* q : {&c.tracos, &c.circulos, &c.pontos}) {
        QPainterPath plano;
        for (const QPolygonF& poligono : q->toSubpathPolygons(ida)) {
            plano.addPolygon(volta.map(poligono));
            plano.closeSubpath();
        }
        // Strokes of one glyph may cross; with the default odd-even rule the overlaps would turn
        // into holes.
        plano.setFillRule(Qt::WindingFill);
        *q = plano;
    }
    return c;
}

// The part of the device the painter can still touch, in its logical coordinates.
QRectF visivel(QPainter& p)
{
    QRectF v = p.clipBoundingRect();
    // The system clip is in device coordinates, so it is mapped back before being intersected. An
    // empty one means no restriction, not that nothing is visible.
    if (const QPaintEngine* motor = p.paintEngine(); motor && !motor->systemClip().isEmpty())
        v &= p.deviceTransform().inverted().mapRect(QRectF(motor->systemClip().boundingRect()));
    return v;
}
} // namespace

void Runas::desenhar(QPainter& p, const QRectF& r, const QColor& fundo, const QColor& tinta, quint64 semente)
{
    // Non-finite sizes would make the row count and the word loop unbounded.
    if (!(r.width() > 0) || !(r.height() > 0) || !std::isfinite(r.width()) || !std::isfinite(r.height())
        || !std::isfinite(r.x()) || !std::isfinite(r.y()))
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setClipRect(r, Qt::IntersectClip);
    p.fillRect(r, fundo);

    const double altura = r.height();
    // Rows are about 24 high and fill the rectangle exactly. A height of 100 gives 4 rows of 25,
    // with glyphs 15 tall and strokes 1.65 wide; a height of 10 still gets one row.
    const qint64 n = std::max<qint64>(1, qint64(std::round(altura / 24)));
    const double h = altura / double(n);
    const double L = std::min(26.0, 0.6 * h);
    const double ux = 0.155 * L, uy = L / 6, w = std::max(1.0, 0.11 * L);

    const auto& tabela = formas();
    // Filled on first use and kept for this call only, since outlines depend on the glyph size and
    // device scale.
    std::array<std::optional<Contorno>, 26> contornos;
    // Glyphs wholly outside the visible part are skipped; the draws still advance the row's generator.
    const QRectF vista = visivel(p);
    // Stroke ends, dots and antialiasing spill (a device pixel or two) stay within this margin.
    const double escalaDisp = std::clamp(std::sqrt(std::abs(p.deviceTransform().determinant())), 1e-3, 1e3);
    const double margem = w + 2 / escalaDisp;
    // Each glyph is placed from this saved transform, so offsets do not add up from one glyph to
    // the next.
    const QTransform base = p.transform();
    p.setPen(Qt::NoPen);
    p.setBrush(tinta);

    const double limite = r.right() - 0.3 * L;
    for (qint64 i = 0; i < n; ++i) {
        const double y = r.top() + double(i) * h + (h - L) / 2;
        // Rows are independent, so a row out of sight needs no draws at all.
        if (y + L + margem < vista.top() || y - margem > vista.bottom())
            continue;
        // Each row gets its own generator from the seed and its index. Skipping a hidden row
        // therefore leaves the others unchanged.
        Gerador g{semente + quint64(i) * 0x2545F4914F6CDD1Dull};
        // The indent is 0.45, 0.75 or 1.05 of L, so rows do not line up at the left.
        double x = r.left() + 0.45 * L + double(g.proximo() % 3) * 0.3 * L;
        bool fim = false;
        while (!fim) {
            // The loop below includes k, so words have 2 to 7 glyphs.
            const quint64 k = g.proximo() % 6 + 1;
            for (quint64 j = 0; j <= k; ++j) {
                // A glyph is 4 × ux = 0.62 L wide and must fit whole before the right margin. In a
                // very narrow rectangle this stops at once and only the background shows.
                if (x + 0.62 * L > limite) {
                    fim = true;
                    break;
                }
                // Drawn before the visibility test, so a partial repaint picks the same glyphs as
                // a full one.
                const quint64 indice = g.proximo() % 26;
                if (x + 0.62 * L + margem >= vista.left() && x - margem <= vista.right()) {
                    auto& c = contornos[indice];
                    if (!c)
                        c = contorno(tabela[indice], ux, uy, w, escalaDisp);
                    p.setTransform(QTransform::fromTranslate(x, y) * base);
                    for (const QPainterPath* q : {&c->tracos, &c->circulos, &c->pontos})
                        if (!q->isEmpty())
                            p.drawPath(*q);
                }
                // Leaves 0.3 L between glyphs; the extra step after a word widens that gap to 1.25
                // L.
                x += 0.92 * L;
            }
            if (!fim)
                x += 0.95 * L;
        }
    }
    p.restore();
}
