#pragma once
// A slow HTTP peer on 127.0.0.1: on a timer it reads the request (`lerPorVez` bytes a tick, or all that came),
// then sends its answer one piece a tick and closes. Every answer is a finite list, so it stops by itself.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

class Gotejador : public QObject {
public:
    QList<QByteArray> gotas; // the answer, a piece a tick
    int intervalo = 100;     // ms between ticks
    qint64 lerPorVez = 0;    // request bytes taken a tick; 0: all that came
    qint64 lidos = 0;        // request bytes taken, every connection together

    // Each piece of `texto` alone: a byte a tick.
    static QList<QByteArray> bytes(const QByteArray& texto)
    {
        QList<QByteArray> r;
        for (char c : texto)
            r.append(QByteArray(1, c));
        return r;
    }

    bool abrir()
    {
        QObject::connect(&servidor, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = servidor.nextPendingConnection())
                atender(s);
        });
        return servidor.listen(QHostAddress::LocalHost);
    }
    QString raiz() const { return QStringLiteral("http://127.0.0.1:%1").arg(servidor.serverPort()); }

private:
    // Head and body as Content-Length says.
    static bool inteiro(const QByteArray& pedido)
    {
        const qsizetype fim = pedido.indexOf("\r\n\r\n");
        if (fim < 0)
            return false;
        qint64 tamanho = 0;
        for (const QByteArray& l : pedido.left(fim).split('\n')) {
            const qsizetype dois = l.indexOf(':');
            if (dois > 0 && l.left(dois).trimmed().toLower() == "content-length")
                tamanho = l.mid(dois + 1).trimmed().toLongLong();
        }
        return pedido.size() >= fim + 4 + tamanho;
    }

    void atender(QTcpSocket* s)
    {
        s->setParent(this);
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        if (lerPorVez > 0) {
            // Neither Qt nor the kernel takes much more than a tick's share, so a client's upload waits on us.
            s->setReadBufferSize(lerPorVez);
            s->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, int(lerPorVez));
        }
        auto pedido = std::make_shared<QByteArray>();
        auto proxima = std::make_shared<qsizetype>(-1); // -1 while the request is still coming
        auto* relogio = new QTimer(s);
        QObject::connect(relogio, &QTimer::timeout, s, [this, s, pedido, proxima, relogio] {
            if (*proxima < 0) {
                const QByteArray b = lerPorVez > 0 ? s->read(lerPorVez) : s->readAll();
                lidos += b.size();
                *pedido += b;
                if (!inteiro(*pedido))
                    return;
                *proxima = 0;
            }
            if (*proxima < gotas.size()) {
                s->write(gotas[(*proxima)++]);
                return;
            }
            relogio->stop();
            s->disconnectFromHost();
        });
        relogio->start(intervalo);
    }

    QTcpServer servidor;
};
