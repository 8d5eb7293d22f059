// The whole update as a user meets it: an installed copy in a temporary folder, a newer signed release on
// the stand-in's site, "Procurar atualização" chosen in the tray menu; the copy swaps its folder, quits and
// comes back from the same place, now the new version, and its launch consumes "atualizou".
#include "nucleo/Guarda.h"
#include "tests/apoio/X11.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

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
        X11Teste::xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"),
                           QStringLiteral("Return")});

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
