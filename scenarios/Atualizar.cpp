/*
 * Runs one update from check to swap and prints how far it got. The status tells the outcomes
 * apart: 0 swapped, 1 refused or failed, 2 no version information, 3 nothing newer announced. The
 * address is taken by value because the coroutine outlives the caller's expression while it waits.
 */
#include "scenarios/Testes.h"
#include "updater/Atualizador.h"

#include <exception>

namespace Testes {
QCoro::Task<int> atualizar(QString endereco)
{
    linha(QStringLiteral("este app: versão ") + Atualizador::versao() + QStringLiteral(" podeTrocar=")
          + (Atualizador::podeTrocar() ? QStringLiteral("true") : QStringLiteral("false")));
    const auto info = co_await Atualizador::verificar(endereco);
    if (!info) {
        linha(QStringLiteral("sem aviso de versão"));
        co_return 2;
    }
    const QString v = info->versao;
    if (!Atualizador::maior(v, Atualizador::versao())) {
        linha(QStringLiteral("em dia (anunciada ") + v + u')');
        co_return 3;
    }
    // Both handlers store their text here, so the two kinds of failure share one exit.
    std::optional<QString> motivo;
    try {
        co_await Atualizador::baixarETrocar(*info, [](const QString& s) { linha(QStringLiteral("passo: ") + s); });
    } catch (const Atualizador::Falha& f) {
        motivo = f.motivo;
    } catch (const std::exception& e) {
        motivo = QString::fromUtf8(e.what());
    }
    if (motivo) {
        linha(QStringLiteral("recusado: ") + *motivo);
        co_return 1;
    }
    linha(QStringLiteral("trocado para ") + v);
    co_return 0;
}
} // namespace Testes
