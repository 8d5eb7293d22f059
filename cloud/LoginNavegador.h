#pragma once
// One browser sign-in attempt: a small HTTP listener on 127.0.0.1 that the site's sign-in page calls
// back with the account's refresh token. Everything runs on the GUI thread but the readings of the
// TCP tables; cancelar() may come from any thread.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <coroutine>
#include <functional>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

class LoginNavegador : public QObject {
    Q_OBJECT
public:
    // Runs f once, d from now, on the GUI thread. The 10 s per-connection and 600 s per-attempt
    // deadlines both go through it; tests put a clock they fire themselves here before entrar().
    using Agendador = std::function<void(std::chrono::milliseconds d, std::function<void()> f)>;

    explicit LoginNavegador(QObject* pai = nullptr);
    ~LoginNavegador() override;

    // The refresh token, or nothing when the attempt is cancelled, fails or times out. Once per object.
    QCoro::Task<std::optional<QString>> entrar();
    // Ends the attempt with nothing. Any thread, any time, any number of times.
    void cancelar();

    // The state the callback must bring back (32 characters).
    const QString estado;
    Agendador agendar;
    // Opens the sign-in page in the user's browser. This layer has no GUI: the caller sets it (the
    // shell with its web opener); left empty, nothing opens and the attempt waits for a callback.
    std::function<void(const QUrl&)> abrir;
    // What a look at an accepted connection tells of the owner of its other end: the user id; nothing
    // when it has no owner or none can be told; or, where the kernel's exact lookup is refused, that
    // the TCP tables must tell.
    struct Dono {
        std::optional<uint> uid;
        bool nasTabelas = false;
    };
    // The owner of the other end of an accepted connection, by its descriptor. The page's address,
    // port and state included, is on command lines every account on the machine can read, so only this
    // user's own processes are served; any other connection is closed unread. Tests swap it.
    std::function<Dono(qintptr descritor)> dono = donoDaPonta;
    // Both TCP tables as the kernel prints them, /proc/net/tcp then tcp6, for the owners `dono` leaves
    // to them. A reading costs a line for every TCP socket on the machine, so one serves every
    // connection waiting when it starts; it runs on a pool thread, and may end after this object.
    // Tests swap it to count the readings.
    std::function<QByteArray()> lerTabelas = tabelasDoKernel;
    // The most connections waiting for the tables at once, each holding a descriptor: at this many
    // the listener stops accepting until a reading has told their owners, and the rest wait in the
    // kernel's queue. Half the descriptors the process may open (64 to 4096), so the rest of the
    // program keeps the other half; tests lower it.
    int maxEsperando;
    // The owner of the socket whose own end is our peer's and whose far end is ours, looked up alone
    // through the kernel's socket diagnostics; `nasTabelas` where those are refused. A socket no
    // process holds any more has no owner.
    static Dono donoDaPonta(qintptr descritor);
    static QByteArray tabelasDoKernel();

    static constexpr int maxLeitura = 16384;
    static constexpr int maxPedido = 65535;
    static constexpr std::chrono::seconds prazoConexao{10};
    static constexpr std::chrono::seconds prazoTotal{600};

    // The listener's port while it listens, else 0.
    quint16 porta() const;
    // The most bytes any one connection's request buffer has held.
    qsizetype maiorPedido() const { return maiorBuffer; }

    // The answer to one request as it arrived; the token when the callback is good.
    struct Resposta {
        QByteArray bytes;
        std::optional<QString> token;
    };
    static Resposta responder(const QString& pedido, const QString& estado);

signals:
    // The sign-in page's address, once the listener is ready (before it is opened or printed).
    void pagina(const QUrl& endereco);

private:
    struct Espera;
    struct Esperando;
    void comecar(Espera* e);
    void pronto();
    void chegou(qintptr descritor);
    void esperar(qintptr descritor);
    void marcarLeitura();
    void lerAsTabelas();
    void lidas(const std::vector<std::optional<uint>>& donos);
    void aceitar(bool sim);
    void servir(qintptr descritor);
    void atender(QTcpSocket* s);
    void terminar(std::optional<QString> token);

    QPointer<QTcpServer> escuta;
    Espera* continua = nullptr;
    bool acabou = false;
    qsizetype maiorBuffer = 0;
    // Connections waiting for the next reading of the tables, and those the current one is for.
    std::vector<Esperando> esperando, emLeitura;
    bool leituraMarcada = false;
};
