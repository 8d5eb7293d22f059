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

int embaralhar(const QString&) { return indisponivel(); }
} // namespace Testes
