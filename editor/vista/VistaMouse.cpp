// The mouse: choosing, moving and resizing the selection, drawing with the tools, moving labels and
// pieces, and committing finished marks.
#include "kit/Tema.h"
#include "editor/vista/Vista.h"

#include <QMouseEvent>
#include <algorithm>

// ---------------------------------------------------------------- geometry

QRectF VistaCaptura::bounds() const
{
    return modoFixada ? sel : QRectF(rect());
}

QTransform VistaCaptura::mapa() const
{
    if (!modoFixada || !(sel.width() > 0) || !(sel.height() > 0))
        return {};
    return QTransform::fromScale(width() / sel.width(), height() / sel.height()).translate(-sel.x(), -sel.y());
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
    if (posicao.x() >= width() - pixel)
        x = b.right();
    if (posicao.y() >= height() - pixel)
        y = b.bottom();
    return {x, y};
}

Alca VistaCaptura::alcaEm(const QPointF& p) const
{
    if (!editando || modoFixada || caixaTexto)
        return Alca::nenhuma;
    for (const auto& [alca, quadrado] : alcas())
        if (Geo::contem(Geo::crescer(quadrado, 4), p))
            return alca;
    return Alca::nenhuma;
}

bool VistaCaptura::podeMover(const QPointF& p) const
{
    if (!editando || modoFixada || caixaTexto)
        return false;
    if (Geo::contem(Geo::crescer(sel, 6), p) && !Geo::contem(Geo::crescer(sel, -6), p))
        return true;
    return ehMover(ferramenta) && Geo::contem(sel, p);
}

std::shared_ptr<TextoObj> VistaCaptura::textoEm(const QPointF& p) const
{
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
    const QPointF p = ponto(e.position());
    if (e.modifiers() & Qt::ControlModifier) {
        menuDeContexto(e.globalPosition());
        return;
    }
    if (modoFixada) {
        const bool chao = ehMover(ferramenta) && cliques == 1
                          && !caixaTexto && !alcaRecorteEm(p) && !textoEm(p)
                          && !(recorteSel && !recorteSel->apagado && recorteSel->contem(p)) && !recorteEm(p);
        if (chao) {
            soltarRecorte();
            soltarTexto();
            arrastarJanelaFixada(e);
            return;
        }
        ativarFixada();
    }
    if (caixaTexto)
        confirmarTexto();
    if (window()->focusWidget() != this)
        setFocus(Qt::MouseFocusReason);
    if (cliques == 2 && editando) {
        if (const auto t = textoEm(p)) {
            arraste = Arraste::nada;
            abrirTexto(t->pos, t);
            return;
        }
    }
    if (const auto h = alcaRecorteEm(p); h && recorteSel) {
        arraste = h->giro ? Arraste::girandoRecorte : Arraste::esticandoRecorte;
        recorteAlca = h->direcao;
        recorteAntes = recorteSel->estado();
        recorteEraNovo = !recorteSel->img;
        return;
    }
    if (editando && !caixaTexto && pegaTexto(ferramenta)) {
        if (const auto t = textoEm(p)) {
            soltarRecorte();
            textoSel = t;
            arraste = Arraste::movendoTexto;
            ancoraTexto = p - t->pos;
            posAntesTexto = t->pos;
            redesenhar(margemDoTexto(*t));
            return;
        }
    }
    soltarTexto();
    if (const Alca a = alcaEm(p); a != Alca::nenhuma) {
        soltarRecorte();
        arraste = Arraste::redimensionando;
        alcaAtiva = a;
        selOriginal = sel;
        esconderBarra();
        return;
    }
    if (editando && !caixaTexto && pegaRecorte(ferramenta)) {
        auto peca = recorteSel && !recorteSel->apagado && recorteSel->contem(p) ? recorteSel : recorteEm(p);
        if (peca) {
            if (peca != recorteSel) {
                soltarRecorte();
                recorteSel = peca;
                redesenhar(peca->limites());
            }
            arraste = Arraste::movendoRecorte;
            recorteAncora = p - peca->centro;
            recorteAntes = peca->estado();
            recorteEraNovo = !peca->img;
            setCursor(Qt::ClosedHandCursor);
            return;
        }
    }
    soltarRecorte();
    if (podeMover(p)) {
        arraste = Arraste::movendo;
        ancora = p - sel.topLeft();
        esconderBarra();
        setCursor(Qt::ClosedHandCursor);
        redesenharTudo();
        return;
    }
    if (editando && desenha(ferramenta) && Geo::contem(sel, p)) {
        if (ehTraco(ferramenta)) {
            pontos = {p, p};
            atualizarTraco();
            arraste = Arraste::desenhando;
        } else if (ehForma(ferramenta)) {
            inicio = p;
            marcaAtual.reset();
            arraste = Arraste::desenhando;
        } else if (arrastaRetangulo(ferramenta)) {
            inicio = p;
            borrarRet = QRectF(p, QSizeF(0, 0));
            if (ferramenta == Ferramenta::borrar) {
                baseBorrar = blocos(sel);
                sementeBorrar = Borrar::novaSemente();
            }
            arraste = Arraste::desenhando;
        } else if (ferramenta == Ferramenta::texto) {
            abrirTexto(p, nullptr);
        }
        return;
    }
    if (modoFixada)
        return;
    editando = false;
    esconderBarra();
    inicio = p;
    sel = QRectF(p, QSizeF(0, 0));
    arraste = Arraste::selecionando;
    if (controlador)
        controlador->comecouSelecao(this);
    mudarCursor(Cruz::cursor());
    redesenharTudo();
}

void VistaCaptura::arrastar(QMouseEvent& e)
{
    const QPointF p = ponto(e.position());
    switch (arraste) {
    case Arraste::nada:
        return;
    case Arraste::selecionando: {
        const QRectF antes = sel;
        sel = Geo::entre(inicio, p);
        if (antes.width() > 0 && antes.height() > 0)
            redesenhar(alcanceDaSelecao(antes).united(alcanceDaSelecao(sel)));
        else
            redesenharTudo();
        return;
    }
    case Arraste::movendo: {
        const QRectF antes = sel;
        const QRectF b = bounds();
        const qreal x = std::min(b.width() - sel.width(), std::max(0.0, p.x() - ancora.x()));
        const qreal y = std::min(b.height() - sel.height(), std::max(0.0, p.y() - ancora.y()));
        sel.moveTopLeft(QPointF(x, y));
        redesenhar(alcanceDaSelecao(antes).united(alcanceDaSelecao(sel)));
        return;
    }
    case Arraste::redimensionando: {
        const QRectF o = selOriginal;
        const Alca a = alcaAtiva;
        const qreal esquerda = (a == Alca::no || a == Alca::o || a == Alca::so) ? p.x() : o.left();
        const qreal direita = (a == Alca::ne || a == Alca::l || a == Alca::se) ? p.x() : o.right();
        const qreal topo = (a == Alca::no || a == Alca::n || a == Alca::ne) ? p.y() : o.top();
        const qreal base = (a == Alca::so || a == Alca::s || a == Alca::se) ? p.y() : o.bottom();
        const QRectF candidato = Geo::entre(QPointF(esquerda, topo), QPointF(direita, base));
        const QRectF antes = sel;
        if (candidato.width() >= 4 && candidato.height() >= 4)
            sel = candidato;
        redesenhar(alcanceDaSelecao(antes).united(alcanceDaSelecao(sel)));
        return;
    }
    case Arraste::desenhando: {
        const QPointF q(std::clamp(p.x(), sel.left(), sel.right()), std::clamp(p.y(), sel.top(), sel.bottom()));
        if (arrastaRetangulo(ferramenta)) {
            const QRectF antes = borrarRet;
            borrarRet = Geo::entre(inicio, q);
            if (ferramenta == Ferramenta::borrar)
                marcaAtual = borrao(borrarRet);
            redesenhar(Geo::crescer(antes, 2).united(Geo::crescer(borrarRet, 2)));
        } else if (ehTraco(ferramenta)) {
            pontos.append(q);
            atualizarTraco();
        } else {
            ultimoQ = q;
            atualizarForma(inicio, q);
        }
        return;
    }
    case Arraste::movendoTexto:
        if (textoSel) {
            const QRectF antes = margemDoTexto(*textoSel);
            textoSel->pos = p - ancoraTexto;
            redesenhar(antes.united(margemDoTexto(*textoSel)));
        }
        return;
    case Arraste::movendoRecorte:
        if (recorteSel) {
            const QPointF c = p - recorteAncora;
            if (c == recorteSel->centro)
                return;
            cortar(recorteSel);
            const QRectF antes = recorteSel->limites();
            recorteSel->centro = c;
            redesenhar(antes.united(recorteSel->limites()).united(recorteSel->origem));
        }
        return;
    case Arraste::esticandoRecorte:
        if (recorteSel && recorteAntes)
            esticar(recorteSel, *recorteAntes, p, e.modifiers() & Qt::ShiftModifier);
        return;
    case Arraste::girandoRecorte:
        if (recorteSel)
            girar(recorteSel, p, e.modifiers() & Qt::ShiftModifier);
        return;
    }
}

void VistaCaptura::soltar(QMouseEvent& e)
{
    const Arraste a = arraste;
    arraste = Arraste::nada;
    switch (a) {
    case Arraste::nada:
        break;
    case Arraste::selecionando:
        if (sel.width() < 4 || sel.height() < 4)
            sel = bounds();
        sel = sel.intersected(bounds());
        editando = true;
        posicionarBarra();
        redesenharTudo();
        break;
    case Arraste::movendo:
    case Arraste::redimensionando:
        alcaAtiva = Alca::nenhuma;
        posicionarBarra();
        redesenharTudo();
        break;
    case Arraste::desenhando: {
        const QRectF r = borrarRet;
        switch (ferramenta) {
        case Ferramenta::recortar:
            borrarRet = QRectF();
            if (r.width() >= 8 && r.height() >= 8) {
                soltarRecorte();
                recorteSel = std::make_shared<RecorteObj>(r, corRet);
            }
            redesenhar(r);
            break;
        case Ferramenta::embaralhar:
            borrarRet = QRectF();
            redesenhar(r);
            if (r.width() > 4 && r.height() > 4)
                embaralhar(r);
            break;
        case Ferramenta::borrar: {
            borrarRet = QRectF();
            std::optional<MarcaItem> previa = std::move(marcaAtual);
            marcaAtual.reset();
            if (previa)
                redesenhar(alcance(*previa));
            if (r.width() > 2 && r.height() > 2)
                if (const auto m = borrao(r))
                    adicionar(*m);
            baseBorrar.reset();
            redesenhar(r);
            break;
        }
        default:
            if (marcaAtual) {
                const MarcaItem m = std::move(*marcaAtual);
                marcaAtual.reset();
                adicionar(m);
            }
            break;
        }
        break;
    }
    case Arraste::movendoTexto:
        if (textoSel && textoSel->pos != posAntesTexto) {
            // The drag moved it live; the move is made again as one change, with its undo entry.
            const QPointF depois = textoSel->pos;
            textoSel->pos = posAntesTexto;
            mudarTexto(textoSel, [depois](TextoObj& t) { t.pos = depois; });
        }
        break;
    case Arraste::movendoRecorte:
    case Arraste::esticandoRecorte:
    case Arraste::girandoRecorte:
        if (recorteSel && recorteAntes && recorteSel->img
            && (recorteSel->estado() != *recorteAntes || recorteEraNovo))
            registrarRecorte(recorteSel, *recorteAntes, recorteEraNovo);
        recorteAntes.reset();
        break;
    }
    mudarCursor(cursorPara(deWidget(e.position())));
}

// ---------------------------------------------------------------- live marks

qreal VistaCaptura::espessura(Ferramenta f) const
{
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
        cor = Tema::amarelo;
        cor.setAlpha(110);
    }
    MarcaItem novo{Marcas::Traco{pontos, cor, espessura(ferramenta), marcaTexto}, sel};
    // Appending a point changes the picture only around the new segment.
    QRectF mudou;
    const auto* velho = marcaAtual ? std::get_if<Marcas::Traco>(&marcaAtual->marca) : nullptr;
    const auto& n = std::get<Marcas::Traco>(novo.marca);
    if (velho && velho->cor == n.cor && velho->esp == n.esp && velho->marcaTexto == n.marcaTexto
        && marcaAtual->clip == novo.clip && n.pontos.size() == velho->pontos.size() + 1 && n.pontos.size() >= 2
        && velho->pontos.last() == n.pontos[n.pontos.size() - 2]) {
        const QPointF a = n.pontos[n.pontos.size() - 2], b = n.pontos.last();
        mudou = Geo::crescer(Geo::entre(a, b), n.esp * 0.75 + 1).intersected(novo.clip);
    } else {
        mudou = alcance(novo);
        if (marcaAtual)
            mudou = mudou.united(alcance(*marcaAtual));
    }
    marcaAtual = std::move(novo);
    redesenhar(mudou);
}

void VistaCaptura::atualizarForma(const QPointF& a, const QPointF& b)
{
    const QRectF antes = marcaAtual ? alcance(*marcaAtual) : QRectF();
    const qreal esp = espessura(ferramenta);
    switch (ferramenta) {
    case Ferramenta::retangulo:
        marcaAtual = MarcaItem{Marcas::Retangulo{Geo::entre(a, b), aj.cor, esp, false}, sel};
        break;
    case Ferramenta::retanguloCheio:
        marcaAtual = MarcaItem{Marcas::Retangulo{Geo::entre(a, b), corRet, 0, true}, sel};
        break;
    default:
        if (a == b)
            marcaAtual.reset();
        else
            marcaAtual = MarcaItem{Marcas::Linha{a, b, aj.cor, esp, ferramenta == Ferramenta::seta}, sel};
        break;
    }
    const QRectF depois = marcaAtual ? alcance(*marcaAtual) : QRectF();
    redesenhar(antes.united(depois));
}

void VistaCaptura::adicionar(const MarcaItem& m)
{
    marcas.append(m);
    redesenhar(alcance(m));
    empilhar([v = QPointer(this), copia = m] {
        if (!v || v->marcas.isEmpty())
            return;
        v->marcas.removeLast();
        v->redesenhar(alcance(copia));
    });
}
