#include "platform/Sinais.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int sinais[] = {SIGTERM, SIGINT, SIGHUP};

// The handler's only state: the pipe's writing end.
volatile sig_atomic_t escrita = -1;

extern "C" void tratar(int sinal)
{
    // write() is async-signal-safe; errno is the interrupted code's.
    const int salvo = errno;
    const unsigned char b = static_cast<unsigned char>(sinal);
    if (escrita >= 0 && ::write(escrita, &b, 1) < 0) {
        // a full pipe already holds a wake-up
    }
    errno = salvo;
}

void padrao()
{
    for (int s : sinais)
        std::signal(s, SIG_DFL);
}
} // namespace

Sinais::Sinais(std::function<void(int)> f, QObject* pai) : QObject(pai), aoReceber(std::move(f))
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    leitura = fds[0];
    escrita = fds[1];
    notificador = new QSocketNotifier(leitura, QSocketNotifier::Read, this);
    connect(notificador, &QSocketNotifier::activated, this, &Sinais::ler);
    struct sigaction sa {};
    sa.sa_handler = tratar;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : sinais)
        sigaction(s, &sa, nullptr);
}

Sinais::~Sinais()
{
    if (leitura < 0)
        return;
    padrao();
    // Gone before it is closed: a handler still running never writes to a number reused meanwhile.
    const int fd = escrita;
    escrita = -1;
    ::close(fd);
    ::close(leitura);
}

void Sinais::ler()
{
    unsigned char lidos[16];
    ssize_t n;
    while ((n = ::read(leitura, lidos, sizeof lidos)) > 0 || (n < 0 && errno == EINTR)) {
        if (n <= 0)
            continue;
        for (ssize_t i = 0; i < n; ++i)
            if (aoReceber)
                aoReceber(lidos[i]);
    }
}
