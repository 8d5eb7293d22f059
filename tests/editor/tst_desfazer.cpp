// Undo, wheel sizing in bursts, and the hint bubble.
#include "tests/apoio/Editor.h"

#include "nucleo/Guarda.h"
#include "kit/Tema.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QWheelEvent>

namespace {
// Selection in view coordinates, reaching (700, 500). The drawing drags made in it stay inside,
// and its centre, (400, 300), is where rolar puts the pointer.
const QRectF area(100, 100, 600, 400);

// An aggregate with defaults, so a row names only the fields it needs: {{}, {0, 120}} is no
// pixels, 120 of angle, not inverted and no phase.
struct Roda {
    QPoint pixels;
    QPoint angulo;
    bool invertido = false;
    Qt::ScrollPhase fase = Qt::NoScrollPhase;
};

// sendEvent delivers before it returns, so the caller can check the result at once and the event
// can live on the stack.
void rolar(VistaCaptura* v, const Roda& r, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QPointF em(400, 300);
    QWheelEvent e(em, v->mapToGlobal(em), r.pixels, r.angulo, Qt::NoButton, mods, r.fase, r.invertido);
    QApplication::sendEvent(v, &e);
}
} // namespace

// The macro specialises a Qt template, so it has to stand at global scope, after the unnamed
// namespace closes. It serves the QList<Roda> column of rodinha_data.
Q_DECLARE_METATYPE(Roda)

class TstDesfazer : public QObject {
    Q_OBJECT
private slots:
    void desfazerVoltaAosMesmosBytes_data()
    {
        QTest::addColumn<Ferramenta>("ferramenta");
        // The rows stream L{...} because a bare brace list has no type to deduce, and the streamed
        // type must match the column's exactly.
        QTest::addColumn<QList<QPointF>>("arraste");
        using L = QList<QPointF>;
        QTest::newRow("caneta") << Ferramenta::caneta << L{{150, 150}, {300, 200}, {400, 150}};
        QTest::newRow("marca-texto") << Ferramenta::marcaTexto << L{{150, 250}, {500, 250}};
        QTest::newRow("linha") << Ferramenta::linha << L{{150, 150}, {600, 450}};
        QTest::newRow("seta") << Ferramenta::seta << L{{150, 450}, {600, 150}};
        QTest::newRow("retângulo") << Ferramenta::retangulo << L{{200, 200}, {400, 300}};
        QTest::newRow("retângulo cheio") << Ferramenta::retanguloCheio << L{{200, 200}, {400, 300}};
        QTest::newRow("borrar") << Ferramenta::borrar << L{{200, 200}, {400, 300}};
    }
    // Compares what is drawn before a mark with what is drawn after undoing it, for tools that go
    // through the same drag and the same key.
    void desfazerVoltaAosMesmosBytes()
    {
        QFETCH(Ferramenta, ferramenta);
        QFETCH(QList<QPointF>, arraste);
        Editor e;
        e.selecionar(area, Ferramenta::caneta);
        e.d.arrastar({QPointF(120, 400), QPointF(680, 480)}); // an earlier mark stays
        e.v->escolher(ferramenta, false);
        // Taken after the tool change, so the drag is the only difference between the two
        // pictures.
        const auto antes = e.d.foto();
        e.d.arrastar(arraste);
        const auto depois = e.d.foto();
        // Without the inequality, a drag that drew nothing would pass the undo check below.
        QVERIFY(antes && depois && *antes != *depois);
        QVERIFY(e.teclar(6, QStringLiteral("z"), true));
        QCOMPARE(e.d.foto(), antes);
        // The mark left is the first pen stroke: one undo takes away one mark.
        QCOMPARE(e.v->marcas.size(), 1);
    }

    void moverTextoDesfaz()
    {
        Editor e;
        e.selecionar(area);
        auto t = std::make_shared<TextoObj>(TextoObj{QStringLiteral("Oi"), QPointF(200, 200), Qt::red, 20, {}});
        e.v->testeColocarTexto(t);
        const auto antes = e.d.foto();
        // Presses 10 points right of and below the label's position, to grab the label, and moves
        // it by (90, 140).
        e.d.arrastar({QPointF(210, 210), QPointF(300, 350)});
        QVERIFY(e.d.foto() != antes);
        e.teclar(6, QStringLiteral("z"), true);
        QCOMPARE(e.d.foto(), antes);
    }

    void limiteDeSessenta()
    {
        Editor e;
        QList<int> rodou;
        // Pushes 0 to 60, one more than fits. The index is captured by value, so an entry reports
        // its own number when it runs.
        for (int i = 0; i < 61; ++i)
            e.v->empilhar([&rodou, i] { rodou.append(i); });
        QCOMPARE(e.v->desfazer.size(), 60);
        // Undo runs the newest first: 60 down to 1. The 61st call finds the list empty and must do
        // nothing.
        for (int i = 0; i < 61; ++i)
            e.v->desfazerUltimo();
        QCOMPARE(rodou.size(), 60);
        QCOMPARE(rodou.first(), 60);
        QCOMPARE(rodou.last(), 1); // the first push was dropped
        QVERIFY(e.v->desfazer.isEmpty());
    }

    void entradaSemVistaNaoFazNada()
    {
        Editor e;
        e.selecionar(area, Ferramenta::caneta);
        e.d.arrastar({QPointF(150, 150), QPointF(300, 300)});
        // A copy, since the view's own list goes away with the view. The test passes if calling
        // the copy afterwards does not touch the deleted view.
        const auto entrada = e.v->desfazer.last();
        delete e.v.data();
        entrada();
    }

    void pedacoSoEscolhidoSaiPrimeiro()
    {
        Editor e;
        e.selecionar(area, Ferramenta::linha);
        e.d.arrastar({QPointF(150, 150), QPointF(300, 300)});
        // Two things can now be undone, the line and the piece picked with this tool. The first
        // undo lets go of the piece and keeps the line; the second removes the line.
        e.v->escolher(Ferramenta::recortar, false);
        e.d.arrastar({QPointF(400, 300), QPointF(500, 400)});
        QVERIFY(e.v->recorteSel);
        e.teclar(6, QStringLiteral("z"), true);
        QVERIFY(!e.v->recorteSel);
        QCOMPARE(e.v->marcas.size(), 1);
        e.teclar(6, QStringLiteral("z"), true);
        QVERIFY(e.v->marcas.isEmpty());
    }

    // ---- the wheel: one notch (120) or 12 pixels a step; fractions wait for the next event

    void rodinha_data()
    {
        QTest::addColumn<QList<Roda>>("eventos");
        QTest::addColumn<qint64>("espessura"); // the pen's, from 4
        // The part of a step left over after the last event, with 0.5 standing for half a notch or
        // 6 pixels.
        QTest::addColumn<qreal>("sobra");
        using R = QList<Roda>;
        QTest::newRow("um dente") << R{{{}, {0, 120}}} << qint64(5) << 0.0;
        QTest::newRow("dois dentes") << R{{{}, {0, 240}}} << qint64(6) << 0.0;
        // 60 / 120 is half a step: the width stays at 4 and the half is kept. The next row adds a
        // second half and reaches 5.
        QTest::newRow("meio dente fica para o próximo") << R{{{}, {0, 60}}} << qint64(4) << 0.5;
        QTest::newRow("dois meios dentes") << R{{{}, {0, 60}}, {{}, {0, 60}}} << qint64(5) << 0.0;
        QTest::newRow("para baixo afina") << R{{{}, {0, -240}}} << qint64(2) << 0.0;
        // Pixels win over the angle when both come: 30 / 12 = 2.5, so 4 + 2 = 6 with 0.5 left. The
        // angle would have given 360 / 120 = 3 steps and a width of 7.
        QTest::newRow("30 pixels: dois passos e meio") << R{{{0, 30}, {0, 360}}} << qint64(6) << 0.5;
        // 2.5 steps and then 0.5 make 3 whole ones, so 4 + 3 = 7 and nothing is left.
        QTest::newRow("30 e depois 6 pixels") << R{{{0, 30}, {}}, {{0, 6}, {}}} << qint64(7) << 0.0;
        // The inverted flag flips the sign, so a positive notch thins the pen from 4 to 3.
        QTest::newRow("invertido") << R{{{}, {0, 120}, true}} << qint64(3) << 0.0;
        // Counted, these 120 pixels would be 10 steps. Momentum events change neither the width
        // nor the leftover.
        QTest::newRow("inércia não conta") << R{{{0, 120}, {}, false, Qt::ScrollMomentum}} << qint64(4) << 0.0;
        QTest::newRow("só horizontal") << R{{{}, {120, 0}}} << qint64(4) << 0.0;
        // Ten steps down from 4 would give -6; the width stops at 1. The next row goes 100 steps
        // up and stops at 40.
        QTest::newRow("presa em 1") << R{{{}, {0, -1200}}} << qint64(1) << 0.0;
        QTest::newRow("presa em 40") << R{{{}, {0, 120 * 100}}} << qint64(40) << 0.0;
    }
    void rodinha()
    {
        QFETCH(QList<Roda>, eventos);
        QFETCH(qint64, espessura);
        QFETCH(qreal, sobra);
        Editor e;
        e.selecionar(area, Ferramenta::caneta);
        for (const Roda& r : std::as_const(eventos))
            rolar(e.v, r);
        QCOMPARE(e.aj.espessuras[Ferramenta::caneta], espessura);
        QCOMPARE(e.v->rolagem(), sobra);
        QVERIFY(e.v->desfazer.isEmpty()); // widths leave no undo entry
    }

    // With no area selected yet the wheel must change nothing, not even the leftover, or a later
    // event would start from a stray fraction.
    void rodinhaSoEditando()
    {
        Editor e;
        e.v->escolher(Ferramenta::caneta, false);
        rolar(e.v, {{}, {0, 120}});
        QCOMPARE(e.aj.espessuras[Ferramenta::caneta], 4);
        QCOMPARE(e.v->rolagem(), 0.0);
        e.selecionar(area, Ferramenta::caneta);
        rolar(e.v, {{}, {0, 120}}, Qt::ControlModifier); // Ctrl zooms only pinned prints
        QCOMPARE(e.aj.espessuras[Ferramenta::caneta], 5);
    }

    void tamanhos_data()
    {
        QTest::addColumn<Ferramenta>("ferramenta");
        QTest::addColumn<qint64>("inicial"); // -1: the default
        QTest::addColumn<qint64>("passos");
        QTest::addColumn<qint64>("final");   // -1: no entry
        QTest::addColumn<QString>("dica");   // empty: none
        QTest::addColumn<qreal>("bola");
        // The marker starts at 18, so one step of 2 gives 20.
        QTest::newRow("marca-texto anda de 2") << Ferramenta::marcaTexto << qint64(-1) << qint64(1) << qint64(20)
                                               << "20 px" << 20.0;
        // 78 + 5 * 2 = 88, held at 80.
        QTest::newRow("marca-texto para em 80") << Ferramenta::marcaTexto << qint64(78) << qint64(5) << qint64(80)
                                                << "80 px" << 80.0;
        // 18 - 50 * 2 = -82, held at 4.
        QTest::newRow("marca-texto para em 4") << Ferramenta::marcaTexto << qint64(-1) << qint64(-50) << qint64(4)
                                               << "4 px" << 4.0;
        QTest::newRow("linha +3") << Ferramenta::linha << qint64(-1) << qint64(3) << qint64(7) << "7 px" << 7.0;
        // The width cannot grow, yet the hint still appears, telling the user the size in force.
        QTest::newRow("caneta no limite ainda mostra") << Ferramenta::caneta << qint64(40) << qint64(1) << qint64(40)
                                                       << "40 px" << 40.0;
        // A tool without a width gets neither an entry in the settings nor a hint.
        QTest::newRow("retângulo cheio sem espessura") << Ferramenta::retanguloCheio << qint64(-1) << qint64(1)
                                                       << qint64(-1) << "" << 0.0;
        QTest::newRow("borrar sem espessura") << Ferramenta::borrar << qint64(-1) << qint64(1) << qint64(-1) << ""
                                              << 0.0;
        // The stored value is brought into range before the step: -5 becomes 1, then 2. Stepping
        // first would give -4 and end at 1.
        QTest::newRow("caneta fora da faixa no arquivo") << Ferramenta::caneta << qint64(-5) << qint64(1)
                                                         << qint64(2) << "2 px" << 2.0;
        // Same order at the other end: the stored value becomes 40 first, and one step down gives
        // 39.
        QTest::newRow("caneta enorme no arquivo") << Ferramenta::caneta << qint64(9000000000000000000)
                                                  << qint64(-1) << qint64(39) << "39 px" << 39.0;
        QTest::newRow("passos enormes") << Ferramenta::caneta << qint64(-1) << qint64(9000000000000000000)
                                        << qint64(40) << "40 px" << 40.0;
    }
    void tamanhos()
    {
        QFETCH(Ferramenta, ferramenta);
        QFETCH(qint64, inicial);
        QFETCH(qint64, passos);
        QFETCH(qint64, final);
        QFETCH(QString, dica);
        QFETCH(qreal, bola);
        Editor e;
        // For -1 the map is left without an entry, so the tool falls back on its default width.
        if (inicial != -1)
            e.aj.espessuras[ferramenta] = inicial;
        e.selecionar(area, ferramenta);
        e.v->mudarTamanho(passos, QPointF(500, 300));
        // value() reads without inserting, so a tool that has no entry still shows as -1.
        QCOMPARE(e.aj.espessuras.value(ferramenta, -1), final);
        QCOMPARE(e.v->dicaTamanho().has_value(), !dica.isEmpty());
        if (e.v->dicaTamanho()) {
            QCOMPARE(e.v->dicaTamanho()->texto, dica);
            QCOMPARE(e.v->dicaTamanho()->bola, bola);
            QCOMPARE(e.v->dicaTamanho()->ponto, QPointF(500, 300));
            QVERIFY(e.v->relogioDica().isActive());
            // Called directly in place of waiting for the timer, which was just seen running.
            e.v->fimDaDica();
            QVERIFY(!e.v->dicaTamanho());
        }
    }

    void tamanhoDaLetra_data()
    {
        QTest::addColumn<QString>("fonte"); // in config.txt
        QTest::addColumn<qint64>("passos");
        QTest::addColumn<QString>("dica");
        // A step is 2 here as well: 20 + 2 = 22. The following rows stop at 120 (118 + 10) and at
        // 8 (10 - 10).
        QTest::newRow("20 + 1") << "20" << qint64(1) << "letra 22";
        QTest::newRow("para em 120") << "118" << qint64(5) << "letra 120";
        QTest::newRow("para em 8") << "10" << qint64(-5) << "letra 8";
        QTest::newRow("enorme no arquivo") << "9000000000000000000" << qint64(1) << "letra 120";
        // Zero steps still show a hint, and the size in it is already within range.
        QTest::newRow("negativa no arquivo") << "-7" << qint64(0) << "letra 8";
    }
    void tamanhoDaLetra()
    {
        QFETCH(QString, fonte);
        QFETCH(qint64, passos);
        QFETCH(QString, dica);
        // Must be written before Ajustes::ler() runs on the next line, since the editor gets the
        // settings read there.
        Guarda::config({{QStringLiteral("fonte"), fonte}});
        Editor e(Ajustes::ler());
        e.selecionar(area, Ferramenta::texto);
        e.v->mudarTamanho(passos, QPointF(10, 10));
        QCOMPARE(e.v->dicaTamanho()->texto, dica);
        // Letters have no dot, only the text.
        QCOMPARE(e.v->dicaTamanho()->bola, 0.0);
        // No label is selected, so there is no object whose change could be undone.
        QVERIFY(e.v->desfazer.isEmpty());
    }

    void espessuraNoMeioDoTraco()
    {
        Editor e;
        e.selecionar(area, Ferramenta::caneta);
        e.d.pressionar(QPointF(200, 200));
        e.d.mover(QPointF(300, 250));
        // 4 + 3 = 7 reaches the stroke still being drawn, and the release must keep it.
        e.v->mudarTamanho(3, QPointF(300, 250));
        QCOMPARE(std::get<Marcas::Traco>(e.v->marcaAtual()->marca).esp, 7.0);
        e.d.soltar(QPointF(300, 250));
        QCOMPARE(std::get<Marcas::Traco>(e.v->marcas[0].marca).esp, 7.0);

        e.v->escolher(Ferramenta::retangulo, false);
        e.d.pressionar(QPointF(200, 200));
        e.d.mover(QPointF(300, 250));
        // The rectangle has its own width: 4 - 2 = 2, where starting from the pen's 7 would give
        // 5. The corners must stay where the drag put them.
        e.v->mudarTamanho(-2, QPointF(300, 250));
        QCOMPARE(std::get<Marcas::Retangulo>(e.v->marcaAtual()->marca).esp, 2.0);
        QCOMPARE(std::get<Marcas::Retangulo>(e.v->marcaAtual()->marca).r, QRectF(200, 200, 100, 50));
        e.d.soltar(QPointF(300, 250));
    }

    // ---- bursts on a selected label

    void rajadas()
    {
        Editor e;
        e.selecionar(area);
        auto a = std::make_shared<TextoObj>(TextoObj{QStringLiteral("A"), QPointF(200, 200), Qt::red, 20, {}});
        auto b = std::make_shared<TextoObj>(TextoObj{QStringLiteral("B"), QPointF(400, 300), Qt::red, 20, {}});
        e.v->testeColocarTexto(a);
        e.v->testeColocarTexto(b);
        e.v->testeSelecionarTexto(a);

        // Five steps of 2 take the label from 20 to 30. They share one entry, so a single undo
        // goes back to 20 and not to 28.
        for (int i = 0; i < 5; ++i)
            e.v->mudarTamanho(1, QPointF());
        QCOMPARE(a->tam, 30);
        QCOMPARE(e.v->desfazer.size(), 1); // one burst, one entry
        QVERIFY(!e.v->dicaTamanho());
        e.v->desfazerUltimo();
        QCOMPARE(a->tam, 20);

        e.v->fimDaRajada();
        // Starts from an empty list: 20 to 22 is one entry and, after the burst ends, 22 to 24 is
        // another, undone one at a time.
        e.v->mudarTamanho(1, QPointF());
        e.v->fimDaRajada(); // a pause of 0.8 s
        e.v->mudarTamanho(1, QPointF());
        QCOMPARE(e.v->desfazer.size(), 2);
        e.v->desfazerUltimo();
        QCOMPARE(a->tam, 22);
        e.v->desfazerUltimo();
        QCOMPARE(a->tam, 20);

        e.v->fimDaRajada();
        // The order is a, b, a, b. A burst belongs to one object, so changing the object starts a
        // new entry even without a pause.
        for (int i = 0; i < 4; ++i) { // alternating objects: an entry each
            e.v->testeSelecionarTexto(i % 2 ? b : a);
            e.v->mudarTamanho(1, QPointF());
        }
        QCOMPARE(e.v->desfazer.size(), 4);

        e.v->fimDaRajada();
        const qsizetype entradas = e.v->desfazer.size();
        // Set directly, which adds no entry. Two steps would then give 122, held at 120, and push
        // the one entry counted at the end.
        a->tam = 118;
        e.v->testeSelecionarTexto(a);
        e.v->mudarTamanho(2, QPointF());
        QCOMPARE(a->tam, 120);
        // Ends the burst first: inside it, the next step would push no entry anyway and the last
        // check would prove nothing.
        e.v->fimDaRajada();
        e.v->mudarTamanho(1, QPointF());
        QCOMPARE(a->tam, 120);
        QCOMPARE(e.v->desfazer.size(), entradas + 1); // the step that changed nothing pushed nothing
    }

    void rajadaAcabaSozinha()
    {
        Editor e;
        auto t = std::make_shared<int>(0);
        // True means a burst has begun and the caller should push an entry; false means the same
        // object's burst is still running. The pointer only identifies the object, so a plain int
        // will do.
        QVERIFY(e.v->novaRajada(t));
        QVERIFY(e.v->rajada().isActive());
        QVERIFY(!e.v->novaRajada(t));
        // This wait runs the event loop, without which the timer could not fire.
        QTRY_VERIFY_WITH_TIMEOUT(!e.v->rajada().isActive(), 2000); // the real timer, 0.8 s
        QVERIFY(e.v->novaRajada(t));
    }

    // ---- the hint bubble

    void bolhaDaDica_data()
    {
        QTest::addColumn<QPointF>("ponto");
        QTest::addColumn<QPointF>("dentro"); // in the bubble's padding, 3 from its edge, at mid height
        // The bubble starts 18 points from the pointer, 21 with the 3 of padding, and its middle
        // lies 30 below. The next rows mirror that: 1430 - 21 = 1409 across and 890 - 30 = 860 up.
        QTest::newRow("embaixo à direita") << QPointF(400, 300) << QPointF(421, 330);
        QTest::newRow("perto da borda direita: à esquerda") << QPointF(1430, 300) << QPointF(1409, 330);
        QTest::newRow("perto do fundo: acima") << QPointF(400, 890) << QPointF(421, 860);
    }
    void bolhaDaDica()
    {
        QFETCH(QPointF, ponto);
        QFETCH(QPointF, dentro);
        Editor e;
        e.aj.cor = QColor(Qt::black);
        e.selecionar(QRectF(0, 0, 1440, 900), Ferramenta::caneta);
        // The screen without the bubble: the colour under its translucent fill is read from here,
        // and the last check compares against it.
        const QImage sem = e.controlador->janelas[0]->grab().toImage();
        e.v->mudarTamanho(6, ponto); // "10 px", dot 10
        const QImage tela = e.controlador->janelas[0]->grab().toImage();
        // The grabbed image has two pixels to a point, so (421, 330) is read at (842, 660).
        const QPoint p = (dentro * 2).toPoint();
        const QColor fundo = sobre(Tema::noite, int(std::lround(0.9 * 255)), QColor(sem.pixel(p))); // alpha 0.9
        QVERIFY2(perto(QColor(tela.pixel(p)), fundo, 3), qPrintable(QColor(tela.pixel(p)).name()));
        // A black pen shows its dot in lilac, somewhere in the bubble.
        bool lilas = false;
        // In image pixels, 200 to either side and 40 up and down. Clipped to the image, because
        // near the right edge it would run past it and pixel() needs valid coordinates.
        const QRect perto200 = QRect(p - QPoint(200, 40), QSize(400, 80)).intersected(tela.rect());
        for (int x = perto200.left(); x <= perto200.right() && !lilas; ++x)
            for (int y = perto200.top(); y <= perto200.bottom() && !lilas; ++y)
                lilas = perto(QColor(tela.pixel(x, y)), Tema::lilas, 4);
        QVERIFY(lilas);
        e.v->fimDaDica();
        // Once the hint ends, nothing of it may stay painted.
        QCOMPARE(e.controlador->janelas[0]->grab().toImage(), sem);
    }

    // The toolbar and the caption field lie over the view: a bubble under them would be hidden. It goes
    // to another corner around the pointer, or above or below them, always inside the screen.
    void dicaForaDaBarra_data()
    {
        QTest::addColumn<QRectF>("sel");
        QTest::addColumn<bool>("legenda");
        QTest::addColumn<QPointF>("junto"); // the pointer, from the toolbar's top-left corner
        // The second area ends at y = 896, leaving no room below it for the toolbar, which then
        // lies inside the area.
        const QRectF meio(200, 100, 800, 400), fundo(200, 100, 800, 796);
        QTest::newRow("logo acima da barra") << meio << false << QPointF(100, -10);
        QTest::newRow("à esquerda da barra") << meio << false << QPointF(-30, 10);
        QTest::newRow("sobre a barra") << meio << false << QPointF(300, 20);
        QTest::newRow("acima da barra, com legenda") << meio << true << QPointF(300, -10);
        QTest::newRow("entre a barra e a legenda") << meio << true << QPointF(300, 44);
        QTest::newRow("barra no fundo da tela, dentro da área") << fundo << false << QPointF(100, -10);
        QTest::newRow("barra no fundo, perto da borda direita") << fundo << true << QPointF(650, -5);
    }
    void dicaForaDaBarra()
    {
        QFETCH(QRectF, sel);
        QFETCH(bool, legenda);
        QFETCH(QPointF, junto);
        Editor e;
        e.aj.legenda = legenda;
        e.selecionar(sel, Ferramenta::caneta);
        e.v->cbLegenda->setChecked(legenda);
        // Lays the toolbar and caption field out now, since their positions are read below.
        e.v->posicionarBarra();
        // With the toolbar or the expected caption field hidden, the overlap checks further down
        // would mean nothing.
        QVERIFY(!e.v->barra->isHidden());
        QCOMPARE(!e.v->caixaLegenda->isHidden(), legenda);
        const QImage sem = e.controlador->janelas[0]->grab().toImage();
        // Measured from where the toolbar really is, so a row keeps its meaning wherever the
        // layout puts it.
        const QPointF ponto = QPointF(e.v->barra->pos()) + junto;
        e.v->mudarTamanho(6, ponto);
        const auto lugar = e.v->lugarDaDica();
        QVERIFY(lugar);
        QVERIFY(!lugar->intersects(QRectF(e.v->barra->geometry())));
        if (legenda)
            QVERIFY(!lugar->intersects(QRectF(e.v->caixaLegenda->geometry())));
        // Inside the view, with at least 4 points free on all sides.
        QVERIFY(QRectF(e.v->rect()).adjusted(4, 4, -4, -4).contains(*lugar));
        // It shows: its fill at its padding, 3 points in from its left edge.
        const QImage tela = e.controlador->janelas[0]->grab().toImage();
        const QPoint p = (QPointF(lugar->left() + 3, lugar->center().y()) * 2).toPoint();
        const QColor fundo = sobre(Tema::noite, int(std::lround(0.9 * 255)), QColor(sem.pixel(p)));
        // The geometry alone does not prove the bubble is visible; a widget over it would show a
        // different colour here.
        QVERIFY2(perto(QColor(tela.pixel(p)), fundo, 3), qPrintable(QColor(tela.pixel(p)).name()));
    }
};

// Grabbing widgets and sending them events needs the QApplication that this main creates.
QTEST_MAIN(TstDesfazer)
#include "tst_desfazer.moc"
