// Colour sampling: sampling step, background group, ink from the farthest samples, contrast push.
#include "scrambler/Embaralhar.h"

#include <QImage>
#include <QtTest>

using namespace Embaralhar;

namespace {
Pixels pixelsDe(const QImage& img)
{
    const auto p = Pixels::de(img);
    if (!p)
        qFatal("sem pixels");
    return *p;
}

QImage cinzas(int w, int h, int fundo)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(fundo, fundo, fundo));
    return img;
}

void compararCor(const QColor& c, double r, double g, double b)
{
    QVERIFY2(std::abs(c.redF() - r) < 1e-4 && std::abs(c.greenF() - g) < 1e-4 && std::abs(c.blueF() - b) < 1e-4,
             qPrintable(QStringLiteral("%1 %2 %3 / %4 %5 %6").arg(c.redF()).arg(c.greenF()).arg(c.blueF()).arg(r).arg(g).arg(b)));
}
} // namespace

class TstPixels : public QObject {
    Q_OBJECT
private slots:
    void semPixels()
    {
        QVERIFY(!Pixels::de(QImage()));
        QVERIFY(!Pixels::de(QImage(0, 5, QImage::Format_RGB32)));
        // A rectangle with no pixel gives white on black.
        const auto c = pixelsDe(cinzas(4, 4, 100)).cores(QRectF(2, 2, 0.5, 0.5), 12);
        compararCor(c.fundo, 1, 1, 1);
        compararCor(c.tinta, 0, 0, 0);
    }

    // Byte order: red stays red whatever the source format; a grey image is copied as RGB.
    void formatos_data()
    {
        QTest::addColumn<QImage>("img");
        QTest::addColumn<QColor>("cor");
        QImage rgb32(3, 3, QImage::Format_RGB32);
        rgb32.fill(qRgb(200, 30, 10));
        QImage argb(3, 3, QImage::Format_ARGB32_Premultiplied);
        argb.fill(qRgb(200, 30, 10));
        QImage cinza(3, 3, QImage::Format_Grayscale8);
        cinza.fill(qRgb(77, 77, 77));
        QTest::newRow("RGB32") << rgb32 << QColor(200, 30, 10);
        QTest::newRow("ARGB32") << argb << QColor(200, 30, 10);
        QTest::newRow("cinza") << cinza << QColor(77, 77, 77);
    }
    void formatos()
    {
        QFETCH(QImage, img);
        QFETCH(QColor, cor);
        const auto c = pixelsDe(img).cores(QRectF(0, 0, 1, 1), 12);
        compararCor(c.fundo, cor.redF(), cor.greenF(), cor.blueF());
        QCOMPARE(c.fundo.alphaF(), 1.f);
        QCOMPARE(c.tinta.alphaF(), 1.f);
    }

    // Black dots on every `passo`-th pixel of both axes over white: read at exactly that step, only the dots
    // are seen and they make the background; read at any other step, white wins.
    void passo_data()
    {
        QTest::addColumn<int>("lado");
        QTest::addColumn<int>("pontos");
        QTest::addColumn<bool>("soPontos");
        QTest::newRow("399 inteiro") << 399 << 2 << false;
        QTest::newRow("400 de 2 em 2") << 400 << 2 << true;
        QTest::newRow("400 nao de 3 em 3") << 400 << 3 << false;
        QTest::newRow("600 de 3 em 3") << 600 << 3 << true;
        QTest::newRow("600 nao de 2 em 2") << 600 << 2 << false;
    }
    void passo()
    {
        QFETCH(int, lado);
        QFETCH(int, pontos);
        QFETCH(bool, soPontos);
        QImage img = cinzas(lado + 10, lado + 10, 255);
        for (int y = 0; y < lado; y += pontos)
            for (int x = 0; x < lado; x += pontos)
                img.setPixel(x + 5, y + 5, qRgb(0, 0, 0));
        const double w = img.width();
        const auto c = pixelsDe(img).cores(QRectF(5 / w, 5 / w, lado / w, lado / w), 12);
        if (soPontos)
            compararCor(c.fundo, 0, 0, 0);
        else
            compararCor(c.fundo, 1, 1, 1);
    }

    // 100 samples: ink from the 8 farthest (greys 0, 10, … 70 of the ten dark ones); 11 samples: the farthest.
    void miolo()
    {
        QImage cem = cinzas(10, 10, 255);
        for (int k = 0; k < 10; ++k)
            cem.setPixel(k, 4, qRgb(k * 10, k * 10, k * 10));
        const auto c = pixelsDe(cem).cores(QRectF(0, 0, 1, 1), 12);
        compararCor(c.fundo, 1, 1, 1);
        compararCor(c.tinta, 35 / 255.0, 35 / 255.0, 35 / 255.0);

        QImage onze = cinzas(11, 1, 255);
        onze.setPixel(3, 0, qRgb(100, 100, 100));
        onze.setPixel(5, 0, qRgb(0, 0, 0));
        onze.setPixel(7, 0, qRgb(50, 50, 50));
        compararCor(pixelsDe(onze).cores(QRectF(0, 0, 1, 1), 12).tinta, 0, 0, 0);
    }

    // Grey text on a grey background close to it: the ink moves 60 % toward black on a light background and
    // toward white on one of luminance 0.5 or less.
    void contraste_data()
    {
        QTest::addColumn<QList<int>>("fundos");
        QTest::addColumn<int>("texto");
        QTest::addColumn<double>("esperado");
        QTest::newRow("0,6: para o preto") << QList<int>{153} << 102 << 102 / 255.0 * 0.4;
        // Half the background 127, half 128: a mean luminance of exactly 0.5.
        QTest::newRow("0,5: para o branco") << QList<int>{127, 128} << 77 << 77 / 255.0 + (1 - 77 / 255.0) * 0.6;
        QTest::newRow("contraste bastante") << QList<int>{255} << 102 << 102 / 255.0;
    }
    void contraste()
    {
        QFETCH(QList<int>, fundos);
        QFETCH(int, texto);
        QFETCH(double, esperado);
        QImage img(10, 10, QImage::Format_RGB32);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                const int v = y == 0 ? texto : fundos[(x + y) % fundos.size()];
                img.setPixel(x, y, qRgb(v, v, v));
            }
        const auto c = pixelsDe(img).cores(QRectF(0, 0, 1, 1), 12);
        compararCor(c.tinta, esperado, esperado, esperado);
    }

    // As many light samples as dark ones: the light ones are the background.
    void empate()
    {
        QImage img(4, 1, QImage::Format_RGB32);
        img.setPixel(0, 0, qRgb(200, 0, 0));
        img.setPixel(1, 0, qRgb(0, 0, 60));
        img.setPixel(2, 0, qRgb(200, 0, 0));
        img.setPixel(3, 0, qRgb(0, 0, 60));
        compararCor(pixelsDe(img).cores(QRectF(0, 0, 1, 1), 12).fundo, 200 / 255.0, 0, 0);
    }
};

QTEST_GUILESS_MAIN(TstPixels)
#include "tst_pixels.moc"
