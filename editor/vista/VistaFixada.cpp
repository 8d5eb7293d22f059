// The view's side of a pinned print: becoming the pinned view, and what it asks of the print that hosts it.
#include "editor/vista/Vista.h"
#include "editor/Fixada.h"
#include "nucleo/Tela.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>

QPair<QWidget*, QWidget*> VistaCaptura::virarFixada(Fixada* f)
{
    confirmarTexto();
    selecao.arraste = Arraste::nada;
    selecao.alcaAtiva = Alca::nenhuma;
    dona = f;
    controlador = nullptr;
    modoFixada = true;

    // Keep only the selected part of the photo; the whole one stays when the crop fails.
    const qreal s = foto.escala;
    const QRectF px(Geo::arred(selecao.sel.x() * s), Geo::arred(selecao.sel.y() * s), Geo::arred(selecao.sel.width() * s),
                    Geo::arred(selecao.sel.height() * s));
    if (const std::optional<QImage> recorte = Imagem::copiaDe(foto.imagem, px)) {
        foto.imagem = *recorte;
        areaFoto = selecao.sel;
    }

    montarBarra();
    barra->setParent(f->fundoBarra);
    caixaLegenda->setParent(f->fundoBarra);
    barra->show();
    caixaLegenda->setVisible(cbLegenda->isChecked());
    return {barra, caixaLegenda};
}

void VistaCaptura::ativarFixada()
{
    if (dona)
        dona->ativar();
}

void VistaCaptura::arrastarJanelaFixada(QMouseEvent& e)
{
    if (dona)
        dona->comecarArraste(e.globalPosition());
}

void VistaCaptura::escalarFixada(qreal fator)
{
    if (dona)
        dona->escalar(fator);
}

void VistaCaptura::pedirAFixada(Acao acao)
{
    if (dona)
        dona->agir(acao);
}

void VistaCaptura::sairDaFixada()
{
    Fixada* f = dona;
    if (!f)
        return;
    sairDaEdicao();
    if (Fixada::ativa == f)
        Fixada::ativa = nullptr;
    f->esconderBarra();
    if (f->appAnterior && JanelaAnterior::existe(f->appAnterior))
        JanelaAnterior::ativar(f->appAnterior);
    f->appAnterior = 0;
}
