// Painting replacement text: font size and horizontal scale, clipping and the painter's state.
#include "scrambler/Embaralhar.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace Embaralhar;

namespace {
// The size at which cap height plus descent fill 0.8 of a box `h` high.
double tamanhoBase(double h)
{
    const QFontMetricsF fm(fonte());
    return 0.8 * h / ((fm.capHeight() + fm.descent()) / 100);
}
double largura(const QString& t, double tam)
{
    return QFontMetricsF(fonte()).horizontalAdvance(t) * tam / 100;
}

Linha linha(QRectF caixa, QString lido, QString texto)
{
    Linha l;
    l.caixa = caixa;
    l.fundo = caixa.adjusted(-3, -4, 3, 4);
    l.corEsquerda = l.corDireita = QColor(250, 250, 250);
    l.tinta = Qt::black;
    l.lido = std::move(lido);
    l.texto = std::move(texto);
    return l;
}

// Columns holding any pixel darker than mid grey.
std::pair<int, int> colunasComTinta(const QImage& img)
{
    int de = img.width(), ate = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                de = std::min(de, x), ate = std::max(ate, x);
    return {de, ate};
}
} // namespace

class TstDesenhar : public QObject {
    Q_OBJECT
private slots:
    void fonteFixa() { QCOMPARE(fonte().family(), QStringLiteral("DejaVu Sans")); }

    // With `mono` and nothing read (the size is the height's), the painted text's width against its box.
    void escalaMono_data()
    {
        QTest::addColumn<double>("vezes");
        QTest::addColumn<double>("sx");
        QTest::addColumn<bool>("centrado");
        QTest::newRow("duas vezes: metade, à esquerda") << 2.0 << 0.5 << false;
        QTest::newRow("três vezes: metade, centrado") << 3.0 << 0.5 << true;
        QTest::newRow("metade: 1,8, centrado") << 0.5 << 1.8 << true;
        QTest::newRow("igual") << 1.0 << 1.0 << false;
    }
    void escalaMono()
    {
        QFETCH(double, vezes);
        QFETCH(double, sx);
        QFETCH(bool, centrado);
        const QString texto = QStringLiteral("Xsgrt pdo");
        const double s0 = tamanhoBase(20), w = largura(texto, s0);
        const QRectF caixa(30, 10, w / vezes, 20);
        const auto p = posicionar(linha(caixa, QString(), texto), true);
        QVERIFY(p);
        QVERIFY(std::abs(p->tam - s0) < 1e-9);
        QVERIFY(std::abs(p->sx - sx) < 1e-9);
        const double x = centrado ? caixa.center().x() - w * sx / 2 : caixa.left();
        QVERIFY(std::abs(p->x - x) < 1e-9);
    }

    // The size follows the text read when `mono`, the text painted otherwise; a narrower text is not stretched.
    void tamanho()
    {
        const double s0 = tamanhoBase(20);
        const QString lido = QStringLiteral("casa nova"), texto = QStringLiteral("gsas vmns ççç");
        const QRectF caixa(0, 0, largura(lido, s0 * 1.1), 20);
        const auto mono = posicionar(linha(caixa, lido, texto), true);
        QVERIFY(std::abs(mono->tam - s0 * 1.1) < 1e-6);
        // Without mono, measured on a text three times narrower than the box: capped at 1.3 × base, scale 1.
        const QRectF larga(5, 0, 3 * largura(lido, 1.3 * s0), 20);
        const auto livre = posicionar(linha(larga, QStringLiteral("outra coisa"), lido), false);
        QVERIFY(std::abs(livre->tam - 1.3 * s0) < 1e-6);
        QCOMPARE(livre->sx, 1.0);
        QCOMPARE(livre->x, 5.0);
        // The baseline centres cap height to descent on the box.
        const QFontMetricsF fm(fonte());
        const double meio = livre->base - livre->tam / 100 * (fm.capHeight() - fm.descent()) / 2;
        QVERIFY(std::abs(meio - 10) < 1e-6);
    }

    void minimos()
    {
        QCOMPARE(posicionar(linha(QRectF(0, 0, 40, 2), QStringLiteral("ab"), QStringLiteral("cd")), true)->tam, 4.0);
        QVERIFY(!posicionar(linha(QRectF(0, 0, 40, 20), QStringLiteral("ab"), QString()), true));
    }

    // Paints the background band clipped to the region and the text stretched over its box; the caller's
    // clip, pen and transform come back.
    void pinta()
    {
        QImage img(200, 60, QImage::Format_RGB32);
        img.fill(Qt::white);
        const QRectF regiao(20, 5, 150, 50);
        Linha l = linha(QRectF(30, 20, 120, 20), QStringLiteral("texto lido"), QStringLiteral("rstr sdmp"));
        l.fundo = QRectF(0, 0, 200, 60); // reaches past the region on every side
        l.corEsquerda = QColor(255, 190, 190);
        l.corDireita = QColor(190, 190, 255);
        QPainter p(&img);
        p.setClipRect(QRectF(0, 0, 190, 60));
        p.setPen(QColor(1, 2, 3));
        p.translate(0.5, 0);
        p.translate(-0.5, 0);
        const QRegion clip = p.clipRegion();
        desenhar(p, regiao, {l}, true);
        QCOMPARE(p.clipRegion(), clip);
        QCOMPARE(p.pen().color(), QColor(1, 2, 3));
        QVERIFY(p.transform().isIdentity());
        p.end();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (!regiao.contains(QPointF(x + 0.5, y + 0.5)))
                    QVERIFY2(img.pixel(x, y) == qRgb(255, 255, 255), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        // The gradient runs red to blue across the band.
        QVERIFY(qRed(img.pixel(22, 7)) > qBlue(img.pixel(22, 7)) + 40);
        QVERIFY(qBlue(img.pixel(167, 7)) > qRed(img.pixel(167, 7)) + 40);
        // Stretched to its box, the ink starts and ends at the box's edges.
        const auto [de, ate] = colunasComTinta(img);
        QVERIFY2(de >= 29 && de <= 36 && ate >= 144 && ate <= 150, qPrintable(QStringLiteral("%1..%2").arg(de).arg(ate)));
    }

    void vazio()
    {
        QImage img(20, 20, QImage::Format_RGB32);
        img.fill(Qt::white);
        QImage antes = img;
        QPainter p(&img);
        desenhar(p, QRectF(0, 0, 20, 20), {}, true);
        p.end();
        QCOMPARE(img, antes);
    }
};

QTEST_MAIN(TstDesenhar)
#include "tst_desenhar.moc"
