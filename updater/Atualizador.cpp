#include "updater/Atualizador.h"

namespace Atualizador {
namespace {
Buscar buscarPedido;
QString raiz;
} // namespace

void configurar(Buscar buscar, QString siteRaiz)
{
    buscarPedido = std::move(buscar);
    raiz = std::move(siteRaiz);
}

QString versao()
{
#ifdef RETRATITO_VERSAO
    const QString v = QStringLiteral(RETRATITO_VERSAO);
    return v.isEmpty() ? QStringLiteral("1.0.0") : v;
#else
    return QStringLiteral("1.0.0");
#endif
}

// Not built yet: no copy is ever replaced.
bool podeTrocar() { return false; }
QCoro::Task<std::optional<Info>> verificar(QString) { co_return std::nullopt; }
bool maior(const QString&, const QString&) { return false; }
QCoro::Task<> baixarETrocar(Info, std::function<void(const QString&)>, std::function<QCoro::Task<>()>)
{
    throw Falha(QStringLiteral("o app não está numa pasta em que dá para gravar"));
    co_return;
}
void reabrirQuandoFechar() {}
} // namespace Atualizador
