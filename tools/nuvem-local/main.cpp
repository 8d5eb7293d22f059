// retratito-nuvem-local: the hosted services and the web site, on this machine, for tests and
// development. Prints "PRONTO site=<port> controle=<port>" once every port listens.
#include "NuvemLocal.h"

#include <QAbstractHttpServer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {
// One server per port, since a request does not tell which port it came in on; no routes,
// because the router matches the decoded path and "%2F" must stay one segment.
class Porta : public QAbstractHttpServer {
public:
    // Every port shares the one NuvemLocal by reference, so it must outlive the ports; all are
    // served from the main thread's event loop, so its state needs no lock.
    Porta(NuvemLocal& n, NuvemLocal::Servico s)
        : nuvem(n)
        , servico(s)
    {
    }

protected:
    // Copies the request into a Pedido, lets atender decide, then ends in one of three ways:
    // dropped connection, raw bytes, or a normal HTTP answer. It returns true on each path, which
    // tells the base class that the request was taken.
    bool handleRequest(const QHttpServerRequest& pedido, QTcpSocket* socket) override
    {
        Pedido p;
        p.metodo = metodo(pedido.method());
        const QUrl url = pedido.url();
        // Decoding here would turn "/o/a%2Fb" into "/o/a/b", and one segment would become two.
        p.caminho = url.path(QUrl::FullyEncoded).toLatin1();
        if (url.hasQuery()) p.consulta = url.query(QUrl::FullyEncoded).toLatin1();
        p.cabecalhos = pedido.headers();
        p.corpo = pedido.body();
        const Resposta r = nuvem.atender(servico, p);
        // Tested first, so it wins over cru and over the status. abort drops the connection at
        // once, without waiting to send anything.
        if (r.fechar) {
            socket->abort();
            return true;
        }
        // isNull, not isEmpty: an empty but non-null array still takes this path and closes
        // without sending a byte. disconnectFromHost, unlike abort, waits until the written bytes
        // have gone out.
        if (!r.cru.isNull()) {
            socket->write(r.cru);
            socket->disconnectFromHost();
            return true;
        }
        QHttpServerResponder resp = makeResponder(pedido, socket);
        resp.writeStatusLine(QHttpServerResponder::StatusCode(r.status));
        for (const auto& [nome, valor] : r.cabecalhos)
            resp.writeHeader(nome, valor);
        // Always taken from the body's real size, so cabecalhos should not bring a Content-Length
        // of its own.
        resp.writeHeader("Content-Length", QByteArray::number(r.corpo.size()));
        resp.writeBody(r.corpo);
        return true;
    }
    // The base class requires this override, but handleRequest never returns false, so there is
    // nothing left to answer here.
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override { }

private:
    static QString metodo(QHttpServerRequest::Method m)
    {
        switch (m) {
        case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
        case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
        case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
        case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
        case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
        case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
        case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
        default: return QStringLiteral("OUTRO");
        }
    }
    NuvemLocal& nuvem;
    NuvemLocal::Servico servico;
};
} // namespace

int main(int argc, char** argv)
{
    // A reader that went away must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("retratito-nuvem-local"));

    QCommandLineParser cl;
    cl.setApplicationDescription(QStringLiteral(
        "Serviços de nuvem e site do Retratito nesta máquina: identidade 9099, documentos 8181, objetos 9198."));
    cl.addHelpOption();
    const QCommandLineOption soSite(QStringLiteral("so-site"), QStringLiteral("Abre só o site e o controle."));
    const QCommandLineOption chave(QStringLiteral("chave"), QStringLiteral("Chave de API da web."),
        QStringLiteral("chave"), QStringLiteral(NUVEM_LOCAL_CHAVE));
    const QCommandLineOption projeto(QStringLiteral("projeto"), QStringLiteral("Id do projeto."),
        QStringLiteral("id"), QStringLiteral(NUVEM_LOCAL_PROJETO));
    const QCommandLineOption balde(QStringLiteral("balde"), QStringLiteral("Balde dos objetos."),
        QStringLiteral("nome"), QStringLiteral(NUVEM_LOCAL_BALDE));
    cl.addOptions({soSite, chave, projeto, balde});
    cl.process(app);

    // Positional: the order must follow the Opcoes fields chave, projeto, balde. Declared before
    // portas so that it is destroyed after them.
    NuvemLocal nuvem({cl.value(chave), cl.value(projeto), cl.value(balde)});
    using S = NuvemLocal::Servico;
    std::vector<std::unique_ptr<Porta>> portas;
    // Listens on loopback only and returns the port really bound: 8181 gives 8181, while 0 lets
    // the system pick a free one. A returned 0 means failure and ends the program before the
    // PRONTO line.
    auto abrir = [&](S s, quint16 numero) -> quint16 {
        portas.push_back(std::make_unique<Porta>(nuvem, s));
        const quint16 p = portas.back()->listen(QHostAddress::LocalHost, numero);
        if (p == 0) {
            std::fprintf(stderr, "retratito-nuvem-local: não deu para escutar em 127.0.0.1:%u\n", unsigned(numero));
            std::exit(1);
        }
        return p;
    };
    // With so-site the fixed ports stay free, so such a run can start beside a full one.
    if (!cl.isSet(soSite)) {
        abrir(S::Identidade, 9099);
        abrir(S::Documentos, 8181);
        abrir(S::Objetos, 9198);
    }
    const quint16 site = abrir(S::Site, 0);
    const quint16 controle = abrir(S::Controle, 0);
    std::printf("PRONTO site=%u controle=%u\n", unsigned(site), unsigned(controle));
    // Into a pipe stdout is block-buffered, and exec does not return; without the flush a test
    // waiting for this line would hang.
    std::fflush(stdout);
    return app.exec();
}
