// Choosing, moving and resizing the selection; the drawing tools and their marks.
#include "tests/apoio/Editor.h"
#include "editor/Menus.h"

#include "nucleo/Guarda.h"
#include "kit/Tema.h"

#include <QApplication>
#include <QPaintEvent>

namespace {
// Spans (100, 100) to (500, 400). The start points and expected rectangles in the tables below are
// worked out from these edges, so changing it means working those numbers out again.
const QRectF area(100, 100, 400, 300);

// Records the rectangles the view repaints.
class Pinturas : public QObject {
public:
    // The filter sees each event before the view does. Qt drops the filter by itself when this
    // object dies, so one declared after the Editor can go first.
    explicit Pinturas(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        // An update made of several pieces is kept as the one rectangle that encloses them, so two
        // small repaints far apart count as a large one.
        if (e->type() == QEvent::Paint)
            rets.append(static_cast<QPaintEvent*>(e)->region().boundingRect());
        // Returning false passes the event on, so the view still paints while it is being watched.
        return false;
    }
    QList<QRect> rets;
};
} // namespace

// Qt Test runs each slot once per row of its _data partner, or once if it has none. The slots
// build a new Editor, so no selection, mark or undo step carries over between rows. They drive the
// view with pointer drags through e.d, most after setting an area and a tool with selecionar, and
// then read the state back from e.v or compare pixels of the resulting picture.
class TstSelecao : public QObject {
    Q_OBJECT
private slots:
    void selecaoPorArraste_data()
    {
        QTest::addColumn<QList<QPointF>>("arraste");
        QTest::addColumn<QRectF>("sel");
        QTest::newRow("arrastada") << QList<QPointF>{{100, 120}, {400, 300}, {900, 620}} << QRectF(100, 120, 800, 500);
        QTest::newRow("ao contrário") << QList<QPointF>{{900, 620}, {100, 120}} << QRectF(100, 120, 800, 500);
        QTest::newRow("clique: tela inteira") << QList<QPointF>{{300, 300}} << QRectF(0, 0, 1440, 900);
        // The smallest area a drag can make: 4 on both sides is kept, while 3 on one side, as in
        // the next row, counts as a click and takes the whole screen.
        QTest::newRow("4 x 4 fica") << QList<QPointF>{{10, 10}, {14, 14}} << QRectF(10, 10, 4, 4);
        QTest::newRow("3 x 4: tela inteira") << QList<QPointF>{{10, 10}, {13, 14}} << QRectF(0, 0, 1440, 900);
        // Only the end is held to the 1440 × 900 screen; the start stays. 1440 - 1400 leaves 40
        // and 900 - 850 leaves 50.
        QTest::newRow("para fora da tela: presa na borda") << QList<QPointF>{{1400, 850}, {1500, 1000}}
                                                           << QRectF(1400, 850, 40, 50);
        // The corners are rounded, not the size: 10.4 goes to 10 and 100.5 to 101, which gives a
        // width of 91, where rounding the raw width of 90.1 would give 90.
        QTest::newRow("pontos arredondados") << QList<QPointF>{{10.4, 10.6}, {100.5, 50.5}} << QRectF(10, 11, 91, 40);
    }
    void selecaoPorArraste()
    {
        QFETCH(QList<QPointF>, arraste);
        QFETCH(QRectF, sel);
        Editor e;
        QVERIFY(!e.v->editando());
        e.d.arrastar(arraste);
        QCOMPARE(e.v->sel(), sel);
        QVERIFY(e.v->editando());
        QCOMPARE(e.v->arraste(), Arraste::nada);
    }

    // The area moves by the pointer's travel and keeps its size: (300, 250) to (350, 280) is +50,
    // +30, so the corner goes from (100, 100) to (150, 130).
    void mover_data()
    {
        QTest::addColumn<Ferramenta>("ferramenta");
        QTest::addColumn<QPointF>("de");
        QTest::addColumn<QPointF>("ate");
        QTest::addColumn<QRectF>("sel");
        QTest::newRow("por dentro com Mover") << Ferramenta::mover << QPointF(300, 250) << QPointF(350, 280)
                                              << QRectF(150, 130, 400, 300);
        QTest::newRow("presa no canto de cima") << Ferramenta::mover << QPointF(300, 250) << QPointF(-500, -500)
                                                << QRectF(0, 0, 400, 300);
        // The far limit is the screen less the area: 1440 - 400 = 1040 and 900 - 300 = 600.
        QTest::newRow("presa no canto de baixo") << Ferramenta::mover << QPointF(300, 250) << QPointF(5000, 5000)
                                                 << QRectF(1040, 600, 400, 300);
        // A band along the edge moves the area whatever the tool. Here the press is 4 points
        // inside the left edge; in the next row it is 5 points above the top edge.
        QTest::newRow("faixa da borda com a Caneta") << Ferramenta::caneta << QPointF(104, 180) << QPointF(114, 190)
                                                     << QRectF(110, 110, 400, 300);
        QTest::newRow("faixa de fora com a Seta") << Ferramenta::seta << QPointF(200, 95) << QPointF(200, 105)
                                                  << QRectF(100, 110, 400, 300);
    }
    void mover()
    {
        QFETCH(Ferramenta, ferramenta);
        QFETCH(QPointF, de);
        QFETCH(QPointF, ate);
        QFETCH(QRectF, sel);
        Editor e;
        e.selecionar(area, ferramenta);
        e.d.pressionar(de);
        // The press alone must settle what kind of drag this is, so it is checked before the
        // pointer moves.
        QCOMPARE(e.v->arraste(), Arraste::movendo);
        e.d.mover(ate);
        e.d.soltar(ate);
        QCOMPARE(e.v->sel(), sel);
        // Matters for the rows with the pen and the arrow: a press on the band must not also start
        // a mark.
        QVERIFY(e.v->marcas.isEmpty());
    }

    // A corner handle moves two edges and a side handle one, while the opposite edges stay. In the
    // first row (500, 400) is fixed, so dragging to (50, 60) gives 450 × 340.
    void redimensionar_data()
    {
        QTest::addColumn<QList<QPointF>>("arraste");
        QTest::addColumn<QRectF>("sel");
        using L = QList<QPointF>;
        QTest::newRow("no") << L{{100, 100}, {50, 60}} << QRectF(50, 60, 450, 340);
        QTest::newRow("n") << L{{300, 100}, {300, 80}} << QRectF(100, 80, 400, 320);
        QTest::newRow("ne") << L{{500, 100}, {520, 90}} << QRectF(100, 90, 420, 310);
        QTest::newRow("l") << L{{500, 250}, {450, 250}} << QRectF(100, 100, 350, 300);
        QTest::newRow("se") << L{{500, 400}, {510, 420}} << QRectF(100, 100, 410, 320);
        QTest::newRow("s") << L{{300, 400}, {300, 300}} << QRectF(100, 100, 400, 200);
        QTest::newRow("so") << L{{100, 400}, {90, 410}} << QRectF(90, 100, 410, 310);
        QTest::newRow("o") << L{{100, 250}, {200, 250}} << QRectF(200, 100, 300, 300);
        // The distance between the press and the edge is not kept: the right edge lands on 458,
        // where the pointer is, and not on 500 - 50 = 450. The width is then 358.
        QTest::newRow("alça pega 4 pontos fora do quadrado: a borda vai ao ponteiro")
            << L{{508, 250}, {458, 250}} << QRectF(100, 100, 358, 300);
        // The fixed corner is (100, 100). With the pointer at (50, 50) beyond it, the area becomes
        // the rectangle between the two and still has a positive size.
        QTest::newRow("canto cruza o oposto: vira") << L{{500, 400}, {50, 50}} << QRectF(50, 50, 50, 50);
        QTest::newRow("largura 4 fica") << L{{500, 250}, {104, 250}} << QRectF(100, 100, 4, 300);
        // At 102 the width would be 2, so that step is refused and the shape from the step before,
        // with its edge at 450, remains.
        QTest::newRow("menos de 4: fica a última forma válida") << L{{500, 250}, {450, 250}, {102, 250}}
                                                                << QRectF(100, 100, 350, 300);
        // The first step would already leave a height of 1, so there is no earlier valid shape
        // from this drag and the area stays as it was.
        QTest::newRow("altura menor que 4 logo no começo") << L{{300, 400}, {300, 101}} << QRectF(100, 100, 400, 300);
    }
    void redimensionar()
    {
        QFETCH(QList<QPointF>, arraste);
        QFETCH(QRectF, sel);
        Editor e;
        e.selecionar(area);
        e.d.pressionar(arraste.first());
        QCOMPARE(e.v->arraste(), Arraste::redimensionando);
        // The first point was used by the press, so the moves begin at the second. Each row has at
        // least two points.
        for (qsizetype i = 1; i < arraste.size(); ++i)
            e.d.mover(arraste[i]);
        e.d.soltar(arraste.last());
        QCOMPARE(e.v->sel(), sel);
        QCOMPARE(e.v->alcaAtiva(), Alca::nenhuma);
    }

    // The pointer stops on the last pixel row and column, one pixel short of the far edges: a drag that
    // ends there reaches the edge, so a drag to the corner takes the whole width and height. Each axis of
    // the drag's end: -1 the first pixel, 0 the middle, 1 the last pixel. Run at ratio 2 and at ratio 1.
    void arrastarAteABorda_data()
    {
        QTest::addColumn<bool>("pelaAlca"); // the bottom-right handle of (300, 200)-(600, 500), not a new area
        QTest::addColumn<QPoint>("fim");
        for (const bool alca : {false, true}) {
            const char* como = alca ? "alça" : "arraste";
            QTest::addRow("%s: direita", como) << alca << QPoint(1, 0);
            QTest::addRow("%s: embaixo", como) << alca << QPoint(0, 1);
            QTest::addRow("%s: esquerda", como) << alca << QPoint(-1, 0);
            QTest::addRow("%s: em cima", como) << alca << QPoint(0, -1);
            QTest::addRow("%s: canto de baixo à direita", como) << alca << QPoint(1, 1);
            QTest::addRow("%s: canto de cima à esquerda", como) << alca << QPoint(-1, -1);
            QTest::addRow("%s: canto de cima à direita", como) << alca << QPoint(1, -1);
            QTest::addRow("%s: canto de baixo à esquerda", como) << alca << QPoint(-1, 1);
        }
    }
    void arrastarAteABorda()
    {
        QFETCH(bool, pelaAlca);
        QFETCH(QPoint, fim);
        Editor e;
        const QSizeF tela = e.v->size();
        // The size of one screen pixel in the view's coordinates: 0.5 at ratio 2 and 1 at ratio 1.
        // On a width of 1440 the pointer can therefore get no further than 1439.5 or 1439.
        const qreal pixel = 1 / e.v->devicePixelRatioF();
        // Where the pointer lies on that pixel, and where the selection's corner must go.
        auto ponteiro = [&](int onde, qreal meio, qreal lado) {
            return onde < 0 ? 0.0 : onde == 0 ? meio : lado - pixel;
        };
        // Differs from ponteiro only at the far edge, where the corner is expected on the edge
        // itself, a pixel beyond the pointer.
        auto canto = [&](int onde, qreal meio, qreal lado) {
            return onde < 0 ? 0.0 : onde == 0 ? meio : lado;
        };
        const QPointF alvo(ponteiro(fim.x(), 700, tela.width()), ponteiro(fim.y(), 600, tela.height()));
        const QPointF esperado(canto(fim.x(), 700, tela.width()), canto(fim.y(), 600, tela.height()));
        const QPointF inicio(300, 200);
        if (pelaAlca) {
            // The first drag makes the area whose bottom-right handle the second one takes. Its
            // top-left corner is the same starting point as in the other branch, so both share one
            // expected result.
            e.d.arrastar({inicio, QPointF(600, 500)});
            e.d.arrastar({QPointF(600, 500), QPointF(650, 550), alvo});
        } else {
            e.d.arrastar({inicio, QPointF(650, 550), alvo});
        }
        // A target at the first pixel lies left of or above the start, so the area turns over: for
        // (-1, -1) it runs from (0, 0) to (300, 200).
        QCOMPARE(e.v->sel(), Geo::entre(inicio, esperado));
        // The label counts screen pixels, not points: an area of 1140 × 700 at ratio 2 reads 2280
        // × 1400.
        const QSize px = (e.v->sel().size() * e.v->devicePixelRatioF()).toSize();
        QCOMPARE(e.v->rotuloDeTamanho(e.v->sel()).first, QStringLiteral("%1 × %2").arg(px.width()).arg(px.height()));
    }

    void foraDaAreaComecaOutra()
    {
        Editor e;
        e.selecionar(area, Ferramenta::texto);
        // The press is far from the area and its edge band, so it begins a new selection even
        // though the text tool is chosen.
        e.d.arrastar({QPointF(700, 700), QPointF(800, 760)});
        QCOMPARE(e.v->sel(), QRectF(700, 700, 100, 60));
        QCOMPARE(e.v->ferramenta, Ferramenta::texto); // a new area keeps the tool
    }

    void ferramentas_data()
    {
        QTest::addColumn<Ferramenta>("ferramenta");
        QTest::addColumn<QList<QPointF>>("arraste");
        QTest::addColumn<QPointF>("no");    // a point on the mark
        QTest::addColumn<QColor>("cor");    // its colour there (invalid: the highlighter over the photo)
        QTest::addColumn<QPointF>("fora");  // a point beside it, untouched
        using L = QList<QPointF>;
        // Must equal the colour ferramentas() puts in its settings, as the opaque marks are
        // compared with it exactly.
        const QColor cor(20, 160, 60);
        QTest::newRow("caneta") << Ferramenta::caneta << L{{150, 200}, {250, 200}, {350, 200}} << QPointF(250, 200)
                                << cor << QPointF(250, 206);
        QTest::newRow("marca-texto") << Ferramenta::marcaTexto << L{{150, 300}, {350, 300}} << QPointF(250, 300)
                                     << QColor() << QPointF(250, 312);
        QTest::newRow("linha") << Ferramenta::linha << L{{150, 350}, {350, 350}} << QPointF(250, 350) << cor
                               << QPointF(250, 354);
        QTest::newRow("seta: haste") << Ferramenta::seta << L{{150, 380}, {350, 380}} << QPointF(200, 380) << cor
                                     << QPointF(200, 384);
        // The tip is at (350, 380). Five points below the axis, the colour is found 12 points
        // behind the tip but no longer 30 points behind it, which shows that the head is wider
        // than the shaft and ends before x = 320.
        QTest::newRow("seta: cabeça larga") << Ferramenta::seta << L{{150, 380}, {350, 380}} << QPointF(338, 385)
                                            << cor << QPointF(320, 385);
        QTest::newRow("retângulo: borda") << Ferramenta::retangulo << L{{400, 150}, {480, 230}} << QPointF(400, 190)
                                          << cor << QPointF(440, 190);
        // The fill is expected to be white although the chosen colour is green. The point beside
        // it lies 5 points past the right edge at 480.
        QTest::newRow("retângulo cheio") << Ferramenta::retanguloCheio << L{{400, 250}, {480, 330}}
                                         << QPointF(440, 290) << QColor(Qt::white) << QPointF(485, 290);
    }
    void ferramentas()
    {
        QFETCH(Ferramenta, ferramenta);
        QFETCH(QList<QPointF>, arraste);
        QFETCH(QPointF, no);
        QFETCH(QColor, cor);
        QFETCH(QPointF, fora);
        Ajustes aj;
        aj.cor = QColor(20, 160, 60);
        Editor e(aj);
        e.selecionar(area, ferramenta);
        // Taken before the mark is drawn, as the reference both for the untouched point and for
        // the photo under the highlighter.
        const auto antes = e.v->resultado();
        e.d.arrastar(arraste);
        QCOMPARE(e.v->marcas.size(), 1);
        QVERIFY(!e.v->marcaAtual());
        const auto r = e.v->resultado();
        QVERIFY(r && antes);
        const QColor foto = pixelEm(*antes, area, no);
        // The highlighter lets the photo show through, so its colour depends on the pixel below
        // and is worked out from the earlier picture. That row is allowed a difference of 2; the
        // opaque ones must match exactly.
        const QColor esperada = cor.isValid() ? cor : sobre(Tema::amarelo, 110, foto);
        QVERIFY2(perto(pixelEm(*r, area, no), esperada, cor.isValid() ? 0 : 2),
                 qPrintable(pixelEm(*r, area, no).name() + QStringLiteral(" ≠ ") + esperada.name()));
        QCOMPARE(pixelEm(*r, area, fora), pixelEm(*antes, area, fora));
    }

    void espessuraDosAjustes_data()
    {
        QTest::addColumn<QString>("valor"); // esp.caneta in config.txt
        QTest::addColumn<qreal>("largura");
        QTest::newRow("10") << "10" << 10.0;
        QTest::newRow("2") << "2" << 2.0;
        QTest::newRow("-5: a menor") << "-5" << 1.0;
        // Still fits in a 64-bit integer, so the number is read as written and the limit of 40 is
        // what brings it down.
        QTest::newRow("enorme: a maior") << "9000000000000000000" << 40.0;
    }
    void espessuraDosAjustes()
    {
        QFETCH(QString, valor);
        QFETCH(qreal, largura);
        // The settings must be written before Ajustes::ler() reads them to build the editor.
        Guarda::config({{QStringLiteral("esp.caneta"), valor}, {QStringLiteral("cor"), QStringLiteral("0000FF")}});
        Editor e(Ajustes::ler());
        QCOMPARE(e.v->espessura(Ferramenta::caneta), largura);
        e.selecionar(QRectF(100, 100, 600, 400), Ferramenta::caneta);
        e.d.arrastar({QPointF(150, 300), QPointF(650, 300)});
        const auto r = e.v->resultado();
        const QColor azul(0, 0, 255);
        // Inside half the width the stroke is solid; a pixel beyond it is not touched.
        QCOMPARE(pixelEm(*r, e.v->sel(), QPointF(400, 300 + largura / 2 - 0.5)), azul);
        // With a width of 10 the stroke covers y from 295 to 305: 304.5 is blue and 305.5 is not.
        QVERIFY(pixelEm(*r, e.v->sel(), QPointF(400, 300 + largura / 2 + 0.5)) != azul);
        QCOMPARE(e.aj.espessuras[Ferramenta::caneta], valor.toLongLong()); // clamped at use only
    }

    void semMovimento_data()
    {
        QTest::addColumn<Ferramenta>("ferramenta");
        QTest::addColumn<QList<QPointF>>("arraste");
        QTest::addColumn<int>("marcas");
        using L = QList<QPointF>;
        QTest::newRow("clique de caneta: um ponto duplo") << Ferramenta::caneta << L{{200, 200}} << 1;
        QTest::newRow("clique de linha: nada") << Ferramenta::linha << L{{200, 200}} << 0;
        QTest::newRow("seta que volta ao ponto: nada") << Ferramenta::seta << L{{200, 200}, {250, 250}, {200, 200}} << 0;
        // Once the pointer has moved, a rectangle is kept even if it closes to nothing, unlike the
        // arrow above. Without a move, as in the next row, none is made.
        QTest::newRow("retângulo que volta ao ponto: tamanho zero") << Ferramenta::retangulo
                                                                    << L{{200, 200}, {250, 250}, {200, 200}} << 1;
        QTest::newRow("clique de retângulo: nada") << Ferramenta::retangulo << L{{200, 200}} << 0;
    }
    void semMovimento()
    {
        QFETCH(Ferramenta, ferramenta);
        QFETCH(QList<QPointF>, arraste);
        QFETCH(int, marcas);
        Editor e;
        e.selecionar(area, ferramenta);
        e.d.arrastar(arraste);
        QCOMPARE(e.v->marcas.size(), marcas);
        // Each mark brings exactly one undo step, and a gesture that leaves no mark must not leave
        // an empty step behind.
        QCOMPARE(e.v->desfazer.size(), marcas);
        if (ferramenta == Ferramenta::caneta) {
            const auto& t = std::get<Marcas::Traco>(e.v->marcas[0].marca);
            // The press puts in its point twice, so a click already has a segment of zero length,
            // which is drawn as a dot.
            QCOMPARE(t.pontos, (QList<QPointF>{{200, 200}, {200, 200}}));
            QCOMPARE(pixelEm(*e.v->resultado(), area, QPointF(200, 200)), e.aj.cor); // a dot
        }
    }

    void pontosPresosNaArea()
    {
        Editor e;
        e.selecionar(area, Ferramenta::caneta);
        e.d.arrastar({QPointF(300, 300), QPointF(700, 200), QPointF(50, 50)});
        const auto& t = std::get<Marcas::Traco>(e.v->marcas[0].marca);
        // The start appears twice, as with a click, and each later point is held to the area by
        // itself: (700, 200) becomes (500, 200) and (50, 50) becomes (100, 100).
        QCOMPARE(t.pontos, (QList<QPointF>{{300, 300}, {300, 300}, {500, 200}, {100, 100}}));
        QCOMPARE(e.v->marcas[0].clip, area);
    }

    void marcaGuardaSeuRecorte()
    {
        Editor e;
        e.selecionar(area, Ferramenta::linha);
        e.d.arrastar({QPointF(300, 250), QPointF(700, 250)}); // stops at the area's right edge
        e.v->escolher(Ferramenta::mover, false);
        // (500, 250) is the middle of the right edge, so this takes the side handle and resizes;
        // the area is not moved.
        e.d.arrastar({QPointF(500, 250), QPointF(800, 250)}); // the area grows to the right
        QCOMPARE(e.v->sel(), QRectF(100, 100, 700, 300));
        const auto r = e.v->resultado();
        QCOMPARE(pixelEm(*r, e.v->sel(), QPointF(490, 250)), e.aj.cor);
        // This point is inside the grown area but outside the one in force when the line was
        // drawn, so it must still show the bare photo.
        QCOMPARE(pixelEm(*r, e.v->sel(), QPointF(510, 250)), pixelEm(fotoDaTela(), QRectF(), QPointF(510, 250)));
    }

    void vivaDuranteOArraste()
    {
        Editor e;
        e.selecionar(area, Ferramenta::seta);
        e.d.pressionar(QPointF(200, 200));
        // The press alone gives no live mark; the first move creates it. It joins marcas only on
        // release.
        QVERIFY(!e.v->marcaAtual());
        e.d.mover(QPointF(300, 250));
        QVERIFY(e.v->marcaAtual());
        QCOMPARE(e.v->previaBorrar(), std::optional<QRectF>());
        // An arrow is held as a Linha with its seta flag set, so it is read through the same type
        // as a plain line.
        const auto& l = std::get<Marcas::Linha>(e.v->marcaAtual()->marca);
        QVERIFY(l.seta);
        QCOMPARE(l.b, QPointF(300, 250));
        QVERIFY(e.v->marcas.isEmpty());
        e.d.soltar(QPointF(300, 250));
        QCOMPARE(e.v->marcas.size(), 1);
    }

    void borrarFazMarcaEDesfazTira()
    {
        Editor e;
        e.selecionar(QRectF(100, 120, 800, 500), Ferramenta::borrar);
        const auto antes = e.d.foto();
        e.d.pressionar(QPointF(600, 420));
        // The press prepares the base picture and a non-zero seed used during the drag. The base
        // is dropped again on release.
        QVERIFY(e.v->baseBorrar());
        QVERIFY(e.v->sementeBorrar() != 0);
        e.d.mover(QPointF(700, 480));
        QCOMPARE(e.v->previaBorrar(), std::optional<QRectF>(QRectF(600, 420, 100, 60)));
        e.d.mover(QPointF(760, 520));
        QCOMPARE(e.v->previaBorrar(), std::optional<QRectF>(QRectF(600, 420, 160, 100)));
        e.d.soltar(QPointF(760, 520));
        QCOMPARE(e.v->previaBorrar(), std::optional<QRectF>());
        QVERIFY(!e.v->baseBorrar());
        QCOMPARE(e.v->marcas.size(), 1);
        QVERIFY(std::holds_alternative<Marcas::Mosaico>(e.v->marcas[0].marca));
        QVERIFY(e.d.foto() != antes);
        QVERIFY(e.teclar(6, QStringLiteral("z"), true));
        QVERIFY(e.v->marcas.isEmpty());
        // Undo must bring back the very same pixels, not merely empty the list of marks.
        QCOMPARE(e.d.foto(), antes);

        // The style is changed on an editor already in use, and the next mark must follow it. The
        // undo above emptied the list, so that mark is marcas[0].
        e.aj.borrar = EstiloBorrar::runas;
        e.d.arrastar({QPointF(600, 420), QPointF(700, 480)});
        QVERIFY(std::holds_alternative<Marcas::Runas>(e.v->marcas[0].marca));
        e.d.arrastar({QPointF(300, 300), QPointF(302, 400)}); // 2 wide: nothing
        QCOMPARE(e.v->marcas.size(), 1);
    }

    void tesoura_data()
    {
        QTest::addColumn<QPointF>("ate");
        QTest::addColumn<bool>("pedaco");
        // Both sides need at least 8: from (200, 200), a drag to (208, 208) is just enough, and
        // 207 leaves the width at 7.
        QTest::newRow("8 x 8 faz um pedaço") << QPointF(208, 208) << true;
        QTest::newRow("7 x 8 não") << QPointF(207, 208) << false;
    }
    void tesoura()
    {
        QFETCH(QPointF, ate);
        QFETCH(bool, pedaco);
        Editor e;
        e.selecionar(area, Ferramenta::recortar);
        const auto antes = e.d.foto();
        e.d.arrastar({QPointF(200, 200), ate});
        QCOMPARE(bool(e.v->recorteSel), pedaco);
        QCOMPARE(e.v->borrarRet(), QRectF());
        QCOMPARE(e.d.foto(), antes);
        // Releasing only selects the piece. The picture, the marks and the undo list stay as they
        // were until it is really cut.
        QVERIFY(e.v->marcas.isEmpty() && e.v->desfazer.isEmpty());
        if (pedaco) {
            QCOMPARE(e.v->recorteSel->origem, QRectF(QPointF(200, 200), ate));
            QCOMPARE(e.v->recorteSel->buraco, std::optional<QColor>(QColor(Qt::white)));
            QVERIFY(!e.v->recorteSel->img);
            e.teclar(6, QStringLiteral("z"), true); // undo drops the uncut piece only
            QVERIFY(!e.v->recorteSel);
        }
    }

    void moverTexto()
    {
        Editor e;
        e.selecionar(area);
        // The pointer is shared with the view, so the label's new position can be read through t
        // after the drag and again after the undo.
        auto t = std::make_shared<TextoObj>(TextoObj{QStringLiteral("Oi"), QPointF(200, 200), Qt::red, 20, {}});
        e.v->testeColocarTexto(t);
        const QPointF dentro = e.v->caixaDoTexto(*t).center();
        e.d.arrastar({dentro, dentro + QPointF(30, 40)});
        QCOMPARE(e.v->textoSel, t);
        QCOMPARE(t->pos, QPointF(230, 240));
        // The drag starts inside the area, but the label under the pointer takes it, so the area
        // must stay in place.
        QCOMPARE(e.v->sel(), area);
        QCOMPARE(e.v->desfazer.size(), 1);
        e.teclar(6, QStringLiteral("z"), true);
        QCOMPARE(t->pos, QPointF(200, 200));
        // A click elsewhere drops the label's selection; a click on it without moving pushes nothing.
        e.d.arrastar({dentro});
        // The undo used up the step from the move and put the label back under dentro. This click
        // therefore hits it again and, without any travel, adds no step.
        QCOMPARE(e.v->desfazer.size(), 0);
        e.d.arrastar({QPointF(400, 350)});
        QVERIFY(!e.v->textoSel);
    }

    void cliqueComCtrlNaoMudaNada()
    {
        Editor e;
        e.selecionar(area, Ferramenta::caneta);
        // Both presses open the context menu: looked at, not shown (a shown menu would wait for a user).
        int menus = 0;
        // The hook holds a reference to the local counter, so it is cleared below before the
        // counter goes out of scope.
        Menus::interceptar() = [&menus](QMenu&, QPoint) { ++menus; };
        QMouseEvent ctrl(QEvent::MouseButtonPress, QPointF(200, 200), QPointF(200, 200), QPointF(200, 200),
                         Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(e.v, &ctrl);
        // The first press falls inside the area with the pen chosen and this one outside it, so
        // neither a mark nor a new selection may begin.
        QMouseEvent direito(QEvent::MouseButtonPress, QPointF(900, 800), QPointF(900, 800), QPointF(900, 800),
                            Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(e.v, &direito);
        Menus::interceptar() = nullptr;
        QCOMPARE(menus, 2);
        QCOMPARE(e.v->arraste(), Arraste::nada);
        QCOMPARE(e.v->sel(), area);
        QVERIFY(e.v->marcas.isEmpty());
    }

    // Drawing repaints only around what changed: on a 5K screen a stroke stays smooth.
    void redesenhaSoOQueMuda()
    {
        Editor e;
        JanelaCaptura* j = e.controlador->janelas[0];
        j->show();
        QVERIFY(QTest::qWaitForWindowExposed(j));
        e.selecionar(QRectF(0, 0, 1440, 900), Ferramenta::caneta);
        // Lets the repaints caused by showing the window and selecting the whole screen finish
        // first. Recorded by Pinturas, they would be far over the limit checked below.
        QApplication::processEvents();
        Pinturas p(e.v);
        e.d.pressionar(QPointF(100, 100));
        for (int i = 1; i <= 20; ++i) {
            e.d.mover(QPointF(100 + 30 * i, 100 + 20 * i));
            // Delivers the pending repaint after each move. Otherwise Qt would merge the updates
            // of several moves into one larger rectangle.
            QApplication::sendPostedEvents();
        }
        // Asks for at least as many repaints as moves, and keeps the loop below from passing on an
        // empty list.
        QVERIFY(p.rets.size() >= 20);
        for (const QRect& r : std::as_const(p.rets)) // a 30 × 20 segment, grown by its width and 60
            QVERIFY2(r.width() <= 30 + 2 * 65 && r.height() <= 20 + 2 * 65, qPrintable(QString::number(r.width())));
        e.d.soltar(QPointF(700, 500));
        j->hide();
    }
};

// Supplies main() with the QApplication that the widgets need. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TstSelecao)
#include "tst_selecao.moc"
