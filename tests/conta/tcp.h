#pragma once
// One raw HTTP exchange with the sign-in listener, as a browser's callback would make it.
#include <QTcpSocket>
#include <QTest>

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
