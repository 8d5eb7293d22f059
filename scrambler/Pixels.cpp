// Background and ink colours sampled from the region's pixels.
#include "scrambler/Embaralhar.h"

#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>

namespace Embaralhar {

// Keeps a packed copy of an image, four bytes a pixel, and estimates from it the background and
// ink colours of any part. de makes the copy in bands of rows and gives nullopt for an empty image
// or a failed conversion, never a partly filled copy. cores samples a rectangle on a grid, takes
// the larger of its light and dark halves as background, and takes as ink the samples farthest
// from that.
std::optional<Pixels> Pixels::de(const QImage& img)
{
    if (img.isNull() || img.width() <= 0 || img.height() <= 0)
        return std::nullopt;
    Pixels p;
    p.w = img.width();
    p.h = img.height();
    // Widened to qsizetype before multiplying, so a large image does not overflow int.
    p.dados.resize(qsizetype(p.w) * p.h * 4);
    // Converted a few rows at a time: a converted copy of a large region would double what the copy costs.
    const int passo = std::max(1, (1 << 22) / p.w);
    for (int y0 = 0; y0 < p.h; y0 += passo) {
        const int n = std::min(passo, p.h - y0);
        const QImage rgbx = img.copy(0, y0, p.w, n).convertToFormat(QImage::Format_RGBX8888);
        if (rgbx.isNull())
            return std::nullopt;
        for (int y = 0; y < n; ++y)
            std::copy_n(reinterpret_cast<const char*>(rgbx.constScanLine(y)), p.w * 4,
                        p.dados.data() + qsizetype(y0 + y) * p.w * 4);
    }
    return p;
}

Pixels::Cores Pixels::cores(const QRectF& rel, int miolo) const
{
    struct Amostra {
        double l, r, g, b;
    };
    // Rounded outwards, so partly covered pixels count, then clamped to the image; a rectangle
    // outside it leaves nothing to sample.
    const int x0 = std::max(0, int(rel.left() * w)), x1 = std::min(w, int(std::ceil(rel.right() * w)));
    const int y0 = std::max(0, int(rel.top() * h)), y1 = std::min(h, int(std::ceil(rel.bottom() * h)));
    int s = 1;
    if (x1 > x0 && y1 > y0) {
        // Aims at some 40000 samples: 400×400 pixels give a step of 2, while 300×300 gives 1.5 and
        // so every pixel is read.
        s = int(std::sqrt(double(x1 - x0) * double(y1 - y0) / 40000.0));
        if (s < 2)
            s = 1;
    }
    QList<Amostra> am;
    if (x1 > x0 && y1 > y0)
        am.reserve(qsizetype((x1 - x0 + s - 1) / s) * ((y1 - y0 + s - 1) / s));
    for (int y = y0; y < y1; y += s)
        for (int x = x0; x < x1; x += s) {
            const auto* px = reinterpret_cast<const uchar*>(dados.constData()) + (qsizetype(y) * w + x) * 4;
            const double r = px[0] / 255.0, g = px[1] / 255.0, b = px[2] / 255.0;
            am.append({0.299 * r + 0.587 * g + 0.114 * b, r, g, b});
        }
    // Nothing to sample: black ink on white.
    if (am.isEmpty())
        return {QColor::fromRgbF(1, 1, 1), QColor::fromRgbF(0, 0, 0)};

    const auto media = [](auto de, auto ate) {
        double r = 0, g = 0, b = 0;
        const auto n = ate - de;
        for (auto i = de; i != ate; ++i)
            r += i->r, g += i->g, b += i->b;
        return n > 0 ? std::array<double, 3>{r / n, g / n, b / n} : std::array<double, 3>{0, 0, 0};
    };
    double soma = 0;
    for (const Amostra& a : am)
        soma += a.l;
    // The mean luminance splits the samples. Letters usually cover less than their background, so
    // the larger group gives the background; a tie goes to the light one.
    const double m = soma / am.size();
    QList<Amostra> claras, escuras;
    for (const Amostra& a : am)
        (a.l >= m ? claras : escuras).append(a);
    const QList<Amostra>& grupo = claras.size() >= escuras.size() ? claras : escuras;
    const auto fundo = media(grupo.cbegin(), grupo.cend());

    const auto dist = [&](const Amostra& a) {
        return std::abs(a.r - fundo[0]) + std::abs(a.g - fundo[1]) + std::abs(a.b - fundo[2]);
    };
    // 1200 samples with miolo 12 give the 100 farthest; at least one is taken, however few there
    // are.
    const qsizetype k = std::max<qsizetype>(1, am.size() / miolo);
    // Only which samples are the k farthest matters for their mean, not their order.
    std::nth_element(am.begin(), am.begin() + (k - 1), am.end(),
                     [&](const Amostra& a, const Amostra& b) { return dist(a) > dist(b); });
    auto tinta = media(am.cbegin(), am.cbegin() + k);

    const auto lum = [](const std::array<double, 3>& c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; };
    // Ink too close to the background is moved 60% of the way to black or white, whichever
    // contrasts: grey 0.8 on white becomes 0.32.
    if (std::abs(lum(fundo) - lum(tinta)) < 0.35) {
        const double alvo = lum(fundo) > 0.5 ? 0 : 1;
        for (double& c : tinta)
            c += (alvo - c) * 0.6;
    }
    return {QColor::fromRgbF(float(fundo[0]), float(fundo[1]), float(fundo[2])),
            QColor::fromRgbF(float(tinta[0]), float(tinta[1]), float(tinta[2]))};
}

} // namespace Embaralhar
