// Cut-out pieces: cut once at the first change, then moved, stretched, turned, scaled, copied and
// deleted, each change undoable. The pointer gestures that call these live with the mouse handling.
#include "kit/Tema.h"
#include "editor/vista/Vista.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>

namespace {
// The eight handles of a piece as unit offsets in its own frame: corners and edge middles, clockwise
// from the top-left.
constexpr std::array<QPointF, 8> alcasRecorte{QPointF(-1, -1), QPointF(0, -1), QPointF(1, -1), QPointF(1, 0),
                                              QPointF(1, 1),   QPointF(0, 1),  QPointF(-1, 1), QPointF(-1, 0)};

QPointF centroDaAlca(const RecorteObj& r, const QPointF& u)
{
    return r.noQuadro(u.x() * r.tam.width() / 2, u.y() * r.tam.height() / 2);
}

// The picture of a piece's place, photo and marks. Strokes are rasterised along paths cut to what the
// render can show, so the place is taken from a render of the whole selection: put back, the piece
// then matches the delivered picture to the byte.
std::optional<QImage> retrato(const VistaCaptura& v, const QRectF& o)
{
    const qreal s = v.foto.escala;
    const QRectF todo = v.sel().width() > 0 && v.sel().height() > 0 ? o.united(v.sel()) : o;
    const QPointF canto = (o.topLeft() - todo.topLeft()) * s;
    const QSize tamanho(int(Geo::arred(o.width() * s)), int(Geo::arred(o.height() * s)));
    if (todo != o && canto == QPointF(Geo::arred(canto.x()), Geo::arred(canto.y())) && !tamanho.isEmpty()) {
        if (const std::optional<QImage> grande = v.contexto(todo, false)) {
            const QRect parte(QPoint(int(canto.x()), int(canto.y())), tamanho);
            if (grande->rect().contains(parte))
                return grande->copy(parte);
        }
    }
    return v.contexto(o, false);
}

// A point at (lx, ly) of a frame turned by `ang` around `c`.
QPointF girado(const QPointF& c, qreal ang, qreal lx, qreal ly)
{
    const qreal cs = std::cos(ang), sn = std::sin(ang);
    return {c.x() + lx * cs - ly * sn, c.y() + lx * sn + ly * cs};
}
} // namespace

std::optional<VistaCaptura::AlcaRecorte> VistaCaptura::alcaRecorteEm(const QPointF& p) const
{
    if (!selecao.editando || caixa.caixaTexto || !pegaRecorte(ferramenta) || !recorteSel || recorteSel->apagado)
        return std::nullopt;
    const RecorteObj& r = *recorteSel;
    const QPointF giro = r.pontoGiro();
    if (std::abs(giro.x() - p.x()) <= 9 && std::abs(giro.y() - p.y()) <= 9)
        return AlcaRecorte{true, QPointF(0, 0)};
    const qreal f = std::clamp(std::min(r.tam.width(), r.tam.height()) / 5, 3.0, 8.0);
    for (const QPointF& u : alcasRecorte) {
        const QPointF c = centroDaAlca(r, u);
        if (std::abs(c.x() - p.x()) <= f && std::abs(c.y() - p.y()) <= f)
            return AlcaRecorte{false, u};
    }
    return std::nullopt;
}

void VistaCaptura::cortar(const std::shared_ptr<RecorteObj>& r)
{
    if (!r || r->img)
        return;
    std::optional<QImage> imagem = retrato(*this, r->origem);
    if (!imagem)
        return;
    r->img = std::move(*imagem);
    marcas.append(MarcaItem{Marcas::Recorte{r}, selecao.sel});
}

void VistaCaptura::esticar(const std::shared_ptr<RecorteObj>& r, const RecorteObj::Estado& e, const QPointF& q,
                           bool livre)
{
    const qreal ax = pedaco.recorteAlca.x(), ay = pedaco.recorteAlca.y();
    const qreal w = e.tam.width(), h = e.tam.height(), a = e.ang;
    const qreal cs = std::cos(a), sn = std::sin(a);
    // The point opposite the dragged handle stays where it was for the whole drag.
    const QPointF ancoraFixa = girado(e.centro, a, -ax * w / 2, -ay * h / 2);
    const QPointF d = q - ancoraFixa;
    const qreal lx = d.x() * cs + d.y() * sn;
    const qreal ly = d.y() * cs - d.x() * sn;
    qreal W = ax != 0 ? std::max(8.0, ax * lx) : w;
    qreal H = ay != 0 ? std::max(8.0, ay * ly) : h;
    if (ax != 0 && ay != 0 && !livre && w > 0 && h > 0) {
        const qreal k = std::max(W / w, H / h);
        W = w * k;
        H = h * k;
    }
    W = Geo::arred(W);
    H = Geo::arred(H);
    const QPointF C = girado(ancoraFixa, a, ax * W / 2, ay * H / 2);
    if (QSizeF(W, H) == r->tam && C == r->centro)
        return;
    cortar(r);
    const QRectF antes = r->limites();
    r->tam = QSizeF(W, H);
    r->centro = C;
    redesenhar(antes.united(r->limites()).united(r->origem));
}

void VistaCaptura::girar(const std::shared_ptr<RecorteObj>& r, const QPointF& q, bool passos)
{
    const QPointF v = q - r->centro;
    if (std::abs(v.x()) < 1 && std::abs(v.y()) < 1)
        return;
    // Straight above the centre is upright; the knob follows the pointer clockwise.
    qreal t = std::atan2(v.y(), v.x()) + M_PI / 2;
    if (passos) {
        t = Geo::arred(t / (M_PI / 12)) * 15 * M_PI / 180;
    } else {
        const qreal reto = Geo::arred(t / (M_PI / 2)) * (M_PI / 2);
        if (std::abs(t - reto) < M_PI / 60)
            t = reto;
    }
    if (std::abs(std::sin(t)) < 1e-9 && std::cos(t) > 0)
        t = 0;
    if (t == r->ang)
        return;
    cortar(r);
    const QRectF antes = r->limites();
    r->ang = t;
    redesenhar(antes.united(r->limites()).united(r->origem));
}

void VistaCaptura::escalarRecorte(const std::shared_ptr<RecorteObj>& r, qint64 n)
{
    if (!r || n == 0 || !(r->tam.width() > 0))
        return;
    const RecorteObj::Estado e = r->estado();
    const bool eraNovo = !r->img;
    const qreal w = r->tam.width();
    const qreal maximo = std::max(8.0, 3 * bounds().width());
    qreal W = std::clamp(Geo::arred(w * std::pow(1.06, qreal(n))), 8.0, maximo);
    // Small pieces round back to their own width; a step must still move them by a point.
    if (W == w)
        W = std::clamp(w + (n > 0 ? 1 : -1), 8.0, maximo);
    if (W == w)
        return;
    cortar(r);
    if (!r->img)
        return;
    const qreal H = std::max(8.0, Geo::arred(r->tam.height() * W / w));
    const QRectF antes = r->limites();
    r->tam = QSizeF(W, H);
    redesenhar(antes.united(r->limites()).united(r->origem));
    if (novaRajada(r))
        registrarRecorte(r, e, eraNovo);
}

void VistaCaptura::duplicarRecorte(const std::shared_ptr<RecorteObj>& r_)
{
    const std::shared_ptr<RecorteObj> r = r_; // may be the selection itself, which changes below
    if (!r)
        return;
    // An uncut source lends a fresh picture of its place and stays uncut: the copy leaves no hole.
    std::optional<QImage> imagem = r->img ? r->img : retrato(*this, r->origem);
    if (!imagem)
        return;
    auto copia = std::make_shared<RecorteObj>(r->origem, std::nullopt);
    copia->img = std::move(imagem);
    copia->centro = r->centro + QPointF(16, 16);
    copia->tam = r->tam;
    copia->ang = r->ang;
    marcas.append(MarcaItem{Marcas::Recorte{copia}, selecao.sel});
    recorteSel = copia;
    redesenhar(r->limites().united(copia->limites()));
    empilhar([v = QPointer(this), copia] {
        if (!v)
            return;
        v->marcas.removeIf([&](const MarcaItem& m) {
            const auto* p = std::get_if<Marcas::Recorte>(&m.marca);
            return p && p->obj == copia;
        });
        if (v->recorteSel == copia)
            v->recorteSel.reset();
        v->redesenhar(copia->limites());
    });
}

void VistaCaptura::apagarRecorte(const std::shared_ptr<RecorteObj>& r_)
{
    const std::shared_ptr<RecorteObj> r = r_; // may be the selection itself, which changes below
    if (!r)
        return;
    const RecorteObj::Estado e = r->estado();
    const bool eraNovo = !r->img;
    cortar(r);
    if (!r->img)
        return;
    const QRectF antes = r->limites();
    r->apagado = true;
    recorteSel.reset();
    registrarRecorte(r, e, eraNovo);
    redesenhar(antes.united(r->origem));
}

void VistaCaptura::registrarRecorte(const std::shared_ptr<RecorteObj>& r, const RecorteObj::Estado& antes,
                                    bool eraNovo)
{
    empilhar([v = QPointer(this), r, antes, eraNovo] {
        if (!v)
            return;
        const QRectF limites = r->limites();
        if (eraNovo) {
            // Back to before the cut: no hole, no piece, nothing selected.
            v->marcas.removeIf([&](const MarcaItem& m) {
                const auto* p = std::get_if<Marcas::Recorte>(&m.marca);
                return p && p->obj == r;
            });
            r->img.reset();
            if (v->recorteSel == r)
                v->recorteSel.reset();
        }
        r->centro = antes.centro;
        r->tam = antes.tam;
        r->ang = antes.ang;
        r->apagado = antes.apagado;
        v->redesenhar(limites.united(r->limites()).united(r->origem));
    });
}

void VistaCaptura::desenharAlcasRecorte(const RecorteObj& r, QPainter& p) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    const qreal w2 = r.tam.width() / 2 + 2, h2 = r.tam.height() / 2 + 2;
    QPainterPath quadro;
    quadro.moveTo(r.noQuadro(-w2, -h2));
    quadro.lineTo(r.noQuadro(w2, -h2));
    quadro.lineTo(r.noQuadro(w2, h2));
    quadro.lineTo(r.noQuadro(-w2, h2));
    quadro.closeSubpath();
    p.strokePath(quadro, QPen(Qt::white, 4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    QPen tracejado(Qt::black, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    tracejado.setDashPattern({3, 2}); // 6 on, 4 off at width 2
    p.strokePath(quadro, tracejado);

    const QPointF giro = r.pontoGiro();
    const QLineF haste(r.noQuadro(0, -h2), giro);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawLine(haste);
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawLine(haste);

    const QPen borda(Tema::magenta, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    for (const QPointF& u : alcasRecorte) {
        const QPointF c = centroDaAlca(r, u);
        const QRectF quadrado(c.x() - 4.5, c.y() - 4.5, 9, 9);
        p.fillRect(quadrado, Qt::white);
        p.setPen(borda);
        p.setBrush(Qt::NoBrush);
        p.drawRect(Geo::crescer(quadrado, -0.5));
    }
    const QRectF bola(giro.x() - 6, giro.y() - 6, 12, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(bola);
    p.setPen(borda);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(Geo::crescer(bola, -0.5));
    p.restore();
}
