#pragma once
// Raw screen grabs from the X server, on a connection of our own so they can run off the GUI thread.
#include <QImage>
#include <QList>
#include <QRect>
#include <functional>
#include <optional>
#include <stdexcept>

namespace CapturaX11 {
struct Falha : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One image per rectangle (device pixels of the root window), in order. Throws Falha.
// The server writes into shared memory of each image's own, given back with it; over the socket when it
// cannot, or when RETRATITO_SEM_SHM is set. With `congelarComFundo` (a dim's alpha) the server freezes
// each rectangle in a pixmap of its own, makes from it the background `fundoEscurecido` asks for at that
// alpha, and the images stay black until `completar` brings the frozen pixels in (over the socket they
// are always there at once): the frozen screen can be shown first.
QList<QImage> capturar(const QList<QRect>& areas, std::optional<int> congelarComFundo = {});
// Brings in the frozen pixels of the images `capturar` left to come; nothing for the others. Throws Falha,
// as a refused grab does, when the server refuses a part of them or is gone: those photos stay incomplete.
void completar(const QList<QImage>& fotos);
// Seam for tests: `completar` calls it with the frozen pixmap and the first line before each band it reads.
inline std::function<void(quint32 pixmap, int linha)> antesDaBanda;

// Makes `foto` (an image `capturar` gave, still held), under black at `alfa` (0–255), the background of
// `janela`: the server shows it the moment the window maps, before its owner paints, with no pixels through
// the socket. Done by the server when this returns. False when it cannot be done (a photo that came over
// the socket, no RENDER): the window is left as it was.
bool fundoEscurecido(quint32 janela, const QImage& foto, int alfa);
// The window's background is none again; the server's copy of the photo goes with it.
void semFundo(quint32 janela);
} // namespace CapturaX11
