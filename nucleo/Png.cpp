#include "nucleo/Png.h"

#include <QColorSpace>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Png {
namespace {
constexpr int janela = 32768;        // deflate's window: how far back a strip may refer
constexpr int linhasPorFaixa = 32;    // 45 strips on a 1440-row screen: work for every core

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

// Rows are filtered 16 bytes at a time with the compiler's vector types (SSE2 on x86-64, NEON on arm64):
// on the writing side no byte depends on another's filtered value, so every filter vectorizes. Wider
// sums are done on 16-bit lanes holding the even and the odd bytes apart, which every target has.
using V8 = unsigned char __attribute__((vector_size(16)));
using V16 = short __attribute__((vector_size(16)));
using V16u = unsigned short __attribute__((vector_size(16)));

inline V8 ler(const unsigned char* p)
{
    V8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline V16 pares(V8 v) { return V16(V16u(v) & 0xFF); }
inline V16 impares(V8 v) { return V16(V16u(v) >> 8); }
inline V8 juntar(V16 pares, V16 impares) { return V8(V16u(pares) | V16u(impares) << 8); }

inline V16 absoluto(V16 v) { return v < 0 ? -v : v; }

inline V16 paeth(V16 a, V16 b, V16 c)
{
    const V16 pa = absoluto(b - c), pb = absoluto(a - c), pc = absoluto((b - c) + (a - c));
    return ((pa <= pb) & (pa <= pc)) ? a : (pb <= pc ? b : c);
}

inline int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// The filter's prediction from the byte to the left (a), above (b) and above-left (c).
template <int F>
inline int prever(int a, int b, int c)
{
    if constexpr (F == 0)
        return 0;
    else if constexpr (F == 1)
        return a;
    else if constexpr (F == 2)
        return b;
    else if constexpr (F == 3)
        return (a + b) >> 1;
    else
        return paeth(a, b, c);
}

template <int F>
inline V8 prever(V8 a, V8 b, V8 c)
{
    if constexpr (F == 0)
        return V8{};
    else if constexpr (F == 1)
        return a;
    else if constexpr (F == 2)
        return b;
    else if constexpr (F == 3)
        return (a & b) + ((a ^ b) >> 1); // (a + b) / 2 without leaving 8 bits
    else
        return juntar(paeth(pares(a), pares(b), pares(c)), paeth(impares(a), impares(b), impares(c)));
}

// Filters row `x` (row above: `b`, zeros above the first) into `o`. With `somar`, gives the sum of the
// filtered bytes read as signed magnitudes, the usual measure of how well a filter did.
template <int F, bool somar>
long aplicar(const unsigned char* x, const unsigned char* b, int n, int bpp, unsigned char* o)
{
    long soma = 0;
    auto escalar = [&](int i, int a, int c) {
        const unsigned char v = static_cast<unsigned char>(x[i] - prever<F>(a, b[i], c));
        o[i] = v;
        if constexpr (somar)
            soma += std::abs(static_cast<signed char>(v));
    };
    for (int i = 0; i < bpp && i < n; ++i)
        escalar(i, 0, 0);
    int i = bpp;
    V16u acumulado{};
    int passos = 0;
    for (; i + 16 <= n; i += 16) {
        const V8 v = ler(x + i) - prever<F>(ler(x + i - bpp), ler(b + i), ler(b + i - bpp));
        std::memcpy(o + i, &v, sizeof v);
        if constexpr (somar) {
            const V8 negativo = -v;
            const V16u m = V16u(v < negativo ? v : negativo); // |v| as a signed byte, at most 128
            acumulado += (m & 0xFF) + (m >> 8);
            if (++passos == 255) {
                for (int k = 0; k < 8; ++k)
                    soma += acumulado[k];
                acumulado = V16u{};
                passos = 0;
            }
        }
    }
    if constexpr (somar)
        for (int k = 0; k < 8; ++k)
            soma += acumulado[k];
    for (; i < n; ++i)
        escalar(i, x[i - bpp], b[i - bpp]);
    return soma;
}

template <bool somar>
long aplicar(int f, const unsigned char* x, const unsigned char* b, int n, int bpp, unsigned char* o)
{
    switch (f) {
    case 0: return aplicar<0, somar>(x, b, n, bpp, o);
    case 1: return aplicar<1, somar>(x, b, n, bpp, o);
    case 2: return aplicar<2, somar>(x, b, n, bpp, o);
    case 3: return aplicar<3, somar>(x, b, n, bpp, o);
    default: return aplicar<4, somar>(x, b, n, bpp, o);
    }
}

// Writes the filter byte and the filtered row to `saida` (n + 1 bytes).
void filtrar(Filtro filtro, const unsigned char* atual, const unsigned char* anterior, int n, int bpp,
             unsigned char* saida, std::vector<unsigned char>& candidato)
{
    if (filtro != Filtro::todos) {
        saida[0] = static_cast<unsigned char>(filtro);
        aplicar<false>(int(filtro), atual, anterior, n, bpp, saida + 1);
        return;
    }
    // Each filter in turn into whichever buffer does not hold the best so far; the lowest sum wins,
    // the earlier filter on a tie, and nothing beats a row of zeros.
    candidato.resize(size_t(n));
    unsigned char* buffers[2] = {saida + 1, candidato.data()};
    int melhorBuffer = 0;
    long melhor = -1;
    for (int f = 0; f < 5 && melhor != 0; ++f) {
        const int livre = melhor < 0 ? 0 : 1 - melhorBuffer;
        const long soma = aplicar<true>(f, atual, anterior, n, bpp, buffers[livre]);
        if (melhor < 0 || soma < melhor) {
            melhor = soma;
            melhorBuffer = livre;
            saida[0] = static_cast<unsigned char>(f);
        }
    }
    if (melhorBuffer == 1)
        std::copy(candidato.begin(), candidato.end(), saida + 1);
}

struct Faixa {
    int y0, y1;
    bool ultima;
    QByteArray comprimido;
    uLong adler = 1; // of the strip's filtered rows
    uLong crc = 0;   // of its compressed bytes
    qsizetype cru = 0;
    bool ok = false;
};
} // namespace

QByteArray codificar(const QImage& origem, const Opcoes& op)
{
    if (origem.isNull())
        return {};
    const bool alfa = origem.hasAlphaChannel();
    const QImage img = origem.convertToFormat(alfa ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int w = img.width(), h = img.height();
    const int bpp = alfa ? 4 : 3;
    const int n = w * bpp;
    const int nivel = std::clamp(op.nivel, 1, 9);
    // Rows of the strip above that fill deflate's window: each strip starts from them as its dictionary,
    // so the strips compress almost as well as one stream.
    const int linhasDicionario = (janela + n) / (n + 1);

    std::vector<Faixa> faixas;
    for (int y = 0; y < h; y += linhasPorFaixa)
        faixas.push_back({y, std::min(h, y + linhasPorFaixa), false, {}, 1, 0, 0, false});
    faixas.back().ultima = true;

    // The program encodes on the pool's own threads. Waiting there for the strips holds a thread they need, and
    // with one processor the pool has no other: the waiting thread lends its place meanwhile.
    QThreadPool* pool = QThreadPool::globalInstance();
    const bool daPiscina = pool->contains(QThread::currentThread());
    if (daPiscina)
        pool->releaseThread();
    QtConcurrent::blockingMap(faixas, [&](Faixa& f) {
        const int inicio = std::max(0, f.y0 - linhasDicionario);
        std::vector<unsigned char> anterior(size_t(n), 0), atual(static_cast<size_t>(n)), tmp;
        QByteArray filtrado(qsizetype(f.y1 - inicio) * (n + 1), Qt::Uninitialized);
        if (inicio > 0)
            linhaCrua(img, inicio - 1, alfa, anterior.data());
        for (int y = inicio; y < f.y1; ++y) {
            linhaCrua(img, y, alfa, atual.data());
            filtrar(op.filtro, atual.data(), anterior.data(), n, bpp,
                    reinterpret_cast<unsigned char*>(filtrado.data()) + size_t(y - inicio) * size_t(n + 1), tmp);
            std::swap(anterior, atual);
        }
        const qsizetype antes = qsizetype(f.y0 - inicio) * (n + 1);
        Bytef* dados = reinterpret_cast<Bytef*>(filtrado.data()) + antes;
        f.cru = filtrado.size() - antes;
        f.adler = adler32(1L, dados, uInt(f.cru));
        // Raw deflate per strip, ended on a byte boundary so the strips join into one stream.
        z_stream z{};
        if (deflateInit2(&z, nivel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return;
        if (antes > 0) {
            const qsizetype d = std::min<qsizetype>(antes, janela);
            if (deflateSetDictionary(&z, dados - d, uInt(d)) != Z_OK) {
                deflateEnd(&z);
                return;
            }
        }
        f.comprimido.resize(qsizetype(deflateBound(&z, uLong(f.cru))) + 16);
        z.next_in = dados;
        z.avail_in = uInt(f.cru);
        z.next_out = reinterpret_cast<Bytef*>(f.comprimido.data());
        z.avail_out = uInt(f.comprimido.size());
        const int r = deflate(&z, f.ultima ? Z_FINISH : Z_SYNC_FLUSH);
        f.ok = f.ultima ? r == Z_STREAM_END : (r == Z_OK && z.avail_in == 0);
        f.comprimido.resize(qsizetype(z.total_out));
        deflateEnd(&z);
        f.crc = crc32(0L, reinterpret_cast<const Bytef*>(f.comprimido.constData()), uInt(f.comprimido.size()));
    });
    if (daPiscina)
        pool->reserveThread();

    for (const Faixa& f : faixas)
        if (!f.ok)
            return {};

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

    // One IDAT written in place: zlib header, the strips, the Adler-32 of all rows. Its CRC is combined
    // from the strips' own.
    qsizetype tamanho = 2 + 4; // zlib header and Adler-32
    for (const Faixa& f : faixas)
        tamanho += f.comprimido.size();
    png.reserve(png.size() + 12 + tamanho + 12);
    be32(png, quint32(tamanho));
    const qsizetype inicioIdat = png.size();
    png.append("IDAT", 4);
    const int nivelCabecalho = nivel < 2 ? 0 : nivel < 6 ? 1 : nivel == 6 ? 2 : 3;
    const int flg = nivelCabecalho << 6;
    png.append(char(0x78));
    png.append(char(flg + (31 - (0x78 * 256 + flg) % 31) % 31));
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(png.constData() + inicioIdat), 6);
    uLong adler = 1;
    for (const Faixa& f : faixas) {
        png.append(f.comprimido);
        crc = crc32_combine(crc, f.crc, z_off_t(f.comprimido.size()));
        adler = adler32_combine(adler, f.adler, z_off_t(f.cru));
    }
    QByteArray fim;
    be32(fim, quint32(adler));
    png.append(fim);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(fim.constData()), 4);
    be32(png, quint32(crc));
    bloco(png, "IEND", {});
    return png;
}
} // namespace Png
