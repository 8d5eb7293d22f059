#pragma once
// Raw screen grabs from the X server, on a connection of our own so they can run off the GUI thread.
#include <QImage>
#include <QList>
#include <QRect>
#include <stdexcept>

namespace CapturaX11 {
struct Falha : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One image per rectangle (device pixels of the root window), in order. Throws Falha.
// The server writes into shared memory kept between captures (one area per rectangle, reused once no
// image shows it); over the socket when it cannot, or when RETRATITO_SEM_SHM is set.
QList<QImage> capturar(const QList<QRect>& areas);

// Makes `foto` (an image `capturar` gave, still held), under black at `alfa` (0–255), the background of
// `janela`: the server shows it the moment the window maps, before its owner paints, with no pixels through
// the socket. Done by the server when this returns. False when it cannot be done (a photo that came over
// the socket, no RENDER): the window is left as it was.
bool fundoEscurecido(quint32 janela, const QImage& foto, int alfa);
// The window's background is none again; the server's copy of the photo goes with it.
void semFundo(quint32 janela);
} // namespace CapturaX11
