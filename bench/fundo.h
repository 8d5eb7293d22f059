#pragma once
// A 2880x1800 picture with detail everywhere: the background the drawing benchmarks work on.
#include <QImage>

inline QImage fotoDeBench()
{
    QImage foto(2880, 1800, QImage::Format_RGB32);
    for (int y = 0; y < foto.height(); ++y) {
        auto* linha = reinterpret_cast<QRgb*>(foto.scanLine(y));
        for (int x = 0; x < foto.width(); ++x)
            linha[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
    }
    return foto;
}
