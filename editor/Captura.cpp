// The capture session, its windows, and the view's lifecycle, result and keys.
#include "editor/Captura.h"
#include "editor/Barra.h"

#include <QBackingStore>
#include <QCheckBox>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>

// ---------------------------------------------------------------- view

VistaCaptura::VistaCaptura(const QRect& quadro, const FotoTela& foto_, Ajustes& ajustes, QWidget* pai)
    : QWidget(pai), foto(foto_), areaFoto(0, 0, quadro.width(), quadro.height()), aj(ajustes),
      barra(new BarraView(this)), cbLegenda(new QCheckBox(QStringLiteral("Legenda"), barra)),
      caixaLegenda(new QLineEdit(this)), cursorAtual(Cruz::cursor())
{
    setGeometry(quadro);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true); // the pointer shape follows what a press would do
    setCursor(cursorAtual);
    rajada.setSingleShot(true);
    rajada.setInterval(800);
    connect(&rajada, &QTimer::timeout, this, &VistaCaptura::fimDaRajada);
    relogioDica.setSingleShot(true);
    relogioDica.setInterval(900);
    connect(&relogioDica, &QTimer::timeout, this, &VistaCaptura::fimDaDica);
    montarBarra();
    barra->hide();
    montarLegenda();
    caixaLegenda->hide();
    prepararTextos();
}

void VistaCaptura::recomecar()
{
    fecharTexto();
    editando = false;
    arraste = Arraste::nada;
    marcaAtual.reset();
    recorteSel.reset();
    borrarRet = QRectF();
    baseBorrar.reset();
    esconderBarra();
    sel = QRectF();
    ferramenta = Ferramenta::mover;
    realcarBotoes();
    mudarCursor(Cruz::cursor());
    redesenharTudo();
}

std::optional<QImage> VistaCaptura::resultado() const
{
    if (!editando || !(sel.width() > 0) || !(sel.height() > 0))
        return std::nullopt;
    return contexto(sel, true);
}

std::optional<QString> VistaCaptura::legenda() const
{
    if (!cbLegenda->isChecked())
        return std::nullopt;
    return caixaLegenda->text().trimmed();
}

void VistaCaptura::terminar(Acao acao)
{
    confirmarTexto();
    if (modoFixada) {
        pedirAFixada(acao);
        return;
    }
    if (acao != Acao::cancelar && !editando)
        return;
    if (controlador)
        controlador->terminar(this, acao);
}

void VistaCaptura::telaInteira()
{
    soltarRecorte();
    sel = bounds();
    posicionarBarra();
    redesenharTudo();
}

void VistaCaptura::escolher(Ferramenta f, bool abrirOpcoes)
{
    confirmarTexto();
    const Ferramenta anterior = ferramenta;
    ferramenta = f;
    const bool guardaRecorte = f == Ferramenta::nenhuma || f == Ferramenta::mover || f == Ferramenta::recortar;
    if (!(editando && !caixaTexto && guardaRecorte))
        soltarRecorte();
    realcarBotoes();
    if (modoFixada)
        window()->activateWindow();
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
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods == Qt::ControlModifier && comando(e->key()))
        return;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (editando)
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
        if (!editando && arraste == Arraste::nada) {
            sel = bounds();
            editando = true;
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
        if (!modoFixada) {
            selecionarTudo();
            terminar(Acao::fixar);
        }
        return true;
    case Qt::Key_Z:
        desfazerUltimo();
        return true;
    case Qt::Key_D:
        if (recorteSel && !recorteSel->apagado)
            duplicarRecorte(recorteSel);
        else if (textoSel && !caixaTexto)
            duplicarTexto(textoSel);
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- window

JanelaCaptura::JanelaCaptura(const FotoTela& f)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    usar(f);
}

void JanelaCaptura::usar(const FotoTela& f)
{
    foto = f.imagem;
    if (f.tela) {
        setScreen(f.tela);
        setGeometry(f.tela->geometry());
    }
}

void JanelaCaptura::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.setClipRect(e->rect());
    desenharFoto(p, foto, QRectF(rect()), false);
}

void JanelaCaptura::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (vista && vista->parentWidget() == this)
        vista->setGeometry(rect());
}

// ---------------------------------------------------------------- kept windows

ReservaJanelas::~ReservaJanelas()
{
    for (const QPointer<JanelaCaptura>& j : std::as_const(livres))
        delete j.data();
}

JanelaCaptura* ReservaJanelas::tomar(const FotoTela& f)
{
    livres.removeAll(nullptr);
    qsizetype i = 0;
    while (i < livres.size() && f.tela && livres[i]->screen() != f.tela)
        ++i;
    if (i == livres.size())
        return new JanelaCaptura(f);
    JanelaCaptura* j = livres.takeAt(i);
    j->usar(f);
    return j;
}

void ReservaJanelas::devolver(JanelaCaptura* j)
{
    j->hide();
    if (j->vista) {
        j->vista->hide();
        j->vista->deleteLater(); // it holds the photo too
        j->vista = nullptr;
    }
    j->usar(FotoTela{j->screen(), {}, 1});
    // The buffer holds the photo's pixels: give it back; the next paint sizes it again.
    if (QBackingStore* b = j->backingStore())
        b->resize(QSize(1, 1));
    livres.removeAll(nullptr);
    if (livres.size() >= QGuiApplication::screens().size()) {
        j->deleteLater(); // one per screen is enough
        return;
    }
    livres.append(j);
}

// ---------------------------------------------------------------- session

CapturaControlador::CapturaControlador(const QList<FotoTela>& fotos, Ajustes& ajustes, Fim fim,
                                       ReservaJanelas* reserva_)
    : aoTerminar(std::move(fim)), reserva(reserva_)
{
    for (const FotoTela& f : fotos) {
        JanelaCaptura* janela = reserva ? reserva->tomar(f) : new JanelaCaptura(f);
        const QRect quadro = f.tela ? f.tela->geometry() : QRect(QPoint(), f.imagem.deviceIndependentSize().toSize());
        if (!f.tela)
            janela->resize(quadro.size());
        auto* vista = new VistaCaptura(QRect(QPoint(), quadro.size()), f, ajustes, janela);
        vista->controlador = this;
        janela->vista = vista;
        // The view takes the window's keyboard from the start, so keys reach it before any click.
        vista->setFocus(Qt::OtherFocusReason);
        janelas.append(janela);
        vistas.append(vista);
    }
}

CapturaControlador::~CapturaControlador()
{
    for (JanelaCaptura* j : std::as_const(janelas))
        delete j;
}

void CapturaControlador::mostrar()
{
    const QPoint ponteiro = QCursor::pos();
    qsizetype alvo = 0;
    for (qsizetype i = 0; i < janelas.size(); ++i) {
        janelas[i]->showFullScreen();
        if (janelas[i]->geometry().contains(ponteiro))
            alvo = i;
    }
    if (alvo < janelas.size()) {
        janelas[alvo]->raise();
        janelas[alvo]->activateWindow();
        vistas[alvo]->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void CapturaControlador::comecouSelecao(VistaCaptura* vista)
{
    for (VistaCaptura* v : std::as_const(vistas))
        if (v != vista)
            v->recomecar();
}

void CapturaControlador::terminar(VistaCaptura* vista, Acao acao)
{
    if (acabou || !vista)
        return;
    const QRectF tela = vista->foto.tela ? QRectF(vista->foto.tela->geometry()) : QRectF();
    const QRectF s = vista->sel;
    const QRectF global(tela.x() + s.x(), tela.y() + s.y(), s.width(), s.height());

    // The closures may drop this session: they run last, from copies.
    if (acao == Acao::fixar && aoFixar && vista->editando && s.width() >= 4 && s.height() >= 4) {
        acabou = true;
        area = global;
        const Pino pino = aoFixar;
        if (auto* janela = qobject_cast<JanelaCaptura*>(vista->parentWidget()))
            janela->vista = nullptr;
        vista->hide();
        vista->setParent(nullptr);
        vista->controlador = nullptr;
        fechar();
        pino(vista, global);
        return;
    }
    acabou = true;
    const std::optional<QImage> imagem = acao == Acao::cancelar ? std::nullopt : vista->resultado();
    const std::optional<QString> legenda = vista->legenda();
    area = global;
    fechar();
    const Fim fim = aoTerminar;
    if (fim)
        fim(imagem ? acao : Acao::cancelar, imagem, legenda);
}

void CapturaControlador::fechar()
{
    fecharPainelDeCores();
    // Deleted later: this may run inside one of the views' own event handlers.
    for (JanelaCaptura* j : std::as_const(janelas)) {
        if (reserva) {
            reserva->devolver(j);
            continue;
        }
        j->hide();
        j->deleteLater();
    }
    janelas.clear();
    vistas.clear();
}
