#pragma once
// Uploads and account documents in the cloud.
#include "cloud/ErroQZ.h"
#include "cloud/Sessao.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <optional>

struct Resultado {
    QString id;
    QString link;
    std::optional<QString> apagada; // the oldest print deleted to make room
};

namespace Nuvem {
struct Conta {
    qint64 total = 0;
    qint64 hoje = 0;
};

QCoro::Task<Resultado> enviar(Sessao& sessao, QByteArray dados, QString tipo, int w, int h,
                              std::optional<QString> legenda);
QCoro::Task<Conta> lerConta(Sessao& sessao, QString token);

// The error for a document or object reply whose status the caller does not accept. With
// RETRATITO_DEBUG=1 in the live environment the whole reply also goes to standard error.
ErroQZ falha(int status, const QString& texto);

// The 62 characters of identifiers: upper case, lower case, digits.
const QString& base62();
// n characters drawn evenly from base62() with the system's secure random source; "" for n <= 0.
QString novoId(int n);
} // namespace Nuvem
