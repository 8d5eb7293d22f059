#pragma once
// PNG writer for screen-sized pictures: rows filtered and deflated in parallel strips joined into one
// zlib stream, so a 5K photo encodes in a fraction of the single-threaded time.
#include <QByteArray>
#include <QImage>

namespace Png {
// The row filters of the format; `todos` tries the five on every row and keeps the one whose bytes sum
// least (as signed magnitudes), as most PNG writers do.
enum class Filtro { nenhum, sub, cima, media, paeth, todos };

// Measured on desktop pictures (bench/captura): with vectorized filters, trying all five costs about
// the same as one, and zlib level 6 is the lowest that stays within the size of Qt's own writer.
struct Opcoes {
    Filtro filtro = Filtro::todos;
    int nivel = 6; // zlib, 1 to 9
};

// Opaque images are written as 8-bit RGB, others as 8-bit RGBA; an sRGB-tagged image gets an sRGB chunk.
// Empty on failure.
QByteArray codificar(const QImage& imagem, const Opcoes& opcoes = {});
} // namespace Png
