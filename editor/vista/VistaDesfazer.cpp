// The undo stack, wheel sizing in bursts, and the hint bubble.
#include "kit/Tema.h"
#include "editor/vista/Vista.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {
// With this limit, pushing a 61st entry discards the oldest, so the earliest change can no longer
// be undone.
constexpr qsizetype maximoDesfazer = 60;
constexpr qreal raioDaDica = 150; // the hint redraws the square of this half-side around its point

QRectF quadradoDaDica(const QPointF& q)
{
    return Geo::crescer(QRectF(q, QSizeF(1, 1)), raioDaDica);
}
} // namespace

void VistaCaptura::empilhar(std::function<void()> entrada)
{
    if (desfazer.size() >= maximoDesfazer)
        desfazer.removeFirst();
    desfazer.append(std::move(entrada));
}

void VistaCaptura::desfazerUltimo()
{
    // Whatever is still unfinished goes first and costs no entry: an open text box is closed, then
    // a selected piece that has no image yet is dropped. The stack is touched only when neither
    // exists.
    if (caixa.caixaTexto) {
        fecharTexto();
        return;
    }
    if (recorteSel && !recorteSel->img) {
        soltarRecorte();
        return;
    }
    if (desfazer.isEmpty())
        return;
    // The entry leaves the stack before it runs, so it finds the stack already without itself.
    const std::function<void()> entrada = desfazer.takeLast();
    // A change right after an undo must not join the burst just taken back: it needs an entry of its own.
    rajadas.rajada.stop();
    rajadas.rajadaCor.stop();
    entrada();
}

bool VistaCaptura::novaRajada(const std::shared_ptr<void>& objeto)
{
    // Returns true when the change deserves its own undo entry: the timer has run out, there was
    // no object before, or the object differs. The timer's state has to be read before the stop
    // below. Three quick steps on one text give true, false, false, and since the timer restarts
    // on each call, a burst lasts as long as the steps keep coming.
    const bool rodando = rajadas.rajada.isActive();
    const std::shared_ptr<void> anterior = std::exchange(rajadas.rajadaDe, objeto);
    rajadas.rajada.stop();
    const bool nova = !rodando || !anterior || objeto.get() != anterior.get();
    rajadas.rajada.start();
    return nova;
}

void VistaCaptura::fimDaRajada()
{
    // With the timer stopped, the next novaRajada answers true even for the same object.
    rajadas.rajada.stop();
}

void VistaCaptura::wheelEvent(QWheelEvent* e)
{
    // Accepted before the checks, so a wheel event that is ignored here does not travel on to a
    // parent widget.
    e->accept();
    if (!selecao.editando || caixa.caixaTexto || e->phase() == Qt::ScrollMomentum)
        return;
    // A pixel delta counts 12 per step; a wheel notch (120) one step. Fractions wait for the next event.
    qreal d = !e->pixelDelta().isNull() ? e->pixelDelta().y() / 12.0 : e->angleDelta().y() / 120.0;
    // The sign is turned back under inverted scrolling, so the same physical movement grows or
    // shrinks in both settings.
    if (e->inverted())
        d = -d;
    // Two pixel deltas of 30 add 2.5 each: the first gives 2 steps and keeps 0.5, the second
    // reaches 3.0 and gives 3. Truncation goes towards zero, so -0.5 waits as well instead of
    // counting as a whole step down.
    rajadas.rolagem += d;
    const qint64 n = qint64(std::trunc(rajadas.rolagem));
    if (n == 0)
        return;
    rajadas.rolagem -= qreal(n);
    if (modoFixada && (e->modifiers() & Qt::ControlModifier)) {
        // The factor is a power, so n steps up followed by n steps down multiply back to 1; three
        // steps up give about 1.26.
        escalarFixada(std::pow(1.08, qreal(n)));
        return;
    }
    mudarTamanho(n, deWidget(e->position()));
}

void VistaCaptura::mudarTamanho(qint64 n, const QPointF& q)
{
    // Beyond a thousand steps every range is crossed: the bound keeps the arithmetic small.
    const qint64 passos = std::clamp<qint64>(n, -1000, 1000);
    // The selected piece or text is resized only between drags. The thickness branch further down
    // does not ask for this, which lets the wheel change a stroke while it is being drawn.
    const bool livre = selecao.arraste == Arraste::nada && selecao.editando && !caixa.caixaTexto;
    if (livre && recorteSel && !recorteSel->apagado && pegaRecorte(ferramenta)) {
        escalarRecorte(recorteSel, passos);
        return;
    }
    if (livre && textoSel && pegaTexto(ferramenta)) {
        const std::shared_ptr<TextoObj> t = textoSel;
        // A step is worth 2, so three steps ask for 6 more. If the size stays the same, the return
        // below leaves both the undo stack and the burst timer alone.
        const qint64 novo = tamanhoPermitido(tamanhoPermitido(t->tam) + 2 * passos);
        if (novo == t->tam)
            return;
        // A burst of steps is one entry: it puts back the size from before its first step.
        mudarTexto(t, [novo](TextoObj& x) { x.tam = novo; }, novaRajada(t));
        return;
    }
    if (ferramenta == Ferramenta::texto) {
        aj.tamFonte = tamanhoPermitido(tamanhoPermitido(aj.tamFonte) + 2 * passos);
        mostrarDica(QStringLiteral("letra ") + QString::number(aj.tamFonte), 0, q);
        return;
    }
    // A tool with no entry in this table has no thickness, and the wheel does nothing for it.
    const auto it = aj.espessuras.find(ferramenta);
    if (it == aj.espessuras.end())
        return;
    const bool marcaTexto = ferramenta == Ferramenta::marcaTexto;
    const qint64 passo = marcaTexto ? 2 : 1, minimo = marcaTexto ? 4 : 1, maximo = marcaTexto ? 80 : 40;
    // The stored value is brought into range before the step as well as after. A pen stored as 50
    // and turned down once goes 50, 40, 39; a marker at 79 turned up once goes 81, then 80.
    const qint64 novo = std::clamp<qint64>(std::clamp<qint64>(*it, minimo, maximo) + passos * passo, minimo, maximo);
    *it = novo;
    // The mark in progress is rebuilt at once with the new thickness. A shape needs marcaAtual
    // because pressionar clears it: its presence shows that ultimoQ belongs to this drag and not
    // to an earlier one.
    if (selecao.arraste == Arraste::desenhando) {
        if (ehTraco(ferramenta))
            atualizarTraco();
        else if (traco.marcaAtual && ehForma(ferramenta))
            atualizarForma(selecao.inicio, traco.ultimoQ);
    }
    mostrarDica(QString::number(novo) + QStringLiteral(" px"), qreal(novo), q);
}

void VistaCaptura::mostrarDica(const QString& texto, qreal bola, const QPointF& q)
{
    // Off the toolbar, the bubble can lie beyond the square around its point.
    if (const auto antes = lugarDaDica())
        redesenhar(quadradoDaDica(rajadas.dicaTamanho->ponto).united(*antes), 0);
    // The old bubble's place had to be asked for above, because lugarDaDica works from this field.
    rajadas.dicaTamanho = Dica{texto, bola, q};
    redesenhar(quadradoDaDica(q).united(lugarDaDica().value_or(QRectF())), 0);
    // The clock starts here on every call, so a caller that wants the hint to stay must stop it
    // afterwards.
    rajadas.relogioDica.start();
}

void VistaCaptura::fimDaDica()
{
    rajadas.relogioDica.stop();
    // Place and point are both read before the reset, which would leave nothing to compute the
    // redraw from.
    const auto lugar = lugarDaDica();
    if (!lugar)
        return;
    const QPointF q = rajadas.dicaTamanho->ponto;
    rajadas.dicaTamanho.reset();
    redesenhar(quadradoDaDica(q).united(*lugar), 0);
}

std::optional<QRectF> VistaCaptura::lugarDaDica() const
{
    if (!rajadas.dicaTamanho)
        return std::nullopt;
    const auto& [texto, bola, q] = *rajadas.dicaTamanho;
    // The ball is drawn at the real thickness up to 44; an 80 px marker still shows 44.
    const qreal d = std::min(44.0, bola);
    const qreal espacoBola = d > 0 ? d + 10 : 0;
    const QFontMetricsF fm(fonteNegrito(12));
    const QSizeF tamanho(fm.horizontalAdvance(texto) + espacoBola + 16, std::max(fm.height(), d) + 10);
    const QRectF b = bounds();
    // The bubble starts below and right of the point and flips on each axis that would pass the
    // edge. With the right edge at 1000, a width of 100 and a point at 990, 1108 is beyond 996, so
    // it starts at 872.
    QPointF origem(q.x() + 18, q.y() + 18);
    if (origem.x() + tamanho.width() > b.right() - 4)
        origem.setX(q.x() - 18 - tamanho.width());
    if (origem.y() + tamanho.height() > b.bottom() - 4)
        origem.setY(q.y() - 18 - tamanho.height());
    const QRectF bolha(origem, tamanho);

    // The toolbar and the caption field lie over the view (in a pinned print, in a window over it).
    QList<QRectF> cobrem;
    for (const QWidget* w : {static_cast<const QWidget*>(barra), static_cast<const QWidget*>(caixaLegenda)}) {
        if (!w->isVisibleTo(w->window()))
            continue;
        // The widget may sit in another window, so its corner travels through global coordinates.
        // Both corners are converted separately because a pinned view can be scaled.
        const QPoint canto = mapFromGlobal(w->mapToGlobal(QPoint(0, 0)));
        cobrem.append(QRectF(deWidget(canto), deWidget(canto + QPoint(w->width(), w->height()))));
    }
    auto livre = [&](const QRectF& r) {
        return std::none_of(cobrem.cbegin(), cobrem.cend(), [&](const QRectF& c) { return c.intersects(r); });
    };
    if (livre(bolha))
        return bolha;
    // The other corners around the pointer, then above or below what covers it.
    const QRectF dentro = b.adjusted(4, 4, -4, -4);
    for (const qreal dy : {18.0, -18.0 - tamanho.height()})
        for (const qreal dx : {18.0, -18.0 - tamanho.width()}) {
            const QRectF r(QPointF(q.x() + dx, q.y() + dy), tamanho);
            if (dentro.contains(r) && livre(r))
                return r;
        }
    QRectF juntos;
    for (const QRectF& c : cobrem)
        juntos = juntos.united(c);
    // Reached only when something covers the bubble, so the list is not empty and its union has
    // real edges.
    QRectF r = bolha;
    r.moveBottom(juntos.top() - 4);
    if (r.top() < dentro.top())
        r.moveTop(juntos.bottom() + 4);
    return r;
}

void VistaCaptura::desenharDica(QPainter& p) const
{
    const auto lugar = lugarDaDica();
    if (!lugar)
        return;
    const auto& [texto, bola, q] = *rajadas.dicaTamanho;
    // This cap, the font and the paddings repeat those of lugarDaDica; changing one side alone
    // would make the contents miss the bubble.
    const qreal d = std::min(44.0, bola);
    const QFont fonte = fonteNegrito(12);
    const QFontMetricsF fm(fonte);
    const qreal h = fm.height();
    const QRectF bolha = *lugar;

    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QColor fundo = Tema::noite;
    fundo.setAlphaF(0.9f);
    QPainterPath caminho;
    caminho.setFillRule(Qt::WindingFill);
    caminho.addRoundedRect(bolha, 6, 6);
    p.fillPath(caminho, fundo);
    qreal x0 = bolha.left() + 8;
    if (d > 0) {
        QColor cor = aj.cor;
        // The ball takes the colour the marker really draws with, which ignores aj.cor. For the
        // other tools, a very dark colour is replaced by lilac.
        if (ferramenta == Ferramenta::marcaTexto)
            cor = Tema::amarelo;
        else if (clareza(cor) < 0.15)
            cor = Tema::lilas;
        p.setPen(Qt::NoPen);
        p.setBrush(cor);
        p.drawEllipse(QRectF(x0, bolha.center().y() - d / 2, d, d));
        x0 += d + 10;
    }
    p.setFont(fonte);
    p.setPen(Qt::white);
    // drawText wants the baseline, not the top: with a height of 16 and an ascent of 12 it lies 4
    // below the bubble's centre.
    p.drawText(QPointF(x0, bolha.center().y() - h / 2 + fm.ascent()), texto);
    p.restore();
}
