// The view's toolbar: building its buttons and caption checkbox, highlighting the current tool, and placing
// the strip and the caption field.
#include "editor/vista/Vista.h"
#include "editor/Barra.h"
#include "editor/Fixada.h"
#include "kit/Tema.h"
#include "scrambler/Embaralhar.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <cmath>

namespace {
// Fusion outlines the checkbox square in a shade of the dark window colour, which all but vanishes on the
// strip: the same square with a light outline. One style for every caption checkbox, owned by the
// application.
class EstiloLegenda : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the style passed to it, so this Fusion instance is destroyed
    // together with the proxy.
    EstiloLegenda() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    void drawPrimitive(PrimitiveElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override
    {
        // The base paints first and the light outline goes over it, so the fill and tick stay
        // Fusion's and other primitives pass through unchanged.
        QProxyStyle::drawPrimitive(e, o, p, w);
        if (e != PE_IndicatorCheckBox || !o)
            return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing, true);
        p->setPen(QPen(Tema::nota, 1));
        p->setBrush(Qt::NoBrush);
        // The half-unit inset centres the pen on whole pixels: a 13-wide square at 0 gets its line
        // from 0.5 to 12.5, covering pixels 0 to 12 without a blur.
        p->drawRect(QRectF(o->rect).adjusted(0.5, 0.5, -0.5, -0.5)); // where Fusion draws its own outline
        p->restore();
    }
};

QStyle* estiloLegenda()
{
    // QPointer turns null when the application deletes the style, so a later call builds a new one
    // instead of returning a dangling pointer. QWidget::setStyle does not take ownership, hence
    // the explicit parent.
    static QPointer<QStyle> estilo;
    if (!estilo) {
        estilo = new EstiloLegenda;
        estilo->setParent(QCoreApplication::instance());
    }
    return estilo;
}

// Reads the password state at the moment of the call, so the returned text describes the lock as
// it was when the strip was built.
QString dicaEmbaralhar()
{
    return QStringLiteral("Embaralhar: arraste sobre um texto e as letras viram outras (botão direito: descriptografar)")
           + (Embaralhar::senha().isEmpty() ? QStringLiteral(" · clique no cadeado para pôr uma senha")
                                            : QStringLiteral(" · COM SENHA (clique no cadeado para trocar)"));
}
} // namespace

// Lays the strip out from left to right with one running x: each button or separator is placed at
// x and then advances it. Changing the order of the calls below therefore changes the order on
// screen.
void VistaCaptura::montarBarra()
{
    // Everything but the checkbox goes: the strip is rebuilt whole (pinned mode differs).
    const QObjectList filhos = barra->children(); // deleting changes the list
    for (QObject* filho : filhos)
        if (filho != cbLegenda && filho->isWidgetType())
            delete filho;
    // The map still holds pointers to the buttons just deleted, so it is emptied before anything
    // can look one up.
    botoes.clear();
    Tema::aplicarEscuro(barra);
    barra->hide();

    // The callbacks are stored in the buttons and run long after this method returns. The weak
    // pointer lets them notice that the view is gone.
    QPointer<VistaCaptura> eu(this);
    int x = 3;
    // Captures x by reference, which works because this helper runs only during the rebuild. The
    // first button lands at (5, 5), the next one Barra::passo further right.
    auto botao = [&](Icone icone, const QString& dica, bool principal, std::function<void()> acao) {
        auto* b = new IconeBotao(icone, Barra::lado, dica, barra);
        b->move(x + 2, 5);
        x += Barra::passo;
        b->principal = principal;
        b->corAtual = [eu] { return eu ? eu->aj.cor : QColor(Qt::red); };
        // Copies the action, since the caller's temporary is gone by the time of a click. This
        // null test is also what lets the actions passed in use eu without testing it again.
        b->clique = [eu, acao] {
            if (!eu)
                return;
            // A pinned print is activated before the action runs, so whatever the action does next
            // starts from the print's own window.
            if (eu->modoFixada && eu->dona)
                eu->dona->ativar();
            acao();
        };
        b->show();
        return b;
    };
    auto separador = [&] {
        auto* s = new QWidget(barra);
        s->setGeometry(x + 4, 9, 1, 26);
        // A plain QWidget paints its palette's Window colour only with auto-fill on; without it
        // the one-pixel line would not show.
        s->setAutoFillBackground(true);
        QPalette pal = s->palette();
        pal.setColor(QPalette::Window, Tema::sobre);
        s->setPalette(pal);
        s->show();
        x += 9;
    };

    const struct {
        Ferramenta f;
        Icone icone;
        QString dica;
    } ferramentas[] = {
        {Ferramenta::mover, Icone::mover, QStringLiteral("Mover a área (arraste)")},
        {Ferramenta::caneta, Icone::caneta, QStringLiteral("Caneta (botão direito: espessura)")},
        {Ferramenta::marcaTexto, Icone::marcaTexto, QStringLiteral("Marca-texto (botão direito: espessura)")},
        {Ferramenta::linha, Icone::linha, QStringLiteral("Linha (botão direito: espessura)")},
        {Ferramenta::seta, Icone::seta, QStringLiteral("Seta (botão direito: espessura)")},
        {Ferramenta::retangulo, Icone::retangulo, QStringLiteral("Retângulo (botão direito: espessura)")},
        {Ferramenta::retanguloCheio, Icone::retanguloCheio,
         QStringLiteral("Retângulo preenchido (botão direito ou clicar de novo: cor dele)")},
        {Ferramenta::borrar, Icone::borrar,
         QStringLiteral("Borrar: arraste sobre o que quer esconder (botão direito: quadradinhos ou runas)")},
        {Ferramenta::embaralhar, Icone::embaralhar, dicaEmbaralhar()},
        {Ferramenta::recortar, Icone::recortar,
         QStringLiteral("Recortar: arraste sobre um pedaço e depois mova, estique ou gire (botão direito: duplicar, "
                        "apagar; Esc sai da tesoura)")},
        {Ferramenta::texto, Icone::texto,
         QStringLiteral("Texto: clique onde quer escrever (botão direito ou clicar de novo: tamanho e fundo)")},
    };
    for (const auto& item : ferramentas) {
        // A copy, because the callbacks outlive both the loop variable and the local table.
        const Ferramenta f = item.f;
        IconeBotao* b = botao(item.icone, item.dica, false, [eu, f] {
            eu->escolher(f, true);
            if (f == Ferramenta::embaralhar)
                eu->abrirSenha();
        });
        b->temOpcoes = true;
        // Replaces the general colour set by botao: the filled rectangle has its own colour in
        // corRet.
        if (f == Ferramenta::retanguloCheio)
            b->corAtual = [eu] { return eu ? eu->corRet : QColor(Qt::white); };
        QPointer<IconeBotao> fraco(b);
        // The right click does not go through the wrapper in botao, so it repeats the null test
        // and the activation. temOpcoes is read at click time, so clearing it later turns the menu
        // off without a rebuild.
        b->cliqueDireito = [eu, f, fraco] {
            if (!eu || !fraco || !fraco->temOpcoes)
                return;
            if (eu->modoFixada && eu->dona)
                eu->dona->ativar();
            eu->escolher(f, false);
            eu->opcoes(f);
        };
        botoes.insert(f, b);
    }
    // Needs the filled map, so it runs after the loop. The buttons created further down are not in
    // the map and never get highlighted.
    realcarBotoes();
    atualizarCadeado(); // a rebuilt strip keeps the scramble direction

    IconeBotao* cor = botao(Icone::cor, QStringLiteral("Cor"), false, [eu] { eu->abrirPaleta(); });
    cor->cliqueDireito = [eu] {
        if (eu)
            eu->abrirPaleta();
    };
    botaoCor = cor;
    separador();
    botao(Icone::desfazer, QStringLiteral("Desfazer (Ctrl+Z)"), false, [eu] { eu->desfazerUltimo(); });
    separador();
    botao(Icone::enviar,
          modoFixada ? QStringLiteral("Enviar para a nuvem e copiar o link (Enter). A print continua fixada.")
                     : QStringLiteral("Enviar para a nuvem e copiar o link (Enter)"),
          true, [eu] { eu->terminar(Acao::enviar); });

    QFont negrito = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    negrito.setPixelSize(12);
    negrito.setBold(true);
    Tema::aplicarEscuro(cbLegenda);
    // Set before adjustSize below, together with the font, because both affect the measured size
    // that places the buttons to the right.
    cbLegenda->setStyle(estiloLegenda());
    cbLegenda->setFont(negrito);
    // Clicking the box must not take the keyboard by itself; mudouLegenda decides where the focus
    // goes.
    cbLegenda->setFocusPolicy(Qt::NoFocus);
    cbLegenda->setToolTip(QStringLiteral("Mandar a print com uma legenda (aparece embaixo da foto no site)"));
    cbLegenda->setChecked(aj.legenda);
    // Only the user's clicks: setting the state here must not move the keyboard.
    connect(cbLegenda, &QCheckBox::clicked, this, &VistaCaptura::mudouLegenda, Qt::UniqueConnection);
    cbLegenda->adjustSize();
    cbLegenda->move(x + 5, int(std::round((Barra::altura - cbLegenda->height()) / 2.0)));
    cbLegenda->show();
    // Five units of gap before the box, as in the move above, and six after it.
    x += cbLegenda->width() + 11;

    botao(Icone::copiar, QStringLiteral("Copiar a imagem (Ctrl+C)"), false, [eu] { eu->terminar(Acao::copiar); });
    botao(Icone::salvar, QStringLiteral("Salvar no computador (Ctrl+S)"), false, [eu] { eu->terminar(Acao::salvar); });
    if (!modoFixada)
        botao(Icone::fixar,
              QStringLiteral("Fixar na tela: vira uma print solta por cima de tudo, que dá para arrastar e continuar "
                             "editando (Ctrl+F)"),
              false, [eu] { eu->terminar(Acao::fixar); });
    // The strip ends a fixed 41 units after the start of the close button's slot, so x is kept
    // before botao advances it.
    const int antesDeFechar = x;
    botao(Icone::fechar, modoFixada ? QStringLiteral("Fechar esta print fixada") : QStringLiteral("Cancelar (Esc)"),
          false, [eu] { eu->terminar(Acao::cancelar); });
    barra->resize(antesDeFechar + 41, Barra::altura);

    // The table above includes the move tool in both modes, so the lookup finds a button and needs
    // no null test.
    if (modoFixada)
        botoes.value(Ferramenta::mover)
            ->setToolTip(QStringLiteral(
                "Mover: arraste a print para onde quiser (ou um texto, um pedaço recortado)"));
}

// Compares each button's key with the current tool, so at most one ends up selected. Call it after
// ferramenta changes or the map is rebuilt, or the highlight stays on the old button.
void VistaCaptura::realcarBotoes()
{
    for (auto it = botoes.cbegin(); it != botoes.cend(); ++it) {
        it.value()->selecionado = it.key() == ferramenta;
        it.value()->update();
    }
}

void VistaCaptura::montarLegenda()
{
    caixaLegenda->setFrame(false);
    QFont fonte = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    fonte.setPixelSize(14);
    caixaLegenda->setFont(fonte);
    QPalette pal = caixaLegenda->palette();
    pal.setColor(QPalette::Base, Tema::noite);
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::PlaceholderText, Tema::nota);
    caixaLegenda->setPalette(pal);
    caixaLegenda->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: white; border: 1px solid %2; }")
                                    .arg(Tema::noite.name(), Tema::magenta.name()));
    caixaLegenda->setPlaceholderText(QStringLiteral("Legenda (até 500 letras). Enter envia."));
    // Starts hidden; posicionarLegenda shows it once the checkbox is on and the strip is showing.
    caixaLegenda->hide();
}

void VistaCaptura::mudouLegenda()
{
    aj.legenda = cbLegenda->isChecked();
    // Runs before the focus changes, because outside pinned mode this call is what shows the
    // field, and a hidden widget cannot take the keyboard at once.
    posicionarLegenda();
    if (aj.legenda) {
        caixaLegenda->window()->activateWindow();
        caixaLegenda->setFocus(Qt::OtherFocusReason);
    } else {
        // In pinned mode the keyboard may be in another window, so the view's own window is
        // activated before the view asks for focus.
        if (modoFixada)
            window()->activateWindow();
        setFocus(Qt::OtherFocusReason);
    }
}

void VistaCaptura::posicionarLegenda()
{
    if (modoFixada) {
        if (dona)
            dona->posicionarBarra();
        return;
    }
    // isHidden tells whether the strip itself was hidden, while isVisible would also be false when
    // only a parent is not shown yet.
    if (!cbLegenda->isChecked() || barra->isHidden()) {
        caixaLegenda->hide();
        return;
    }
    const QRect b = barra->geometry();
    const int fim = b.y() + b.height(); // maxY
    // Below the strip if it fits, otherwise above. In a view 800 high with a strip at 750 and 40
    // high, y is 794; 794 + 22 passes 796, so the field moves to 724.
    int y = fim + 4;
    if (y + 22 > height() - 4)
        y = b.y() - 22 - 4;
    caixaLegenda->setGeometry(b.x(), y, b.width(), 22);
    caixaLegenda->show();
    caixaLegenda->raise();
}

void VistaCaptura::posicionarBarra()
{
    if (modoFixada) {
        if (dona)
            dona->posicionarBarra();
        return;
    }
    const QRectF s = selecao.sel;
    const qreal bw = barra->width(), bh = barra->height();
    const qreal W = width(), H = height();
    // Tries below the selection, then above it, then inside its bottom edge. With a full-height
    // selection of 1080 and a strip 44 high, 1086 does not fit, -50 is off the top, and 1030 is
    // used.
    qreal y = s.bottom() + 6;
    if (y + bh > H - 4)
        y = s.top() - bh - 6;
    if (y < 4)
        y = s.bottom() - bh - 6;
    // Aligns the strip's right edge with the selection's, then keeps it in view. With a view 1920
    // wide, a strip of 600 and a selection ending at 200, -400 becomes 4.
    const qreal x = std::min(W - bw - 4, std::max(4.0, s.right() - bw));
    barra->move(int(std::round(x)), int(std::round(y)));
    barra->show();
    barra->raise();
    // Comes last because the caption field reads the strip's final geometry and hidden state.
    posicionarLegenda();
}

void VistaCaptura::testeCorRetangulo(const QColor& c)
{
    corRet = c;
    // The button reads corRet through its corAtual callback, so a repaint is enough. The lookup
    // gives null when the strip has not been built yet.
    if (IconeBotao* b = botoes.value(Ferramenta::retanguloCheio))
        b->update();
}
