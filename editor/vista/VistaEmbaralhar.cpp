// The scramble tool's entry points, empty until that tool is built: its drag, its padlock button and its
// marks reach them and change nothing yet.
#include "editor/vista/Vista.h"

#include <QMouseEvent>

// ---- scramble tool
void VistaCaptura::embaralhar(const QRectF&) {}
void VistaCaptura::abrirSenha() {}
void VistaCaptura::atualizarCadeado() {}
void VistaCaptura::desenharEmbaralho(const Marcas::Embaralho&, QPainter&) const {}
