// Pinned prints on the offscreen platform (one 1440×900 screen at ratio 2): scaling, the original size,
// the toolbar's placement and auto-hide, dragging the window, and deliveries to the application.
#include "tests/apoio/Fixada.h"
#include "app/App.h"
#include "tests/app/apoio.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QtTest>

// Each test builds a `Pinada`, which pins a selection and exposes the `Fixada` as `f`, its view as
// `vista`, and what it reports: `pedidos` for deliveries, `fechou` for closings. A `Fixada` has
// two windows, `janela` with the image and `painel` with the toolbar, and `relogio` runs while the
// toolbar is shown. The static `Fixada::ativa` points to the print being edited, so activating one
// print affects the others.
class TstFixada : public QObject {
    Q_OBJECT

private slots:
    // `ativa` is static and outlives the prints; without this a test would start with a pointer
    // left by the one before it.
    void init() { Fixada::ativa = nullptr; }

    void pinarLevaAVista()
    {
        Pinada p;
        QVERIFY(p.f);
        // The image window lies exactly over the spot the selection was taken from.
        QCOMPARE(p.f->janela->geometry(), QRect(300, 200, 200, 140));
        QCOMPARE(p.f->original, QSizeF(200, 140));
        QVERIFY(p.vista->modoFixada);
        QCOMPARE(p.vista->window(), p.f->janela);
        // The view still works in the coordinates of the captured screen, not of its new window,
        // so marks and selection keep their values.
        QCOMPARE(p.vista->bounds(), QRectF(300, 200, 200, 140));
        // Only the selection of the photo is kept, at the screen's pixels.
        QCOMPARE(p.vista->foto.imagem.size(), QSize(400, 280));
        QCOMPARE(p.vista->areaFoto, QRectF(300, 200, 200, 140));
        QCOMPARE(p.f->barra->window(), p.f->painel);
        // Pinning alone shows no toolbar, and the timer that checks it has no reason to run.
        QVERIFY(!p.f->barraVisivel);
        QVERIFY(!p.f->relogio.isActive());
    }

    // Qt shows a tooltip only when the hovered widget's window is active or asks for them always; the
    // toolbar's panel is seldom active (it shows without activating), so every tooltip of the pinned
    // toolbar must come from a window that asks.
    void dicasComOutraJanelaAtiva()
    {
        Pinada p;
        QVERIFY(p.f);
        p.f->mostrarBarra();
        // A precondition: if the panel were active, Qt would show the tooltips anyway and the test
        // would prove nothing.
        QVERIFY(!p.f->painel->isActiveWindow());
        int comDica = 0;
        for (QWidget* w : p.f->painel->findChildren<QWidget*>()) {
            if (w->toolTip().isEmpty())
                continue;
            ++comDica;
            QVERIFY2(w->window()->testAttribute(Qt::WA_AlwaysShowToolTips), qPrintable(w->toolTip()));
        }
        // The count keeps the loop from passing with nothing to check, and changes whenever a
        // button with a tooltip is added or removed.
        QCOMPARE(comDica, 18); // 17 buttons (no pin button) and the checkbox
    }

    void escalar_data()
    {
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<qreal>("fator");
        QTest::addColumn<QRect>("esperado");
        // 300 × 150 at (500, 300): centre (650, 375).
        QTest::newRow("400 % no máximo") << QRectF(500, 300, 300, 150) << 10.0 << QRect(50, 75, 1200, 600);
        // Held at 20 %: 60 × 30 about the same centre. A height of 30 is accepted because the
        // minimum of 40 is for the width.
        QTest::newRow("20 % no mínimo") << QRectF(500, 300, 300, 150) << 0.01 << QRect(620, 360, 60, 30);
        // At 20 % the width would be 30, so the scale stops at 40 / 150 and the height is 26.67,
        // rounded to 27. Centre (575, 350) puts the top at 336.67, rounded to 337.
        QTest::newRow("nunca abaixo de 40") << QRectF(500, 300, 150, 100) << 0.01 << QRect(555, 337, 40, 27);
        // Reaching a width of 40 would take 500 %, so the 400 % limit stops it at 32 × 80.
        QTest::newRow("estreita: o máximo vence o mínimo") << QRectF(500, 300, 8, 20) << 10.0 << QRect(488, 270, 32, 80);
        // The width would become 300.45, a change under half a point, so the window keeps its
        // geometry.
        QTest::newRow("menos de meio ponto: nada") << QRectF(500, 300, 300, 150) << 1.0015 << QRect(500, 300, 300, 150);
        // 300 × 1.08 = 324 and 150 × 1.08 = 162; half of each off the centre gives (488, 294).
        QTest::newRow("um passo da rolagem") << QRectF(500, 300, 300, 150) << 1.08 << QRect(488, 294, 324, 162);
    }

    void escalar()
    {
        QFETCH(QRectF, area);
        QFETCH(qreal, fator);
        QFETCH(QRect, esperado);
        Pinada p(area);
        QVERIFY(p.f);
        p.f->janela->show(); // a hidden window would resize its view only when shown
        p.f->escalar(fator);
        QCOMPARE(p.f->janela->geometry(), esperado);
        // The view still shows exactly its selection, scaled.
        QCOMPARE(p.vista->size(), esperado.size());
        // Scaling changes the size of the widget, never the part of the photo it shows.
        QCOMPARE(p.vista->bounds(), area);
    }

    void tamanhoOriginal()
    {
        Pinada p(QRectF(500, 300, 300, 150));
        QVERIFY(p.f);
        QCOMPARE(p.f->porcento(), 100);
        p.f->escalar(1.5);
        // The top would be 375 - 112.5 = 262.5 and rounds to 263, which moves the real centre down
        // to 375.5. That is why the way back ends at 301, one point below where the print began.
        QCOMPARE(p.f->janela->geometry(), QRect(425, 263, 450, 225));
        QCOMPARE(p.f->porcento(), 150);
        p.f->tamanhoOriginal();
        // About the current centre (650, 375.5), the origin rounded half away from zero.
        QCOMPARE(p.f->janela->geometry(), QRect(500, 301, 300, 150));
        QCOMPARE(p.f->porcento(), 100);
    }

    void tamanhoOriginalReposicionaABarra()
    {
        Pinada p(QRectF(500, 300, 300, 150));
        p.f->mostrarBarra();
        p.f->escalar(2);
        const QRect antes = p.f->painel->geometry();
        p.f->tamanhoOriginal();
        QVERIFY(p.f->painel->geometry() != antes);
        // The image's lower edge goes from 525 back to 450, so the toolbar must follow to 456.
        // `QRect::bottom()` is the last row inside the rectangle, hence the 1 before the gap of 6.
        QCOMPARE(p.f->painel->geometry().top(), p.f->janela->geometry().bottom() + 1 + 6);
    }

    void posicionarBarra_data()
    {
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<bool>("comLegenda");
        QTest::addColumn<QRect>("movida"); // where the image window is put after pinning (null: stays)
        QTest::addColumn<QString>("onde");
        const QRect fica;
        QTest::newRow("embaixo") << QRectF(900, 300, 400, 200) << false << fica << "embaixo";
        QTest::newRow("embaixo com legenda") << QRectF(900, 300, 400, 200) << true << fica << "embaixo";
        // The image ends at 880 on a 900-point screen, which leaves no room for the toolbar
        // beneath it.
        QTest::newRow("em cima perto do pé da tela") << QRectF(900, 700, 400, 180) << false << fica << "em cima";
        QTest::newRow("em cima com legenda") << QRectF(900, 650, 400, 230) << true << fica << "em cima";
        // From 30 to 870 the image leaves too little room both above and below, so the toolbar
        // goes inside it, its lower edge 6 points above the image's: 864.
        QTest::newRow("sobre a imagem quando nada cabe") << QRectF(900, 30, 400, 840) << false << fica << "sobre";
        // Moved after pinning so that the image ends at 910, past the foot of the screen. Six
        // points above that would be 904, so the screen's limit of 896 wins.
        QTest::newRow("sobre, sem passar do pé da tela")
            << QRectF(900, 20, 400, 880) << false << QRect(900, 30, 400, 880) << "sobre";
        // Aligned with an image that ends at 110, the toolbar would start off the screen; it is
        // held 4 points from the left edge instead.
        QTest::newRow("presa à esquerda") << QRectF(10, 300, 100, 100) << false << fica << "embaixo";
        QTest::newRow("presa à direita") << QRectF(1340, 300, 100, 100) << false << fica << "embaixo";
    }

    void posicionarBarra()
    {
        QFETCH(QRectF, area);
        QFETCH(bool, comLegenda);
        QFETCH(QRect, movida);
        QFETCH(QString, onde);
        Pinada p(area);
        QVERIFY(p.f);
        if (!movida.isNull())
            p.f->janela->setGeometry(movida);
        p.vista->cbLegenda->setChecked(comLegenda);
        p.f->posicionarBarra();
        const int bw = p.f->barra->width(), bh = p.f->barra->height();
        // The caption adds 26 points: a gap of 4 and a field 22 high.
        const int h = comLegenda ? bh + 26 : bh;
        // As `QRectF` the right and bottom edges are x + width and y + height, without the missing
        // point of `QRect`, so the gaps below need no correction.
        const QRectF j = p.f->janela->geometry();
        const QRectF v = QGuiApplication::primaryScreen()->availableGeometry();
        const QRectF b = p.f->painel->geometry();
        QCOMPARE(b.size(), QSizeF(bw, h));
        // Right-aligned with the image, 4 points inside the screen.
        const qreal x = std::min(std::max(j.right() - bw, v.left() + 4), v.right() - bw - 4);
        QCOMPARE(b.left(), x);
        if (onde == QLatin1String("embaixo"))
            QCOMPARE(b.top(), j.bottom() + 6);
        else if (onde == QLatin1String("em cima"))
            QCOMPARE(b.bottom(), j.top() - 6);
        else
            QCOMPARE(b.bottom(), std::min(v.bottom() - 4, j.bottom() - 6));
        // Half a point of tolerance for rounding. A toolbar over the image is exempt, since its
        // place comes from the lower edge alone.
        QVERIFY(b.top() >= v.top() + 4 - 0.5 || onde == QLatin1String("sobre"));
        // `isVisibleTo` asks whether the caption would show together with its panel, so the answer
        // does not depend on the panel being on the screen.
        QCOMPARE(p.f->legenda->isVisibleTo(p.f->painel), comLegenda);
        if (comLegenda)
            QCOMPARE(p.f->legenda->geometry(), QRect(0, bh + 4, bw, 22));
    }

    void barraSeEscondeSozinha_data()
    {
        QTest::addColumn<QPoint>("deslocamento"); // from the image's bottom-right corner
        QTest::addColumn<bool>("aplicacaoAtiva");
        QTest::addColumn<bool>("estaAtiva");
        QTest::addColumn<bool>("botao");
        QTest::addColumn<bool>("fica");
        // The corner is (1100, 240) and the pointer (1112, 230), level with the image, so only the
        // distance to the right decides. At 1114 the toolbar hides.
        QTest::newRow("ponteiro a 13 pontos da imagem") << QPoint(12, -10) << false << false << false << true;
        QTest::newRow("ponteiro a 14 pontos: fora") << QPoint(14, -10) << false << false << false << false;
        // From here on the pointer is far away, and another reason must keep the toolbar: a
        // pressed button, or an active application together with this print being the active one.
        // Either half of the second reason is not enough.
        QTest::newRow("longe, com botão apertado") << QPoint(300, 300) << false << false << true << true;
        QTest::newRow("longe, print ativa da aplicação ativa") << QPoint(300, 300) << true << true << false << true;
        QTest::newRow("longe, aplicação ativa mas outra print") << QPoint(300, 300) << true << false << false << false;
        QTest::newRow("longe, print ativa mas aplicação inativa") << QPoint(300, 300) << false << true << false << false;
    }

    void barraSeEscondeSozinha()
    {
        QFETCH(QPoint, deslocamento);
        QFETCH(bool, aplicacaoAtiva);
        QFETCH(bool, estaAtiva);
        QFETCH(bool, botao);
        QFETCH(bool, fica);
        Pinada p(QRectF(900, 100, 200, 140));
        QVERIFY(p.f);
        p.f->mostrarBarra();
        QVERIFY(p.f->barraVisivel);
        QVERIFY(p.f->relogio.isActive());
        QCOMPARE(p.f->relogio.interval(), 400);
        // The toolbar window ends at the image's right edge, under it: on the right only the image counts.
        QCOMPARE(p.f->painel->geometry().right(), p.f->janela->geometry().right());
        const QRect j = p.f->janela->geometry();
        // Pointer, application state and mouse button are read through replaceable functions, so
        // each row sets them without touching the real desktop.
        p.f->ponteiro = [&] { return QPoint(j.x() + j.width(), j.y() + j.height()) + deslocamento; };
        p.f->aplicacaoAtiva = [&] { return aplicacaoAtiva; };
        p.f->botaoApertado = [&] { return botao; };
        Fixada::ativa = estaAtiva ? p.f.get() : nullptr;
        // Called directly instead of waiting 400 ms for the timer.
        p.f->conferirBarra();
        QCOMPARE(p.f->barraVisivel, fica);
        // The timer must stop with the toolbar; the flag, the timer and the panel's visibility
        // have to agree.
        QCOMPARE(p.f->relogio.isActive(), fica);
        QCOMPARE(p.f->painel->isVisible(), fica);
    }

    void ativarTrocaAPrintEditada()
    {
        Pinada a(QRectF(100, 100, 200, 140));
        Pinada b(QRectF(600, 100, 200, 140));
        // Stands in for the query about the window in use before the print; `ativar` must keep its
        // answer in `appAnterior`.
        a.f->anterior = [] { return JanelaAnterior::Id(77); };
        a.f->ativar();
        QCOMPARE(Fixada::ativa, a.f.get());
        QCOMPARE(a.f->appAnterior, JanelaAnterior::Id(77));
        QVERIFY(a.f->barraVisivel);
        a.vista->escolher(Ferramenta::recortar, false);
        // Only one print is edited at a time, so activating `b` has to take `a` out of editing.
        b.f->ativar();
        QCOMPARE(Fixada::ativa, b.f.get());
        // The first one left editing: scissors back to the move tool; its toolbar waits for the check.
        QCOMPARE(a.vista->ferramenta, Ferramenta::mover);
        QVERIFY(a.f->barraVisivel);
    }

    void escEscondeABarraEFicaAberta()
    {
        Pinada p;
        p.f->ativar();
        p.f->appAnterior = 77; // a window that does not exist: nothing to activate, and it is forgotten
        const Dirigir d(p.vista);
        d.enviar(*d.tecla(53, QString(), false));
        // Esc ends the editing only: the toolbar goes and no print is active, but the window stays
        // and no closing is reported. Closing takes `Acao::cancelar`, as in `fecharUmaVez`.
        QVERIFY(!p.f->barraVisivel);
        QVERIFY(!Fixada::ativa);
        QCOMPARE(p.f->appAnterior, JanelaAnterior::Id(0));
        QVERIFY(!p.f->fechada);
        QCOMPARE(p.fechou, 0);
    }

    void arrastarOChaoMoveAJanela()
    {
        Pinada p(QRectF(300, 200, 200, 140));
        QVERIFY(p.f);
        // The local position stays the same through the drag because the window follows the
        // pointer. Only the global position tells how far it went.
        auto mouse = [&](QEvent::Type tipo, QPointF local, QPointF global, Qt::MouseButtons botoes) {
            QMouseEvent e(tipo, local, local, global, Qt::LeftButton, botoes, Qt::NoModifier);
            QApplication::sendEvent(p.vista, &e);
        };
        mouse(QEvent::MouseButtonPress, {50, 50}, {350, 250}, Qt::LeftButton);
        mouse(QEvent::MouseMove, {50, 50}, {390, 230}, Qt::LeftButton);
        mouse(QEvent::MouseMove, {50, 50}, {420, 260}, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, {50, 50}, {420, 260}, Qt::NoButton);
        // The pointer went from (350, 250) to (420, 260), so the window moves by (70, 10) from
        // (300, 200). The detour through (390, 230) must leave no trace.
        QCOMPARE(p.f->janela->pos(), QPoint(370, 210));
        QVERIFY(!Fixada::ativa); // a drag, not a click
        QCOMPARE(p.vista->marcas.size(), 0);

        // A click on the ground takes the print for editing without moving it.
        mouse(QEvent::MouseButtonPress, {50, 50}, {420, 260}, Qt::LeftButton);
        // Press and release at the same global point: without movement the gesture counts as a
        // click and activates the print.
        mouse(QEvent::MouseButtonRelease, {50, 50}, {420, 260}, Qt::NoButton);
        QCOMPARE(p.f->janela->pos(), QPoint(370, 210));
        QCOMPARE(Fixada::ativa, p.f.get());
        QVERIFY(p.f->barraVisivel);
    }

    void movimentoSemBotaoMostraABarra()
    {
        Pinada p;
        QVERIFY(!p.f->barraVisivel);
        QMouseEvent e(QEvent::MouseMove, QPointF(20, 20), QPointF(20, 20), QPointF(320, 220), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(p.vista, &e);
        QVERIFY(p.f->barraVisivel);
        // Hovering only offers the toolbar; the print becomes active with a click.
        QVERIFY(!Fixada::ativa);
    }

    void rolagemComCtrlEscala()
    {
        Pinada p(QRectF(500, 300, 300, 150));
        // An angle of 120 is one wheel notch and scales by 1.08. The pointer is near the top-left
        // corner, yet the result is centred on the window, as in the row "um passo da rolagem".
        QWheelEvent e(QPointF(10, 10), QPointF(510, 310), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(p.vista, &e);
        QCOMPARE(p.f->janela->geometry(), QRect(488, 294, 324, 162));
    }

    void agir_data()
    {
        QTest::addColumn<Acao>("acao");
        QTest::newRow("enviar") << Acao::enviar;
        QTest::newRow("copiar") << Acao::copiar;
        QTest::newRow("salvar") << Acao::salvar;
    }

    void agir()
    {
        QFETCH(Acao, acao);
        Pinada p;
        p.vista->cbLegenda->setChecked(true);
        // The spaces around the text must be gone in the delivered caption.
        p.vista->caixaLegenda->setText(QStringLiteral("  nota  "));
        p.vista->terminar(acao);
        QCOMPARE(p.pedidos.size(), 1);
        QCOMPARE(p.pedidos[0].acao, acao);
        // The selection at the screen's pixels: 200 × 140 at ratio 2.
        QCOMPARE(p.pedidos[0].imagem.size(), QSize(400, 280));
        QCOMPARE(p.pedidos[0].imagem, *p.vista->contexto(p.vista->sel(), true));
        QCOMPARE(p.pedidos[0].legenda, std::optional<QString>(QStringLiteral("nota")));
        QVERIFY(!p.f->fechada); // the print stays
    }

    void fecharUmaVez()
    {
        Pinada p;
        p.f->ativar();
        // The print is already pinned, so asking to pin it again delivers nothing and closes
        // nothing.
        p.f->agir(Acao::fixar);
        QVERIFY(p.pedidos.isEmpty());
        QVERIFY(!p.f->fechada);
        p.vista->terminar(Acao::cancelar);
        QVERIFY(p.f->fechada);
        QCOMPARE(p.fechou, 1);
        QVERIFY(!Fixada::ativa);
        QVERIFY(!p.f->janela->isVisible());
        QVERIFY(!p.f->painel->isVisible());
        QVERIFY(!p.f->relogio.isActive());
        // A closed print ignores further calls: closing again must not report a second time, and
        // activating must not bring back the toolbar or set `ativa`.
        p.f->fechar();
        p.f->ativar();
        QCOMPARE(p.fechou, 1);
        QVERIFY(!p.f->barraVisivel);
        QVERIFY(!Fixada::ativa);
    }

    // A new capture first takes every shown pinned toolbar off the screen, and only then waits.
    void capturaEscondeAsBarras()
    {
        if (!App::acessoTela())
            QSKIP("no screen access in this session");
        // Without an X server the photographing fails, at once or later, with a modal alert.
        RespondeAlertas alertas;
        // Two prints, one with its toolbar shown and one without, so that the capture meets both
        // cases.
        Pinada comBarra(QRectF(100, 100, 200, 140));
        Pinada semBarra(QRectF(600, 100, 200, 140));
        App a;
        a.fixadas = {comBarra.f.get(), semBarra.f.get()};
        comBarra.f->ativar();
        comBarra.vista->escolher(Ferramenta::recortar, false);
        QVERIFY(comBarra.f->barraVisivel);
        QVERIFY(!semBarra.f->barraVisivel);
        a.capturar(0);
        QVERIFY(!comBarra.f->barraVisivel);
        QVERIFY(!Fixada::ativa);
        QCOMPARE(comBarra.vista->ferramenta, Ferramenta::mover); // it left editing
        // The photographing is put off by 120 ms, so it does not happen within the call that hides
        // the toolbars.
        QVERIFY(a.esperaBarras.isActive());
        QCOMPARE(a.esperaBarras.interval(), 120);
        // The list holds plain pointers to prints that the two helpers own, so it is emptied
        // before `a` is destroyed.
        a.fixadas.clear();
    }

    void capturaSemBarraNaoEspera()
    {
        if (!App::acessoTela())
            QSKIP("no screen access in this session");
        RespondeAlertas alertas; // as above
        Pinada p;
        App a;
        a.fixadas = {p.f.get()};
        a.capturar(0);
        // With no toolbar on the screen there is nothing to hide, so the waiting timer is never
        // started.
        QVERIFY(!a.esperaBarras.isActive());
        a.fixadas.clear();
    }

    // The application's side: the print's copy and save reach the delegate's delivery, forget the
    // previous window, and closing drops the print from the list.
    void entregaNoAplicativo()
    {
        QTemporaryDir pasta;
        App a;
        a.ajustes.avisos = false;
        // A capture without photographing: a 2880 × 1800 test image at ratio 2 covers the 1440 ×
        // 900 screen. The delivery callback does nothing, since this test pins the selection
        // instead.
        auto* c = new CapturaControlador({FotoTela{QGuiApplication::primaryScreen(),
                                                   Testes::imagemDeTeste(2880, 1800), 2}},
                                         a.ajustes, [](Acao, std::optional<QImage>, std::optional<QString>) {});
        c->aoFixar = [&a](VistaCaptura* v, QRectF area) { a.fixar(v, area); };
        // Puts the application in the state of a capture in progress, so that the checks after
        // pinning can show `fixar` ended it.
        a.controlador = c;
        a.capturando = true;
        const Dirigir d(c->vistas.value(0));
        // Selects from (300, 200) to (500, 340), that is 200 × 140 points, hence the 400 × 280
        // pixels expected below.
        d.arrastar({{300, 200}, {400, 260}, {500, 340}});
        d.enviar(*d.tecla(3, QStringLiteral("f"), true));
        QVERIFY(!a.capturando);
        QVERIFY(!a.controlador);
        QCOMPARE(a.fixadas.size(), 1);
        Fixada* f = a.fixadas[0];
        QCOMPARE(Fixada::ativa, f);
        QVERIFY(f->janela->isVisible());

        // Any value other than 0 would do: it makes the reset by the delivery visible. It is set
        // again before saving for the same reason.
        a.appAnterior = 55;
        // An image left by an earlier copy would satisfy the wait below.
        QGuiApplication::clipboard()->clear();
        f->agir(Acao::copiar);
        QCOMPARE(a.appAnterior, JanelaAnterior::Id(0));
        const QMimeData* dados = nullptr; // encoded off the GUI thread: it arrives a moment later
        QTRY_VERIFY((dados = QGuiApplication::clipboard()->mimeData()) && dados->hasFormat(QStringLiteral("image/png")));
        QImage copiada;
        QVERIFY(copiada.loadFromData(dados->data(QStringLiteral("image/png")), "PNG"));
        QCOMPARE(copiada.size(), QSize(400, 280));

        const QString destino = pasta.filePath(QStringLiteral("fixada.png"));
        // Takes the place of the file dialog, which would block the test.
        a.escolherArquivo = [&](const QString&, const QString&) { return std::optional(destino); };
        a.appAnterior = 55;
        f->agir(Acao::salvar);
        QCOMPARE(a.appAnterior, JanelaAnterior::Id(0));
        // The file is loaded again on each try; until it can be read the image is null and its
        // size is not the expected one, so the wait goes on.
        QTRY_COMPARE(QImage(destino).size(), QSize(400, 280));

        // A `QPointer` turns null when its object is destroyed, so it can be asked about the print
        // when `f` may no longer be used.
        QPointer<Fixada> viva(f);
        f->agir(Acao::cancelar);
        // The print leaves the list during the call, while the object itself is destroyed later,
        // from the event loop.
        QVERIFY(a.fixadas.isEmpty());
        QTRY_VERIFY(!viva); // released once its own handlers are done
    }
};

QTEST_MAIN(TstFixada)
#include "tst_fixada.moc"
