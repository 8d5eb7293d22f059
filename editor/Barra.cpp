// The toolbar's buttons and strip.
#include "editor/Barra.h"

#include "kit/Tema.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

// ---------------------------------------------------------------- button

IconeBotao::IconeBotao(Icone icone_, int lado, const QString& dica, QWidget* pai) : QWidget(pai), icone(icone_)
{
    // Only the size matters here: the button starts at the parent's origin, and whoever lays out
    // the strip moves it.
    setGeometry(0, 0, lado, lado);
    setToolTip(dica);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

// The accent look wins over selection, and selection over hover. So a selected tool button keeps
// its background under the pointer, while a selected accent button differs only by the outline
// that paintEvent() adds.
QColor IconeBotao::fundo() const
{
    if (principal)
        return sobre ? Tema::magenta : Tema::roxo;
    if (selecionado)
        return Tema::roxoFundo;
    return sobre ? Tema::sobre : Tema::noite;
}

void IconeBotao::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal w = width(), h = height();
    const QColor cor = fundo();
    QPainterPath caixa;
    // The half-pixel inset leaves room for the outline, which is centred on this edge. At side 34
    // the box runs from 0.5 to 33.5 and the outline is 34 / 30, about 1.13 wide.
    caixa.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 0.22 * w, 0.22 * w);
    p.fillPath(caixa, cor);
    if (selecionado)
        p.strokePath(caixa, QPen(Tema::magenta, std::max(w / 30, 1.0)));
    // At side 34 the margin is 6.8, leaving a 20.4 square for the icon. corAtual is tested first
    // because calling an empty std::function throws.
    const qreal m = 0.2 * w;
    Icones::desenhar(p, icone, QRectF(m, m, w - 2 * m, h - 2 * m), Qt::white, corAtual ? corAtual() : QColor(Qt::red),
                     cor);
    if (temOpcoes) {
        // The right angle sits at the bottom right: at side 34 it is at (30.6, 30.6), with legs of
        // 5.44 going up and left.
        const qreal t = 0.16 * w, x = 0.9 * w, y = 0.9 * h;
        QPainterPath tri(QPointF(x, y - t));
        tri.lineTo(x, y);
        tri.lineTo(x - t, y);
        tri.closeSubpath();
        tri.setFillRule(Qt::WindingFill);
        QColor c = Tema::lilas;
        c.setAlpha(200);
        p.fillPath(tri, c);
    }
}

void IconeBotao::enterEvent(QEnterEvent*)
{
    sobre = true;
    update();
}

void IconeBotao::leaveEvent(QEvent*)
{
    sobre = false;
    update();
}

// The press is swallowed: it must not reach the editor below. Nothing changes on screen.
void IconeBotao::mousePressEvent(QMouseEvent* e)
{
    e->accept();
}

// Qt sends the second press of a quick pair here instead of to mousePressEvent(). Its release
// still arrives, so two fast clicks run the action twice.
void IconeBotao::mouseDoubleClickEvent(QMouseEvent* e)
{
    e->accept();
}

void IconeBotao::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    // Qt delivers the release to the widget that took the press even when the pointer has left it,
    // so dragging off the button cancels the click.
    const QPointF p = e->position();
    // Right and bottom edges lie outside, as for every hit test of the editor.
    if (!(p.x() >= 0 && p.y() >= 0 && p.x() < width() && p.y() < height()))
        return;
    // Copies: the action may rebuild the toolbar and delete this button.
    if (e->button() == Qt::RightButton || (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ControlModifier))) {
        if (auto acao = cliqueDireito)
            acao();
    } else if (e->button() == Qt::LeftButton) {
        if (auto acao = clique)
            acao();
    }
}

void IconeBotao::contextMenuEvent(QContextMenuEvent* e)
{
    e->accept();
}

// ---------------------------------------------------------------- strip

BarraView::BarraView(QWidget* pai) : QWidget(pai)
{
    setCursor(Qt::ArrowCursor);
}

void BarraView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Tema::noite);
    p.setRenderHint(QPainter::Antialiasing, true);
    // A square cap and mitred joins keep the frame's corners full. The half-pixel inset below puts
    // the 1-wide pen on pixel centres, so antialiasing does not smear it over two rows.
    p.setPen(QPen(Tema::magenta, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void BarraView::mousePressEvent(QMouseEvent* e)
{
    e->accept();
}

void BarraView::mouseDoubleClickEvent(QMouseEvent* e)
{
    e->accept();
}

void BarraView::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
}

void BarraView::contextMenuEvent(QContextMenuEvent* e)
{
    e->accept();
}
