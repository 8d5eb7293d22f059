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
} // namespace Nuvem
