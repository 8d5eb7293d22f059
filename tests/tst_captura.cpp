#include "app/App.h"
#include "editor/Captura.h"
#include "nucleo/Tela.h"
#include "platform/CapturaX11.h"
#include "tests/apoio/X11.h"
#include "tests/app/apoio.h"

#include <QCoroTimer>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <QtTest>

#include <xcb/record.h>
#include <xcb/res.h>

#include <atomic>
#include <thread>

#include <unistd.h>

namespace {
// A window painted with four known colour blocks, so grabbed pixels can be checked.
class Padrao : public QWidget {
public:
    explicit Padrao(QScreen* tela, QColor cor = QColor(250, 250, 10)) : quarta(cor)
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setScreen(tela);
        setGeometry(QRect(tela->geometry().topLeft() + QPoint(100, 50), QSize(200, 100)));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(0, 0, 100, 50, QColor(255, 0, 0));
        p.fillRect(100, 0, 100, 50, QColor(0, 255, 0));
        p.fillRect(0, 50, 100, 50, QColor(0, 0, 255));
        p.fillRect(100, 50, 100, 50, quarta);
        pintado = true;
    }
    // Paints the fourth block in `cor` and waits until the server shows it.
    void mudar(QColor cor)
    {
        quarta = cor;
        pintado = false;
        repaint();
        QTRY_VERIFY(pintado);
        QTest::qWait(100);
    }
    QColor quarta;
    bool pintado = false;
};

QList<FotoTela> fotografar(bool pixelsDepois = false)
{
    return QCoro::waitFor(Tela::capturar(pixelsDepois ? std::optional<int>(130) : std::nullopt));
}

// Brings in the pixels of photos taken with `pixelsDepois`.
void completar(const QList<FotoTela>& fotos)
{
    QList<QImage> imagens;
    for (const FotoTela& f : fotos)
        imagens.append(f.imagem);
    CapturaX11::completar(imagens);
}

QColor quartaCor(const FotoTela& f)
{
    return QColor(f.imagem.pixel(int(290 * f.escala), int(140 * f.escala)));
}

void conferirPadrao(const FotoTela& f)
{
    const qreal s = f.escala;
    auto px = [&](int x, int y) { return QColor(f.imagem.pixel(int((100 + x) * s), int((50 + y) * s))); };
    QCOMPARE(px(10, 10), QColor(255, 0, 0));
    QCOMPARE(px(190, 10), QColor(0, 255, 0));
    QCOMPARE(px(10, 90), QColor(0, 0, 255));
    QCOMPARE(px(190, 90), QColor(250, 250, 10));
    QCOMPARE(QColor(f.imagem.pixel(int(99 * s), int(49 * s))), QColor(Qt::black)); // root window outside
}

// What this process holds: its shared memory segments, and its pixmaps in the server over all its
// connections (X-Resource).
struct Posses {
    int segmentos = -1, pixmaps = -1;
    bool operator==(const Posses&) const = default;
};

char* toString(const Posses& p)
{
    return QTest::toString(QStringLiteral("%1 segmentos, %2 pixmaps").arg(p.segmentos).arg(p.pixmaps));
}

// The server's clients (their resource bases) that this process opened.
QList<quint32> clientesDesteProcesso()
{
    QList<quint32> clientes;
    xcb_connection_t* c = X11Teste::conexao();
    // Every client, asked by its process id: the question is the client-and-mask pair an answer starts with.
    xcb_res_client_id_value_t pergunta{};
    auto& [todos, semTamanho] = pergunta;
    todos.client = 0;
    todos.mask = XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID;
    xcb_res_query_client_ids_reply_t* ids =
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &todos), nullptr);
    if (!ids)
        return clientes;
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids); it.rem; xcb_res_client_id_value_next(&it)) {
        const auto& [quem, tamanho] = *it.data;
        if (xcb_res_client_id_value_value_length(it.data) == 1
            && qint64(*xcb_res_client_id_value_value(it.data)) == getpid())
            clientes.append(quem.client);
    }
    std::free(ids);
    return clientes;
}

Posses posses()
{
    Posses p;
    QFile shm(QStringLiteral("/proc/sysvipc/shm"));
    if (shm.open(QIODevice::ReadOnly)) {
        p.segmentos = 0;
        shm.readLine(); // the header
        // key shmid perms size cpid …: segments we made, the ones marked for removal still attached too.
        while (!shm.atEnd())
            if (shm.readLine().simplified().split(' ').value(4).toLongLong() == getpid())
                ++p.segmentos;
    }
    const QList<quint32> clientes = clientesDesteProcesso();
    if (clientes.isEmpty())
        return p; // no X-Resource
    xcb_connection_t* c = X11Teste::conexao();
    p.pixmaps = 0;
    for (quint32 cliente : clientes) {
        xcb_res_query_client_resources_reply_t* r =
            xcb_res_query_client_resources_reply(c, xcb_res_query_client_resources(c, cliente), nullptr);
        if (!r)
            continue;
        for (auto t = xcb_res_query_client_resources_types_iterator(r); t.rem; xcb_res_type_next(&t))
            if (t.data->resource_type == XCB_ATOM_PIXMAP)
                p.pixmaps += int(t.data->count);
        std::free(r);
    }
    return p;
}

void mostrar(Padrao& w)
{
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY(w.pintado);
    QTest::qWait(100); // let the server finish the copy to the screen
}
} // namespace

class TstCaptura : public QObject {
    Q_OBJECT
private slots:
    void umaTelaEscala2()
    {
        QCOMPARE(QGuiApplication::screens().size(), 1);
        Padrao w(QGuiApplication::primaryScreen());
        mostrar(w);
        const QList<FotoTela> fotos = fotografar();
        QCOMPARE(fotos.size(), 1);
        QCOMPARE(fotos[0].escala, 2.0);
        QCOMPARE(fotos[0].imagem.size(), QSize(2880, 1800));
        QCOMPARE(fotos[0].tela.data(), QGuiApplication::primaryScreen());
        conferirPadrao(fotos[0]);
    }

    void duasTelas()
    {
        const QList<QScreen*> telas = QGuiApplication::screens();
        QCOMPARE(telas.size(), 2);
        Padrao w(telas[1]);
        mostrar(w);
        const QList<FotoTela> fotos = fotografar();
        QCOMPARE(fotos.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(fotos[i].tela.data(), telas[i]);
            QCOMPARE(fotos[i].imagem.size(), QSize(1280, 1440));
        }
        conferirPadrao(fotos[1]);
        // The first screen's photo does not hold the window.
        QCOMPARE(QColor(fotos[0].imagem.pixel(110, 60)), QColor(Qt::black));
    }

    // Each capture gets the screen as it is now, a photo still held keeps its pixels, and each screen gets its
    // own; a frozen screen's pixels, brought in later, are the screen as it was when it froze.
    void capturasSeguidas_data()
    {
        QTest::addColumn<bool>("socket");
        QTest::addColumn<bool>("depois");
        QTest::newRow("memória compartilhada") << false << false;
        QTest::newRow("socket") << true << false;
        QTest::newRow("congelada, pixels depois") << false << true;
    }
    void capturasSeguidas()
    {
        QFETCH(bool, socket);
        QFETCH(bool, depois);
        if (socket)
            qputenv("RETRATITO_SEM_SHM", "1");
        else
            qunsetenv("RETRATITO_SEM_SHM");
        const QList<QScreen*> telas = QGuiApplication::screens();
        QCOMPARE(telas.size(), 2);
        Padrao a(telas[0], QColor(200, 30, 30)), b(telas[1], QColor(30, 30, 200));
        mostrar(a);
        mostrar(b);
        const Posses antes = posses();
        QVERIFY(antes.segmentos >= 0 && antes.pixmaps >= 0);
        for (int volta = 0; volta < 3; ++volta) {
            const QColor antesA = a.quarta, antesB = b.quarta;
            const QList<FotoTela> primeiras = fotografar(depois);
            QCOMPARE(primeiras.size(), 2);
            a.mudar(QColor(10 + 60 * volta, 220, 40));
            b.mudar(QColor(250, 120, 10 + 60 * volta));
            completar(primeiras);
            QCOMPARE(quartaCor(primeiras[0]), antesA);
            QCOMPARE(quartaCor(primeiras[1]), antesB);
            // Taken while the first photos are still held.
            const QList<FotoTela> segundas = fotografar(depois);
            QCOMPARE(segundas.size(), 2);
            const QColor agoraA = a.quarta, agoraB = b.quarta;
            a.mudar(QColor(90, 90, 10 + 70 * volta));
            b.mudar(QColor(10 + 70 * volta, 160, 160));
            completar(segundas);
            QCOMPARE(quartaCor(segundas[0]), agoraA);
            QCOMPARE(quartaCor(segundas[1]), agoraB);
            for (const FotoTela& f : segundas) {
                QCOMPARE(QColor(f.imagem.pixel(110, 60)), QColor(255, 0, 0));
                QCOMPARE(QColor(f.imagem.pixel(99, 49)), QColor(Qt::black));
            }
            QCOMPARE(quartaCor(primeiras[0]), antesA);
            QCOMPARE(quartaCor(primeiras[1]), antesB);
        }
        // Every photo dropped: its memory and the server's copies are gone (the server frees them in turn).
        QTRY_COMPARE(posses(), antes);
        qunsetenv("RETRATITO_SEM_SHM");
    }

    // The capture's copies in the server ask for no exposure events: its connection reads events only while
    // a window is awaited, so they would pile up there capture after capture.
    void semEventosDeExposicao()
    {
        qunsetenv("RETRATITO_SEM_SHM");
        completar(fotografar(true));
        // The capture's connection: the one of this process that is not Qt's.
        xcb_connection_t* c = X11Teste::conexao();
        QList<quint32> captura = clientesDesteProcesso();
        captura.removeAll(xcb_get_setup(c)->resource_id_base);
        QCOMPARE(captura.size(), 1);
        // The server's record of the exposure events it sends there, streamed on a connection of its own.
        const xcb_record_context_t contexto = xcb_generate_id(c);
        xcb_record_range_t faixa{};
        faixa.delivered_events = {XCB_GRAPHICS_EXPOSURE, XCB_NO_EXPOSURE};
        const uint32_t quem = captura[0]; // a client to record, by its resource base
        xcb_generic_error_t* e =
            xcb_request_check(c, xcb_record_create_context_checked(c, contexto, 0, 1, 1, &quem, &faixa));
        QVERIFY(!e);
        xcb_connection_t* gravacao = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(gravacao));
        enum { doServidor = 0, comeco = 4, fim = 5 }; // the protocol's categories of recorded data
        std::atomic<bool> gravando = false;
        std::atomic<int> eventos = 0;
        std::thread leitor([&] {
            const xcb_record_enable_context_cookie_t pedido = xcb_record_enable_context(gravacao, contexto);
            while (xcb_record_enable_context_reply_t* r = xcb_record_enable_context_reply(gravacao, pedido, nullptr)) {
                const int categoria = r->category;
                if (categoria == comeco)
                    gravando = true;
                else if (categoria == doServidor)
                    eventos += xcb_record_enable_context_data_length(r) / 32;
                std::free(r);
                if (categoria == fim)
                    break;
            }
        });
        QTRY_VERIFY(gravando);
        for (int volta = 0; volta < 3; ++volta)
            completar(fotografar(true));
        xcb_record_disable_context(c, contexto);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        leitor.join();
        xcb_record_free_context(c, contexto);
        xcb_disconnect(gravacao);
        QCOMPARE(int(eventos), 0);
    }

    // A frozen screen whose pixels the server refuses to give, from the first band or from one in the
    // middle of the second screen, or whose connection the server cut, fails the capture as a refused grab
    // does: the call throws, and the shell ends the capture with its alert and no editor.
    void completarRecusado_data()
    {
        QTest::addColumn<int>("tela");
        QTest::addColumn<int>("linha"); // the band whose read fails
        QTest::addColumn<bool>("cortada"); // the connection is cut there, or else the frozen copy freed
        QTest::addColumn<QString>("erro");
        const QString recusa = QStringLiteral("o servidor X recusou a captura (erro %1)").arg(XCB_DRAWABLE);
        QTest::newRow("primeira banda") << 0 << 0 << false << recusa;
        QTest::newRow("banda do meio, segunda tela") << 1 << 96 * 7 << false << recusa;
        QTest::newRow("conexão cortada") << 0 << 96 * 3 << true << QStringLiteral("sem conexão com o servidor X");
    }
    void completarRecusado()
    {
        QFETCH(int, tela);
        QFETCH(int, linha);
        QFETCH(bool, cortada);
        QFETCH(QString, erro);
        qunsetenv("RETRATITO_SEM_SHM");
        const QList<QScreen*> telas = QGuiApplication::screens();
        QCOMPARE(telas.size(), 2);
        Padrao a(telas[0]), b(telas[1]);
        mostrar(a);
        mostrar(b);
        const Posses antes = posses();
        // Another client frees the frozen copy under the band (the server then refuses that read), or
        // has the server drop the capture's connection.
        QList<quint32> vistas;
        int recusas = 0;
        CapturaX11::antesDaBanda = [&](quint32 pixmap, int y) {
            if (!vistas.contains(pixmap))
                vistas.append(pixmap);
            if (vistas.indexOf(pixmap) != tela || y != linha)
                return;
            xcb_connection_t* c = X11Teste::conexao();
            if (cortada)
                xcb_kill_client(c, pixmap); // the client that owns it
            else
                xcb_free_pixmap(c, pixmap);
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            ++recusas;
        };
        auto semSeam = qScopeGuard([] { CapturaX11::antesDaBanda = nullptr; });

        {
            const QList<FotoTela> fotos = fotografar(true);
            QCOMPARE(fotos.size(), 2);
            try {
                completar(fotos);
                QFAIL("a leitura recusada passou");
            } catch (const CapturaX11::Falha& f) {
                QCOMPARE(QString::fromUtf8(f.what()), erro);
            }
            QCOMPARE(recusas, 1);
            // Nothing is left to come: a second call has nothing to read.
            completar(fotos);
        }

        vistas.clear();
        {
            RespondeAlertas alertas;
            App app;
            app.capturar(0);
            QTRY_COMPARE(alertas.visto.vezes, 1);
            QCOMPARE(recusas, 2);
            QCOMPARE(alertas.visto.titulo, QStringLiteral("Algo deu errado na captura."));
            QCOMPARE(alertas.visto.detalhe, erro);
            QVERIFY(!app.capturando);
            QTRY_VERIFY(!app.controlador);
            for (QWidget* w : QApplication::topLevelWidgets())
                QVERIFY(!qobject_cast<JanelaCaptura*>(w) || !w->isVisible());
            // The next capture goes on as usual.
            CapturaX11::antesDaBanda = nullptr;
            const QList<FotoTela> fotos = fotografar(true);
            completar(fotos);
            conferirPadrao(fotos[1]);
        }
        QTRY_COMPARE(posses(), antes);
    }

    // The server shows a photo it was given as a window's background, dimmed, the moment the window maps:
    // each screen its own photo, and after the screen changed, the new one.
    void fundoDoServidor_data()
    {
        QTest::addColumn<bool>("depois");
        QTest::newRow("da memória compartilhada") << false;
        QTest::newRow("da tela congelada, pixels depois") << true;
    }
    void fundoDoServidor()
    {
        QFETCH(bool, depois);
        qunsetenv("RETRATITO_SEM_SHM");
        const QList<QScreen*> telas = QGuiApplication::screens();
        QCOMPARE(telas.size(), 2);
        Padrao a(telas[0], QColor(200, 30, 30)), b(telas[1], QColor(30, 30, 200));
        mostrar(a);
        mostrar(b);
        xcb_connection_t* c = X11Teste::conexao();
        auto sincronizar = [c] { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };
        for (int volta = 0; volta < 2; ++volta) {
            const QList<FotoTela> fotos = fotografar(depois);
            QCOMPARE(fotos.size(), 2);
            const QColor congeladaA = a.quarta, congeladaB = b.quarta;
            if (depois) {
                // The screen changes after it froze: what the windows show and the photos are the frozen one.
                a.mudar(QColor(60, 250 - 100 * volta, 250));
                b.mudar(QColor(250, 250, 60 + 100 * volta));
            }
            QList<xcb_window_t> janelas;
            for (int i = 0; i < 2; ++i) {
                const QRect r = Tela::areaEmPixels(telas[i]);
                const xcb_window_t w = xcb_generate_id(c);
                const quint32 valores[] = {XCB_BACK_PIXMAP_NONE, 1};
                xcb_create_window(c, XCB_COPY_FROM_PARENT, w, X11Teste::raiz(), qint16(r.x()), qint16(r.y()),
                                  quint16(r.width()), quint16(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                  XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, valores);
                sincronizar();
                QVERIFY(CapturaX11::fundoEscurecido(w, fotos[i].imagem, 130));
                janelas.append(w);
            }
            for (xcb_window_t w : janelas)
                xcb_map_window(c, w);
            sincronizar();
            completar(fotos);
            QCOMPARE(quartaCor(fotos[0]), congeladaA);
            QCOMPARE(quartaCor(fotos[1]), congeladaB);
            const QList<FotoTela> telaAgora = fotografar();
            for (int i = 0; i < 2; ++i) {
                QImage esperado = fotos[i].imagem.copy();
                QPainter(&esperado).fillRect(esperado.rect(), QColor(0, 0, 0, 130));
                const QImage& visto = telaAgora[i].imagem;
                QCOMPARE(visto.size(), esperado.size());
                // The server's dim and the view's are the same pixels, not just alike.
                int diferentes = 0;
                for (int y = 0; y < visto.height(); ++y) {
                    const QRgb* v = reinterpret_cast<const QRgb*>(visto.constScanLine(y));
                    const QRgb* e = reinterpret_cast<const QRgb*>(esperado.constScanLine(y));
                    for (int x = 0; x < visto.width(); ++x)
                        diferentes += (v[x] & 0xFFFFFF) != (e[x] & 0xFFFFFF);
                }
                QCOMPARE(diferentes, 0);
                QVERIFY(quartaCor(telaAgora[i]) != quartaCor(fotos[i]));
            }
            for (xcb_window_t w : janelas)
                xcb_destroy_window(c, w);
            sincronizar();
            a.mudar(QColor(20, 200 - 100 * volta, 90));
            b.mudar(QColor(240, 90, 60 + 100 * volta));
        }
        // A photo that came over the socket has no memory the server can read.
        qputenv("RETRATITO_SEM_SHM", "1");
        const QList<FotoTela> pelaRede = fotografar();
        qunsetenv("RETRATITO_SEM_SHM");
        QVERIFY(!CapturaX11::fundoEscurecido(X11Teste::raiz(), pelaRede[0].imagem, 130));
    }

    void sonda_data()
    {
        QTest::addColumn<QString>("caminho");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("ultima"); // prefix of the last line
        QTest::newRow("grava") << "shot.png" << 0 << "gravou ";
        QTest::newRow("pasta que nao existe") << "nao/existe/shot.png" << 1 << "FALHOU: ";
        // The write only fills a buffer; the full disk shows when it is emptied.
        QTest::newRow("disco cheio") << "/dev/full" << 1 << "FALHOU: ";
    }
    void sonda()
    {
        QFETCH(QString, caminho);
        QFETCH(int, status);
        QFETCH(QString, ultima);
        QTemporaryDir dir;
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(RETRATITO_EXE), {QStringLiteral("--teste-captura"), caminho});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), status);
        const QStringList linhas = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(linhas.size(), 3);
        QCOMPARE(linhas[0], QStringLiteral("permitido=true"));
        QCOMPARE(linhas[1], QStringLiteral("tela (0.0, 0.0, 1440.0, 900.0) escala 2.0 imagem 2880x1800 cor sRGB"));
        QVERIFY2(linhas[2].startsWith(ultima), qPrintable(linhas[2]));
        if (status != 0)
            return;
        const QFileInfo arq(dir.filePath(caminho));
        QCOMPARE(linhas[2], QStringLiteral("gravou %1 bytes").arg(arq.size()));
        QImage img(arq.filePath());
        QCOMPARE(img.size(), QSize(2880, 1800));
    }
};

QTEST_MAIN(TstCaptura)
#include "tst_captura.moc"
