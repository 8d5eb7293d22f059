// Entry points of the editor work that comes next (text boxes, cut-out pieces, toolbar and menus, the
// scramble tool, pointer shapes, pinned prints). Each does the least that keeps the editor sound until its
// own work replaces it here: with no text box ever open and no piece ever cut, none of them has anything
// to act on yet.
#include "editor/Captura.h"

#include <QMouseEvent>

// ---- scramble tool
void VistaCaptura::embaralhar(const QRectF&) {}
void VistaCaptura::abrirSenha() {}
void VistaCaptura::atualizarCadeado() {}
void VistaCaptura::desenharEmbaralho(const Marcas::Embaralho&, QPainter&) const {}
