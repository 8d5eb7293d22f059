// Global shortcuts under a real X server: presses from xdotool, and a second X client that
// holds keys the way another program would.
#include "nucleo/Atalhos.h"
#include "nucleo/Tecla.h"
#include "tests/apoio/X11.h"

#include <QKeyEvent>
#include <QProcess>
#include <QScopeGuard>
#include <QWidget>
#include <QtTest>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

// Checks global shortcuts from three sides: xdotool sends real key presses, OutroCliente competes
// for keycodes over its own X connection, and Janela records the presses that no grab takes. A
// test builds a local Atalhos around an action that adds one to vezes, then looks at its states,
// its texts, its notices and whether outro can still grab the keycode. Grabs, locks and keyboard
// mappings live in the server and outlast a test, so whatever a test changes there has to be put
// back before the next one. Presses arrive asynchronously: QTRY waits for the expected one, and
// assentar must run before a test can claim that no further press was counted.
Q_DECLARE_METATYPE(Tecla)
Q_DECLARE_METATYPE(std::optional<Tecla>)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace QTest {
// QCOMPARE prints both sides through this when they differ. An undefined key shows as "nada", so
// it can be told from a key whose text is empty.
template <>
char* toString(const std::optional<Tecla>& t)
{
    // QTest releases the result with delete[], which is why it is made by qstrdup. The temporary
    // string behind qPrintable lives until the end of the full expression, so the copy is taken in
    // time.
    return qstrdup(t ? qPrintable(t->texto()) : "nada");
}
// Three outcomes need three words: "nada" is a slot with no key defined, while "false" is a key
// that is defined but not registered.
template <>
char* toString(const std::optional<bool>& b)
{
    return qstrdup(b ? (*b ? "true" : "false") : "nada");
}
} // namespace QTest

namespace {
// The second number is a sum of modifier bits. The deEvento rows pair 512 with Shift, 256 with
// Ctrl and 2048 with Alt, which leaves 4096 for Super: 4608 = 4096 + 512.
const Tecla superShiftX{7, 4608};
const Tecla print{105, 0};

// A failed QCOMPARE marks the test as failed but returns from this helper alone; the calling test
// carries on with its next line.
void xdotool(const QStringList& args)
{
    QCOMPARE(X11Teste::xdotool(args), 0);
}

// Another program on the same display.
class OutroCliente {
public:
    // xcb_connect returns a connection object even when there is no display, so the error has to
    // be asked for. In that case raiz stays 0 and construction still succeeds, which lets the test
    // object exist on a platform without X.
    OutroCliente()
    {
        c = xcb_connect(nullptr, nullptr);
        if (!xcb_connection_has_error(c))
            raiz = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    }
    // When the connection closes, the server drops the grabs this client still holds.
    ~OutroCliente() { xcb_disconnect(c); }

    // The symbol table is built anew for each call, so the answer follows the mapping in force
    // now. mapeamento depends on this when it asks for the same symbol before and after the
    // change.
    QList<xcb_keycode_t> keycodes(xcb_keysym_t sym)
    {
        QList<xcb_keycode_t> r;
        xcb_key_symbols_t* s = xcb_key_symbols_alloc(c);
        xcb_keycode_t* l = xcb_key_symbols_get_keycode(s, sym);
        // The list ends with a zero keycode and is null when no key carries the symbol; both give
        // an empty or finished result here.
        for (xcb_keycode_t* k = l; k && *k; ++k)
            r << *k;
        std::free(l);
        xcb_key_symbols_free(s);
        return r;
    }
    // With every modifier at once: refused while anyone else grabs the keycode at all.
    bool pegar(xcb_keycode_t kc)
    {
        // The checked form keeps a refusal for xcb_request_check instead of sending it to the
        // event queue. The asynchronous modes keep the keyboard running while the grab is active.
        const auto ck = xcb_grab_key_checked(c, 1, raiz, XCB_MOD_MASK_ANY, kc, XCB_GRAB_MODE_ASYNC,
                                             XCB_GRAB_MODE_ASYNC);
        // Blocks until the server has judged the grab: null means it was made, and an error block,
        // owned by the caller, means it was refused.
        xcb_generic_error_t* e = xcb_request_check(c, ck);
        std::free(e);
        return e == nullptr;
    }
    // The modifier mask must match the one used by pegar. The round trip afterwards matters
    // because Atalhos talks over another connection, and the server promises no order between two
    // clients.
    void soltar(xcb_keycode_t kc)
    {
        xcb_ungrab_key(c, kc, raiz, XCB_MOD_MASK_ANY);
        sincronizar();
    }
    // Probes by taking the key and giving it back. It must not be used on a keycode this client
    // already holds: the server lets a client repeat its own grab, and soltar would then release
    // the one being held.
    bool livre(xcb_keycode_t kc)
    {
        if (!pegar(kc))
            return false;
        soltar(kc);
        return true;
    }
    // The pointer query is used for its mask, which carries the modifier and lock bits along with
    // the mouse buttons. Callers mask out the bits they want; without a reply the result is 0.
    quint16 estadoTeclado()
    {
        auto* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, raiz), nullptr);
        const quint16 m = r ? r->mask : 0;
        std::free(r);
        return m;
    }
    // The server has handled everything sent so far.
    void sincronizar() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

private:
    xcb_connection_t* c = nullptr;
    // Grabs are placed on the root window so that they apply whichever window has the focus.
    xcb_window_t raiz = 0;
};

// The focused window: gets every key that no grab takes.
class Janela : public QWidget {
public:
    // Counts unmodified "a" presses, the marker assentar sends behind other keys.
    int letrasA = 0;
    std::optional<Tecla> ultima;
    // Needed beside ultima, which is also empty after a press whose key has no code.
    bool recebeu = false;

protected:
    // A combination reaches the window as several presses, modifiers first. Those are ignored, so
    // what gets recorded is the final key with its modifiers.
    void keyPressEvent(QKeyEvent* e) override
    {
        switch (e->key()) {
        case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Meta:
        case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_CapsLock: case Qt::Key_NumLock:
            return;
        default:
            break;
        }
        // The marker key is counted apart and leaves ultima and recebeu alone. An "a" with a
        // modifier falls through and is recorded like other keys.
        if (e->key() == Qt::Key_A && e->modifiers() == Qt::NoModifier) {
            ++letrasA;
            return;
        }
        ultima = Tecla::deEvento(*e);
        recebeu = true;
    }
};
} // namespace

class TstAtalhos : public QObject {
    Q_OBJECT

    Janela janela;
    // A separate connection is essential: grabs made by one and the same client do not conflict,
    // so a probe from the connection of Atalhos would prove nothing.
    OutroCliente outro;
    int vezes = 0;
    std::function<void()> contar = [this] { ++vezes; };

    // Looked up on each call, so it follows a changed mapping; 0 when no key carries the symbol.
    xcb_keycode_t kcX() { return outro.keycodes(XK_x).value(0); }
    xcb_keycode_t kcZ() { return outro.keycodes(XK_z).value(0); }

    // The window manager may hold focus back from a window nobody clicked, or drop it while
    // it is still starting.
    void focar()
    {
        // xdotool waits for the server to move the focus, but Qt learns of it from a later event,
        // hence the second wait below.
        xdotool({"windowfocus", "--sync", QString::number(janela.winId())});
        QTRY_VERIFY(janela.isActiveWindow());
    }

    // Every press so far has been handled: a plain "a" reaches the window only after them.
    void assentar()
    {
        // Focus comes first, since the marker counts only if this window receives it.
        focar();
        const int antes = janela.letrasA;
        xdotool({"key", "a"});
        QTRY_COMPARE(janela.letrasA, antes + 1);
        // The action runs from the event queue, not inside the press. Flushing it here makes a
        // surplus press show in vezes before the caller compares.
        QCoreApplication::sendPostedEvents();
    }

private slots:
    // Returns without failing on other platforms, so that semX can run there.
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        janela.resize(200, 120);
        // A window mapped while openbox is still starting can be left unmanaged: map it again.
        for (int i = 0; i < 10 && !janela.isVisible(); ++i) {
            // Hiding after a missed exposure makes isVisible false again, which is what sends the
            // loop round for another attempt, up to ten of two seconds.
            janela.show();
            if (!QTest::qWaitForWindowExposed(&janela, 2000))
                janela.hide();
        }
        QVERIFY(QTest::qWaitForWindowExposed(&janela));
        // Xvfb puts Print on two keycodes: the partial-grab case below depends on it.
        QCOMPARE(outro.keycodes(XK_Print).size(), 2);
    }

    void init() { vezes = 0; }

    // Wayland or no display at all: nothing can be grabbed, and the texts point at the icon.
    void semX()
    {
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QSKIP("precisa de uma plataforma sem X11");
        Atalhos a(contar, superShiftX, print);
        // The state is false rather than empty, because both keys are defined and merely could not
        // be registered.
        QCOMPARE(a.estado(0), false);
        QCOMPARE(a.estado(1), false);
        QCOMPARE(a.instrucao(), QStringLiteral("Clique no ícone do Retratito, na área de notificação,"));
        a.tique();
        // The action does not depend on a grab: a press reported by hand is still queued and runs
        // once the events are sent.
        a.apertou();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(vezes, 1);
        QCOMPARE(a.estado(0), false);
    }

    void aperto_data()
    {
        QTest::addColumn<QString>("tecla");
        QTest::addColumn<QStringList>("travas");
        QTest::addColumn<quint16>("bitTrava");
        // Two keys by four lock states give eight rows. X matches a grab on the exact modifier
        // state, so a lock that is on makes a different combination of the same keys.
        for (const char* t : {"super+shift+x", "Print"}) {
            QTest::addRow("%s", t) << t << QStringList() << quint16(0);
            QTest::addRow("%s com NumLock", t) << t << QStringList{"Num_Lock"} << quint16(XCB_MOD_MASK_2);
            QTest::addRow("%s com CapsLock", t) << t << QStringList{"Caps_Lock"} << quint16(XCB_MOD_MASK_LOCK);
            QTest::addRow("%s com NumLock e CapsLock", t)
                << t << QStringList{"Num_Lock", "Caps_Lock"} << quint16(XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK);
        }
    }
    void aperto()
    {
        QFETCH(QString, tecla);
        QFETCH(QStringList, travas);
        QFETCH(quint16, bitTrava);
        Atalhos a(contar, superShiftX, print);
        QCOMPARE(a.estado(0), true);
        QCOMPARE(a.estado(1), true);
        for (const QString& trava : travas)
            xdotool({"key", trava});
        // A lock key toggles, so a second press undoes the first. A lock left on would break the
        // mask expected by the following row.
        const auto desfaz = qScopeGuard([&] {
            for (const QString& trava : travas)
                QProcess::execute(QStringLiteral("xdotool"), {"key", trava});
        });
        // Confirms that the lock really took effect; otherwise the row would quietly repeat the
        // one without locks.
        QCOMPARE(outro.estadoTeclado() & (XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2), bitTrava);

        xdotool({"key", tecla});
        // This passes as soon as the count is 1, so it cannot notice a second delivery. The
        // comparison after assentar does.
        QTRY_COMPARE(vezes, 1);
        assentar();
        QCOMPARE(vezes, 1);
    }

    // The press handler reads the pause when the action runs, not when the key went down.
    void pausa()
    {
        int avisos = 0;
        Atalhos a(contar, superShiftX, print);
        a.mudou = [&] { ++avisos; };

        // The press is queued first and the pause set before the queue runs. The count staying at
        // 0 shows that the action looks at the pause when it runs.
        a.apertou();
        a.pausar();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(vezes, 0);
        QCOMPARE(a.estado(0), false);
        QVERIFY(outro.livre(kcX()));

        a.tique(); // paused: nothing is retried, nobody is told
        QCOMPARE(a.estado(0), false);
        QCOMPARE(avisos, 0);

        a.retomar();
        // One notice covers both keys coming back, not one for each slot.
        QCOMPARE(avisos, 1);
        QCOMPARE(a.estado(0), true);
        QCOMPARE(a.estado(1), true);
        QVERIFY(!outro.livre(kcX()));
        a.apertou();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(vezes, 1);
    }

    // A combination another program holds; a key on two keycodes held on only one of them.
    void ocupado_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<xcb_keysym_t>("simbolo");
        QTest::addColumn<int>("qual");     // which of the symbol's keycodes the other program holds
        QTest::addColumn<QString>("tecla"); // xdotool's name once it is free
        QTest::addColumn<QString>("descricaoOcupado");
        // The first row blocks x on its first keycode. The second leaves the first keycode of
        // Print free and blocks the one at index 1, so a partial grab has something to give back.
        QTest::newRow("super+shift+x") << 0 << xcb_keysym_t(XK_x) << 0 << "super+shift+x" << "Print Screen";
        QTest::newRow("print num keycode so") << 1 << xcb_keysym_t(XK_Print) << 1 << "Print" << "Super+Shift+X";
    }
    void ocupado()
    {
        QFETCH(int, slot);
        QFETCH(xcb_keysym_t, simbolo);
        QFETCH(int, qual);
        QFETCH(QString, tecla);
        QFETCH(QString, descricaoOcupado);
        const QList<xcb_keycode_t> kcs = outro.keycodes(simbolo);
        const xcb_keycode_t preso = kcs.value(qual);
        QVERIFY(outro.pegar(preso));
        // Releases the key if a check below fails, since outro outlives this test and would keep
        // it from the next.
        auto solta = qScopeGuard([&] { outro.soltar(preso); });

        Atalhos a(contar, superShiftX, print);
        // The callbacks are set after construction, so the first attempt made there is not
        // counted.
        int avisos = 0, avisosConfig = 0;
        a.mudou = [&] { ++avisos; };
        a.mudouConfig = [&] { ++avisosConfig; };
        QCOMPARE(a.estado(slot), false);
        QCOMPARE(a.estado(1 - slot), true);
        QCOMPARE(a.descricao(), descricaoOcupado);
        // What was grabbed before the refusal is given back.
        for (xcb_keycode_t kc : kcs)
            if (kc != preso)
                QVERIFY(outro.livre(kc));

        // 15000 ms is the retry period. The test calls tique itself instead of waiting for it.
        QCOMPARE(a.relogioRetry().interval(), 15000);
        QVERIFY(a.relogioRetry().isActive());
        a.tique(); // still held
        QCOMPARE(a.estado(slot), false);
        // The first tick tells once although the key is still held. The counts then run 1, 2 after
        // the key is freed, and stay at 2 when a tick finds nothing missing.
        QCOMPARE(avisos, 1);
        QCOMPARE(avisosConfig, 1);

        // The key is released by hand on the next line, so the guard is called off.
        solta.dismiss();
        outro.soltar(preso);
        a.tique();
        QCOMPARE(a.estado(slot), true);
        QCOMPARE(avisos, 2);
        QCOMPARE(avisosConfig, 2);
        QCOMPARE(a.descricao(), QStringLiteral("Super+Shift+X ou Print Screen"));
        a.tique(); // nothing missing: nobody is told
        QCOMPARE(avisos, 2);
        QCOMPARE(avisosConfig, 2);

        xdotool({"key", tecla});
        QTRY_COMPARE(vezes, 1);
        assentar();
        QCOMPARE(vezes, 1);
    }

    void tentarDeNovo()
    {
        QVERIFY(outro.pegar(kcX()));
        Atalhos a(contar, superShiftX, std::nullopt);
        int avisos = 0;
        a.mudou = [&] { ++avisos; };
        QCOMPARE(a.estado(0), false);
        outro.soltar(kcX());
        // Retries at once, without the clock: the key that was refused registers and one notice
        // goes out.
        a.tentarDeNovo();
        QCOMPARE(a.estado(0), true);
        QCOMPARE(avisos, 1);
    }

    void parar()
    {
        // Three keycodes in all: the two of Print and the one of x.
        const QList<xcb_keycode_t> kcs = outro.keycodes(XK_Print) << kcX();
        {
            Atalhos a(contar, superShiftX, print);
            for (xcb_keycode_t kc : kcs)
                QVERIFY(!outro.livre(kc));
            a.parar();
            for (xcb_keycode_t kc : kcs)
                QVERIFY(outro.livre(kc));
            // A stopped clock matters as much as the released keys: a later tick would otherwise
            // try to grab them again.
            QVERIFY(!a.relogioRetry().isActive());
            QCOMPARE(a.estado(0), false);
            QCOMPARE(a.instrucao(), QStringLiteral("Clique no ícone do Retratito, na área de notificação,"));
            // Without its handler a grab would only swallow the keys.
            a.tentarDeNovo();
            QCOMPARE(a.estado(0), false);
            QVERIFY(outro.livre(kcX()));
        }
        {
            // This time parar is not called: leaving the block has to release the keys through the
            // destructor.
            Atalhos a(contar, superShiftX, print);
            QVERIFY(!outro.livre(kcX()));
        }
        for (xcb_keycode_t kc : kcs)
            QVERIFY(outro.livre(kc));
    }

    void definir()
    {
        Atalhos a(contar, superShiftX, print);
        int avisos = 0;
        a.mudou = [&] { ++avisos; };
        // Replacing both keys gives one notice. The empty second key makes estado(1) empty, not
        // false, and both of its keycodes must come free.
        a.definir(Tecla{6, 4608}, std::nullopt); // Super+Shift+Z
        QCOMPARE(avisos, 1);
        QCOMPARE(a.estado(0), true);
        QCOMPARE(a.estado(1), std::nullopt);
        QVERIFY(outro.livre(kcX()));
        for (xcb_keycode_t kc : outro.keycodes(XK_Print))
            QVERIFY(outro.livre(kc));
        QVERIFY(!outro.livre(kcZ()));

        xdotool({"key", "super+shift+z"});
        QTRY_COMPARE(vezes, 1);
        xdotool({"key", "super+shift+x"}); // an ordinary key again: reaches the window
        assentar();
        QCOMPARE(vezes, 1);
    }

    // Keycodes move under a new mapping; the grabs follow the key symbol. xmodmap changes the
    // core map, setxkbmap loads a whole new XKB keymap (the layout switch a user makes).
    void mapeamento_data()
    {
        QTest::addColumn<Tecla>("tecla");
        QTest::addColumn<xcb_keysym_t>("simbolo");
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QStringList>("muda");
        QTest::addColumn<QStringList>("desfaz");
        // x and z trade places.
        QTest::newRow("xmodmap") << superShiftX << xcb_keysym_t(XK_x) << "super+shift+x"
                                 << QStringList{"xmodmap", "-e", "keycode 53 = z Z", "-e", "keycode 52 = x X"}
                                 << QStringList{"xmodmap", "-e", "keycode 53 = x X", "-e", "keycode 52 = z Z"};
        // French layout: z sits where w was.
        QTest::newRow("setxkbmap") << Tecla{6, 4608} << xcb_keysym_t(XK_z) << "super+shift+z"
                                   << QStringList{"setxkbmap", "fr"} << QStringList{"setxkbmap", "us"};
    }
    void mapeamento()
    {
        QFETCH(Tecla, tecla);
        QFETCH(xcb_keysym_t, simbolo);
        QFETCH(QString, nome);
        QFETCH(QStringList, muda);
        QFETCH(QStringList, desfaz);
        const xcb_keycode_t antes = outro.keycodes(simbolo).value(0);
        // Set up before the mapping changes, so a failed check still restores the keyboard for the
        // tests that follow.
        const auto restaura = qScopeGuard([&] { QProcess::execute(desfaz.first(), desfaz.mid(1)); });
        Atalhos a(contar, tecla, std::nullopt);
        int avisos = 0;
        a.mudou = [&] { ++avisos; };
        QVERIFY(!outro.livre(antes));

        QCOMPARE(QProcess::execute(muda.first(), muda.mid(1)), 0);
        const xcb_keycode_t depois = outro.keycodes(simbolo).value(0);
        QVERIFY(depois != antes);
        // The change reaches Atalhos as an event, so both checks have to wait with the event loop
        // running: the old keycode must come free and the new one be taken.
        QTRY_VERIFY(outro.livre(antes));
        QTRY_VERIFY(!outro.livre(depois));
        // A lower bound, since one command may be announced as several mapping changes.
        QVERIFY(avisos >= 1);
        QCOMPARE(a.estado(0), true);

        xdotool({"key", nome});
        QTRY_COMPARE(vezes, 1);
    }

    void textos_data()
    {
        QTest::addColumn<std::optional<Tecla>>("t1");
        QTest::addColumn<std::optional<Tecla>>("t2");
        QTest::addColumn<QList<xcb_keysym_t>>("presos");
        QTest::addColumn<std::optional<bool>>("estado1");
        QTest::addColumn<std::optional<bool>>("estado2");
        QTest::addColumn<QString>("descricao");
        QTest::addColumn<QString>("instrucao");
        using L = QList<xcb_keysym_t>;
        // nada is a key that is not defined, sem the state such a slot reports.
        const std::optional<Tecla> nada;
        const std::optional<bool> sem;
        const QString icone = QStringLiteral("o ícone do Retratito");
        const QString clique = QStringLiteral("Clique no ícone do Retratito, na área de notificação,");
        QTest::newRow("ambas") << std::optional(superShiftX) << std::optional(print) << L{}
                               << std::optional(true) << std::optional(true)
                               << "Super+Shift+X ou Print Screen" << "Aperte Super+Shift+X ou Print Screen";
        QTest::newRow("so a segunda") << std::optional(superShiftX) << std::optional(print) << L{XK_x}
                                      << std::optional(false) << std::optional(true) << "Print Screen"
                                      << "Aperte Print Screen";
        QTest::newRow("so a primeira") << std::optional(superShiftX) << std::optional(print) << L{XK_Print}
                                       << std::optional(true) << std::optional(false) << "Super+Shift+X"
                                       << "Aperte Super+Shift+X";
        QTest::newRow("nenhuma registrou") << std::optional(superShiftX) << std::optional(print)
                                           << L{XK_x, XK_Print} << std::optional(false) << std::optional(false)
                                           << icone << clique;
        QTest::newRow("nenhuma definida") << nada << nada << L{} << sem << sem << icone << clique;
        QTest::newRow("so a segunda definida") << nada << std::optional(print) << L{} << sem
                                               << std::optional(true) << "Print Screen" << "Aperte Print Screen";
        // A second key equal to the first counts as not defined: its state is empty and the text
        // names the combination once.
        QTest::newRow("iguais") << std::optional(superShiftX) << std::optional(superShiftX) << L{}
                                << std::optional(true) << sem << "Super+Shift+X" << "Aperte Super+Shift+X";
        // A key code with no symbol is defined but cannot be registered, so its state is false and
        // the text points at the icon.
        QTest::newRow("tecla sem simbolo") << std::optional(Tecla{200, 256}) << nada << L{}
                                           << std::optional(false) << sem << icone << clique;
        // 6912 = 4096 + 2048 + 512 + 256, the four modifiers at once. The row also fixes the order
        // in which they are written.
        QTest::newRow("todos os modificadores") << std::optional(Tecla{0, 6912}) << nada << L{}
                                                << std::optional(true) << sem << "Super+Ctrl+Alt+Shift+A"
                                                << "Aperte Super+Ctrl+Alt+Shift+A";
    }
    void textos()
    {
        QFETCH(std::optional<Tecla>, t1);
        QFETCH(std::optional<Tecla>, t2);
        QFETCH(QList<xcb_keysym_t>, presos);
        QFETCH(std::optional<bool>, estado1);
        QFETCH(std::optional<bool>, estado2);
        QFETCH(QString, descricao);
        QFETCH(QString, instrucao);
        QList<xcb_keycode_t> kcs;
        for (xcb_keysym_t s : presos)
            kcs << outro.keycodes(s).value(0); // one keycode is enough to refuse the whole key
        // The keys are taken before Atalhos is built, so its first attempt is the one that meets
        // the refusal.
        for (xcb_keycode_t kc : kcs)
            QVERIFY(outro.pegar(kc));
        const auto solta = qScopeGuard([&] {
            for (xcb_keycode_t kc : kcs)
                outro.soltar(kc);
        });
        Atalhos a([] {}, t1, t2);
        QCOMPARE(a.estado(0), estado1);
        QCOMPARE(a.estado(1), estado2);
        QCOMPARE(a.descricao(), descricao);
        QCOMPARE(a.instrucao(), instrucao);
    }

    // Recording reads the physical key, not the symbol the modifiers make of it.
    void deEvento_data()
    {
        QTest::addColumn<QString>("tecla");
        QTest::addColumn<std::optional<Tecla>>("gravada");
        // Shift turns the key into an exclamation mark, yet the recorded key is still the one for
        // 1, with 512 for Shift.
        QTest::newRow("shift+1") << "shift+1" << std::optional(Tecla{18, 512});
        // With Alt held, X commonly reports Sys_Req for this key; the record must still say Print.
        QTest::newRow("alt+Print") << "alt+Print" << std::optional(Tecla{105, 2048});
        QTest::newRow("super+shift+x") << "super+shift+x" << std::optional(superShiftX);
        QTest::newRow("ctrl+alt+Delete") << "ctrl+alt+Delete" << std::optional(Tecla{117, 256 | 2048});
        QTest::newRow("F5") << "F5" << std::optional(Tecla{96, 0});
        // The keypad key has no code of its own here, so the press arrives and the record stays
        // empty.
        QTest::newRow("sem codigo") << "ctrl+KP_1" << std::optional<Tecla>();
    }
    void deEvento()
    {
        QFETCH(QString, tecla);
        QFETCH(std::optional<Tecla>, gravada);
        focar();
        // Both fields are cleared, as earlier tests may have left a key in them. The wait is on
        // recebeu because an empty ultima is a valid result in the last row.
        janela.recebeu = false;
        janela.ultima.reset();
        xdotool({"key", tecla});
        QTRY_VERIFY(janela.recebeu);
        QCOMPARE(janela.ultima, gravada);
    }
};

// Creates a QApplication before the test object, which the QWidget member requires.
QTEST_MAIN(TstAtalhos)
#include "tst_atalhos.moc"
