// Screen photo and encoding costs on the running X display, beside a raw grab; then the PNG writer on
// desktop pictures against Qt's own PNG writer and libpng, on 4 threads and on every core.
//   bench_captura [--filtros] [--mesa ARQUIVO.png]
//   --filtros: every filter and zlib level of our writer, for choosing; --mesa: writes the 5120x1440 desktop.
#include "nucleo/Png.h"
#include "nucleo/Tela.h"
#include "bench/captura.h"
#include "bench/comum.h"
#include "scenarios/Testes.h"

#include <QApplication>
#include <QBuffer>
#include <QColorSpace>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QThreadPool>
#include <png.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {
// Times each run of f alone, in milliseconds, and returns the median, so one slow run does not
// move the result as it would a mean. With vezes = 1 the single sample comes back as it is, which
// the interleaved loops below rely on.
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

// The PNG goes to memory through a QBuffer, so no disk time enters the comparison. The writer
// keeps Qt's default settings.
QByteArray pngQt(const QImage& img)
{
    QByteArray saida;
    QBuffer b(&saida);
    b.open(QIODevice::WriteOnly);
    QImageWriter(&b, "png").write(img);
    return saida;
}

// libpng's write callback: the io pointer is the QByteArray that escreverLibpng registers, and
// each call adds n bytes at its end.
void anexar(png_structp png, png_bytep dados, png_size_t n)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(dados), qsizetype(n));
}

// Kept apart from the caller's C++ objects: libpng reports errors with longjmp.
bool escreverLibpng(png_structp png, png_infop info, const QImage& img, int filtros, int nivel, QByteArray* saida)
{
    // Any libpng error in the calls below jumps back here with a nonzero value, so this must come
    // before all of them.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, saida, anexar, nullptr);
    // Three channels of 8 bits: the file has no alpha, although the rows passed in have four bytes
    // per pixel.
    png_set_IHDR(png, info, png_uint_32(img.width()), png_uint_32(img.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filtros);
    png_set_compression_level(png, nivel);
    png_write_info(png, info);
    // Rows straight from the photo's memory (B, G, R, X): libpng drops the fourth byte and swaps.
    png_set_bgr(png);
    // Both row transformations are set after png_write_info, once libpng knows the colour type
    // they apply to.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    // constScanLine does not detach the image. A plain scanLine could copy all the pixels first
    // and add that to the measured time.
    for (int y = 0; y < img.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(img.constScanLine(y)));
    png_write_end(png, nullptr);
    return true;
}

// Creates and destroys the libpng structures around escreverLibpng. A failure at any step gives an
// empty array instead of a partial file, and comparar then stops the program because it cannot
// load it. png_destroy_write_struct accepts pointers that are still null.
QByteArray pngLib(const QImage& img, int filtros, int nivel)
{
    QByteArray saida;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool ok = info && escreverLibpng(png, info, img, filtros, nivel, &saida);
    png_destroy_write_struct(&png, &info);
    return ok ? saida : QByteArray();
}

// The enum value is the index, so the table must keep the order of Png::Filtro. The text is UTF-8
// and callers convert it with fromUtf8.
const char* nomeFiltro(Png::Filtro f)
{
    static const char* nomes[] = {"nenhum", "sub", "cima", "média", "paeth", "todos"};
    return nomes[int(f)];
}

// Same indexing as nomeFiltro: both tables must change together with the enum.
int filtroLibpng(Png::Filtro f)
{
    static const int valores[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                                  PNG_ALL_FILTERS};
    return valores[int(f)];
}

// One row of the comparison table. The caller fills in the name, the threads and the function;
// comparar fills in the times and the size.
struct Escritor {
    QString nome;
    int threads; // 0: runs on the calling thread alone
    std::function<QByteArray(const QImage&)> escrever;
    QList<double> tempos;
    qsizetype bytes = 0;
};

// Takes the list by value, so the results go into its own copy. Each writer runs once untimed to
// check its output, then once per round with the clock on, and the table is printed last.
void comparar(const char* titulo, const QImage& img, QList<Escritor> escritores, int rodadas)
{
    const int todos = QThread::idealThreadCount();
    QThreadPool* pool = QThreadPool::globalInstance();
    // Every writer must give back the picture's pixels.
    for (Escritor& e : escritores) {
        // The limit is set before each writer because the pool is global: without this, a writer
        // with threads = 0 would inherit the limit of the one before it.
        pool->setMaxThreadCount(e.threads > 0 ? e.threads : todos);
        const QByteArray b = e.escrever(img);
        QImage volta;
        // The decoded picture may come back in another format, and QImage counts different formats
        // as different images, so it is converted before comparing.
        if (!volta.loadFromData(b, "png") || volta.convertToFormat(QImage::Format_RGB32) != img) {
            std::printf("%s: %s não devolve a imagem\n", titulo, qPrintable(e.nome));
            std::exit(1);
        }
        e.bytes = b.size();
    }
    // Rounds interleave the writers, so all see the same machine load.
    for (int i = 0; i < rodadas; ++i)
        for (Escritor& e : escritores) {
            pool->setMaxThreadCount(e.threads > 0 ? e.threads : todos);
            e.tempos.append(medir(1, [&] { e.escrever(img); }));
        }
    // Gives the pool back every core for whatever runs after this table.
    pool->setMaxThreadCount(todos);

    double tQt = 0;
    qsizetype bQt = 0;
    // Writers whose name starts with "Qt" are the base of the ratio columns: against 80 ms for Qt,
    // a writer that takes 20 ms prints 0.250. Renaming that entry would leave both columns at
    // zero.
    for (const Escritor& e : escritores)
        if (e.nome.startsWith(QStringLiteral("Qt"))) {
            tQt = mediana(e.tempos);
            bQt = e.bytes;
        }
    std::printf("\n%s (%dx%d), mediana de %d\n", titulo, img.width(), img.height(), rodadas);
    std::printf("  %-36s %7s %9s %10s %8s %8s\n", "escritor", "threads", "ms", "bytes", "x tempo", "x tamanho");
    for (const Escritor& e : escritores) {
        const double t = mediana(e.tempos);
        std::printf("  %-36s %7s %9.2f %10lld %8.3f %8.3f\n", qPrintable(e.nome),
                    e.threads > 0 ? qPrintable(QString::number(e.threads)) : "1", t, static_cast<long long>(e.bytes),
                    tQt > 0 ? t / tQt : 0.0, bQt > 0 ? double(e.bytes) / double(bQt) : 0.0);
    }
    std::fflush(stdout);
}

// The lambda copies the options, since it is called long after this function returns.
Escritor nosso(Png::Opcoes o, int threads, const QString& nota = {})
{
    const QString nome = QStringLiteral("Png %1 nível %2%3").arg(QString::fromUtf8(nomeFiltro(o.filtro))).arg(o.nivel).arg(nota);
    return {nome, threads, [o](const QImage& i) { return Png::codificar(i, o); }, {}, 0};
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool filtros = app.arguments().contains(QStringLiteral("--filtros"));
    const int vezes = 15;
    // Index 0 is the program's name, hence i > 0. The option needs a file name after it; with
    // none, the benchmark runs as usual. This is checked before any window is shown.
    if (const qsizetype i = app.arguments().indexOf(QStringLiteral("--mesa")); i > 0 && i + 1 < app.arguments().size())
        return Mesa::imagem(5120, 1440).save(app.arguments()[i + 1]) ? 0 : 1;
    const int todos = QThread::idealThreadCount();
    const QList<QLabel*> janelas = mostrarFundos();

    QList<QRect> areas;
    for (QScreen* s : QGuiApplication::screens())
        areas.append(Tela::areaEmPixels(s));
    std::printf("telas %lld, núcleos %d\n", static_cast<long long>(areas.size()), todos);

    // Interleaved, so both see the same machine load.
    QList<FotoTela> fotos;
    QList<double> tCru, tCaptura;
    // 2 * 15 + 1 = 31 rounds: an odd count, so the median is a true middle sample with 15 on each
    // side.
    for (int i = 0; i < 2 * vezes + 1; ++i) {
        tCru.append(medir(1, [&] { grabCru(areas); }));
        tCaptura.append(medir(1, [&] {
            // The photos of the previous round are dropped inside the timed span; those of the
            // last round stay for the encoding tests.
            fotos.clear();
            fotos = QCoro::waitFor(Tela::capturar());
        }));
    }
    const double cru = mediana(tCru);
    const double captura = mediana(tCaptura);
    const QImage principal = fotos.value(0).imagem;

    QByteArray png, jpeg;
    const double tPng = medir(vezes, [&] { png = *Imagem::dados(principal, Imagem::Tipo::png); });
    const double tJpeg = medir(vezes, [&] { jpeg = *Imagem::dados(principal, Imagem::Tipo::jpeg, 0.92); });

    std::printf("grab cru (xcb_get_image)   %8.2f ms\n", cru);
    std::printf("Tela::capturar             %8.2f ms  (%.2fx o grab cru)\n", captura, captura / cru);
    std::printf("PNG da tela (Imagem::dados)%8.2f ms  %lld bytes\n", tPng, static_cast<long long>(png.size()));
    std::printf("JPEG 0.92 da tela          %8.2f ms  %lld bytes\n", tJpeg, static_cast<long long>(jpeg.size()));
    // The windows must stay up until the last capture. From here on only pictures in memory are
    // used.
    qDeleteAll(janelas);

    // Default options, the ones labelled below as the program's own.
    const Png::Opcoes escolhido;
    const Png::Opcoes cima3{Png::Filtro::cima, 3};
    auto libpng = [](Png::Opcoes o) {
        // libpng gets the same filter and level as our writer, so the two rows differ in the
        // encoder and not in the settings.
        return Escritor{QStringLiteral("libpng %1 nível %2").arg(QString::fromUtf8(nomeFiltro(o.filtro))).arg(o.nivel), 0,
                        [o](const QImage& i) { return pngLib(i, filtroLibpng(o.filtro), o.nivel); }, {}, 0};
    };
    QList<QPair<QString, QImage>> imagens{{QStringLiteral("tela fotografada"), principal}};
    for (const QSize tamanho : {QSize(2560, 1440), QSize(5120, 1440)}) {
        QImage mesa = Mesa::imagem(tamanho.width(), tamanho.height());
        mesa.setColorSpace(QColorSpace::SRgb); // as the photos are
        imagens.append({QStringLiteral("mesa"), mesa});
    }
    for (const auto& [nome, img] : imagens) {
        QList<Escritor> e;
        if (filtros) {
            if (nome != QStringLiteral("mesa"))
                continue;
            // Six filters by seven levels make 42 writers, all on 4 threads, with Qt's added as
            // the base. The screen photo is skipped in this mode and the rounds drop from 9 to 5.
            for (int f = 0; f <= int(Png::Filtro::todos); ++f)
                for (int nivel : {1, 2, 3, 4, 5, 6, 9})
                    e.append(nosso({Png::Filtro(f), nivel}, 4));
            e.append({QStringLiteral("Qt (padrão)"), 0, pngQt, {}, 0});
            comparar(qPrintable(nome + QStringLiteral(", filtros e níveis")), img, e, 5);
            continue;
        }
        e = {nosso(escolhido, 1, QStringLiteral(" (o do programa)")),
             nosso(escolhido, 4, QStringLiteral(" (o do programa)")),
             nosso(escolhido, todos, QStringLiteral(" (o do programa)")),
             nosso(cima3, 4),
             nosso(cima3, todos),
             {QStringLiteral("Qt (padrão)"), 0, pngQt, {}, 0},
             libpng(escolhido),
             libpng(cima3)};
        comparar(qPrintable(nome), img, e, 9);
    }
    return 0;
}
