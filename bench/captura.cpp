// Screen photo and encoding costs on the running X display, beside a raw grab and Qt's own PNG writer.
#include "nucleo/Tela.h"
#include "bench/comum.h"
#include "scenarios/Testes.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
template <typename F>
double medir(int vezes, F f)
{
    QList<double> t;
    for (int i = 0; i < vezes; ++i) {
        QElapsedTimer r;
        r.start();
        f();
        t.append(r.nsecsElapsed() / 1e6);
    }
    return mediana(t);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int vezes = 15;
    const QList<QLabel*> janelas = mostrarFundos();

    QList<QRect> areas;
    for (QScreen* s : QGuiApplication::screens())
        areas.append(Tela::areaEmPixels(s));
    std::printf("telas %lld\n", static_cast<long long>(areas.size()));

    // Interleaved, so both see the same machine load.
    QList<FotoTela> fotos;
    QList<double> tCru, tCaptura;
    for (int i = 0; i < 2 * vezes + 1; ++i) {
        tCru.append(medir(1, [&] { grabCru(areas); }));
        tCaptura.append(medir(1, [&] {
            fotos.clear();
            fotos = QCoro::waitFor(Tela::capturar());
        }));
    }
    const double cru = mediana(tCru);
    const double captura = mediana(tCaptura);
    const QImage principal = fotos.value(0).imagem;

    QByteArray png, pngQt, jpeg;
    const double tPng = medir(vezes, [&] { png = *Imagem::dados(principal, Imagem::Tipo::png); });
    const double tPngQt = medir(vezes, [&] {
        pngQt.clear();
        QBuffer b(&pngQt);
        b.open(QIODevice::WriteOnly);
        QImageWriter(&b, "png").write(principal);
    });
    const double tJpeg = medir(vezes, [&] { jpeg = *Imagem::dados(principal, Imagem::Tipo::jpeg, 0.92); });

    std::printf("grab cru (xcb_get_image)   %8.2f ms\n", cru);
    std::printf("Tela::capturar             %8.2f ms  (%.2fx o grab cru)\n", captura, captura / cru);
    std::printf("PNG (Imagem::dados)        %8.2f ms  %lld bytes\n", tPng, static_cast<long long>(png.size()));
    std::printf("PNG (Qt, padrão)           %8.2f ms  %lld bytes\n", tPngQt, static_cast<long long>(pngQt.size()));
    std::printf("JPEG 0.92                  %8.2f ms  %lld bytes\n", tJpeg, static_cast<long long>(jpeg.size()));
    std::printf("PNG: %.2fx o tempo do Qt, %.3fx o tamanho\n", tPng / tPngQt, double(png.size()) / pngQt.size());
    qDeleteAll(janelas);
    return 0;
}
