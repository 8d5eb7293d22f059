// The mouse: choosing, moving and resizing the selection, drawing with the tools, moving labels and
// pieces, and committing finished marks.
#include "kit/Tema.h"
#include "editor/vista/Vista.h"

#include <QMouseEvent>
#include <algorithm>

// ---------------------------------------------------------------- geometry

QRectF VistaCaptura::bounds() const
{
    // A pinned view shows just its selection, which keeps its original coordinates; otherwise the
    // limits are the widget's own.
    return modoFixada ? selecao.sel : QRectF(rect());
}

QTransform VistaCaptura::mapa() const
{
    // Not pinned, or with an empty selection, the map is the identity. That also avoids a division
    // by zero below.
    if (!modoFixada || !(selecao.sel.width() > 0) || !(selecao.sel.height() > 0))
        return {};
    // Points are moved first and scaled afterwards. With a selection at (100, 50) sized 200 by 100
    // in a widget of 400 by 200, the point (150, 75) becomes (50, 25) and then (100, 50).
    return QTransform::fromScale(width() / selecao.sel.width(), height() / selecao.sel.height()).translate(-selecao.sel.x(), -selecao.sel.y());
}

QPointF VistaCaptura::deWidget(const QPointF& p) const
{
    return mapa().inverted().map(p);
}

QPointF VistaCaptura::paraWidget(const QPointF& p) const
{
    return mapa().map(p);
}

QRectF VistaCaptura::paraWidget(const QRectF& r) const
{
    return mapa().mapRect(r);
}

QPointF VistaCaptura::ponto(const QPointF& posicao) const
{
    const QPointF v = deWidget(posicao);
    const QRectF b = bounds();
    qreal x = std::clamp(Geo::arred(v.x()), b.left(), b.right()), y = std::clamp(Geo::arred(v.y()), b.top(), b.bottom());
    // The pointer stops on the last pixel row and column, one pixel short of the far edges: there it
    // stands for the edge itself, or no drag could take the whole width or height.
    const qreal pixel = 1 / devicePixelRatioF();
    // Compared in widget units, before the map. On a screen with ratio 2 a pixel is 0.5, so in a
    // widget 800 wide a pointer at 799.5 counts as the right edge.
    if (posicao.x() >= width() - pixel)
        x = b.right();
    if (posicao.y() >= height() - pixel)
        y = b.bottom();
    return {x, y};
}

Alca VistaCaptura::alcaEm(const QPointF& p) const
{
    if (!selecao.editando || modoFixada || caixa.caixaTexto)
        return Alca::nenhuma;
    // Handles catch the pointer 4 units beyond their drawn square; where two overlap, the first in
    // the list wins.
    for (const auto& [alca, quadrado] : alcas())
        if (Geo::contem(Geo::crescer(quadrado, 4), p))
            return alca;
    return Alca::nenhuma;
}

bool VistaCaptura::podeMover(const QPointF& p) const
{
    if (!selecao.editando || modoFixada || caixa.caixaTexto)
        return false;
    // A band of 6 on both sides of the border moves the selection with whatever tool is chosen;
    // the inside does so only with the move tool.
    if (Geo::contem(Geo::crescer(selecao.sel, 6), p) && !Geo::contem(Geo::crescer(selecao.sel, -6), p))
        return true;
    return ehMover(ferramenta) && Geo::contem(selecao.sel, p);
}

std::shared_ptr<TextoObj> VistaCaptura::textoEm(const QPointF& p) const
{
    // Searched from the end, so the text added last wins where two overlap.
    for (auto it = textos.crbegin(); it != textos.crend(); ++it)
        if (Geo::contem(margemDoTexto(**it), p))
            return *it;
    return nullptr;
}

std::shared_ptr<RecorteObj> VistaCaptura::recorteEm(const QPointF& p) const
{
    for (auto it = marcas.crbegin(); it != marcas.crend(); ++it)
        if (const auto* r = std::get_if<Marcas::Recorte>(&it->marca))
            if (r->obj && !r->obj->apagado && r->obj->contem(p))
                return r->obj;
    return nullptr;
}

// ---------------------------------------------------------------- events

void VistaCaptura::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        pressionar(*e, 1);
    else if (e->button() == Qt::RightButton)
        menuDeContexto(e->globalPosition());
}

void VistaCaptura::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt sends a normal press and release before the double click, so the one-click path has
    // already run at this point.
    if (e->button() == Qt::LeftButton)
        pressionar(*e, 2);
}

void VistaCaptura::mouseMoveEvent(QMouseEvent* e)
{
    if (e->buttons() & Qt::LeftButton)
        arrastar(*e);
    else
        moverPonteiro(e->position());
}

void VistaCaptura::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        soltar(*e);
}

void VistaCaptura::pressionar(QMouseEvent& e, int cliques)
{
    // The order of the checks below is the priority: menu, window of a pinned print, open text,
    // piece handles, texts, selection handles, pieces, moving the selection, drawing, and last a
    // new selection. Moving a check changes which item wins where two overlap.
    const QPointF p = ponto(e.position());
    if (e.modifiers() & Qt::ControlModifier) {
        menuDeContexto(e.globalPosition());
        return;
    }
    if (modoFixada) {
        // Bare ground of a pinned print: the move tool, a single click, and no text, piece or
        // handle under the pointer. Then the whole window is dragged and selecao.arraste stays as
        // it was, leaving arrastar with nothing to move.
        const bool chao = ehMover(ferramenta) && cliques == 1
                          && !caixa.caixaTexto && !alcaRecorteEm(p) && !textoEm(p)
                          && !(recorteSel && !recorteSel->apagado && recorteSel->contem(p)) && !recorteEm(p);
        if (chao) {
            soltarRecorte();
            soltarTexto();
            arrastarJanelaFixada(e);
            return;
        }
        ativarFixada();
    }
    // Committed before the hit tests, several of which answer nothing while the text box is open.
    if (caixa.caixaTexto)
        confirmarTexto();
    if (window()->focusWidget() != this)
        setFocus(Qt::MouseFocusReason);
    // Works with any tool, unlike dragging a text, which asks pegaTexto.
    if (cliques == 2 && selecao.editando) {
        if (const auto t = textoEm(p)) {
            selecao.arraste = Arraste::nada;
            abrirTexto(t->pos, t);
            return;
        }
    }
    if (const auto h = alcaRecorteEm(p); h && recorteSel) {
        selecao.arraste = h->giro ? Arraste::girandoRecorte : Arraste::esticandoRecorte;
        pedaco.recorteAlca = h->direcao;
        // The starting state serves twice: esticar works from it during the drag, and soltar
        // compares against it to decide on an undo entry. A piece without an image has not been
        // cut from the picture yet.
        pedaco.recorteAntes = recorteSel->estado();
        pedaco.recorteEraNovo = !recorteSel->img;
        return;
    }
    if (selecao.editando && !caixa.caixaTexto && pegaTexto(ferramenta)) {
        if (const auto t = textoEm(p)) {
            soltarRecorte();
            textoSel = t;
            selecao.arraste = Arraste::movendoTexto;
            // Keeps the grabbed spot under the pointer. A text at (100, 100) pressed at (110, 105)
            // stores (10, 5); dragged to (150, 125), it lands at (140, 120).
            caixa.ancoraTexto = p - t->pos;
            caixa.posAntesTexto = t->pos;
            redesenhar(margemDoTexto(*t));
            return;
        }
    }
    soltarTexto();
    if (const Alca a = alcaEm(p); a != Alca::nenhuma) {
        soltarRecorte();
        selecao.arraste = Arraste::redimensionando;
        selecao.alcaAtiva = a;
        // The resize is computed from this copy and not from the last step, so edges the handle
        // does not hold stay where they were.
        selecao.selOriginal = selecao.sel;
        esconderBarra();
        return;
    }
    if (selecao.editando && !caixa.caixaTexto && pegaRecorte(ferramenta)) {
        // The piece already selected keeps the press, even when a newer one lies over it.
        auto peca = recorteSel && !recorteSel->apagado && recorteSel->contem(p) ? recorteSel : recorteEm(p);
        if (peca) {
            if (peca != recorteSel) {
                soltarRecorte();
                recorteSel = peca;
                redesenhar(peca->limites());
            }
            selecao.arraste = Arraste::movendoRecorte;
            pedaco.recorteAncora = p - peca->centro;
            pedaco.recorteAntes = peca->estado();
            pedaco.recorteEraNovo = !peca->img;
            setCursor(Qt::ClosedHandCursor);
            return;
        }
    }
    soltarRecorte();
    if (podeMover(p)) {
        selecao.arraste = Arraste::movendo;
        selecao.ancora = p - selecao.sel.topLeft();
        esconderBarra();
        setCursor(Qt::ClosedHandCursor);
        redesenharTudo();
        return;
    }
    // A drawing can start only inside the selection. The return at the end of this block keeps
    // such a press from starting a new selection.
    if (selecao.editando && desenha(ferramenta) && Geo::contem(selecao.sel, p)) {
        if (ehTraco(ferramenta)) {
            // Two equal points make a stroke at once, so a click without movement still leaves a
            // mark.
            traco.pontos = {p, p};
            atualizarTraco();
            selecao.arraste = Arraste::desenhando;
        } else if (ehForma(ferramenta)) {
            selecao.inicio = p;
            // A shape has no mark until the pointer moves, so a plain click leaves nothing for
            // soltar to add.
            traco.marcaAtual.reset();
            selecao.arraste = Arraste::desenhando;
        } else if (arrastaRetangulo(ferramenta)) {
            selecao.inicio = p;
            traco.borrarRet = QRectF(p, QSizeF(0, 0));
            if (ferramenta == Ferramenta::borrar) {
                // Prepared once at the press and used through the whole drag; soltar lets the base
                // go.
                traco.baseBorrar = blocos(selecao.sel);
                traco.sementeBorrar = Borrar::novaSemente();
            }
            selecao.arraste = Arraste::desenhando;
        } else if (ferramenta == Ferramenta::texto) {
            abrirTexto(p, nullptr);
        }
        return;
    }
    // The selection of a pinned print is its picture, so a press there cannot begin another one.
    if (modoFixada)
        return;
    // Editing is off until the release, which turns it on again and brings the toolbar back.
    selecao.editando = false;
    esconderBarra();
    selecao.inicio = p;
    selecao.sel = QRectF(p, QSizeF(0, 0));
    selecao.arraste = Arraste::selecionando;
    if (controlador)
        controlador->comecouSelecao(this);
    mudarCursor(Cruz::cursor());
    redesenharTudo();
}

void VistaCaptura::arrastar(QMouseEvent& e)
{
    const QPointF p = ponto(e.position());
    switch (selecao.arraste) {
    case Arraste::nada:
        return;
    case Arraste::selecionando: {
        const QRectF antes = selecao.sel;
        selecao.sel = Geo::entre(selecao.inicio, p);
        // The first movement starts from an empty rectangle, and then the whole view is redrawn;
        // later ones redraw just what the old and new selections reach.
        if (antes.width() > 0 && antes.height() > 0)
            redesenhar(alcanceDaSelecao(antes).united(alcanceDaSelecao(selecao.sel)));
        else
            redesenharTudo();
        return;
    }
    case Arraste::movendo: {
        const QRectF antes = selecao.sel;
        const QRectF b = bounds();
        // Keeps the selection whole inside the view: at 300 wide in a view of 1000, its left edge
        // stays between 0 and 700. Starting from 0 is right because podeMover refuses pinned
        // views, whose bounds may begin elsewhere.
        const qreal x = std::min(b.width() - selecao.sel.width(), std::max(0.0, p.x() - selecao.ancora.x()));
        const qreal y = std::min(b.height() - selecao.sel.height(), std::max(0.0, p.y() - selecao.ancora.y()));
        selecao.sel.moveTopLeft(QPointF(x, y));
        redesenhar(alcanceDaSelecao(antes).united(alcanceDaSelecao(selecao.sel)));
        return;
    }
    case Arraste::redimensionando: {
        const QRectF o = selecao.selOriginal;
        const Alca a = selecao.alcaAtiva;
        // Each edge follows the pointer only if the active handle holds it; a corner holds two
        // edges, a side handle one.
        const qreal esquerda = (a == Alca::no || a == Alca::o || a == Alca::so) ? p.x() : o.left();
        const qreal direita = (a == Alca::ne || a == Alca::l || a == Alca::se) ? p.x() : o.right();
        const qreal topo = (a == Alca::no || a == Alca::n || a == Alca::ne) ? p.y() : o.top();
        const qreal base = (a == Alca::so || a == Alca::s || a == Alca::se) ? p.y() : o.bottom();
        const QRectF candidato = Geo::entre(QPointF(esquerda, topo), QPointF(direita, base));
        const QRectF antes = selecao.sel;
        // A candidate under 4 in either direction is ignored and the last valid size stays.
        if (candidato.width() >= 4 && candidato.height() >= 4)
            selecao.sel = candidato;
        redesenhar(alcanceDaSelecao(antes).united(alcanceDaSelecao(selecao.sel)));
        return;
    }
    case Arraste::desenhando: {
        // The pointer may leave the selection during a drag, but the mark does not.
        const QPointF q(std::clamp(p.x(), selecao.sel.left(), selecao.sel.right()), std::clamp(p.y(), selecao.sel.top(), selecao.sel.bottom()));
        if (arrastaRetangulo(ferramenta)) {
            const QRectF antes = traco.borrarRet;
            traco.borrarRet = Geo::entre(selecao.inicio, q);
            if (ferramenta == Ferramenta::borrar)
                traco.marcaAtual = borrao(traco.borrarRet);
            redesenhar(Geo::crescer(antes, 2).united(Geo::crescer(traco.borrarRet, 2)));
        } else if (ehTraco(ferramenta)) {
            traco.pontos.append(q);
            atualizarTraco();
        } else {
            // Kept so that the wheel can rebuild the shape with another thickness while the
            // pointer stands still.
            traco.ultimoQ = q;
            atualizarForma(selecao.inicio, q);
        }
        return;
    }
    case Arraste::movendoTexto:
        if (textoSel) {
            const QRectF antes = margemDoTexto(*textoSel);
            textoSel->pos = p - caixa.ancoraTexto;
            redesenhar(antes.united(margemDoTexto(*textoSel)));
        }
        return;
    case Arraste::movendoRecorte:
        if (recorteSel) {
            const QPointF c = p - pedaco.recorteAncora;
            // Without real movement the piece is not cut, so a click on a fresh one leaves the
            // picture as it was.
            if (c == recorteSel->centro)
                return;
            cortar(recorteSel);
            const QRectF antes = recorteSel->limites();
            recorteSel->centro = c;
            // Besides the old and new places, the piece's place of origin is redrawn, since
            // cutting can change it too.
            redesenhar(antes.united(recorteSel->limites()).united(recorteSel->origem));
        }
        return;
    case Arraste::esticandoRecorte:
        // Computed from the state at the press, so rounding does not build up from one movement to
        // the next.
        if (recorteSel && pedaco.recorteAntes)
            esticar(recorteSel, *pedaco.recorteAntes, p, e.modifiers() & Qt::ShiftModifier);
        return;
    case Arraste::girandoRecorte:
        if (recorteSel)
            girar(recorteSel, p, e.modifiers() & Qt::ShiftModifier);
        return;
    }
}

void VistaCaptura::soltar(QMouseEvent& e)
{
    // The drag is over before its result is applied, so code called from here on sees no drag in
    // progress.
    const Arraste a = selecao.arraste;
    selecao.arraste = Arraste::nada;
    switch (a) {
    case Arraste::nada:
        break;
    case Arraste::selecionando:
        // A click, or a drag under 4 in either direction, selects the whole view.
        if (selecao.sel.width() < 4 || selecao.sel.height() < 4)
            selecao.sel = bounds();
        selecao.sel = selecao.sel.intersected(bounds());
        selecao.editando = true;
        posicionarBarra();
        redesenharTudo();
        break;
    case Arraste::movendo:
    case Arraste::redimensionando:
        selecao.alcaAtiva = Alca::nenhuma;
        posicionarBarra();
        redesenharTudo();
        break;
    case Arraste::desenhando: {
        // Copied because the branches below clear the field before they use the rectangle.
        const QRectF r = traco.borrarRet;
        switch (ferramenta) {
        case Ferramenta::recortar:
            traco.borrarRet = QRectF();
            if (r.width() >= 8 && r.height() >= 8) {
                soltarRecorte();
                // The new piece gets no undo entry yet: it has no image, and desfazerUltimo simply
                // drops it. Its entry comes with the first drag that cuts it.
                recorteSel = std::make_shared<RecorteObj>(r, corRet);
            }
            redesenhar(r);
            break;
        case Ferramenta::embaralhar:
            traco.borrarRet = QRectF();
            redesenhar(r);
            if (r.width() > 4 && r.height() > 4)
                embaralhar(r);
            break;
        case Ferramenta::borrar: {
            traco.borrarRet = QRectF();
            // The preview is taken away before the final mark is made, and its own reach is
            // redrawn, even where the rectangle turns out too small to keep.
            std::optional<MarcaItem> previa = std::move(traco.marcaAtual);
            traco.marcaAtual.reset();
            if (previa)
                redesenhar(alcance(*previa));
            if (r.width() > 2 && r.height() > 2)
                if (const auto m = borrao(r))
                    adicionar(*m);
            // Released after the final borrao call above, not before it.
            traco.baseBorrar.reset();
            redesenhar(r);
            break;
        }
        default:
            // For strokes and shapes the preview itself becomes the finished mark. It is moved out
            // first, so it is not held as both a live and a finished mark.
            if (traco.marcaAtual) {
                const MarcaItem m = std::move(*traco.marcaAtual);
                traco.marcaAtual.reset();
                adicionar(m);
            }
            break;
        }
        break;
    }
    case Arraste::movendoTexto:
        if (textoSel && textoSel->pos != caixa.posAntesTexto) {
            // The drag moved it live; the move is made again as one change, with its undo entry.
            const QPointF depois = textoSel->pos;
            // Put back first so that mudarTexto starts from the place before the drag; otherwise
            // undo would return to where the text already is.
            textoSel->pos = caixa.posAntesTexto;
            mudarTexto(textoSel, [depois](TextoObj& t) { t.pos = depois; });
        }
        break;
    case Arraste::movendoRecorte:
    case Arraste::esticandoRecorte:
    case Arraste::girandoRecorte:
        // A piece cut in this drag is recorded even if it ends exactly where it began, because the
        // cut itself is a change. One that was cut earlier needs a different state.
        if (recorteSel && pedaco.recorteAntes && recorteSel->img
            && (recorteSel->estado() != *pedaco.recorteAntes || pedaco.recorteEraNovo))
            registrarRecorte(recorteSel, *pedaco.recorteAntes, pedaco.recorteEraNovo);
        pedaco.recorteAntes.reset();
        break;
    }
    // The button is up, so the cursor is chosen again for whatever now lies under the pointer.
    mudarCursor(cursorPara(deWidget(e.position())));
}

// ---------------------------------------------------------------- live marks

qreal VistaCaptura::espessura(Ferramenta f) const
{
    // The same ranges as in mudarTamanho, applied on reading, so a stored value outside them still
    // draws within them. A tool without an entry gets 4.
    const auto it = aj.espessuras.constFind(f);
    if (it == aj.espessuras.cend())
        return 4;
    return f == Ferramenta::marcaTexto ? qreal(std::clamp<qint64>(*it, 4, 80)) : qreal(std::clamp<qint64>(*it, 1, 40));
}

void VistaCaptura::atualizarTraco()
{
    const bool marcaTexto = ferramenta == Ferramenta::marcaTexto;
    QColor cor = aj.cor;
    if (marcaTexto) {
        // The marker ignores the chosen colour: it is yellow, with an alpha of 110 out of 255.
        cor = Tema::amarelo;
        cor.setAlpha(110);
    }
    MarcaItem novo{Marcas::Traco{traco.pontos, cor, espessura(ferramenta), marcaTexto}, selecao.sel};
    // Appending a point changes the picture only around the new segment.
    QRectF mudou;
    const auto* velho = traco.marcaAtual ? std::get_if<Marcas::Traco>(&traco.marcaAtual->marca) : nullptr;
    const auto& n = std::get<Marcas::Traco>(novo.marca);
    // The short redraw holds only if style and clip are unchanged and exactly one point was added
    // after the old last one. A turn of the wheel changes the thickness, and a new stroke has no
    // old mark; both take the full redraw.
    if (velho && velho->cor == n.cor && velho->esp == n.esp && velho->marcaTexto == n.marcaTexto
        && traco.marcaAtual->clip == novo.clip && n.pontos.size() == velho->pontos.size() + 1 && n.pontos.size() >= 2
        && velho->pontos.last() == n.pontos[n.pontos.size() - 2]) {
        const QPointF a = n.pontos[n.pontos.size() - 2], b = n.pontos.last();
        // The segment's box grows by more than half the thickness: a stroke of 8 reaches 4 to each
        // side and gets 7.
        mudou = Geo::crescer(Geo::entre(a, b), n.esp * 0.75 + 1).intersected(novo.clip);
    } else {
        mudou = alcance(novo);
        if (traco.marcaAtual)
            mudou = mudou.united(alcance(*traco.marcaAtual));
    }
    // Comes after the comparison, since velho points into the mark replaced here.
    traco.marcaAtual = std::move(novo);
    redesenhar(mudou);
}

void VistaCaptura::atualizarForma(const QPointF& a, const QPointF& b)
{
    // Measured before the mark is replaced, so a shape that shrinks also clears the area it
    // leaves.
    const QRectF antes = traco.marcaAtual ? alcance(*traco.marcaAtual) : QRectF();
    const qreal esp = espessura(ferramenta);
    switch (ferramenta) {
    case Ferramenta::retangulo:
        traco.marcaAtual = MarcaItem{Marcas::Retangulo{Geo::entre(a, b), aj.cor, esp, false}, selecao.sel};
        break;
    case Ferramenta::retanguloCheio:
        traco.marcaAtual = MarcaItem{Marcas::Retangulo{Geo::entre(a, b), corRet, 0, true}, selecao.sel};
        break;
    default:
        // A line without length is no mark, and dragging back to the start removes it again.
        if (a == b)
            traco.marcaAtual.reset();
        else
            traco.marcaAtual = MarcaItem{Marcas::Linha{a, b, aj.cor, esp, ferramenta == Ferramenta::seta}, selecao.sel};
        break;
    }
    const QRectF depois = traco.marcaAtual ? alcance(*traco.marcaAtual) : QRectF();
    redesenhar(antes.united(depois));
}

void VistaCaptura::adicionar(const MarcaItem& m)
{
    marcas.append(m);
    redesenhar(alcance(m));
    // Removing the last mark is right because entries run newest first: by then, later additions
    // have been undone. Other code that changes marcas must push its own entry to keep this true.
    // The guarded pointer covers a view that is gone, and the copy tells which area to redraw.
    empilhar([v = QPointer(this), copia = m] {
        if (!v || v->marcas.isEmpty())
            return;
        v->marcas.removeLast();
        v->redesenhar(alcance(copia));
    });
}
