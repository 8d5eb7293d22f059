#pragma once
// The signed-in cloud account, shared by reference between the delegate and the cloud client.
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class Sessao {
public:
    Sessao(const QString& refreshToken, bool visitante)
        : refreshToken(refreshToken), visitante(visitante) {}

    // A valid identity token, renewing the account first when needed. Throws ErroQZ.
    QCoro::Task<QString> token();

    QString uid;
    QString refreshToken;
    std::optional<QString> email;
    std::optional<QString> nome;
    bool visitante = false;
};
