/*
 * Photographs the screens and turns images into encoded bytes or cropped copies. capturar reads
 * the screen geometry, hands the rectangles to capturarAreas on a pool thread, and pairs the
 * returned images with their screens by index. Errors come back as text in Resposta and become
 * Falha after the await. paraEnvio tries encodings through a replaceable encoder, dados by
 * default.
 */
#include "nucleo/Tela.h"

#include "nucleo/Png.h"
#include "platform/CapturaX11.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoroFuture>
#include <QGuiApplication>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace Tela {
QRect areaEmPixels(const QScreen* tela)
{
    // Qt keeps a screen's origin in device pixels and scales only its size.
    const QRect g = tela->geometry();
    const qreal s = tela->devicePixelRatio();
    // At a ratio of 1.5, a 1280×720 screen at (1920, 0) gives 1920×1080, still at (1920, 0).
    return {g.topLeft(), QSize(int(std::round(g.width() * s)), int(std::round(g.height() * s)))};
}

namespace {
struct Resposta {
    QList<QImage> imagens;
    QString erro;
};

Resposta capturarAreas(const QList<QRect>& areas, std::optional<int> congelarComFundo)
{
    Resposta r;
    try {
        r.imagens = CapturaX11::capturar(areas, congelarComFundo);
        // Tagged here, while each image has one owner: later it would cost a copy.
        for (QImage& img : r.imagens)
            img.setColorSpace(QColorSpace::SRgb);
    } catch (const std::exception& e) {
        // Kept as text because QtConcurrent carries only QException types across threads; another
        // type would surface as QUnhandledException.
        r.erro = QString::fromUtf8(e.what());
    }
    return r;
}
} // namespace

QCoro::Task<QList<FotoTela>> capturar(std::optional<int> congelarComFundo)
{
    // Screens are GUI objects: read them here, grab on a pool thread.
    const QList<QScreen*> telas = QGuiApplication::screens();
    // A screen can be unplugged during the grab, and a QPointer then turns null; the raw pointers
    // in telas are only counted after the await.
    QList<QPointer<QScreen>> guardadas;
    QList<qreal> escalas;
    QList<QRect> areas;
    for (QScreen* t : telas) {
        guardadas.append(t);
        escalas.append(t->devicePixelRatio());
        areas.append(areaEmPixels(t));
    }
    QFuture<Resposta> futuro = QtConcurrent::run(capturarAreas, areas, congelarComFundo);
    Resposta r = co_await futuro;
    if (!r.erro.isEmpty())
        throw Falha(r.erro.toStdString());
    QList<FotoTela> fotos;
    for (int i = 0; i < telas.size() && i < r.imagens.size(); ++i) {
        fotos.append(FotoTela{guardadas[i], r.imagens[i], escalas[i]});
    }
    co_return fotos;
}
} // namespace Tela

namespace Imagem {
std::optional<QByteArray> dados(const QImage& imagem, Tipo tipo, std::optional<double> qualidade)
{
    if (imagem.isNull())
        return std::nullopt;
    if (tipo == Tipo::png) {
        QByteArray png = Png::codificar(imagem);
        return png.isEmpty() ? std::nullopt : std::optional<QByteArray>(png);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter w(&buffer, "jpeg");
    // Rounded because truncation can lose a step: 0.29 * 100 falls just under 29 and would become
    // 28.
    w.setQuality(qualidade ? int(std::round(*qualidade * 100)) : 75);
    if (!w.write(imagem))
        return std::nullopt;
    return bytes;
}

std::optional<Envio> paraEnvio(const QImage& imagem, const Codificador& codificar)
{
    if (auto png = codificar(imagem, Tipo::png, std::nullopt); png && png->size() <= limiteEnvio)
        return Envio{*png, QStringLiteral("image/png")};
    static constexpr double qualidades[] = {0.92, 0.84, 0.76, 0.68, 0.6};
    for (double q : qualidades) {
        auto jpg = codificar(imagem, Tipo::jpeg, q);
        if (!jpg)
            continue;
        if (jpg->size() <= limiteEnvio || q <= 0.6)
            return Envio{*jpg, QStringLiteral("image/jpeg")};
    }
    return std::nullopt;
}

std::optional<QImage> copiaDe(const QImage& imagem, const QRectF& area)
{
    // The negated comparisons refuse a NaN size along with zero and negative ones.
    if (imagem.isNull() || !(area.width() > 0) || !(area.height() > 0))
        return std::nullopt;
    // QRect includes both corner points, hence the minus 1: left 10.2 and right 15.7 give pixels
    // 10 to 15, six in all.
    const QRect externo(QPoint(int(std::floor(area.left())), int(std::floor(area.top()))),
                        QPoint(int(std::ceil(area.right())) - 1, int(std::ceil(area.bottom())) - 1));
    const QRect r = externo.intersected(imagem.rect());
    if (r.isEmpty())
        return std::nullopt;
    QImage c = imagem.copy(r);
    if (c.format() != QImage::Format_RGB32)
        c = c.convertToFormat(QImage::Format_RGB32);
    return c;
}
} // namespace Imagem
