// Pointer shapes: what the pointer shows over each handle and region, and the two drawn cursors.
#include "Objetos.h"

#include "tests/apoio/Fixada.h"

#include <QBitmap>
#include <QLineEdit>

namespace {
const QRectF area(100, 100, 600, 400); // corners (100, 100) and (700, 500), middles x 400, y 300

enum class Forma { cruz, girar, mao, sel, fdiag, bdiag, ver, hor };

Forma forma(const QCursor& c)
{
    if (c == Cruz::cursor())
        return Forma::cruz;
    if (c == Cruz::girar())
        return Forma::girar;
    switch (c.shape()) {
    case Qt::OpenHandCursor: return Forma::mao;
    case Qt::IBeamCursor: return Forma::sel;
    case Qt::SizeFDiagCursor: return Forma::fdiag;
    case Qt::SizeBDiagCursor: return Forma::bdiag;
    case Qt::SizeVerCursor: return Forma::ver;
    case Qt::SizeHorCursor: return Forma::hor;
    default: return Forma(-1);
    }
}

// The shape shown after the pointer passes over p.
Forma sobre(Editor& e, const QPointF& p)
{
    passar(e.v, p);
    return forma(e.v->cursorAtual);
}
} // namespace

Q_DECLARE_METATYPE(Forma)

class TstCursores : public QObject {
    Q_OBJECT
private slots:
    // Over the selection and its handles, by tool.
    void naSelecao_data()
    {
        QTest::addColumn<Ferramenta>("ferramenta");
        QTest::addColumn<QPointF>("p");
        QTest::addColumn<Forma>("esperada");
        const auto m = Ferramenta::mover;
        QTest::newRow("canto no") << m << QPointF(100, 100) << Forma::fdiag;
        QTest::newRow("canto se, perto") << m << QPointF(707, 507) << Forma::fdiag;
        QTest::newRow("canto ne") << m << QPointF(700, 100) << Forma::bdiag;
        QTest::newRow("canto so") << m << QPointF(100, 500) << Forma::bdiag;
        QTest::newRow("meio de cima") << m << QPointF(400, 100) << Forma::ver;
        QTest::newRow("meio de baixo") << m << QPointF(400, 500) << Forma::ver;
        QTest::newRow("meio da direita") << m << QPointF(700, 300) << Forma::hor;
        QTest::newRow("meio da esquerda") << m << QPointF(100, 300) << Forma::hor;
        QTest::newRow("faixa da borda") << m << QPointF(250, 104) << Forma::mao;
        QTest::newRow("dentro, mover") << m << QPointF(300, 300) << Forma::mao;
        QTest::newRow("dentro, caneta") << Ferramenta::caneta << QPointF(300, 300) << Forma::cruz;
        QTest::newRow("faixa da borda, caneta") << Ferramenta::caneta << QPointF(250, 96) << Forma::mao;
        QTest::newRow("dentro, texto") << Ferramenta::texto << QPointF(300, 300) << Forma::sel;
        QTest::newRow("fora, texto") << Ferramenta::texto << QPointF(900, 700) << Forma::cruz;
        QTest::newRow("fora") << m << QPointF(900, 700) << Forma::cruz;
        QTest::newRow("canto, tesoura") << Ferramenta::recortar << QPointF(100, 100) << Forma::fdiag;
    }
    void naSelecao()
    {
        QFETCH(Ferramenta, ferramenta);
        QFETCH(QPointF, p);
        QFETCH(Forma, esperada);
        Editor e;
        QCOMPARE(sobre(e, QPointF(300, 300)), Forma::cruz); // choosing an area
        e.selecionar(area, ferramenta);
        QCOMPARE(sobre(e, p), esperada);
    }

    // Over labels and pieces: the open hand where a press would move them.
    void sobreObjetos_data()
    {
        QTest::addColumn<Ferramenta>("ferramenta");
        QTest::addColumn<Forma>("texto");
        QTest::addColumn<Forma>("pedaco");
        QTest::newRow("mover") << Ferramenta::mover << Forma::mao << Forma::mao;
        QTest::newRow("texto") << Ferramenta::texto << Forma::mao << Forma::sel;
        QTest::newRow("tesoura") << Ferramenta::recortar << Forma::cruz << Forma::mao;
        QTest::newRow("caneta") << Ferramenta::caneta << Forma::cruz << Forma::cruz;
    }
    void sobreObjetos()
    {
        QFETCH(Ferramenta, ferramenta);
        QFETCH(Forma, texto);
        QFETCH(Forma, pedaco);
        Editor e;
        e.selecionar(area, Ferramenta::recortar);
        e.d.arrastar({QPointF(400, 350), QPointF(500, 420)});
        e.d.arrastar({QPointF(450, 385), QPointF(460, 395)}); // cut, moved by 10
        auto t = std::make_shared<TextoObj>(TextoObj{QStringLiteral("Oi"), QPointF(200, 200), Qt::red, 20, {}});
        e.v->testeColocarTexto(t);
        e.v->escolher(ferramenta, false);
        e.v->testeSelecionarRecorte(nullptr);
        QCOMPARE(sobre(e, e.v->caixaDoTexto(*t).center()), texto);
        QCOMPARE(sobre(e, QPointF(430, 380)), pedaco);
    }

    // The selected piece's handles: resize arrows by their direction on screen, the knob's rotate arrow.
    void alcasDoPedaco_data()
    {
        QTest::addColumn<qreal>("graus");
        QTest::addColumn<QPointF>("alca");
        QTest::addColumn<Forma>("esperada");
        QTest::newRow("direita, em pé") << 0.0 << QPointF(1, 0) << Forma::hor;
        QTest::newRow("canto se, em pé") << 0.0 << QPointF(1, 1) << Forma::fdiag;
        QTest::newRow("canto ne, em pé") << 0.0 << QPointF(1, -1) << Forma::bdiag;
        QTest::newRow("de cima, em pé") << 0.0 << QPointF(0, -1) << Forma::ver;
        QTest::newRow("direita a 30°: se") << 30.0 << QPointF(1, 0) << Forma::fdiag;
        QTest::newRow("direita a 20°: l") << 20.0 << QPointF(1, 0) << Forma::hor;
        QTest::newRow("direita a 90°: s") << 90.0 << QPointF(1, 0) << Forma::ver;
        QTest::newRow("canto no a -45°: o") << -45.0 << QPointF(-1, -1) << Forma::hor;
        QTest::newRow("botão de girar") << 0.0 << QPointF(0, 0) << Forma::girar;
    }
    void alcasDoPedaco()
    {
        QFETCH(qreal, graus);
        QFETCH(QPointF, alca);
        QFETCH(Forma, esperada);
        Editor e;
        e.selecionar(area, Ferramenta::recortar);
        e.d.arrastar({QPointF(300, 250), QPointF(500, 350)}); // 200 × 100, centre (400, 300)
        const auto r = e.v->recorteSel;
        QVERIFY(r);
        r->ang = qDegreesToRadians(graus);
        const QPointF p = alca.isNull() ? r->pontoGiro()
                                        : r->noQuadro(alca.x() * r->tam.width() / 2, alca.y() * r->tam.height() / 2);
        QCOMPARE(sobre(e, p), esperada);
        if (!alca.isNull())
            QCOMPARE(forma(VistaCaptura::cursorAlcaRecorte(*r, alca)), esperada);
    }

    // A drag keeps the shape it started with; the release puts back the shape of the point.
    void arrasteESoltura()
    {
        Editor e;
        e.selecionar(area);
        e.d.pressionar(QPointF(300, 300)); // moves the selection
        QCOMPARE(e.v->cursor().shape(), Qt::ClosedHandCursor);
        const QCursor antes = e.v->cursorAtual;
        passar(e.v, QPointF(100, 100)); // a move without the button while pressed changes nothing
        QCOMPARE(e.v->cursorAtual, antes);
        e.d.mover(QPointF(320, 320));
        e.d.soltar(QPointF(320, 320));
        QCOMPARE(forma(e.v->cursorAtual), Forma::mao);
        QCOMPARE(e.v->cursor(), e.v->cursorAtual);
        // A new selection shows the crosshair.
        e.d.pressionar(QPointF(900, 800));
        QCOMPARE(forma(e.v->cursorAtual), Forma::cruz);
        e.d.soltar(QPointF(1000, 850));
    }

    // Over the open text box the pointer is the box's own: the view's shape stays.
    void sobreACaixa()
    {
        Editor e;
        e.selecionar(area, Ferramenta::texto);
        e.d.arrastar({QPointF(200, 200)});
        QVERIFY(e.v->caixaTexto());
        QCOMPARE(sobre(e, QPointF(900, 700)), Forma::cruz);
        QCOMPARE(sobre(e, e.v->caixaTexto()->geometry().center()), Forma::cruz);
        QCOMPARE(sobre(e, QPointF(400, 400)), Forma::sel);
    }

    // A pinned print shows its toolbar when the pointer passes over it, and the open hand with the move tool.
    void naFixada()
    {
        Pinada p;
        QVERIFY(p.f && p.vista);
        p.f->esconderBarra();
        QVERIFY(!p.f->barraVisivel);
        passar(p.vista, QPointF(400, 270));
        QVERIFY(p.f->barraVisivel);
        QCOMPARE(forma(p.vista->cursorAtual), Forma::mao);
        p.vista->escolher(Ferramenta::caneta, false);
        passar(p.vista, QPointF(400, 270));
        QCOMPARE(forma(p.vista->cursorAtual), Forma::cruz);
    }

    // The drawn cursors: sizes and hot spots, black strokes with a white rim.
    void desenhados()
    {
        const QCursor& cruz = Cruz::cursor();
        QCOMPARE(cruz.shape(), Qt::BitmapCursor);
        QCOMPARE(cruz.pixmap().deviceIndependentSize().toSize(), QSize(33, 33));
        QCOMPARE(cruz.hotSpot(), QPoint(16, 16));
        const QImage c = cruz.pixmap().toImage();
        const qreal k = cruz.pixmap().devicePixelRatio();
        QCOMPARE(c.pixelColor(int(16.5 * k), int(16.5 * k)), QColor(Qt::black));
        QCOMPARE(c.pixelColor(int(8 * k), int(14.5 * k)), QColor(Qt::white)); // the rim
        QCOMPARE(c.pixelColor(int(3 * k), int(3 * k)).alpha(), 0);
        QCOMPARE(&Cruz::cursor(), &cruz); // made once

        const QCursor& girar = Cruz::girar();
        QCOMPARE(girar.pixmap().deviceIndependentSize().toSize(), QSize(24, 24));
        QCOMPARE(girar.hotSpot(), QPoint(12, 12));
        const QImage g = girar.pixmap().toImage();
        QCOMPARE(g.pixelColor(int(5 * g.devicePixelRatio()), int(12 * g.devicePixelRatio())), QColor(Qt::black)); // arc, left
        QCOMPARE(g.pixelColor(int(12 * g.devicePixelRatio()), int(12 * g.devicePixelRatio())).alpha(), 0);
        QCOMPARE(g.pixelColor(int(19 * g.devicePixelRatio()), int(14 * g.devicePixelRatio())).alpha(), 0); // the gap
    }
};

QTEST_MAIN(TstCursores)
#include "tst_cursores.moc"
