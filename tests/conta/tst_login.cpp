// The browser sign-in listener on the wire: what it accepts, what it answers, how it ends.
#include "cloud/Config.h"
#include "cloud/LoginNavegador.h"
#include "tcp.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
const QByteArray cabecaBoa = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 384\r\n"
                             "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n";
const QByteArray cabecaRuim = "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html; charset=utf-8\r\n"
                              "Content-Length: 228\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
                              "Connection: close\r\n\r\n";

// A clock the test moves: every scheduled deadline runs only when the test passes its time.
struct Relogio {
    std::chrono::milliseconds agora{0};
    QList<QPair<std::chrono::milliseconds, std::function<void()>>> pendentes;

    LoginNavegador::Agendador agendador()
    {
        return [this](std::chrono::milliseconds d, std::function<void()> f) { pendentes.append({agora + d, std::move(f)}); };
    }
    void avancar(std::chrono::milliseconds d)
    {
        agora += d;
        for (qsizetype i = 0; i < pendentes.size();) {
            if (pendentes[i].first <= agora) {
                auto f = pendentes.takeAt(i).second;
                f();
            } else {
                ++i;
            }
        }
    }
};

QByteArray chamada(const QByteArray& consulta)
{
    return "GET /conectar?" + consulta + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// One attempt under way, its result filled in when entrar() gives it.
struct Tentativa {
    Relogio relogio;
    LoginNavegador login;
    std::optional<std::optional<QString>> resultado;
    QSignalSpy paginas{&login, &LoginNavegador::pagina};

    Tentativa() { login.agendar = relogio.agendador(); }

    void comecar()
    {
        [](Tentativa* t) -> QCoro::Task<> { t->resultado = co_await t->login.entrar(); }(this);
    }
    bool escutando() { return QTest::qWaitFor([this] { return login.porta() != 0; }, 5000); }
    bool terminou() { return QTest::qWaitFor([this] { return resultado.has_value(); }, 5000); }
    QByteArray boa(const QByteArray& token = "tok") const { return chamada("estado=" + login.estado.toLatin1() + "&token=" + token); }
};

// The answer of a kernel that refuses the exact lookup: the TCP tables must tell.
LoginNavegador::Dono soNasTabelas(qintptr)
{
    return {std::nullopt, true};
}

// A descriptor closed with its scope.
struct Descritor {
    explicit Descritor(int d) : fd(d) {}
    ~Descritor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    const int fd;
};

// The port refuses new connections once the listener is gone.
bool recusa(quint16 porta)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, porta);
    (void)QTest::qWaitFor([&] { return s.state() == QAbstractSocket::ConnectedState || s.state() == QAbstractSocket::UnconnectedState; }, 5000);
    return s.state() == QAbstractSocket::UnconnectedState;
}
} // namespace

class TstLogin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qunsetenv("RETRATITO_ABRIR"); }

    void pagina()
    {
        Tentativa t;
        QCOMPARE(t.login.estado.size(), 32);
        for (QChar c : t.login.estado)
            QVERIFY(c.isLetterOrNumber() && c.unicode() < 128);
        t.comecar();
        QVERIFY(t.escutando());
        QCOMPARE(t.paginas.size(), 1);
        const QUrl u = t.paginas[0][0].toUrl();
        QCOMPARE(u.toString(QUrl::FullyEncoded),
                 Config::siteBase() + "/retratito/app?porta=" + QString::number(t.login.porta()) + "&estado=" + t.login.estado);
        QCOMPARE(LoginNavegador().estado == t.login.estado, false);
        t.login.cancelar();
        QVERIFY(t.terminou());
    }

    // A good callback: the exact 200 answer, then the token handed over and the listener gone.
    void chamadaBoa_data()
    {
        QTest::addColumn<QByteArray>("consulta"); // ESTADO stands for the attempt's state
        QTest::addColumn<QString>("token");
        QTest::newRow("estado e token") << QByteArray("estado=ESTADO&token=AMf-abc") << "AMf-abc";
        QTest::newRow("ordem inversa") << QByteArray("token=AMf-abc&estado=ESTADO") << "AMf-abc";
        QTest::newRow("entre outros pares") << QByteArray("a=1&&token=AMf-abc&solto&estado=ESTADO&z=") << "AMf-abc";
        QTest::newRow("o ultimo par vence") << QByteArray("estado=outro&token=x&estado=ESTADO&token=AMf-fim") << "AMf-fim";
        QTest::newRow("mais e %2B") << QByteArray("estado=ESTADO&token=a+b%2Bc") << "a b+c";
        QTest::newRow("utf-8 escapado") << QByteArray("estado=ESTADO&token=%C3%A9%3D%26") << "é=&";
        QTest::newRow("sem corpo de pedido") << QByteArray("estado=ESTADO&token=t") << "t";
    }
    void chamadaBoa()
    {
        QFETCH(QByteArray, consulta);
        QFETCH(QString, token);
        Tentativa t;
        t.comecar();
        QVERIFY(t.escutando());
        const quint16 porta = t.login.porta();
        consulta.replace("ESTADO", t.login.estado.toLatin1());
        const Troca r = trocar(porta, chamada(consulta));
        QVERIFY(r.fechou);
        QCOMPARE(r.resposta.left(cabecaBoa.size()), cabecaBoa);
        const QByteArray corpo = r.resposta.mid(cabecaBoa.size());
        QCOMPARE(corpo.size(), 384);
        QVERIFY(corpo.startsWith("<!doctype html><html lang=\"pt-BR\">"));
        QVERIFY(corpo.contains("Pronto!"));
        QVERIFY(corpo.endsWith("</div>"));
        QVERIFY(t.terminou());
        QCOMPARE(*t.resultado, std::optional<QString>(token));
        QCOMPARE(t.login.porta(), quint16(0));
        QVERIFY(recusa(porta));
    }

    // The exact request line, with extra spaces, in any case the whole head.
    void espacosExtras()
    {
        Tentativa t;
        t.comecar();
        QVERIFY(t.escutando());
        const Troca r = trocar(t.login.porta(), "  GET    /conectar?estado=" + t.login.estado.toLatin1() + "&token=k   HTTP/1.1  \r\n\r\n");
        QVERIFY(r.resposta.startsWith(cabecaBoa));
        QVERIFY(t.terminou());
        QCOMPARE(*t.resultado, std::optional<QString>(QStringLiteral("k")));
    }

    // Refused requests: 400 with the failure page, the attempt still waits and a good callback on a
    // new connection still wins.
    void chamadaRuim_data()
    {
        QTest::addColumn<QByteArray>("pedido");
        const QByteArray fim = " HTTP/1.1\r\n\r\n";
        QTest::newRow("POST") << "POST /conectar?estado=ESTADO&token=t" + fim;
        QTest::newRow("get minusculo") << "get /conectar?estado=ESTADO&token=t" + fim;
        QTest::newRow("sem interrogacao") << "GET /conectar" + fim;
        QTest::newRow("outro caminho") << "GET /outro?estado=ESTADO&token=t" + fim;
        QTest::newRow("uma palavra") << QByteArray("GET\r\n\r\n");
        QTest::newRow("linha vazia") << QByteArray("\r\n\r\n");
        QTest::newRow("estado errado") << "GET /conectar?estado=errado&token=t" + fim;
        QTest::newRow("estado com outra caixa") << "GET /conectar?estado=ESTADOx&token=t" + fim;
        QTest::newRow("sem estado") << "GET /conectar?token=t" + fim;
        QTest::newRow("nome escapado nao conta") << "GET /conectar?%65stado=ESTADO&token=t" + fim;
        QTest::newRow("token vazio") << "GET /conectar?estado=ESTADO&token=" + fim;
        QTest::newRow("sem token") << "GET /conectar?estado=ESTADO&tokem=t" + fim;
        QTest::newRow("token so com =") << "GET /conectar?estado=ESTADO&token" + fim;
        QTest::newRow("escape quebrado") << "GET /conectar?estado=ESTADO&token=ab%zz" + fim;
        QTest::newRow("escape cortado") << "GET /conectar?estado=ESTADO&token=ab%2" + fim;
        QTest::newRow("escape quebrado no estado") << "GET /conectar?estado=ESTADO%g1&token=t" + fim;
        QTest::newRow("utf-8 invalido") << "GET /conectar?estado=ESTADO&token=%FF%FE" + fim;
    }
    void chamadaRuim()
    {
        QFETCH(QByteArray, pedido);
        Tentativa t;
        t.comecar();
        QVERIFY(t.escutando());
        pedido.replace("ESTADO", t.login.estado.toLatin1());
        const Troca r = trocar(t.login.porta(), pedido);
        QVERIFY(r.fechou);
        QCOMPARE(r.resposta.left(cabecaRuim.size()), cabecaRuim);
        const QByteArray corpo = r.resposta.mid(cabecaRuim.size());
        QCOMPARE(corpo.size(), 228);
        QVERIFY(corpo.contains("N\xC3\xA3o deu certo"));
        QVERIFY(corpo.endsWith("</p>"));
        QVERIFY(!t.resultado);
        QVERIFY(t.login.porta() != 0);

        QVERIFY(trocar(t.login.porta(), t.boa("AMf-depois")).resposta.startsWith(cabecaBoa));
        QVERIFY(t.terminou());
        QCOMPARE(*t.resultado, std::optional<QString>(QStringLiteral("AMf-depois")));
    }

    // The page's address (port and state) is on command lines every account can read, so only this
    // user's processes may call back. Another user's callback, or one whose owner cannot be told, is
    // closed before a byte of it is read, and the real callback still wins afterwards. Each case with
    // the kernel's socket lookup and with the tables read where that lookup is refused.
    void donoDaConexao_data()
    {
        QTest::addColumn<QString>("quem"); // "eu", "outro" (uid 65534), "outro que fecha" or "desconhecido"
        QTest::addColumn<bool>("ipv6");    // an IPv6 socket to ::ffff:127.0.0.1
        QTest::addColumn<bool>("tabelas"); // owners from the TCP tables alone
        for (const bool tabelas : {false, true}) {
            const char* leitor = tabelas ? ", tabelas" : "";
            QTest::addRow("mesmo usuário%s", leitor) << "eu" << false << tabelas;
            QTest::addRow("mesmo usuário, IPv6 mapeado%s", leitor) << "eu" << true << tabelas;
            QTest::addRow("outro usuário%s", leitor) << "outro" << false << tabelas;
            QTest::addRow("outro usuário, IPv6 mapeado%s", leitor) << "outro" << true << tabelas;
            // Sent whole and closed before the listener looks: the socket has no owner left, and
            // the kernel may say uid 0 for it, which a program running as root would take for its own.
            QTest::addRow("outro usuário que envia e fecha%s", leitor) << "outro que fecha" << false << tabelas;
            QTest::addRow("outro usuário que envia e fecha, IPv6 mapeado%s", leitor) << "outro que fecha" << true << tabelas;
        }
        QTest::newRow("dono desconhecido") << "desconhecido" << false << false;
    }
    void donoDaConexao()
    {
        QFETCH(QString, quem);
        QFETCH(bool, ipv6);
        QFETCH(bool, tabelas);
        if (quem.startsWith("outro") && ::geteuid() != 0)
            QSKIP("chamar de outro usuário pede root (setpriv troca de uid só como root)");
        Tentativa t;
        const auto leitor = tabelas ? &soNasTabelas : &LoginNavegador::donoDaPonta;
        bool semDono = quem == "desconhecido";
        int vistas = 0;
        t.login.dono = [&](qintptr descritor) {
            ++vistas;
            return semDono ? LoginNavegador::Dono{} : leitor(descritor);
        };
        t.comecar();
        QVERIFY(t.escutando());
        const quint16 porta = t.login.porta();

        // The right state and a token: only who calls can make it fail.
        const QByteArray pedido = t.boa("AMf-" + quem.toLatin1().replace(' ', '-'));
        if (quem == "outro que fecha") {
            const int saida = enviarEFechar(porta, pedido, ipv6, 65534);
            if (saida == 3)
                QSKIP("sem IPv6 nesta máquina");
            QCOMPARE(saida, 0);
            QVERIFY(QTest::qWaitFor([&] { return vistas == 1; }, 5000));
        } else {
            const TrocaDeFora r =
                trocarDeFora(porta, pedido, ipv6, quem == "outro" ? std::optional<uint>(65534) : std::nullopt);
            if (r.saida == 3)
                QSKIP("sem IPv6 nesta máquina");
            QVERIFY2(r.fechou, r.erro.constData());
            if (quem == "eu") {
                QVERIFY(r.resposta.startsWith(cabecaBoa));
                QVERIFY(t.terminou());
                QCOMPARE(*t.resultado, std::optional<QString>(QStringLiteral("AMf-eu")));
                return;
            }
            QCOMPARE(r.resposta, QByteArray());
        }
        QCOMPARE(vistas, 1);
        QCOMPARE(t.login.maiorPedido(), 0);
        QTest::qWait(20);
        QVERIFY(!t.resultado);
        QCOMPARE(t.login.porta(), porta);

        semDono = false;
        QVERIFY(trocar(porta, t.boa("AMf-dono")).resposta.startsWith(cabecaBoa));
        QVERIFY(t.terminou());
        QCOMPARE(*t.resultado, std::optional<QString>(QStringLiteral("AMf-dono")));
    }

    // Where the kernel's exact lookup is refused, the connections waiting at once for the TCP tables
    // share one reading of them, however many there are: held open by this user (served) or by
    // another (closed unread), with the user's own callback queued behind them. Past the most that
    // may wait at once, the rest are accepted after a reading, in as few more.
    void muitasDeUmaVez_data()
    {
        QTest::addColumn<bool>("outro");       // the held connections are uid 65534's
        QTest::addColumn<int>("n");            // held connections
        QTest::addColumn<int>("maxEsperando"); // 0: the listener's own
        QTest::addColumn<int>("leituras");
        QTest::newRow("do mesmo usuário") << false << 40 << 0 << 1;
        QTest::newRow("de outro usuário") << true << 40 << 0 << 1;
        QTest::newRow("do mesmo usuário, mais que as que esperam") << false << 40 << 16 << 3;
        QTest::newRow("de outro usuário, mais que as que esperam") << true << 40 << 16 << 3;
    }
    void muitasDeUmaVez()
    {
        QFETCH(bool, outro);
        QFETCH(int, n);
        QFETCH(int, maxEsperando);
        QFETCH(int, leituras);
        if (outro && ::geteuid() != 0)
            QSKIP("chamar de outro usuário pede root (setpriv troca de uid só como root)");
        std::atomic<int> lidas = 0;
        Tentativa t;
        if (maxEsperando > 0)
            t.login.maxEsperando = maxEsperando;
        int vistas = 0;
        t.login.dono = [&](qintptr descritor) {
            ++vistas;
            return soNasTabelas(descritor);
        };
        t.login.lerTabelas = [&] {
            ++lidas;
            return LoginNavegador::tabelasDoKernel();
        };
        t.comecar();
        QVERIFY(t.escutando());
        const quint16 porta = t.login.porta();

        Segurando outras(porta, n, outro ? 10 : 0, outro ? std::optional<uint>(65534) : std::nullopt);
        QVERIFY2(outras.abertas(), outras.erro().constData());
        // The user's callback, sent whole, and every connection in the kernel's queue before the
        // listener (in this thread) accepts any.
        Descritor eu(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const timeval limite{10, 0};
        ::setsockopt(eu.fd, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(porta);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(eu.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        const QByteArray pedido = t.boa("AMf-eu");
        QCOMPARE(::send(eu.fd, pedido.constData(), size_t(pedido.size()), MSG_NOSIGNAL), ssize_t(pedido.size()));
        for (int i = 0; i < 5000 && naFila(porta) != n + 1; ++i)
            std::this_thread::sleep_for(1ms);
        QCOMPARE(naFila(porta), n + 1);

        QVERIFY(t.terminou());
        QCOMPARE(*t.resultado, std::optional<QString>(QStringLiteral("AMf-eu")));
        QCOMPARE(vistas, n + 1);
        QCOMPARE(lidas.load(), leituras);
        QByteArray resposta;
        char b[4096];
        for (ssize_t r; (r = ::recv(eu.fd, b, sizeof b, 0)) > 0;)
            resposta.append(b, r);
        QVERIFY(resposta.startsWith(cabecaBoa));
        QCOMPARE(outras.fechadas(), outro ? n : 0);
    }

    // A connection that sends half a request and goes quiet is closed unanswered when its own
    // 10 s pass; the attempt goes on.
    void conexaoCalada()
    {
        Tentativa t;
        t.comecar();
        QVERIFY(t.escutando());
        QTcpSocket s;
        bool fechou = false;
        connect(&s, &QTcpSocket::disconnected, [&] { fechou = true; });
        s.connectToHost(QHostAddress::LocalHost, t.login.porta());
        QVERIFY(QTest::qWaitFor([&] { return s.state() == QAbstractSocket::ConnectedState; }, 5000));
        s.write("GET /conectar?estado=");
        // Accepted, read, and still open before its time.
        QVERIFY(QTest::qWaitFor([&] { return t.login.maiorPedido() > 0; }, 5000));
        t.relogio.avancar(9s);
        QTest::qWait(50);
        QVERIFY(!fechou);
        t.relogio.avancar(1s);
        QVERIFY(QTest::qWaitFor([&] { return fechou; }, 5000));
        QVERIFY(s.readAll().isEmpty());
        QVERIFY(!t.resultado);
        QVERIFY(trocar(t.login.porta(), t.boa()).resposta.startsWith(cabecaBoa));
        QVERIFY(t.terminou());
    }

    // 70,000 bytes and no empty line: answered from what arrived, holding at most 81,919.
    void pedidoSemFim()
    {
        Tentativa t;
        t.comecar();
        QVERIFY(t.escutando());
        const QByteArray pedido = "GET /conectar?estado=" + QByteArray(70000 - 21, 'a');
        QCOMPARE(pedido.size(), 70000);
        const Troca r = trocar(t.login.porta(), pedido);
        QVERIFY(r.resposta.startsWith(cabecaRuim));
        QVERIFY(t.login.maiorPedido() > LoginNavegador::maxPedido);
        QVERIFY(t.login.maiorPedido() <= 81919);
        QVERIFY(!t.resultado);
    }

    void cancelarAntesDeComecar()
    {
        Tentativa t;
        t.login.cancelar();
        t.comecar();
        QVERIFY(t.terminou());
        QCOMPARE(*t.resultado, std::nullopt);
        QCOMPARE(t.paginas.size(), 0);
        QCOMPARE(t.login.porta(), quint16(0));
        QVERIFY(t.relogio.pendentes.isEmpty()); // no listener, so no deadline either
    }

    void cancelarDuasVezes()
    {
        Tentativa t;
        t.comecar();
        QVERIFY(t.escutando());
        const quint16 porta = t.login.porta();
        t.login.cancelar();
        t.login.cancelar();
        QVERIFY(t.terminou());
        QCOMPARE(*t.resultado, std::nullopt);
        QVERIFY(recusa(porta));
        QTest::qWait(20);
        t.relogio.avancar(600s); // the deadline after the end changes nothing
        QCOMPARE(*t.resultado, std::nullopt);
    }

    void cancelarDeOutraLinha()
    {
        Tentativa t;
        t.comecar();
        QVERIFY(t.escutando());
        std::thread([&] { t.login.cancelar(); }).join();
        QVERIFY(t.terminou());
        QCOMPARE(*t.resultado, std::nullopt);
    }

    void cancelarDepoisDoToken()
    {
        Tentativa t;
        t.comecar();
        QVERIFY(t.escutando());
        QVERIFY(trocar(t.login.porta(), t.boa("AMf-1")).resposta.startsWith(cabecaBoa));
        QVERIFY(t.terminou());
        t.login.cancelar();
        t.login.cancelar();
        QTest::qWait(20);
        QCOMPARE(*t.resultado, std::optional<QString>(QStringLiteral("AMf-1")));
    }

    // A connection accepted before the end is still answered after it; its token comes too late.
    void conexaoSobreviveAoFim()
    {
        Tentativa t;
        t.comecar();
        QVERIFY(t.escutando());
        QTcpSocket s;
        QByteArray resposta;
        bool fechou = false;
        connect(&s, &QTcpSocket::readyRead, [&] { resposta += s.readAll(); });
        connect(&s, &QTcpSocket::disconnected, [&] { fechou = true; });
        s.connectToHost(QHostAddress::LocalHost, t.login.porta());
        QVERIFY(QTest::qWaitFor([&] { return s.state() == QAbstractSocket::ConnectedState; }, 5000));
        const QByteArray pedido = t.boa("AMf-tarde");
        s.write(pedido.left(20));
        QVERIFY(QTest::qWaitFor([&] { return t.login.maiorPedido() > 0; }, 5000));
        t.login.cancelar();
        QVERIFY(t.terminou());
        s.write(pedido.mid(20));
        QVERIFY(QTest::qWaitFor([&] { return fechou; }, 5000));
        QVERIFY(resposta.startsWith(cabecaBoa));
        QCOMPARE(*t.resultado, std::nullopt);
    }

    // The 600 s deadline: nothing before it, the end with nothing and a closed port at it.
    void prazoTotal()
    {
        Tentativa t;
        t.comecar();
        QVERIFY(t.escutando());
        const quint16 porta = t.login.porta();
        t.relogio.avancar(599s);
        QTest::qWait(20);
        QVERIFY(!t.resultado);
        t.relogio.avancar(1s);
        QVERIFY(t.terminou());
        QCOMPARE(*t.resultado, std::nullopt);
        QVERIFY(recusa(porta));
    }

    // With RETRATITO_ABRIR=0 nothing is opened (the address goes to standard output).
    void abrirDesligado()
    {
        for (const char* valor : {"0", "1"}) {
            qputenv("RETRATITO_ABRIR", valor);
            Tentativa t;
            QList<QUrl> abertas;
            t.login.abrir = [&](const QUrl& u) { abertas.append(u); };
            t.comecar();
            QVERIFY(t.escutando());
            QCOMPARE(abertas.size(), valor == QByteArray("0") ? 0 : 1);
            t.login.cancelar();
            QVERIFY(t.terminou());
        }
        qunsetenv("RETRATITO_ABRIR");
    }
};

QTEST_GUILESS_MAIN(TstLogin)
#include "tst_login.moc"
