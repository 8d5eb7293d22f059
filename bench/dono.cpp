// The browser sign-in listener while another user floods it, run by hand as root (never by ctest):
// a child process that has dropped to uid 65534 opens N connections to the listener as fast as it
// can and keeps them open; once all are issued, a thread of this process sends the user's own
// callback and times it from its connect() to the whole answer. Also the listener thread's CPU time
// and the whole process's from the flood's start to the token, and how many connections it looked at.
//   build/bench/bench_dono [--conexoes N] [--rodadas R] [--tabelas] [--descritores D]
// --tabelas refuses netlink sockets to this process (a seccomp filter, as some sandboxes do), so the
// listener's own lookup falls back to the kernel's TCP tables. --descritores sets the listener
// process's own limit of open files (a desktop session's is often 1024); the flood keeps its own.
#include "cloud/LoginNavegador.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/netlink.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
double mediana(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

double cpuMs(int quem)
{
    rusage u{};
    getrusage(quem, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3
           + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// From here on, socket(AF_NETLINK, ...) fails with EPERM in this process and the threads it starts.
bool recusarNetlink()
{
#if defined(__x86_64__)
    constexpr quint32 arquitetura = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr quint32 arquitetura = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    sock_filter filtro[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arquitetura, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])), // the family's low word
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_NETLINK, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog programa{sizeof filtro / sizeof filtro[0], filtro};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &programa) == 0
           && ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG) < 0;
}

bool lerTudo(int fd, void* p, size_t n)
{
    auto* b = static_cast<char*>(p);
    while (n > 0) {
        const ssize_t r = ::read(fd, b, n);
        if (r <= 0)
            return false;
        b += r;
        n -= size_t(r);
    }
    return true;
}

// The other user: for every port that comes down `pedidos`, `n` non-blocking connections to it, a
// byte up `avisos` once all are issued, then all of them closed when the next byte comes down. Port 0 ends it.
[[noreturn]] void inundador(int pedidos, int avisos, int n)
{
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
        _exit(3);
    for (;;) {
        quint16 porta = 0;
        if (!lerTudo(pedidos, &porta, sizeof porta) || porta == 0)
            _exit(0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(porta);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::vector<int> fds;
        for (int i = 0; i < n; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                _exit(4);
            (void)::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fds.push_back(fd);
        }
        char c = 1;
        if (::write(avisos, &c, 1) != 1 || !lerTudo(pedidos, &c, 1))
            _exit(5);
        for (int fd : fds)
            ::close(fd);
        if (::write(avisos, &c, 1) != 1)
            _exit(5);
    }
}

// The user's own callback, as a browser sends it; milliseconds from connect() to the closed answer,
// or -1 when it did not come within 30 s.
double chamadaDoUsuario(quint16 porta, const QByteArray& pedido, QByteArray* resposta)
{
    QElapsedTimer t;
    t.start();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval limite{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limite, sizeof limite);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(porta);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    double ms = -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::send(fd, pedido.constData(), size_t(pedido.size()), MSG_NOSIGNAL) == pedido.size()) {
        char b[4096];
        for (;;) {
            const ssize_t r = ::recv(fd, b, sizeof b, 0);
            if (r <= 0) {
                if (r == 0)
                    ms = double(t.nsecsElapsed()) / 1e6;
                break;
            }
            resposta->append(b, r);
        }
    }
    ::close(fd);
    return ms;
}

struct Rodada {
    double usuarioMs = -1; // the user's callback, connect() to the whole answer
    double cpuMs = 0;      // the listener thread, from the flood's start to the token
    double cpuTudoMs = 0;  // the whole process, the same span
    int vistas = 0;        // connections whose owner the listener looked up
    bool token = false;
};

Rodada rodada(int pedidos, int avisos)
{
    LoginNavegador login;
    std::optional<std::optional<QString>> resultado;
    std::atomic<int> vistas = 0;
    login.dono = [&vistas](qintptr descritor) {
        ++vistas;
        return LoginNavegador::donoDaPonta(descritor);
    };
    [](LoginNavegador* l, std::optional<std::optional<QString>>* r) -> QCoro::Task<> { *r = co_await l->entrar(); }(
        &login, &resultado);
    (void)QTest::qWaitFor([&] { return login.porta() != 0; }, 5000);
    const quint16 porta = login.porta();
    const QByteArray pedido = "GET /conectar?estado=" + login.estado.toLatin1()
                              + "&token=AMf-do-usuario HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

    Rodada r;
    const double cpu0 = cpuMs(RUSAGE_THREAD), cpuTudo0 = cpuMs(RUSAGE_SELF);
    if (::write(pedidos, &porta, sizeof porta) != sizeof porta)
        return r;
    // The user calls back once the whole flood is issued, so the callback queues behind it.
    std::atomic<bool> respondeu = false;
    QByteArray resposta;
    std::thread usuario([&] {
        char c = 0;
        if (lerTudo(avisos, &c, 1))
            r.usuarioMs = chamadaDoUsuario(porta, pedido, &resposta);
        respondeu = true;
    });
    (void)QTest::qWaitFor([&] { return respondeu && resultado.has_value(); }, 60000);
    r.cpuMs = cpuMs(RUSAGE_THREAD) - cpu0;
    r.cpuTudoMs = cpuMs(RUSAGE_SELF) - cpuTudo0;
    usuario.join();
    r.vistas = vistas;
    r.token = resultado && *resultado == QStringLiteral("AMf-do-usuario") && resposta.startsWith("HTTP/1.1 200 OK");
    login.cancelar();
    (void)QTest::qWaitFor([&] { return resultado.has_value(); }, 5000);
    char c = 1, fim = 0;
    if (::write(pedidos, &c, 1) != 1 || !lerTudo(avisos, &fim, 1))
        r.token = false;
    return r;
}
} // namespace

int main(int argc, char** argv)
{
    int n = 3000, rodadas = 5, descritores = 0;
    bool tabelas = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--conexoes" && i + 1 < argc)
            n = std::atoi(argv[++i]);
        else if (a == "--rodadas" && i + 1 < argc)
            rodadas = std::atoi(argv[++i]);
        else if (a == "--tabelas")
            tabelas = true;
        else if (a == "--descritores" && i + 1 < argc)
            descritores = std::atoi(argv[++i]);
    }
    if (::geteuid() != 0) {
        std::fprintf(stderr, "bench_dono: the flood comes from another user (uid 65534), so run it as root\n");
        return 2;
    }
    // The flood's sockets and the accepted ones.
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = std::max<rlim_t>(lim.rlim_cur, rlim_t(n) + 256);
    lim.rlim_max = std::max(lim.rlim_max, lim.rlim_cur);
    if (setrlimit(RLIMIT_NOFILE, &lim) != 0) {
        std::fprintf(stderr, "bench_dono: cannot allow %d open files\n", n + 256);
        return 2;
    }
    // The flooder is forked before Qt starts any thread.
    int ida[2], volta[2];
    if (::pipe2(ida, O_CLOEXEC) != 0 || ::pipe2(volta, O_CLOEXEC) != 0)
        return 2;
    const pid_t filho = ::fork();
    if (filho == 0) {
        ::close(ida[1]);
        ::close(volta[0]);
        inundador(ida[0], volta[1], n);
    }
    ::close(ida[0]);
    ::close(volta[1]);
    lim.rlim_cur = descritores > 0 ? rlim_t(descritores) : lim.rlim_cur;
    if (setrlimit(RLIMIT_NOFILE, &lim) != 0) {
        std::fprintf(stderr, "bench_dono: cannot set the limit of open files to %d\n", descritores);
        return 2;
    }
    // Before Qt starts any thread, so all of them inherit it.
    if (tabelas && !recusarNetlink()) {
        std::fprintf(stderr, "bench_dono: cannot refuse netlink to this process\n");
        return 2;
    }

    QCoreApplication app(argc, argv);
    std::printf("%d connections from uid 65534, the user's callback after them; owners from %s; open files "
                "limit %llu, so at most %d wait for the tables\n",
                n, tabelas ? "the TCP tables (netlink refused)" : "the kernel's socket lookup",
                (unsigned long long)lim.rlim_cur, LoginNavegador().maxEsperando);
    QList<double> usuario, cpu, cpuTudo;
    bool tudoCerto = true;
    for (int i = 0; i < rodadas; ++i) {
        const Rodada r = rodada(ida[1], volta[0]);
        std::printf("  round %d: user's callback %.1f ms, listener CPU %.1f ms (process %.1f ms), %d connections "
                    "looked at%s\n",
                    i + 1, r.usuarioMs, r.cpuMs, r.cpuTudoMs, r.vistas, r.token ? "" : ", NO TOKEN");
        std::fflush(stdout);
        tudoCerto = tudoCerto && r.token;
        usuario.append(r.usuarioMs);
        cpu.append(r.cpuMs);
        cpuTudo.append(r.cpuTudoMs);
    }
    std::printf("median: user's callback %.1f ms, listener CPU %.1f ms (process %.1f ms)\n", mediana(usuario),
                mediana(cpu), mediana(cpuTudo));
    const quint16 fim = 0;
    (void)::write(ida[1], &fim, sizeof fim);
    int estado = 0;
    ::waitpid(filho, &estado, 0);
    return tudoCerto && WIFEXITED(estado) && WEXITSTATUS(estado) == 0 ? 0 : 1;
}
