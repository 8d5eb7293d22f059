#include "cloud/Nuvem.h"

// The cloud service is not reachable from this version: every call fails as a network error,
// so callers keep their local-copy path.
namespace {
ErroQZ indisponivel()
{
    return ErroQZ(QStringLiteral("rede"), QStringLiteral("A nuvem ainda não está disponível nesta versão."));
}
} // namespace

QCoro::Task<QString> Sessao::token()
{
    throw indisponivel();
    co_return QString();
}

namespace Nuvem {
QCoro::Task<Resultado> enviar(Sessao&, QByteArray, QString, int, int, std::optional<QString>)
{
    throw indisponivel();
    co_return Resultado{};
}

QCoro::Task<Conta> lerConta(Sessao&, QString)
{
    throw indisponivel();
    co_return Conta{};
}
} // namespace Nuvem
