// The editor's toolbar, icons, pop-up menus and palette. Menus are looked at, never opened: while a test
// runs, every built menu is handed to `olho` instead of being shown.
#include "tests/apoio/Aviso.h"
#include "tests/apoio/Editor.h"
#include "tests/apoio/Fixada.h"
#include "tests/apoio/SemGravar.h"
#include "tests/apoio/X11.h"

#include "nucleo/Tela.h"
#include "editor/Barra.h"
#include "editor/Menus.h"
#include "kit/Aviso.h"
#include "nucleo/Guarda.h"
#include "platform/CapturaX11.h"
#include "scrambler/Embaralhar.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QStyleOptionButton>
#include <QWidgetAction>

namespace {

// One line per entry: "-" for a separator, "✓ " before a checked entry, "✗ " before a disabled one.
QStringList descrever(const QMenu& m)
{
    // The two early continues come before the text branch because separators and widget actions
    // are reported by kind, not by label. The result has one string per action, in menu order, so
    // tests can index it by position or compare the whole list.
    QStringList linhas;
    for (QAction* a : m.actions()) {
        if (a->isSeparator()) {
            linhas << QStringLiteral("-");
            continue;
        }
        // A widget action is written as "[paleta]" whatever widget it holds. A test that cares
        // about the contents has to fetch the widget with paletaDe().
        if (qobject_cast<QWidgetAction*>(a)) {
            linhas << QStringLiteral("[paleta]");
            continue;
        }
        // The check mark is written before the disabled mark, so an entry in both states would
        // read "✓ ✗ text". Expected lists must keep that order.
        linhas << (a->isChecked() ? QStringLiteral("✓ ") : QString()) + (a->isEnabled() ? QString() : QStringLiteral("✗ "))
                      + a->text();
    }
    return linhas;
}

// Matches the whole label, so the double space before a shortcut, as in "Apagar o pedaço
// (Delete)", counts. The first match wins and a missing title gives null, which the callers here
// trigger without a test, so the title passed must be one the menu really has.
QAction* entrada(const QMenu& m, const QString& titulo)
{
    for (QAction* a : m.actions())
        if (a->text() == titulo)
            return a;
    return nullptr;
}

// Looks no further than the first widget action: if its widget is not a palette the answer is
// null, even if a palette follows. The view belongs to the menu's action, so the pointer is good
// only while that menu lives.
PaletaView* paletaDe(const QMenu& m)
{
    for (QAction* a : m.actions())
        if (auto* w = qobject_cast<QWidgetAction*>(a))
            return qobject_cast<PaletaView*>(w->defaultWidget());
    return nullptr;
}

// Every screen of the X server, grabbed as a capture grabs it, and kept in the build folder to look at.
void fotografarTela(const QString& nome, QImage& foto)
{
    foto = X11Teste::fotografarTelas(QStringLiteral(RETRATITO_EDITOR_SAIDA "/%1.png").arg(nome));
    // QVERIFY2 returns from this helper alone, not from the test that called it. That is why the
    // picture comes back through a reference and callers ask QTest::currentTestFailed() before
    // they use it.
    QVERIFY2(!foto.isNull(), qPrintable(nome));
}

// Records every menu built while it lives; `agir` may choose in it.
struct Olho {
    // The hook is one global slot and the lambda keeps this object's address. An Olho must
    // therefore stay where it was built, and two must not overlap: the destructor clears the slot
    // instead of putting an earlier hook back.
    Olho()
    {
        // The menu is recorded before `agir` runs. An `agir` that looks at menus.size() thus
        // counts the menu it is being handed, and the stored text shows the menu as it was before
        // anything was chosen in it.
        Menus::interceptar() = [this](QMenu& m, QPoint p) {
            menus << descrever(m);
            onde << p;
            if (agir)
                agir(m);
        };
    }
    ~Olho() { Menus::interceptar() = nullptr; }
    // Same index in both lists, same menu: onde[i] is the global point at which menus[i] was to
    // appear. The entries are copies of the text, so they can be read after the menu is gone.
    QList<QStringList> menus;
    QList<QPoint> onde;
    // Left empty, menus are recorded and nothing is chosen. Tests swap it between two openings to
    // choose first and then only look.
    std::function<void(QMenu&)> agir;
};

// A release (after a press) at p inside a palette view.
void soltarNaPaleta(PaletaView* v, QPointF aperto, QPointF solta)
{
    // The events go straight to the view and are handled before sendEvent returns, so the caller
    // can check the result at once. Press and release have separate points so that a test can tell
    // which of the two decides the choice.
    QMouseEvent a(QEvent::MouseButtonPress, aperto, v->mapToGlobal(aperto), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(v, &a);
    QMouseEvent s(QEvent::MouseButtonRelease, solta, v->mapToGlobal(solta), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(v, &s);
}

// The picture has the widget's device pixel ratio, and pixelColor counts device pixels. At ratio 2
// the centre of a 34-point button, point (17, 17), is therefore pixel (34, 34), which is where the
// doubled numbers in the tests come from.
QImage imagemDe(QWidget* w)
{
    return w->grab().toImage();
}

// The contrast ratio of two opaque sRGB colours (relative luminance, 1:1 to 21:1).
qreal contraste(const QColor& a, const QColor& b)
{
    auto luz = [](const QColor& c) {
        // Undoes the sRGB curve, which is a straight line near black and a power above it, because
        // luminance has to be summed over linear light.
        auto canal = [](qreal v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * canal(c.redF()) + 0.7152 * canal(c.greenF()) + 0.0722 * canal(c.blueF());
    };
    const qreal x = luz(a), y = luz(b);
    // The lighter colour goes on top whichever argument it came in, so the order of a and b does
    // not matter. White on black gives 1.05 / 0.05 = 21, and two equal colours give 1.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

} // namespace

// Tests build their own Editor, but the password, the menu hook, the toast, the colour dialog and
// the settings file outlive it. A test that touches one of those has to put it back or set it
// before relying on it.
class TstBarra : public QObject {
    Q_OBJECT

    // The toolbar's items left to right.
    static QList<QWidget*> itens(VistaCaptura* v)
    {
        // Sorting by x makes an index mean a place on the screen, not the order of creation. In a
        // full strip 0 to 10 are the tools, 11 the colour, 12 undo, 13 send, 14 the caption
        // checkbox, 15 copy, 16 save, 17 pin and 18 close. Separators are left out, and other
        // tests rely on these numbers.
        QList<QWidget*> r;
        for (QObject* o : v->barra->children())
            if (auto* w = qobject_cast<IconeBotao*>(o))
                r << w;
        r << v->cbLegenda;
        std::sort(r.begin(), r.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        return r;
    }

    static void cliqueDireito(IconeBotao* b)
    {
        QTest::mouseClick(b, Qt::RightButton, {}, QPoint(10, 10));
    }

    static void abrirOpcoes(VistaCaptura* v, Ferramenta f) { v->opcoes(f); }
    // The point is given in view coordinates and converted here, since the menu's place is a
    // global one. This overload takes arguments and is not a slot, so Qt Test does not run it as a
    // test beside contexto().
    static void contexto(VistaCaptura* v, const QPointF& p) { v->menuDeContexto(v->mapToGlobal(p)); }

private slots:
    void initTestCase()
    {
        // Many checks read fixed device pixels worked out for ratio 2, so an offscreen run with
        // another ratio stops here instead of failing later at odd colours. On other platforms the
        // ratio is left open.
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
        // The tests save pictures here, and QImage::save does not create a missing folder.
        QDir().mkpath(QStringLiteral(RETRATITO_EDITOR_SAIDA));
    }

    // senha() hands out a reference to state shared by the whole process. Qt Test calls cleanup
    // after every data row, and after a failure too, so a password set by one test cannot change
    // the tooltips, menus or padlock of the next.
    void cleanup() { Embaralhar::senha().clear(); }

    // ---- the strip

    void itensEmOrdem()
    {
        Editor e;
        const QList<QWidget*> lista = itens(e.v);
        const QStringList dicas{
            QStringLiteral("Mover a área (arraste)"),
            QStringLiteral("Caneta (botão direito: espessura)"),
            QStringLiteral("Marca-texto (botão direito: espessura)"),
            QStringLiteral("Linha (botão direito: espessura)"),
            QStringLiteral("Seta (botão direito: espessura)"),
            QStringLiteral("Retângulo (botão direito: espessura)"),
            QStringLiteral("Retângulo preenchido (botão direito ou clicar de novo: cor dele)"),
            QStringLiteral("Borrar: arraste sobre o que quer esconder (botão direito: quadradinhos ou runas)"),
            QStringLiteral("Embaralhar: arraste sobre um texto e as letras viram outras (botão direito: "
                           "descriptografar) · clique no cadeado para pôr uma senha"),
            QStringLiteral("Recortar: arraste sobre um pedaço e depois mova, estique ou gire (botão direito: "
                           "duplicar, apagar; Esc sai da tesoura)"),
            QStringLiteral("Texto: clique onde quer escrever (botão direito ou clicar de novo: tamanho e fundo)"),
            QStringLiteral("Cor"),
            QStringLiteral("Desfazer (Ctrl+Z)"),
            QStringLiteral("Enviar para a nuvem e copiar o link (Enter)"),
            QStringLiteral("Mandar a print com uma legenda (aparece embaixo da foto no site)"),
            QStringLiteral("Copiar a imagem (Ctrl+C)"),
            QStringLiteral("Salvar no computador (Ctrl+S)"),
            QStringLiteral("Fixar na tela: vira uma print solta por cima de tudo, que dá para arrastar e continuar "
                           "editando (Ctrl+F)"),
            QStringLiteral("Cancelar (Esc)"),
        };
        // The size is compared first because the loops and the fixed indices below would otherwise
        // run past the end of a shorter list.
        QCOMPARE(lista.size(), dicas.size());
        for (qsizetype i = 0; i < lista.size(); ++i)
            QCOMPARE(lista[i]->toolTip(), dicas[i]);
        const QList<Icone> icones{Icone::mover, Icone::caneta, Icone::marcaTexto, Icone::linha, Icone::seta,
                                  Icone::retangulo, Icone::retanguloCheio, Icone::borrar, Icone::embaralhar,
                                  Icone::recortar, Icone::texto, Icone::cor, Icone::desfazer, Icone::enviar};
        // The cast is unchecked, which holds only because the first 14 places are all buttons.
        // Place 14 is the checkbox, so the check resumes at 15 with single lines.
        for (qsizetype i = 0; i < icones.size(); ++i)
            QCOMPARE(static_cast<IconeBotao*>(lista[i])->icone, icones[i]);
        QCOMPARE(static_cast<IconeBotao*>(lista[15])->icone, Icone::copiar);
        QCOMPARE(static_cast<IconeBotao*>(lista[18])->icone, Icone::fechar);
        // Only the send button is the accent; every tool button has options.
        for (qsizetype i = 0; i < lista.size(); ++i)
            if (auto* b = qobject_cast<IconeBotao*>(lista[i])) {
                QCOMPARE(b->principal, i == 13);
                QCOMPARE(b->temOpcoes, i < 11);
            }
        QCOMPARE(e.v->botoes.size(), 11);
        QCOMPARE(e.v->botoes.value(Ferramenta::texto), lista[10]);
        QCOMPARE(e.v->botaoCor.data(), lista[11]);
        QCOMPARE(e.v->cbLegenda->text(), QStringLiteral("Legenda"));
    }

    void geometria()
    {
        Editor e;
        const QList<QWidget*> lista = itens(e.v);
        // The checkbox's width depends on the font and the style, so it is measured and every
        // position to its right is written as an offset plus c.
        const int c = e.v->cbLegenda->width();
        QVERIFY(c > 20);
        QList<int> xs;
        // A button is 34 wide and the step is 38, which leaves a gap of 4. The eleven tools run
        // from 5 to 385.
        for (int i = 0; i < 11; ++i)
            xs << 5 + 38 * i;
        // The colour button continues the step: 5 + 38 * 11 = 423. It ends at 457, then come 6
        // points, the separator at 463 and 6 more, so undo is at 470; the same sum puts send at
        // 517. The last button starts at 680 + c and ends at 714 + c, and a margin of 5 gives the
        // strip's width of 719 + c.
        xs << 423 << 470 << 517 << 558 << 566 + c << 604 + c << 642 + c << 680 + c;
        for (qsizetype i = 0; i < lista.size(); ++i) {
            QCOMPARE(lista[i]->x(), xs[i]);
            if (lista[i] != e.v->cbLegenda)
                QCOMPARE(lista[i]->geometry(), QRect(xs[i], 5, 34, 34));
        }
        QCOMPARE(e.v->cbLegenda->y(), int(std::round((44 - e.v->cbLegenda->height()) / 2.0)));
        QCOMPARE(e.v->barra->size(), QSize(719 + c, 44));
        // The two separators: 1 × 26 at 463 and 510.
        QList<QRect> separadores;
        // Collects whatever is neither a button nor the checkbox, so an extra child widget in the
        // strip makes the comparison below fail as well.
        for (QObject* o : e.v->barra->children())
            if (auto* w = qobject_cast<QWidget*>(o); w && !qobject_cast<IconeBotao*>(w) && w != e.v->cbLegenda)
                separadores << w->geometry();
        std::sort(separadores.begin(), separadores.end(), [](QRect a, QRect b) { return a.x() < b.x(); });
        QCOMPARE(separadores, (QList<QRect>{QRect(463, 9, 1, 26), QRect(510, 9, 1, 26)}));
        // Nothing has been selected in this editor, and the strip stays hidden until there is an
        // area to place it by.
        QVERIFY(e.v->barra->isHidden());
    }

    void modoFixada()
    {
        Pinada p;
        QVERIFY(p.f && p.vista->modoFixada);
        const QList<QWidget*> lista = itens(p.vista);
        const int c = p.vista->cbLegenda->width();
        // A pinned print has no pin button, so there is one item fewer than in a capture.
        // Everything after the gap moves left by one step of 38: the width is 719 - 38 = 681 plus
        // c, and close stands at 642 + c instead of 680 + c.
        QCOMPARE(lista.size(), 18);
        QCOMPARE(p.vista->barra->width(), 681 + c);
        QCOMPARE(lista.last()->x(), 642 + c);
        QCOMPARE(lista.first()->toolTip(),
                 QStringLiteral("Mover: arraste a print para onde quiser (ou um texto, um pedaço recortado)"));
        QCOMPARE(lista[13]->toolTip(),
                 QStringLiteral("Enviar para a nuvem e copiar o link (Enter). A print continua fixada."));
        QCOMPARE(lista.last()->toolTip(), QStringLiteral("Fechar esta print fixada"));
        for (QWidget* w : lista)
            if (auto* b = qobject_cast<IconeBotao*>(w))
                QVERIFY(b->icone != Icone::fixar);
        QCOMPARE(p.vista->botoes.size(), 11);
    }

    void dicaDoCadeadoSegueASenha()
    {
        // Set before the editor is built, so this covers the tooltip a new strip starts with and
        // not a change made while it is open.
        Embaralhar::senha() = QStringLiteral("x");
        Editor e;
        QVERIFY(e.v->botoes.value(Ferramenta::embaralhar)
                    ->toolTip()
                    .endsWith(QStringLiteral("(botão direito: descriptografar) · COM SENHA (clique no cadeado para trocar)")));
    }

    // ---- placing the strip and the caption field

    void posicionar_data()
    {
        QTest::addColumn<QRectF>("sel");
        QTest::addColumn<QString>("x"); // "direita": right-aligned with the selection; "4"; "fim": 4 before the edge
        QTest::addColumn<QString>("y"); // "embaixo", "em cima", "dentro"
        QTest::newRow("no meio") << QRectF(200, 100, 1000, 400) << "direita" << "embaixo";
        QTest::newRow("encostada embaixo") << QRectF(200, 400, 1000, 480) << "direita" << "em cima";
        // No room below, since the area ends at the screen's 900, and none above, since it starts
        // at 0. The strip goes inside, 6 above the bottom edge: 900 - 44 - 6 = 850.
        QTest::newRow("altura toda") << QRectF(0, 0, 1440, 900) << "fim" << "dentro";
        // Right-aligning with an edge at x = 100 would put the strip's left end off the screen, so
        // x is held at 4.
        QTest::newRow("estreita na esquerda") << QRectF(0, 100, 100, 100) << "4" << "embaixo";
        QTest::newRow("na direita") << QRectF(1300, 300, 140, 100) << "fim" << "embaixo";
        // The area ends at 846, the strip starts 6 lower at 852 and is 44 high, so it ends at 896
        // and exactly 4 points remain. One point more, in the next row, leaves 3 and sends the
        // strip above the area, to 100 - 44 - 6 = 50.
        QTest::newRow("sobra só 4 embaixo") << QRectF(800, 100, 600, 746) << "direita" << "embaixo";
        QTest::newRow("falta 1 embaixo") << QRectF(800, 100, 600, 747) << "direita" << "em cima";
    }
    void posicionar()
    {
        QFETCH(QRectF, sel);
        QFETCH(QString, x);
        QFETCH(QString, y);
        Editor e;
        e.selecionar(sel);
        const int bw = e.v->barra->width(), bh = e.v->barra->height();
        const int ex = x == QLatin1String("4") ? 4 : x == QLatin1String("fim") ? 1440 - bw - 4 : int(sel.right()) - bw;
        const int ey = y == QLatin1String("embaixo") ? int(sel.bottom()) + 6
                       : y == QLatin1String("em cima") ? int(sel.top()) - bh - 6
                                                       : int(sel.bottom()) - bh - 6;
        QCOMPARE(e.v->barra->pos(), QPoint(ex, ey));
        QVERIFY(!e.v->barra->isHidden());
        // The caption setting starts off, so placing the strip must not bring the field up with
        // it.
        QVERIFY(e.v->caixaLegenda->isHidden());
    }

    void legenda_data()
    {
        QTest::addColumn<QRectF>("sel");
        QTest::addColumn<bool>("embaixo");
        QTest::newRow("cabe embaixo") << QRectF(200, 100, 1000, 400) << true;
        // The tightest fit: the area ends at 820, the strip takes 826 to 870, and the field takes
        // 874 to 896, leaving 4 points. In the next row the strip still fits, from 836 to 880, but
        // the field would end at 906, past the screen, so it goes above the strip at 836 - 22 - 4
        // = 810.
        QTest::newRow("cabe justo embaixo") << QRectF(200, 100, 1000, 720) << true;
        QTest::newRow("sem lugar embaixo") << QRectF(200, 100, 1000, 730) << false;
    }
    void legenda()
    {
        QFETCH(QRectF, sel);
        QFETCH(bool, embaixo);
        Editor e;
        e.controlador->mostrar();
        e.selecionar(sel);
        QVERIFY(!e.aj.legenda);
        e.v->cbLegenda->click();
        QVERIFY(e.aj.legenda);
        const QRect b = e.v->barra->geometry();
        // QRect::bottom() is the last row inside the rectangle, one less than y + height, hence
        // the + 1 before the gap of 4.
        const int y = embaixo ? b.bottom() + 1 + 4 : b.top() - 22 - 4;
        QCOMPARE(e.v->caixaLegenda->geometry(), QRect(b.x(), y, b.width(), 22));
        QVERIFY(!e.v->caixaLegenda->isHidden());
        QCOMPARE(e.v->caixaLegenda->placeholderText(), QStringLiteral("Legenda (até 500 letras). Enter envia."));
        e.v->cbLegenda->click();
        QVERIFY(!e.aj.legenda);
        QVERIFY(e.v->caixaLegenda->isHidden());
    }

    // The caption checkbox's square stands out from the strip: every point of its outline has at least the
    // 3:1 contrast a control needs against the strip around it, ticked or not.
    void quadradoDaLegenda_data()
    {
        QTest::addColumn<bool>("marcada");
        QTest::newRow("desmarcada") << false;
        QTest::newRow("marcada") << true;
    }
    void quadradoDaLegenda()
    {
        QFETCH(bool, marcada);
        Editor e;
        e.selecionar(QRectF(200, 100, 600, 400));
        QCheckBox* cb = e.v->cbLegenda;
        cb->setChecked(marcada);
        QStyleOptionButton op;
        // initFrom does not know about the tick, so the state is added by hand before the style is
        // asked for the square. The answer is relative to the checkbox and is moved by its
        // position because the picture is of the whole strip.
        op.initFrom(cb);
        op.state |= marcada ? QStyle::State_On : QStyle::State_Off;
        const QRect q = cb->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &op, cb).translated(cb->pos());
        // The loops below skip 2 points at each end of a side. A square of 4 points or less would
        // leave them nothing to measure and pass without a check.
        QVERIFY(q.width() >= 8 && q.height() >= 8);
        const QImage img = imagemDe(e.v->barra);
        const int r = int(img.devicePixelRatio());
        img.copy(QRect(cb->pos() * r, cb->size() * r))
            .save(QStringLiteral(RETRATITO_EDITOR_SAIDA "/legenda-%1.png").arg(marcada ? "marcada" : "desmarcada"));
        // Three points left of the square is taken as the strip's own colour, and the next line
        // confirms it, so the contrast is not measured against some stray pixel of the outline.
        const QColor faixa = img.pixelColor((q.left() - 3) * r, q.center().y() * r);
        QVERIFY(perto(faixa, Tema::noite, 2));
        // Along each side (corners left out), the strongest pixel across the line.
        auto contrasteNaLinha = [&](QPoint de, QPoint passo, QPoint atravessa) {
            // Starts above 21, the highest possible contrast, so the first point measured replaces
            // it. Keeping the lowest value along the side means that a gap in the outline is
            // enough to fail.
            qreal pior = 100;
            for (int i = 2; i < (passo.x() ? q.width() : q.height()) - 2; ++i) {
                qreal melhor = 0;
                // Looks from one device pixel before the line to one past its point's width: at
                // ratio 2 that is -1, 0, 1 and 2. Taking the strongest of them lets the line be
                // softened or sit slightly off without counting as faint.
                for (int k = -1; k <= r; ++k) {
                    const QPoint px = (de + passo * i) * r + atravessa * k;
                    melhor = std::max(melhor, contraste(img.pixelColor(px), faixa));
                }
                pior = std::min(pior, melhor);
            }
            return pior;
        };
        const qreal esquerda = contrasteNaLinha(q.topLeft(), QPoint(0, 1), QPoint(1, 0));
        const qreal topo = contrasteNaLinha(q.topLeft(), QPoint(1, 0), QPoint(0, 1));
        const qreal direita = contrasteNaLinha(QPoint(q.right(), q.top()), QPoint(0, 1), QPoint(1, 0));
        const qreal base = contrasteNaLinha(QPoint(q.left(), q.bottom()), QPoint(1, 0), QPoint(0, 1));
        const qreal menor = std::min({esquerda, topo, direita, base});
        QVERIFY2(menor >= 3, qPrintable(QStringLiteral("contraste %1").arg(menor)));
    }

    // ---- buttons

    void cliquesNosBotoes()
    {
        Editor e;
        e.controlador->mostrar();
        e.selecionar(QRectF(100, 100, 900, 500));
        Olho olho;
        IconeBotao* caneta = e.v->botoes.value(Ferramenta::caneta);
        QTest::mouseClick(caneta, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(e.v->ferramenta, Ferramenta::caneta);
        QVERIFY(caneta->selecionado);
        QVERIFY(!e.v->botoes.value(Ferramenta::mover)->selecionado);
        QVERIFY(olho.menus.isEmpty());
        // The current tool again: its options.
        QTest::mouseClick(caneta, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(olho.menus.size(), 1);
        QCOMPARE(olho.menus[0].first(), QStringLiteral("2 px"));
        // Above the button: bottom edge 4 points over its top, left edges aligned.
        QCOMPARE(olho.onde[0].x(), caneta->mapToGlobal(QPoint()).x());
        // The recorded point is the menu's top left corner. For the menu to end 4 points above the
        // button, its top has to be higher still, so the check needs no menu height.
        QVERIFY(olho.onde[0].y() < caneta->mapToGlobal(QPoint()).y() - 4);
        // The move tool has no options of its own: a second click opens nothing.
        IconeBotao* mover = e.v->botoes.value(Ferramenta::mover);
        QTest::mouseClick(mover, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseClick(mover, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(olho.menus.size(), 1);
        // Right click and Ctrl+click: options, after choosing the tool.
        QTest::mouseClick(e.v->botoes.value(Ferramenta::borrar), Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
        QCOMPARE(e.v->ferramenta, Ferramenta::borrar);
        QCOMPARE(olho.menus.size(), 2);
        QCOMPARE(olho.menus[1].first(), QStringLiteral("✓ Borrar com quadradinhos"));
        // Unlike the second left click above, a right click on the move tool does open a menu: the
        // commands for the area and the selected piece.
        cliqueDireito(mover);
        QCOMPARE(e.v->ferramenta, Ferramenta::mover);
        QCOMPARE(olho.menus.size(), 3);
        // A release outside the button does nothing.
        QTest::mousePress(caneta, Qt::LeftButton, {}, QPoint(10, 10));
        // The button covers x from 0 to 33, so 34 is the first point outside it. The press alone
        // must not choose the pen.
        QTest::mouseRelease(caneta, Qt::LeftButton, {}, QPoint(34, 10));
        QCOMPARE(e.v->ferramenta, Ferramenta::mover);
        // Undo and close buttons.
        QTest::mouseClick(itens(e.v).last(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(e.fins.size(), 1);
        QCOMPARE(e.fins[0].acao, Acao::cancelar);
    }

    void pressaoNaoAtravessa()
    {
        Editor e;
        e.controlador->mostrar();
        e.selecionar(QRectF(100, 100, 900, 500));
        QWindow* janela = e.v->window()->windowHandle();
        // The events are given to the window, not to a widget, so that Qt picks the receiver and
        // passes unhandled ones up as it does for a real pointer. Sent straight to the strip, they
        // would not follow the window's own routing.
        QVERIFY(janela);
        const QRectF antes = e.v->sel();
        // A drag that starts on the strip between buttons, and one on a button, leave the selection alone.
        const QPoint vao = e.v->barra->mapTo(e.v->window(), QPoint(2, 22));
        const QPoint botao = e.v->botoes.value(Ferramenta::seta)->mapTo(e.v->window(), QPoint(17, 17));
        for (QPoint p : {vao, botao}) {
            QTest::mousePress(janela, Qt::LeftButton, {}, p);
            QTest::mouseMove(janela, p + QPoint(-300, -200));
            QTest::mouseRelease(janela, Qt::LeftButton, {}, p + QPoint(-300, -200));
            QCOMPARE(e.v->sel(), antes);
            QCOMPARE(e.v->arraste(), Arraste::nada);
        }
        QCOMPARE(e.v->ferramenta, Ferramenta::mover); // the release left the arrow button
        QTest::mouseClick(janela, Qt::RightButton, {}, vao);
        QCOMPARE(e.v->sel(), antes);
    }

    // ---- icons

    void pixelsDosIcones()
    {
        Editor e;
        e.aj.cor = QColor(30, 136, 229);
        e.v->botaoCor->update();
        const QImage cor = imagemDe(e.v->botaoCor);
        QCOMPARE(cor.devicePixelRatio(), 2.0);
        // The middle of the button, where the icon is filled with the drawing colour.
        QCOMPARE(cor.pixelColor(34, 34), e.aj.cor);

        e.v->testeCorRetangulo(QColor(255, 109, 0));
        QCOMPARE(imagemDe(e.v->botoes.value(Ferramenta::retanguloCheio)).pixelColor(34, 34), QColor(255, 109, 0));
        // Only the colour-bearing icons show `cor`.
        QVERIFY(imagemDe(e.v->botoes.value(Ferramenta::retangulo)).pixelColor(34, 34) != QColor(255, 109, 0));

        IconeBotao* mover = e.v->botoes.value(Ferramenta::mover);
        QVERIFY(mover->selecionado);
        const QImage sel = imagemDe(mover);
        QVERIFY(perto(sel.pixelColor(34, 1), Tema::magenta, 10));
        QVERIFY(perto(sel.pixelColor(58, 10), Tema::roxoFundo, 2)); // plain fill of a selected button
        // In a negative check a wide tolerance is the strict one: with 60, even a colour roughly
        // like the selection's magenta on an unselected button would fail.
        QVERIFY(!perto(imagemDe(e.v->botoes.value(Ferramenta::caneta)).pixelColor(34, 1), Tema::magenta, 60));

        IconeBotao fechar(Icone::fechar, 34, QString());
        const QImage x = imagemDe(&fechar);
        QCOMPARE(x.pixelColor(34, 34), QColor(Qt::white));
        QCOMPARE(x.pixelColor(26, 26), QColor(Qt::white)); // on the diagonal
        QCOMPARE(x.pixelColor(34, 24), Tema::noite);         // between the arms
    }

    void olharDePerto_data()
    {
        QTest::addColumn<int>("escala");
        QTest::newRow("1x") << 1;
        QTest::newRow("2x") << 2;
    }
    void olharDePerto()
    {
        // A sheet of every icon as a button (plain, with options, selected, accent) to look at.
        QFETCH(int, escala);
        // 34 points of button and 6 of gap. The top row holds the plain buttons and the row 40
        // points lower the same ones with their states.
        const int passo = 40;
        QImage folha(QSize(passo * 19 + 6, passo * 2 + 6) * escala, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter starts, so that the drawing below is in points at both scales
        // while the sheet gains the pixels.
        folha.setDevicePixelRatio(escala);
        folha.fill(QColor(60, 60, 60));
        QPainter p(&folha);
        for (int i = 0; i < 19; ++i) {
            IconeBotao b(todosIcones[size_t(i)], 34, QString());
            b.corAtual = [] { return QColor(30, 136, 229); };
            // DrawChildren without the window background leaves the sheet's grey around the
            // button, so the shape of its own frame can be seen.
            b.render(&p, QPoint(6 + passo * i, 6), QRegion(), QWidget::DrawChildren);
            b.temOpcoes = i < 11;
            b.selecionado = i < 11 && i % 2 == 0;
            b.principal = i == 14;
            b.render(&p, QPoint(6 + passo * i, 6 + passo), QRegion(), QWidget::DrawChildren);
        }
        p.end();
        const QString nome = QStringLiteral(RETRATITO_EDITOR_SAIDA "/icones-%1x.png").arg(escala);
        QVERIFY(folha.save(nome));
        // The close icon's centre is ink at both ratios.
        QCOMPARE(folha.pixelColor((6 + passo * 18 + 17) * escala, (6 + 17) * escala), QColor(Qt::white));
    }

    void cadeado()
    {
        IconeBotao b(Icone::embaralhar, 34, QString());
        // Centre dot of the padlock: grid (12, 16.2).
        const QPoint ponto(int((6.8 + 12 * 0.85) * 2), int((6.8 + 16.2 * 0.85) * 2));
        QCOMPARE(imagemDe(&b).pixelColor(ponto), Tema::noite);
        // The same button is grabbed again without being rebuilt or told of the change, so the
        // icon has to look at the password each time it paints.
        Embaralhar::senha() = QStringLiteral("segredo");
        QCOMPARE(imagemDe(&b).pixelColor(ponto), Tema::amarelo);
    }

    // ---- palette

    void paleta()
    {
        const auto& p = Menus::paleta();
        const QStringList esperado{"E51C23", "FF6D00", "FFC233", "FFEB3B", "22C55E", "009688", "1E88E5", "3F51B5",
                                   "D828F8", "8B0CE8", "EC407A", "795548", "000000", "555555", "AAAAAA", "FFFFFF"};
        for (int i = 0; i < 16; ++i)
            QCOMPARE(hex(p[size_t(i)]), esperado[i]);
        // Cells are 26 wide with 5 between them, a step of 31, four to a row. Cell 5 is row 1,
        // column 1, so 5 + 31 = 36 both ways; cell 15 is row 3, column 3, so 5 + 93 = 98.
        QCOMPARE(PaletaView::retangulo(0), QRectF(5, 5, 26, 26));
        QCOMPARE(PaletaView::retangulo(5), QRectF(36, 36, 26, 26));
        QCOMPARE(PaletaView::retangulo(15), QRectF(98, 98, 26, 26));
        // Index 16 is the button for more colours, below the four rows at 5 + 4 * 31 = 129. It
        // spans the grid: 4 * 26 + 3 * 5 = 119. With the margin of 5 the view is 129 by 160.
        QCOMPARE(PaletaView::retangulo(16), QRectF(5, 129, 119, 26));
        PaletaView v(std::nullopt);
        QCOMPARE(v.size(), QSize(129, 160));
    }

    void toqueNaPaleta_data()
    {
        QTest::addColumn<QPointF>("p");
        QTest::addColumn<int>("indice");
        QTest::newRow("canto da primeira") << QPointF(5, 5) << 0;
        // Cells include their left and top edges and exclude the right and bottom ones: the first
        // covers 5 up to but not including 31. The same rule decides the button rows, where 123.9
        // is inside and 124 outside.
        QTest::newRow("borda direita fica fora") << QPointF(31, 10) << -1;
        QTest::newRow("vão") << QPointF(33, 10) << -1;
        QTest::newRow("segunda") << QPointF(36, 10) << 1;
        QTest::newRow("margem") << QPointF(4.9, 10) << -1;
        QTest::newRow("última linha") << QPointF(100, 123.9) << 15;
        QTest::newRow("embaixo da grade") << QPointF(100, 126) << -1;
        QTest::newRow("botão") << QPointF(5, 129) << 16;
        QTest::newRow("fim do botão") << QPointF(123.9, 154.9) << 16;
        QTest::newRow("à direita do botão") << QPointF(124, 140) << -1;
    }
    void toqueNaPaleta()
    {
        QFETCH(QPointF, p);
        QFETCH(int, indice);
        QCOMPARE(PaletaView::indice(p), indice);
        PaletaView v{QColor(Qt::red)};
        // The press is in the first cell for every row, so the outcome can only come from where
        // the button is released. A release in a gap must choose nothing, not fall back to the
        // pressed cell.
        soltarNaPaleta(&v, QPointF(10, 10), p);
        QCOMPARE(v.maisCores, indice == 16);
        QCOMPARE(v.escolhida.has_value(), indice >= 0 && indice < 16);
        if (v.escolhida)
            QCOMPARE(*v.escolhida, Menus::paleta()[size_t(indice)]);
    }

    void paletaMarcaACorAtual()
    {
        // The current colour (equal in text form, alpha ignored) gets the thick white outline.
        QColor quase = Menus::paleta()[6];
        // A changed alpha makes the two QColor values differ, so a plain == in the view would
        // leave the cell unmarked.
        quase.setAlpha(100);
        PaletaView v(quase);
        const QImage img = imagemDe(&v);
        const QRectF r = PaletaView::retangulo(6);
        const QPoint dentro(int((r.x() + 13) * 2), int((r.y() + 2) * 2)); // 2 points into the cell: the outline
        QCOMPARE(img.pixelColor(dentro), QColor(Qt::white));
        const QRectF r5 = PaletaView::retangulo(5);
        QVERIFY(img.pixelColor(int((r5.x() + 13) * 2), int((r5.y() + 2) * 2)) != QColor(Qt::white));
        // This colour is not in the palette, so no cell may be outlined. The check also shows that
        // the pixel sampled above is white because of the mark and not in every cell.
        PaletaView fora(QColor(1, 2, 3));
        const QImage semMarca = imagemDe(&fora);
        for (int i = 0; i < 15; ++i) { // the last cell is white itself
            const QRectF c = PaletaView::retangulo(i);
            QVERIFY(semMarca.pixelColor(int((c.x() + 13) * 2), int((c.y() + 2) * 2)) != QColor(Qt::white));
        }
    }

    void maisCores()
    {
        Editor e;
        QList<QColor> primeiro, segundo;
        Menus::maisCores(Qt::red, e.v->window(), [&](QColor c) { primeiro << c; });
        QColorDialog* d = Menus::painelDeCores();
        QVERIFY(d);
        QCOMPARE(d->parentWidget(), e.v->window());
        QVERIFY(d->testOption(QColorDialog::NoButtons));
        QVERIFY(!d->testOption(QColorDialog::ShowAlphaChannel));
        QVERIFY(primeiro.isEmpty()); // setting the current colour reports nothing
        // The dialog has no buttons, so there is no moment of acceptance: each change of the
        // current colour is reported as it happens.
        d->setCurrentColor(QColor(0, 150, 136));
        QCOMPARE(primeiro, QList<QColor>{QColor(0, 150, 136)});
        // A second request reuses the open dialog and replaces the receiver. Starting it at blue
        // must report to neither list, and later colours must reach the second alone.
        Menus::maisCores(Qt::blue, e.v->window(), [&](QColor c) { segundo << c; });
        QCOMPARE(Menus::painelDeCores(), d);
        d->setCurrentColor(QColor(85, 85, 85));
        d->setCurrentColor(QColor(170, 170, 170));
        QCOMPARE(primeiro.size(), 1);
        QCOMPARE(segundo, (QList<QColor>{QColor(85, 85, 85), QColor(170, 170, 170)}));
        // The session's end closes it and forgets the caller.
        e.controlador->fechar();
        // The dialog is still used after the session closes, so closing must leave the object
        // alive. It must also drop the callback, which holds references to lists that end with the
        // caller.
        d->setCurrentColor(QColor(1, 1, 1));
        QCOMPARE(segundo.size(), 2);
    }

    // ---- each tool's options

    void opcoes_data()
    {
        QTest::addColumn<Ferramenta>("f");
        QTest::addColumn<QStringList>("menu");
        // The commands shared by the move, blur, scramble and cut tools. Duplicate and delete are
        // disabled because nothing is selected, while the full-screen entry is enabled because the
        // test's area is smaller than the screen.
        const QStringList pedaco{QStringLiteral("✗ Duplicar o pedaço  (Ctrl+D)"),
                                 QStringLiteral("✗ Apagar o pedaço  (Delete)"), QStringLiteral("-"),
                                 QStringLiteral("Escolher a área de novo"), QStringLiteral("Área = tela inteira")};
        QTest::newRow("caneta") << Ferramenta::caneta
                                << QStringList{"2 px", "✓ 4 px", "6 px", "10 px", "16 px"};
        QTest::newRow("marca-texto") << Ferramenta::marcaTexto << QStringList{"10 px", "✓ 18 px", "28 px", "40 px"};
        QTest::newRow("retângulo") << Ferramenta::retangulo << QStringList{"2 px", "✓ 4 px", "6 px", "10 px", "16 px"};
        QTest::newRow("preenchido") << Ferramenta::retanguloCheio << QStringList{"[paleta]"};
        QTest::newRow("texto") << Ferramenta::texto
                               << QStringList{"12", "16", "✓ 20", "28", "40", "56", "-", "✓ Fundo transparente",
                                              "Fundo com cor…"};
        QTest::newRow("mover") << Ferramenta::mover << pedaco;
        QTest::newRow("borrar") << Ferramenta::borrar
                                << QStringList{"✓ Borrar com quadradinhos", "Borrar com runas", "-"} + pedaco;
        QTest::newRow("embaralhar")
            << Ferramenta::embaralhar
            << QStringList{"✓ Criptografar: embaralhar as letras", "Descriptografar: voltar ao texto original", "-",
                           "Senha…  (agora: sem senha)", "-"}
                   + pedaco;
        QTest::newRow("recortar") << Ferramenta::recortar << pedaco;
    }
    void opcoes()
    {
        QFETCH(Ferramenta, f);
        QFETCH(QStringList, menu);
        Editor e;
        e.selecionar(QRectF(100, 100, 900, 500), f);
        Olho olho;
        abrirOpcoes(e.v, f);
        QCOMPARE(olho.menus.size(), 1);
        QCOMPARE(olho.menus[0], menu);
    }

    void escolherEspessura()
    {
        Editor e;
        e.selecionar(QRectF(100, 100, 900, 500), Ferramenta::marcaTexto);
        Olho olho;
        olho.agir = [](QMenu& m) { entrada(m, QStringLiteral("40 px"))->trigger(); };
        abrirOpcoes(e.v, Ferramenta::marcaTexto);
        QCOMPARE(e.aj.espessuras.value(Ferramenta::marcaTexto), 40);
        // Thickness is kept per tool, so choosing 40 for the highlighter must leave the pen at its
        // own 4.
        QCOMPARE(e.aj.espessuras.value(Ferramenta::caneta), 4);
    }

    void corDoRetanguloCheio()
    {
        Editor e;
        e.selecionar(QRectF(100, 100, 900, 500), Ferramenta::retanguloCheio);
        Olho olho;
        olho.agir = [](QMenu& m) {
            PaletaView* p = paletaDe(m);
            QVERIFY(p);
            QCOMPARE(p->atual, std::optional<QColor>(QColor(Qt::white)));
            // The press lands in cell 5, which starts at (36, 36), and the release at the centre
            // of cell 4, (18, 49). Only a palette that goes by the release gives the colour
            // expected below.
            soltarNaPaleta(p, QPointF(40, 40), PaletaView::retangulo(4).center());
        };
        abrirOpcoes(e.v, Ferramenta::retanguloCheio);
        QCOMPARE(e.v->corRet, Menus::paleta()[4]);
        QCOMPARE(e.aj.cor, Menus::paleta()[0]); // the drawing colour stays
    }

    void fundoComCorAbreAPaleta()
    {
        Editor e;
        e.selecionar(QRectF(100, 100, 900, 500), Ferramenta::texto);
        Olho olho;
        olho.agir = [&olho](QMenu& m) {
            // The menu in hand is already counted, so a size of 1 means the text options and
            // anything later is the palette. The press at (0, 0) falls in the margin, and the
            // release picks cell 12, black.
            if (olho.menus.size() == 1)
                entrada(m, QStringLiteral("Fundo com cor…"))->trigger();
            else if (PaletaView* p = paletaDe(m))
                soltarNaPaleta(p, QPointF(), PaletaView::retangulo(12).center());
        };
        abrirOpcoes(e.v, Ferramenta::texto);
        QCOMPARE(olho.menus.size(), 2);
        QCOMPARE(olho.menus[1], QStringList{"[paleta]"});
        QCOMPARE(olho.onde[1].x(), olho.onde[0].x()); // above the same button
        QCOMPARE(e.aj.fundoTexto, std::optional<QColor>(QColor(0, 0, 0)));
        // Now with a background: it is the one marked.
        olho.agir = nullptr;
        abrirOpcoes(e.v, Ferramenta::texto);
        // The first seven entries are the six font sizes and the separator, so mid(7) starts at
        // the background choices.
        QCOMPARE(olho.menus.last().mid(7), (QStringList{"Fundo transparente", "✓ Fundo com cor…"}));
    }

    void estiloDoBorrarGravaNaHora()
    {
        Editor e;
        e.selecionar(QRectF(100, 100, 900, 500), Ferramenta::borrar);
        Olho olho;
        olho.agir = [](QMenu& m) { entrada(m, QStringLiteral("Borrar com runas"))->trigger(); };
        abrirOpcoes(e.v, Ferramenta::borrar);
        QCOMPARE(e.aj.borrar, EstiloBorrar::runas);
        // Reads the file itself, not the settings in memory, and the test calls no save of its
        // own. The choice in the menu must have written it.
        QFile f(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Retratito/config.txt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("borrar=runas"));
    }

    // A blur style that cannot be written is not taken: the toast says why, the menu keeps the style in
    // force, and once the folder is writable the same choice goes through.
    void estiloDoBorrarSemGravar()
    {
        Editor e;
        e.selecionar(QRectF(100, 100, 900, 500), Ferramenta::borrar);
        QVERIFY(QDir().mkpath(Guarda::pasta()));
        // Saved once while writing still works, so that both the folder and the file exist before
        // they are locked. An empty optional means there was no error to report.
        QCOMPARE(e.aj.salvar(), std::nullopt);
        Aviso::esconder();
        Olho olho;
        olho.agir = [](QMenu& m) { entrada(m, QStringLiteral("Borrar com runas"))->trigger(); };
        {
            SemGravar trava(Guarda::pasta());
            // Checks that writing is really refused. If it were not, the choice below would go
            // through and the test would be looking at the ordinary case.
            QVERIFY2(trava.recusa(), "a pasta das configurações ou o arquivo ainda aceitam gravar");
            abrirOpcoes(e.v, Ferramenta::borrar);
            // The old style has to be in force in memory too. Otherwise the picture would use
            // runes while the file, and the next launch, said blocks.
            QCOMPARE(e.aj.borrar, EstiloBorrar::blocos);
            QCOMPARE(avisoAtual(), qMakePair(QStringLiteral("Não deu para gravar as configurações"),
                                             QStringLiteral("A pasta e o arquivo não deixam gravar.\n") + Guarda::pasta()));
            Aviso::esconder();
            olho.agir = nullptr;
            abrirOpcoes(e.v, Ferramenta::borrar);
            QCOMPARE(olho.menus.last().mid(0, 2), (QStringList{"✓ Borrar com quadradinhos", "Borrar com runas"}));
        }
        olho.agir = [](QMenu& m) { entrada(m, QStringLiteral("Borrar com runas"))->trigger(); };
        abrirOpcoes(e.v, Ferramenta::borrar);
        QCOMPARE(e.aj.borrar, EstiloBorrar::runas);
        // The failure's toast was hidden inside the block above, so one seen here could only come
        // from this choice. Success is silent.
        QCOMPARE(Aviso::atual(), nullptr);
        QCOMPARE(Guarda::config().value(QStringLiteral("borrar")), QStringLiteral("runas"));
    }

    void comandosDaCaptura()
    {
        Editor e;
        e.selecionar(QRectF(100, 100, 900, 500));
        Olho olho;
        olho.agir = [](QMenu& m) { entrada(m, QStringLiteral("Área = tela inteira"))->trigger(); };
        abrirOpcoes(e.v, Ferramenta::mover);
        QCOMPARE(e.v->sel(), QRectF(0, 0, 1440, 900));
        olho.agir = nullptr;
        abrirOpcoes(e.v, Ferramenta::mover);
        // The area already covers the screen, so the command has nothing to do and is disabled
        // instead of left out, which keeps the menu's length the same.
        QCOMPARE(olho.menus.last().last(), QStringLiteral("✗ Área = tela inteira"));
        olho.agir = [](QMenu& m) { entrada(m, QStringLiteral("Escolher a área de novo"))->trigger(); };
        abrirOpcoes(e.v, Ferramenta::mover);
        // Choosing the area again ends the editing state, and the strip goes with it, since it has
        // no area to stand by.
        QVERIFY(!e.v->editando());
        QVERIFY(e.v->barra->isHidden());
    }

    void comandosDeTextoEPedaco()
    {
        Editor e;
        e.selecionar(QRectF(100, 100, 900, 500));
        auto t = std::make_shared<TextoObj>(TextoObj{QStringLiteral("Olá"), QPointF(300, 300), Qt::red, 20, {}});
        e.v->testeColocarTexto(t);
        e.v->testeSelecionarTexto(t);
        Olho olho;
        abrirOpcoes(e.v, Ferramenta::mover);
        QCOMPARE(olho.menus.last().mid(0, 4),
                 (QStringList{"Duplicar o texto  (Ctrl+D)", "Editar o texto", "Apagar o texto  (Delete)", "-"}));
        // The text is deselected first because its commands take the place of the piece's in the
        // menu while it is selected.
        e.v->testeSelecionarTexto(nullptr);
        auto r = std::make_shared<RecorteObj>(QRectF(500, 200, 100, 100), QColor(Qt::white));
        e.v->testeSelecionarRecorte(r);
        abrirOpcoes(e.v, Ferramenta::recortar);
        QCOMPARE(olho.menus.last().mid(0, 2), (QStringList{"Duplicar o pedaço  (Ctrl+D)", "Apagar o pedaço  (Delete)"}));
        // A deleted piece is only flagged and can still be the selected one. The menu has to check
        // the flag, and offers the commands as if nothing were selected.
        r->apagado = true;
        abrirOpcoes(e.v, Ferramenta::recortar);
        QCOMPARE(olho.menus.last().first(), QStringLiteral("✗ Duplicar o pedaço  (Ctrl+D)"));
    }

    void senhaNoMenu()
    {
        Embaralhar::senha() = QStringLiteral("abc");
        Editor e;
        e.selecionar(QRectF(100, 100, 900, 500), Ferramenta::embaralhar);
        Olho olho;
        olho.agir = [](QMenu& m) { entrada(m, QStringLiteral("Descriptografar: voltar ao texto original"))->trigger(); };
        abrirOpcoes(e.v, Ferramenta::embaralhar);
        // Entry 3 is the password line, after the two modes and a separator. It was recorded
        // before `agir` chose, so it shows the menu as it opened.
        QCOMPARE(olho.menus[0][3], QStringLiteral("Senha…  (agora: com senha)"));
        QVERIFY(e.v->descriptografar);
    }

    // ---- the context menu

    void contexto_data()
    {
        QTest::addColumn<Ferramenta>("f");
        QTest::addColumn<QString>("onde"); // "texto", "pedaco", "vazio"
        QTest::addColumn<QString>("selecionado"); // "texto", "pedaco", "nada"
        QTest::addColumn<QString>("primeira");    // first entry of the menu
        QTest::newRow("mover no texto") << Ferramenta::mover << "texto" << "texto" << "Duplicar o texto  (Ctrl+D)";
        QTest::newRow("texto no texto") << Ferramenta::texto << "texto" << "texto" << "12";
        // The scissors deal with pieces only, so a text under the pointer is not selected and the
        // piece commands stay disabled. The text tool mirrors this two rows on: it passes over a
        // piece and shows its own sizes.
        QTest::newRow("tesoura no texto") << Ferramenta::recortar << "texto" << "nada"
                                          << "✗ Duplicar o pedaço  (Ctrl+D)";
        QTest::newRow("mover no pedaço") << Ferramenta::mover << "pedaco" << "pedaco" << "Duplicar o pedaço  (Ctrl+D)";
        QTest::newRow("tesoura no pedaço") << Ferramenta::recortar << "pedaco" << "pedaco"
                                           << "Duplicar o pedaço  (Ctrl+D)";
        QTest::newRow("texto no pedaço") << Ferramenta::texto << "pedaco" << "nada" << "12";
        QTest::newRow("caneta no vazio") << Ferramenta::caneta << "vazio" << "nada" << "2 px";
        // With no tool chosen there are no options to show, so the menu falls back to the commands
        // for the piece and the area.
        QTest::newRow("nenhuma no vazio") << Ferramenta::nenhuma << "vazio" << "nada" << "✗ Duplicar o pedaço  (Ctrl+D)";
    }
    void contexto()
    {
        QFETCH(Ferramenta, f);
        QFETCH(QString, onde);
        QFETCH(QString, selecionado);
        QFETCH(QString, primeira);
        Editor e;
        e.selecionar(QRectF(100, 100, 900, 500), f);
        auto t = std::make_shared<TextoObj>(TextoObj{QStringLiteral("Olá"), QPointF(300, 300), Qt::red, 20, {}});
        e.v->testeColocarTexto(t);
        auto r = std::make_shared<RecorteObj>(QRectF(600, 200, 100, 100), QColor(Qt::white));
        e.v->testeColocarMarca(MarcaItem{Marcas::Recorte{r}, e.v->sel()});
        // (310, 310) is just inside the text placed at (300, 300), and (650, 250) is the centre of
        // the piece. (900, 500) touches neither but is still inside the area, which ends at (1000,
        // 600).
        const QPointF p = onde == QLatin1String("texto") ? QPointF(310, 310)
                          : onde == QLatin1String("pedaco") ? QPointF(650, 250)
                                                            : QPointF(900, 500);
        Olho olho;
        contexto(e.v, p);
        QCOMPARE(olho.menus.size(), 1);
        QCOMPARE(olho.menus[0].first(), primeira);
        QCOMPARE(olho.onde[0], e.v->mapToGlobal(p).toPoint()); // at the pointer
        // Comparing the two truth values covers both directions: the object must be selected in
        // the rows that name it and must not be in the others.
        QCOMPARE(e.v->textoSel == t, selecionado == QLatin1String("texto"));
        QCOMPARE(e.v->recorteSel == r, selecionado == QLatin1String("pedaco"));
        QVERIFY(!Menus::noMouse());
    }

    void contextoEscolheOPedacoCerto()
    {
        Editor e;
        e.selecionar(QRectF(100, 100, 900, 500));
        // The pieces overlap from (620, 220) to (700, 300), so (650, 250) is inside both. The one
        // added last lies on top.
        auto baixo = std::make_shared<RecorteObj>(QRectF(600, 200, 100, 100), QColor(Qt::white));
        auto cima = std::make_shared<RecorteObj>(QRectF(620, 220, 100, 100), QColor(Qt::white));
        e.v->testeColocarMarca(MarcaItem{Marcas::Recorte{baixo}, e.v->sel()});
        e.v->testeColocarMarca(MarcaItem{Marcas::Recorte{cima}, e.v->sel()});
        Olho olho;
        // The topmost piece, unless it is deleted.
        contexto(e.v, QPointF(650, 250));
        QCOMPARE(e.v->recorteSel, cima);
        cima->apagado = true;
        // The selection is cleared because a selected piece has priority over the order of the
        // pieces, and would hide whether the deleted one is skipped.
        e.v->testeSelecionarRecorte(nullptr);
        contexto(e.v, QPointF(650, 250));
        QCOMPARE(e.v->recorteSel, baixo);
        // The selected piece keeps the selection even under another one.
        cima->apagado = false;
        contexto(e.v, QPointF(650, 250));
        QCOMPARE(e.v->recorteSel, baixo);
        // Empty picture: the selection stays.
        contexto(e.v, QPointF(900, 550));
        QCOMPARE(e.v->recorteSel, baixo);
        QCOMPARE(olho.menus.size(), 4);
    }

    void contextoSemAreaOuArrastando()
    {
        Editor e;
        Olho olho;
        contexto(e.v, QPointF(300, 300)); // no area yet
        e.selecionar(QRectF(100, 100, 900, 500));
        e.d.pressionar(QPointF(300, 300));
        // Pressing inside the area with the move tool starts a move. A menu opened then would come
        // between the press and its release, so the request has to be ignored.
        QCOMPARE(e.v->arraste(), Arraste::movendo);
        contexto(e.v, QPointF(300, 300));
        QVERIFY(olho.menus.isEmpty());
        e.d.soltar(QPointF(300, 300));
        // A real right click on the picture reaches it.
        QTest::mouseClick(e.v, Qt::RightButton, {}, QPoint(300, 300));
        QCOMPARE(olho.menus.size(), 1);
    }

    // ---- on an X server: a picture of the editor with its toolbar beside a selection

    void naTela()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        Editor e;
        e.controlador->mostrar();
        QVERIFY(QTest::qWaitForWindowExposed(e.v->window()));
        e.selecionar(QRectF(260, 180, 820, 460), Ferramenta::caneta);
        e.v->cbLegenda->click();
        e.v->caixaLegenda->setText(QStringLiteral("Uma legenda"));
        QVERIFY(!e.v->barra->isHidden());
        QVERIFY(QTest::qWaitForWindowExposed(e.v->window()));
        // repaint draws at once and processEvents lets the other pending work through, so the
        // screen is up to date before it is photographed.
        e.v->window()->repaint();
        QCoreApplication::processEvents();
        QImage tela;
        fotografarTela(QStringLiteral("editor-xvfb-%1x").arg(e.v->devicePixelRatio()), tela);
        if (QTest::currentTestFailed())
            return;
        // The strip's frame is drawn where the toolbar is.
        const QPoint canto = e.v->barra->mapToGlobal(QPoint(e.v->barra->width() / 2, 0)) * e.v->devicePixelRatio();
        QVERIFY(perto(tela.pixelColor(canto), Tema::magenta, 40));
    }

    // Real pointer events through the X server and the window manager.
    void cliquesReais()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        using X11Teste::xdotool;
        // Moves the real pointer, so the widget must be on the screen at that place. xdotool is
        // another process and its events come back through the X server later, which is why the
        // checks that follow wait with QTRY.
        auto ir = [&](QWidget* w, QPoint p) {
            const QPoint g = w->mapToGlobal(p);
            xdotool({QStringLiteral("mousemove"), QString::number(g.x()), QString::number(g.y())});
        };
        Editor e;
        e.controlador->mostrar();
        QVERIFY(QTest::qWaitForWindowExposed(e.v->window()));
        e.selecionar(QRectF(260, 180, 820, 460));
        Olho olho;
        IconeBotao* caneta = e.v->botoes.value(Ferramenta::caneta);
        ir(caneta, QPoint(17, 17));
        // Waiting for the hover proves that the move has arrived, so the click that follows falls
        // on this button and not on the pointer's former place.
        QTRY_VERIFY(caneta->sobre);
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
        QTRY_COMPARE(e.v->ferramenta, Ferramenta::caneta);
        QVERIFY(caneta->selecionado);
        // The second click on the current tool: its thickness list.
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
        QTRY_COMPARE(olho.menus.size(), 1);
        QCOMPARE(olho.menus[0].size(), 5);
        // A right click on the arrow: its tool and its list.
        ir(e.v->botoes.value(Ferramenta::seta), QPoint(17, 17));
        QTRY_VERIFY(!caneta->sobre);
        xdotool({QStringLiteral("click"), QStringLiteral("3")});
        QTRY_COMPARE(olho.menus.size(), 2);
        QCOMPARE(e.v->ferramenta, Ferramenta::seta);
        // A drag from the strip's edge leaves the picture alone.
        const QRectF antes = e.v->sel();
        ir(e.v->barra, QPoint(2, 22));
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        ir(e.v->barra, QPoint(-200, -150));
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        // One more move after the release gives Qt a pointer event outside the strip, which lets
        // underMouse() turn false. Once it has, the events of the drag have been delivered and the
        // comparison is not made too early.
        ir(e.v->barra, QPoint(-210, -150));
        QTRY_VERIFY(!e.v->barra->underMouse());
        QCoreApplication::processEvents();
        QCOMPARE(e.v->sel(), antes);
        // The arrow is the current tool, so a drag that got through to the picture would have left
        // a mark.
        QVERIFY(e.v->marcas.isEmpty());
        // A right click on the picture: the arrow's list at the pointer.
        ir(e.v, QPoint(500, 300));
        xdotool({QStringLiteral("click"), QStringLiteral("3")});
        QTRY_COMPARE(olho.menus.size(), 3);
        QCOMPARE(olho.onde[2], e.v->mapToGlobal(QPoint(500, 300)));
        // The caption checkbox and the copy button.
        ir(e.v->cbLegenda, QPoint(8, e.v->cbLegenda->height() / 2));
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY(e.aj.legenda);
        QTRY_VERIFY(e.v->caixaLegenda->isVisible());
        ir(itens(e.v)[15], QPoint(17, 17));
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
        QTRY_COMPARE(e.fins.size(), 1);
        QCOMPARE(e.fins[0].acao, Acao::copiar);
        QCOMPARE(e.fins[0].imagem->size(), QSize(820, 460));
    }

    // Real menus on the X server: each is shown, photographed, and the palette is clicked with the pointer.
    void menusNaTela()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        Editor e;
        e.controlador->mostrar();
        QVERIFY(QTest::qWaitForWindowExposed(e.v->window()));
        e.selecionar(QRectF(260, 180, 820, 460), Ferramenta::texto);
        QString nome;
        std::function<void(QMenu&)> depois;
        // Takes the place of Olho because these menus must really open. The lambda refers to local
        // variables, so the hook has to be cleared before the test ends.
        Menus::interceptar() = [&](QMenu& m, QPoint onde) {
            // popup returns at once, where exec would wait for the menu to close and the
            // photograph could not be taken.
            m.popup(onde);
            QVERIFY(QTest::qWaitForWindowExposed(&m));
            m.repaint();
            QCoreApplication::processEvents();
            QImage foto;
            fotografarTela(QStringLiteral("menu-") + nome, foto);
            if (QTest::currentTestFailed()) {
                // The failure leaves only this lambda, so the menu is closed here to keep it from
                // staying on the screen over what follows.
                m.close();
                return;
            }
            // When `depois` is set it is responsible for getting the menu closed. In the palette's
            // case the click on a colour does that.
            if (depois)
                depois(m);
            else
                m.close();
        };
        nome = QStringLiteral("fonte");
        abrirOpcoes(e.v, Ferramenta::texto);
        nome = QStringLiteral("espessura");
        e.aj.cor = QColor(0, 0, 0); // black shows lilac on the dark menu
        abrirOpcoes(e.v, Ferramenta::caneta);
        nome = QStringLiteral("comandos");
        abrirOpcoes(e.v, Ferramenta::borrar);
        // The palette: a real click on cell 6 picks it and closes the menu.
        nome = QStringLiteral("paleta");
        depois = [](QMenu& m) {
            PaletaView* p = paletaDe(m);
            QVERIFY(p);
            // Cell 6 is row 1, column 2: it starts at (67, 36) and its centre is (80, 49) in the
            // view, then made global for the pointer.
            const QPoint alvo = p->mapToGlobal(PaletaView::retangulo(6).center()).toPoint();
            // execute waits for xdotool to end but does not run Qt's events meanwhile. The click
            // is handled in the wait below.
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("mousemove"), QString::number(alvo.x()), QString::number(alvo.y()),
                               QStringLiteral("click"), QStringLiteral("1")});
            QTRY_VERIFY(!m.isVisible());
        };
        e.v->abrirPaleta();
        // Cleared before the colour is checked, because a failed comparison leaves the function at
        // once and would keep a hook that refers to dead variables.
        Menus::interceptar() = nullptr;
        QCOMPARE(e.aj.cor, Menus::paleta()[6]);

        // The colour dialog stacks above the full-screen capture window, and a click in it reports.
        QList<QColor> vindas;
        Menus::maisCores(Menus::paleta()[6], e.v->window(), [&](QColor c) { vindas << c; });
        QColorDialog* d = Menus::painelDeCores();
        QVERIFY(d && QTest::qWaitForWindowExposed(d));
        // Focus is given by the window manager some time after the dialog appears, so it is waited
        // for. The photograph then shows the stacking as it settles.
        QTRY_VERIFY(QGuiApplication::focusWindow() == d->windowHandle());
        QImage foto;
        fotografarTela(QStringLiteral("mais-cores"), foto);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(vindas.isEmpty());
        d->setCurrentColor(QColor(0x12, 0x34, 0x56));
        QCOMPARE(vindas, QList<QColor>{QColor(0x12, 0x34, 0x56)});
        e.controlador->fechar();
        // Either outcome counts as closed: the dialog may be gone or merely hidden. The null test
        // comes first so that a missing one is not asked for its visibility.
        QTRY_VERIFY(!Menus::painelDeCores() || !Menus::painelDeCores()->isVisible());
    }
};

QTEST_MAIN(TstBarra)
#include "tst_barra.moc"
