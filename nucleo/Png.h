#pragma once
// PNG writer for screen-sized pictures: rows filtered per row and deflated in parallel strips
// joined into one zlib stream, so a 5K photo encodes in a fraction of the single-threaded time.
#include <QByteArray>
#include <QImage>

namespace Png {
// Opaque images are written as 8-bit RGB, others as 8-bit RGBA. Empty on failure.
QByteArray codificar(const QImage& imagem);
} // namespace Png
