// The whole update as a user meets it: an installed copy in a temporary folder, a newer signed release on
// the stand-in's site, "Procurar atualização" chosen in the tray menu; the copy swaps its folder, quits and
// comes back from the same place, now the new version, and its launch consumes "atualizou".
#include "nucleo/Guarda.h"
#include "tests/apoio/X11.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstdlib>
#include <memory>

namespace {
QByteArray ler(const QString& caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool gravar(const QString& caminho, const QByteArray& dados)
{
    QFile f(caminho);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(dados) == dados.size();
}

bool copiarExe(const QString& de, const QString& para)
{
    return QFile::copy(de, para)
           && QFile(para).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                         | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

// An application folder holding the test executable and an info file of that version.
bool montar(const QString& pasta, const QString& versao)
{
    return QDir().mkpath(pasta + QStringLiteral("/bin"))
           && copiarExe(QStringLiteral(RETRATITO_EXE_CHAVE), pasta + QStringLiteral("/bin/retratito"))
           && gravar(pasta + QStringLiteral("/retratito.info"), "id=app.retratito.Retratito\nversao=" + versao.toUtf8() + '\n');
}

QString saidaDe(const QString& programa, const QStringList& args)
{
    QProcess p;
    p.start(programa, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The process `pid` is alive and runs `exe` (after a swap the old copy runs a file that is gone).
bool roda(qint64 pid, const QString& exe)
{
    const QString proc = QStringLiteral("/proc/") + QString::number(pid);
    const QByteArray stat = ler(proc + QStringLiteral("/stat"));
    return !stat.isEmpty() && stat.mid(stat.lastIndexOf(')') + 2, 1) != "Z"
           && QFile::symLinkTarget(proc + QStringLiteral("/exe")) == exe;
}

// The copy that runs `exe` and shows a window, found through its windows (it is no child of the test).
qint64 copiaComJanela(const QString& exe)
{
    const QString ids = saidaDe(QStringLiteral("xdotool"), {"search", "--class", "retratito"});
    for (const QString& id : ids.split(u'\n', Qt::SkipEmptyParts)) {
        const qint64 pid = saidaDe(QStringLiteral("xdotool"), {"getwindowpid", id}).trimmed().toLongLong();
        if (pid > 0 && roda(pid, exe))
            return pid;
    }
    return 0;
}

// The program's icon docked in the tray: its 22 × 22 window.
QRect iconeNaBandeja(qint64 pid)
{
    return X11Teste::iconeNaBandeja({QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)});
}

bool sobrepostaDe(qint64 pid)
{
    bool sobreposta = false;
    X11Teste::janelasDe(pid, &sobreposta);
    return sobreposta;
}

// A window of the test's own that holds the keyboard focus. A menu takes the keyboard a moment after it
// shows, by a grab or by taking the focus; the server tells the focused window either way (focus out, mode
// Grab or Normal), and when a grab ends (focus in, mode Ungrab). On a connection of its own, so Qt never
// reads these events.
class FocoDoTeste {
public:
    FocoDoTeste()
    {
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c))
            return;
        xcb_screen_t* tela = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        janela = xcb_generate_id(c);
        // Override-redirect: the window manager leaves it, and its focus, alone.
        const quint32 valores[] = {1, XCB_EVENT_MASK_FOCUS_CHANGE};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, janela, tela->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, valores);
        xcb_map_window(c, janela);
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, janela, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
    ~FocoDoTeste() { xcb_disconnect(c); }
    FocoDoTeste(const FocoDoTeste&) = delete;
    FocoDoTeste& operator=(const FocoDoTeste&) = delete;

    // What the server has said so far.
    void ler()
    {
        if (xcb_connection_has_error(c))
            return;
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const int tipo = e->response_type & 0x7f;
            if (tipo == XCB_FOCUS_IN || tipo == XCB_FOCUS_OUT) {
                const auto* f = reinterpret_cast<const xcb_focus_in_event_t*>(e);
                if (f->mode == XCB_NOTIFY_MODE_NORMAL)
                    focada = tipo == XCB_FOCUS_IN;
                else if (f->mode == XCB_NOTIFY_MODE_GRAB)
                    tomado = tipo == XCB_FOCUS_OUT;
                else if (f->mode == XCB_NOTIFY_MODE_UNGRAB)
                    tomado = false;
            }
            std::free(e);
        }
    }
    bool focadaAgora()
    {
        ler();
        return focada;
    }
    // Keys typed now would not come here: another window holds the keyboard, by a grab or by the focus.
    bool teclasVaoParaOutra()
    {
        ler();
        return tomado || !focada;
    }

private:
    xcb_connection_t* c = nullptr;
    xcb_window_t janela = 0;
    bool focada = false;
    bool tomado = false;
};
} // namespace

class TstBandeja : public QObject {
    Q_OBJECT
    QProcess bandeja;
    QNetworkAccessManager rede;

    void servir(const QString& caminho, const QByteArray& corpo)
    {
        QNetworkRequest r(QUrl(qEnvironmentVariable("RETRATITO_NUVEM_CONTROLE") + QStringLiteral("/site/arquivo")));
        r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QJsonObject o{{"caminho", caminho}, {"corpo64", QString::fromLatin1(corpo.toBase64())}};
        QNetworkReply* resp = rede.post(r, QJsonDocument(o).toJson());
        QVERIFY(QTest::qWaitFor([&] { return resp->isFinished(); }, 60000));
        QCOMPARE(resp->error(), QNetworkReply::NoError);
        resp->deleteLater();
    }

    // How many times the site was asked for `alvo` with GET so far (the stand-in's record).
    int pedidosAoSite(const QString& alvo)
    {
        QNetworkReply* resp =
            rede.get(QNetworkRequest(QUrl(qEnvironmentVariable("RETRATITO_NUVEM_CONTROLE") + QStringLiteral("/registro"))));
        // Not deleteLater: waiting sends deferred deletes.
        const std::unique_ptr<QNetworkReply> dono(resp);
        if (!QTest::qWaitFor([&] { return resp->isFinished(); }, 60000))
            return -1;
        int n = 0;
        for (const QJsonValue v : QJsonDocument::fromJson(resp->readAll()).array())
            n += v[QStringLiteral("servico")] == QStringLiteral("site") && v[QStringLiteral("metodo")] == QStringLiteral("GET")
                 && v[QStringLiteral("alvo")] == alvo;
        return n;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("RETRATITO_SITE"), "sem RETRATITO_SITE: rode com ambiente.sh --nuvem-site");
        bandeja.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                                                 "100", "--height", "24", "--transparent", "false"});
        QVERIFY(bandeja.waitForStarted());
    }
    void cleanupTestCase()
    {
        bandeja.terminate();
        bandeja.waitForFinished();
    }

    void atualizaPeloMenu()
    {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("apps/Retratito"));
        const QString tmp = dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(tmp));
        QVERIFY(montar(p, QStringLiteral("1.0.0")));
        QVERIFY(montar(dir.filePath(QStringLiteral("lanc/Retratito")), QStringLiteral("1.1.0")));

        // Packed and signed by the release step, served where its notice says.
        const QString saida = dir.filePath(QStringLiteral("saida"));
        QProcess publicar;
        publicar.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        publicar.start(QStringLiteral("sh"),
                       {QStringLiteral(RETRATITO_PUBLICAR), QStringLiteral("--pasta"), dir.filePath(QStringLiteral("lanc/Retratito")),
                        QStringLiteral("--chave"), QStringLiteral(RETRATITO_CHAVE_TESTE), QStringLiteral("--url-base"),
                        qEnvironmentVariable("RETRATITO_SITE") + QStringLiteral("/retratito/baixar"), QStringLiteral("--arq"),
                        QSysInfo::buildCpuArchitecture(), QStringLiteral("--assinar"), QStringLiteral(RETRATITO_ASSINAR), saida});
        QVERIFY(publicar.waitForFinished(120000));
        QCOMPARE(publicar.exitCode(), 0);
        const QString tar = QString::fromUtf8(publicar.readAllStandardOutput().trimmed());
        servir(QStringLiteral("/retratito/baixar/") + QFileInfo(tar).fileName(), ler(tar));
        servir(QStringLiteral("/retratito/baixar/versao-linux.json"), ler(saida + QStringLiteral("/versao-linux.json")));
        if (QTest::currentTestFailed())
            return;

        // Only the menu may start this update: the check 30 s after the launch stays off.
        QCOMPARE(Guarda::config(Guarda::Mapa{{QStringLiteral("atualizar"), QStringLiteral("0")}}), std::nullopt);

        const QString exe = QFileInfo(p + QStringLiteral("/bin/retratito")).canonicalFilePath();
        QProcess primeiro;
        QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
        amb.insert(QStringLiteral("TMPDIR"), tmp);
        primeiro.setProcessEnvironment(amb);
        primeiro.setProcessChannelMode(QProcess::ForwardedChannels);
        primeiro.start(exe, {QStringLiteral("--bandeja")});
        QVERIFY(primeiro.waitForStarted());
        qint64 novo = 0;
        auto terminar = qScopeGuard([&] {
            if (primeiro.state() != QProcess::NotRunning) {
                primeiro.kill();
                primeiro.waitForFinished();
            }
            if (novo > 0) {
                ::kill(pid_t(novo), SIGTERM);
                (void)QTest::qWaitFor([&] { return !roda(novo, exe); }, 10000);
            }
        });

        // A first start without an account greets with the account chooser once the keyring has answered; come
        // later, it would take the keyboard from the menu. The window manager gives it the focus.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return X11Teste::janelasDe(primeiro.processId())
                             .contains(X11Teste::cardinal(X11Teste::raiz(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW));
                     },
                     60000),
                 "a escolha de conta da primeira abertura não apareceu");
        FocoDoTeste foco;
        QVERIFY2(QTest::qWaitFor([&] { return foco.focadaAgora(); }, 60000), "a janela do teste não recebeu o foco");

        // Right click on its icon, then the third item from the bottom, as the keyboard reaches it. A click in the
        // program's first moments can go unanswered: like a person, look again and click again.
        bool menu = false;
        for (int vez = 0; vez < 12 && !menu; ++vez) {
            QRect icone;
            QVERIFY2(QTest::qWaitFor([&] { return !(icone = iconeNaBandeja(primeiro.processId())).isNull(); }, 60000),
                     "o ícone não apareceu na bandeja");
            X11Teste::xdotool({QStringLiteral("mousemove"), QString::number(icone.center().x()),
                               QString::number(icone.center().y()), QStringLiteral("click"), QStringLiteral("3")});
            menu = QTest::qWaitFor([&] { return sobrepostaDe(primeiro.processId()); }, 5000);
        }
        QVERIFY2(menu, "o menu não abriu");
        // Keys typed before the menu holds the keyboard go elsewhere, and the entry reached is another.
        QVERIFY2(QTest::qWaitFor([&] { return foco.teclasVaoParaOutra(); }, 60000), "o menu abriu mas não tomou o teclado");
        const QString aviso = QStringLiteral("/retratito/baixar/versao-linux.json");
        const int antes = pedidosAoSite(aviso);
        QVERIFY(antes >= 0);
        X11Teste::xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"),
                           QStringLiteral("Return")});
        QVERIFY2(QTest::qWaitFor([&] { return pedidosAoSite(aviso) > antes; }, 60000),
                 "a escolha no menu não começou a atualização: ninguém pediu o aviso de versão");

        // It quits by itself once the new folder is in place, and the shell it left starts the new copy.
        QVERIFY2(QTest::qWaitFor([&] { return primeiro.state() == QProcess::NotRunning; }, 120000), "o app não fechou sozinho");
        QCOMPARE(primeiro.exitStatus(), QProcess::NormalExit);
        QCOMPARE(primeiro.exitCode(), 0);
        QCOMPARE(ler(p + QStringLiteral("/retratito.info")), QByteArray("id=app.retratito.Retratito\nversao=1.1.0\n"));
        QVERIFY2(QTest::qWaitFor([&] { return (novo = copiaComJanela(exe)) > 0; }, 60000), "a cópia nova não abriu");
        // Its launch shows the update toast, the only one a launch without an account shows, and drops the key.
        QVERIFY2(QTest::qWaitFor([&] { return sobrepostaDe(novo); }, 30000), "a cópia nova não mostrou o aviso");
        QVERIFY(!Guarda::config().contains(QStringLiteral("atualizou")));
        QCOMPARE(QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QDir(dir.filePath(QStringLiteral("apps"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Retratito")});
    }
};

QTEST_MAIN(TstBandeja)
#include "tst_bandeja.moc"
