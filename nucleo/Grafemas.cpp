/*
 * Walks Unicode grapheme boundaries and cuts at the n-th, so combining marks and emoji sequences
 * stay whole.
 */
#include "nucleo/Grafemas.h"

#include <QTextBoundaryFinder>

QString primeirosGrafemas(const QString& s, qsizetype n)
{
    if (n <= 0)
        return {};
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    qsizetype contados = 0;
    while (f.toNextBoundary() >= 0) {
        if (++contados == n)
            return s.left(f.position());
    }
    return s;
}
