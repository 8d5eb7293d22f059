#pragma once
// The text scrambler's process-wide state.
#include <QString>

namespace Embaralhar {
// The scramble password of this run: empty at start, kept in memory only, never stored.
// Empty means the fixed letter table; anything else keys the scrambling.
QString& senha();
} // namespace Embaralhar
