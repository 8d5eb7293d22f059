#pragma once
// Lengths as a user counts them: user-perceived characters (grapheme clusters), not code units.
#include <QString>

// The first `n` user-perceived characters of `s` (all of it when it holds fewer; nothing when n <= 0).
QString primeirosGrafemas(const QString& s, qsizetype n);
