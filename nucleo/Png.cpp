#include "nucleo/Png.h"

#include <QColorSpace>
#include <QtConcurrent/QtConcurrentMap>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Png {
namespace {
constexpr int linhasPorFaixa = 64;
constexpr int nivel = 6;

void be32(QByteArray& b, quint32 v)
{
    const char c[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    b.append(c, 4);
}

void bloco(QByteArray& saida, const char tipo[4], const QByteArray& dados)
{
    be32(saida, quint32(dados.size()));
    const qsizetype inicio = saida.size();
    saida.append(tipo, 4);
    saida.append(dados);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(saida.constData() + inicio), uInt(4 + dados.size()));
    be32(saida, quint32(crc));
}

inline int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// Raw bytes of one row (RGB or RGBA).
void linhaCrua(const QImage& img, int y, bool alfa, unsigned char* dst)
{
    const QRgb* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    const int w = img.width();
    if (alfa) {
        for (int x = 0; x < w; ++x) {
            const QRgb p = src[x];
            *dst++ = qRed(p); *dst++ = qGreen(p); *dst++ = qBlue(p); *dst++ = qAlpha(p);
        }
    } else {
        for (int x = 0; x < w; ++x) {
            const QRgb p = src[x];
            *dst++ = qRed(p); *dst++ = qGreen(p); *dst++ = qBlue(p);
        }
    }
}

// Chooses, per row, the filter whose output has the smallest sum of absolute values.
void filtrar(const unsigned char* atual, const unsigned char* anterior, int n, int bpp, unsigned char* saida,
             std::vector<unsigned char>& candidatos)
{
    candidatos.resize(size_t(n) * 5);
    unsigned char* melhor = nullptr;
    long melhorSoma = -1;
    unsigned char melhorTipo = 0;
    for (int f = 0; f < 5; ++f) {
        unsigned char* o = candidatos.data() + size_t(f) * size_t(n);
        long soma = 0;
        for (int i = 0; i < n; ++i) {
            const int a = i >= bpp ? atual[i - bpp] : 0;
            const int b = anterior ? anterior[i] : 0;
            const int c = (anterior && i >= bpp) ? anterior[i - bpp] : 0;
            int v = atual[i];
            switch (f) {
            case 1: v -= a; break;
            case 2: v -= b; break;
            case 3: v -= (a + b) >> 1; break;
            case 4: v -= paeth(a, b, c); break;
            default: break;
            }
            o[i] = static_cast<unsigned char>(v);
            soma += std::abs(static_cast<signed char>(o[i]));
        }
        if (melhorSoma < 0 || soma < melhorSoma) {
            melhorSoma = soma;
            melhor = o;
            melhorTipo = static_cast<unsigned char>(f);
        }
    }
    saida[0] = melhorTipo;
    std::copy(melhor, melhor + n, saida + 1);
}

struct Faixa {
    int y0, y1;
    bool ultima;
    QByteArray comprimido;
    uLong adler = 1;
    qsizetype cru = 0;
    bool ok = false;
};
} // namespace

QByteArray codificar(const QImage& origem)
{
    if (origem.isNull())
        return {};
    const bool alfa = origem.hasAlphaChannel();
    const QImage img = origem.convertToFormat(alfa ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int w = img.width(), h = img.height();
    const int bpp = alfa ? 4 : 3;
    const int n = w * bpp;

    std::vector<Faixa> faixas;
    for (int y = 0; y < h; y += linhasPorFaixa)
        faixas.push_back({y, std::min(h, y + linhasPorFaixa), false, {}, 1, 0, false});
    faixas.back().ultima = true;

    QtConcurrent::blockingMap(faixas, [&](Faixa& f) {
        std::vector<unsigned char> anterior(static_cast<size_t>(n)), atual(static_cast<size_t>(n)), tmp;
        QByteArray filtrado((f.y1 - f.y0) * (n + 1), Qt::Uninitialized);
        if (f.y0 > 0)
            linhaCrua(img, f.y0 - 1, alfa, anterior.data());
        for (int y = f.y0; y < f.y1; ++y) {
            linhaCrua(img, y, alfa, atual.data());
            filtrar(atual.data(), y > 0 ? anterior.data() : nullptr, n, bpp,
                    reinterpret_cast<unsigned char*>(filtrado.data()) + size_t(y - f.y0) * size_t(n + 1), tmp);
            std::swap(anterior, atual);
        }
        f.cru = filtrado.size();
        f.adler = adler32(1L, reinterpret_cast<const Bytef*>(filtrado.constData()), uInt(filtrado.size()));
        // Raw deflate per strip, ended on a byte boundary so the strips join into one stream.
        z_stream z{};
        if (deflateInit2(&z, nivel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return;
        f.comprimido.resize(qsizetype(deflateBound(&z, uLong(filtrado.size()))) + 16);
        z.next_in = reinterpret_cast<Bytef*>(filtrado.data());
        z.avail_in = uInt(filtrado.size());
        z.next_out = reinterpret_cast<Bytef*>(f.comprimido.data());
        z.avail_out = uInt(f.comprimido.size());
        const int r = deflate(&z, f.ultima ? Z_FINISH : Z_SYNC_FLUSH);
        f.ok = f.ultima ? r == Z_STREAM_END : (r == Z_OK && z.avail_in == 0);
        f.comprimido.resize(qsizetype(z.total_out));
        deflateEnd(&z);
    });

    QByteArray idat;
    idat.append(char(0x78));
    idat.append(char(0x9C));
    uLong adler = 1;
    for (const Faixa& f : faixas) {
        if (!f.ok)
            return {};
        idat.append(f.comprimido);
        adler = adler32_combine(adler, f.adler, z_off_t(f.cru));
    }
    be32(idat, quint32(adler));

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    be32(ihdr, quint32(w));
    be32(ihdr, quint32(h));
    ihdr.append(char(8));
    ihdr.append(char(alfa ? 6 : 2));
    ihdr.append(3, char(0));
    bloco(png, "IHDR", ihdr);
    if (img.colorSpace() == QColorSpace(QColorSpace::SRgb))
        bloco(png, "sRGB", QByteArray(1, char(0)));
    bloco(png, "IDAT", idat);
    bloco(png, "IEND", {});
    return png;
}
} // namespace Png
