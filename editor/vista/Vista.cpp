// The view's lifecycle: construction, starting over, its result and caption, finishing, the whole-screen
// selection, the tool choice, and its keys.
#include "editor/vista/Vista.h"
#include "editor/Barra.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>


// Members are initialised in the header's declaration order, so barra must stay declared before
// cbLegenda, which takes it as parent. The photo's area starts at 0,0 because view points are
// relative to the view, while quadro's own position only places the widget in its parent.
VistaCaptura::VistaCaptura(const QRect& quadro, const FotoTela& foto_, Ajustes& ajustes, QWidget* pai)
    : QWidget(pai), foto(foto_), areaFoto(0, 0, quadro.width(), quadro.height()), aj(ajustes),
      barra(new BarraView(this)), cbLegenda(new QCheckBox(QStringLiteral("Legenda"), barra)),
      caixaLegenda(new QLineEdit(this)), cursorAtual(Cruz::cursor())
{
    setGeometry(quadro);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true); // the pointer shape follows what a press would do
    setCursor(cursorAtual);
    // Single-shot, so starting the timer again while it runs restarts the wait: the burst ends 800
    // ms after its last change, not its first.
    rajadas.rajada.setSingleShot(true);
    rajadas.rajada.setInterval(800);
    connect(&rajadas.rajada, &QTimer::timeout, this, &VistaCaptura::fimDaRajada);
    rajadas.relogioDica.setSingleShot(true);
    rajadas.relogioDica.setInterval(900);
    connect(&rajadas.relogioDica, &QTimer::timeout, this, &VistaCaptura::fimDaDica);
    montarBarra();
    barra->hide();
    montarLegenda();
    caixaLegenda->hide();
    prepararTextos();
}

void VistaCaptura::recomecar()
{
    fecharTexto();
    selecao.editando = false;
    selecao.arraste = Arraste::nada;
    traco.marcaAtual.reset();
    recorteSel.reset();
    traco.borrarRet = QRectF();
    traco.baseBorrar.reset();
    esconderBarra();
    selecao.sel = QRectF();
    ferramenta = Ferramenta::mover;
    realcarBotoes();
    mudarCursor(Cruz::cursor());
    redesenharTudo();
}

std::optional<QImage> VistaCaptura::resultado() const
{
    // Written as a negated comparison so that zero, negative and NaN sizes are all turned away
    // before rendering.
    if (!selecao.editando || !(selecao.sel.width() > 0) || !(selecao.sel.height() > 0))
        return std::nullopt;
    return contexto(selecao.sel, true);
}

std::optional<QString> VistaCaptura::legenda() const
{
    // An unticked box gives nothing, while a ticked box over a blank field gives an empty string;
    // callers can tell the two apart.
    if (!cbLegenda->isChecked())
        return std::nullopt;
    return caixaLegenda->text().trimmed();
}

void VistaCaptura::terminar(Acao acao)
{
    confirmarTexto();
    // When this returns true the finish is being held for pending readings, and concluirAdiado
    // runs it later.
    if (adiarFim(acao))
        return;
    if (modoFixada) {
        pedirAFixada(acao);
        return;
    }
    // Cancelling is the one action that needs no committed selection.
    if (acao != Acao::cancelar && !selecao.editando)
        return;
    if (controlador)
        controlador->terminar(this, acao);
}

// Leaves selecao.editando as it was: with no selection committed, resultado() still returns
// nothing after this call.
void VistaCaptura::telaInteira()
{
    soltarRecorte();
    selecao.sel = bounds();
    posicionarBarra();
    redesenharTudo();
}

void VistaCaptura::testeSelecao(const QRectF& s, bool editando)
{
    selecao.sel = s;
    selecao.editando = editando;
    redesenharTudo();
}

void VistaCaptura::testeColocarTexto(std::shared_ptr<TextoObj> t)
{
    textos.append(std::move(t));
    redesenharTudo();
}

void VistaCaptura::testeColocarMarca(const MarcaItem& m)
{
    marcas.append(m);
    redesenharTudo();
}

void VistaCaptura::testeSelecionarTexto(std::shared_ptr<TextoObj> t)
{
    textoSel = std::move(t);
    redesenharTudo();
}

void VistaCaptura::testeSelecionarRecorte(std::shared_ptr<RecorteObj> r)
{
    recorteSel = std::move(r);
    redesenharTudo();
}

void VistaCaptura::escolher(Ferramenta f, bool abrirOpcoes)
{
    confirmarTexto();
    // Kept before the assignment so the last test can tell a repeated choice from a new one. Going
    // from mover to the pen only switches tools; choosing the pen again with abrirOpcoes set opens
    // its options, if it has any.
    const Ferramenta anterior = ferramenta;
    ferramenta = f;
    const bool guardaRecorte = f == Ferramenta::nenhuma || f == Ferramenta::mover || f == Ferramenta::recortar;
    // A selected piece survives only while a selection is being edited, no text box is open, and
    // the new tool is nenhuma, mover or recortar.
    if (!(selecao.editando && !caixa.caixaTexto && guardaRecorte))
        soltarRecorte();
    realcarBotoes();
    if (modoFixada)
        window()->activateWindow();
    // keyPressEvent ignores keys unless the view is its window's focus widget, so focus must come
    // back here after a click on the toolbar.
    setFocus(Qt::OtherFocusReason);
    if (abrirOpcoes && f == anterior && temOpcoesProprias(f))
        opcoes(f);
}

void VistaCaptura::esconderBarra()
{
    barra->hide();
    caixaLegenda->hide();
}

void VistaCaptura::mudarCursor(const QCursor& c)
{
    cursorAtual = c;
    setCursor(c);
}

void VistaCaptura::soltarRecorte()
{
    if (!recorteSel)
        return;
    // The area is read before the reset, since the pointer is null afterwards and the old place
    // still has to be repainted.
    const QRectF l = recorteSel->limites();
    recorteSel.reset();
    redesenhar(l);
}

void VistaCaptura::soltarTexto()
{
    if (!textoSel)
        return;
    const QRectF m = margemDoTexto(*textoSel);
    textoSel.reset();
    redesenhar(m);
}

void VistaCaptura::redesenhar(const QRectF& r, qreal margem)
{
    if (r.isNull())
        return;
    // The region is grown in view points, then mapped to the widget and rounded outwards, so
    // partly covered pixels are repainted too: edges at 10.4 and 20.6 become 10 and 21.
    update(paraWidget(Geo::crescer(r, margem)).toAlignedRect());
}

void VistaCaptura::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (modoFixada)
        redesenharTudo(); // the bounds stay the selection: the content scales
}

// Keys act only while the view itself has the window's focus: a focused text box or caption field passes
// Return, Esc, Ctrl+S and Ctrl+F on to its parent, which must not end the capture for them.
void VistaCaptura::keyPressEvent(QKeyEvent* e)
{
    if (window()->focusWidget() != this) {
        e->ignore();
        return;
    }
    e->accept(); // keys without a command are swallowed
    // The mask leaves out the keypad flag, and the exact comparison below means Ctrl+Shift+C is
    // not a command.
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // A key that comando refuses goes on to the switch, so Ctrl+Return still sends.
    if (mods == Qt::ControlModifier && comando(e->key()))
        return;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (selecao.editando)
            terminar(Acao::enviar);
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (recorteSel)
            apagarRecorte(recorteSel);
        else if (textoSel)
            remover(textoSel);
        break;
    case Qt::Key_Escape:
        if (ferramenta == Ferramenta::recortar) {
            // Dropped explicitly because escolher keeps the piece when changing to mover during
            // editing. A second Esc then finds no piece and cancels, or leaves the pinned print.
            soltarRecorte();
            escolher(Ferramenta::mover, false);
        } else if (recorteSel) {
            soltarRecorte();
        } else if (!modoFixada) {
            terminar(Acao::cancelar);
        } else {
            sairDaFixada();
        }
        break;
    default:
        break;
    }
}

// Ctrl + a letter. False when the key is not a command (the plain key handling follows).
bool VistaCaptura::comando(int tecla)
{
    auto selecionarTudo = [this] {
        // With nothing committed and no drag, the whole bounds become the selection, which lets
        // terminar pass its editando check. During a first drag this is skipped, so outside a
        // pinned print the command finishes nothing.
        if (!selecao.editando && selecao.arraste == Arraste::nada) {
            selecao.sel = bounds();
            selecao.editando = true;
            redesenharTudo();
        }
    };
    switch (tecla) {
    case Qt::Key_C:
        selecionarTudo();
        terminar(Acao::copiar);
        return true;
    case Qt::Key_S:
        selecionarTudo();
        terminar(Acao::salvar);
        return true;
    case Qt::Key_F:
        // In a pinned print the key is still consumed, but does nothing.
        if (!modoFixada) {
            selecionarTudo();
            terminar(Acao::fixar);
        }
        return true;
    case Qt::Key_Z:
        desfazerUltimo();
        return true;
    case Qt::Key_D:
        // A piece marked apagado is passed over, and the selected label is duplicated instead
        // unless a text box is open.
        if (recorteSel && !recorteSel->apagado)
            duplicarRecorte(recorteSel);
        else if (textoSel && !caixa.caixaTexto)
            duplicarTexto(textoSel);
        return true;
    default:
        return false;
    }
}
