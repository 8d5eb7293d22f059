// Reading a region with the recogniser: not wired yet, every reading gives nothing.
#include "scrambler/Embaralhar.h"

#include <QImage>
#include <QtConcurrent>

namespace Embaralhar {
std::optional<Leitura> ler(const QImage&, const QRectF&, bool, const QString&)
{
    return std::nullopt;
}
QFuture<std::optional<Leitura>> lerDepois(const QImage& imagem, const QRectF& r, bool descriptografar,
                                          const QString& senha)
{
    return QtConcurrent::run([=] { return ler(imagem, r, descriptografar, senha); });
}
} // namespace Embaralhar
