// Blur costs, run by hand (never by ctest): the per-press block base over a full 2880 x 1800 screen,
// and the per-drag-event work: colours for a large rectangle and drawing its runes.
#include "bench/fundo.h"
#include "editor/Borrar.h"

#include <QPainter>
#include <QtTest>

class BenchBorrar : public QObject {
    Q_OBJECT
    QImage foto;
    std::optional<BlocosBorrar> base;

private slots:
    void initTestCase()
    {
        foto = fotoDeBench();
        base = Borrar::blocos(foto, 2, QRectF(0, 0, 1440, 900));
        QVERIFY(base);
    }
    void blocosTelaInteira()
    {
        QBENCHMARK { Borrar::blocos(foto, 2, QRectF(0, 0, 1440, 900)); }
    }
    void coresRetanguloGrande()
    {
        QBENCHMARK { Runas::cores(*base, QRectF(10, 10, 1400, 880)); }
    }
    void runasRetanguloGrande()
    {
        QImage alvo(2880, 1800, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&alvo);
        p.scale(2, 2);
        QBENCHMARK { Runas::desenhar(p, QRectF(10, 10, 1400, 880), Qt::white, Qt::black, 12345); }
    }
};

QTEST_MAIN(BenchBorrar)
#include "borrar.moc"
