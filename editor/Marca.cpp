#include "editor/Marca.h"

#include <algorithm>
#include <cmath>

RecorteObj::RecorteObj(const QRectF& origem_, std::optional<QColor> buraco_)
    : origem(origem_), buraco(std::move(buraco_)), centro(origem_.center()), tam(origem_.size())
{
}

QPointF RecorteObj::noQuadro(qreal lx, qreal ly) const
{
    const qreal c = std::cos(ang), s = std::sin(ang);
    return {centro.x() + lx * c - ly * s, centro.y() + lx * s + ly * c};
}

bool RecorteObj::noLugar() const
{
    const QPointF canto = centro - QPointF(tam.width() / 2, tam.height() / 2);
    return ang == 0 && tam == origem.size() && canto.x() == Geo::arred(canto.x())
           && canto.y() == Geo::arred(canto.y());
}

bool RecorteObj::contem(const QPointF& p) const
{
    const QPointF d = p - centro;
    const qreal c = std::cos(ang), s = std::sin(ang);
    return std::abs(d.x() * c + d.y() * s) <= tam.width() / 2 && std::abs(d.y() * c - d.x() * s) <= tam.height() / 2;
}

QPointF RecorteObj::pontoGiro() const
{
    return noQuadro(0, -(tam.height() / 2 + 26));
}

QRectF RecorteObj::limites() const
{
    const qreal w = tam.width() / 2, h = tam.height() / 2;
    const QPointF pts[] = {noQuadro(-w, -h), noQuadro(w, -h), noQuadro(w, h), noQuadro(-w, h), pontoGiro()};
    qreal x0 = pts[0].x(), x1 = x0, y0 = pts[0].y(), y1 = y0;
    for (const QPointF& p : pts) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    return Geo::crescer(QRectF(QPointF(x0, y0), QPointF(x1, y1)), 10);
}

namespace {
QRectF caixaDosPontos(const QList<QPointF>& pontos)
{
    qreal x0 = pontos[0].x(), x1 = x0, y0 = pontos[0].y(), y1 = y0;
    for (const QPointF& p : pontos) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

// Inside the clip, or nothing.
QRectF cortado(const QRectF& r, const QRectF& clip)
{
    const QRectF c = r.intersected(clip);
    return c.isValid() ? c : QRectF();
}
} // namespace

QRectF alcance(const MarcaItem& item)
{
    // Strokes reach half their width beyond their points (a square cap's corner √½ of it), plus a pixel
    // of antialiasing; an arrow head reaches twice the width beside the line.
    return std::visit(
        [&](const auto& m) -> QRectF {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, Marcas::Traco>) {
                if (m.pontos.isEmpty())
                    return {};
                return cortado(Geo::crescer(caixaDosPontos(m.pontos), m.esp * 0.75 + 1), item.clip);
            } else if constexpr (std::is_same_v<T, Marcas::Linha>) {
                return cortado(Geo::crescer(Geo::entre(m.a, m.b), m.esp * 2 + 1), item.clip);
            } else if constexpr (std::is_same_v<T, Marcas::Retangulo>) {
                return cortado(m.cheio ? m.r : Geo::crescer(m.r, m.esp / 2 + 1), item.clip);
            } else if constexpr (std::is_same_v<T, Marcas::Recorte>) {
                const RecorteObj& r = *m.obj;
                if (!r.img)
                    return {};
                QRectF a = r.buraco ? cortado(r.origem, item.clip) : QRectF();
                if (!r.apagado)
                    a = a.united(r.limites());
                return a;
            } else {
                return cortado(m.r, item.clip);
            }
        },
        item.marca);
}

namespace Geo {
bool contem(const QRectF& r, const QPointF& p)
{
    return r.width() > 0 && r.height() > 0 && p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top()
           && p.y() < r.bottom();
}

QRectF entre(const QPointF& a, const QPointF& b)
{
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}
} // namespace Geo
