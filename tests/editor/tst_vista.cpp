// The editor view's model and rendering, its session, result and keys.
#include "tests/apoio/Editor.h"
#include "tests/apoio/X11.h"
#include "platform/CapturaX11.h"
#include "scrambler/Embaralhar.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QCoro/QCoroTask>
#include <QPainter>

// Drives the capture view with simulated drags and keys and checks its selection, its rendered
// pixels and how its session ends. Tests build a fresh Editor or controller, so no selection or
// mark carries over; through the Editor they reach the view as v, the input driver as d, the
// settings as aj and the recorded finishes as fins. Selections are given in points and images in
// device pixels, twice as many each way. A finish goes from the view to the controller, which
// drops its windows and views and then reports once, or hands the view to aoFixar. Tests that need
// a second screen skip themselves when there is only one.
class TstVista : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The expected pixel sizes and crop positions below are written for a ratio of 2. Qt Test
        // runs no test function when initTestCase fails, so a wrong screen setup shows up here
        // once and not as many puzzling pixel differences.
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
        // QImage::save does not create missing folders, so the snapshot folder has to exist before
        // any test writes into it.
        QDir().mkpath(QStringLiteral(RETRATITO_EDITOR_SAIDA));
    }

    // ---- the rendered region

    void tamanhoDoResultado_data()
    {
        QTest::addColumn<QRectF>("sel");
        QTest::addColumn<QSize>("pixels"); // empty: nothing
        // Each side is doubled and then rounded by itself: 100.25 gives 200.5 and so 201, while 50
        // gives exactly 100.
        QTest::newRow("100.25 x 50 em 2x") << QRectF(10, 20, 100.25, 50) << QSize(201, 100);
        // Both sides land on a half, 201.5 and 1.5, and both go up, to 202 and 2. Rounding halves
        // to even would give the same here, but truncating would not.
        QTest::newRow("meio ponto arredonda para longe do zero") << QRectF(0, 0, 100.75, 0.75) << QSize(202, 2);
        // 0.2 points make 0.4 pixels, which rounds to 0. A side without pixels means no image at
        // all, not an image one pixel wide.
        QTest::newRow("0.2 de largura: nada") << QRectF(10, 10, 0.2, 40) << QSize();
        QTest::newRow("altura 0: nada") << QRectF(10, 10, 40, 0) << QSize();
        QTest::newRow("tela inteira") << QRectF(0, 0, 1440, 900) << QSize(2880, 1800);
    }
    void tamanhoDoResultado()
    {
        QFETCH(QRectF, sel);
        QFETCH(QSize, pixels);
        Editor e;
        // Sets the selection directly, so sizes that a drag could not produce can be tried. The
        // second argument is what lets resultado() deliver: the same rectangle with false, further
        // down, yields nothing.
        e.v->testeSelecao(sel, true);
        const auto r = e.v->resultado();
        QCOMPARE(r.has_value(), !pixels.isEmpty());
        if (r) {
            QCOMPARE(r->size(), pixels);
            QCOMPARE(r->format(), QImage::Format_RGB32);
            QCOMPARE(r->colorSpace(), QColorSpace(QColorSpace::SRgb));
        }
        e.v->testeSelecao(sel, false);
        QVERIFY(!e.v->resultado());
    }

    void semMarcasEhORecorteExato_data()
    {
        QTest::addColumn<QRectF>("sel");
        QTest::newRow("arrastada") << QRectF(100, 120, 800, 500);
        QTest::newRow("canto") << QRectF(0, 0, 37, 23);
        // This one ends exactly at the right and bottom edges of the screen, 1000 + 440 = 1440 and
        // 851 + 49 = 900, so a crop that is off by one would reach past the photo.
        QTest::newRow("borda de baixo") << QRectF(1000, 851, 440, 49);
    }
    void semMarcasEhORecorteExato()
    {
        QFETCH(QRectF, sel);
        Editor e;
        e.d.arrastar({sel.topLeft(), sel.bottomRight()});
        QCOMPARE(e.v->sel(), sel);
        const auto r = e.v->resultado();
        QVERIFY(r);
        // The selection is scaled to pixels before cropping: 37 x 23 points at the origin become
        // the 74 x 46 pixels at the photo's corner. Both images are then brought to one format,
        // since QImage equality also looks at the format.
        const QImage esperado = fotoDaTela().copy(QRect((sel.topLeft() * 2).toPoint(), (sel.size() * 2).toSize()));
        QCOMPARE(r->convertToFormat(QImage::Format_RGB32), esperado.convertToFormat(QImage::Format_RGB32));
    }

    void textosSoComTextos()
    {
        Editor e;
        e.selecionar(QRectF(100, 100, 400, 200));
        auto t = std::make_shared<TextoObj>(TextoObj{QStringLiteral("Olá"), QPointF(150, 150), Qt::red, 20, {}});
        e.v->testeColocarTexto(t);
        // The flag decides whether texts are painted into the context image. Without them it has
        // to equal the bare photo, whose crop is the selection doubled: (100, 100, 400, 200)
        // becomes (200, 200, 800, 400).
        const auto sem = e.v->contexto(e.v->sel(), false);
        const auto com = e.v->contexto(e.v->sel(), true);
        QVERIFY(sem && com);
        QCOMPARE(*sem, fotoDaTela().copy(200, 200, 800, 400).convertToFormat(QImage::Format_RGB32));
        QVERIFY(*com != *sem);
    }

    void contornoDoTexto_data()
    {
        QTest::addColumn<QColor>("cor");
        QTest::addColumn<bool>("contornoEscuro");
        QTest::newRow("branco: contorno preto") << QColor(Qt::white) << true;
        // Pure yellow has HSL lightness (255 + 0) / 2 / 255 = 0.5 and still gets the light
        // outline. Together with the white row this puts the switch to a dark outline somewhere
        // above 0.5.
        QTest::newRow("amarelo puro (clareza 0.5): contorno branco") << QColor(255, 255, 0) << false;
        QTest::newRow("preto: contorno branco") << QColor(Qt::black) << false;
    }
    void contornoDoTexto()
    {
        QFETCH(QColor, cor);
        QFETCH(bool, contornoEscuro);
        Editor e;
        QImage img(400, 100, QImage::Format_RGB32);
        // Mid grey lies between the two limits used in the count, 40 and 215, so the untouched
        // background counts neither as dark nor as light.
        img.fill(QColor(128, 128, 128));
        QPainter p(&img);
        const TextoObj t{QStringLiteral("IIII"), QPointF(10, 10), cor, 40, {}};
        e.v->pintarTexto(t, p);
        p.end();
        int escuros = 0, claros = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const int l = qGray(img.pixel(x, y));
                escuros += l < 40 && cor != Qt::black;
                // The letters themselves must not pass for their outline. Yellow has a qGray of
                // 215 and just misses the limit, and the comparison with the text colour leaves
                // out its solid fill as well.
                claros += l > 215 && cor != Qt::white && QColor(img.pixel(x, y)) != cor;
            }
        if (contornoEscuro)
            QVERIFY(escuros > 50);
        else
            QVERIFY(claros > 50);
    }

    void fundoDoTextoSemContorno()
    {
        Editor e;
        QImage img(400, 120, QImage::Format_RGB32);
        img.fill(QColor(128, 128, 128));
        QPainter p(&img);
        const TextoObj t{QStringLiteral("Xy"), QPointF(30, 30), Qt::white, 20, QColor(0, 0, 255)};
        e.v->pintarTexto(t, p);
        p.end();
        const QRectF caixa = e.v->caixaDoTexto(t);
        // pad max(4, 20/3): the left pad area is the background colour
        QCOMPARE(QColor(img.pixel(int(caixa.left() - 3), int(caixa.center().y()))), QColor(0, 0, 255));
        // The padding is 20/3, about 6.7 wide. Three pixels left of the text box is therefore
        // inside the background and eight pixels is already past it, where the grey must be
        // intact.
        QCOMPARE(QColor(img.pixel(int(caixa.left() - 8), int(caixa.center().y()))), QColor(128, 128, 128));
    }

    void alcas_data()
    {
        QTest::addColumn<QRectF>("sel");
        QTest::addColumn<int>("quantas");
        QTest::newRow("27 x 27: cantos") << QRectF(10, 10, 27, 27) << 4;
        // The top and bottom handles depend on the width alone and the left and right ones on the
        // height alone, each pair appearing from 28 points on. The four corners are there at any
        // of these sizes.
        QTest::newRow("28 x 27: mais n e s") << QRectF(10, 10, 28, 27) << 6;
        QTest::newRow("27 x 28: mais l e o") << QRectF(10, 10, 27, 28) << 6;
        QTest::newRow("grande: oito") << QRectF(10, 10, 101, 51) << 8;
    }
    void alcas()
    {
        QFETCH(QRectF, sel);
        QFETCH(int, quantas);
        Editor e;
        e.v->testeSelecao(sel, false);
        const auto a = e.v->alcas();
        // The list has a fixed order that the indexes below rely on: corners first, with the top
        // left at 0 and the bottom right at 2, then the side handles, with the top one at 4. Each
        // handle is a 9 point square centred on its point, hence the 4.5.
        QCOMPARE(a.size(), quantas);
        QCOMPARE(a[0].first, Alca::no);
        QCOMPARE(a[0].second, QRectF(sel.left() - 4.5, sel.top() - 4.5, 9, 9));
        QCOMPARE(a[2].first, Alca::se);
        QCOMPARE(a[2].second.center(), sel.bottomRight());
        if (quantas == 8)
            QCOMPARE(a[4].second.center(), QPointF(std::round(sel.center().x()), sel.top())); // 60.5 → 61
    }

    void setaCurtaEVazia()
    {
        Editor e;
        e.selecionar(QRectF(100, 100, 400, 300));
        const QColor azul(0, 0, 255);
        // 10 long, width 4: the head is the whole arrow; its base is 16 wide at the start.
        e.v->adicionar({Marcas::Linha{QPointF(200, 200), QPointF(210, 200), azul, 4, true}, e.v->sel()});
        // Start and end coincide, so the arrow has no direction to build a head from. It must
        // still leave a dot: with width 4 the cap has radius 2, which covers (300, 300) but not
        // (303, 300).
        e.v->adicionar({Marcas::Linha{QPointF(300, 300), QPointF(300, 300), azul, 4, true}, e.v->sel()});
        const auto r = e.v->resultado();
        QVERIFY(r);
        // The head narrows from a half width of 8 at its base to 0 at the tip, 10 points on. Half
        // a point along it is still about 7.6 to each side, so a point 6.5 off the axis is inside.
        QCOMPARE(pixelEm(*r, e.v->sel(), QPointF(200.5, 206.5)), azul); // base corner area of the head
        QCOMPARE(pixelEm(*r, e.v->sel(), QPointF(300, 300)), azul);     // a zero arrow is the round cap
        QVERIFY(pixelEm(*r, e.v->sel(), QPointF(303, 300)) != azul);
    }

    void retanguloGrossoMetadeFora()
    {
        Editor e;
        e.selecionar(QRectF(100, 100, 400, 300));
        const QColor verde(0, 200, 0);
        // A stroke of 10 is centred on the rectangle's edge, so the left side at x = 200 covers
        // 195 to 205. The probes sit just inside and just outside both limits.
        e.v->adicionar({Marcas::Retangulo{QRectF(200, 200, 100, 50), verde, 10, false}, e.v->sel()});
        const auto r = e.v->resultado();
        QCOMPARE(pixelEm(*r, e.v->sel(), QPointF(195.5, 225)), verde); // 5 outside
        QCOMPARE(pixelEm(*r, e.v->sel(), QPointF(204.5, 225)), verde); // 5 inside
        QVERIFY(pixelEm(*r, e.v->sel(), QPointF(206, 225)) != verde);
        QVERIFY(pixelEm(*r, e.v->sel(), QPointF(194, 225)) != verde);
        // The point lies 4.8 from the corner (200, 200) along both axes, which is about 6.8 away
        // diagonally. That is beyond the 5 of a round join but would be covered by a square one.
        QVERIFY(pixelEm(*r, e.v->sel(), QPointF(195.2, 195.2)) != verde); // rounded outer corner
    }

    // A repaint of a small area cuts long strokes down to it first: it must paint what a full paint does.
    void pinturaParcialIgualATotal_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::newRow("meio da seta longa") << QRect(700, 430, 60, 60);
        QTest::newRow("canto do retângulo grande") << QRect(180, 130, 50, 50);
        QTest::newRow("lado do retângulo grande") << QRect(600, 860, 80, 30);
        // The path below crosses itself at (300, 300) with a half transparent colour. Were the
        // stroke cut into pieces that are painted one by one, the crossing would blend twice and
        // come out darker than in the full paint.
        QTest::newRow("marca-texto que se cruza") << QRect(290, 290, 40, 40);
        QTest::newRow("curva da caneta") << QRect(1000, 180, 70, 70);
    }
    void pinturaParcialIgualATotal()
    {
        QFETCH(QRect, area);
        Editor e;
        e.selecionar(QRectF(0, 0, 1440, 900));
        const QRectF sel = e.v->sel();
        // The arrow runs almost from corner to corner and passes x = 730 at about y = 456, in the
        // middle of the first area. Both of its ends are far outside, so only the cut shaft is
        // seen there.
        e.v->adicionar({Marcas::Linha{QPointF(10, 20), QPointF(1430, 880), QColor(200, 0, 0), 6, true}, sel});
        e.v->adicionar({Marcas::Retangulo{QRectF(200, 150, 1000, 720), QColor(0, 0, 200), 12, false}, sel});
        e.v->adicionar({Marcas::Traco{{{100, 300}, {500, 300}, {300, 100}, {300, 600}}, QColor(255, 230, 0, 110), 30, true}, sel});
        QList<QPointF> curva;
        // The angle goes from 0 to 10 radians, more than one full turn, so the stroke passes over
        // its own beginning and enters the small area as a bend.
        for (int i = 0; i <= 200; ++i)
            curva.append(QPointF(900 + 200 * std::cos(i / 20.0), 300 + 150 * std::sin(i / 20.0)));
        e.v->adicionar({Marcas::Traco{curva, QColor(0, 150, 0), 8, false}, sel});
        // Renders only the given region, onto a flat grey image at twice the view's size, and
        // returns the pixels of the area under test. Both paints start from the same fill, so a
        // difference can only come from the view.
        auto pintar = [&](const QRegion& regiao) {
            QImage i(e.v->size() * 2, QImage::Format_ARGB32_Premultiplied);
            i.setDevicePixelRatio(2);
            i.fill(QColor(90, 90, 90));
            // QWidget::render puts the region's top left corner at the given offset. Passing that
            // same corner keeps the region in its place; with an offset of zero the partial paint
            // would land at the image's origin and the wrong pixels would be compared.
            e.v->render(&i, regiao.boundingRect().topLeft(), regiao, QWidget::RenderFlags());
            return i.copy(QRect(area.topLeft() * 2, area.size() * 2));
        };
        const QImage parcial = pintar(QRegion(area));
        const QImage total = pintar(QRegion(e.v->rect()));
        int diferentes = 0;
        for (int y = 0; y < parcial.height(); ++y)
            for (int x = 0; x < parcial.width(); ++x)
                diferentes += !perto(parcial.pixelColor(x, y), total.pixelColor(x, y), 2);
        QCOMPARE(diferentes, 0);
        // Repainting a single point at the origin leaves the area at its flat fill. Without this
        // comparison two empty paints would agree with each other and pass.
        QVERIFY(parcial != pintar(QRegion(QRect(0, 0, 1, 1)))); // something was drawn there
    }

    // ---- finishing

    void teclas_data()
    {
        QTest::addColumn<bool>("comSelecao");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("letra");
        QTest::addColumn<bool>("comando");
        QTest::addColumn<int>("acao"); // -1: the session goes on
        QTest::addColumn<QSize>("pixels");
        const int cancelar = int(Acao::cancelar), enviar = int(Acao::enviar);
        // Sizes in pixels: the whole screen is 1440 x 900 points doubled, and the selection made
        // in teclas() is 400 x 300 points doubled.
        const QSize tela(2880, 1800), area(800, 600);
        QTest::newRow("Return sem seleção: nada") << false << 36 << "\r" << false << -1 << QSize();
        QTest::newRow("Return editando: enviar") << true << 36 << "\r" << false << enviar << area;
        QTest::newRow("Enter do teclado numérico") << true << 76 << "\r" << false << enviar << area;
        QTest::newRow("Esc sem seleção: cancela") << false << 53 << "" << false << cancelar << QSize();
        QTest::newRow("Esc editando: cancela") << true << 53 << "" << false << cancelar << QSize();
        QTest::newRow("Ctrl+C sem seleção: tela inteira") << false << 8 << "c" << true << int(Acao::copiar) << tela;
        QTest::newRow("Ctrl+S editando") << true << 1 << "s" << true << int(Acao::salvar) << area;
        // No aoFixar handler is set in this test, so pinning falls back to an ordinary finish that
        // carries the action and the image. The case with a handler is in fixar().
        QTest::newRow("Ctrl+F sem seleção nem pino: fixar entregue") << false << 3 << "f" << true << int(Acao::fixar) << tela;
        QTest::newRow("C sem Ctrl: engolido") << true << 8 << "c" << false << -1 << QSize();
        QTest::newRow("Delete sem nada escolhido") << true << 51 << "" << false << -1 << QSize();
        QTest::newRow("F1: engolido") << true << 122 << "" << false << -1 << QSize();
    }
    void teclas()
    {
        QFETCH(bool, comSelecao);
        QFETCH(int, codigo);
        QFETCH(QString, letra);
        QFETCH(bool, comando);
        QFETCH(int, acao);
        QFETCH(QSize, pixels);
        Editor e;
        if (comSelecao)
            e.selecionar(QRectF(100, 100, 400, 300));
        // A key that does nothing still has to report true, otherwise it would travel on to other
        // widgets. Only a focused text field changes that, see teclasSoComFoco().
        QVERIFY(e.teclar(quint16(codigo), letra, comando)); // handled or swallowed, never passed on
        if (acao < 0) {
            QVERIFY(e.fins.isEmpty());
            QVERIFY(!e.controlador->acabou);
            return;
        }
        QCOMPARE(e.fins.size(), 1);
        QCOMPARE(int(e.fins[0].acao), acao);
        QCOMPARE(e.fins[0].imagem.has_value(), !pixels.isEmpty());
        if (e.fins[0].imagem)
            QCOMPARE(e.fins[0].imagem->size(), pixels);
        QCOMPARE(e.fins[0].legenda, std::optional<QString>());
        // Finishing empties the controller's lists of windows and views, so from here on the test
        // reads only the recorded finish and the controller.
        QVERIFY(e.controlador->janelas.isEmpty() && e.controlador->vistas.isEmpty());
    }

    void comandoDuranteArrasteNaoFaz()
    {
        Editor e;
        e.d.pressionar(QPointF(100, 100));
        e.d.mover(QPointF(300, 300));
        // Outside a drag this key without a selection would copy the whole screen. While the
        // button is down it is swallowed: it counts as handled, but the session goes on and the
        // drag is not turned into an edit.
        QVERIFY(e.teclar(8, QStringLiteral("c"), true));
        QVERIFY(e.fins.isEmpty());
        QVERIFY(!e.v->editando());
        e.d.soltar(QPointF(300, 300));
    }

    void outrosModificadoresNaoSaoComando()
    {
        Editor e;
        e.selecionar(QRectF(100, 100, 400, 300));
        auto k = e.d.tecla(8, QStringLiteral("c"), true);
        // Takes the Qt key from a normally built event, so that this one differs from a working
        // Ctrl+C only in the extra modifier and its letter.
        QKeyEvent ctrlShift(QEvent::KeyPress, k->key(), Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("C"));
        e.d.enviar(ctrlShift);
        QKeyEvent ctrlAlt(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("s"));
        e.d.enviar(ctrlAlt);
        QVERIFY(e.fins.isEmpty());
    }

    void teclasSoComFoco()
    {
        Editor e;
        e.selecionar(QRectF(100, 100, 400, 300));
        e.v->caixaLegenda->show();
        e.v->caixaLegenda->setFocus();
        // Asks the window for its focus child and not the application for its focus widget, since
        // the latter also depends on the window being active.
        QCOMPARE(e.v->window()->focusWidget(), e.v->caixaLegenda);
        // False means the view leaves the key to the field. Otherwise Return or Ctrl+S pressed
        // while typing a caption would end the capture.
        QVERIFY(!e.teclar(36, QStringLiteral("\r")));
        QVERIFY(!e.teclar(1, QStringLiteral("s"), true));
        QVERIFY(e.fins.isEmpty());
    }

    void legenda_data()
    {
        QTest::addColumn<bool>("marcada");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("esperada"); // "nil": none
        // Having no caption and having an empty one are different results. The marker text keeps
        // them apart in the table: an unticked box gives none even with text typed, while a ticked
        // box with only blanks gives an empty string.
        QTest::newRow("desligada") << false << "oi" << "nil";
        QTest::newRow("ligada e aparada") << true << "  oi \n" << "oi";
        QTest::newRow("ligada e vazia") << true << "   " << "";
    }
    void legenda()
    {
        QFETCH(bool, marcada);
        QFETCH(QString, texto);
        QFETCH(QString, esperada);
        Editor e;
        e.v->cbLegenda->setChecked(marcada);
        e.v->caixaLegenda->setText(texto);
        // The caption comes along with a cancel too, so Esc without any selection is enough to
        // read it.
        e.teclar(53);
        QCOMPARE(e.fins.size(), 1);
        QCOMPARE(e.fins[0].acao, Acao::cancelar);
        QCOMPARE(e.fins[0].legenda.value_or(QStringLiteral("nil")), esperada);
    }

    void terminaUmaVezSo()
    {
        int chamadas = 0;
        CapturaControlador* c = nullptr;
        Ajustes aj;
        QList<FotoTela> fotos{FotoTela{QGuiApplication::primaryScreen(), fotoDaTela(), 2}};
        auto sessao = std::make_unique<CapturaControlador>(fotos, aj, [&](Acao, std::optional<QImage>, std::optional<QString>) {
            ++chamadas;
            // By now the list of views may be empty, and value(0) then gives a null pointer where
            // an index would be out of range. The controller has to count as finished before it
            // calls the completion, or this call would report again and recurse.
            c->terminar(c->vistas.value(0), Acao::enviar); // a finish from inside the completion
        });
        // The completion needs the controller, which exists only after the constructor returns.
        // The lambda holds c by reference, so it has to be filled in before the first finish.
        c = sessao.get();
        VistaCaptura* v = c->vistas[0];
        c->terminar(v, Acao::cancelar);
        c->terminar(v, Acao::cancelar);
        // Goes through the view this time. This needs the view to outlive the finish: it leaves
        // the controller's list at once but is not destroyed during the call.
        v->terminar(Acao::cancelar);
        QCOMPARE(chamadas, 1);
        QVERIFY(c->acabou);
        // The area is recorded on a cancel without any selection too, so it says nothing about
        // whether an image was delivered.
        QVERIFY(c->area.has_value());
    }

    void imagemQueNaoSaiCancela()
    {
        Editor e;
        e.v->testeSelecao(QRectF(10, 10, 0.2, 50), true); // rounds to no pixels
        // A copy was asked for, but with no image to hand over the session reports a cancel, so
        // the receiver never gets a copy action without its picture.
        e.v->terminar(Acao::copiar);
        QCOMPARE(e.fins.size(), 1);
        QCOMPARE(e.fins[0].acao, Acao::cancelar);
        QVERIFY(!e.fins[0].imagem);
    }

    void fixar_data()
    {
        QTest::addColumn<QRectF>("sel");
        QTest::addColumn<bool>("fixa");
        QTest::newRow("4 x 4 fixa") << QRectF(100, 200, 4, 4) << true;
        // The limit for pinning is 4 points. Just below it, the session ends with a normal finish
        // that still has an image, because 3.9 points make 8 pixels.
        QTest::newRow("3.9 de largura: entrega") << QRectF(100, 200, 3.9, 150) << false;
        QTest::newRow("área comum") << QRectF(100, 200, 300, 150) << true;
    }
    void fixar()
    {
        QFETCH(QRectF, sel);
        QFETCH(bool, fixa);
        Editor e;
        QList<QPair<QPointer<VistaCaptura>, QRectF>> pinos;
        // The guarded pointer turns null if the view is destroyed, which lets the test see later
        // whether the view survived its window.
        e.controlador->aoFixar = [&](VistaCaptura* v, QRectF a) { pinos.append({v, a}); };
        e.v->testeSelecao(sel, true); // 3.9 points wide: no drag makes it
        QVERIFY(e.teclar(3, QStringLiteral("f"), true));
        // Exactly one of the two ways out is taken: the handler or the completion, never both.
        QCOMPARE(pinos.size(), fixa ? 1 : 0);
        QCOMPARE(e.fins.size(), fixa ? 0 : 1);
        QVERIFY(e.controlador->acabou && e.controlador->janelas.isEmpty());
        if (fixa) {
            QCOMPARE(pinos[0].second, sel); // the primary screen's origin is (0, 0)
            QCOMPARE(e.controlador->area, std::optional<QRectF>(sel));
            QVERIFY(pinos[0].first);
            QCOMPARE(pinos[0].first->parentWidget(), nullptr);
            // The pinned view is cut off from its parent and from the controller, since it
            // outlives both and must not call back into a session that is over.
            QVERIFY(!pinos[0].first->controlador);
            // Objects given to deleteLater die only when this event is delivered, and no event
            // loop runs here. Forcing it makes the windows go now, so the check after it means
            // something.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(pinos[0].first); // the windows went, the pinned view stays
            // Without a parent nobody else deletes the view. Whoever receives it through aoFixar
            // owns it.
            delete pinos[0].first.data();
        } else {
            QCOMPARE(e.fins[0].acao, Acao::fixar);
            QVERIFY(e.fins[0].imagem);
        }
    }

    void recomecarGuardaMarcas()
    {
        Editor e;
        e.selecionar(QRectF(100, 100, 400, 300), Ferramenta::caneta);
        e.d.arrastar({QPointF(150, 150), QPointF(300, 300)});
        // Starting over drops the selection and returns to the move tool, but keeps the one stroke
        // just drawn together with its undo step.
        e.v->recomecar();
        QVERIFY(!e.v->editando());
        QCOMPARE(e.v->sel(), QRectF());
        QCOMPARE(e.v->ferramenta, Ferramenta::mover);
        QCOMPARE(e.v->marcas.size(), 1);
        QCOMPARE(e.v->desfazer.size(), 1);
    }

    void telaInteira()
    {
        Editor e;
        e.v->telaInteira();
        QCOMPARE(e.v->sel(), QRectF(0, 0, 1440, 900));
        // Selecting the whole screen does not start editing by itself, unlike a drag.
        QVERIFY(!e.v->editando());
    }

    void retratos()
    {
        // Snapshots to look at: the fresh screen, a selection with every drawing tool, the blur preview.
        Editor e;
        e.d.gravar(QStringLiteral("0-inicio.png"));
        e.selecionar(QRectF(100, 120, 800, 500), Ferramenta::caneta);
        e.d.arrastar({QPointF(150, 170), QPointF(200, 150), QPointF(260, 190), QPointF(320, 160), QPointF(380, 200)});
        e.v->escolher(Ferramenta::marcaTexto, false);
        e.d.arrastar({QPointF(125, 245), QPointF(500, 245)});
        e.v->escolher(Ferramenta::linha, false);
        e.d.arrastar({QPointF(450, 150), QPointF(600, 200)});
        e.v->escolher(Ferramenta::seta, false);
        e.d.arrastar({QPointF(620, 330), QPointF(760, 200)});
        e.v->escolher(Ferramenta::retangulo, false);
        e.d.arrastar({QPointF(640, 140), QPointF(860, 190)});
        e.aj.cor = Menus::paleta()[6];
        e.v->escolher(Ferramenta::retanguloCheio, false);
        e.d.arrastar({QPointF(780, 500), QPointF(880, 580)});
        e.v->escolher(Ferramenta::borrar, false);
        e.d.arrastar({QPointF(130, 300), QPointF(560, 390)});
        e.v->testeColocarTexto(std::make_shared<TextoObj>(
            TextoObj{QStringLiteral("Texto com contorno"), QPointF(150, 430), Menus::paleta()[0], 20, {}}));
        e.v->testeColocarTexto(std::make_shared<TextoObj>(
            TextoObj{QStringLiteral("Texto com fundo"), QPointF(150, 500), Menus::paleta()[3], 20, QColor(0, 0, 0)}));
        // Leaves the last text selected so that the snapshot shows that state as well.
        e.v->testeSelecionarTexto(e.v->textos.last());
        e.v->mudarTamanho(2, QPointF(700, 400));
        e.d.gravar(QStringLiteral("1-marcado.png"));
        e.v->escolher(Ferramenta::borrar, false);
        e.aj.borrar = EstiloBorrar::runas;
        e.d.pressionar(QPointF(600, 420));
        // The button stays down while the picture is taken, because the preview belongs to the
        // running drag. The release comes after it and completes the blur before the result is
        // rendered.
        e.d.mover(QPointF(760, 520));
        e.d.gravar(QStringLiteral("9-borrando.png"));
        e.d.soltar(QPointF(760, 520));
        const auto r = e.v->resultado();
        QVERIFY(r);
        r->save(QStringLiteral(RETRATITO_EDITOR_SAIDA "/resultado.png"));
        QVERIFY(QFileInfo::exists(QStringLiteral(RETRATITO_EDITOR_SAIDA "/1-marcado.png")));
    }

    // A scramble mark repaints its line over the sampled background and touches nothing outside its region.
    void embaralho()
    {
        // The second editor gets the same selection and no mark. It serves as the reference, so
        // any difference between the two results comes from the scramble alone.
        Editor e, limpo;
        const QRectF sel(40, 120, 800, 500);
        e.selecionar(sel);
        limpo.selecionar(sel);
        // Over the third line of the test picture.
        const QRectF r(55, 180, 700, 30);
        Embaralhar::Leitura l;
        l.r = r;
        l.linhas = {{QStringLiteral("Linha 3: texto de exemplo para conferir o Borrar e o Marca-texto 0123456789"),
                     QRectF(60, 186, 662, 16), {}}};
        // The pixels handed over must be those under l.r. The crop is that rectangle doubled: (55,
        // 180, 700, 30) becomes (110, 360, 1400, 60).
        l.px = *Embaralhar::Pixels::de(retratoDe(QGuiApplication::primaryScreen()).copy(QRect(110, 360, 1400, 60)));
        const auto linhas = std::make_shared<const QList<Embaralhar::Linha>>(Embaralhar::montar(l));
        QCOMPARE(linhas->size(), 1);
        e.v->adicionar({Marcas::Embaralho{r, linhas, true}, e.v->sel()});
        e.d.gravar(QStringLiteral("embaralho.png"));
        const auto com = e.v->resultado(), sem = limpo.v->resultado();
        QVERIFY(com && sem);
        QCOMPARE(com->size(), sem->size());
        int dentro = 0;
        for (int y = 0; y < com->height(); ++y)
            for (int x = 0; x < com->width(); ++x) {
                // Turns the centre of a pixel back into screen points. The region starts at x =
                // 55, so pixel 29 gives 54.75 and is outside, and pixel 30 gives 55.25 and is
                // inside. No centre falls on an edge, which leaves no doubtful pixels.
                const QPointF p = sel.topLeft() + QPointF(x + 0.5, y + 0.5) / 2;
                if (r.contains(p))
                    dentro += com->pixel(x, y) != sem->pixel(x, y);
                else
                    QVERIFY2(com->pixel(x, y) == sem->pixel(x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        // The region has 1400 x 60 = 84000 pixels. Asking for more than 1000 changed ones rules
        // out a mark that paints nothing, which the check outside the region would accept.
        QVERIFY(dentro > 1000);
    }

    // ---- several screens (the suite runs once more with two offscreen screens)

    void duasTelas_data()
    {
        QTest::addColumn<QRectF>("sel");
        QTest::addColumn<QRectF>("area");
        // The selection is relative to its own view and the reported area to the whole desktop.
        // The second screen begins at x = 1440, so 100 becomes 1540.
        QTest::newRow("na segunda tela") << QRectF(100, 200, 300, 150) << QRectF(1540, 200, 300, 150);
    }
    void duasTelas()
    {
        if (QGuiApplication::screens().size() < 2)
            QSKIP("precisa de duas telas");
        QFETCH(QRectF, sel);
        QFETCH(QRectF, area);
        Editor e;
        QCOMPARE(e.controlador->vistas.size(), 2);
        VistaCaptura* segunda = e.controlador->vistas[1];
        QCOMPARE(segunda->size(), QSize(1920, 1080));
        QRectF recebida;
        e.controlador->aoFixar = [&](VistaCaptura* v, QRectF a) {
            recebida = a;
            // The handler owns the view it receives, so it deletes it after noting the area.
            delete v;
        };
        Dirigir(segunda).arrastar({sel.topLeft(), sel.bottomRight()});
        QCOMPARE(segunda->sel(), sel);
        segunda->terminar(Acao::fixar);
        QCOMPARE(recebida, area);
    }

    // On a real X server with a window manager: every screen shows its own photo under the dim, and a
    // capture after the screens changed shows them as they are now, though the windows are kept from the
    // capture before. As the program does it: the screens frozen by the server, their pixels brought in
    // while the windows map.
    void cadaTelaSuaFoto()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb") || QGuiApplication::screens().size() < 2)
            QSKIP("precisa de um servidor X com duas telas");
        const QList<QScreen*> telas = QGuiApplication::screens();
        // The desktop: one colour per screen, other colours each turn.
        xcb_connection_t* c = X11Teste::conexao();
        xcb_screen_t* raiz = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        // Paints one pixmap the size of the root window, with a coloured block per screen, and
        // makes it the root background.
        auto pintarFundos = [&](int volta) {
            const xcb_pixmap_t px = xcb_generate_id(c);
            xcb_create_pixmap(c, raiz->root_depth, px, raiz->root, raiz->width_in_pixels, raiz->height_in_pixels);
            const xcb_gcontext_t gc = xcb_generate_id(c);
            xcb_create_gc(c, gc, px, 0, nullptr);
            for (int i = 0; i < telas.size(); ++i) {
                const QRect r = Tela::areaEmPixels(telas[i]);
                // The hues are 0 and 170 in the first turn, 97 and 267 in the second, 194 and 4 in
                // the third. No screen repeats a colour, so a photo left from an earlier turn or
                // taken from the other screen is noticed. The mask drops the alpha byte.
                const quint32 cor = QColor::fromHsv((volta * 97 + i * 170) % 360, 200, 230).rgb() & 0xFFFFFF;
                xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &cor);
                const xcb_rectangle_t q{qint16(r.x()), qint16(r.y()), quint16(r.width()), quint16(r.height())};
                xcb_poly_fill_rectangle(c, px, gc, 1, &q);
            }
            xcb_change_window_attributes(c, raiz->root, XCB_CW_BACK_PIXMAP, &px);
            // A width and height of zero mean up to the window's edge, so the whole root is
            // redrawn. Setting the background alone would change nothing on screen yet.
            xcb_clear_area(c, 0, raiz->root, 0, 0, 0, 0);
            xcb_free_gc(c, gc);
            // The server keeps the pixmap for as long as it is the background, so the client's
            // name for it can be released right away.
            xcb_free_pixmap(c, px);
            // Waiting for any reply makes sure that the server has handled the requests sent
            // before it. Without this round trip the capture could still see the old colours. The
            // reply is allocated by xcb and has to be freed.
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        };
        Ajustes aj;
        // Lives outside the loop while the controller is built anew each turn. That is how the
        // second and third turns get to reuse windows that showed an earlier photo.
        ReservaJanelas reserva;
        for (int volta = 0; volta < 3; ++volta) {
            pintarFundos(volta);
            const QList<FotoTela> fotos = QCoro::waitFor(Tela::capturar(corDoEscurecer().alpha()));
            QCOMPARE(fotos.size(), 2);
            {
                CapturaControlador controlador(fotos, aj, {}, &reserva);
                controlador.mostrar();
                QList<QImage> esperados;
                QList<QRect> areas;
                for (int i = 0; i < 2; ++i) {
                    QImage e = fotos[i].imagem.copy();
                    // The temporary painter ends with the statement, so the image is complete when
                    // the next line converts it.
                    QPainter(&e).fillRect(e.rect(), QColor(0, 0, 0, 130));
                    esperados.append(e.convertToFormat(QImage::Format_RGB32));
                    areas.append(Tela::areaEmPixels(telas[i]));
                    // If both photos had the same colour at this point, swapped screens would pass
                    // unnoticed, and the polling below looks at this same pixel.
                    QVERIFY(fotos[i].imagem.pixel(640, 700) != fotos[1 - i].imagem.pixel(640, 700));
                }
                // Before the program paints anything (its events wait): what the server shows as the windows map.
                xcb_flush(c);
                QList<QImage> agora;
                QElapsedTimer relogio;
                relogio.start();
                auto mostram = [&] {
                    for (int i = 0; i < 2; ++i)
                        if (agora[i].pixel(640, 700) != esperados[i].pixel(640, 700))
                            return false;
                    return true;
                };
                // Captures at least once and then until both screens show the dimmed photo or five
                // seconds pass. It must not run the event loop, as QTest::qWait would, because the
                // program would then paint and hide what the server shows by itself. A timeout is
                // caught by the comparisons that follow.
                do
                    agora = CapturaX11::capturar(areas);
                while (!mostram() && relogio.elapsed() < 5000);
                for (int i = 0; i < 2; ++i) {
                    // Only changes the tag and converts no pixels, so the comparison is about the
                    // pixels themselves.
                    agora[i].setColorSpace(esperados[i].colorSpace());
                    QCOMPARE(agora[i], esperados[i]);
                }
                agora.clear();
                // And after the first paint; below the hint at the top, every pixel.
                for (JanelaCaptura* j : std::as_const(controlador.janelas))
                    QVERIFY(QTest::qWaitForWindowExposed(j));
                // Here the event loop does run, giving the program time to paint over what the
                // server put up.
                QTest::qWait(300);
                const QList<FotoTela> vistos = QCoro::waitFor(Tela::capturar());
                for (int i = 0; i < 2; ++i) {
                    const QRect abaixo(0, 300, esperados[i].width(), esperados[i].height() - 300);
                    QCOMPARE(vistos[i].imagem.copy(abaixo).convertToFormat(QImage::Format_RGB32),
                             esperados[i].copy(abaixo));
                }
                controlador.fechar();
            }
            // Lets the closing of the windows take effect before the next turn photographs the
            // desktop, or they could end up in its photo.
            QTest::qWait(100);
        }
    }

    void mostrarDaTelaDoPonteiro()
    {
        if (QGuiApplication::screens().size() < 2)
            QSKIP("precisa de duas telas");
        // The first point lies on the second screen, which starts at x = 1440. The second lies on
        // no screen, and then the first window has to take over.
        for (const auto& [ponteiro, alvo] : {std::pair{QPoint(2000, 500), 1}, std::pair{QPoint(-50, -50), 0}}) {
            Editor e;
            QCursor::setPos(ponteiro);
            e.controlador->mostrar();
            // Activation arrives through events, so it is polled. The focus can be compared
            // directly once the window is active.
            QTRY_COMPARE(QApplication::activeWindow(), e.controlador->janelas[alvo]);
            QCOMPARE(QApplication::focusWidget(), e.controlador->vistas[alvo]);
            QCOMPARE(e.controlador->janelas[1]->screen(), QGuiApplication::screens()[1]);
            e.controlador->fechar();
        }
    }

    void comecarSelecaoReiniciaAsOutras()
    {
        if (QGuiApplication::screens().size() < 2)
            QSKIP("precisa de duas telas");
        Editor e;
        VistaCaptura* a = e.controlador->vistas[0];
        VistaCaptura* b = e.controlador->vistas[1];
        e.selecionar(QRectF(100, 100, 400, 300), Ferramenta::caneta);
        e.d.arrastar({QPointF(150, 150), QPointF(300, 300)});
        // A drag on the second view takes the session over. The first one loses its selection and
        // its tool, so only one view is being edited, but its marks stay, as with recomecar().
        Dirigir(b).arrastar({QPointF(50, 50), QPointF(400, 400)});
        QVERIFY(!a->editando());
        QCOMPARE(a->sel(), QRectF());
        QCOMPARE(a->ferramenta, Ferramenta::mover);
        QCOMPARE(a->marcas.size(), 1);
        QVERIFY(b->editando());
    }
};

// Creates the QApplication that widgets need and runs the private slots as tests. Each one is
// paired with the slot of the same name ending in _data, so the two must be renamed together.
QTEST_MAIN(TstVista)
#include "tst_vista.moc"
