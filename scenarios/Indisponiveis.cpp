#include "scenarios/Testes.h"

// Scenarios whose parts of the program are not in this version yet.
namespace Testes {
namespace {
int indisponivel()
{
    linha(QStringLiteral("FALHOU: cenário indisponível nesta versão"));
    return 1;
}
} // namespace

QCoro::Task<int> nuvem() { co_return indisponivel(); }
QCoro::Task<int> desenho(QString) { co_return indisponivel(); }
QCoro::Task<int> atualizar(QString) { co_return indisponivel(); }
} // namespace Testes
