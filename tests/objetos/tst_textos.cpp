// Text labels: writing and re-editing them in the text box, the changes made to committed labels and
// their undo entries, and the caption field.
#include "Objetos.h"

#include "nucleo/Grafemas.h"
#include "kit/Tema.h"
#include "editor/Barra.h"
#include "editor/Menus.h"
#include "tests/apoio/Fixada.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QWidgetAction>
#include <limits>

namespace {
const QRectF area(100, 100, 600, 400);
const QPointF aqui(200, 200);

QLineEdit* caixa(const Editor& e)
{
    return e.v->caixaTexto();
}

// A new label written at `aqui` with the text tool and committed with Return.
std::shared_ptr<TextoObj> escrever(Editor& e, const QString& texto)
{
    e.v->escolher(Ferramenta::texto, false);
    e.d.arrastar({aqui});
    if (!caixa(e))
        return nullptr;
    QTest::keyClicks(caixa(e), texto);
    QTest::keyClick(caixa(e), Qt::Key_Return);
    return e.v->textos.isEmpty() ? nullptr : e.v->textos.last();
}

std::shared_ptr<TextoObj> rotulo(Editor& e, const QString& texto, const QPointF& pos,
                                 std::optional<QColor> fundo = std::nullopt)
{
    auto t = std::make_shared<TextoObj>(TextoObj{texto, pos, Qt::red, 20, fundo});
    e.v->testeColocarTexto(t);
    return t;
}

int graficos(const QString& s)
{
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    int n = 0;
    while (f.toNextBoundary() >= 0)
        ++n;
    return n;
}
} // namespace

class TstTextos : public QObject {
    Q_OBJECT
private slots:
    // Writing a label: one undo entry for the whole label, whichever way it is committed.
    void escreverUmaEntrada_data()
    {
        QTest::addColumn<int>("como");
        QTest::newRow("Return") << 0;
        QTest::newRow("Enter do teclado numérico") << 1;
        QTest::newRow("testeTexto") << 2;
    }
    void escreverUmaEntrada()
    {
        QFETCH(int, como);
        Editor e;
        e.selecionar(area, Ferramenta::texto);
        const auto antes = e.d.foto();
        e.d.arrastar({aqui});
        QVERIFY(caixa(e));
        QCOMPARE(e.v->window()->focusWidget(), caixa(e));
        if (como == 2) {
            e.v->testeTexto(QStringLiteral("Ola mundo"));
        } else {
            QTest::keyClicks(caixa(e), QStringLiteral("Ola mundo"));
            QCOMPARE(e.v->desfazer.size(), 0); // typing pushes nothing
            if (como == 0)
                QTest::keyClick(caixa(e), Qt::Key_Return);
            else
                QTest::keyClick(caixa(e), Qt::Key_Enter, Qt::KeypadModifier);
        }
        QVERIFY(!caixa(e));
        QVERIFY(e.fins.isEmpty() && !e.controlador->acabou); // the capture goes on
        QCOMPARE(e.v->textos.size(), 1);
        const auto t = e.v->textos[0];
        QCOMPARE(t->texto, QStringLiteral("Ola mundo"));
        QCOMPARE(t->pos, aqui);
        QCOMPARE(t->tam, e.aj.tamFonte);
        QCOMPARE(t->cor, e.aj.cor);
        QCOMPARE(e.v->textoSel, t);
        QCOMPARE(e.v->window()->focusWidget(), e.v.data()); // the keyboard is the editor's again
        QCOMPARE(e.v->desfazer.size(), 1);
        QVERIFY(e.d.foto() != antes);
        QVERIFY(e.teclar(teclaZ, QStringLiteral("z"), true));
        QVERIFY(e.v->textos.isEmpty() && !e.v->textoSel);
        QCOMPARE(e.d.foto(), antes);
    }

    // Committing a box whose text trims to nothing: a new label vanishes, a re-edited one is deleted.
    void caixaVazia_data()
    {
        QTest::addColumn<QString>("digitado");
        QTest::newRow("nada") << QString();
        QTest::newRow("só espaços") << QStringLiteral("   ");
    }
    void caixaVazia()
    {
        QFETCH(QString, digitado);
        Editor e;
        e.selecionar(area, Ferramenta::texto);
        QVERIFY(!escrever(e, digitado));
        QVERIFY(e.v->textos.isEmpty());
        QVERIFY(e.v->desfazer.isEmpty());

        const auto a = rotulo(e, QStringLiteral("A"), QPointF(150, 150));
        const auto b = rotulo(e, QStringLiteral("B"), QPointF(400, 300));
        const auto antes = e.d.foto();
        e.v->abrirTexto(a->pos, a);
        caixa(e)->setText(digitado);
        QTest::keyClick(caixa(e), Qt::Key_Return);
        QCOMPARE(e.v->textos, QList<std::shared_ptr<TextoObj>>{b});
        QCOMPARE(e.v->desfazer.size(), 1);
        e.v->desfazerUltimo();
        QCOMPARE(e.v->textos, (QList<std::shared_ptr<TextoObj>>{a, b})); // back at its index
        QVERIFY(!e.v->textoSel);
        QCOMPARE(e.d.foto(), antes);
    }

    // Re-editing: only a real change pushes an entry; the label keeps its place in the drawing order.
    void reeditar_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("mudanca"); // 0 none, 1 size, 2 colour, 3 background
        QTest::addColumn<int>("entradas");
        QTest::newRow("sem mudar nada") << QStringLiteral("Oi") << 0 << 0;
        QTest::newRow("espaços em volta só") << QStringLiteral("  Oi ") << 0 << 0;
        QTest::newRow("outro texto") << QStringLiteral("Olá") << 0 << 1;
        QTest::newRow("outro tamanho") << QStringLiteral("Oi") << 1 << 1;
        QTest::newRow("outra cor") << QStringLiteral("Oi") << 2 << 1;
        QTest::newRow("mesma cor em outra precisão") << QStringLiteral("Oi") << 4 << 0;
        QTest::newRow("fundo onde não havia") << QStringLiteral("Oi") << 3 << 1;
    }
    void reeditar()
    {
        QFETCH(QString, texto);
        QFETCH(int, mudanca);
        QFETCH(int, entradas);
        Editor e;
        e.selecionar(area);
        const auto t = rotulo(e, QStringLiteral("Oi"), QPointF(300, 300));
        const auto outro = rotulo(e, QStringLiteral("Outro"), QPointF(500, 400));
        const auto antes = e.d.foto();
        duploClique(e.v, e.v->caixaDoTexto(*t).center());
        QVERIFY(caixa(e));
        QCOMPARE(e.v->textoEditado(), t);
        QCOMPARE(e.v->textoSel, t);
        QCOMPARE(caixa(e)->text(), QStringLiteral("Oi"));
        caixa(e)->setText(texto);
        if (mudanca == 1)
            e.v->escolherTamanhoTexto(30);
        else if (mudanca == 2)
            e.v->escolherCor(Qt::blue);
        else if (mudanca == 3)
            e.v->escolherFundoTexto(QColor(Qt::yellow));
        else if (mudanca == 4)
            e.v->escolherCor(QColor::fromRgbF(1.0f, 0.001f, 0.0f)); // "FF0000" all the same
        QCOMPARE(e.v->desfazer.size(), 0); // choices with a box open change only the box
        QTest::keyClick(caixa(e), Qt::Key_Return);
        QVERIFY(!e.v->textoEditado());
        QCOMPARE(e.v->desfazer.size(), entradas);
        QCOMPARE(e.v->textos, (QList<std::shared_ptr<TextoObj>>{t, outro}));
        QCOMPARE(t->pos, QPointF(300, 300));
        if (entradas) {
            QVERIFY(e.d.foto() != antes);
            e.v->desfazerUltimo();
            QCOMPARE(t->texto, QStringLiteral("Oi"));
        }
        QCOMPARE(e.d.foto(), antes);
    }

    // Esc closes the box and leaves every label as it was; undo with a box open only closes it.
    void fecharSemGuardar_data()
    {
        QTest::addColumn<bool>("peloDesfazer");
        QTest::newRow("Esc") << false;
        QTest::newRow("Ctrl+Z") << true;
    }
    void fecharSemGuardar()
    {
        QFETCH(bool, peloDesfazer);
        Editor e;
        e.selecionar(area);
        const auto t = rotulo(e, QStringLiteral("Oi"), QPointF(300, 300));
        e.v->escolherTamanhoTexto(40); // no label selected: only the setting
        QCOMPARE(e.v->desfazer.size(), 0);
        e.v->empilhar([] {});
        const auto antes = e.d.foto();
        e.v->abrirTexto(t->pos, t);
        QTest::keyClicks(caixa(e), QStringLiteral(" mundo"));
        if (peloDesfazer)
            e.v->desfazerUltimo();
        else
            QTest::keyClick(caixa(e), Qt::Key_Escape);
        QVERIFY(!caixa(e) && !e.v->textoEditado());
        QCOMPARE(e.v->textoSel, t); // still selected
        QCOMPARE(t->texto, QStringLiteral("Oi"));
        QCOMPARE(e.v->desfazer.size(), 1);
        QVERIFY(e.fins.isEmpty());
        QCOMPARE(e.d.foto(), antes);
    }

    // Keys the box must not hand on: they would end, save or pin the capture.
    void teclasNaCaixaNaoTerminam_data()
    {
        QTest::addColumn<int>("tecla");
        QTest::addColumn<int>("mods");
        QTest::newRow("Ctrl+S") << int(Qt::Key_S) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+F") << int(Qt::Key_F) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier);
        QTest::newRow("Esc") << int(Qt::Key_Escape) << 0;
        QTest::newRow("Return") << int(Qt::Key_Return) << 0;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << 0;
    }
    void teclasNaCaixaNaoTerminam()
    {
        QFETCH(int, tecla);
        QFETCH(int, mods);
        Editor e;
        e.selecionar(area, Ferramenta::texto);
        const auto t = rotulo(e, QStringLiteral("Oi"), QPointF(300, 300));
        e.v->testeSelecionarTexto(t);
        e.d.arrastar({aqui});
        QTest::keyClicks(caixa(e), QStringLiteral("abc"));
        QTest::keyClick(caixa(e), Qt::Key(tecla), Qt::KeyboardModifiers(mods));
        QVERIFY(e.fins.isEmpty() && !e.controlador->acabou);
        QCOMPARE(e.v->textos.first(), t);
        // A key that reaches the view while the box has the keyboard is not the view's either.
        if (caixa(e)) {
            QVERIFY(!e.teclar(teclaS, QStringLiteral("s"), true));
            QVERIFY(!e.teclar(teclaReturn));
            QVERIFY(!e.teclar(teclaEsc));
            QVERIFY(e.fins.isEmpty() && caixa(e));
        }
    }

    // The box's frame: 2 points left of the label, as high as the text, sized as "Digite aqui" while empty.
    // A size out of range (from a hand-edited settings file) sizes the box as the nearest allowed one.
    void quadroDaCaixa_data()
    {
        QTest::addColumn<qint64>("guardado");
        QTest::addColumn<qint64>("tam");
        QTest::addColumn<QString>("texto");
        QTest::newRow("vazia, 20") << qint64(20) << qint64(20) << QString();
        QTest::newRow("vazia, 8: nunca abaixo de 60") << qint64(8) << qint64(8) << QString();
        QTest::newRow("com texto, 40") << qint64(40) << qint64(40) << QStringLiteral("Um texto mais comprido");
        QTest::newRow("9000000000000000000: como 120") << qint64(9000000000000000000) << qint64(120) << QString();
        QTest::newRow("máximo de 64 bits: como 120") << std::numeric_limits<qint64>::max() << qint64(120)
                                                      << QStringLiteral("abc");
        QTest::newRow("121: como 120") << qint64(121) << qint64(120) << QStringLiteral("abc");
        QTest::newRow("-5: como 8") << qint64(-5) << qint64(8) << QStringLiteral("Um texto mais comprido");
        QTest::newRow("mínimo de 64 bits: como 8") << std::numeric_limits<qint64>::min() << qint64(8)
                                                   << QStringLiteral("Um texto mais comprido");
    }
    void quadroDaCaixa()
    {
        QFETCH(qint64, guardado);
        QFETCH(qint64, tam);
        QFETCH(QString, texto);
        Editor e;
        e.aj.tamFonte = guardado;
        e.selecionar(area, Ferramenta::texto);
        e.d.arrastar({aqui});
        QTest::keyClicks(caixa(e), texto);
        const QFontMetricsF fm(fonteNegrito(int(std::lround(tam * 4.0 / 3.0))));
        const QString medida = texto.isEmpty() ? QStringLiteral("Digite aqui") : texto;
        const qreal largura = std::max(std::ceil(fm.horizontalAdvance(medida)) + qreal(tam) + 8, 60.0);
        // It ends where the label's text does; above, it has room for accents (shown by acentosCabemNaCaixa).
        const QRect g = caixa(e)->geometry();
        QCOMPARE(g.left(), int(aqui.x()) - 2);
        QCOMPARE(g.width(), int(largura));
        QCOMPARE(g.bottom(), int(aqui.y()) + int(std::ceil(fm.height())) - 1);
        QVERIFY(g.top() < int(aqui.y()));
        QVERIFY(g.top() >= int(aqui.y()) - int(std::max(3.0, fm.height() / 8)));
        QCOMPARE(caixa(e)->font().pixelSize(), int(std::lround(tam * 4.0 / 3.0)));
        QVERIFY(caixa(e)->placeholderText().isEmpty());
    }

    // The box's background: the label's own, else a contrast with the text colour.
    void fundoDaCaixa_data()
    {
        QTest::addColumn<QColor>("cor");
        QTest::addColumn<std::optional<QColor>>("fundo");
        QTest::addColumn<QColor>("visto");
        QTest::newRow("branco: cinza escuro") << QColor(Qt::white) << std::optional<QColor>() << QColor::fromRgbF(0.16f, 0.16f, 0.16f);
        QTest::newRow("preto: branco") << QColor(Qt::black) << std::optional<QColor>() << QColor(Qt::white);
        QTest::newRow("amarelo puro (0,5): branco") << QColor(255, 255, 0) << std::optional<QColor>() << QColor(Qt::white);
        QTest::newRow("fundo escolhido") << QColor(Qt::white) << std::optional<QColor>(QColor(Qt::blue)) << QColor(Qt::blue);
    }
    void fundoDaCaixa()
    {
        QFETCH(QColor, cor);
        QFETCH(std::optional<QColor>, fundo);
        QFETCH(QColor, visto);
        Editor e;
        e.aj.cor = cor;
        e.aj.fundoTexto = fundo;
        e.selecionar(area, Ferramenta::texto);
        e.d.arrastar({aqui});
        QVERIFY(caixa(e));
        caixa(e)->ensurePolished();
        const QImage img = caixa(e)->grab().toImage();
        QVERIFY(perto(img.pixelColor(img.width() - 3, img.height() / 2), visto, 1));
        QCOMPARE(e.v->caixaCor(), cor);
        QCOMPARE(e.v->caixaFundo(), fundo);
    }

    void duplicar()
    {
        Editor e;
        e.selecionar(area);
        const auto t = rotulo(e, QStringLiteral("Oi"), QPointF(100, 50), QColor(Qt::green));
        const auto acima = rotulo(e, QStringLiteral("Acima"), QPointF(400, 300));
        const auto antes = e.d.foto();
        e.v->testeSelecionarTexto(t);
        QVERIFY(e.teclar(teclaD, QStringLiteral("d"), true));
        QCOMPARE(e.v->textos.size(), 3);
        const auto copia = e.v->textos.last(); // drawn above every label
        QCOMPARE(copia->pos, QPointF(116, 66));
        QVERIFY(copia != t);
        QCOMPARE(copia->texto, t->texto);
        QCOMPARE(copia->fundo, t->fundo);
        QCOMPARE(e.v->textoSel, copia);
        QVERIFY(e.teclar(teclaD, QStringLiteral("d"), true));
        QCOMPARE(e.v->textos.last()->pos, QPointF(132, 82));
        e.v->desfazerUltimo();
        e.v->desfazerUltimo();
        QCOMPARE(e.v->textos, (QList<std::shared_ptr<TextoObj>>{t, acima}));
        QCOMPARE(e.d.foto(), antes);
        // With a box open no label is duplicated.
        e.v->testeSelecionarTexto(t);
        e.v->abrirTexto(QPointF(300, 400), nullptr);
        e.v->testeSelecionarTexto(t);
        e.teclar(teclaD, QStringLiteral("d"), true);
        QCOMPARE(e.v->textos.size(), 2);
    }

    // Delete and Backspace remove the selected label, unless a piece is selected: the piece goes.
    void apagarComTecla_data()
    {
        QTest::addColumn<quint16>("tecla");
        QTest::addColumn<bool>("comPedaco");
        QTest::newRow("Delete") << teclaDelete << false;
        QTest::newRow("Backspace") << teclaBackspace << false;
        QTest::newRow("Delete com pedaço") << teclaDelete << true;
    }
    void apagarComTecla()
    {
        QFETCH(quint16, tecla);
        QFETCH(bool, comPedaco);
        Editor e;
        e.selecionar(area);
        const auto a = rotulo(e, QStringLiteral("A"), QPointF(150, 150));
        const auto b = rotulo(e, QStringLiteral("B"), QPointF(300, 300));
        const auto c = rotulo(e, QStringLiteral("C"), QPointF(450, 400));
        const auto antes = e.d.foto();
        e.v->testeSelecionarTexto(b);
        if (comPedaco)
            e.v->testeSelecionarRecorte(std::make_shared<RecorteObj>(QRectF(500, 150, 60, 40), QColor(Qt::white)));
        QVERIFY(e.teclar(tecla));
        if (comPedaco) {
            QCOMPARE(e.v->textos.size(), 3);
            QVERIFY(e.v->recorteSel == nullptr);
            QCOMPARE(e.v->textoSel, b);
            return;
        }
        QCOMPARE(e.v->textos, (QList<std::shared_ptr<TextoObj>>{a, c}));
        QVERIFY(!e.v->textoSel);
        e.v->remover(b); // no longer there: nothing
        QCOMPARE(e.v->desfazer.size(), 1);
        QVERIFY(e.teclar(teclaZ, QStringLiteral("z"), true));
        QCOMPARE(e.v->textos, (QList<std::shared_ptr<TextoObj>>{a, b, c}));
        QCOMPARE(e.d.foto(), antes);
        // Esc with only a label selected cancels the capture.
        e.v->testeSelecionarTexto(a);
        e.teclar(teclaEsc);
        QCOMPARE(e.fins.size(), 1);
        QCOMPARE(e.fins[0].acao, Acao::cancelar);
    }

    // Colour, size and background of the selected label: one entry each; a label is changed even to
    // what it already had.
    void mudarRotuloSelecionado_data()
    {
        QTest::addColumn<int>("mudanca");
        QTest::newRow("cor") << 0;
        QTest::newRow("tamanho") << 1;
        QTest::newRow("fundo") << 2;
        QTest::newRow("sem fundo") << 3;
    }
    void mudarRotuloSelecionado()
    {
        QFETCH(int, mudanca);
        Editor e;
        e.selecionar(area);
        const auto t = rotulo(e, QStringLiteral("Olá"), QPointF(300, 300), QColor(Qt::black));
        e.v->testeSelecionarTexto(t);
        const auto antes = e.d.foto();
        switch (mudanca) {
        case 0:
            e.v->escolherCor(Qt::blue);
            QCOMPARE(t->cor, QColor(Qt::blue));
            QCOMPARE(e.aj.cor, QColor(Qt::blue));
            break;
        case 1:
            e.v->escolherTamanhoTexto(56);
            QCOMPARE(t->tam, qint64(56));
            QCOMPARE(e.aj.tamFonte, qint64(56));
            break;
        case 2:
            e.v->escolherFundoTexto(QColor(Qt::yellow));
            QCOMPARE(t->fundo, std::optional<QColor>(QColor(Qt::yellow)));
            break;
        case 3:
            e.v->escolherFundoTexto(std::nullopt);
            QCOMPARE(t->fundo, std::optional<QColor>());
            QCOMPARE(e.aj.fundoTexto, std::optional<QColor>());
            break;
        }
        QCOMPARE(t->texto, QStringLiteral("Olá"));
        QCOMPARE(t->pos, QPointF(300, 300));
        QCOMPARE(e.v->desfazer.size(), 1);
        QVERIFY(mudanca == 3 || e.d.foto() != antes);
        e.v->desfazerUltimo();
        QCOMPARE(e.d.foto(), antes);
        QCOMPARE(t->fundo, std::optional<QColor>(QColor(Qt::black)));
    }

    // A drag in the colour dialog reports every step: one drag on one label is one undo entry.
    void coresDoPainelFormamUmaEntrada()
    {
        Editor e;
        e.selecionar(area);
        const auto t = rotulo(e, QStringLiteral("Olá"), QPointF(300, 300));
        const auto u = rotulo(e, QStringLiteral("Outro"), QPointF(300, 400));
        e.v->testeSelecionarTexto(t);
        for (int i = 0; i < 200; ++i)
            e.v->escolherCor(QColor(i, 255 - i, 0), true);
        QCOMPARE(e.v->desfazer.size(), 1);
        QCOMPARE(t->cor, QColor(199, 56, 0));
        e.v->fimDaRajadaCor(); // a pause: the next step is a new drag
        e.v->escolherCor(Qt::blue, true);
        e.v->escolherCor(Qt::cyan, true);
        QCOMPARE(e.v->desfazer.size(), 2);
        e.v->testeSelecionarTexto(u); // another label starts its own
        e.v->escolherCor(Qt::green, true);
        QCOMPARE(e.v->desfazer.size(), 3);
        e.v->desfazerUltimo();
        e.v->desfazerUltimo();
        QCOMPARE(t->cor, QColor(199, 56, 0));
        e.v->desfazerUltimo();
        QCOMPARE(t->cor, QColor(Qt::red));
        QCOMPARE(u->cor, QColor(Qt::red));
        QVERIFY(e.v->desfazer.isEmpty());

        // Undone in the middle of a drag, the drag's next step starts a new entry.
        e.v->testeSelecionarTexto(t);
        e.v->escolherCor(Qt::blue, true);
        e.v->desfazerUltimo();
        e.v->escolherCor(Qt::cyan, true);
        QCOMPARE(e.v->desfazer.size(), 1);
        e.v->desfazerUltimo();
        QCOMPARE(t->cor, QColor(Qt::red));

        // A palette cell is one entry each, even straight after another.
        e.v->escolherCor(Qt::blue);
        e.v->escolherCor(Qt::green);
        QCOMPARE(e.v->desfazer.size(), 2);
        e.v->escolherCor(Qt::cyan, true); // a dialog drag after a cell: its own entry
        QCOMPARE(e.v->desfazer.size(), 3);
    }

    // The palette reached through the colour button: a cell gives one entry; the dialog's steps group.
    void paletaEPainel()
    {
        Editor e;
        e.selecionar(area);
        const auto t = rotulo(e, QStringLiteral("Olá"), QPointF(300, 300));
        e.v->testeSelecionarTexto(t);
        QVERIFY(e.v->botaoCor);
        auto escolherNaPaleta = [&](int indice) {
            Menus::interceptar() = [indice](QMenu& menu, QPoint) {
                for (QAction* a : menu.actions())
                    if (auto* w = qobject_cast<QWidgetAction*>(a))
                        if (auto* p = qobject_cast<PaletaView*>(w->defaultWidget())) {
                            if (indice < 16)
                                p->escolhida = Menus::paleta()[size_t(indice)];
                            else
                                p->maisCores = true;
                        }
            };
            e.v->abrirPaleta();
            Menus::interceptar() = nullptr;
        };
        escolherNaPaleta(4);
        QCOMPARE(t->cor, Menus::paleta()[4]);
        escolherNaPaleta(6);
        QCOMPARE(e.v->desfazer.size(), 2);
        escolherNaPaleta(16); // "Mais cores…"
        QColorDialog* painel = Menus::painelDeCores();
        QVERIFY(painel);
        for (int i = 0; i < 50; ++i)
            painel->setCurrentColor(QColor(i * 5, 0, 255 - i * 5));
        QCOMPARE(e.v->desfazer.size(), 3);
        QCOMPARE(t->cor, QColor(245, 0, 10));
        e.v->desfazerUltimo();
        QCOMPARE(t->cor, Menus::paleta()[6]);
        Menus::fecharPainelDeCores();
    }

    // A background picked in the colour dialog groups like a colour; chosen from the palette it does not.
    void fundosDoPainel()
    {
        Editor e;
        e.selecionar(area);
        const auto t = rotulo(e, QStringLiteral("Olá"), QPointF(300, 300));
        e.v->testeSelecionarTexto(t);
        e.v->escolherFundoTexto(QColor(Qt::yellow));
        e.v->escolherFundoTexto(QColor(Qt::green));
        QCOMPARE(e.v->desfazer.size(), 2);
        QPointer<VistaCaptura> v = e.v;
        Menus::maisCores(Qt::white, e.v->window(), [v](QColor c) {
            if (v)
                v->escolherFundoTexto(c);
        });
        QColorDialog* painel = Menus::painelDeCores();
        QVERIFY(painel && painel->isVisible());
        for (int i = 0; i < 40; ++i)
            painel->setCurrentColor(QColor(0, i * 6, 255));
        QCOMPARE(e.v->desfazer.size(), 3);
        e.v->fimDaRajadaCor();
        painel->setCurrentColor(QColor(Qt::red));
        QCOMPARE(e.v->desfazer.size(), 4);
        e.v->desfazerUltimo();
        QCOMPARE(t->fundo, std::optional<QColor>(QColor(0, 234, 255)));
        e.v->desfazerUltimo();
        QCOMPARE(t->fundo, std::optional<QColor>(QColor(Qt::green)));
        Menus::fecharPainelDeCores();
    }

    // A colour chosen while the box is open colours the box only; the commit carries it.
    void corComCaixaAberta()
    {
        Editor e;
        e.selecionar(area, Ferramenta::texto);
        e.d.arrastar({aqui});
        QTest::keyClicks(caixa(e), QStringLiteral("Oi"));
        e.v->escolherTamanhoTexto(30);
        e.v->escolherCor(Qt::blue, true);
        e.v->escolherFundoTexto(QColor(Qt::yellow));
        QCOMPARE(caixa(e)->font().pixelSize(), 40); // recolouring keeps the fitted font
        QCOMPARE(caixa(e)->palette().color(QPalette::Text), QColor(Qt::blue));
        QCOMPARE(e.v->caixaCor(), QColor(Qt::blue));
        QCOMPARE(e.v->caixaTam(), qint64(30));
        QVERIFY(e.v->desfazer.isEmpty() && e.v->textos.isEmpty());
        QTest::keyClick(caixa(e), Qt::Key_Return);
        QCOMPARE(e.v->desfazer.size(), 1);
        const auto t = e.v->textos.value(0);
        QVERIFY(t);
        QCOMPARE(t->cor, QColor(Qt::blue));
        QCOMPARE(t->tam, qint64(30));
        QCOMPARE(t->fundo, std::optional<QColor>(QColor(Qt::yellow)));
        QCOMPARE(e.aj.fundoTexto, std::optional<QColor>(QColor(Qt::yellow)));
    }

    // Opening a box commits the open one first.
    void abrirOutraCaixa()
    {
        Editor e;
        e.selecionar(area, Ferramenta::texto);
        e.d.arrastar({aqui});
        QTest::keyClicks(caixa(e), QStringLiteral("Um"));
        e.d.arrastar({QPointF(400, 400)}); // the press commits; a second press opens a new box
        QCOMPARE(e.v->textos.size(), 1);
        e.d.arrastar({QPointF(400, 400)});
        QVERIFY(caixa(e));
        QTest::keyClicks(caixa(e), QStringLiteral("Dois"));
        e.v->abrirTexto(QPointF(500, 200), nullptr);
        QCOMPARE(e.v->textos.size(), 2);
        QCOMPARE(e.v->textos[1]->texto, QStringLiteral("Dois"));
        QCOMPARE(e.v->desfazer.size(), 2);
    }

    // Leaving editing: the box is committed, both selections go, the scissors give way to the move tool.
    void sairDaEdicao()
    {
        Editor e;
        e.selecionar(area, Ferramenta::recortar);
        const auto t = rotulo(e, QStringLiteral("Oi"), QPointF(300, 300));
        e.d.arrastar({QPointF(150, 150), QPointF(250, 250)});
        QVERIFY(e.v->recorteSel);
        e.v->testeSelecionarTexto(t);
        e.v->abrirTexto(t->pos, t);
        caixa(e)->setText(QStringLiteral("Tchau"));
        e.v->sairDaEdicao();
        QVERIFY(!caixa(e));
        QCOMPARE(t->texto, QStringLiteral("Tchau"));
        QVERIFY(!e.v->textoSel && !e.v->recorteSel);
        QCOMPARE(e.v->ferramenta, Ferramenta::mover);
    }

    // The caption keeps at most 500 user-perceived characters.
    void legendaAte500_data()
    {
        QTest::addColumn<QString>("colado");
        QTest::addColumn<QString>("fica");
        const QString a600(600, u'a');
        QTest::newRow("600 letras") << a600 << QString(500, u'a');
        QTest::newRow("500 letras") << QString(500, u'b') << QString(500, u'b');
        QString acentos;
        for (int i = 0; i < 600; ++i)
            acentos += QStringLiteral("e\u0301"); // one character, two code points
        QTest::newRow("acentos combinados") << acentos << acentos.left(1000);
        QString bandeiras;
        for (int i = 0; i < 501; ++i)
            bandeiras += QStringLiteral("\U0001F1E7\U0001F1F7"); // one flag, four code units
        QTest::newRow("bandeiras") << bandeiras << bandeiras.left(2000);
    }
    void legendaAte500()
    {
        QFETCH(QString, colado);
        QFETCH(QString, fica);
        Editor e;
        e.selecionar(area);
        e.v->caixaLegenda->setText(colado);
        QCOMPARE(e.v->caixaLegenda->text(), fica);
        QVERIFY(graficos(e.v->caixaLegenda->text()) <= 500);
        e.v->caixaLegenda->clear();
        e.v->caixaLegenda->setFocus();
        QTest::keyClicks(e.v->caixaLegenda, QString(502, u'x'));
        QCOMPARE(e.v->caixaLegenda->text().size(), 500);
    }

    // The one cut to a count of user-perceived characters, shared by the caption field and the toasts.
    void primeirosGrafemas_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("fica");
        const QString e = QStringLiteral("e\u0301"); // one character, two code points
        const QString bandeira = QStringLiteral("\U0001F1E7\U0001F1F7");
        const QString familia = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        QTest::newRow("vazio") << QString() << 3 << QString();
        QTest::newRow("nenhum") << QStringLiteral("abc") << 0 << QString();
        QTest::newRow("negativo") << QStringLiteral("abc") << -1 << QString();
        QTest::newRow("menos que o texto") << QStringLiteral("abc") << 2 << QStringLiteral("ab");
        QTest::newRow("exatamente o texto") << QStringLiteral("abc") << 3 << QStringLiteral("abc");
        QTest::newRow("mais que o texto") << QStringLiteral("abc") << 5 << QStringLiteral("abc");
        QTest::newRow("acento combinado inteiro") << e + e + e << 2 << e + e;
        QTest::newRow("bandeira inteira") << bandeira + bandeira << 1 << bandeira;
        QTest::newRow("família com junções inteira") << familia + QStringLiteral("x") << 1 << familia;
        QTest::newRow("CR LF é um só") << QStringLiteral("a\r\nb") << 2 << QStringLiteral("a\r\n");
    }
    void primeirosGrafemas()
    {
        QFETCH(QString, texto);
        QFETCH(int, n);
        QFETCH(QString, fica);
        QCOMPARE(::primeirosGrafemas(texto, n), fica);
    }

    // Return in the caption field sends the capture with the caption; Esc gives the keyboard back.
    void teclasDaLegenda()
    {
        Editor e;
        e.selecionar(area);
        e.v->cbLegenda->setChecked(true);
        e.v->mudouLegenda(); // the checkbox's action shows the field and gives it the keyboard
        QVERIFY(!e.v->caixaLegenda->isHidden());
        QCOMPARE(e.v->window()->focusWidget(), e.v->caixaLegenda);
        QTest::keyClicks(e.v->caixaLegenda, QStringLiteral("  minha legenda "));
        QTest::keyClick(e.v->caixaLegenda, Qt::Key_Escape);
        QVERIFY(e.fins.isEmpty());
        QCOMPARE(e.v->window()->focusWidget(), e.v.data());
        e.v->caixaLegenda->setFocus();
        QTest::keyClick(e.v->caixaLegenda, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(e.fins.isEmpty());
        QTest::keyClick(e.v->caixaLegenda, Qt::Key_Return);
        QCOMPARE(e.fins.size(), 1);
        QCOMPARE(e.fins[0].acao, Acao::enviar);
        QVERIFY(e.fins[0].imagem);
        QCOMPARE(e.fins[0].legenda, std::optional<QString>(QStringLiteral("minha legenda")));
    }

    // The open box lies where its label will be drawn: its glyphs start at the label's place.
    void caixaSobreORotulo_data()
    {
        QTest::addColumn<qint64>("tam");
        QTest::newRow("20") << qint64(20);
        QTest::newRow("60") << qint64(60);
    }
    void caixaSobreORotulo()
    {
        QFETCH(qint64, tam);
        Editor e;
        e.aj.cor = Qt::black;
        e.aj.fundoTexto = QColor(Qt::white); // the label on white too: no photo around its glyphs
        e.aj.tamFonte = tam;
        e.selecionar(area, Ferramenta::texto);
        e.d.arrastar({aqui});
        caixa(e)->setText(QStringLiteral("HIH"));
        const QImage naCaixa = caixa(e)->grab().toImage();
        const QPoint cantoDaCaixa = caixa(e)->geometry().topLeft();
        e.d.gravar(QStringLiteral("caixa-%1.png").arg(tam));
        QTest::keyClick(caixa(e), Qt::Key_Return);
        const QImage rotulo = e.v->resultado().value();
        // The first dark pixel of each, column by column, in view points.
        auto primeiraColuna = [](const QImage& img, qreal escala, QPointF origem) {
            for (int x = 0; x < img.width(); ++x)
                for (int y = 0; y < img.height(); ++y)
                    if (qGray(img.pixel(x, y)) < 60)
                        return QPointF(x / escala, y / escala) + origem;
            return QPointF(-1, -1);
        };
        const QPointF a = primeiraColuna(naCaixa, naCaixa.devicePixelRatio(), cantoDaCaixa);
        QImage soRotulo = rotulo.copy(QRect(QPoint(int((aqui.x() - area.x()) * 2), int((aqui.y() - area.y()) * 2)),
                                              naCaixa.size()));
        const QPointF b = primeiraColuna(soRotulo, 2, aqui);
        QVERIFY(std::abs(a.x() - b.x()) <= 0.5);
        QVERIFY(std::abs(a.y() - b.y()) <= 0.5);
    }

    // Accents over capitals and lower-case letters reach above the font's ascent: the open box shows them
    // whole, inside its border, where the committed label draws them.
    void acentosCabemNaCaixa_data()
    {
        QTest::addColumn<qint64>("tam");
        QTest::addColumn<QString>("texto");
        for (const qint64 tam : {8, 12, 16, 20, 28, 40, 56, 120})
            for (const char* texto : {"não", "ÉÃ"})
                QTest::addRow("%s, %lld", texto, qlonglong(tam)) << tam << QString::fromUtf8(texto);
    }
    void acentosCabemNaCaixa()
    {
        QFETCH(qint64, tam);
        QFETCH(QString, texto);
        Editor e;
        e.aj.cor = Qt::black;
        e.aj.fundoTexto = QColor(Qt::white); // white around the glyphs in the box and under the label
        e.aj.tamFonte = tam;
        e.selecionar(area, Ferramenta::texto);
        e.d.arrastar({aqui});
        caixa(e)->setText(texto);
        const QRect quadro = caixa(e)->geometry();
        const QImage naCaixa = caixa(e)->grab().toImage();
        e.d.gravar(QStringLiteral("acentos-%1.png").arg(tam));
        QTest::keyClick(caixa(e), Qt::Key_Return);
        QCOMPARE(e.v->textos.size(), 1);
        // The first row holding ink, in view points; -1 for none.
        auto primeiraLinha = [](const QImage& img, qreal escala, qreal topo) {
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (qGray(img.pixel(x, y)) < 100)
                        return topo + y / escala;
            return -1.0;
        };
        const qreal escala = naCaixa.devicePixelRatio();
        const qreal topoCaixa = primeiraLinha(naCaixa, escala, quadro.top());
        // The committed label alone, painted on white over the same columns, from a box's height above.
        const qreal desde = quadro.top() - quadro.height();
        QImage rotulo(QSize(quadro.width(), 2 * quadro.height()) * escala, QImage::Format_RGB32);
        rotulo.setDevicePixelRatio(escala);
        rotulo.fill(Qt::white);
        {
            QPainter p(&rotulo);
            p.translate(-QPointF(quadro.left(), desde));
            e.v->pintarTexto(*e.v->textos[0], p);
        }
        const qreal topoRotulo = primeiraLinha(rotulo, escala, desde);
        const QString valores = QStringLiteral("caixa a partir de %1, tinta na caixa %2, no rótulo %3")
                                    .arg(quadro.top()).arg(topoCaixa).arg(topoRotulo);
        QVERIFY2(topoCaixa >= quadro.top() + 1, qPrintable(valores)); // below the 1-point border
        QVERIFY2(std::abs(topoCaixa - topoRotulo) <= 0.5, qPrintable(valores));
    }

    // A box near the screen's edge, or one whose text grows past it, stays on the screen with its caret.
    void caixaNaBordaDaTela_data()
    {
        QTest::addColumn<QPointF>("ponto");
        QTest::addColumn<QString>("texto");
        const QString comprido = QStringLiteral("Um texto bem comprido, que passa da borda da tela sem parar ");
        QTest::newRow("texto comprido no meio") << QPointF(200, 450) << comprido + comprido + comprido;
        QTest::newRow("texto comprido perto da direita") << QPointF(1300, 450) << comprido;
        QTest::newRow("menos de 60 pontos até a direita") << QPointF(1420, 450) << QStringLiteral("abc");
        QTest::newRow("perto do fundo") << QPointF(700, 890) << QStringLiteral("abc");
        QTest::newRow("no canto de baixo à direita") << QPointF(1425, 885) << comprido;
    }
    void caixaNaBordaDaTela()
    {
        QFETCH(QPointF, ponto);
        QFETCH(QString, texto);
        Editor e;
        e.d.arrastar({QPointF(0, 0), QPointF(1440, 900)});
        QCOMPARE(e.v->sel(), QRectF(0, 0, 1440, 900));
        e.v->escolher(Ferramenta::texto, false);
        e.d.arrastar({ponto});
        QVERIFY(caixa(e));
        QTest::keyClicks(caixa(e), texto);
        const QRect g = caixa(e)->geometry();
        QVERIFY2(g.right() < e.v->width() && g.bottom() < e.v->height(), qPrintable(QStringLiteral("%1 %2 %3 %4")
                                                                                   .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())));
        QVERIFY(g.width() >= 60);
        // The caret, at the end of the text, is inside the box and so on the screen (the field scrolls
        // its text when it paints).
        caixa(e)->grab();
        const QRect cursor = caixa(e)->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QVERIFY(caixa(e)->rect().contains(cursor.center()));
        QCOMPARE(caixa(e)->cursorPosition(), texto.size());
        QTest::keyClick(caixa(e), Qt::Key_Return);
        QCOMPARE(e.v->textos.size(), 1);
        QCOMPARE(e.v->textos[0]->texto, texto.trimmed());
        QCOMPARE(e.v->textos[0]->pos, ponto); // the label stays where it was written
    }

    // In a pinned print shown at twice its size the box follows the picture: mapped frame, doubled font.
    void caixaNaFixada()
    {
        Pinada p;
        QVERIFY(p.f && p.vista && p.vista->modoFixada);
        p.f->janela->show(); // a hidden window would resize its view only when shown
        p.f->escalar(2);
        VistaCaptura* v = p.vista;
        QCOMPARE(v->width(), 400);
        v->escolher(Ferramenta::texto, false);
        const QPointF ponto(330, 250);
        rato(v, QEvent::MouseButtonPress, ponto, Qt::LeftButton);
        QVERIFY(v->caixaTexto());
        QCOMPARE(v->caixaTexto()->font().pixelSize(), 2 * 27);
        const QRectF quadro = v->paraWidget(QRectF(ponto.x() - 2, ponto.y(), 0, 0));
        const QRect g = v->caixaTexto()->geometry();
        QCOMPARE(g.left(), quadro.toRect().left());
        QVERIFY(g.top() < quadro.toRect().top() && g.top() >= quadro.toRect().top() - 2 * 27 / 8); // accents' room
        QTest::keyClicks(v->caixaTexto(), QStringLiteral("Fixada"));
        QTest::keyClick(v->caixaTexto(), Qt::Key_Escape); // the box's own Esc: editing goes on
        QVERIFY(!v->caixaTexto() && v->modoFixada && !p.fechou);
        rato(v, QEvent::MouseButtonRelease, ponto, Qt::NoButton);
        rato(v, QEvent::MouseButtonPress, ponto, Qt::LeftButton);
        v->testeTexto(QStringLiteral("Fixada"));
        QCOMPARE(v->textos.size(), 1);
        QCOMPARE(v->textos[0]->pos, ponto);
    }

    // Finishing with a box open commits it into the delivered picture.
    void terminarGuardaACaixa()
    {
        Editor e;
        e.selecionar(area, Ferramenta::texto);
        const auto vazia = e.v->resultado();
        e.d.arrastar({aqui});
        QTest::keyClicks(caixa(e), QStringLiteral("Fim"));
        e.v->terminar(Acao::copiar);
        QCOMPARE(e.fins.size(), 1);
        QVERIFY(e.fins[0].imagem && vazia && *e.fins[0].imagem != *vazia);
    }
};

QTEST_MAIN(TstTextos)
#include "tst_textos.moc"
