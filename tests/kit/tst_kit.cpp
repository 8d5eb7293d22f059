/*
 * Drives the kit's toast, alert, waiting window and buttons as a user would, and checks what Qt,
 * the desktop handlers and the X server report back. Addresses that the kit opens come back to the
 * test object through URL handlers and land in a list emptied before each case, so a case can tell
 * what was opened and when. A toast that a case leaves on screen is closed after it by firing its
 * timer, so cases do not depend on one another. Cases about the server borrow Qt's X11 connection
 * and skip where there is none. Several cases also save pictures under KIT_SAIDA.
 */
#include "kit/Aviso.h"
#include "kit/BotaoAcao.h"
#include "kit/Espera.h"
#include "nucleo/Guarda.h"
#include "kit/Tema.h"
#include "kit/UI.h"

#include <QDesktopServices>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <xcb/xcb.h>

namespace {
// The connection belongs to Qt, so callers must not disconnect it. It is null when Qt runs on
// another platform plugin such as offscreen, and the callers turn that into a skip.
xcb_connection_t* conexao()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Waits for the server's reply, which xcb allocates and the caller must free. The 0 means the atom
// is created when nobody has named it yet, so XCB_NONE comes back only when the request itself
// fails.
xcb_atom_t atomo(xcb_connection_t* c, const char* nome)
{
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(nome)), nome), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    free(r);
    return a;
}

// Takes the root of the first screen in the connection's setup data, which costs no request to the
// server.
xcb_window_t raiz(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The server handles one connection's requests in order, so once this reply is in, the requests
// sent before it have been carried out. The focus it reports is thrown away.
void idaEVolta(xcb_connection_t* c)
{
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Stands in for a compositing manager: owns _NET_WM_CM_S0 while it lives.
struct CompositorFalso {
    xcb_connection_t* c;
    xcb_window_t janela;
    // The window is never mapped; it exists to have something that can own the selection. An
    // input-only window has no depth and no border, hence the zeros. The connection is borrowed
    // and must outlive this object.
    explicit CompositorFalso(xcb_connection_t* c) : c(c), janela(xcb_generate_id(c))
    {
        xcb_create_window(c, XCB_COPY_FROM_PARENT, janela, raiz(c), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(c, janela, atomo(c, "_NET_WM_CM_S0"), XCB_CURRENT_TIME);
        // Without this wait, a toast built right after could still find the selection without an
        // owner.
        idaEVolta(c);
    }
    ~CompositorFalso()
    {
        // When a selection's owner window is destroyed the server clears the selection, so
        // ownership needs no separate release. The round trip makes sure that has happened before
        // the next case.
        xcb_destroy_window(c, janela);
        idaEVolta(c);
    }
};

// Searches the whole tree below the widget. With the default null name the first child of type T
// matches, whatever it is called; a null widget gives null, so a failed lookup can be passed
// straight in.
template <typename T>
T* achar(QWidget* w, const QString& nome = {})
{
    return w ? w->findChild<T*>(nome) : nullptr;
}

// Compares the full visible text and returns the first match. Null means no widget or no such
// button, which lets espera use it to check that a button is absent.
BotaoAcao* botaoDe(QWidget* w, const QString& titulo)
{
    if (!w)
        return nullptr;
    for (auto* b : w->findChildren<BotaoAcao*>())
        if (b->text() == titulo)
            return b;
    return nullptr;
}

// Every scheme the kit might hand to the desktop is caught by the test.
const char* const esquemas[] = {"http", "https", "file", "mailto", "javascript", "ftp", "data", "smb",
                                "x-ajustes"};

// Counts characters as a reader sees them, by stepping from one grapheme boundary to the next
// until the finder returns -1. "e" plus a combining accent is two code units but counts 1; an
// empty string counts 0.
int graficos(const QString& s)
{
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    int n = 0;
    while (f.toNextBoundary() >= 0)
        ++n;
    return n;
}

// Joins n copies with nothing between them, so n whole clusters go in and a cut text can be
// compared with a shorter repeat.
QString repetir(const QString& s, int n)
{
    QString r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}
} // namespace

// Qt Test runs private slots as cases, so the URL handler sits among the public slots, where it
// can be called by name without being run as a test.
class TstKit : public QObject {
    Q_OBJECT
public:
    // Kept in the order of opening and compared as a whole list, so an unexpected second opening
    // fails a case just as a wrong address does.
    QList<QUrl> abertos;
    bool avisoVivoAoAbrir = false;

public slots:
    // Nothing real is opened: every URL lands here.
    void abriu(const QUrl& url)
    {
        // The toast is looked up while the opening is still in progress. That is how avisoClique
        // can tell whether the address was handed over before the toast closed.
        abertos << url;
        avisoVivoAoAbrir = Aviso::atual() != nullptr;
    }

private slots:
    // Runs once before the cases. Fixing the font and its size keeps the line counts and widths
    // asserted below from following the desktop's settings.
    void initTestCase()
    {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        QPixmap icone(64, 64);
        // A new pixmap has undefined contents; without the fill, the corners outside the rounded
        // square would hold garbage.
        icone.fill(Qt::transparent);
        QPainter p(&icone);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Tema::magenta);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(4, 4, 56, 56), 14, 14);
        p.setBrush(Tema::noite);
        p.drawEllipse(QRectF(18, 18, 28, 28));
        // Painting must be finished before the pixmap is copied into an icon.
        p.end();
        QApplication::setWindowIcon(QIcon(icone));
        // Handlers are found by scheme and invoked by slot name, so renaming abriu would compile
        // and then fail at run time.
        for (const char* esquema : esquemas)
            QDesktopServices::setUrlHandler(QString::fromLatin1(esquema), this, "abriu");
    }

    void cleanupTestCase()
    {
        for (const char* esquema : esquemas)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(esquema));
    }

    // Runs before each case and each data row, so a row sees just the addresses it opened itself.
    void init()
    {
        abertos.clear();
        avisoVivoAoAbrir = false;
    }

    // Runs after each case and row, also when one fails or skips. QTimer's timeout signal is
    // private, so it is fired by name through the meta-object; this takes the toast's own closing
    // path without waiting for the interval.
    void cleanup()
    {
        // Leave no toast for the next case.
        if (Aviso* a = Aviso::atual())
            QMetaObject::invokeMethod(a->relogio(), "timeout");
        QCOMPARE(Aviso::atual(), nullptr);
    }

    // --- toast --------------------------------------------------------------------------

    void avisoUmPorVez()
    {
        Aviso::mostrar(QStringLiteral("Imagem copiada"), QStringLiteral("É só colar (Ctrl+V)."));
        Aviso* primeiro = Aviso::atual();
        QVERIFY(primeiro);
        // Replacing a toast may destroy its panel and timer, so both are held through QPointer,
        // which turns null instead of dangling.
        QPointer<QWidget> painel1 = primeiro->painel();
        QPointer<QTimer> relogio1 = primeiro->relogio();
        QVERIFY(painel1->isVisible());
        QVERIFY(relogio1->isActive());

        Aviso::mostrar(QStringLiteral("Print salva"), QStringLiteral("/tmp/x.png"));
        Aviso* segundo = Aviso::atual();
        QVERIFY(segundo);
        QVERIFY(segundo->painel() != painel1);
        QVERIFY(segundo->painel()->isVisible());
        // Either outcome is accepted here, already destroyed or still alive but hidden, since the
        // panel may be deleted later by the event loop. The timer gets the same treatment.
        QVERIFY(!painel1 || !painel1->isVisible());
        QVERIFY(!relogio1 || !relogio1->isActive());

        // A stale timer of the replaced toast closes nothing.
        if (relogio1)
            QMetaObject::invokeMethod(relogio1, "timeout");
        QCOMPARE(Aviso::atual(), segundo);
        QVERIFY(segundo->painel()->isVisible());

        // The replaced window goes away once the loop runs.
        QTRY_VERIFY(painel1.isNull());
    }

    // Checks the timer's settings, 6000 ms and single shot, then fires it by hand, so the case
    // does not take six seconds. Afterwards only the QPointer is consulted, because the toast and
    // its timer may be gone.
    void avisoFechaPeloRelogio()
    {
        Aviso::mostrar(QStringLiteral("Link copiado!"), QStringLiteral("https://retratito.app/p/abc"));
        Aviso* a = Aviso::atual();
        QVERIFY(a);
        QTimer* r = a->relogio();
        QCOMPARE(r->interval(), 6000);
        QVERIFY(r->isSingleShot());
        QVERIFY(r->isActive());
        QPointer<QWidget> painel = a->painel();

        QMetaObject::invokeMethod(r, "timeout");
        QCOMPARE(Aviso::atual(), nullptr);
        QVERIFY(!painel || !painel->isVisible());
    }

    void avisoClique_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("pasta"); // the toast opens one of our folders, not a web page
        QTest::addColumn<QUrl>("aberto");
        // A null QString stands for a toast without a link, and an empty URL in the last column
        // means that nothing may be opened.
        QTest::newRow("sem link") << QString() << false << QUrl();
        QTest::newRow("com link") << "https://retratito.app/p/UsOuPhJoPqLsTsGkHxDeZk" << false
                                  << QUrl("https://retratito.app/p/UsOuPhJoPqLsTsGkHxDeZk");
        QTest::newRow("pasta") << "/tmp" << true << QUrl::fromLocalFile("/tmp");
        // A link is a web address unless the caller says it is one of our folders.
        QTest::newRow("caminho como link") << "/tmp" << false << QUrl();
        QTest::newRow("url de arquivo como link") << "file:///tmp" << false << QUrl();
        // The flag decides which rule applies, so the mismatch is refused in this direction too: a
        // web address does not pass as a folder, even though it would open as a link.
        QTest::newRow("link como pasta") << "https://retratito.app/p/x" << true << QUrl();
        QTest::newRow("esquema recusado") << "javascript:alert(1)" << false << QUrl();
    }
    void avisoClique()
    {
        QFETCH(QString, link);
        QFETCH(bool, pasta);
        QFETCH(QUrl, aberto);
        // Tests for null, not for empty, so the first row passes no link at all rather than a link
        // with no text.
        Aviso::mostrar(QStringLiteral("Título"), QStringLiteral("Texto"),
                       link.isNull() ? std::nullopt : std::optional<QString>(link),
                       pasta ? Aviso::Abre::pasta : Aviso::Abre::web);
        QPointer<QWidget> painel = Aviso::atual()->painel();
        QTest::mouseClick(painel, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(Aviso::atual(), nullptr);
        QVERIFY(!painel || !painel->isVisible());
        // Even when the address is refused the click must close the toast; the two checks above
        // hold for all rows.
        if (aberto.isEmpty()) {
            QVERIFY(abertos.isEmpty());
        } else {
            QCOMPARE(abertos, QList<QUrl>{aberto});
            QVERIFY2(avisoVivoAoAbrir, "the link opens before the toast closes");
        }
    }

    void avisoTexto_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("mostrado");
        // Both sides of the limit are covered: 400 letters come back whole, while 450 come back as
        // the first 400 with no ellipsis added.
        const QString a400 = repetir(QStringLiteral("a"), 400);
        QTest::newRow("curto") << "Não deu para enviar." << "Não deu para enviar.";
        QTest::newRow("exatos 400") << a400 << a400;
        QTest::newRow("450 letras") << repetir(QStringLiteral("a"), 450) << a400;
        // Marks and emoji sequences count as one character each and are never split.
        QTest::newRow("acentos combinados") << repetir(QStringLiteral("e\u0301"), 450)
                                            << repetir(QStringLiteral("e\u0301"), 400);
        // Three emoji joined by two zero-width joiners make 8 UTF-16 units but one visible
        // character. The row goes one over the limit, so 3208 units must become 3200; a cut
        // counted in units would stop at the 50th family.
        const QString familia = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        QTest::newRow("emoji com ZWJ") << repetir(familia, 401) << repetir(familia, 400);
        // Each flag is a pair of regional indicators, and a run of them can be paired only by
        // counting from its start. 420 flags are 840 indicators, of which the first 800 must stay.
        QTest::newRow("bandeiras") << repetir(QStringLiteral("\U0001F1E7\U0001F1F7"), 420)
                                   << repetir(QStringLiteral("\U0001F1E7\U0001F1F7"), 400);
        QTest::newRow("marcacao fica texto") << "<b>negrito</b> & <i>x</i>" << "<b>negrito</b> & <i>x</i>";
    }
    void avisoTexto()
    {
        QFETCH(QString, texto);
        QFETCH(QString, mostrado);
        // Built directly instead of through Aviso::mostrar, so the toast is laid out but not
        // shown, as the last check confirms, and it is destroyed at the end of the row.
        Aviso a(QStringLiteral("Título"), texto);
        auto* r = achar<UI::Rotulo>(a.painel(), QStringLiteral("texto"));
        QVERIFY(r);
        QCOMPARE(r->texto(), mostrado);
        // Measured in graphemes, because the accent and emoji rows are far longer than 400 code
        // units when correctly cut.
        QVERIFY(graficos(r->texto()) <= Aviso::limiteTexto);
        QVERIFY(r->width() <= 320);
        QCOMPARE(r->cor(), Tema::lilas);
        QVERIFY(!a.painel()->isVisible());
    }

    // The 400-character limit is for the body, not the title: 30 phrases of 23 characters plus 120
    // letters make 810, and all must remain. The run of letters without spaces is there to force a
    // break inside a word, since the label must stay at 320 pixels.
    void avisoTituloLongo()
    {
        const QString titulo = repetir(QStringLiteral("Um título bem comprido "), 30)
                               + repetir(QStringLiteral("x"), 120);
        Aviso a(titulo, QStringLiteral("t"));
        auto* r = achar<UI::Rotulo>(a.painel(), QStringLiteral("titulo"));
        QVERIFY(r);
        QCOMPARE(r->texto(), titulo);
        QCOMPARE(r->width(), 320);
        QVERIFY(r->linhas() > 5);
        QCOMPARE(r->cor(), QColor(Qt::white));
        QVERIFY(r->font().bold());
    }

    void avisoJanela()
    {
        Aviso a(QStringLiteral("Retratito aberto"), QStringLiteral("Use Super+Shift+X."));
        QWidget* w = a.painel();
        // These flags and the attribute below let the toast appear over other windows at a place
        // it chooses itself, without taking the keyboard from the program in use.
        const Qt::WindowFlags f = w->windowFlags();
        for (Qt::WindowType bit : {Qt::X11BypassWindowManagerHint, Qt::FramelessWindowHint,
                                   Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus})
            QVERIFY(f.testFlag(bit));
        QVERIFY(w->testAttribute(Qt::WA_ShowWithoutActivating));
        // Building a toast does not start its countdown; avisoUmPorVez shows it running after
        // mostrar.
        QVERIFY(!a.relogio()->isActive());
        // Icon 34 wide, 10 apart, 14-pixel side margins around a text column.
        auto* icone = achar<QLabel>(w, QStringLiteral("icone"));
        QCOMPARE(icone->size(), QSize(34, 34));
        auto* t = achar<UI::Rotulo>(w, QStringLiteral("titulo"));
        // The margin, icon and gap add up to 58, the column where the text must begin.
        QCOMPARE(t->geometry().left(), 14 + 34 + 10);
        QCOMPARE(icone->geometry().topLeft(), QPoint(14, 12));
    }

    // Two offscreen screens: the toast goes to the primary one, not the desktop's right edge.
    void posicaoDuasTelas()
    {
        // Depends on how the run was set up: exactly two screens on the offscreen platform, with a
        // primary one of 1440 by 900. In any other run the case skips.
        const auto telas = QGuiApplication::screens();
        if (telas.size() != 2 || QGuiApplication::platformName() != u"offscreen")
            QSKIP("needs the two-screen offscreen set-up");
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1440, 900));
        Aviso::mostrar(QStringLiteral("Print salva"), QStringLiteral("/home/u/Imagens/Retratito/a.png"));
        const QRect g = Aviso::atual()->painel()->geometry();
        // Uses x plus width because QRect::right() is one pixel short of the true edge. The toast
        // must end at 1428, which is 12 pixels inside the primary screen.
        QCOMPARE(g.x() + g.width(), 1440 - 12);
        QCOMPARE(g.y(), 10);
    }

    // A work area (a panel at the top and one at the right) moves the toast inside it.
    void posicaoAreaUtil()
    {
        xcb_connection_t* c = conexao();
        if (!c)
            QSKIP("needs X11");
        QScreen* tela = QGuiApplication::primaryScreen();
        QCOMPARE(tela->geometry(), QRect(0, 0, 1280, 800));
        // The spy must exist before the property changes, or the signal could come and go unseen.
        QSignalSpy mudou(tela, &QScreen::availableGeometryChanged);
        // The values are x, y, width and height. On a 1280 by 800 screen they leave out 30 pixels
        // at the top, 80 at the right and 30 at the bottom.
        const uint32_t area[] = {0, 30, 1200, 740};
        const xcb_atom_t workarea = atomo(c, "_NET_WORKAREA");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, raiz(c), workarea, XCB_ATOM_CARDINAL, 32, 4, area);
        xcb_flush(c);
        // Looks at the geometry first and waits for the signal only if Qt has not yet taken in the
        // change; waiting without looking could time out after a change already handled.
        QVERIFY(tela->availableGeometry() == QRect(0, 30, 1200, 740) || mudou.wait(5000));
        QCOMPARE(tela->availableGeometry(), QRect(0, 30, 1200, 740));

        Aviso::mostrar(QStringLiteral("Link copiado!"), QStringLiteral("https://retratito.app/p/x"));
        const QRect g = Aviso::atual()->painel()->geometry();
        // With that area the right edge lands at 1188 and the top at 40. Measured from the full
        // screen they would be 1268 and 10.
        QCOMPARE(g.x() + g.width(), 1200 - 12);
        QCOMPARE(g.y(), 30 + 10);

        // The property lives on the root window and would outlast this case. Waiting for the full
        // area to return keeps later toasts from being placed by the old one.
        xcb_delete_property(c, raiz(c), workarea);
        xcb_flush(c);
        QVERIFY(tela->availableGeometry() == tela->geometry() || mudou.wait(5000));
    }

    // Bare X: the rounded shape comes from the window's shape, the toast shows at once.
    void mascaraSemCompositor()
    {
        xcb_connection_t* c = conexao();
        if (!c)
            QSKIP("needs X11");
        // A white root, so that what lies outside the shape can be seen.
        const uint32_t branco = xcb_setup_roots_iterator(xcb_get_setup(c)).data->white_pixel;
        // Setting the background repaints nothing by itself. The clear that follows does, and its
        // zero width and height mean from the origin to the far edges.
        xcb_change_window_attributes(c, raiz(c), XCB_CW_BACK_PIXEL, &branco);
        xcb_clear_area(c, 0, raiz(c), 0, 0, 0, 0);
        idaEVolta(c);

        Aviso::mostrar(QStringLiteral("Link copiado!"),
                       QStringLiteral("https://retratito.app/p/UsOuPhJoPqLsTsGkHxDeZk\n"
                                      "Visitante: este link é apagado depois de 30 dias."));
        QWidget* w = Aviso::atual()->painel();
        // Without a compositor, translucency and opacity have nothing to blend them, so the toast
        // must be opaque from the start, with no fade.
        QVERIFY(!w->testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(w->windowOpacity(), 1.0);
        const QRegion forma = w->mask();
        QVERIFY(!forma.isEmpty());
        // The last pixels are at L - 1 and A - 1. The four corners must be outside the shape,
        // while the centre and the middle of the top edge are inside, so the rounding takes away
        // just the corners.
        const int L = w->width(), A = w->height();
        for (QPoint canto : {QPoint(0, 0), QPoint(L - 1, 0), QPoint(0, A - 1), QPoint(L - 1, A - 1)})
            QVERIFY2(!forma.contains(canto), qPrintable(QString("corner %1,%2").arg(canto.x()).arg(canto.y())));
        QVERIFY(forma.contains(QPoint(L / 2, A / 2)));
        QVERIFY(forma.contains(QPoint(L / 2, 0)));

        QVERIFY(QTest::qWaitForWindowExposed(w));
        // Asks the server, since a Qt flag says what was requested and not what the real window
        // has. The reply must be freed, so the answer is copied out before any check can leave the
        // function.
        auto* attrs = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(w->winId())), nullptr);
        QVERIFY(attrs);
        const bool override = attrs->override_redirect;
        free(attrs);
        QVERIFY2(override, "the toast bypasses the window manager");

        // What the server shows: white at the corner, the dark fill inside, magenta on the edge.
        const QRect g = w->geometry();
        // Assigned inside the condition below, so each retry looks at a fresh grab. Being exposed
        // does not mean that the pixels have reached the screen.
        QImage tela;
        QTRY_VERIFY_WITH_TIMEOUT(
            (tela = QGuiApplication::primaryScreen()->grabWindow(0, g.x() - 8, g.y() - 8, L + 16, A + 16).toImage(),
             QColor(tela.pixel(8 + L / 2, 8 + A - 5)) == Tema::noite),
            5000);
        // The grab starts 8 pixels left of and above the toast, so (8, 8) is the toast's own first
        // corner pixel. White there is the root showing through the cut-out.
        QCOMPARE(QColor(tela.pixel(8, 8)), QColor(Qt::white));
        QCOMPARE(QColor(tela.pixel(8 + L - 1, 8 + A - 1)), QColor(Qt::white));
        // Sampled on the second row from the top, halfway across. The check takes a range, high
        // red and blue with low green, instead of one exact colour.
        const QColor borda = tela.pixel(8 + L / 2, 8 + 1);
        QVERIFY2(borda.red() > 120 && borda.blue() > 150 && borda.green() < 80, qPrintable(borda.name()));
        QVERIFY(tela.save(QStringLiteral(KIT_SAIDA "/aviso-x11.png")));
    }

    // With a compositing manager the toast is translucent, unshaped, and fades in.
    void comCompositor()
    {
        xcb_connection_t* c = conexao();
        if (!c)
            QSKIP("needs X11");
        // Must be in place before the toast is shown, because the toast's translucency and mask
        // are checked straight afterwards.
        CompositorFalso compositor(c);
        Aviso::mostrar(QStringLiteral("Print salva"), QStringLiteral("/tmp/a.png"));
        QWidget* w = Aviso::atual()->painel();
        QVERIFY(w->testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(w->mask().isEmpty());
        auto* fade = w->findChild<QPropertyAnimation*>();
        QVERIFY(fade);
        QCOMPARE(fade->propertyName(), QByteArray("windowOpacity"));
        QCOMPARE(fade->duration(), 150);
        // No event loop runs between mostrar and these checks, so the 150 ms fade has begun but
        // cannot have finished, however slow the machine is.
        QCOMPARE(fade->state(), QAbstractAnimation::Running);
        QVERIFY(w->windowOpacity() < 1.0);
    }

    // A picture to look at: the toast as drawn, on a light background.
    void retratoAviso()
    {
        Aviso a(QStringLiteral("Link copiado!"),
                QStringLiteral("https://retratito.app/p/UsOuPhJoPqLsTsGkHxDeZk\n"
                               "Visitante: este link é apagado depois de 30 dias."));
        QWidget* w = a.painel();
        // The 24 extra pixels leave a 12-pixel border on each side, which is why the drawing and
        // the sampled pixel below are offset by 12.
        QImage img(w->size() + QSize(24, 24), QImage::Format_ARGB32);
        img.fill(QColor(200, 200, 210));
        QPainter p(&img);
        // Clipping to the mask leaves the corners light, as the window shape would on a screen. An
        // empty mask means an unshaped window, so the full rectangle takes its place; an empty
        // clip would let nothing be drawn.
        p.setClipRegion(w->mask().isEmpty() ? QRegion(w->rect()).translated(12, 12)
                                            : w->mask().translated(12, 12));
        w->render(&p, QPoint(12, 12), QRegion(), QWidget::DrawChildren);
        p.end();
        QVERIFY(img.save(QStringLiteral(KIT_SAIDA "/aviso.png")));
        QCOMPARE(QColor(img.pixel(12 + w->width() / 2, 12 + w->height() - 5)), Tema::noite);
    }

    // A picture to look at: a dark kit window with every kind of button, and a waiting window.
    void retratoJanelas()
    {
        auto* conteudo = new QWidget;
        auto* coluna = new QVBoxLayout(conteudo);
        coluna->setContentsMargins(0, 0, 0, 0);
        coluna->setSpacing(7);
        coluna->addWidget(BotaoAcao::marca(QStringLiteral("Mostrar aviso \"Link copiado!\""), true));
        coluna->addWidget(BotaoAcao::marca(QStringLiteral("Abrir junto com o sistema"), false));
        coluna->addWidget(BotaoAcao::link(QStringLiteral("Termos de uso"), [] {}));
        auto* fila = new QHBoxLayout;
        // The stretch takes the spare width and pushes the two buttons to the right. The row holds
        // a plain button and the main one, which differ in the second argument.
        fila->addStretch(1);
        fila->addWidget(BotaoAcao::botao(QStringLiteral("Fechar"), false, [] {}));
        fila->addWidget(BotaoAcao::botao(QStringLiteral("Salvar"), true, [] {}));
        coluna->addLayout(fila);
        auto w = UI::janela(QStringLiteral("Retratito · Configurações"), conteudo, 20, true);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(w->grab().save(QStringLiteral(KIT_SAIDA "/janela.png")));

        Espera e(QStringLiteral("Termine de entrar no navegador que abriu.\nDepois clique em \"Conectar\"."),
                 [] {});
        e.mostrar();
        QVERIFY(QTest::qWaitForWindowExposed(e.janela()));
        QVERIFY(e.janela()->grab().save(QStringLiteral(KIT_SAIDA "/espera.png")));
    }

    // --- UI.alerta ------------------------------------------------------------------------

    void alerta_data()
    {
        QTest::addColumn<QStringList>("botoes");
        QTest::addColumn<QString>("acao"); // a button's title, or "Return", "Escape", "fechar"
        QTest::addColumn<bool>("comPai");
        QTest::addColumn<int>("indice");
        // The two lists differ in having a button titled "Cancelar" or not, which is what Escape
        // goes by; the second list covers the fallback to the last button.
        const QStringList sair{"Sair", "Cancelar"};
        const QStringList ajustes{"Abrir Ajustes", "Agora não"};
        QTest::newRow("primeiro") << sair << "Sair" << false << 0;
        QTest::newRow("segundo") << sair << "Cancelar" << false << 1;
        QTest::newRow("segundo com pai") << sair << "Cancelar" << true << 1;
        QTest::newRow("return e o primeiro") << ajustes << "Return" << true << 0;
        QTest::newRow("escape e Cancelar") << sair << "Escape" << false << 1;
        QTest::newRow("escape sem Cancelar e o ultimo") << ajustes << "Escape" << false << 1;
        QTest::newRow("fechar sem Cancelar e o ultimo") << ajustes << "fechar" << false << 1;
        QTest::newRow("um botao") << QStringList{"OK"} << "OK" << false << 0;
        // An alert without buttons could not be answered, so an empty list must still give one,
        // and pressing it returns 0.
        QTest::newRow("lista vazia da OK") << QStringList{} << "OK" << false << 0;
        QTest::newRow("tres botoes") << QStringList{"A", "B", "C"} << "C" << false << 2;
    }
    void alerta()
    {
        QFETCH(QStringList, botoes);
        QFETCH(QString, acao);
        QFETCH(bool, comPai);
        QFETCH(int, indice);
        std::unique_ptr<QWidget> pai;
        if (comPai) {
            pai = UI::janela(QStringLiteral("Retratito · Configurações"), new QLabel("x"), 20, true);
            pai->show();
        }
        bool visto = false;
        // UI::alerta blocks until it is answered, so the answer is queued beforehand and runs
        // inside the alert's own event loop. Capturing by reference works because the locals
        // outlive that call.
        QTimer::singleShot(0, this, [&] {
            QWidget* d = QApplication::activeModalWidget();
            if (!d)
                return;
            visto = true;
            QVERIFY(d->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            // Without a parent window pai.get() is null, so the same line also checks that the
            // alert stands alone.
            QCOMPARE(d->parentWidget(), pai.get());
            auto* titulo = achar<UI::Rotulo>(d, QStringLiteral("titulo"));
            QVERIFY(titulo && titulo->texto() == u"Algo deu errado na captura.");
            QCOMPARE(d->findChildren<BotaoAcao*>().size(), qMax(1, int(botoes.size())));
            if (acao == u"Return")
                QTest::keyClick(d, Qt::Key_Return);
            else if (acao == u"Escape")
                QTest::keyClick(d, Qt::Key_Escape);
            else if (acao == u"fechar")
                d->close();
            else if (BotaoAcao* b = botaoDe(d, acao))
                b->click();
        });
        // Fails safe: a dialog left open would hang the run until ctest's time-out.
        const int r = UI::alerta(QStringLiteral("Algo deu errado na captura."),
                                 QStringLiteral("Nenhuma tela encontrada."), botoes, pai.get());
        // If no modal window was found the lambda returned early, so this tells a real answer from
        // a result that merely happens to match.
        QVERIFY(visto);
        QCOMPARE(r, indice);
    }

    // A picture to look at: an alert with two buttons.
    void retratoAlerta()
    {
        QImage img;
        // The picture must be taken before the click, because the click ends the alert. Queued
        // ahead of the blocking call, as in alerta.
        QTimer::singleShot(0, this, [&] {
            QWidget* d = QApplication::activeModalWidget();
            if (!d)
                return;
            img = d->grab().toImage();
            botaoDe(d, QStringLiteral("Agora não"))->click();
        });
        const int r = UI::alerta(
            QStringLiteral("O Retratito não consegue ver a tela nesta sessão"),
            QStringLiteral("Por enquanto o Retratito tira prints em sessões X11 (Xorg). Saia da sessão e "
                           "entre de novo escolhendo uma sessão Xorg na tela de login."),
            {QStringLiteral("Abrir Ajustes"), QStringLiteral("Agora não")});
        QCOMPARE(r, 1);
        QVERIFY(!img.isNull());
        QVERIFY(img.save(QStringLiteral(KIT_SAIDA "/alerta.png")));
    }

    // With a window manager, the alert and the waiting window sit above normal windows.
    void camadaFlutuante()
    {
        xcb_connection_t* c = conexao();
        if (!c)
            QSKIP("needs X11");
        const xcb_atom_t estado = atomo(c, "_NET_WM_STATE"), acima = atomo(c, "_NET_WM_STATE_ABOVE");
        // A window manager that follows the EWMH standard sets this property on the root window. A
        // missing property still gives a reply, one with no value, so the length has to be checked
        // as well as the pointer.
        auto* wm = xcb_get_property_reply(
            c, xcb_get_property(c, 0, raiz(c), atomo(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool comWm = wm && xcb_get_property_value_length(wm) > 0;
        // Freed before the skip, since QSKIP returns from the function.
        free(wm);
        if (!comWm)
            QSKIP("needs a window manager");
        // Reads the window's state from the server as a list of atoms and looks for "above" among
        // them. The length comes in bytes and an atom takes 4, hence the division; the request
        // covers up to 32 atoms. A failed request counts as not on top.
        auto noTopo = [&](QWidget* w) {
            auto* r = xcb_get_property_reply(
                c, xcb_get_property(c, 0, xcb_window_t(w->winId()), estado, XCB_ATOM_ATOM, 0, 32), nullptr);
            bool ha = false;
            if (r) {
                auto* v = static_cast<xcb_atom_t*>(xcb_get_property_value(r));
                for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
                    ha = ha || v[i] == acima;
                free(r);
            }
            return ha;
        };

        Espera e(QStringLiteral("Criando conta de visitante…"));
        e.mostrar();
        // The window manager updates the state in its own process, some time after the window is
        // shown, so the check is retried for up to five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(noTopo(e.janela()), 5000);
        e.fechar();

        bool acimaVisto = false;
        QTimer::singleShot(0, this, [&] {
            QWidget* d = QApplication::activeModalWidget();
            if (!d)
                return;
            // The wait runs events inside the alert's loop, so the window manager's change can
            // arrive. The result is stored instead of checked here, and OK is clicked either way,
            // so a missing state fails the case without leaving the alert open.
            acimaVisto = QTest::qWaitFor([&] { return noTopo(d); }, 5000);
            botaoDe(d, QStringLiteral("OK"))->click();
        });
        QCOMPARE(UI::alerta(QStringLiteral("Não deu para salvar a print nesse lugar."), QString(),
                            {QStringLiteral("OK")}),
                 0);
        QVERIFY(acimaVisto);
    }

    // --- UI.abrirWeb, UI.abrirPasta -------------------------------------------------------

    // The browser gets https pages, and http to the local stand-in only in emulator mode.
    void abrirWeb_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("emu");
        QTest::addColumn<QUrl>("aberto"); // empty: nothing may be opened
        // Each address runs in both modes, and the suffix keeps the row names apart. The expected
        // result changes with the mode for "http local" alone; the others must come out the same.
        for (bool emu : {false, true}) {
            const char* modo = emu ? " (emulador)" : "";
            auto linha = [&](const char* nome, const QString& texto, const QUrl& aberto) {
                QTest::addRow("%s%s", nome, modo) << texto << emu << aberto;
            };
            linha("https", "https://retratito.app/retratito/termos", QUrl("https://retratito.app/retratito/termos"));
            // QUrl lowers the case of the scheme and host but not of the path, so "/p/A" has to
            // keep its capital.
            linha("esquema em maiusculas", "HTTPS://Retratito.app/p/A", QUrl("https://retratito.app/p/A"));
            linha("http local", "http://127.0.0.1:9198/p/x?y=1",
                  emu ? QUrl("http://127.0.0.1:9198/p/x?y=1") : QUrl());
            linha("http remoto", "http://retratito.app/p/x", QUrl());
            linha("http localhost", "http://localhost:9198/p/x", QUrl());
            linha("http disfarcado", "http://127.0.0.1.exemplo.com/p/x", QUrl());
            linha("caminho absoluto", "/tmp", QUrl());
            linha("url de arquivo", "file:///tmp/a.png", QUrl());
            linha("arquivo em outra maquina", "file://servidor/a.png", QUrl());
            linha("relativo", "Imagens/Retratito", QUrl());
            linha("relativo com pontos", "../../etc", QUrl());
            linha("til", "~/Imagens", QUrl());
            linha("javascript", "javascript:alert(1)", QUrl());
            linha("mailto", "mailto:a@b.com", QUrl());
            linha("ftp", "ftp://exemplo.com/a", QUrl());
            linha("data", "data:text/html,<b>x</b>", QUrl());
            linha("smb", "smb://servidor/pasta", QUrl());
            linha("esquema de ajustes", "x-ajustes:privacidade?captura", QUrl());
            linha("https sem host", "https:///p/x", QUrl());
            linha("url invalida", "https://exa mple.com/", QUrl());
            linha("vazio", "", QUrl());
        }
    }
    void abrirWeb()
    {
        QFETCH(QString, texto);
        QFETCH(bool, emu);
        QFETCH(QUrl, aberto);
        // enderecoWeb decides without opening anything and takes the mode as an argument, so both
        // modes can be checked in one run. A refusal has no value and becomes the empty URL used
        // in the rows.
        QCOMPARE(UI::enderecoWeb(texto, emu).value_or(QUrl()), aberto);
        if (emu)
            return; // this run is not in emulator mode: the real call is checked on the other rows
        UI::abrirWeb(texto);
        QCOMPARE(abertos, aberto.isEmpty() ? QList<QUrl>{} : QList<QUrl>{aberto});
    }

    // The file manager gets absolute paths of existing folders, nothing else.
    void abrirPasta_data()
    {
        QTest::addColumn<QString>("texto"); // "<p>" stands for a real folder made by the test
        QTest::addColumn<QString>("aberto"); // the folder opened; empty: nothing
        QTest::newRow("pasta") << "<p>" << "<p>";
        // Read as a URL, the # would start a fragment, the ? a query, and %20 would turn into a
        // space. The row checks that the name goes through letter for letter.
        QTest::newRow("pasta com # ? % e espaco") << "<p>/a b#c?d%20e" << "<p>/a b#c?d%20e";
        QTest::newRow("pasta das prints") << "<prints>" << "<prints>";
        QTest::newRow("arquivo") << "<p>/print.png" << "";
        QTest::newRow("pasta que nao existe") << "<p>/nao" << "";
        // The folder behind this address exists, so what gets it refused is the URL form. Folders
        // are accepted as plain paths.
        QTest::newRow("url de arquivo") << "file://<p>" << "";
        QTest::newRow("relativo") << "Imagens" << "";
        QTest::newRow("relativo com pontos") << "../.." << "";
        QTest::newRow("til") << "~" << "";
        QTest::newRow("https") << "https://retratito.app/p/x" << "";
        QTest::newRow("http local") << "http://127.0.0.1:9198/p/x" << "";
        QTest::newRow("javascript") << "javascript:alert(1)" << "";
        QTest::newRow("vazio") << "" << "";
    }
    void abrirPasta()
    {
        QFETCH(QString, texto);
        QFETCH(QString, aberto);
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("a b#c?d%20e"))));
        QFile arquivo(dir.filePath(QStringLiteral("print.png")));
        QVERIFY(arquivo.open(QIODevice::WriteOnly));
        arquivo.close();
        const QString antes = QDir::currentPath();
        QDir::setCurrent(dir.path()); // relative paths would name real folders here
        // Restores the working directory however the function ends, including a failed check. It
        // is declared after the temporary folder and so runs before that folder is deleted.
        auto volta = qScopeGuard([&] { QDir::setCurrent(antes); });
        // Makes the "Imagens" row name a folder that does exist from here, so the refusal must
        // come from the path being relative.
        QVERIFY(QDir().mkpath(QStringLiteral("Imagens")));
        const QString prints = Guarda::pastaPrints();
        // The input and the expected result get the same real paths, which are not known until the
        // temporary folder has been made.
        for (QString* s : {&texto, &aberto}) {
            s->replace(QStringLiteral("<prints>"), prints);
            s->replace(QStringLiteral("<p>"), dir.path());
        }
        UI::abrirPasta(texto);
        if (aberto.isEmpty()) {
            QCOMPARE(abertos, QList<QUrl>{});
        } else {
            QCOMPARE(abertos, QList<QUrl>{QUrl::fromLocalFile(aberto)});
            // Turning the URL back into a path must give the very same text, which shows that the
            // special characters were escaped and not dropped.
            QCOMPARE(abertos.first().toLocalFile(), aberto);
        }
    }

    // --- UI.janela, Espera ------------------------------------------------------------------

    void janela_data()
    {
        QTest::addColumn<bool>("fechavel");
        QTest::addColumn<int>("margem");
        QTest::newRow("fechavel") << true << 24;
        QTest::newRow("fixa") << false << 20;
    }
    void janela()
    {
        QFETCH(bool, fechavel);
        QFETCH(int, margem);
        auto* conteudo = new QWidget;
        // A fixed content size makes the window size predictable: with a margin of 24 it must be
        // 248 by 148, and with 20 it must be 240 by 140.
        conteudo->setFixedSize(200, 100);
        auto w = UI::janela(QStringLiteral("Retratito"), conteudo, margem, fechavel);
        QVERIFY(!w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Retratito"));
        QCOMPARE(w->windowFlags().testFlag(Qt::WindowCloseButtonHint), fechavel);
        QCOMPARE(w->size(), QSize(200 + 2 * margem, 100 + 2 * margem));
        QCOMPARE(conteudo->geometry().topLeft(), QPoint(margem, margem));
        QCOMPARE(w->palette().color(QPalette::Window), Tema::noite);
        QCOMPARE(w->style()->name(), QStringLiteral("fusion"));
        // Centred in the area left free by panels, not in the whole screen.
        QCOMPARE(w->geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
    }

    void espera_data()
    {
        QTest::addColumn<bool>("comCancelar");
        QTest::newRow("criando visitante") << false;
        QTest::newRow("esperando o navegador") << true;
    }
    void espera()
    {
        QFETCH(bool, comCancelar);
        int cancelou = 0;
        const QString msg = comCancelar
            ? QStringLiteral("Termine de entrar no navegador que abriu.\nDepois clique em \"Conectar\".")
            : QStringLiteral("Criando conta de visitante…");
        // An empty function, not a separate flag, is what leaves out the Cancel button.
        Espera e(msg, comCancelar ? std::function<void()>([&] { ++cancelou; }) : std::function<void()>());
        QWidget* w = e.janela();
        QVERIFY(!w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Retratito"));
        QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        auto* barra = achar<QProgressBar>(w);
        QVERIFY(barra);
        // Equal limits of zero put a Qt progress bar in its busy mode, with no percentage.
        QCOMPARE(barra->minimum(), 0);
        QCOMPARE(barra->maximum(), 0);
        QCOMPARE(barra->width(), 360);
        auto* texto = achar<UI::Rotulo>(w, QStringLiteral("mensagem"));
        QCOMPARE(texto->texto(), msg);
        QCOMPARE(texto->linhas(), comCancelar ? 2 : 1);
        BotaoAcao* cancelar = botaoDe(w, QStringLiteral("Cancelar"));
        QCOMPARE(cancelar != nullptr, comCancelar);
        // Looks for buttons of any kind, so one under another title would be noticed as well.
        QCOMPARE(w->findChildren<QAbstractButton*>().size(), comCancelar ? 1 : 0);

        e.mostrar();
        QVERIFY(w->isVisible());
        // Message, bar, button from top to bottom, 12 apart, on the 20-pixel margin.
        QCOMPARE(texto->mapTo(w, QPoint(0, 0)), QPoint(20, 20));
        // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the true
        // edge before the gap of 12.
        QCOMPARE(barra->geometry().top(), texto->geometry().bottom() + 1 + 12);
        QCOMPARE(w->width(), 360 + 2 * 20);
        if (cancelar) {
            QCOMPARE(cancelar->geometry().top(), barra->geometry().bottom() + 1 + 12);
            // Clicking Cancel must run the callback once and leave the window open, so that
            // whoever owns it decides when to call fechar.
            QTest::mouseClick(cancelar, Qt::LeftButton);
            QCOMPARE(cancelou, 1);
            QVERIFY2(w->isVisible(), "the owner closes the window when the step ends");
        }
        e.fechar();
        QVERIFY(!w->isVisible());
    }

    // The window manager's close request reaches a closable window but not a waiting one.
    void esperaNaoFechaPeloUsuario()
    {
        xcb_connection_t* c = conexao();
        if (!c)
            QSKIP("needs X11");
        Espera e(QStringLiteral("Criando conta de visitante…"));
        // The closable window is the control: its closing proves that the requests were delivered
        // and handled, without which the waiting window staying open would say nothing.
        auto outra = UI::janela(QStringLiteral("Retratito"), new QLabel("x"), 20, true);
        e.mostrar();
        outra->show();
        QVERIFY(QTest::qWaitForWindowExposed(e.janela()));
        QVERIFY(QTest::qWaitForWindowExposed(outra.get()));
        const xcb_atom_t protocolos = atomo(c, "WM_PROTOCOLS"), apagar = atomo(c, "WM_DELETE_WINDOW");
        // The waiting window is sent its request first. Events keep their order on one connection,
        // so once the second window has closed, the first request has been handled too.
        for (QWidget* w : {e.janela(), outra.get()}) {
            xcb_client_message_event_t ev{};
            ev.response_type = XCB_CLIENT_MESSAGE;
            ev.format = 32;
            ev.window = xcb_window_t(w->winId());
            ev.type = protocolos;
            ev.data.data32[0] = apagar;
            ev.data.data32[1] = XCB_CURRENT_TIME;
            // With an empty event mask the server delivers the event to the client that created
            // the window, which is this same program.
            xcb_send_event(c, 0, ev.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
        }
        xcb_flush(c);
        QTRY_VERIFY_WITH_TIMEOUT(!outra->isVisible(), 5000);
        QVERIFY(e.janela()->isVisible());
    }

    // --- BotaoAcao --------------------------------------------------------------------------

    void botaoAcao_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::newRow("botao") << int(BotaoAcao::Tipo::botao);
        // -1 is not a value of Tipo. It stands for the main button, which is made by the same
        // function as the plain one with the second argument true.
        QTest::newRow("principal") << -1;
        QTest::newRow("marca") << int(BotaoAcao::Tipo::marca);
        QTest::newRow("link") << int(BotaoAcao::Tipo::link);
    }
    void botaoAcao()
    {
        QFETCH(int, tipo);
        int vezes = 0;
        bool estadoVisto = false;
        BotaoAcao* b = nullptr;
        // Captures b by reference because the button does not exist yet: the switch below assigns
        // it before any click can run the closure.
        auto bloco = [&] { ++vezes; estadoVisto = b->isChecked(); };
        QWidget janela;
        Tema::aplicarEscuro(&janela);
        auto* caixa = new QVBoxLayout(&janela);
        switch (tipo) {
        case -1: b = BotaoAcao::botao(QStringLiteral("Salvar"), true, bloco); break;
        case int(BotaoAcao::Tipo::botao): b = BotaoAcao::botao(QStringLiteral("Cancelar"), false, bloco); break;
        case int(BotaoAcao::Tipo::marca): b = BotaoAcao::marca(QStringLiteral("Mostrar avisos"), false, bloco); break;
        default: b = BotaoAcao::link(QStringLiteral("Termos de uso"), bloco); break;
        }
        caixa->addWidget(b);
        janela.show();
        QVERIFY(QTest::qWaitForWindowExposed(&janela));
        QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!b->sizeHint().isEmpty());

        // Clicks near the left edge instead of the default centre, because the layout can stretch
        // the widget wider than the mark or text it draws.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
        QCOMPARE(vezes, 1);
        // A mark starts unchecked here, so the closure must see it checked on the first click, and
        // the second click must clear it again.
        if (b->tipo() == BotaoAcao::Tipo::marca) {
            QVERIFY2(estadoVisto, "the closure reads the new state");
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
            QCOMPARE(vezes, 2);
            QVERIFY(!b->isChecked());
        }
        if (b->tipo() == BotaoAcao::Tipo::link) {
            QVERIFY(b->font().underline());
            QCOMPARE(b->font().pixelSize(), 12);
            QCOMPARE(b->palette().color(QPalette::ButtonText), Tema::magenta);
        }
        // Comparing two truth values checks both directions: the main button is purple, and the
        // other three are not.
        QCOMPARE(b->palette().color(QPalette::Button) == Tema::roxo, tipo == -1);
    }

    void marcaSemBloco()
    {
        // Made without a closure, so clicking must still flip the mark with nothing to call. It
        // has no parent widget either, hence the unique_ptr that deletes it.
        auto* b = BotaoAcao::marca(QStringLiteral("Abrir junto com o sistema"), true);
        std::unique_ptr<BotaoAcao> dono(b);
        QVERIFY(b->isChecked());
        b->click();
        QVERIFY(!b->isChecked());
        b->click();
        QVERIFY(b->isChecked());
    }
};

// Supplies main, with the application object made before the cases run. The generated include
// after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TstKit)
#include "tst_kit.moc"
