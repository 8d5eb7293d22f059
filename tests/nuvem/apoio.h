#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the cloud client's tests: it logs every request as it
// arrived on the wire and answers each with what the test queued (404 when nothing is queued).
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <optional>

#include "cloud/ErroQZ.h"
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QCoro/QCoroTask>

struct Pedido {
    QByteArray metodo;
    QByteArray alvo; // the raw request target, path and query
    QMap<QByteArray, QByteArray> cabecalhos; // names in lower case
    QByteArray corpo;
};

struct Resposta {
    int status = 200;
    QByteArray corpo;
    QByteArray tipo = "application/json";
    QList<QPair<QByteArray, QByteArray>> extras;
    bool fechar = false; // close the connection without answering
    QByteArray cru;      // when set, sent as is instead of an HTTP answer
    bool semFim = false; // after `cru`, body bytes for as long as the client reads them

    static Resposta com(int status, QByteArray corpo)
    {
        Resposta r;
        r.status = status;
        r.corpo = std::move(corpo);
        return r;
    }
};

class Servidor : public QObject {
public:
    // Port 0 lets the system pick one.
    bool abrir(quint16 porta = 0)
    {
        QObject::connect(&servidor, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = servidor.nextPendingConnection()) {
                s->setParent(this);
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { ler(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        return servidor.listen(QHostAddress::LocalHost, porta);
    }
    quint16 porta() const { return servidor.serverPort(); }
    QString raiz() const { return QStringLiteral("http://127.0.0.1:%1").arg(porta()); }

    QList<Resposta> fila;
    // Answers every request once the queue is empty (a client may send a request again).
    std::optional<Resposta> sempre;
    QList<Pedido> pedidos;

private:
    void ler(QTcpSocket* s)
    {
        QByteArray& buf = buffers[s];
        buf += s->readAll();
        const qsizetype fim = buf.indexOf("\r\n\r\n");
        if (fim < 0)
            return;
        Pedido p;
        const QList<QByteArray> linhas = buf.left(fim).split('\n');
        const QList<QByteArray> primeira = linhas.value(0).trimmed().split(' ');
        p.metodo = primeira.value(0);
        p.alvo = primeira.value(1);
        for (qsizetype i = 1; i < linhas.size(); ++i) {
            const qsizetype dois = linhas[i].indexOf(':');
            if (dois > 0)
                p.cabecalhos.insert(linhas[i].left(dois).trimmed().toLower(), linhas[i].mid(dois + 1).trimmed());
        }
        const qsizetype tamanho = p.cabecalhos.value("content-length", "0").toLongLong();
        if (buf.size() < fim + 4 + tamanho)
            return;
        p.corpo = buf.mid(fim + 4, tamanho);
        buffers.remove(s);
        pedidos.append(p);

        Resposta r;
        if (!fila.isEmpty())
            r = fila.takeFirst();
        else if (sempre)
            r = *sempre;
        else
            r.status = 404;
        if (r.fechar) {
            s->abort();
            return;
        }
        if (r.semFim) {
            s->write(r.cru);
            QObject::connect(s, &QTcpSocket::bytesWritten, s, [s] {
                if (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < (64 << 10))
                    s->write(QByteArray(64 << 10, 'x'));
            });
            return;
        }
        if (!r.cru.isEmpty()) {
            s->write(r.cru);
        } else {
            QByteArray saida = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
            saida += "Content-Type: " + r.tipo + "\r\n";
            for (const auto& [nome, valor] : r.extras)
                saida += nome + ": " + valor + "\r\n";
            saida += "Content-Length: " + QByteArray::number(r.corpo.size()) + "\r\nConnection: close\r\n\r\n";
            saida += r.corpo;
            s->write(saida);
        }
        s->disconnectFromHost();
    }

    QTcpServer servidor;
    QMap<QTcpSocket*, QByteArray> buffers;
};

// Runs a task to its end in a nested event loop and keeps either its value or its ErroQZ.
template <class T> struct Fim {
    std::optional<T> valor;
    std::optional<ErroQZ> erro;
};

namespace detalhe {
template <class T> QCoro::Task<> guardar(QCoro::Task<T> t, Fim<T>* f)
{
    try {
        f->valor.emplace(co_await std::move(t));
    } catch (const ErroQZ& e) {
        f->erro.emplace(e);
    }
}
inline QCoro::Task<> guardarVazio(QCoro::Task<> t, std::optional<ErroQZ>* f)
{
    try {
        co_await std::move(t);
    } catch (const ErroQZ& e) {
        f->emplace(e);
    }
}
} // namespace detalhe

template <class T> Fim<T> rodar(QCoro::Task<T> t)
{
    Fim<T> f;
    QCoro::waitFor(detalhe::guardar(std::move(t), &f));
    return f;
}

// For a task without a value: the error, or nothing when it succeeded.
inline std::optional<ErroQZ> rodarVazio(QCoro::Task<> t)
{
    std::optional<ErroQZ> e;
    QCoro::waitFor(detalhe::guardarVazio(std::move(t), &e));
    return e;
}

// The control port of the cloud stand-in (started by ambiente.sh --nuvem), reached with a client of
// its own so that nothing of the cloud client stands between a test and what it checks.
class Controle {
public:
    Controle() : raiz(qEnvironmentVariable("RETRATITO_NUVEM_CONTROLE")) {}
    bool existe() const { return !raiz.isEmpty(); }

    QJsonValue pedir(const QByteArray& metodo, const QString& rota, const QJsonObject& corpo = {})
    {
        QNetworkRequest req(QUrl(raiz + rota));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        QNetworkReply* r = nam.sendCustomRequest(req, metodo, QJsonDocument(corpo).toJson(QJsonDocument::Compact));
        QEventLoop laco;
        QObject::connect(r, &QNetworkReply::finished, &laco, &QEventLoop::quit);
        laco.exec();
        r->deleteLater();
        const QByteArray bytes = r->readAll();
        const QJsonDocument d = QJsonDocument::fromJson(bytes);
        ultimoStatus = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
    }

    // What the stand-in received since the last clear, control requests left out.
    QJsonArray registro()
    {
        QJsonArray r;
        for (const QJsonValue v : pedir("GET", QStringLiteral("/registro")).toArray())
            if (v[QLatin1String("servico")].toString() != QLatin1String("controle"))
                r.append(v);
        return r;
    }

    int ultimoStatus = 0;

private:
    QString raiz;
    QNetworkAccessManager nam;
};

// A header of a logged request, by name in any case.
inline QString cabecalho(const QJsonValue& pedido, const QString& nome)
{
    for (const QJsonValue par : pedido[QLatin1String("cabecalhos")].toArray())
        if (par[0].toString().compare(nome, Qt::CaseInsensitive) == 0)
            return par[1].toString();
    return QString();
}
