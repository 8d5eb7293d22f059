#pragma once
// The running version and, later, the self-update.
#include <QString>

namespace Atualizador {
// The version compiled in; "1.0.0" when the build gave none.
QString versao();
} // namespace Atualizador
