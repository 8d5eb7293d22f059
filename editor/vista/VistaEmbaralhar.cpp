// The scramble tool: reading a region off the GUI thread and applying it as one mark, the padlock button,
// the password panel's opening, the self-test hook, and a finish held back until the readings are in.
#include "editor/vista/Vista.h"
#include "editor/Barra.h"
#include "editor/Icones.h"
#include "editor/PainelSenha.h"
#include "scrambler/Embaralhar.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QMouseEvent>

// The reader can be replaced, and both places that call it check for null first.
VistaCaptura::Leitor VistaCaptura::leitor = &Embaralhar::lerDepois;

namespace {
const QString textoLendo = QStringLiteral("lendo o texto…");

// A finished reading's result; nothing when it failed or was cancelled.
std::optional<Embaralhar::Leitura> leituraDe(const QFuture<std::optional<Embaralhar::Leitura>>& f)
{
    // The checks come before result(), which may be asked only of a future that holds a result.
    if (!f.isValid() || f.isCanceled() || f.resultCount() == 0)
        return std::nullopt;
    return f.result();
}

// While a finish waits for readings, the view and its toolbar take no input but Esc, which drops the wait
// and goes on to the view as usual.
class Espera : public QObject {
public:
    Espera(VistaCaptura* vista, std::function<void()> aoEsc) : QObject(vista), vista(vista), aoEsc(std::move(aoEsc))
    {
        // Installed on the application, the filter sees the events of every widget, which is why
        // eventFilter must narrow them down to the view's own windows.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* e) override
    {
        // Only input is held back. Painting, timers and the delivery of finished readings fall to
        // the default and go on, and without them the wait could not end.
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::NativeGesture:
        case QEvent::InputMethod:
            break;
        default:
            return false;
        }
        auto* w = qobject_cast<QWidget*>(objeto);
        // Input is also offered for objects that are not widgets; those pass here, and the event
        // is judged when it reaches a widget.
        if (!w || !vista || !daVista(w))
            return false;
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            // The callback takes this filter off and schedules its deletion, so the object still
            // exists on return, and false lets the key go on to the view.
            aoEsc();
            return false;
        }
        return true;
    }

private:
    // The view's own windows: the capture window, and a pinned print's toolbar window.
    bool daVista(QWidget* w) const
    {
        QWidget* janela = w->window();
        return janela == vista->window() || janela == vista->barra->window()
               || janela == vista->caixaLegenda->window();
    }

    // Becomes null when the view is destroyed, which eventFilter checks before asking for its
    // windows.
    QPointer<VistaCaptura> vista;
    std::function<void()> aoEsc;
};
} // namespace

// ---- scramble tool

void VistaCaptura::embaralhar(const QRectF& r)
{
    const std::optional<QImage> imagem = contexto(r, false);
    if (!imagem || imagem->isNull() || !leitor)
        return;
    // Mode, password and clip are copied now and travel with the reading: changing any of them
    // while it runs does not affect its result.
    const bool d = descriptografar;
    const QString s = Embaralhar::senha();
    const QRectF clip = selecao.sel;
    const QPointF ponto(r.right(), r.center().y());

    // A single outline is kept, for the newest region, while the list below holds every reading
    // still running.
    leituras.lendoRet = r;
    leituras.pontoDica = ponto;
    redesenhar(r);
    mostrarDica(textoLendo, 0, ponto);

    const quint64 id = ++leituras.ultima;
    // Listed before the reading starts, because aplicarLeitura drops a result whose id it cannot
    // find.
    leituras.lendo.append({id, r, clip, d});
    // Owned by the view: a view that is gone handles nothing.
    auto* vigia = new QFutureWatcher<std::optional<Embaralhar::Leitura>>(this);
    QPointer<VistaCaptura> eu(this);
    // Connected before setFuture, so that a reading that ends quickly is not missed. The watcher
    // is the sender of this signal, hence deleteLater and not a direct delete.
    connect(vigia, &QFutureWatcherBase::finished, this, [eu, vigia, id, r, d, s, clip, ponto] {
        vigia->deleteLater();
        if (!eu)
            return;
        eu->aplicarLeitura(id, leituraDe(vigia->future()), r, d, s, clip, ponto);
    });
    vigia->setFuture(leitor(*imagem, r, d, s));
}

void VistaCaptura::aplicarLeitura(quint64 id, const std::optional<Embaralhar::Leitura>& leitura, const QRectF& r,
                                  bool d, const QString& s, const QRectF& clip, const QPointF& ponto)
{
    // Looked up by id, since readings may finish in a different order from the one they started
    // in.
    const auto minha = std::find_if(leituras.lendo.cbegin(), leituras.lendo.cend(),
                                    [id](const Leituras::Lendo& l) { return l.id == id; });
    if (minha == leituras.lendo.cend())
        return; // its region was covered meanwhile
    leituras.lendo.erase(minha);
    // A newer reading keeps its own outline.
    if (leituras.lendoRet == r)
        leituras.lendoRet.reset();
    redesenhar(r);
    // Outside editing the result is discarded without a hint, but the reading has already left the
    // list, so a held finish below still moves forward.
    if (selecao.editando) {
        // A failed reading becomes an empty list and ends in the same hint as a region without
        // text.
        const QList<Embaralhar::Linha> linhas = leitura ? Embaralhar::montar(*leitura) : QList<Embaralhar::Linha>();
        if (!linhas.isEmpty()) {
            // The lines are shared and constant, so the copy of the mark kept by its undo entry
            // does not duplicate them. The clip is the selection from when the reading began.
            adicionar({Marcas::Embaralho{r, std::make_shared<const QList<Embaralhar::Linha>>(linhas), !d}, clip});
            mostrarDica(d ? QStringLiteral("descriptografado") : QStringLiteral("embaralhado"), 0, ponto);
        } else if (d && leitura && !leitura->linhas.isEmpty()) {
            // Text was read, but nothing could be restored from it; the hint depends on the
            // password the reading started with, not the current one.
            mostrarDica(s.isEmpty() ? QStringLiteral("nada embaralhado aqui")
                                    : QStringLiteral("nada embaralhado com essa senha"),
                        0, ponto);
        } else {
            mostrarDica(QStringLiteral("nenhum texto aqui"), 0, ponto);
        }
    }
    // With two readings pending, the first to arrive only renews the hint and the second lets the
    // finish go.
    if (leituras.fimAdiado) {
        if (!leituras.lendo.isEmpty()) {
            mostrarDica(textoLendo, 0, leituras.pontoDica);
            rajadas.relogioDica.stop(); // stays up until the finish
        } else {
            concluirAdiado();
        }
    }
}

// An image leaves only with every pending reading applied; Esc is never held back.
bool VistaCaptura::adiarFim(Acao acao)
{
    // A cancel also forgets a finish that was already waiting, or that one would still run when
    // its readings arrived.
    if (acao == Acao::cancelar) {
        leituras.fimAdiado.reset();
        esperar(false);
        return false;
    }
    // False tells the caller to finish now; true means the action is stored and concluirAdiado
    // will run it. A second action during the wait replaces the first.
    if (leituras.lendo.isEmpty() || (!modoFixada && !selecao.editando))
        return false;
    leituras.fimAdiado = acao;
    esperar(true);
    mostrarDica(textoLendo, 0, leituras.pontoDica);
    rajadas.relogioDica.stop();
    return true;
}

void VistaCaptura::concluirAdiado()
{
    // Copied and cleared before terminar runs, so the finish starts with no wait left behind it.
    const std::optional<Acao> acao = leituras.fimAdiado;
    leituras.fimAdiado.reset();
    esperar(false);
    if (acao)
        terminar(*acao);
}

void VistaCaptura::concluirSemEsperar()
{
    if (!leituras.fimAdiado)
        return;
    // Emptying the list first disowns the running readings: results that arrive later find no id
    // and are dropped. Each region still to be scrambled is covered with solid black, so its
    // original text does not leave readable in the image.
    const QList<Leituras::Lendo> lendo = std::exchange(leituras.lendo, {});
    for (const Leituras::Lendo& l : lendo)
        if (!l.descriptografar) // a region being unscrambled still shows its scrambled text
            adicionar({Marcas::Retangulo{l.r, Qt::black, 0, true}, l.clip});
    leituras.lendoRet.reset();
    concluirAdiado();
}

void VistaCaptura::esperar(bool sim)
{
    if (!sim) {
        // It may be the filter calling: it goes once it has returned.
        if (leituras.espera) {
            // Input flows again from this moment, even though the object itself is deleted later.
            // Clearing the pointer makes a second call harmless and lets a new wait begin.
            qApp->removeEventFilter(leituras.espera);
            leituras.espera->deleteLater();
            leituras.espera = nullptr;
        }
        return;
    }
    // One filter is enough: a finish asked for during the wait reuses it.
    if (leituras.espera)
        return;
    QPointer<VistaCaptura> eu(this);
    leituras.espera = new Espera(this, [eu] {
        if (!eu)
            return;
        eu->leituras.fimAdiado.reset();
        eu->esperar(false);
    });
}

void VistaCaptura::mudarModo(bool d)
{
    // Readings already running keep the mode they started with.
    descriptografar = d;
    atualizarCadeado();
}

// ---- padlock and password

void VistaCaptura::atualizarCadeado()
{
    IconeBotao* b = botoes.value(Ferramenta::embaralhar);
    if (!b)
        return;
    b->icone = descriptografar ? Icone::desembaralhar : Icone::embaralhar;
    const QString base = descriptografar
                             ? QStringLiteral("Descriptografar: arraste sobre um texto embaralhado pelo Retratito e ele "
                                              "volta ao normal (botão direito: embaralhar)")
                             : QStringLiteral("Embaralhar: arraste sobre um texto e as letras viram outras (botão "
                                              "direito: descriptografar)");
    const QString sufixo = Embaralhar::senha().isEmpty()
                               ? QStringLiteral(" · clique no cadeado para pôr uma senha")
                               : QStringLiteral(" · COM SENHA (clique no cadeado para trocar)");
    b->setToolTip(base + sufixo);
    b->update(); // the icon, and its dots, yellow while a password is set
}

void VistaCaptura::abrirSenha()
{
    IconeBotao* b = botoes.value(Ferramenta::embaralhar);
    // A widget that is its own window has not been placed in a toolbar, so the panel would have
    // nothing to open from.
    if (!b || b->window() == b)
        return;
    // Text being typed is committed before the panel takes the focus.
    confirmarTexto();
    QPointer<VistaCaptura> eu(this);
    PainelSenha::abrir(b, Embaralhar::senha(), [eu](std::optional<QString> t) {
        if (!eu)
            return;
        // No value leaves the password as it was, while an empty text removes it.
        if (t) {
            Embaralhar::senha() = *t;
            eu->atualizarCadeado();
            // The button is looked up again, because the toolbar may have changed while the panel
            // was open.
            if (IconeBotao* b = eu->botoes.value(Ferramenta::embaralhar); b && b->window() != b)
                eu->mostrarDica(t->isEmpty() ? QStringLiteral("sem senha") : QStringLiteral("senha guardada"), 0,
                                eu->deWidget(eu->mapFromGlobal(QCursor::pos().toPointF())));
        }
        // Typing goes back to the editor.
        eu->window()->activateWindow();
        eu->setFocus(Qt::OtherFocusReason);
    });
}

void VistaCaptura::desenharEmbaralho(const Marcas::Embaralho& m, QPainter& p) const
{
    // A mark without lines draws nothing.
    if (m.linhas)
        Embaralhar::desenhar(p, m.r, *m.linhas, m.mono);
}

QList<QPair<QString, QString>> VistaCaptura::testeEmbaralhar(const QRectF& r, bool d)
{
    // Follows the same steps as embaralhar and aplicarLeitura but in one call: it blocks until the
    // reading ends, and uses neither the pending list nor the hints.
    const std::optional<QImage> imagem = contexto(r, false);
    if (!imagem || imagem->isNull() || !leitor)
        return {};
    QFuture<std::optional<Embaralhar::Leitura>> f = leitor(*imagem, r, d, Embaralhar::senha());
    f.waitForFinished();
    const std::optional<Embaralhar::Leitura> leitura = leituraDe(f);
    if (!leitura)
        return {};
    const QList<Embaralhar::Linha> linhas = Embaralhar::montar(*leitura);
    if (linhas.isEmpty())
        return {};
    // Added like a normal mark, so it can be undone. The pairs returned hold what was read and
    // what was written in its place; an empty list means that nothing was added.
    adicionar({Marcas::Embaralho{r, std::make_shared<const QList<Embaralhar::Linha>>(linhas), !d}, selecao.sel});
    QList<QPair<QString, QString>> pares;
    for (const Embaralhar::Linha& l : linhas)
        pares.append({l.lido, l.texto});
    return pares;
}
