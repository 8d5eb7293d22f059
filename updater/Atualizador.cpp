#include "updater/Atualizador.h"

namespace Atualizador {
QString versao()
{
#ifdef RETRATITO_VERSAO
    const QString v = QStringLiteral(RETRATITO_VERSAO);
    return v.isEmpty() ? QStringLiteral("1.0.0") : v;
#else
    return QStringLiteral("1.0.0");
#endif
}
} // namespace Atualizador
