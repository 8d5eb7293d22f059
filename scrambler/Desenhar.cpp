// Painting the replacement segments: gradient backgrounds, then each text fitted to its box.
#include "scrambler/Embaralhar.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace Embaralhar {

QFont fonte()
{
    // One fixed font, not the desktop's: a scrambled image must read back the same on any desktop.
    static const QString familia = [] {
        // Runs once, on the first call; a negative id means the font file could not be loaded, and
        // the general system font stands in.
        const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        const QStringList f = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return f.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family() : f.first();
    }();
    QFont f(familia);
    f.setPixelSize(100);
    // Unhinted widths grow in proportion to the size, so posicionar can measure at 100 and scale.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

std::optional<Posicao> posicionar(const Linha& l, bool mono)
{
    const QFontMetricsF fm(fonte());
    const double C = fm.capHeight(), D = -fm.descent();
    // Size at which capitals plus descenders fill 80% of the box height: with C 70, D -20 and a
    // box 18 high, 0.8 * 18 / 0.9 = 16.
    const double s0 = 0.8 * l.caixa.height() / ((C - D) / 100);
    const double w100 = fm.horizontalAdvance(mono ? l.lido : l.texto);
    Posicao p;
    // With mono the size follows the text that was read, and sx below then fits the replacement to
    // the box width.
    p.tam = w100 > 0 ? std::clamp(l.caixa.width() * 100 / w100, 0.6 * s0, 1.3 * s0) : s0;
    p.tam = std::max(p.tam, 4.0);
    // Centres the span from cap top to descender bottom: size 16 with those metrics puts the
    // baseline 16 * 50 / 100 / 2 = 4 below the centre.
    p.base = l.caixa.center().y() + p.tam * (C + D) / 100 * 0.5;
    const double w = fm.horizontalAdvance(l.texto) * p.tam / 100;
    if (!(w > 0))
        return std::nullopt;
    p.sx = mono ? l.caixa.width() / w : std::min(l.caixa.width() / w, 1.0);
    p.x = l.caixa.left();
    // Past these limits the text no longer matches the box width, so it is centred to share the
    // gap or overflow between both sides.
    if (p.sx < 0.5 || p.sx > 1.8) {
        p.sx = std::clamp(p.sx, 0.5, 1.8);
        p.x = l.caixa.center().x() - w * p.sx * 0.5;
    }
    return p;
}

void desenhar(QPainter& p, const QRectF& r, const QList<Linha>& linhas, bool mono)
{
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    // All backgrounds go down before any text, or a later segment's background could cover an
    // earlier segment's letters.
    for (const Linha& l : linhas) {
        if (!l.corEsquerda.isValid() || !l.corDireita.isValid()) {
            p.fillRect(l.fundo, l.corEsquerda);
            continue;
        }
        QLinearGradient g(l.fundo.left(), 0, l.fundo.right(), 0);
        g.setColorAt(0, l.corEsquerda);
        g.setColorAt(1, l.corDireita);
        p.save();
        p.setClipRect(l.fundo, Qt::IntersectClip);
        p.fillRect(l.fundo, g);
        p.restore();
    }
    const QFont f = fonte();
    for (const Linha& l : linhas) {
        const auto pos = posicionar(l, mono);
        if (!pos)
            continue;
        p.save();
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(pos->x, pos->base);
        // Scaling after the translation leaves x and base in view points; only the size-100 glyphs
        // shrink or grow.
        p.scale(pos->sx * pos->tam / 100, pos->tam / 100);
        p.setFont(f);
        p.setPen(l.tinta);
        p.drawText(QPointF(0, 0), l.texto);
        p.restore();
    }
    p.restore();
}

} // namespace Embaralhar
