#include "cloud/LoginNavegador.h"

#include "cloud/Config.h"
#include "cloud/Nuvem.h"

#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QHashFunctions>
#include <QHostAddress>
#include <QPromise>
#include <QStringDecoder>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <memory>
#include <netinet/in.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>

namespace {
const QByteArray paginaBoa = QByteArrayLiteral(
    "<!doctype html><html lang=\"pt-BR\"><meta charset=\"utf-8\"><title>Retratito</title>"
    "<body style=\"font-family:system-ui,sans-serif;background:#0D0117;color:#F3EAFC;display:grid;"
    "place-items:center;min-height:90vh;text-align:center\"><div><h1 style=\"color:#D828F8\">Pronto!</h1>"
    "<p>O Retratito deste computador est\xC3\xA1 conectado \xC3\xA0 sua conta.</p>"
    "<p>Pode fechar esta aba e voltar ao app.</p></div>");
const QByteArray paginaRuim = QByteArrayLiteral(
    "<!doctype html><html lang=\"pt-BR\"><meta charset=\"utf-8\"><title>Retratito</title>"
    "<body style=\"font-family:system-ui,sans-serif;text-align:center;padding:3rem\">"
    "<h1>N\xC3\xA3o deu certo</h1><p>Feche esta aba e tente de novo pelo app.</p>");

QByteArray cabecalho(bool bom, qsizetype tamanho)
{
    return (bom ? QByteArrayLiteral("HTTP/1.1 200 OK\r\n") : QByteArrayLiteral("HTTP/1.1 400 Bad Request\r\n"))
           + "Content-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(tamanho)
           + "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n";
}

int hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "+" is a space, then percent escapes as UTF-8; a broken escape makes the whole value empty.
QString decodificar(QString v)
{
    v.replace(u'+', u' ');
    const QByteArray b = v.toUtf8();
    QByteArray saida;
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (b[i] != '%') {
            saida += b[i];
            continue;
        }
        if (i + 2 >= b.size())
            return {};
        const int a = hex(b[i + 1]), c = hex(b[i + 2]);
        if (a < 0 || c < 0)
            return {};
        saida += char(a * 16 + c);
        i += 2;
    }
    // Bytes that are not UTF-8 count as a broken escape too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texto = utf8(saida);
    return utf8.hasError() ? QString() : texto;
}

template <typename N>
bool hexadecimal(std::string_view t, N& n)
{
    const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), n, 16);
    return !t.empty() && erro == std::errc() && fim == t.data() + t.size();
}

// One end of a TCP connection; IPv4 in its IPv6-mapped form, so both kernel tables compare alike.
struct Ponta {
    Q_IPV6ADDR endereco{};
    quint16 porta = 0;
    bool operator==(const Ponta& o) const
    {
        return porta == o.porta && std::memcmp(endereco.c, o.endereco.c, sizeof endereco.c) == 0;
    }
};

// "address:port" as /proc/net/tcp and tcp6 print it: the address as one (IPv4) or four (IPv6) 32-bit
// words in hexadecimal, each printed from the machine's own byte order, then the port in hexadecimal.
std::optional<Ponta> pontaDaTabela(std::string_view t)
{
    const size_t dois = t.find(':');
    if (dois != 8 && dois != 32)
        return std::nullopt;
    quint8 bytes[16] = {};
    for (size_t i = 0; i < dois / 8; ++i) {
        quint32 palavra = 0;
        if (!hexadecimal(t.substr(8 * i, 8), palavra))
            return std::nullopt;
        std::memcpy(bytes + 4 * i, &palavra, 4);
    }
    Ponta p;
    if (dois == 8) {
        p.endereco.c[10] = p.endereco.c[11] = 0xff;
        std::memcpy(p.endereco.c + 12, bytes, 4);
    } else {
        std::memcpy(p.endereco.c, bytes, 16);
    }
    if (!hexadecimal(t.substr(dois + 1), p.porta))
        return std::nullopt;
    return p;
}

// A connection as the tables list it from the other side: the socket whose own end is `first` (our
// peer's) and whose far end is `second` (ours).
using Pontas = std::pair<Ponta, Ponta>;

struct HashPontas {
    size_t operator()(const Pontas& p) const noexcept
    {
        const size_t h = qHashBits(p.first.endereco.c, sizeof p.first.endereco.c, p.first.porta);
        return qHashBits(p.second.endereco.c, sizeof p.second.endereco.c, h ^ p.second.porta);
    }
};

// Who owns each socket of `pedidas`, from the kernel's TCP tables as read, in one pass over them: from
// every line that matches it; nothing when none does or when two disagree.
std::vector<std::optional<uint>> donosNasTabelas(const QByteArray& tabelas, const std::vector<Pontas>& pedidas)
{
    std::unordered_map<Pontas, size_t, HashPontas> indice;
    for (size_t i = 0; i < pedidas.size(); ++i)
        indice.emplace(pedidas[i], i);
    std::vector<std::optional<uint>> achados(pedidas.size());
    std::vector<bool> duvida(pedidas.size());
    std::string_view resto(tabelas.constData(), size_t(tabelas.size()));
    while (!resto.empty()) {
        const size_t fimLinha = std::min(resto.find('\n'), resto.size());
        std::string_view linha = resto.substr(0, fimLinha);
        resto.remove_prefix(std::min(fimLinha + 1, resto.size()));
        // sl, local address, remote address, state, queues, timer, retransmits, uid, timeout, inode, ...
        std::string_view campos[10];
        size_t n = 0;
        while (n < 10) {
            const size_t inicio = linha.find_first_not_of(' ');
            if (inicio == std::string_view::npos)
                break;
            linha.remove_prefix(inicio);
            const size_t fim = std::min(linha.find(' '), linha.size());
            campos[n++] = linha.substr(0, fim);
            linha.remove_prefix(fim);
        }
        // A socket no process holds any more (inode 0: closed and orphaned, in TIME_WAIT or its
        // FIN_WAIT2 stand-in) has no owner left, and its line may say uid 0 whoever opened it.
        if (n < 10 || campos[9] == "0")
            continue;
        const std::optional<Ponta> dele = pontaDaTabela(campos[1]), nossa = pontaDaTabela(campos[2]);
        if (!dele || !nossa)
            continue;
        const auto i = indice.find({*dele, *nossa});
        if (i == indice.end())
            continue;
        const size_t k = i->second;
        uint uid = 0;
        const auto [fim, erro] = std::from_chars(campos[7].data(), campos[7].data() + campos[7].size(), uid);
        if (erro != std::errc() || fim != campos[7].data() + campos[7].size() || (achados[k] && *achados[k] != uid))
            duvida[k] = true;
        achados[k] = uid;
    }
    for (size_t k = 0; k < achados.size(); ++k)
        if (duvida[k])
            achados[k].reset();
    return achados;
}

bool mapeado(const Ponta& p)
{
    static constexpr quint8 prefixo[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(p.endereco.c, prefixo, sizeof prefixo) == 0;
}

// An end as the kernel's socket diagnostics give it; a listener's far end (0.0.0.0, port 0) is Ponta{}.
Ponta pontaDoKernel(int familia, const __be32 (&endereco)[4], __be16 porta)
{
    Ponta p;
    if (familia == AF_INET) {
        if (endereco[0] != 0)
            p.endereco.c[10] = p.endereco.c[11] = 0xff;
        std::memcpy(p.endereco.c + 12, endereco, 4);
    } else {
        std::memcpy(p.endereco.c, endereco, 16);
    }
    p.porta = ntohs(porta);
    return p;
}

// An end as the socket calls give it.
Ponta pontaDoEndereco(const sockaddr_storage& a)
{
    Ponta p;
    if (a.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
        p.endereco.c[10] = p.endereco.c[11] = 0xff;
        std::memcpy(p.endereco.c + 12, &v4.sin_addr, 4);
        p.porta = ntohs(v4.sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
        std::memcpy(p.endereco.c, &v6.sin6_addr, 16);
        p.porta = ntohs(v6.sin6_port);
    }
    return p;
}

// The far end (our peer's) and our own of a connected socket; nothing once the peer has gone.
std::optional<Pontas> pontas(qintptr descritor)
{
    sockaddr_storage dele{}, nossa{};
    socklen_t n1 = sizeof dele, n2 = sizeof nossa;
    if (::getpeername(int(descritor), reinterpret_cast<sockaddr*>(&dele), &n1) != 0
        || ::getsockname(int(descritor), reinterpret_cast<sockaddr*>(&nossa), &n2) != 0)
        return std::nullopt;
    return Pontas{pontaDoEndereco(dele), pontaDoEndereco(nossa)};
}

// A listener that hands each accepted descriptor over before any QTcpSocket reads from it.
class Escuta : public QTcpServer {
public:
    using QTcpServer::QTcpServer;
    std::function<void(qintptr)> chegou;

protected:
    void incomingConnection(qintptr descritor) override { chegou(descritor); }
};

// One TCP socket as the kernel's socket diagnostics tell it.
struct Consulta {
    enum { recusada, ausente, achada } resultado = recusada;
    uint uid = 0;
    quint32 inode = 0;
};

// An exact lookup (NETLINK_SOCK_DIAG) of the TCP socket whose own end is `local` and whose far end is
// `remota` (a zero far end: the listener on `local`). Its cost does not grow with the number of
// sockets on the machine, unlike reading the tables.
Consulta consultar(const Ponta& local, const Ponta& remota)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return {};
    struct {
        nlmsghdr cabeca;
        inet_diag_req_v2 pedido;
    } m{};
    m.cabeca.nlmsg_len = sizeof m;
    m.cabeca.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    m.cabeca.nlmsg_flags = NLM_F_REQUEST;
    m.cabeca.nlmsg_seq = 1;
    const bool v4 = mapeado(local) && (mapeado(remota) || remota == Ponta{});
    m.pedido.sdiag_family = v4 ? AF_INET : AF_INET6;
    m.pedido.sdiag_protocol = IPPROTO_TCP;
    m.pedido.idiag_states = ~0u;
    inet_diag_sockid& id = m.pedido.id;
    id.idiag_sport = htons(local.porta);
    id.idiag_dport = htons(remota.porta);
    std::memcpy(id.idiag_src, local.endereco.c + (v4 ? 12 : 0), v4 ? 4 : 16);
    if (remota != Ponta{})
        std::memcpy(id.idiag_dst, remota.endereco.c + (v4 ? 12 : 0), v4 ? 4 : 16);
    id.idiag_cookie[0] = id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    Consulta c;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &m, sizeof m, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) == ssize_t(sizeof m)) {
        // The kernel answers inside sendto(), so the answer is already waiting.
        alignas(nlmsghdr) char b[8192];
        const ssize_t n = ::recv(fd, b, sizeof b, MSG_DONTWAIT);
        const auto* h = reinterpret_cast<const nlmsghdr*>(b);
        if (n >= ssize_t(sizeof(nlmsghdr)) && NLMSG_OK(h, size_t(n))) {
            if (h->nlmsg_type == NLMSG_ERROR && h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
                if (static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error == -ENOENT)
                    c.resultado = Consulta::ausente;
            } else if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                const auto* r = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
                // Nothing matched the connection and the lookup fell through to a listener on that
                // address and port: not the socket asked for.
                if (pontaDoKernel(r->idiag_family, r->id.idiag_src, r->id.idiag_sport) != local
                    || pontaDoKernel(r->idiag_family, r->id.idiag_dst, r->id.idiag_dport) != remota) {
                    c.resultado = Consulta::ausente;
                } else {
                    c.resultado = Consulta::achada;
                    c.uid = r->idiag_uid;
                    c.inode = r->idiag_inode;
                }
            }
        }
    }
    ::close(fd);
    return c;
}
} // namespace

// The awaiting caller: lives in its coroutine frame, so the value survives the object's end.
struct LoginNavegador::Espera {
    LoginNavegador* login;
    std::coroutine_handle<> h;
    std::optional<QString> valor;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> hh)
    {
        h = hh;
        // Queued, so a cancelar() that came before entrar() ends the attempt before the start step.
        QMetaObject::invokeMethod(login, [l = login, e = this] { l->comecar(e); }, Qt::QueuedConnection);
    }
    std::optional<QString> await_resume() { return std::move(valor); }

    // Resumed from the event loop, never from inside our own handlers: the caller may delete the
    // object (and its sockets) as soon as it runs.
    void retomar(std::optional<QString> v)
    {
        valor = std::move(v);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [hh = h] { hh.resume(); }, Qt::QueuedConnection);
    }
};

// An accepted connection waiting for the TCP tables, with the readings it has been through.
struct LoginNavegador::Esperando {
    qintptr descritor;
    Pontas pontas;
    int leituras = 0;
};

LoginNavegador::LoginNavegador(QObject* pai)
    : QObject(pai)
    , estado(Nuvem::novoId(32))
{
    rlimit r{};
    const rlim_t podem = ::getrlimit(RLIMIT_NOFILE, &r) == 0 ? r.rlim_cur : 1024;
    // Every reading costs as much however few wait, so as many as can wait without starving the rest
    // of the program; more than the kernel's own queue would gain nothing.
    maxEsperando = int(std::clamp<rlim_t>(podem / 2, 64, SOMAXCONN));
    agendar = [this](std::chrono::milliseconds d, std::function<void()> f) {
        QTimer::singleShot(d, this, std::move(f));
    };
}

LoginNavegador::~LoginNavegador()
{
    // Sockets still open close with the object; their last signals must not reach it.
    for (QTcpSocket* c : findChildren<QTcpSocket*>())
        c->disconnect(this);
    for (const std::vector<Esperando>* v : {&esperando, &emLeitura})
        for (const Esperando& e : *v)
            ::close(int(e.descritor));
    if (continua)
        std::exchange(continua, nullptr)->retomar(std::nullopt);
}

quint16 LoginNavegador::porta() const
{
    return escuta && escuta->isListening() ? escuta->serverPort() : 0;
}

QCoro::Task<std::optional<QString>> LoginNavegador::entrar()
{
    co_return co_await Espera{this, {}, {}};
}

void LoginNavegador::cancelar()
{
    QMetaObject::invokeMethod(this, [this] { terminar(std::nullopt); }, Qt::QueuedConnection);
}

void LoginNavegador::comecar(Espera* e)
{
    // Ended before it started (or a second entrar() while one waits): nothing, and no listener.
    if (acabou || continua) {
        e->retomar(std::nullopt);
        return;
    }
    continua = e;
    auto* s = new Escuta(this);
    s->chegou = [this](qintptr descritor) { chegou(descritor); };
    // Room for a burst of other users' connections in the kernel's queue (the system caps it): a full
    // queue drops the user's own connection, which only tries again a second later.
    s->setListenBacklogSize(SOMAXCONN);
    if (!s->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
        delete s;
        terminar(std::nullopt);
        return;
    }
    escuta = s;
    connect(s, &QTcpServer::acceptError, this, [this] { terminar(std::nullopt); });
    agendar(prazoTotal, [p = QPointer(this)] {
        if (p)
            p->terminar(std::nullopt);
    });
    pronto();
}

void LoginNavegador::pronto()
{
    const quint16 p = porta();
    if (p == 0) {
        terminar(std::nullopt);
        return;
    }
    const QString endereco =
        Config::siteBase() + QStringLiteral("/retratito/app?porta=") + QString::number(p) + QStringLiteral("&estado=") + estado;
    const QUrl url(endereco, QUrl::StrictMode);
    emit pagina(url);
    if (qgetenv("RETRATITO_ABRIR") == "0") {
        const QByteArray l = "URL " + endereco.toUtf8() + "\n";
        std::fwrite(l.constData(), 1, size_t(l.size()), stdout);
        std::fflush(stdout);
        return;
    }
    if (url.isValid() && abrir)
        abrir(url);
}

LoginNavegador::Dono LoginNavegador::donoDaPonta(qintptr descritor)
{
    const auto p = pontas(descritor);
    if (!p)
        return {};
    const auto& [dele, nossa] = *p;
    const Consulta c = consultar(dele, nossa);
    // A socket no process holds any more (inode 0) has no owner left: the kernel may say uid 0 for it,
    // whoever opened it.
    if (c.resultado == Consulta::achada)
        return {c.inode != 0 ? std::optional<uint>(c.uid) : std::nullopt};
    // "No such socket" is also the answer of a kernel without the TCP lookup; our own listener, there
    // while connections are being accepted, tells the two apart.
    if (c.resultado == Consulta::ausente && consultar(nossa, Ponta{}).resultado == Consulta::achada)
        return {};
    return {std::nullopt, true};
}

QByteArray LoginNavegador::tabelasDoKernel()
{
    QByteArray tabelas;
    for (const char* nome : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(nome));
        if (f.open(QIODevice::ReadOnly))
            tabelas += f.readAll();
    }
    return tabelas;
}

void LoginNavegador::chegou(qintptr descritor)
{
    // Another user's connection, or one whose owner cannot be told, is closed before any of it is
    // read; the attempt goes on waiting for the real callback.
    const Dono quem = dono ? dono(descritor) : Dono{};
    if (quem.nasTabelas)
        esperar(descritor);
    else if (quem.uid && *quem.uid == uint(::geteuid()))
        servir(descritor);
    else
        ::close(int(descritor));
}

void LoginNavegador::esperar(qintptr descritor)
{
    const std::optional<Pontas> p = pontas(descritor);
    if (!p) {
        ::close(int(descritor));
        return;
    }
    esperando.push_back({descritor, *p});
    if (esperando.size() + emLeitura.size() >= size_t(std::max(maxEsperando, 1)))
        aceitar(false);
    marcarLeitura();
}

void LoginNavegador::marcarLeitura()
{
    if (leituraMarcada || !emLeitura.empty() || esperando.empty())
        return;
    leituraMarcada = true;
    // Queued, so the connections the listener is still accepting join this reading.
    QMetaObject::invokeMethod(this, [this] {
        leituraMarcada = false;
        lerAsTabelas();
    }, Qt::QueuedConnection);
}

void LoginNavegador::lerAsTabelas()
{
    if (!emLeitura.empty() || esperando.empty())
        return;
    emLeitura = std::exchange(esperando, {});
    std::vector<Pontas> pedidas;
    pedidas.reserve(emLeitura.size());
    for (const Esperando& e : emLeitura)
        pedidas.push_back(e.pontas);
    using Donos = std::vector<std::optional<uint>>;
    auto promessa = std::make_shared<QPromise<Donos>>();
    promessa->start();
    auto* vigia = new QFutureWatcher<Donos>(this);
    connect(vigia, &QFutureWatcherBase::finished, this, [this, vigia] {
        vigia->deleteLater();
        lidas(vigia->result());
    });
    vigia->setFuture(promessa->future());
    // Off the GUI thread: a reading and its pass take tens of milliseconds with thousands of sockets.
    QThreadPool::globalInstance()->start([promessa, ler = lerTabelas, pedidas = std::move(pedidas)] {
        promessa->addResult(donosNasTabelas(ler ? ler() : QByteArray(), pedidas));
        promessa->finish();
    });
}

void LoginNavegador::lidas(const std::vector<std::optional<uint>>& donos)
{
    // The kernel hands its tables out in pieces while other sockets come and go, and a line can slip
    // between two pieces: a connection not found waits for one more reading before it is closed.
    const std::vector<Esperando> lote = std::exchange(emLeitura, {});
    for (size_t i = 0; i < lote.size(); ++i) {
        Esperando e = lote[i];
        const std::optional<uint> quem = i < donos.size() ? donos[i] : std::nullopt;
        if (quem && *quem == uint(::geteuid()))
            servir(e.descritor);
        else if (!quem && ++e.leituras < 2)
            esperando.push_back(e);
        else
            ::close(int(e.descritor));
    }
    if (esperando.size() < size_t(std::max(maxEsperando, 1)))
        aceitar(true);
    marcarLeitura();
}

void LoginNavegador::aceitar(bool sim)
{
    if (!escuta)
        return;
    // Qt's accept loop stops while this many connections wait in its own list, which ours leave
    // empty: 0 stops it before the next accept.
    escuta->setMaxPendingConnections(sim ? 30 : 0);
    if (sim)
        escuta->resumeAccepting();
}

void LoginNavegador::servir(qintptr descritor)
{
    // The sockets belong to this object, not to the listener, which goes at the end while they may
    // still be answering.
    auto* s = new QTcpSocket(this);
    if (!s->setSocketDescriptor(descritor)) {
        delete s;
        ::close(int(descritor));
        return;
    }
    atender(s);
}

void LoginNavegador::atender(QTcpSocket* s)
{
    s->setReadBufferSize(maxLeitura);
    agendar(prazoConexao, [c = QPointer(s)] {
        if (c)
            c->abort();
    });

    struct Conexao {
        QByteArray buffer;
        bool respondeu = false;
        std::optional<QString> token;
        bool fechou = false;
    };
    auto estadoConexao = std::make_shared<Conexao>();

    // Answer from what has arrived; once the answer is out (or cannot go), close, then hand over.
    auto responderJa = [this, s, estadoConexao] {
        Conexao& c = *estadoConexao;
        if (c.respondeu)
            return;
        c.respondeu = true;
        const Resposta r = responder(QString::fromUtf8(c.buffer), estado);
        c.buffer.clear();
        c.token = r.token;
        if (s->state() == QAbstractSocket::ConnectedState) {
            s->write(r.bytes);
            s->disconnectFromHost();
        }
        if (s->state() == QAbstractSocket::UnconnectedState && !c.fechou) {
            c.fechou = true;
            s->deleteLater();
            if (c.token)
                terminar(c.token);
        }
    };

    auto ler = [this, s, estadoConexao, responderJa] {
        Conexao& c = *estadoConexao;
        if (c.respondeu) {
            s->read(s->bytesAvailable()); // a body or more after the answer is not looked at
            return;
        }
        while (s->bytesAvailable() > 0) {
            c.buffer += s->read(maxLeitura);
            maiorBuffer = std::max(maiorBuffer, c.buffer.size());
            if (c.buffer.contains("\r\n\r\n") || c.buffer.size() > maxPedido) {
                responderJa();
                return;
            }
        }
    };
    connect(s, &QTcpSocket::readyRead, this, ler);
    connect(s, &QTcpSocket::disconnected, this, [this, s, estadoConexao, ler, responderJa] {
        Conexao& c = *estadoConexao;
        if (!c.respondeu) {
            // The peer ended, failed or was cancelled: answer from what came (the send cannot go).
            ler();
            responderJa();
            return;
        }
        if (c.fechou)
            return;
        c.fechou = true;
        s->deleteLater();
        if (c.token)
            terminar(c.token);
    });
    ler();
}

LoginNavegador::Resposta LoginNavegador::responder(const QString& pedido, const QString& estado)
{
    const qsizetype fimLinha = pedido.indexOf(QStringLiteral("\r\n"));
    const QString primeira = fimLinha < 0 ? pedido : pedido.left(fimLinha);
    const QStringList partes = primeira.split(u' ', Qt::SkipEmptyParts);
    const QString prefixo = QStringLiteral("/conectar?");
    std::optional<QString> recebido, token;
    if (partes.size() >= 2 && partes[0] == QLatin1String("GET") && partes[1].startsWith(prefixo)) {
        const QStringList pares = partes[1].mid(prefixo.size()).split(u'&', Qt::SkipEmptyParts);
        for (const QString& par : pares) {
            const qsizetype igual = par.indexOf(u'=');
            if (igual < 0)
                continue;
            const QString nome = par.left(igual);
            if (nome == QLatin1String("estado"))
                recebido = decodificar(par.mid(igual + 1));
            else if (nome == QLatin1String("token"))
                token = decodificar(par.mid(igual + 1));
        }
    }
    const bool bom = recebido && *recebido == estado && token && !token->isEmpty();
    const QByteArray& corpo = bom ? paginaBoa : paginaRuim;
    return {cabecalho(bom, corpo.size()) + corpo, bom ? token : std::nullopt};
}

void LoginNavegador::terminar(std::optional<QString> token)
{
    if (acabou)
        return;
    acabou = true;
    if (escuta) {
        escuta->close();
        escuta->deleteLater();
        escuta = nullptr;
    }
    if (continua)
        std::exchange(continua, nullptr)->retomar(std::move(token));
}
