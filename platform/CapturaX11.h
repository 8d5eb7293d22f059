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
} // namespace CapturaX11
