// The real program under Xvfb + openbox, driven as a person would: shortcuts, the editor on every
// screen, copy to the clipboard, the window that was active before, the quiet start.
#include "nucleo/Guarda.h"
#include "platform/CapturaX11.h"
#include "cloud/Sessao.h"
#include "editor/Barra.h"
#include "editor/vista/Vista.h"
#include "tests/apoio/X11.h"

#include <QColorSpace>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {
xcb_connection_t* x() { return X11Teste::conexao(); }
using X11Teste::cardinal;
using X11Teste::janelasDe;
using X11Teste::raiz;

void tecla(const QString& k) { X11Teste::xdotool({QStringLiteral("key"), k}); }

// The shortcut, one editor per screen, then a drag that selects 200 × 150 at (300, 300).
void capturarArrastando(qint64 pid)
{
    tecla(QStringLiteral("super+shift+x"));
    QTRY_COMPARE_WITH_TIMEOUT(janelasDe(pid).size(), 2, 10000);
    QProcess::execute(QStringLiteral("xdotool"),
                      {"mousemove", "300", "300", "mousedown", "1", "mousemove", "500", "450", "mouseup", "1"});
}

// Where the process's toast (its one mapped override-redirect window) is; null when none is.
QRect avisoDe(qint64 pid)
{
    QRect r;
    auto* arvore = xcb_query_tree_reply(x(), xcb_query_tree(x(), raiz()), nullptr);
    if (!arvore)
        return r;
    xcb_window_t* filhos = xcb_query_tree_children(arvore);
    for (int i = 0; i < xcb_query_tree_children_length(arvore) && r.isNull(); ++i) {
        auto* atr = xcb_get_window_attributes_reply(x(), xcb_get_window_attributes(x(), filhos[i]), nullptr);
        const bool sobreposta = atr && atr->override_redirect && atr->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(atr);
        if (!sobreposta || cardinal(filhos[i], "_NET_WM_PID", XCB_ATOM_CARDINAL) != quint32(pid))
            continue;
        if (auto* g = xcb_get_geometry_reply(x(), xcb_get_geometry(x(), filhos[i]), nullptr)) {
            r = QRect(g->x, g->y, g->width, g->height);
            std::free(g);
        }
    }
    std::free(arvore);
    return r;
}

// The brightest channel of any pixel the screen shows inside `area`.
int maisClaro(const QRect& area)
{
    const QImage img = CapturaX11::capturar({area}).value(0).convertToFormat(QImage::Format_RGB32);
    int m = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            m = std::max({m, qRed(p), qGreen(p), qBlue(p)});
        }
    return m;
}

QStringList tiposNaAreaDeTransferencia()
{
    QProcess p;
    p.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "TARGETS", "-o"});
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Where the program's icon sits in the tray: the 22 × 22 window it docked there.
QRect iconeNaBandeja()
{
    return X11Teste::iconeNaBandeja({QStringLiteral("--class"), QStringLiteral("retratito")});
}

// Our grab of the shortcut fails while the program holds it.
bool atalhoOcupado()
{
    auto* simbolos = xcb_get_keyboard_mapping_reply(
        x(), xcb_get_keyboard_mapping(x(), xcb_get_setup(x())->min_keycode,
                                      uint8_t(xcb_get_setup(x())->max_keycode - xcb_get_setup(x())->min_keycode + 1)),
        nullptr);
    if (!simbolos)
        return false;
    const xcb_keysym_t* s = xcb_get_keyboard_mapping_keysyms(simbolos);
    xcb_keycode_t codigo = 0;
    const int n = xcb_get_keyboard_mapping_keysyms_length(simbolos) / simbolos->keysyms_per_keycode;
    for (int i = 0; i < n && !codigo; ++i)
        if (s[i * simbolos->keysyms_per_keycode] == 0xff61) // Print
            codigo = xcb_keycode_t(xcb_get_setup(x())->min_keycode + i);
    std::free(simbolos);
    auto* e = xcb_request_check(x(), xcb_grab_key_checked(x(), 0, raiz(), 0, codigo, XCB_GRAB_MODE_ASYNC,
                                                          XCB_GRAB_MODE_ASYNC));
    const bool ocupado = e != nullptr;
    std::free(e);
    if (!ocupado)
        xcb_ungrab_key(x(), codigo, raiz(), 0);
    xcb_flush(x());
    return ocupado;
}

// A first start without a stored account asks how to use the cloud: the test closes that window as
// a user who skips it would, through the window manager's close request.
void fecharEscolha(qint64 pid)
{
    QTRY_COMPARE_WITH_TIMEOUT(janelasDe(pid).size(), 1, 15000);
    auto atomo = [](const char* nome) {
        auto* r = xcb_intern_atom_reply(x(), xcb_intern_atom(x(), 0, uint16_t(std::strlen(nome)), nome), nullptr);
        xcb_atom_t a = XCB_ATOM_NONE;
        if (r)
            a = r->atom;
        std::free(r);
        return a;
    };
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = janelasDe(pid).value(0);
    ev.type = atomo("WM_PROTOCOLS");
    ev.data.data32[0] = atomo("WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x(), 0, ev.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    xcb_flush(x());
    QTRY_COMPARE_WITH_TIMEOUT(janelasDe(pid).size(), 0, 10000);
}

// Threads of the process that carry its own name: the main one, and once a reading has begun the scrambler's
// and the recogniser's (Qt and the libraries name theirs).
int threadsProprias(qint64 pid)
{
    const QString tarefas = QStringLiteral("/proc/%1/task").arg(pid);
    int n = 0;
    for (const QString& t : QDir(tarefas).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tarefas + u'/' + t + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "retratito")
            ++n;
    }
    return n;
}

// A page of black text on white over most of the left screen, as a person would scramble.
struct Pagina : QWidget {
    Pagina()
    {
        setWindowFlag(Qt::FramelessWindowHint);
        setStyleSheet(QStringLiteral("background: white; color: black"));
        setGeometry(area);
        auto* texto = new QLabel(this);
        QFont f = texto->font();
        f.setPixelSize(24);
        texto->setFont(f);
        QStringList linhas;
        const QStringList frases{
            QStringLiteral("O relatório de vendas do trimestre ficou pronto ontem à noite."),
            QStringLiteral("Senha provisória da conta corporativa enviada por mensagem."),
            QStringLiteral("Reunião com o cliente marcada para quinta-feira às dez horas."),
            QStringLiteral("O contrato novo prevê pagamento em três parcelas mensais."),
        };
        for (int i = 0; i < quantas; ++i)
            linhas << frases[i % frases.size()];
        texto->setText(linhas.join(u'\n'));
        texto->setGeometry(20, 10, area.width() - 40, area.height() - 20);
        texto->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        passo = QFontMetrics(f).lineSpacing();
    }
    // The lines of text, in the coordinates of a selection whose top-left corner is `origem` (global points).
    QList<QRect> linhas(const QPoint& origem) const
    {
        QList<QRect> r;
        for (int k = 0; k < quantas; ++k)
            r << QRect(area.x() + 20, area.y() + 10 + k * passo, area.width() - 40, passo).translated(-origem);
        return r;
    }
    static constexpr QRect area{40, 60, 1200, 1300};
    static constexpr int quantas = 40;
    int passo = 0;
};

// Where the editor's strip puts the scramble tool's padlock for selection `s` (global points) on the screen
// that holds it: the same strip laid out in this process.
QPoint cadeado(const QRect& s)
{
    QScreen* tela = QGuiApplication::screenAt(s.center());
    const QRect g = tela->geometry();
    Ajustes aj;
    VistaCaptura v(QRect(QPoint(), g.size()), FotoTela{tela, QImage(g.size(), QImage::Format_RGB32), 1}, aj);
    v.testeSelecao(QRectF(s.translated(-g.topLeft())), true);
    v.posicionarBarra();
    const QWidget* b = v.botaoDe(Ferramenta::embaralhar);
    return b->mapTo(&v, b->rect().center()) + g.topLeft();
}

// A drag over `r`: from its top-left corner to its far one.
void arrastar(const QRect& r)
{
    QProcess::execute(QStringLiteral("xdotool"),
                      {"mousemove", QString::number(r.x()), QString::number(r.y()), "mousedown", "1", "mousemove",
                       QString::number(r.center().x()), QString::number(r.center().y()), "mousemove",
                       QString::number(r.x() + r.width()), QString::number(r.y() + r.height()), "mouseup", "1"});
}

// The prints the program left in the prints folder.
QStringList prints()
{
    return QDir(Guarda::pastaPrints()).entryList({QStringLiteral("Retratito_*")}, QDir::Files);
}

// Whatever colour space each names.
bool mesmosPixels(const QImage& a, const QImage& b)
{
    QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    x.setColorSpace(y.colorSpace());
    return x == y;
}

// Each line of the page inside `regiao` (both in the coordinates of the images) differs from the screen as it
// was (`plano`) in `print`: scrambled or covered, never left plain. Both images hold the selection at one
// pixel per point.
bool nadaSimples(const QImage& print, const QImage& plano, const QList<QRect>& linhas, const QRect& regiao)
{
    const QImage a = print.convertToFormat(QImage::Format_RGB32), b = plano.convertToFormat(QImage::Format_RGB32);
    if (a.size() != b.size()) {
        qWarning("print %dx%d, tela %dx%d", a.width(), a.height(), b.width(), b.height());
        return false;
    }
    int vistas = 0;
    for (const QRect& linha : linhas) {
        const QRect r = linha & regiao & a.rect();
        if (r.height() < linha.height() / 2)
            continue;
        qint64 diferentes = 0, total = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x, ++total)
                diferentes += a.pixel(x, y) != b.pixel(x, y);
        if (diferentes * 50 < total) { // under 2 %: the line is there as it was
            qWarning("a linha em y %d ficou como estava (%lld de %lld pixels mudaram)", r.top(), diferentes, total);
            return false;
        }
        ++vistas;
    }
    return vistas > 0;
}

// What a settings file's place may hold besides a file the program can read: a FIFO ("fifo"), a link to
// /dev/zero ("zero"), or `grande`, a file over the bound ("acima").
void naoRegular(const QString& caminho, const QString& caso, const QByteArray& grande)
{
    if (caso == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(QFile::encodeName(caminho).constData(), 0600), 0);
    } else if (caso == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), caminho));
    } else {
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(grande), grande.size());
    }
}

// The place holds what naoRegular left there.
void comoEstava(const QString& caminho, const QString& caso, const QByteArray& grande)
{
    struct stat st {};
    QCOMPARE(lstat(QFile::encodeName(caminho).constData(), &st), 0);
    if (caso == QLatin1String("fifo")) {
        QVERIFY(S_ISFIFO(st.st_mode));
    } else if (caso == QLatin1String("zero")) {
        QVERIFY(S_ISLNK(st.st_mode));
        QCOMPARE(QFileInfo(caminho).symLinkTarget(), QStringLiteral("/dev/zero"));
    } else {
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll() == grande);
    }
}

struct Programa {
    QProcess p;
    void iniciar(const QStringList& args, const QString& exe = QStringLiteral(RETRATITO_EXE))
    {
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(exe, args);
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(atalhoOcupado(), 30000); // a loaded machine starts slowly
    }
    // Started without a stored account: past the chooser.
    void iniciarSemConta(const QStringList& args, const QString& exe = QStringLiteral(RETRATITO_EXE))
    {
        iniciar(args, exe);
        if (!QTest::currentTestFailed())
            fecharEscolha(p.processId());
    }
    // How long an end may take: the quit's own bound is 3 s, but a recogniser engine being made cannot be cut
    // short, and under the sanitizer build on a busy machine making one took over 30 s.
    static constexpr int prazoFim = 90000;
    // Ends it as a session's end would (SIGTERM): through its own quit, so it exits 0, and under the
    // sanitizer build its leak check runs at that exit and fails the test on a leak.
    void encerrar(int sinal = SIGTERM)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(p.processId()), sinal);
        if (!p.waitForFinished(prazoFim)) {
            p.kill();
            p.waitForFinished();
            QFAIL("the program did not end on its signal");
        }
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }
    // Ends it as `como` says: signal names, each sent after the wait in ms written before it ("TERM",
    // "TERM 0 HUP", "INT 300 INT"), or "X", the X server's end as the program sees it: the server closes
    // its connection (xkill). Wants a normal exit, 0 for signals and 1 for the X server's end (Qt's code
    // for a connection that broke).
    void encerrarComo(const QString& como)
    {
        if (p.state() == QProcess::NotRunning)
            QFAIL("the program ended before the test ended it");
        const QMap<QString, int> nomes{{"TERM", SIGTERM}, {"INT", SIGINT}, {"HUP", SIGHUP}};
        for (const QString& passo : como.split(u' ', Qt::SkipEmptyParts)) {
            bool numero = false;
            const int ms = passo.toInt(&numero);
            if (numero)
                QTest::qWait(ms);
            else if (passo == u"X")
                cortarX();
            else
                ::kill(pid_t(p.processId()), nomes.value(passo));
        }
        if (!p.waitForFinished(prazoFim)) {
            p.kill();
            p.waitForFinished();
            QFAIL("the program did not end");
        }
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), como == u"X" ? 1 : 0);
    }
    void cortarX()
    {
        QProcess busca;
        busca.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--pid"),
                                                QString::number(p.processId())});
        busca.waitForFinished(10000);
        const QString janela = QString::fromLatin1(busca.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
        QVERIFY2(!janela.isEmpty(), "a window of the program");
        QCOMPARE(QProcess::execute(QStringLiteral("xkill"), {QStringLiteral("-id"), janela}), 0);
    }
    ~Programa()
    {
        if (p.state() == QProcess::NotRunning)
            return;
        if (QTest::currentTestFailed()) {
            p.kill();
            p.waitForFinished();
            return;
        }
        encerrar();
    }
};
} // namespace

class TstPrograma : public QObject {
    Q_OBJECT
    QProcess bandeja;
private slots:
    void initTestCase()
    {
        // A real tray host, as on a desktop panel.
        bandeja.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "pixel",
                                                 "--width", "100", "--height", "24", "--transparent", "false"});
        QVERIFY(bandeja.waitForStarted());
    }
    void cleanupTestCase()
    {
        bandeja.terminate();
        bandeja.waitForFinished();
    }

    void cliqueNaBandeja()
    {
        Programa r;
        r.iniciarSemConta({QStringLiteral("--bandeja")});
        if (QTest::currentTestFailed())
            return;
        const qint64 pid = r.p.processId();
        QRect icone;
        QTRY_VERIFY_WITH_TIMEOUT(!(icone = iconeNaBandeja()).isNull(), 10000);
        const QString x0 = QString::number(icone.center().x()), y0 = QString::number(icone.center().y());
        // A plain click captures.
        QProcess::execute(QStringLiteral("xdotool"), {"mousemove", x0, y0, "click", "1"});
        QTRY_COMPARE_WITH_TIMEOUT(janelasDe(pid).size(), 2, 10000);
        tecla(QStringLiteral("Escape"));
        QTRY_COMPARE_WITH_TIMEOUT(janelasDe(pid).size(), 0, 10000);
        // Ctrl+click opens the menu instead of capturing. The program reads the modifiers when it handles
        // the click, so Ctrl stays down until the menu is there, as a person's finger would.
        // Under a slow build a click on trayer's icon right after the capture closed has been seen lost; a
        // person would click again, so the test does too, at most three times.
        const auto soltaCtrl = qScopeGuard([] { QProcess::execute(QStringLiteral("xdotool"), {"keyup", "ctrl"}); });
        bool menu = false;
        for (int vez = 0; vez < 3 && !menu; ++vez) {
            QProcess::execute(QStringLiteral("xdotool"), {"keyup", "ctrl"});
            QProcess::execute(QStringLiteral("xdotool"), {"mousemove", x0, y0, "keydown", "ctrl", "click", "1"});
            menu = QTest::qWaitFor([&] { return (janelasDe(pid, &menu), menu); }, 5000);
        }
        QVERIFY(menu);
        QTest::qWait(300);
        QCOMPARE(janelasDe(pid).size(), 0);
        QProcess::execute(QStringLiteral("xdotool"), {"keyup", "ctrl"});
        tecla(QStringLiteral("Escape"));
    }

    void capturaCopiaEVolta()
    {
        QWidget anterior;
        anterior.setWindowTitle(QStringLiteral("anterior"));
        anterior.resize(300, 200);
        anterior.show();
        QVERIFY(QTest::qWaitForWindowExposed(&anterior));
        QProcess::execute(QStringLiteral("xdotool"), {"windowactivate", QString::number(anterior.winId())});
        QTRY_COMPARE_WITH_TIMEOUT(cardinal(raiz(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW), quint32(anterior.winId()),
                                  10000);

        Programa r;
        r.iniciarSemConta({QStringLiteral("--bandeja")});
        if (QTest::currentTestFailed())
            return;
        const qint64 pid = r.p.processId();
        tecla(QStringLiteral("super+shift+x"));
        QTRY_COMPARE_WITH_TIMEOUT(janelasDe(pid).size(), 2, 10000); // one editor per screen
        tecla(QStringLiteral("Print")); // while capturing: no trace
        QTest::qWait(500);
        QCOMPARE(janelasDe(pid).size(), 2);

        QProcess::execute(QStringLiteral("xdotool"),
                          {"mousemove", "300", "300", "mousedown", "1", "mousemove", "500", "450", "mousemove",
                           "700", "600", "mouseup", "1"});
        QTest::qWait(200);
        tecla(QStringLiteral("ctrl+c"));
        QTRY_COMPARE_WITH_TIMEOUT(janelasDe(pid).size(), 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(tiposNaAreaDeTransferencia().contains(QStringLiteral("image/png")), 10000);
        QVERIFY(tiposNaAreaDeTransferencia().contains(QStringLiteral("image/tiff")));
        QTRY_COMPARE_WITH_TIMEOUT(cardinal(raiz(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW),
                                  quint32(anterior.winId()), 10000);

        // The other shortcut opens it again; Escape cancels.
        tecla(QStringLiteral("Print"));
        QTRY_COMPARE_WITH_TIMEOUT(janelasDe(pid).size(), 2, 10000);
        tecla(QStringLiteral("Escape"));
        QTRY_COMPARE_WITH_TIMEOUT(janelasDe(pid).size(), 0, 10000);

        // A second launch re-opens the first one and ends.
        QProcess segundo;
        segundo.start(QStringLiteral(RETRATITO_EXE), {});
        QVERIFY(segundo.waitForFinished(10000));
        QCOMPARE(segundo.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(janelasDe(pid).size(), 2, 10000);
        tecla(QStringLiteral("Escape"));
        QTRY_COMPARE_WITH_TIMEOUT(janelasDe(pid).size(), 0, 10000);
    }

    // A toast still on screen when the shortcut comes is taken away before the photos: the frozen
    // screen under the editor does not show it.
    void avisoForaDaFoto()
    {
        // A white window: once the editor shows the dimmed photo over it, the photo is on screen.
        QWidget branca;
        branca.setWindowFlag(Qt::FramelessWindowHint);
        branca.setStyleSheet(QStringLiteral("background: white"));
        branca.setGeometry(200, 600, 300, 200);
        branca.show();
        QVERIFY(QTest::qWaitForWindowExposed(&branca));
        const QRect areaBranca(branca.geometry().center(), QSize(50, 50));
        QTRY_COMPARE_WITH_TIMEOUT(maisClaro(areaBranca), 255, 10000);

        Programa r;
        r.iniciarSemConta({QStringLiteral("--bandeja")});
        if (QTest::currentTestFailed())
            return;
        const qint64 pid = r.p.processId();
        capturarArrastando(pid);
        if (QTest::currentTestFailed())
            return;
        tecla(QStringLiteral("ctrl+c"));
        QTRY_COMPARE_WITH_TIMEOUT(janelasDe(pid).size(), 0, 10000);
        QRect aviso; // "Imagem copiada"
        QTRY_VERIFY_WITH_TIMEOUT(!(aviso = avisoDe(pid)).isNull(), 10000);
        // Below the 24-pixel tray host, above the editor's hint at y 74.
        aviso.setTop(std::max(aviso.top(), 24));
        aviso.setBottom(std::min(aviso.bottom(), 70));
        // Mapped is not yet painted: wait for its border and text.
        QTRY_VERIFY2_WITH_TIMEOUT(maisClaro(aviso) > 200, "the toast shows on screen", 10000);

        tecla(QStringLiteral("super+shift+x"));
        QTRY_COMPARE_WITH_TIMEOUT(janelasDe(pid).size(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(maisClaro(areaBranca) < 200, 10000); // the dimmed photo is up
        QVERIFY(avisoDe(pid).isNull());
        QVERIFY2(maisClaro(aviso) < 40, "the photo under the editor holds no toast");
        tecla(QStringLiteral("Escape"));
        QTRY_COMPARE_WITH_TIMEOUT(janelasDe(pid).size(), 0, 10000);
    }

    // A session's end, a kill or a closed terminal quit as the menu does, with a pinned print open: the
    // process exits 0 and writes its settings (the file, taken away while it runs, is back).
    void sinalFecha_data()
    {
        QTest::addColumn<int>("sinal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void sinalFecha()
    {
        QFETCH(int, sinal);
        Programa r;
        r.iniciarSemConta({QStringLiteral("--bandeja")});
        if (QTest::currentTestFailed())
            return;
        const qint64 pid = r.p.processId();
        capturarArrastando(pid);
        if (QTest::currentTestFailed())
            return;
        tecla(QStringLiteral("ctrl+f"));
        auto fixada = [pid] { // the pinned print: the 200 × 150 selection in its own window
            for (xcb_window_t j : janelasDe(pid)) {
                auto* g = xcb_get_geometry_reply(x(), xcb_get_geometry(x(), j), nullptr);
                const bool e = g && g->width == 200 && g->height == 150;
                std::free(g);
                if (e)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(fixada(), 10000);
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                               + QStringLiteral("/Retratito/config.txt");
        QVERIFY(QFile::exists(config));
        QVERIFY(QFile::remove(config));
        r.encerrar(sinal);
        if (QTest::currentTestFailed())
            return;
        QFile f(config);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("\natalho1=")); // sorted: "abrirLink" comes first
    }

    // Every moment of a quit keeps the print a finish asked for, in the prints folder, with nothing that was
    // meant to be scrambled left plain, and ends normally. A finish that waits for its scramble reading
    // waits for it within the quit's bound, else its unread regions are covered. The process's first reading
    // makes the recogniser's engines: a quit then must not leave a thread inside the recogniser while exit()
    // tears it down, so those rows repeat the quit at several moments of it, with and without a finish.
    // A logout seldom sends one signal: a session scope sends SIGTERM and SIGHUP at once, a terminal's user
    // presses Ctrl+C twice, and a plain X session ends with its server; none of them may cost the print.
    // With a menu of the editor open over a second capture, the quit closes it before the editor goes.
    void fecharNoMeio_data()
    {
        QTest::addColumn<QString>("fim");      // the keys that finish: "" none
        QTest::addColumn<bool>("embaralha");   // a scramble drag before the finish
        QTest::addColumn<bool>("paginaToda");  // over the whole page (a large region, read in bands)
        QTest::addColumn<QList<int>>("esperas"); // ms from the finish to the end, one process each
        QTest::addColumn<int>("janelas");      // the program's windows once the finish is under way; -1: not waited for
        QTest::addColumn<QString>("como");     // how it is ended (Programa::encerrarComo)
        QTest::addColumn<bool>("menu");        // a second capture with its menu open when it is ended
        QTest::newRow("leitura depois de Return") << "Return" << true << false << QList<int>{300} << -1 << "TERM" << false;
        QTest::newRow("leitura depois de Ctrl+C") << "ctrl+c" << true << false << QList<int>{300} << -1 << "TERM" << false;
        QTest::newRow("leitura depois de Ctrl+S") << "ctrl+s" << true << false << QList<int>{300} << -1 << "TERM" << false;
        QTest::newRow("Salvar como aberto") << "ctrl+s" << false << false << QList<int>{0} << 1 << "TERM" << false;
        QTest::newRow("envio na escolha da conta") << "Return" << false << false << QList<int>{0} << 1 << "TERM" << false;
        QTest::newRow("primeira leitura, fechar em seguida") << "Return" << true << true
                                                              << QList<int>{0, 200, 500, 1000, 2000} << -1 << "TERM" << false;
        QTest::newRow("arrasto sem fim, fechar logo") << "" << true << true << QList<int>{0, 0, 100, 300, 600} << -1
                                                       << "TERM" << false;
        QTest::newRow("leitura depois de Return, HUP logo depois do TERM")
            << "Return" << true << false << QList<int>{300} << -1 << "TERM 100 HUP" << false;
        QTest::newRow("leitura depois de Ctrl+F, HUP logo depois do TERM")
            << "ctrl+f" << true << false << QList<int>{300} << -1 << "TERM 100 HUP" << false;
        QTest::newRow("leitura depois de Ctrl+C, INT duas vezes")
            << "ctrl+c" << true << false << QList<int>{300} << -1 << "INT 300 INT" << false;
        QTest::newRow("leitura depois de Ctrl+S, TERM duas vezes")
            << "ctrl+s" << true << false << QList<int>{300} << -1 << "TERM 300 TERM" << false;
        QTest::newRow("Salvar como aberto, TERM e HUP juntos")
            << "ctrl+s" << false << false << QList<int>{0} << 1 << "TERM 0 HUP" << false;
        QTest::newRow("envio na escolha da conta, TERM e HUP juntos")
            << "Return" << false << false << QList<int>{0} << 1 << "TERM 0 HUP" << false;
        QTest::newRow("leitura depois de Return, servidor X acaba")
            << "Return" << true << false << QList<int>{300} << -1 << "X" << false;
        QTest::newRow("envio na escolha da conta, servidor X acaba")
            << "Return" << false << false << QList<int>{0} << 1 << "X" << false;
        QTest::newRow("envio na escolha da conta, menu aberto")
            << "Return" << false << false << QList<int>{500} << 1 << "TERM" << true;
    }
    void fecharNoMeio()
    {
        // Each step waits for what it needs; the sanitizer build beside a whole suite can take over 10 s.
        constexpr int prazo = 30000;
        QFETCH(QString, fim);
        QFETCH(bool, embaralha);
        QFETCH(bool, paginaToda);
        QFETCH(QList<int>, esperas);
        QFETCH(int, janelas);
        QFETCH(QString, como);
        QFETCH(bool, menu);
        Pagina pagina;
        pagina.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pagina));
        const QRect selecao = Pagina::area.adjusted(10, 10, -10, -10);
        const QRect regiao = paginaToda ? selecao.adjusted(10, 10, -10, -10)
                                        : QRect(selecao.topLeft() + QPoint(10, 10), QSize(600, 100));
        QImage plano;
        QTRY_VERIFY_WITH_TIMEOUT(qGray((plano = CapturaX11::capturar({selecao}).value(0)).pixel(0, 0)) == 255, prazo);
        const QPoint padlock = cadeado(selecao);
        for (int espera : esperas) {
            QDir(Guarda::pastaPrints()).removeRecursively();
            Programa r;
            r.iniciarSemConta({QStringLiteral("--bandeja")});
            if (QTest::currentTestFailed())
                return;
            const qint64 pid = r.p.processId();
            // The page painted again where the chooser was.
            QTRY_VERIFY_WITH_TIMEOUT(CapturaX11::capturar({selecao}).value(0) == plano, prazo);
            tecla(QStringLiteral("super+shift+x"));
            QTRY_COMPARE_WITH_TIMEOUT(janelasDe(pid).size(), 2, prazo);
            arrastar(selecao);
            // The selection shows the page undimmed before any key: a slow program may still be taking the drag.
            const QRect meio(selecao.center() - QPoint(100, 0), QSize(200, 1));
            QTRY_VERIFY_WITH_TIMEOUT(
                CapturaX11::capturar({meio}).value(0) == plano.copy(meio.translated(-selecao.topLeft())), prazo);
            if (embaralha) {
                // The padlock chooses the tool and opens the password panel; Escape closes the panel.
                QProcess::execute(QStringLiteral("xdotool"), {"mousemove", QString::number(padlock.x()),
                                                              QString::number(padlock.y()), "click", "1"});
                QTRY_COMPARE_WITH_TIMEOUT(janelasDe(pid).size(), 3, prazo);
                tecla(QStringLiteral("Escape"));
                QTRY_COMPARE_WITH_TIMEOUT(janelasDe(pid).size(), 2, prazo);
                arrastar(regiao);
                QTRY_VERIFY_WITH_TIMEOUT(threadsProprias(pid) > 1, prazo); // the reading has begun
            }
            if (!fim.isEmpty())
                tecla(fim);
            if (janelas >= 0) // the save dialog, or the chooser the upload opens
                QTRY_COMPARE_WITH_TIMEOUT(janelasDe(pid).size(), janelas, prazo);
            if (menu) {
                // A second capture over the chooser, its selection, a right click: the editor's menu.
                const QImage comEscolha = CapturaX11::capturar({meio}).value(0);
                tecla(QStringLiteral("super+shift+x"));
                QTRY_COMPARE_WITH_TIMEOUT(janelasDe(pid).size(), janelas + 2, prazo);
                arrastar(selecao);
                QTRY_VERIFY_WITH_TIMEOUT(CapturaX11::capturar({meio}).value(0) == comEscolha, prazo);
                QProcess::execute(QStringLiteral("xdotool"),
                                  {"mousemove", QString::number(selecao.center().x()),
                                   QString::number(selecao.center().y()), "click", "3"});
                bool aberto = false; // the menu: an override-redirect window of the program
                QTRY_VERIFY_WITH_TIMEOUT((janelasDe(pid, &aberto), aberto), prazo);
            }
            QTest::qWait(espera);
            QElapsedTimer relogio;
            relogio.start();
            r.encerrarComo(como);
            qInfo("espera %d ms: saiu em %lld ms", espera, relogio.elapsed());
            if (QTest::currentTestFailed())
                return;
            if (fim.isEmpty()) {
                QCOMPARE(prints(), QStringList{}); // a capture not finished is dropped
                continue;
            }
            QCOMPARE(prints().size(), 1);
            const QImage print(QDir(Guarda::pastaPrints()).filePath(prints().first()));
            QCOMPARE(print.size(), selecao.size());
            if (embaralha)
                QVERIFY(nadaSimples(print, plano, pagina.linhas(selecao.topLeft()), regiao.translated(-selecao.topLeft())));
            else
                QVERIFY(mesmosPixels(print, plano));
        }
    }

    // A config.txt that is not a regular file within the bound: the program starts on the defaults
    // (the default shortcut held), ends through its own quit and leaves the path as it was.
    void configNaoRegular_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link para /dev/zero") << "zero";
        QTest::newRow("acima do limite") << "acima";
    }
    void configNaoRegular()
    {
        QFETCH(QString, caso);
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                               + QStringLiteral("/Retratito/config.txt");
        QVERIFY(QDir().mkpath(QFileInfo(config).path()));
        QFile::remove(config);
        auto tirar = qScopeGuard([&] { QFile::remove(config); });
        // Read, this would take Print Screen away.
        QByteArray grande = "atalho2=nenhum\n";
        grande += QByteArray(Guarda::limiteConfig - grande.size(), '#') + '\n';
        naoRegular(config, caso, grande);
        if (QTest::currentTestFailed())
            return;

        Programa r;
        r.iniciarSemConta({QStringLiteral("--bandeja")});
        if (QTest::currentTestFailed())
            return;
        r.encerrar();
        if (QTest::currentTestFailed())
            return;
        comoEstava(config, caso, grande);
    }

    // The same for the login item's entry, which an installed copy reads at every start: the program
    // starts, ends on its signal and leaves the path as it was; the "iniciar" key goes back to none.
    void autostartNaoRegular_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link para /dev/zero") << "zero";
        QTest::newRow("acima do limite") << "acima";
    }
    void autostartNaoRegular()
    {
        QFETCH(QString, caso);
        const QString entrada = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                + QStringLiteral("/autostart/app.retratito.Retratito.desktop");
        // A copy outside the build folder counts as installed.
        QTemporaryDir dir;
        const QString exe = dir.filePath(QStringLiteral("retratito"));
        QVERIFY(QFile::copy(QStringLiteral(RETRATITO_EXE), exe));
        QVERIFY(QDir().mkpath(QFileInfo(entrada).path()));
        QFile::remove(entrada);
        auto tirar = qScopeGuard([&] { QFile::remove(entrada); });
        QByteArray grande = "[Desktop Entry]\nType=Application\nName=Outro\nExec=/opt/outro\n";
        grande += QByteArray(Guarda::limiteConfig + 1 - grande.size(), '#');
        naoRegular(entrada, caso, grande);
        if (QTest::currentTestFailed())
            return;

        Programa r;
        r.iniciarSemConta({QStringLiteral("--bandeja")}, exe);
        if (QTest::currentTestFailed())
            return;
        r.encerrar();
        if (QTest::currentTestFailed())
            return;
        comoEstava(entrada, caso, grande);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!Guarda::config().contains(QStringLiteral("iniciar")));
    }

    void inicioQuieto_data()
    {
        QTest::addColumn<bool>("bandeja");
        QTest::newRow("normal mostra o aviso") << false;
        QTest::newRow("--bandeja nao mostra") << true;
    }
    void inicioQuieto()
    {
        QFETCH(bool, bandeja);
        QCoro::waitFor(Guarda::salvar(Sessao(QStringLiteral("token-guardado"), true)));
        Programa r;
        // The stored account is renewed at launch: through a proxy that is not there, so the renewal fails
        // on this machine (the account stays offline) and nothing leaves it.
        QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
        amb.insert(QStringLiteral("https_proxy"), QStringLiteral("http://127.0.0.1:9"));
        amb.insert(QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:9"));
        amb.remove(QStringLiteral("no_proxy"));
        r.p.setProcessEnvironment(amb);
        r.iniciar(bandeja ? QStringList{QStringLiteral("--bandeja")} : QStringList{});
        // The stored account is read asynchronously; the toast is our only override-redirect window.
        auto avisoNaTela = [&] {
            bool sobreposta = false;
            janelasDe(r.p.processId(), &sobreposta);
            return sobreposta;
        };
        if (bandeja) {
            QTest::qWait(2500);
            QVERIFY(!avisoNaTela());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(avisoNaTela(), 15000);
        }
        QCoro::waitFor(Guarda::apagarSessao());
    }
};

QTEST_MAIN(TstPrograma)
#include "tst_programa.moc"
