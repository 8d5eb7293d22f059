#pragma once
// The signed-in cloud account, shared by reference between the delegate and the cloud client.
#include <QString>

class Sessao {
public:
    Sessao(const QString& refreshToken, bool visitante)
        : refreshToken(refreshToken), visitante(visitante) {}

    QString refreshToken;
    bool visitante = false;
};
