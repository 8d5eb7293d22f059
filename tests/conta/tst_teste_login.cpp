// retratito --teste-login with RETRATITO_ABRIR=0, driven by a script in place of the browser.
#include "tcp.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QUrlQuery>
#include <csignal>
#include <unistd.h>

namespace {
// The program under test, its printed sign-in address and what it wrote after that.
struct Programa {
    QProcess p;
    QUrl url;
    quint16 porta = 0;
    QString estado;

    bool comecar()
    {
        QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
        amb.insert(QStringLiteral("RETRATITO_ABRIR"), QStringLiteral("0"));
        p.setProcessEnvironment(amb);
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(QStringLiteral(RETRATITO_EXE), {QStringLiteral("--teste-login")});
        if (!QTest::qWaitFor([&] { return p.canReadLine() || p.state() == QProcess::NotRunning; }, 20000))
            return false;
        const QByteArray l = p.readLine().trimmed();
        if (!l.startsWith("URL "))
            return false;
        url = QUrl(QString::fromUtf8(l.mid(4)));
        const QUrlQuery q(url);
        porta = quint16(q.queryItemValue(QStringLiteral("porta")).toUInt());
        estado = q.queryItemValue(QStringLiteral("estado"));
        return porta != 0 && estado.size() == 32;
    }
    bool terminou() { return QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000); }
    QByteArray resto() { return p.readAllStandardOutput(); }
};
} // namespace

class TstTesteLogin : public QObject {
    Q_OBJECT

private slots:
    // Someone calls back first and gets nothing: this user with a wrong state (a 400 page), or another
    // account that read the address from a command line, with the right state (closed unread, even
    // when it sent everything and closed before the program looked; the program is stopped meanwhile,
    // as a busy one would be late). The user's own callback then still signs in.
    void quemChamaPrimeiro_data()
    {
        QTest::addColumn<QString>("quem");
        QTest::newRow("estado errado") << "estado errado";
        QTest::newRow("outro usuário") << "outro";
        QTest::newRow("outro usuário que envia e fecha") << "outro que fecha";
    }
    void quemChamaPrimeiro()
    {
        QFETCH(QString, quem);
        if (quem != "estado errado" && ::geteuid() != 0)
            QSKIP("chamar de outro usuário pede root (setpriv troca de uid só como root)");
        Programa prog;
        QVERIFY2(prog.comecar(), prog.p.readAllStandardError().constData());
        QVERIFY(prog.url.toString().contains(QStringLiteral("/retratito/app?porta=")));

        const QByteArray chamada = "GET /conectar?estado=" + prog.estado.toLatin1() + "&token=AMf-do-outro HTTP/1.1\r\n\r\n";
        if (quem == "estado errado") {
            const Troca errada = trocar(prog.porta, "GET /conectar?estado=errado&token=AMf-x HTTP/1.1\r\n\r\n");
            QVERIFY(errada.resposta.startsWith("HTTP/1.1 400 Bad Request\r\n"));
        } else if (quem == "outro") {
            const TrocaDeFora outro = trocarDeFora(prog.porta, chamada, false, 65534);
            QVERIFY2(outro.fechou, outro.erro.constData());
            QCOMPARE(outro.resposta, QByteArray());
        } else {
            QCOMPARE(::kill(pid_t(prog.p.processId()), SIGSTOP), 0);
            const int saida = enviarEFechar(prog.porta, chamada, false, 65534);
            QCOMPARE(::kill(pid_t(prog.p.processId()), SIGCONT), 0);
            QCOMPARE(saida, 0);
        }
        QVERIFY(prog.p.state() == QProcess::Running);

        const Troca certa =
            trocar(prog.porta, "GET /conectar?estado=" + prog.estado.toLatin1() + "&token=AMf-12345 HTTP/1.1\r\n\r\n");
        QVERIFY(certa.resposta.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(prog.terminou());
        QCOMPARE(prog.resto(), QByteArray("TOKEN 9\n"));
        QCOMPARE(prog.p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(prog.p.exitCode(), 0);
    }

    // The stand-in's page, its form and its 302 to the listener, as a browser follows them.
    void pelaPaginaDoSite()
    {
        const QByteArray site = qgetenv("RETRATITO_SITE");
        QVERIFY2(!site.isEmpty(), "sem RETRATITO_SITE: rode com ambiente.sh --nuvem");
        Programa prog;
        QVERIFY2(prog.comecar(), prog.p.readAllStandardError().constData());
        QVERIFY(prog.url.toString().startsWith(QString::fromLatin1(site) + "/retratito/app?porta="));

        QNetworkAccessManager rede;
        auto buscar = [&](const QUrl& u) {
            QNetworkRequest r(u);
            r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
            QNetworkReply* resp = rede.get(r);
            (void)QTest::qWaitFor([&] { return resp->isFinished(); }, 20000);
            resp->deleteLater();
            return std::make_pair(resp->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), resp->readAll());
        };
        const auto [status, formulario] = buscar(prog.url);
        QCOMPARE(status, 200);
        QVERIFY(formulario.contains("action=\"/retratito/app/entrar\""));

        // What submitting the form asks for; the site answers 302 to the listener.
        QUrl envio(QString::fromLatin1(site) + "/retratito/app/entrar");
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("porta"), QString::number(prog.porta));
        q.addQueryItem(QStringLiteral("estado"), prog.estado);
        envio.setQuery(q);
        const auto [statusFinal, pagina] = buscar(envio);
        QCOMPARE(statusFinal, 200);
        QVERIFY(pagina.contains("Pronto!"));
        QVERIFY(prog.terminou());
        QCOMPARE(prog.resto(), QByteArray("TOKEN 64\n"));
        QCOMPARE(prog.p.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TstTesteLogin)
#include "tst_teste_login.moc"
