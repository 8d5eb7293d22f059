#pragma once
// The editor's annotations as plain data: marks (one finished stroke, shape or effect each, kept with the
// selection it was made in), text labels and cut-out pieces. Coordinates are view points, top-left origin.
#include "editor/Borrar.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cmath>
#include <memory>
#include <optional>
#include <variant>

namespace Embaralhar {
struct Linha; // one replaced text segment, made and drawn by the text scrambler
}

// One committed text label. Shared (std::shared_ptr) and compared by identity: selection, editing and
// undo entries refer to the object itself.
struct TextoObj {
    QString texto;               // a single line
    QPointF pos;                 // top-left corner of the label's text box
    QColor cor;                  // text colour
    qint64 tam = 20;             // nominal size: the bold system font of round(tam × 4 / 3) points
    std::optional<QColor> fundo; // rounded box behind the text; without it the text gets a contrast outline
};

// A piece cut out of the picture. Shared and compared by identity. Its local frame is centred on `centro`,
// x right and y down at angle 0; a positive angle turns it clockwise on screen.
class RecorteObj {
public:
    // The undoable part of a piece.
    struct Estado {
        QPointF centro;
        QSizeF tam;
        qreal ang = 0;
        bool apagado = false;
        friend bool operator==(const Estado&, const Estado&) = default;
    };

    // A new, uncut piece lying on `origem`.
    RecorteObj(const QRectF& origem, std::optional<QColor> buraco);

    const QRectF origem;                // where it was cut from (whole points)
    const std::optional<QColor> buraco; // fills the hole once cut; absent for copies, which leave none
    std::optional<QImage> img;          // snapshot of `origem` at pixel scale, taken at its first change
    QPointF centro;
    QSizeF tam;
    qreal ang = 0; // radians
    bool apagado = false;

    Estado estado() const { return {centro, tam, ang, apagado}; }
    // A point of the local frame in view points.
    QPointF noQuadro(qreal lx, qreal ly) const;
    // Unrotated, unscaled and on whole points: drawn without interpolation.
    bool noLugar() const;
    // The rotated rectangle holds p (edges included).
    bool contem(const QPointF& p) const;
    // The rotation knob, 26 points beyond the middle of the top edge.
    QPointF pontoGiro() const;
    // Axis-aligned area of the corners and the knob, grown by 10: what the piece and its frame can cover.
    QRectF limites() const;
};

// The alternatives of a mark. All but `Recorte` are immutable values.
namespace Marcas {
// Freehand stroke through the points; `marcaTexto`: highlighter (square caps) rather than pen (round caps).
struct Traco {
    QList<QPointF> pontos;
    QColor cor;
    qreal esp = 0;
    bool marcaTexto = false;
};
// Straight line from a to b; with `seta` an arrow head at b.
struct Linha {
    QPointF a, b;
    QColor cor;
    qreal esp = 0;
    bool seta = false;
};
// Rectangle outline centred on `r`, or `r` filled when `cheio`.
struct Retangulo {
    QRectF r;
    QColor cor;
    qreal esp = 0;
    bool cheio = false;
};
using Mosaico = Borrar::MarcaMosaico; // square blocks of `img` stretched over `onde`, clipped to `r`
using Runas = Borrar::MarcaRunas;     // rune fill of `r`
// Text replaced inside `r` by the scrambler; `mono`: made by scrambling (not unscrambling).
struct Embaralho {
    QRectF r;
    std::shared_ptr<const QList<Embaralhar::Linha>> linhas;
    bool mono = false;
};
// A cut-out piece, shared with the view's selection while selected.
struct Recorte {
    std::shared_ptr<RecorteObj> obj;
};
} // namespace Marcas

using Marca = std::variant<Marcas::Traco, Marcas::Linha, Marcas::Retangulo, Marcas::Mosaico, Marcas::Runas,
                           Marcas::Embaralho, Marcas::Recorte>;

// A mark with the selection it was committed in: it is drawn clipped to that, never to the current one
// (only a cut piece's image ignores it).
struct MarcaItem {
    Marca marca;
    QRectF clip;
};

// The area a mark can paint on, for redraws and for skipping marks outside a repaint. Empty when it
// paints nothing.
QRectF alcance(const MarcaItem& item);

// Geometry shared by the editor.
namespace Geo {
// Half away from zero.
inline qreal arred(qreal v) { return std::round(v); }
// The platform's containment rule: minimum edges inside, maximum edges outside; an empty rectangle
// holds nothing.
bool contem(const QRectF& r, const QPointF& p);
// Grown by d on every side (shrunk when d < 0).
inline QRectF crescer(const QRectF& r, qreal d) { return r.adjusted(-d, -d, d, d); }
// The rectangle spanned by two points.
QRectF entre(const QPointF& a, const QPointF& b);
} // namespace Geo
