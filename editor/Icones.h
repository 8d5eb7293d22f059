#pragma once
// The toolbar's icons, drawn in code on a 24 × 24 grid (y down) so they stay crisp at any pixel ratio.
#include <QColor>
#include <QRectF>
#include <array>

class QPainter;

enum class Icone : quint8 {
    mover, caneta, marcaTexto, linha, seta, retangulo, retanguloCheio, borrar, embaralhar,
    desembaralhar, recortar, texto, cor, desfazer, enviar, copiar, salvar, fixar, fechar
};

inline constexpr std::array<Icone, 19> todosIcones{
    Icone::mover, Icone::caneta, Icone::marcaTexto, Icone::linha, Icone::seta, Icone::retangulo,
    Icone::retanguloCheio, Icone::borrar, Icone::embaralhar, Icone::desembaralhar, Icone::recortar,
    Icone::texto, Icone::cor, Icone::desfazer, Icone::enviar, Icone::copiar, Icone::salvar, Icone::fixar,
    Icone::fechar};

namespace Icones {
// Draws `icone` fitted to `r`: `fg` is the ink, `cor` the colour the icon shows (colour dot, filled
// rectangle), `fundo` the background behind it, used for the parts that look cut out.
// The painter's state is left as it was.
void desenhar(QPainter& p, Icone icone, const QRectF& r, const QColor& fg, const QColor& cor, const QColor& fundo);
} // namespace Icones
