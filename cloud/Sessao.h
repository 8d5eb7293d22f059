#pragma once
// The signed-in cloud account, shared by reference between the delegate and the cloud client, which
// renews it in place. Only refreshToken and visitante are stored; the rest comes from renewals.
#include "cloud/Http.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class Sessao {
public:
    using Instante = std::chrono::system_clock::time_point;

    // Fresh: no identity token and expired since ever, so the first token() renews.
    Sessao(const QString& refreshToken, bool visitante)
        : refreshToken(refreshToken), visitante(visitante) {}

    // Exchanges the refresh token for a new identity token and reads the account from its claims.
    // Throws ErroQZ: "sessao" when the service refuses the refresh token, "rede" otherwise; a
    // failure leaves the session as it was.
    QCoro::Task<> renovar();
    // The identity token, renewing first when there is none or it is stale. Throws ErroQZ.
    QCoro::Task<QString> token();
    // Renews now, whatever the clock says, and gives the new identity token: for a token a service
    // refused before its time. Throws ErroQZ as renovar() does.
    QCoro::Task<QString> renovado();
    // A new guest account from an anonymous sign-up. Throws ErroQZ "rede".
    static QCoro::Task<Sessao> novoVisitante();

    // What renovar() does with the secure-token service's answer.
    void aplicarRenovacao(const Http::Resposta& resposta);

    // From when the identity token counts as stale.
    Instante expira() const { return expiraEm; }

    QString uid;
    QString refreshToken;
    std::optional<QString> email;
    std::optional<QString> nome;
    bool visitante = false;
    // The clock every expiry is read from; tests set their own.
    std::function<Instante()> relogio = [] { return std::chrono::system_clock::now(); };

private:
    std::optional<QString> idToken;
    Instante expiraEm = Instante::min();
};
