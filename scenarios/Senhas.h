#pragma once
// Scramble passwords the self-tests share: the editor scenario and the scrambler quality suite scramble with the
// same one.
#include <QString>

namespace Testes {
inline QString senhaEmbaralhar()
{
    return QStringLiteral("casa nova 42");
}
// Anything else: reading back with it must change nothing.
inline QString senhaErrada()
{
    return QStringLiteral("sol amarelo");
}
} // namespace Testes
