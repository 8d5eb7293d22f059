#pragma once
// Blur styles: the averaged block base of an area, the blur mark made from it, and the rune fill.
// Everything here takes plain values (view points, top-left origin); the editor view owns the state.
#include "nucleo/Ferramenta.h"
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <array>
#include <optional>
#include <variant>
#include <vector>

class QPainter;

// One averaged colour per square block of an area, taken once per blur press.
struct BlocosBorrar {
    QRectF onde; // block grid in view points: origin of the area, size cols×side/scale by lins×side/scale
    QImage img; // cols × lins pixels, Format_RGBX8888, one pixel per block
    QByteArray px; // cols × lins × 4 bytes: R, G, B, 255 per block, row by row from the top-left
    int cols = 0;
    int lins = 0;
};

namespace Borrar {

// Block side in device pixels: max(8, round(10 × escala)).
int lado(qreal escala);

// Block averages of `bitmap`, the area `r` (view points) rendered at pixel scale with photo and marks
// but no texts, first row at the area's top edge. Nothing when the bitmap is empty or the scale is
// not a positive number.
std::optional<BlocosBorrar> blocos(const QImage& bitmap, qreal escala, const QRectF& r);

// The two blur mark payloads, matching the editor's `mosaico` and `runas` marks.
struct MarcaMosaico {
    QRectF r;
    QRectF onde;
    QImage img;
};
struct MarcaRunas {
    QRectF r;
    QColor fundo;
    QColor tinta;
    quint64 semente = 0;
};
struct Borrao {
    std::variant<MarcaMosaico, MarcaRunas> marca;
    QRectF clip; // the selection at the time the mark is made
};

// The mark of one drag step: nothing without a base or when `r` has no area.
// The style is read at each call; `sel` becomes the mark's clip.
std::optional<Borrao> borrao(const std::optional<BlocosBorrar>& base, EstiloBorrar estilo,
                             quint64 semente, const QRectF& r, const QRectF& sel);

// A fresh rune seed in 1 ... 2^64 - 1 from the system's random source.
quint64 novaSemente();

// Draws a mosaic: clipped to `r`, `img` stretched over `onde` with sharp blocks.
// The caller clips to the mark's own clip first.
void desenharMosaico(QPainter& p, const QRectF& r, const QRectF& onde, const QImage& img);

} // namespace Borrar

namespace Runas {

// One glyph on a 4 × 6 grid (y grows downward).
struct Forma {
    struct Circulo {
        QPointF centro;
        qreal raio = 0;
    };
    std::vector<std::vector<QPointF>> tracos;
    std::vector<QPointF> pontos;
    std::vector<Circulo> circulos;
};

// The 26 glyphs, made once.
const std::array<Forma, 26>& formas();

// SplitMix64: the runes' own generator, so a seed always draws the same words.
struct Gerador {
    quint64 s = 0;
    quint64 proximo();
};

struct Cores {
    QColor fundo;
    QColor tinta;
};
// Background from the larger luma group of the blocks under `r`, ink from the other pushed for contrast.
Cores cores(const BlocosBorrar& base, const QRectF& r);

// Fills `r` with `fundo` and writes rows of seeded glyphs in `tinta`; the painter state is kept.
// Same rectangle, colours and seed: same picture. Glyphs outside the painter's clip are not drawn.
void desenhar(QPainter& p, const QRectF& r, const QColor& fundo, const QColor& tinta, quint64 semente);

} // namespace Runas
