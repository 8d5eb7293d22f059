/*
 * Takes one capture of the screens, prints the geometry, scale, size and colour space of each
 * photo, and writes the first one as PNG to the given path. The status is 0 once the file is
 * closed without error and 1 for any failure before that, including a capture that gave no photos.
 */
#include "nucleo/Tela.h"
#include "scenarios/Testes.h"

#include <QColorSpace>
#include <QFile>

namespace Testes {
QCoro::Task<int> captura(QString caminho)
{
    // X11 needs no permission to read the screen.
    linha(QStringLiteral("permitido=true"));
    QList<FotoTela> fotos;
    try {
        fotos = co_await Tela::capturar();
    } catch (const std::exception& e) {
        linha(QStringLiteral("FALHOU: ") + QString::fromUtf8(e.what()));
        co_return 1;
    }
    if (fotos.isEmpty())
        co_return 1;
    for (const FotoTela& f : fotos) {
        // A photo whose screen is no longer there is still listed, with an empty rectangle.
        const QRect g = f.tela ? f.tela->geometry() : QRect();
        const QString cor = f.imagem.colorSpace().isValid() && !f.imagem.colorSpace().description().isEmpty()
                                ? f.imagem.colorSpace().description()
                                : QStringLiteral("?");
        // The five numbers are filled in by one call; the colour description goes last, so a
        // percent sign in it cannot be taken for a placeholder.
        linha(QStringLiteral("tela (%1, %2, %3, %4) escala %5 imagem %6x%7 cor %8")
                  .arg(numero(g.x()), numero(g.y()), numero(g.width()), numero(g.height()),
                       numero(f.escala))
                  .arg(f.imagem.width())
                  .arg(f.imagem.height())
                  .arg(cor));
    }
    const auto png = Imagem::dados(fotos.first().imagem, Imagem::Tipo::png);
    if (!png) {
        linha(QStringLiteral("FALHOU: não deu para codificar a imagem"));
        co_return 1;
    }
    // The write only fills Qt's buffer: a full disk shows at the flush, or at the close.
    QFile f(caminho);
    // A short write counts as a failure, not just a refused one.
    if (!f.open(QIODevice::WriteOnly) || f.write(*png) != png->size() || !f.flush()) {
        linha(QStringLiteral("FALHOU: ") + f.errorString());
        co_return 1;
    }
    f.close();
    if (f.error() != QFileDevice::NoError) {
        linha(QStringLiteral("FALHOU: ") + f.errorString());
        co_return 1;
    }
    linha(QStringLiteral("gravou %1 bytes").arg(png->size()));
    co_return 0;
}
} // namespace Testes
