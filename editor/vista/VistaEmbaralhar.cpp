// The scramble tool's entry points. Reading a region is not built yet: the drag and the padlock button
// change nothing; a scramble mark paints its stored segments.
#include "editor/vista/Vista.h"
#include "scrambler/Embaralhar.h"

#include <QMouseEvent>

// ---- scramble tool
void VistaCaptura::embaralhar(const QRectF&) {}
void VistaCaptura::abrirSenha() {}
void VistaCaptura::atualizarCadeado() {}
void VistaCaptura::desenharEmbaralho(const Marcas::Embaralho& m, QPainter& p) const
{
    if (m.linhas)
        Embaralhar::desenhar(p, m.r, *m.linhas, m.mono);
}
QList<QPair<QString, QString>> VistaCaptura::testeEmbaralhar(const QRectF&, bool)
{
    return {};
}
