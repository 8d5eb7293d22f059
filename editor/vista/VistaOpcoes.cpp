// The editor's option menus: one per tool (thickness, colour, font size and background, or commands),
// and the same menus at the pointer for a right click on the picture.
#include "editor/Barra.h"
#include "editor/vista/Vista.h"
#include "editor/Fixada.h"
#include "editor/Menus.h"
#include "scrambler/Embaralhar.h"
#include "kit/Aviso.h"
#include "nucleo/Guarda.h"

// Chooses and fills the menu for a tool, then applies the choice to the view. `opcoes` opens at
// the tool's button and picks a colour, text, thickness or command menu; `menuDeComandos` builds
// the last from the current selection and from whether the view is pinned. `menuDeContexto`
// commits any open text box, selects what lies under the pointer and goes through `opcoes` too,
// with `Menus::noMouse()` set for the length of that call. Callbacks hold the view by `QPointer`
// and do nothing once it is gone.
const QList<qint64> VistaCaptura::espessuras{2, 4, 6, 10, 16};
const QList<qint64> VistaCaptura::espessurasMarca{10, 18, 28, 40};
const QList<qint64> VistaCaptura::tamanhosFonte{12, 16, 20, 28, 40, 56};

// Must stay in step with the branches of `opcoes`: true for exactly the tools that do not fall
// through to `menuDeComandos`.
bool VistaCaptura::temOpcoesProprias(Ferramenta f) const
{
    return aj.espessuras.contains(f) || f == Ferramenta::retanguloCheio || f == Ferramenta::texto;
}

void VistaCaptura::opcoes(Ferramenta f)
{
    // A tool without a button yields null and opens nothing, even on a right click.
    IconeBotao* botao = botoes.value(f);
    if (!botao)
        return;
    QPointer<VistaCaptura> eu(this);
    if (f == Ferramenta::retanguloCheio) {
        // The fill colour is not a setting: it is never saved.
        Menus::cores(botao, corRet, [eu](QColor c) {
            if (eu)
                eu->testeCorRetangulo(c);
        });
    } else if (f == Ferramenta::texto) {
        // A selected label's own values take precedence over the settings: with 16 in
        // `aj.tamFonte` and a label of 28 selected, the menu receives 28.
        Menus::tamanhoFonte(
            botao, tamanhosFonte, textoSel ? textoSel->tam : aj.tamFonte, textoSel ? textoSel->fundo : aj.fundoTexto,
            [eu](qint64 n) {
                if (eu)
                    eu->escolherTamanhoTexto(n);
            },
            [eu](std::optional<QColor> fundo) {
                if (eu)
                    eu->escolherFundoTexto(fundo);
            });
    } else if (aj.espessuras.contains(f)) {
        // Takes effect on the next stroke; the file gets it when the capture ends.
        const bool marca = f == Ferramenta::marcaTexto;
        Menus::espessura(botao, marca ? espessurasMarca : espessuras, aj.espessuras.value(f), aj.cor, marca,
                         [eu, f](qint64 v) {
                             // `f` is captured by value, so the width goes to the tool whose menu
                             // was opened, whichever is active by then.
                             if (eu)
                                 eu->aj.espessuras[f] = v;
                         });
    } else {
        // For a tool that is neither of these both flags are false, leaving just the label, piece
        // and area commands.
        menuDeComandos(botao, f == Ferramenta::borrar, f == Ferramenta::embaralhar);
    }
}

void VistaCaptura::menuDeComandos(QWidget* botao, bool estiloBorrar, bool embaralhar)
{
    QPointer<VistaCaptura> eu(this);
    // Every entry holds the view weakly.
    auto fraco = [eu](std::function<void(VistaCaptura&)> f) -> std::function<void()> {
        // `f` is copied into the closure because it runs after this method's locals may be gone;
        // the view is tested at the call, not when the menu is built.
        return [eu, f] {
            if (eu)
                f(*eu);
        };
    };

    QList<Menus::Marcavel> marcados;
    if (estiloBorrar) {
        // The blur style is the one option written to the file at once; one that cannot be written
        // is not taken, as in the tray menu.
        auto estilo = [fraco](EstiloBorrar e) {
            return fraco([e](VistaCaptura& v) {
                // `salvar` works on `aj` itself, so the new style must be in place before the
                // call, and the old one kept to put back on failure.
                const EstiloBorrar antes = v.aj.borrar;
                v.aj.borrar = e;
                if (const auto falha = v.aj.salvar()) {
                    v.aj.borrar = antes;
                    Aviso::configNaoGravada(*falha);
                }
            });
        };
        marcados.append({QStringLiteral("Borrar com quadradinhos"), aj.borrar == EstiloBorrar::blocos,
                         estilo(EstiloBorrar::blocos)});
        marcados.append({QStringLiteral("Borrar com runas"), aj.borrar == EstiloBorrar::runas,
                         estilo(EstiloBorrar::runas)});
    }
    if (embaralhar) {
        // Changes the view's mode without saving it; the flag is set before `atualizarCadeado` so
        // the refresh sees the new value.
        auto modo = [fraco](bool d) {
            return fraco([d](VistaCaptura& v) {
                v.descriptografar = d;
                v.atualizarCadeado();
            });
        };
        marcados.append({QStringLiteral("Criptografar: embaralhar as letras"), !descriptografar, modo(false)});
        marcados.append({QStringLiteral("Descriptografar: voltar ao texto original"), descriptografar, modo(true)});
    }

    QList<std::optional<Menus::Comando>> lista;
    if (embaralhar) {
        lista.append(Menus::Comando{Embaralhar::senha().isEmpty() ? QStringLiteral("Senha…  (agora: sem senha)")
                                                                  : QStringLiteral("Senha…  (agora: com senha)"),
                                    true, fraco([](VistaCaptura& v) { v.abrirSenha(); })});
        lista.append(std::nullopt);
    }
    // While the text box is open its label is also `textoSel`, so the box is tested too. The
    // entries share ownership of `t` and act on that label even if the selection changes.
    if (const std::shared_ptr<TextoObj> t = textoSel; t && !caixa.caixaTexto) {
        lista.append(Menus::Comando{QStringLiteral("Duplicar o texto  (Ctrl+D)"), true,
                                    fraco([t](VistaCaptura& v) { v.duplicarTexto(t); })});
        lista.append(Menus::Comando{QStringLiteral("Editar o texto"), true,
                                    fraco([t](VistaCaptura& v) { v.abrirTexto(t->pos, t); })});
        lista.append(Menus::Comando{QStringLiteral("Apagar o texto  (Delete)"), true,
                                    fraco([t](VistaCaptura& v) { v.remover(t); })});
    } else {
        const std::shared_ptr<RecorteObj> p = recorteSel;
        // A piece marked `apagado` counts as no selection: both entries stay listed, but disabled.
        const bool ha = p && !p->apagado;
        lista.append(Menus::Comando{QStringLiteral("Duplicar o pedaço  (Ctrl+D)"), ha, fraco([p](VistaCaptura& v) {
                                        if (p)
                                            v.duplicarRecorte(p);
                                    })});
        lista.append(Menus::Comando{QStringLiteral("Apagar o pedaço  (Delete)"), ha, fraco([p](VistaCaptura& v) {
                                        if (p)
                                            v.apagarRecorte(p);
                                    })});
    }
    lista.append(std::nullopt);
    if (modoFixada && dona) {
        // Read once so that text and enabled state agree: at 100 the entry is plain and disabled,
        // at 150 it ends in "(agora 150%)" and can be chosen.
        const int porcento = dona->porcento();
        // The pinned window gets its own weak pointer, as the view's pointer says nothing about
        // whether the window still exists.
        QPointer<Fixada> fixada(dona.data());
        lista.append(Menus::Comando{QStringLiteral("Copiar a imagem  (Ctrl+C)"), true,
                                    fraco([](VistaCaptura& v) { v.terminar(Acao::copiar); })});
        lista.append(Menus::Comando{QStringLiteral("Salvar no computador…  (Ctrl+S)"), true,
                                    fraco([](VistaCaptura& v) { v.terminar(Acao::salvar); })});
        lista.append(Menus::Comando{QStringLiteral("Enviar para a nuvem  (Enter)"), true,
                                    fraco([](VistaCaptura& v) { v.terminar(Acao::enviar); })});
        lista.append(std::nullopt);
        lista.append(Menus::Comando{porcento == 100 ? QStringLiteral("Tamanho original")
                                                    : QStringLiteral("Tamanho original  (agora %1%)").arg(porcento),
                                    porcento != 100, [eu, fixada] {
                                        if (eu && fixada)
                                            fixada->tamanhoOriginal();
                                    }});
        lista.append(std::nullopt);
        lista.append(Menus::Comando{QStringLiteral("Fechar esta print"), true,
                                    fraco([](VistaCaptura& v) { v.terminar(Acao::cancelar); })});
    } else {
        lista.append(Menus::Comando{QStringLiteral("Escolher a área de novo"), true,
                                    fraco([](VistaCaptura& v) { v.recomecar(); })});
        lista.append(Menus::Comando{QStringLiteral("Área = tela inteira"), selecao.sel != bounds(),
                                    fraco([](VistaCaptura& v) { v.telaInteira(); })});
    }
    Menus::comandos(botao, lista, marcados);
}

void VistaCaptura::menuDeContexto(const QPointF& global)
{
    // Ignored outside editing and in mid-drag, where changing the selection would disturb the
    // gesture.
    if (!selecao.editando || selecao.arraste != Arraste::nada)
        return;
    // Comes before the hit test because committing can add, change or remove a label; it also
    // closes the box, which the tests below require.
    confirmarTexto();
    // `w` places the menu in widget coordinates; `p` is the same point in picture coordinates for
    // hit testing. They differ when a pinned view is scaled.
    const QPointF w = mapFromGlobal(global);
    const QPointF p = deWidget(w);

    // What lies under the pointer is selected first, so the menu acts on it.
    std::shared_ptr<TextoObj> texto;
    // Labels are tried before pieces. If neither is hit, the existing selection stays and the menu
    // acts on that.
    if (selecao.editando && !caixa.caixaTexto && pegaTexto(ferramenta))
        texto = textoEm(p);
    if (texto) {
        soltarRecorte();
        if (texto != textoSel) {
            // The old label's area is redrawn while `textoSel` still points to it, or its
            // selection marks could linger.
            if (textoSel)
                redesenhar(margemDoTexto(*textoSel));
            textoSel = texto;
            redesenhar(margemDoTexto(*texto));
        }
    } else if (selecao.editando && !caixa.caixaTexto && pegaRecorte(ferramenta)) {
        std::shared_ptr<RecorteObj> r;
        // Where pieces overlap, the selected one keeps the click if it contains the point.
        if (recorteSel && !recorteSel->apagado && recorteSel->contem(p))
            r = recorteSel;
        else
            r = recorteEm(p);
        if (r) {
            // Selecting a piece drops the label, just as the label branch drops the piece:
            // `menuDeComandos` looks at `textoSel` first and would otherwise offer label commands.
            soltarTexto();
            if (r != recorteSel) {
                soltarRecorte();
                recorteSel = r;
                redesenhar(r->limites());
            }
        }
    }
    // Paints at once instead of waiting for the event loop, so the new selection shows before the
    // menu opens.
    repaint();

    // Has to be set before `opcoes` and reset after it; left set, it would send the next toolbar
    // menu to this old position.
    Menus::noMouse() = Menus::NoMouse{this, w};
    opcoes(ferramenta == Ferramenta::nenhuma ? Ferramenta::mover : ferramenta);
    Menus::noMouse().reset();
}
