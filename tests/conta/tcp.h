#pragma once
// Raw connections to the sign-in listener, as a browser's callback or another process would make them.
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <optional>

// What one raw connection got back: everything until the listener closed it.
struct Troca {
    QByteArray resposta;
    bool fechou = false;
};

inline Troca trocar(quint16 porta, const QByteArray& pedido)
{
    QTcpSocket s;
    Troca t;
    QObject::connect(&s, &QTcpSocket::readyRead, [&] { t.resposta += s.readAll(); });
    QObject::connect(&s, &QTcpSocket::disconnected, [&] { t.fechou = true; });
    s.connectToHost(QHostAddress::LocalHost, porta);
    if (!QTest::qWaitFor([&] { return s.state() == QAbstractSocket::ConnectedState; }, 5000))
        return t;
    s.write(pedido);
    (void)QTest::qWaitFor([&] { return t.fechou || s.state() == QAbstractSocket::UnconnectedState; }, 5000);
    t.resposta += s.readAll();
    return t;
}

// The start the other process's scripts share: argv is port, 4 or 6, request; exit 3 when the
// machine has no IPv6.
inline const QString conectarEmPython = QStringLiteral(R"(
import socket, sys
seis = sys.argv[2] == '6'
try:
    s = socket.socket(socket.AF_INET6 if seis else socket.AF_INET)
except OSError:
    sys.exit(3)
s.settimeout(10)
s.connect(('::ffff:127.0.0.1' if seis else '127.0.0.1', int(sys.argv[1])))
)");

// Starts `script` in Debian's python3 (by its full path, so no per-user interpreter stands in) with
// `argumentos`, as user `uid` through setpriv when given (which needs root).
inline void iniciarPython(QProcess& p, const QString& script, const QStringList& argumentos, std::optional<uint> uid)
{
    QStringList args = QStringList{QStringLiteral("-I"), QStringLiteral("-c"), script} + argumentos;
    QString programa = QStringLiteral("/usr/bin/python3");
    if (uid) {
        args = QStringList{QStringLiteral("--reuid=%1").arg(*uid), QStringLiteral("--regid=%1").arg(*uid),
                           QStringLiteral("--clear-groups"), programa}
               + args;
        programa = QStringLiteral("setpriv");
    }
    p.start(programa, args);
}

// The same for the scripts that start with conectarEmPython: port, 4 or 6, request.
inline void iniciarPython(QProcess& p, const QString& script, quint16 porta, const QByteArray& pedido, bool ipv6,
                          std::optional<uint> uid)
{
    iniciarPython(p, script,
                  {QString::number(porta), ipv6 ? QStringLiteral("6") : QStringLiteral("4"), QString::fromLatin1(pedido)},
                  uid);
}

// The same exchange made by another process: Debian's python3 (by its full path, so no per-user
// interpreter stands in) connects over IPv4, or over an IPv6 socket to ::ffff:127.0.0.1, sends the
// request and reads until the listener closes. With `uid` it runs as that user through setpriv,
// which needs root. `saida` is 0 when the exchange ran to its end; `erro` says what went wrong.
struct TrocaDeFora : Troca {
    int saida = -1;
    QByteArray erro;
};

inline TrocaDeFora trocarDeFora(quint16 porta, const QByteArray& pedido, bool ipv6, std::optional<uint> uid = {})
{
    static const QString script = conectarEmPython + QStringLiteral(R"(s.sendall(sys.argv[3].encode('latin-1'))
resposta = b''
try:
    while True:
        b = s.recv(65536)
        if not b:
            break
        resposta += b
except ConnectionResetError:
    pass
sys.stdout.buffer.write(resposta)
)");
    QProcess p;
    iniciarPython(p, script, porta, pedido, ipv6, uid);
    TrocaDeFora t;
    // The listener under test runs in this thread: wait with the event loop turning.
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000)) {
        p.kill();
        p.waitForFinished();
    }
    t.resposta = p.readAllStandardOutput();
    t.erro = p.readAllStandardError();
    t.saida = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    t.fechou = t.saida == 0;
    return t;
}

// Another user's process that sends the whole request and closes at once, without waiting for an
// answer: it waits until the kernel lists its closed socket with no owner left, as inode 0 and uid 0
// (what a listener running as root once took for its own), then ends. The wait does not turn the event loop, so a listener in this thread
// looks at the connection only after that. Gives python's exit code: 0 done, 3 no IPv6, 4 the
// socket never showed so; -1 when it did not end.
inline int enviarEFechar(quint16 porta, const QByteArray& pedido, bool ipv6, uint uid)
{
    static const QString script = conectarEmPython + QStringLiteral(R"(import time
nossa, dele = ':%04X' % s.getsockname()[1], ':%04X' % int(sys.argv[1])
s.sendall(sys.argv[3].encode('latin-1'))
s.close()
fim = time.monotonic() + 10
while time.monotonic() < fim:
    for nome in ('/proc/net/tcp', '/proc/net/tcp6'):
        for linha in open(nome).read().splitlines()[1:]:
            c = linha.split()
            if len(c) > 9 and c[1].endswith(nossa) and c[2].endswith(dele) and c[7] == '0' and c[9] == '0':
                sys.exit(0)
    time.sleep(0.005)
sys.exit(4)
)");
    QProcess p;
    iniciarPython(p, script, porta, pedido, ipv6, uid);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Another process (as user `uid` when given) that opens `n` connections to the listener and holds
// them, sending nothing. abertas() waits until all are established; fechadas() then gives how many
// of them the listener has closed with nothing sent back, waiting up to `espera` seconds in all.
class Segurando {
public:
    Segurando(quint16 porta, int n, int espera, std::optional<uint> uid)
    {
        static const QString script = QStringLiteral(R"(
import select, socket, sys, time
porta, n, espera = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
todas = []
for _ in range(n):
    s = socket.socket()
    s.settimeout(10)
    s.connect(('127.0.0.1', porta))
    todas.append(s)
print('abertas', flush=True)
sys.stdin.readline()
fim, fechadas = time.monotonic() + espera, 0
for s in todas:
    if select.select([s], [], [], max(0, fim - time.monotonic()))[0]:
        try:
            fechadas += s.recv(1) == b''
        except ConnectionResetError:
            fechadas += 1
print(fechadas, flush=True)
)");
        iniciarPython(p, script, {QString::number(porta), QString::number(n), QString::number(espera)}, uid);
    }
    ~Segurando()
    {
        p.kill();
        p.waitForFinished();
    }
    // Blocks without turning the event loop, so a listener in this thread accepts none of them yet.
    bool abertas()
    {
        while (!p.canReadLine())
            if (!p.waitForReadyRead(20000))
                return false;
        return p.readLine() == "abertas\n";
    }
    int fechadas()
    {
        p.write("\n");
        if (!p.waitForFinished(20000) || p.exitCode() != 0)
            return -1;
        bool ok = false;
        const int n = p.readAll().trimmed().toInt(&ok);
        return ok ? n : -1;
    }
    QByteArray erro() { return p.readAllStandardError(); }

private:
    QProcess p;
};

// How many connections wait in the kernel's queue for the IPv4 listener on `porta` to accept them (a
// listener's receive queue in /proc/net/tcp); -1 when it is not listed.
inline int naFila(quint16 porta)
{
    QFile f(QStringLiteral("/proc/net/tcp"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray local = ':' + QByteArray::number(porta, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& linha : f.readAll().split('\n')) {
        const QList<QByteArray> c = linha.simplified().split(' ');
        if (c.size() > 4 && c[1].endsWith(local) && c[3] == "0A")
            return c[4].mid(c[4].indexOf(':') + 1).toInt(nullptr, 16);
    }
    return -1;
}
