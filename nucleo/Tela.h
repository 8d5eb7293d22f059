#pragma once
// Photos of every screen, and the program's one image encoder.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QScreen>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>
#include <stdexcept>

struct FotoTela {
    QPointer<QScreen> tela;
    QImage imagem; // device pixels
    qreal escala = 1;
};

namespace Tela {
struct Falha : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// One photo per screen in QGuiApplication::screens() order, cursor not included.
// The grab runs off the GUI thread; the caller resumes on it. Throws Falha.
// With `congelarComFundo` (a dim's alpha) the photos may stay black until CapturaX11::completar brings in
// the screens as they were, and the server has them ready as dimmed backgrounds (CapturaX11::fundoEscurecido).
QCoro::Task<QList<FotoTela>> capturar(std::optional<int> congelarComFundo = {});
// The screen's area in device pixels of the X root window.
QRect areaEmPixels(const QScreen* tela);
} // namespace Tela

namespace Imagem {
enum class Tipo { png, jpeg };
inline constexpr qint64 limiteEnvio = 8388608;

struct Envio {
    QByteArray dados;
    QString tipo; // "image/png" or "image/jpeg"
};
using Codificador = std::function<std::optional<QByteArray>(const QImage&, Tipo, std::optional<double>)>;

std::optional<QByteArray> dados(const QImage& imagem, Tipo tipo, std::optional<double> qualidade = {});
// PNG when it fits in 8 MiB, else JPEG at 0.92, 0.84, 0.76, 0.68 and 0.6 (the last whatever its size).
std::optional<Envio> paraEnvio(const QImage& imagem, const Codificador& codificar = dados);
// The rectangle rounded outward to whole pixels and cut to the image; nothing when empty.
std::optional<QImage> copiaDe(const QImage& imagem, const QRectF& area);
} // namespace Imagem
