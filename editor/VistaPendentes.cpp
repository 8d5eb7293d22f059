// Entry points of the editor work that comes next (text boxes, cut-out pieces, toolbar and menus, the
// scramble tool, pointer shapes, pinned prints). Each does the least that keeps the editor sound until its
// own work replaces it here: with no text box ever open and no piece ever cut, none of them has anything
// to act on yet.
#include "editor/Captura.h"

#include <QMouseEvent>

// ---- cursors: the drawn crosshair and rotate arrow
const QCursor& Cruz::cursor()
{
    static const QCursor c(Qt::CrossCursor);
    return c;
}

const QCursor& Cruz::girar()
{
    static const QCursor c(Qt::CrossCursor);
    return c;
}

QCursor VistaCaptura::cursorPara(const QPointF&) const
{
    return Cruz::cursor();
}

// ---- text boxes (no box opens yet, so there is never one to commit or close)
void VistaCaptura::abrirTexto(const QPointF&, const std::shared_ptr<TextoObj>&) {}
void VistaCaptura::confirmarTexto() {}
void VistaCaptura::fecharTexto() {}
void VistaCaptura::remover(const std::shared_ptr<TextoObj>&) {}
void VistaCaptura::duplicarTexto(const std::shared_ptr<TextoObj>&) {}
void VistaCaptura::testeTexto(const QString&) {}
void VistaCaptura::sairDaEdicao() {}

// ---- cut-out pieces (a piece is only selected by the scissors; it is never cut yet)
std::optional<VistaCaptura::AlcaRecorte> VistaCaptura::alcaRecorteEm(const QPointF&) const
{
    return std::nullopt;
}
void VistaCaptura::cortar(const std::shared_ptr<RecorteObj>&) {}
void VistaCaptura::esticar(const std::shared_ptr<RecorteObj>&, const RecorteObj::Estado&, const QPointF&, bool) {}
void VistaCaptura::girar(const std::shared_ptr<RecorteObj>&, const QPointF&, bool) {}
void VistaCaptura::escalarRecorte(const std::shared_ptr<RecorteObj>&, qint64) {}
void VistaCaptura::duplicarRecorte(const std::shared_ptr<RecorteObj>&) {}
void VistaCaptura::apagarRecorte(const std::shared_ptr<RecorteObj>&) {}
void VistaCaptura::registrarRecorte(const std::shared_ptr<RecorteObj>&, const RecorteObj::Estado&, bool) {}
void VistaCaptura::desenharAlcasRecorte(const RecorteObj&, QPainter&) const {}

// ---- scramble tool
void VistaCaptura::embaralhar(const QRectF&) {}
void VistaCaptura::abrirSenha() {}
void VistaCaptura::atualizarCadeado() {}
void VistaCaptura::desenharEmbaralho(const Marcas::Embaralho&, QPainter&) const {}
