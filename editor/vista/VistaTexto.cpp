// Text labels: the live text box that writes and re-edits them, every change to a committed label that
// is not a drag (colour, size, background, duplicate, remove) with its undo entry, and the caption field's
// keys and length.
#include "nucleo/Grafemas.h"
#include "kit/Tema.h"
#include "editor/vista/Vista.h"
#include "editor/Barra.h"
#include "editor/Menus.h"

#include <QColorDialog>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <cmath>

namespace {
constexpr int limiteLegenda = 500; // user-perceived characters

QString css(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

bool mesmoFundo(const std::optional<QColor>& a, const std::optional<QColor>& b)
{
    if (!a || !b)
        return !a && !b;
    return hex(*a) == hex(*b);
}

bool ehEnter(int tecla)
{
    return tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
}
} // namespace

// ---------------------------------------------------------------- set-up

void VistaCaptura::prepararTextos()
{
    rajadas.rajadaCor.setSingleShot(true);
    rajadas.rajadaCor.setInterval(800);
    caixaLegenda->installEventFilter(this);
    connect(caixaLegenda, &QLineEdit::textChanged, this, &VistaCaptura::limitarLegenda);
}

// Return, Enter and Esc never reach the view from the text box or the caption field: the field decides.
bool VistaCaptura::eventFilter(QObject* objeto, QEvent* e)
{
    if (e->type() != QEvent::KeyPress || !objeto || (objeto != caixa.caixaTexto && objeto != caixaLegenda))
        return QWidget::eventFilter(objeto, e);
    const int tecla = static_cast<QKeyEvent*>(e)->key();
    if (!ehEnter(tecla) && tecla != Qt::Key_Escape)
        return QWidget::eventFilter(objeto, e);
    if (objeto == caixa.caixaTexto) {
        if (ehEnter(tecla))
            confirmarTexto();
        else
            fecharTexto();
        return true;
    }
    if (ehEnter(tecla)) {
        terminar(Acao::enviar);
    } else {
        // Typing goes back to the editor (in a pinned print the field sits in the toolbar's own window).
        if (modoFixada)
            window()->activateWindow();
        setFocus(Qt::OtherFocusReason);
    }
    return true;
}

void VistaCaptura::limitarLegenda()
{
    const QString texto = caixaLegenda->text();
    const QString cortado = primeirosGrafemas(texto, limiteLegenda);
    if (cortado.size() != texto.size())
        caixaLegenda->setText(cortado);
}

// ---------------------------------------------------------------- the text box

void VistaCaptura::abrirTexto(const QPointF& p_, const std::shared_ptr<TextoObj>& t_)
{
    // Copies: the caller may hand the selected label, which the commit below can replace.
    const QPointF p = p_;
    const std::shared_ptr<TextoObj> t = t_;
    confirmarTexto();
    if (textoSel && textoSel != t)
        redesenhar(margemDoTexto(*textoSel));
    caixa.textoEditado = t;
    textoSel = t;
    caixa.caixaPos = p;
    caixa.caixaTam = t ? t->tam : aj.tamFonte;

    auto* campo = new QLineEdit(this);
    campo->setFrame(false);
    campo->setText(t ? t->texto : QString());
    campo->installEventFilter(this);
    connect(campo, &QLineEdit::textChanged, this, &VistaCaptura::ajustarCaixa);
    caixa.caixaTexto = campo;
    if (t)
        pintarCaixa(t->cor, t->fundo);
    else
        pintarCaixa(aj.cor, aj.fundoTexto);
    campo->show();
    ajustarCaixa();
    campo->setFocus(Qt::OtherFocusReason);
    if (t)
        redesenhar(margemDoTexto(*t));
}

void VistaCaptura::ajustarCaixa()
{
    if (!caixa.caixaTexto)
        return;
    // A size from the settings file can be anything: font and width both use the allowed one.
    const qint64 tam = tamanhoPermitido(caixa.caixaTam);
    const int pontos = int(Geo::arred(tam * 4.0 / 3.0));
    const QFontMetricsF fm(fonteNegrito(pontos));
    const QString texto = caixa.caixaTexto->text().isEmpty() ? QStringLiteral("Digite aqui") : caixa.caixaTexto->text();
    const qreal w = fm.horizontalAdvance(texto), h = fm.height();
    QRectF quadro(caixa.caixaPos.x() - 2, caixa.caixaPos.y(), std::max(std::ceil(w) + qreal(tam) + 8, 60.0), std::ceil(h));
    // A long text would carry the box, and the caret with it, past the edge of the view: the box stops
    // there and the field scrolls its text. Without room for its smallest width (or its height) it moves
    // back inside.
    const QRectF b = bounds();
    if (quadro.right() > b.right())
        quadro.setRight(std::max(b.right(), quadro.left() + std::min(60.0, b.width())));
    if (quadro.right() > b.right())
        quadro.moveRight(b.right());
    if (quadro.bottom() > b.bottom())
        quadro.moveBottom(std::max(b.bottom(), b.top() + quadro.height()));
    // A pinned view is scaled: the box follows the picture.
    const QRectF naTela = paraWidget(quadro);
    const qreal escala = mapa().m22();
    const QFont fonte = fonteNegrito(int(Geo::arred(pontos * escala)));
    caixa.caixaTexto->setFont(fonte);
    // Accents on capitals ("Ã", "É") reach up to the font's ascent or above it, where the label still
    // draws them: the box grows upwards by that, a pixel of anti-aliasing and its 1-pixel border, so none
    // is cut or hidden under the border.
    const QFontMetricsF naCaixa(fonte);
    const qreal acento = -naCaixa.tightBoundingRect(QStringLiteral("ÁÃÊÇÕ")).top() - naCaixa.ascent();
    const int acima = std::max(0, int(std::ceil(acento + 1))) + 1;
    const int y = int(Geo::arred(naTela.y()));
    caixa.caixaTexto->setGeometry(QRect(int(Geo::arred(naTela.x())), y - acima, int(Geo::arred(naTela.width())),
                                  int(Geo::arred(naTela.bottom())) - y + acima));
    // The field's own margins would push the glyphs off the label's place and clip them. It centres its
    // line of QFontMetrics::height() between the margins; these put the line's top, and so the baseline,
    // where the label has them, and let its clip reach above the box for the accents.
    const int dentro = 1 + 2; // border and the field's built-in horizontal margin
    const int linha = QFontMetrics(fonte).height();
    const int topo = -2;                                      // the clip starts above the box
    const int entre = 2 * acima + linha + 1;                  // centring gives `acima` for the line's top
    const int base = caixa.caixaTexto->height() - 2 - topo - entre; // inside the 1-pixel border
    caixa.caixaTexto->setTextMargins(int(Geo::arred(2 * escala)) - dentro, topo, 0, base);
}

void VistaCaptura::pintarCaixa(const QColor& cor, const std::optional<QColor>& fundo)
{
    caixa.caixaCor = cor;
    caixa.caixaFundo = fundo;
    if (!caixa.caixaTexto)
        return;
    const QColor atras = fundo ? *fundo : clareza(cor) > 0.6 ? QColor::fromRgbF(0.16f, 0.16f, 0.16f) : QColor(Qt::white);
    caixa.caixaTexto->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 0; padding: 0; "
                                             "margin: 0; color: %2; background-color: %3; }")
                                  .arg(css(Tema::magenta), css(cor), css(atras)));
}

void VistaCaptura::confirmarTexto()
{
    if (!caixa.caixaTexto)
        return;
    const QString s = caixa.caixaTexto->text().trimmed();
    const QPointF pos = caixa.caixaPos;
    const qint64 tam = caixa.caixaTam;
    const QColor cor = caixa.caixaCor;
    const std::optional<QColor> fundo = caixa.caixaFundo;
    const std::shared_ptr<TextoObj> t = caixa.textoEditado;
    fecharTexto();
    if (t) {
        if (s.isEmpty()) {
            remover(t);
            return;
        }
        if (s == t->texto && tam == t->tam && hex(cor) == hex(t->cor) && mesmoFundo(fundo, t->fundo))
            return;
        mudarTexto(t, [&](TextoObj& x) {
            x.texto = s;
            x.tam = tam;
            x.cor = cor;
            x.fundo = fundo;
        });
        return;
    }
    if (s.isEmpty())
        return;
    auto novo = std::make_shared<TextoObj>(TextoObj{s, pos, cor, tam, fundo});
    textos.append(novo);
    textoSel = novo;
    redesenhar(margemDoTexto(*novo));
    empilharTiraTexto(novo);
}

void VistaCaptura::fecharTexto()
{
    if (!caixa.caixaTexto)
        return;
    QLineEdit* campo = caixa.caixaTexto;
    caixa.caixaTexto = nullptr;
    // It may be inside its own key handler: it goes once the event is done.
    campo->removeEventFilter(this);
    campo->disconnect(this);
    campo->hide();
    campo->deleteLater();
    if (const std::shared_ptr<TextoObj> t = std::exchange(caixa.textoEditado, nullptr))
        redesenhar(margemDoTexto(*t));
    setFocus(Qt::OtherFocusReason);
}

void VistaCaptura::sairDaEdicao()
{
    confirmarTexto();
    if (recorteSel) {
        const QRectF l = recorteSel->limites();
        recorteSel.reset();
        redesenhar(l);
    }
    if (textoSel) {
        const QRectF m = margemDoTexto(*textoSel);
        textoSel.reset();
        redesenhar(m);
    }
    if (ferramenta == Ferramenta::recortar)
        escolher(Ferramenta::mover, false);
}

void VistaCaptura::testeTexto(const QString& s)
{
    if (caixa.caixaTexto)
        caixa.caixaTexto->setText(s);
    ajustarCaixa();
    confirmarTexto();
}

// ---------------------------------------------------------------- committed labels

void VistaCaptura::mudarTexto(const std::shared_ptr<TextoObj>& t, const std::function<void(TextoObj&)>& mudanca,
                              bool empilha)
{
    if (!t)
        return;
    const TextoObj antes = *t;
    const QRectF caixaAntes = margemDoTexto(*t);
    mudanca(*t);
    redesenhar(caixaAntes.united(margemDoTexto(*t)));
    if (!empilha)
        return;
    empilhar([v = QPointer(this), t, antes] {
        if (!v)
            return;
        const QRectF caixa = v->margemDoTexto(*t);
        *t = antes;
        v->redesenhar(caixa.united(v->margemDoTexto(*t)));
    });
}

void VistaCaptura::empilharTiraTexto(const std::shared_ptr<TextoObj>& t)
{
    empilhar([v = QPointer(this), t] {
        if (!v)
            return;
        v->textos.removeAll(t);
        if (v->textoSel == t)
            v->textoSel.reset();
        v->redesenhar(v->margemDoTexto(*t));
    });
}

void VistaCaptura::duplicarTexto(const std::shared_ptr<TextoObj>& t_)
{
    const std::shared_ptr<TextoObj> t = t_; // may be the selection itself, which changes below
    if (!t)
        return;
    auto copia = std::make_shared<TextoObj>(*t);
    copia->pos = t->pos + QPointF(16, 16);
    textos.append(copia);
    if (textoSel && textoSel != t)
        redesenhar(margemDoTexto(*textoSel));
    textoSel = copia;
    redesenhar(margemDoTexto(*t).united(margemDoTexto(*copia)));
    empilharTiraTexto(copia);
}

void VistaCaptura::remover(const std::shared_ptr<TextoObj>& t_)
{
    const std::shared_ptr<TextoObj> t = t_; // may be the selection itself, which changes below
    const qsizetype i = textos.indexOf(t);
    if (!t || i < 0)
        return;
    textos.removeAt(i);
    if (textoSel == t)
        textoSel.reset();
    redesenhar(margemDoTexto(*t));
    empilhar([v = QPointer(this), t, i] {
        if (!v)
            return;
        v->textos.insert(std::min(i, v->textos.size()), t);
        v->redesenhar(v->margemDoTexto(*t));
    });
}

// ---------------------------------------------------------------- colour, size and background

void VistaCaptura::escolherCor(const QColor& cor, bool continua)
{
    aj.cor = cor;
    if (botaoCor)
        botaoCor->update(); // it shows the drawing colour
    if (caixa.caixaTexto) {
        pintarCaixa(cor, caixa.caixaFundo); // the commit makes the undo entry
        return;
    }
    if (!textoSel)
        return;
    // The colour panel reports every step of a drag: one drag on one label is one undo entry.
    const bool empilha = !continua || novaRajadaCor(textoSel);
    if (!continua)
        fimDaRajadaCor();
    mudarTexto(textoSel, [&](TextoObj& t) { t.cor = cor; }, empilha);
}

bool VistaCaptura::novaRajadaCor(const std::shared_ptr<void>& objeto)
{
    const bool rodando = rajadas.rajadaCor.isActive();
    const std::shared_ptr<void> anterior = std::exchange(rajadas.rajadaCorDe, objeto);
    rajadas.rajadaCor.start();
    return !rodando || !anterior || anterior.get() != objeto.get();
}

void VistaCaptura::fimDaRajadaCor()
{
    rajadas.rajadaCor.stop();
}

void VistaCaptura::escolherTamanhoTexto(qint64 n)
{
    aj.tamFonte = n;
    if (caixa.caixaTexto) {
        caixa.caixaTam = n;
        ajustarCaixa();
        return;
    }
    if (textoSel)
        mudarTexto(textoSel, [&](TextoObj& t) { t.tam = n; });
}

void VistaCaptura::escolherFundoTexto(const std::optional<QColor>& fundo)
{
    aj.fundoTexto = fundo;
    if (caixa.caixaTexto) {
        pintarCaixa(caixa.caixaCor, fundo);
        return;
    }
    if (!textoSel)
        return;
    // A background picked in the colour dialog arrives at every step of the drag, like a text colour.
    const QColorDialog* painel = Menus::painelDeCores();
    const bool continua = fundo && painel && painel->isVisible() && AlvoCores::unico().escolher;
    const bool empilha = !continua || novaRajadaCor(textoSel);
    if (!continua)
        fimDaRajadaCor();
    mudarTexto(textoSel, [&](TextoObj& t) { t.fundo = fundo; }, empilha);
}

void VistaCaptura::abrirPaleta()
{
    confirmarTexto();
    // The palette answers before `cores` returns; whatever comes later is the colour dialog it opened.
    auto naPaleta = std::make_shared<bool>(true);
    Menus::cores(botaoCor, aj.cor, [eu = QPointer(this), naPaleta](QColor c) {
        if (eu)
            eu->escolherCor(c, !*naPaleta);
    });
    *naPaleta = false;
}
