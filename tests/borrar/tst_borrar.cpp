// Blur styles: block averages, blur marks, rune colours, the glyph table and seeded rune drawing.
#include "kit/Tema.h"
#include "editor/Borrar.h"

#include <QColorSpace>
#include <QPainter>
#include <QtTest>
#include <cmath>

namespace {

// A photo whose channels are simple functions of the pixel position, so block sums are easy to check.
QImage fotoPadrao(int w, int h, QImage::Format formato = QImage::Format_RGB32)
{
    QImage img(w, h, formato);
    // Every pixel has to be written, because QImage(w, h, format) starts with undefined contents.
    // Red and green repeat every 256 pixels, while blue wraps sooner: at x = 94, y = 0 it is 658 %
    // 256 = 146.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 3) % 256));
    return img;
}

// Plain reference: every block averaged with pixel(), independent of scan-line layout.
QByteArray mediasDeReferencia(const QImage& img, int lado)
{
    // Division rounded up, so a partial block at the right or bottom edge still counts: 95 pixels
    // with a side of 10 give (95 + 9) / 10 = 10 columns.
    const int cols = (img.width() + lado - 1) / lado, lins = (img.height() + lado - 1) / lado;
    QByteArray px;
    for (int l = 0; l < lins; ++l)
        for (int c = 0; c < cols; ++c) {
            // n counts the pixels really visited, so an edge block is divided by its own area. In
            // a 95-pixel-wide image the last column holds 5 x 10 = 50 pixels, not 100.
            long r = 0, g = 0, b = 0, n = 0;
            for (int y = l * lado; y < std::min(img.height(), (l + 1) * lado); ++y)
                for (int x = c * lado; x < std::min(img.width(), (c + 1) * lado); ++x) {
                    // pixel() hands back the same QRgb layout for all the formats the tests use,
                    // so byte order and row padding cannot leak into the expected values.
                    const QRgb p = img.pixel(x, y);
                    r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
                }
            // The sums are never negative, so integer division is a floor. The cast to char keeps
            // the byte pattern of values above 127, and the constant 255 fills the fourth byte of
            // each block.
            px.append(char(r / n)).append(char(g / n)).append(char(b / n)).append(char(255));
        }
    return px;
}

// A base made directly from block colours, `lado` points per block.
BlocosBorrar baseDe(int cols, int lins, const QList<QRgb>& cores, qreal lado = 10, QPointF origem = {})
{
    BlocosBorrar b;
    b.cols = cols;
    b.lins = lins;
    // The rectangle follows from the grid: 2 columns and 1 row with a side of 10 give 20 x 10
    // points from origem. Tests that need a rectangle at odds with the grid change it afterwards.
    b.onde = QRectF(origem, QSizeF(cols * lado, lins * lado));
    // cores runs row by row, left to right, and must hold cols * lins entries, since nothing here
    // checks it. The picture in img is not set, so a base built here has block colours but nothing
    // to draw.
    for (QRgb c : cores)
        b.px.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c))).append(char(255));
    return b;
}

// A canvas in one flat colour, so that pixels a drawing left alone can be recognised. Magenta is
// the default because the colours drawn in these tests do not include it.
QImage tela(int w, int h, QColor fundo = Qt::magenta)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fundo);
    return img;
}

QImage runas(QSizeF tam, quint64 semente, QColor fundo = Qt::white, QColor tinta = Qt::black, qreal zoom = 1)
{
    // The size is rounded up so that a fractional rectangle still fits whole. The painter is
    // scaled instead of the rectangle, so the drawing code keeps working in points: 300 x 24
    // points at zoom 2 fill 600 x 48 pixels.
    QImage img = tela(int(std::ceil(tam.width() * zoom)), int(std::ceil(tam.height() * zoom)));
    QPainter p(&img);
    p.scale(zoom, zoom);
    Runas::desenhar(p, QRectF(QPointF(), tam), fundo, tinta, semente);
    return img;
}

// Rows of the image holding any pixel that differs from `fundo`.
QList<int> linhasComTinta(const QImage& img, QRgb fundo)
{
    // Rows come out in ascending order and once each, thanks to the break at the first differing
    // pixel. alturaDasLinhas relies on both: it takes first() and last() as the ink's edges and
    // compares a count with size().
    QList<int> linhas;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != fundo) {
                linhas.append(y);
                break;
            }
    return linhas;
}

void compararCor(const QColor& obtida, double r, double g, double b)
{
    const Rgb c = rgb(obtida);
    QVERIFY2(std::abs(c.r - r) < 1e-4 && std::abs(c.g - g) < 1e-4 && std::abs(c.b - b) < 1e-4,
             qPrintable(QString("(%1, %2, %3), esperado (%4, %5, %6)")
                            .arg(c.r).arg(c.g).arg(c.b).arg(r).arg(g).arg(b)));
    QCOMPARE(c.a, 1.0);
}

} // namespace

// Qt Test runs each private slot as a test and, where a slot with the same name plus _data exists,
// calls that first to build the rows. The class has no data members, so the tests can run singly
// or in any order.
class TstBorrar : public QObject {
    Q_OBJECT

private slots:
    void lado_data();
    void lado();
    void grade_data();
    void grade();
    void mediasConhecidas();
    void corUnica_data();
    void corUnica();
    void semBase();

    void marca();
    void mosaicoNitido();

    void cores_data();
    void cores();

    void formasConferidas_data();
    void formasConferidas();
    void formasNaGrade();
    void gerador();

    void runasMesmaSemente();
    void runasParciais();
    void runasPorLinha();
    void alturaDasLinhas_data();
    void alturaDasLinhas();
    void estreitoSoFundo();
    void retanguloVazio();

    void contato();
};

void TstBorrar::lado_data()
{
    // The rows describe a side of 10 points turned into pixels, rounded half up and held at 8 or
    // more. 1.25 gives 12.5 and so 13, and 0.85 gives 8.5 and so 9, where rounding halves to even
    // would give 12 and 8. 0.5 gives 5, which the minimum lifts to 8.
    QTest::addColumn<qreal>("escala");
    QTest::addColumn<int>("lado");
    QTest::newRow("1") << 1.0 << 10;
    QTest::newRow("2") << 2.0 << 20;
    QTest::newRow("1.5") << 1.5 << 15;
    QTest::newRow("1.25 arredonda meio para cima") << 1.25 << 13;
    QTest::newRow("0.85 arredonda meio para cima") << 0.85 << 9;
    QTest::newRow("0.75 nunca abaixo de 8") << 0.75 << 8;
    QTest::newRow("0.5") << 0.5 << 8;
}

void TstBorrar::lado()
{
    QFETCH(qreal, escala);
    QFETCH(int, lado);
    QCOMPARE(Borrar::lado(escala), lado);
}

void TstBorrar::grade_data()
{
    // pixels is the photo's size, area the same region in points, and onde the region covered by
    // whole blocks, also in points. The last can be larger than area, since edge blocks keep their
    // full size. The rows also vary the image format, because channel order and row padding differ
    // between them.
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<qreal>("escala");
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("lins");
    QTest::addColumn<QRectF>("onde");
    QTest::addColumn<int>("formato");
    QTest::newRow("escala 2, 100x50 pt") << QSize(200, 100) << 2.0 << QRectF(10, 20, 100, 50) << 10 << 5
                                         << QRectF(10, 20, 100, 50) << int(QImage::Format_RGB32);
    // 95 pixels need 10 blocks of 10, the last with 5 real pixels, so onde reaches 100 points from
    // the same fractional origin, 5 points past the area.
    QTest::newRow("escala 1, 95x95 pt, bordas parciais")
        << QSize(95, 95) << 1.0 << QRectF(3.5, 7, 95, 95) << 10 << 10 << QRectF(3.5, 7, 100, 100)
        << int(QImage::Format_RGB32);
    // A side of 15 pixels at scale 1.5 is 10 points. 31 pixels split into 15, 15 and 1, giving 3
    // columns and 30 points, and 16 split into 15 and 1, giving 2 rows and 20 points.
    QTest::newRow("escala 1.5, lado 15") << QSize(31, 16) << 1.5 << QRectF(0, 0, 31 / 1.5, 16 / 1.5) << 3 << 2
                                         << QRectF(0, 0, 30, 20) << int(QImage::Format_ARGB32_Premultiplied);
    // Three RGB888 pixels take 9 bytes, but QImage pads each scan line to 12, so code that assumed
    // tightly packed rows would misread the second row.
    QTest::newRow("menor que um bloco") << QSize(3, 2) << 1.0 << QRectF(5, 5, 3, 2) << 1 << 1
                                        << QRectF(5, 5, 10, 10) << int(QImage::Format_RGB888);
    // Here the minimum side of 8 pixels applies, which at scale 0.5 is 16 points per block: 17
    // pixels need 3 columns, or 48 points, and 8 pixels need one row, or 16 points.
    QTest::newRow("escala 0.5, lado 8") << QSize(17, 8) << 0.5 << QRectF(0, 0, 34, 16) << 3 << 1
                                        << QRectF(0, 0, 48, 16) << int(QImage::Format_RGBX8888);
}

// Every block is the floor of its own pixels' mean; the image carries the same bytes.
void TstBorrar::grade()
{
    QFETCH(QSize, pixels);
    QFETCH(qreal, escala);
    QFETCH(QRectF, area);
    QFETCH(int, cols);
    QFETCH(int, lins);
    QFETCH(QRectF, onde);
    QFETCH(int, formato);

    const QImage foto = fotoPadrao(pixels.width(), pixels.height(), QImage::Format(formato));
    const auto b = Borrar::blocos(foto, escala, area);
    QVERIFY(b);
    QCOMPARE(b->cols, cols);
    QCOMPARE(b->lins, lins);
    QCOMPARE(b->onde, onde);
    // The reference takes its side from the same function as the code under test, so this
    // comparison pins the averaging alone. The side itself is pinned by lado().
    QCOMPARE(b->px, mediasDeReferencia(foto, Borrar::lado(escala)));
    // One pixel per block: the picture is enlarged when drawn. It has to be opaque, with no alpha
    // channel, or the area under the mosaic could show through.
    QCOMPARE(b->img.size(), QSize(cols, lins));
    QVERIFY(!b->img.hasAlphaChannel());
    for (int l = 0; l < lins; ++l)
        for (int c = 0; c < cols; ++c) {
            // Block (c, l) starts at byte (l * cols + c) * 4. The cast to uchar matters where char
            // is signed, since a channel of 200 would otherwise read as -56.
            const auto* d = reinterpret_cast<const uchar*>(b->px.constData()) + (l * cols + c) * 4;
            QCOMPARE(b->img.pixel(c, l), qRgb(d[0], d[1], d[2]));
        }
}

// Hand-worked blocks of the 95 x 95 case: means rounded down, edge blocks over 5 pixels only.
void TstBorrar::mediasConhecidas()
{
    // Blue does not wrap inside the first block: its largest value is 7 * 9 + 3 * 9 = 90, so the
    // mean is 7 * 4.5 + 3 * 4.5 = 45 with nothing to round. Red and green average 4.5, which shows
    // the rounding down.
    const auto b = Borrar::blocos(fotoPadrao(95, 95), 1, QRectF(0, 0, 95, 95));
    QVERIFY(b);
    auto bloco = [&](int c, int l) {
        const auto* d = reinterpret_cast<const uchar*>(b->px.constData()) + (l * b->cols + c) * 4;
        return QList<int>{d[0], d[1], d[2], d[3]};
    };
    // x 0..9: mean 4.5 -> 4; blue (7x + 3y) % 256 over x, y in 0..9: mean 45 exactly.
    QCOMPARE(bloco(0, 0), (QList<int>{4, 4, 45, 255}));
    // Last column x 90..94 (5 wide), rows 0..9: red 92, green 4.
    QCOMPARE(bloco(9, 0)[0], 92);
    QCOMPARE(bloco(9, 0)[1], 4);
    // Corner block 5 x 5: red 92, green 92.
    QCOMPARE(bloco(9, 9)[0], 92);
    // The corner adds up 25 pixels averaging 92, or 2300. Dividing by a full block of 100 would
    // give 23, so this catches a wrong divisor at the edges.
    QCOMPARE(bloco(9, 9)[1], 92);
    // RGB32 keeps B, G, R, X in memory: the bytes must still come out red first.
    QImage vermelho(12, 12, QImage::Format_RGB32);
    // Three clearly different channels, so any swap shows in the bytes: 250 is 0xfa, 10 is 0x0a
    // and 1 is 0x01.
    vermelho.fill(qRgb(250, 10, 1));
    const auto v = Borrar::blocos(vermelho, 1, QRectF(0, 0, 12, 12));
    QVERIFY(v);
    QCOMPARE(v->px.left(4), QByteArray("\xfa\x0a\x01\xff", 4));
}

void TstBorrar::corUnica_data()
{
    QTest::addColumn<QColor>("cor");
    QTest::addColumn<qreal>("escala");
    QTest::newRow("branco, escala 1") << QColor(255, 255, 255) << 1.0;
    QTest::newRow("preto, escala 2") << QColor(0, 0, 0) << 2.0;
    QTest::newRow("ímpar, escala 1.5") << QColor(17, 200, 99) << 1.5;
}

void TstBorrar::corUnica()
{
    QFETCH(QColor, cor);
    QFETCH(qreal, escala);
    // Neither 37 nor 23 is a multiple of the sides 10, 20 and 15 used by the rows, so each run has
    // partial blocks. With one flat colour n * v / n is exact, so even those must return the
    // colour unchanged.
    QImage foto(37, 23, QImage::Format_RGB32);
    foto.fill(cor);
    // The tag is set after the fill and changes no pixel. The block picture must carry it too, so
    // that it is read in the same colour space as the photo.
    foto.setColorSpace(QColorSpace::SRgb);
    const auto b = Borrar::blocos(foto, escala, QRectF(0, 0, 37 / escala, 23 / escala));
    QVERIFY(b);
    for (int l = 0; l < b->lins; ++l)
        for (int c = 0; c < b->cols; ++c)
            QCOMPARE(b->img.pixel(c, l), cor.rgb());
    QCOMPARE(b->img.colorSpace(), QColorSpace(QColorSpace::SRgb));
}

void TstBorrar::semBase()
{
    // A null image, a zero scale and a NaN scale yield no base at all instead of an empty one. NaN
    // needs its own care, because it compares false with everything and slips past a test such as
    // escala <= 0.
    QVERIFY(!Borrar::blocos(QImage(), 1, QRectF(0, 0, 10, 10)));
    QVERIFY(!Borrar::blocos(fotoPadrao(10, 10), 0, QRectF(0, 0, 10, 10)));
    QVERIFY(!Borrar::blocos(fotoPadrao(10, 10), qQNaN(), QRectF(0, 0, 10, 10)));
}

// One base, the style read at each call: a mosaic made before the switch stays a mosaic.
void TstBorrar::marca()
{
    const QRectF sel(0, 0, 40, 20);
    const auto base = Borrar::blocos(fotoPadrao(40, 20), 1, sel);
    QVERIFY(base);
    // The rectangle is deliberately off the 10-point grid. If the mosaic were aligned to it, the
    // blocks would start at (12, 3) and the comparison with base->onde would fail.
    const QRectF r(12, 3, 15, 9);

    // No mark comes out without a base, nor for a rectangle with zero width, zero height or
    // negative height. Both styles are covered, so the checks cannot live in one branch alone.
    QVERIFY(!Borrar::borrao(std::nullopt, EstiloBorrar::blocos, 7, r, sel));
    QVERIFY(!Borrar::borrao(base, EstiloBorrar::blocos, 7, QRectF(12, 3, 0, 9), sel));
    QVERIFY(!Borrar::borrao(base, EstiloBorrar::runas, 7, QRectF(12, 3, 15, 0), sel));
    QVERIFY(!Borrar::borrao(base, EstiloBorrar::runas, 7, QRectF(12, 3, 15, -4), sel));

    const auto antes = Borrar::borrao(base, EstiloBorrar::blocos, 7, r, sel);
    const auto depois = Borrar::borrao(base, EstiloBorrar::runas, 7, r, sel);
    QVERIFY(antes && depois);
    QCOMPARE(antes->clip, sel);
    QCOMPARE(depois->clip, sel);

    // get_if gives null when the variant holds the other kind of mark, so the QVERIFY checks the
    // style and also guards the dereferences below it.
    const auto* m = std::get_if<Borrar::MarcaMosaico>(&antes->marca);
    QVERIFY(m);
    QCOMPARE(m->r, r);
    QCOMPARE(m->onde, base->onde); // aligned to the selection, not to the dragged rectangle
    QCOMPARE(m->img, base->img);

    const auto* u = std::get_if<Borrar::MarcaRunas>(&depois->marca);
    QVERIFY(u);
    QCOMPARE(u->r, r);
    QCOMPARE(u->semente, quint64(7));
    // The colours are computed again from the same base and rectangle. That checks they are passed
    // on unchanged, while their actual values are checked in cores().
    const Runas::Cores c = Runas::cores(*base, r);
    QCOMPARE(u->fundo, c.fundo);
    QCOMPARE(u->tinta, c.tinta);
}

// At pixel scale 2 every block is a sharp 20 x 20 square of its own colour, and nothing leaves r.
void TstBorrar::mosaicoNitido()
{
    QImage foto(40, 40, QImage::Format_RGB32);
    {
        // The inner scope ends this painter before setPixel() changes the photo and blocos() reads
        // it.
        QPainter p(&foto);
        p.fillRect(0, 0, 20, 20, Qt::red);
        p.fillRect(20, 0, 20, 20, Qt::blue);
        p.fillRect(0, 20, 20, 20, Qt::yellow);
        p.fillRect(20, 20, 20, 20, Qt::black);
    }
    foto.setPixel(0, 0, qRgb(0, 0, 0)); // one dark pixel: 399 × 255 / 400 rounds down to 254
    // 40 pixels at scale 2 are 20 points, and a side of 20 pixels is 10 points, so the grid is 2 x
    // 2 and matches the four painted squares.
    const auto base = Borrar::blocos(foto, 2, QRectF(5, 5, 20, 20));
    QVERIFY(base);
    QCOMPARE(base->cols, 2);

    QImage saida = tela(60, 60, Qt::green);
    QPainter p(&saida);
    p.scale(2, 2);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true); // the mosaic must turn it off itself
    // The rectangle is 15 points wide and the grid 20, so the second column must be cut in half
    // instead of squeezed in to fit.
    Borrar::desenharMosaico(p, QRectF(5, 5, 15, 20), base->onde, base->img);
    p.end();

    const QRgb primeiro = qRgb(254, 0, 0);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            QRgb esperado = qRgb(0, 255, 0);
            // In pixels the rectangle runs from 10 to 40 across and 10 to 50 down, and the blocks
            // meet at 30. Outside it the green must be intact. Comparing exact colours right up to
            // the seams leaves no room for blended pixels.
            if (x >= 10 && x < 40 && y >= 10 && y < 50)
                esperado = x < 30 ? (y < 30 ? primeiro : qRgb(255, 255, 0)) : (y < 30 ? qRgb(0, 0, 255) : qRgb(0, 0, 0));
            QCOMPARE(QColor(saida.pixel(x, y)), QColor(esperado));
        }
}

void TstBorrar::cores_data()
{
    // The blocks under r form a lighter and a darker group. The larger one gives the background
    // and the other the ink, which is then pushed away from it. In the shifted-grid row 200, 220
    // and 240 average 220, or 660 / 765, and the lone red of 40 is darkened by 0.4 to 40 / 255 *
    // 0.6.
    QTest::addColumn<BlocosBorrar>("base");
    QTest::addColumn<QRectF>("r");
    QTest::addColumn<QList<double>>("esperado"); // fundo r, g, b, tinta r, g, b

    const QRgb br = qRgb(255, 255, 255), pr = qRgb(0, 0, 0);
    // White covers x from 0 to 10 and black from 10 to 20, so the rows that use this base show by
    // their colours which columns were read.
    const BlocosBorrar meio = baseDe(2, 1, {br, pr});

    QTest::newRow("tudo branco: tinta cinza 0.3")
        << baseDe(2, 2, {br, br, br, br}) << QRectF(0, 0, 20, 20) << QList<double>{1, 1, 1, 0.3, 0.3, 0.3};
    QTest::newRow("tudo preto: tinta cinza 0.7")
        << baseDe(2, 2, {pr, pr, pr, pr}) << QRectF(0, 0, 20, 20) << QList<double>{0, 0, 0, 0.7, 0.7, 0.7};
    QTest::newRow("fora dos blocos: cinzas fixos")
        << meio << QRectF(25, 0, 10, 10) << QList<double>{0.85, 0.85, 0.85, 0.25, 0.25, 0.25};
    // The rectangle ends exactly at the grid's top edge, y = 0. Touching is not overlapping, so
    // the fixed greys apply.
    QTest::newRow("acima dos blocos: cinzas fixos")
        << meio << QRectF(0, -30, 10, 30) << QList<double>{0.85, 0.85, 0.85, 0.25, 0.25, 0.25};
    QTest::newRow("base sem blocos: cinzas fixos")
        << BlocosBorrar{} << QRectF(0, 0, 10, 10) << QList<double>{0.85, 0.85, 0.85, 0.25, 0.25, 0.25};
    QTest::newRow("tocar a borda do bloco seguinte não conta")
        << meio << QRectF(0, 0, 10, 10) << QList<double>{1, 1, 1, 0.3, 0.3, 0.3};
    QTest::newRow("começa na borda: só o bloco seguinte")
        << meio << QRectF(10, 0, 10, 10) << QList<double>{0, 0, 0, 0.7, 0.7, 0.7};
    // From x = 15 to 515 the range starts in column 1 and ends far outside the grid. Held to the
    // last column it reads black alone; unclamped it would index past the end of px.
    QTest::newRow("além da grade: faixa presa à última coluna")
        << meio << QRectF(15, 5, 500, 500) << QList<double>{0, 0, 0, 0.7, 0.7, 0.7};
    QTest::newRow("antes da grade: presa à primeira")
        << meio << QRectF(-50, -50, 55, 55) << QList<double>{1, 1, 1, 0.3, 0.3, 0.3};
    // One block on each side, so the tie rule decides. The ink is already black, and moving it 0.4
    // of the way towards black leaves it at 0.
    QTest::newRow("empate: o grupo claro é o fundo, tinta escurecida 0.4")
        << meio << QRectF(0, 0, 20, 10) << QList<double>{1, 1, 1, 0, 0, 0};
    QTest::newRow("mais escuros: fundo escuro, tinta clareada 0.4")
        << baseDe(3, 1, {pr, br, pr}) << QRectF(0, 0, 30, 10) << QList<double>{0, 0, 0, 1, 1, 1};
    // 128 and 140: lumas 0.502 and 0.549, a tie, the lighter one wins; close lumas push the ink 0.7 to black.
    QTest::newRow("lumas próximas: tinta puxada 0.7")
        << baseDe(2, 1, {qRgb(128, 128, 128), qRgb(140, 140, 140)}) << QRectF(0, 0, 20, 10)
        << QList<double>{140 / 255.0, 140 / 255.0, 140 / 255.0, 0.3 * 128 / 255, 0.3 * 128 / 255, 0.3 * 128 / 255};
    // Two blues (luma 0.114) outnumber one red (0.299): dark blue background (lf <= 0.5, so towards white),
    // the red ink is within 0.2 of it and moves 0.7 of the way.
    QTest::newRow("cores: azul de fundo, vermelho clareado")
        << baseDe(3, 1, {qRgb(0, 0, 255), qRgb(255, 0, 0), qRgb(0, 0, 255)}) << QRectF(0, 0, 30, 10)
        << QList<double>{0, 0, 1, 1, 0.7, 0.7};
    // Grid at (100, 50) with 5-point blocks: means per group, not per block.
    QTest::newRow("médias dos grupos, grade deslocada")
        << baseDe(2, 2, {qRgb(200, 200, 200), qRgb(220, 220, 220), qRgb(40, 0, 0), qRgb(240, 240, 240)}, 5,
                  QPointF(100, 50))
        << QRectF(101, 51, 8, 8)
        << QList<double>{660 / 765.0, 660 / 765.0, 660 / 765.0, 40 / 255.0 * 0.6, 0, 0};
    // The block side comes from the width alone: a 2 x 2 grid 20 wide and 40 high still has 10-point rows.
    BlocosBorrar alta = baseDe(2, 2, {br, br, pr, pr});
    // Dividing the new height by 2 rows would make rows of 20 points and place r, from y = 10 to
    // 20, in the white one. With 10-point rows it falls in the second row, which is black.
    alta.onde.setHeight(40);
    QTest::newRow("lado pela largura em ambos os eixos")
        << alta << QRectF(0, 10, 20, 10) << QList<double>{0, 0, 0, 0.7, 0.7, 0.7};
}

void TstBorrar::cores()
{
    QFETCH(BlocosBorrar, base);
    QFETCH(QRectF, r);
    QFETCH(QList<double>, esperado);
    const Runas::Cores c = Runas::cores(base, r);
    compararCor(c.fundo, esperado[0], esperado[1], esperado[2]);
    compararCor(c.tinta, esperado[3], esperado[4], esperado[5]);
}

using Traco = QList<QPointF>;
void TstBorrar::formasConferidas_data()
{
    // indice counts from 0. Each Traco is a polyline whose consecutive points are joined, so three
    // points make two segments. Coordinates lie on a grid 4 wide and 6 high, with y growing
    // downwards as in the painter.
    QTest::addColumn<int>("indice");
    QTest::addColumn<QList<Traco>>("tracos");
    QTest::addColumn<QList<QPointF>>("pontos");
    QTest::addColumn<QList<double>>("circulos"); // x, y, raio per circle
    using P = QPointF;
    QTest::newRow("1") << 1 << QList<Traco>{{P(0, 0), P(0, 6), P(4, 6)}} << QList<P>{P(3, 2)} << QList<double>{};
    QTest::newRow("6") << 6 << QList<Traco>{{P(0, 3), P(4, 3)}} << QList<P>{P(2, 0.6), P(2, 5.4)}
                       << QList<double>{};
    QTest::newRow("7") << 7 << QList<Traco>{{P(4, 0), P(0, 0), P(0, 3), P(4, 3)}} << QList<P>{}
                       << QList<double>{};
    QTest::newRow("9") << 9 << QList<Traco>{{P(0, 0), P(4, 6)}, {P(4, 0), P(2.6, 2.1)}} << QList<P>{}
                       << QList<double>{};
    // Some glyphs have no stroke at all, so a circle by itself must be a valid shape. This one
    // spans 0.2 to 3.8 across and 1.2 to 4.8 down.
    QTest::newRow("10") << 10 << QList<Traco>{} << QList<P>{} << QList<double>{2, 3, 1.8};
    QTest::newRow("11") << 11 << QList<Traco>{{P(0, 0), P(0, 6)}} << QList<P>{} << QList<double>{3, 3, 1};
    QTest::newRow("12") << 12 << QList<Traco>{{P(0, 6), P(4, 6)}, {P(2, 6), P(2, 2)}} << QList<P>{P(2, 0.3)}
                        << QList<double>{};
    QTest::newRow("18") << 18 << QList<Traco>{{P(0, 6), P(0, 2), P(4, 2)}} << QList<P>{P(4, 5)}
                        << QList<double>{};
    QTest::newRow("21") << 21 << QList<Traco>{{P(0, 4), P(2, 6), P(4, 4)}} << QList<P>{P(2, 1)}
                        << QList<double>{};
    QTest::newRow("22") << 22 << QList<Traco>{{P(0, 0), P(4, 0), P(0, 6), P(4, 6)}} << QList<P>{}
                        << QList<double>{};
    QTest::newRow("23") << 23 << QList<Traco>{{P(2, 0), P(2, 3)}, {P(0, 6), P(2, 3), P(4, 6)}} << QList<P>{}
                        << QList<double>{};
    QTest::newRow("24") << 24 << QList<Traco>{{P(0, 1), P(4, 1)}} << QList<P>{} << QList<double>{2, 4, 1.4};
    QTest::newRow("25") << 25 << QList<Traco>{{P(0, 0), P(0, 6)}, {P(0, 3), P(4, 0)}, {P(0, 3), P(4, 6)}}
                        << QList<P>{} << QList<double>{};
}

void TstBorrar::formasConferidas()
{
    QFETCH(int, indice);
    QFETCH(QList<Traco>, tracos);
    QFETCH(QList<QPointF>, pontos);
    QFETCH(QList<double>, circulos);
    const Runas::Forma& f = Runas::formas()[indice];
    // The glyph's own containers are copied into QLists so that QCOMPARE can match them with the
    // columns. Order counts: the same strokes listed in another order, or a stroke drawn
    // backwards, would fail.
    QList<Traco> t;
    for (const auto& tr : f.tracos)
        t.append(Traco(tr.begin(), tr.end()));
    QCOMPARE(t, tracos);
    QCOMPARE(QList<QPointF>(f.pontos.begin(), f.pontos.end()), pontos);
    QList<double> c;
    for (const auto& ci : f.circulos)
        c << ci.centro.x() << ci.centro.y() << ci.raio;
    QCOMPARE(c, circulos);
}

// Every glyph draws something and stays on the 4 x 6 grid; the table is one shared instance.
void TstBorrar::formasNaGrade()
{
    const auto& formas = Runas::formas();
    QCOMPARE(&formas, &Runas::formas());
    // The limits are inclusive, as many glyphs use the edges themselves, such as the corner (4,
    // 6).
    auto naGrade = [](QPointF p) { return p.x() >= 0 && p.x() <= 4 && p.y() >= 0 && p.y() <= 6; };
    for (const Runas::Forma& f : formas) {
        // Dots are left out on purpose: a glyph made of dots alone would fail here.
        QVERIFY(!f.tracos.empty() || !f.circulos.empty());
        for (const auto& t : f.tracos) {
            // A stroke with a single point has no segment, so a loop that joins each point to the
            // one before it would draw nothing.
            QVERIFY(t.size() >= 2);
            for (QPointF p : t)
                QVERIFY(naGrade(p));
        }
        for (QPointF p : f.pontos)
            QVERIFY(naGrade(p));
        // The two opposite corners of the circle's bounding box are enough to show that the whole
        // circle is inside the grid.
        for (const auto& c : f.circulos)
            QVERIFY(naGrade(c.centro - QPointF(c.raio, c.raio)) && naGrade(c.centro + QPointF(c.raio, c.raio)));
    }
}

// SplitMix64's published sequences.
void TstBorrar::gerador()
{
    // Three values in a row check that the state moves on between calls as well as the mixing of
    // each output. Seed 0 shows that a zero state does not get stuck. A different sequence here
    // would also change the runes drawn for a given seed.
    Runas::Gerador zero{0};
    QCOMPARE(zero.proximo(), 0xE220A8397B1DCDAFull);
    QCOMPARE(zero.proximo(), 0x6E789E6AA1B965F4ull);
    QCOMPARE(zero.proximo(), 0x06C45D188009454Full);
    Runas::Gerador g{1234567};
    QCOMPARE(g.proximo(), 6457827717110365317ull);
    QCOMPARE(g.proximo(), 3203168211198807973ull);
    QCOMPARE(g.proximo(), 9817491932198370423ull);
}

void TstBorrar::runasMesmaSemente()
{
    const QSizeF tam(310, 50);
    const QImage a = runas(tam, 42), b = runas(tam, 42), c = runas(tam, 43);
    QCOMPARE(a, b);
    QVERIFY(a != c);
    // Drawn elsewhere on a bigger canvas, the same rectangle comes out the same.
    QImage grande = tela(400, 100);
    QPainter p(&grande);
    p.translate(40, 30);
    Runas::desenhar(p, QRectF(QPointF(), tam), Qt::white, Qt::black, 42);
    p.end();
    QCOMPARE(grande.copy(40, 30, 310, 50), a);
    // Only the rectangle is touched, and the painter comes back as it was.
    QImage fora = grande;
    QPainter(&fora).fillRect(40, 30, 310, 50, Qt::magenta);
    QCOMPARE(fora, tela(400, 100));

    QImage img = tela(50, 50);
    QPainter q(&img);
    // A pen unlike the default, so a painter reset to its defaults would not pass for one that was
    // restored. The clip and antialiasing checks expect the state in which this painter started.
    const QPen caneta(Qt::red, 3);
    q.setPen(caneta);
    Runas::desenhar(q, QRectF(0, 0, 50, 50), Qt::white, Qt::black, 1);
    QCOMPARE(q.pen(), caneta);
    QVERIFY(!q.hasClipping());
    QVERIFY(!q.testRenderHint(QPainter::Antialiasing));
}

// A redraw of part of the area (the painter clipped to it beforehand) paints exactly the same pixels there.
void TstBorrar::runasParciais()
{
    // At scale 2 the area spans 7 to 807 by 4 to 264 pixels, so its left edge starts at half a
    // point and the canvas leaves a margin around it.
    const QRectF r(3.5, 2, 400, 130);
    const QImage inteiro = [&] {
        QImage img = tela(820, 280);
        QPainter p(&img);
        p.scale(2, 2);
        Runas::desenhar(p, r, QColor(240, 240, 230), QColor(20, 20, 80), 77);
        return img;
    }();
    // One part lies inside the area, one takes in its top left corner and one its bottom right. If
    // the drawing skipped random numbers for glyphs outside the clip, the glyphs after them would
    // change and these comparisons would fail.
    for (const QRect& parte : {QRect(300, 100, 90, 70), QRect(0, 0, 40, 40), QRect(700, 230, 120, 50)}) {
        QImage img = tela(820, 280);
        QPainter p(&img);
        // The clip is set before scale(), so parte is in device pixels and matches the rectangle
        // later passed to copy().
        p.setClipRect(parte);
        p.scale(2, 2);
        Runas::desenhar(p, r, QColor(240, 240, 230), QColor(20, 20, 80), 77);
        p.end();
        QCOMPARE(img.copy(parte), inteiro.copy(parte));
    }
}

// Row i draws from its own generator: the first row of a two-row area matches a one-row area with the
// same seed, the second row matches one seeded semente + 0x2545F4914F6CDD1D.
void TstBorrar::runasPorLinha()
{
    const quint64 semente = 0xFFFFFFFFFFFFFFF0ull; // the row seeds wrap around
    // 48 points make two rows of 24, the same height as the single-row images. That equal height
    // is needed, since glyph size follows row height. At zoom 2 each row is 48 pixels high.
    const QImage duas = runas(QSizeF(300, 48), semente, Qt::white, Qt::black, 2);
    const QImage primeira = runas(QSizeF(300, 24), semente, Qt::white, Qt::black, 2);
    const QImage segunda = runas(QSizeF(300, 24), semente + 0x2545F4914F6CDD1Dull, Qt::white, Qt::black, 2);
    QCOMPARE(duas.copy(0, 0, 600, 48), primeira);
    QCOMPARE(duas.copy(0, 48, 600, 48), segunda);
    // Without this, two identical or blank rows would satisfy the comparisons above.
    QVERIFY(primeira != segunda);
}

void TstBorrar::alturaDasLinhas_data()
{
    QTest::addColumn<qreal>("altura");
    QTest::addColumn<QList<double>>("faixas"); // ink from, to (points), per row
    // Glyph L high centred in each row, strokes w = max(1, 0.11 L) stick out by w / 2.
    auto faixa = [](double topo, double L) {
        // For a height of 35, L is 21 and w is 2.31, so the ink should run from 7 - 1.155 = 5.845
        // to 28 + 1.155 = 29.155. For a height of 10, 0.11 * 6 = 0.66 is raised to 1.
        const double w = std::max(1.0, 0.11 * L);
        return QList<double>{topo - w / 2, topo + L + w / 2};
    };
    QTest::newRow("35: uma linha, letras de 21") << 35.0 << faixa(7, 21);
    // The 35 and 36 rows sit on either side of the change from one row to two. Glyphs are 0.6 of
    // the row height: 18 gives 10.8, centred with 3.6 above, and the second row starts 18 lower at
    // 21.6. The plus sign joins the two lists.
    QTest::newRow("36: duas linhas de 18, letras de 10.8") << 36.0 << faixa(3.6, 10.8) + faixa(21.6, 10.8);
    QTest::newRow("10: letras de 6, traço de 1") << 10.0 << faixa(2, 6);
    QTest::newRow("60: três linhas de 20") << 60.0 << faixa(4, 12) + faixa(24, 12) + faixa(44, 12);
}

// Measured at 4 pixels per point over a wide area, so that some glyph reaches each grid edge.
void TstBorrar::alturaDasLinhas()
{
    QFETCH(qreal, altura);
    QFETCH(QList<double>, faixas);
    const int zoom = 4;
    const QImage img = runas(QSizeF(1500, altura), 99, Qt::white, Qt::black, zoom);
    const QList<int> linhas = linhasComTinta(img, qRgb(255, 255, 255));
    QVERIFY(!linhas.isEmpty());
    for (int i = 0; i < faixas.size(); i += 2) {
        const double de = faixas[i] * zoom, ate = faixas[i + 1] * zoom;
        QList<int> dentro;
        // Inked rows within a pixel of the expected band are gathered first, and then their outer
        // edges are measured. last() + 1 turns the last inked row into the lower edge, so that it
        // compares with ate.
        for (int y : linhas)
            if (y >= std::floor(de) - 1 && y <= std::ceil(ate) + 1)
                dentro.append(y);
        QVERIFY(!dentro.isEmpty());
        QVERIFY2(std::abs(dentro.first() - de) <= 1.5 && std::abs(dentro.last() + 1 - ate) <= 1.5,
                 qPrintable(QString("tinta de %1 a %2, esperado %3 a %4")
                                .arg(dentro.first()).arg(dentro.last() + 1).arg(de).arg(ate)));
    }
    // The bands lie further apart than the one-pixel margins, so a row can be counted for one band
    // at most. The total then equals the number of inked rows only if none falls outside the
    // bands.
    int contadas = 0;
    for (int i = 0; i < faixas.size(); i += 2)
        for (int y : linhas)
            contadas += y >= std::floor(faixas[i] * zoom) - 1 && y <= std::ceil(faixas[i + 1] * zoom) + 1;
    QCOMPARE(contadas, linhas.size()); // no ink between the rows
}

// Narrower than 1.37 L plus the largest indent (0.6 L): background only.
void TstBorrar::estreitoSoFundo()
{
    const QColor fundo(30, 60, 90);
    // Several seeds are tried because the indent is random. At 19 points not even an indent of
    // zero leaves room for a glyph. At 29, the largest indent still does: 1.97 * 14.4 = 28.37.
    for (quint64 semente : {1ull, 2ull, 3ull, 4ull, 5ull, 6ull}) {
        const QImage img = runas(QSizeF(19, 24), semente, fundo, Qt::white); // L = 14.4: 1.37 L = 19.73
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                QCOMPARE(QColor(img.pixel(x, y)), fundo);
    }
    // Wide enough for one glyph after the largest indent: ink appears whatever the seed.
    for (quint64 semente : {1ull, 2ull, 3ull, 4ull, 5ull, 6ull})
        QVERIFY(!linhasComTinta(runas(QSizeF(29, 24), semente, fundo, Qt::white), fundo.rgb()).isEmpty());
}

void TstBorrar::retanguloVazio()
{
    const QImage vazio = tela(30, 30);
    // Infinity passes a plain test for a positive size and NaN fails every ordered comparison, so
    // both need an explicit check. In all five cases not even the background may be painted.
    for (const QRectF& r : {QRectF(5, 5, 0, 10), QRectF(5, 5, 10, 0), QRectF(5, 5, -3, 10),
                            QRectF(5, 5, qInf(), 10), QRectF(5, 5, 10, qQNaN())}) {
        QImage img = vazio;
        QPainter p(&img);
        Runas::desenhar(p, r, Qt::white, Qt::black, 5);
        p.end();
        QCOMPARE(img, vazio);
    }
}

// A sheet to look at: a photo, its mosaic, and rune fills over light, dark and coloured areas.
void TstBorrar::contato()
{
    const qreal escala = 2;
    QImage foto(640, 360, QImage::Format_RGB32);
    {
        QPainter p(&foto);
        QLinearGradient g(0, 0, 640, 360);
        g.setColorAt(0, QColor(250, 250, 245));
        g.setColorAt(1, QColor(60, 90, 160));
        p.fillRect(foto.rect(), g);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setBrush(QColor(230, 60, 40));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(180, 170), 90, 90);
        QFont f;
        f.setPixelSize(48);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRectF(300, 40, 320, 120), Qt::AlignCenter, QStringLiteral("Senha: 1234"));
    }
    // The photo's 640 x 360 pixels are 320 x 180 points at scale 2, so drawing it into a rectangle
    // of that size on the scaled sheet keeps one photo pixel per sheet pixel.
    const QRectF sel(0, 0, 320, 180);
    const auto base = Borrar::blocos(foto, escala, sel);
    QVERIFY(base);

    QImage folha(2 * 660, 2 * 600, QImage::Format_RGB32);
    folha.fill(QColor(64, 64, 64));
    QPainter p(&folha);
    p.scale(escala, escala);
    p.drawImage(QRectF(10, 10, 320, 180), foto);
    p.drawImage(QRectF(340, 10, 320, 180), foto);
    p.save();
    // Moving the origin to the photo's corner lets the selection's coordinates be used directly.
    // restore() undoes it before the next picture is placed.
    p.translate(340, 10);
    Borrar::desenharMosaico(p, QRectF(20, 20, 280, 140), base->onde, base->img);
    p.restore();

    p.drawImage(QRectF(10, 200, 320, 180), foto);
    p.save();
    p.translate(10, 200);
    quint64 semente = 11;
    for (const QRectF& r : {QRectF(10, 10, 140, 36), QRectF(100, 90, 120, 60), QRectF(170, 30, 140, 24),
                            QRectF(230, 120, 80, 50)}) {
        // This follows the path of a real mark: the base and rectangle give the colours, and the
        // drawing needs nothing but the mark. The seed grows by one each time, so the four fills
        // show different runes.
        const auto m = Borrar::borrao(base, EstiloBorrar::runas, semente++, r, sel);
        QVERIFY(m);
        const auto& u = std::get<Borrar::MarcaRunas>(m->marca);
        Runas::desenhar(p, u.r, u.fundo, u.tinta, u.semente);
    }
    p.restore();

    qreal y = 200;
    for (qreal h : {10.0, 24.0, 35.0, 36.0, 60.0}) {
        Runas::desenhar(p, QRectF(340, y, 320, h), QColor(245, 245, 240), QColor(40, 40, 60), quint64(h));
        // The strips start at 200, 216, 246, 287 and 329 and the last ends at 389, which keeps
        // them clear of the glyph table at 410.
        y += h + 6;
    }
    Runas::desenhar(p, QRectF(10, 400, 320, 190), QColor(20, 24, 40), QColor(200, 210, 230), 7);
    for (int i = 0; i < 26; ++i) {
        // The glyph table in order, to check it by eye.
        const Runas::Forma& f = Runas::formas()[i];
        // A glyph is 4 * 0.155 * 26 = 16.12 wide and 26 high, which fits the 34 x 40 cells. The
        // two units differ, so circles come out as slightly tall ellipses.
        const qreal L = 26, ux = 0.155 * L, uy = L / 6, w = 0.11 * L;
        const qreal x = 345 + (i % 9) * 34, yy = 410 + (i / 9) * 40;
        QPen caneta(QColor(240, 240, 240), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(caneta);
        p.setBrush(Qt::NoBrush);
        for (const auto& t : f.tracos)
            for (size_t k = 1; k < t.size(); ++k)
                p.drawLine(QPointF(x + t[k - 1].x() * ux, yy + t[k - 1].y() * uy),
                           QPointF(x + t[k].x() * ux, yy + t[k].y() * uy));
        for (const auto& c : f.circulos)
            p.drawEllipse(QRectF(x + (c.centro.x() - c.raio) * ux, yy + (c.centro.y() - c.raio) * uy,
                                 2 * c.raio * ux, 2 * c.raio * uy));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(240, 240, 240));
        for (const QPointF& d : f.pontos)
            p.drawEllipse(QPointF(x + d.x() * ux, yy + d.y() * uy), 0.85 * w, 0.85 * w);
    }
    // The painter has to finish before the image is saved.
    p.end();
    const QString caminho = QStringLiteral(PASTA_SAIDA "/contato_borrar.png");
    QVERIFY(folha.save(caminho));
    qInfo("%s", qPrintable(caminho));
}

// The class carries Q_OBJECT inside a .cpp file, so the generated .moc must be included here,
// after its definition, or the test's meta-object would be missing at link time.
QTEST_MAIN(TstBorrar)
#include "tst_borrar.moc"
