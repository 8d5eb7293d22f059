// Reading a region with Tesseract. Both engines live on one long-lived thread that runs every reading: making
// them costs far more than a reading, and an engine must not be used from two threads at once. Only the bands
// of a large region (below) are read by more engines side by side, made for that reading.
//
// What the recogniser is handed is bounded, so that any region reads in bounded time and memory: past 2^31
// bytes Leptonica refuses a picture and Tesseract crashes, and Tesseract's boxes are 16-bit. A region is read at
// pxPorPtLido unless that picture would hold more than maxPixels (16 million) or be wider than maxLado: then
// at the resolution that fits. Under minimoLegivel (1 pixel per point) nothing is read: usual text is a smudge
// there, and reading the smudge of an 8192-point square took minutes. A picture of more than maxPorParte pixels
// (4 million) or taller than maxLado is handed over in horizontal bands of whole rows, each resampled on its
// own, that overlap by maxLinha points; a line read by two bands is kept once, from the band where no cut edge
// touches it, and a taller line, cut wherever it was read, is read again from rows of its own.
#include "scrambler/Embaralhar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPromise>
#include <QStandardPaths>

#include <omp.h>
#include <openssl/crypto.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdlib>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <unistd.h>

namespace Embaralhar {
namespace {

using tesseract::PageIteratorLevel;

// The recogniser sees at least this many pixels per point; fewer lose accents and thin strokes.
constexpr double minimoPxPorPt = 4;
// Bounds of what the recogniser is handed (see the top of the file): pixels over the whole region, pixels and
// width of one picture, and the overlap of two bands in points.
constexpr qint64 maxPixels = 16'000'000, maxPorParte = 4'000'000;
constexpr int maxLado = 16384;
constexpr double maxLinha = 48;
// Below this many pixels per point, text of a usual size is not read.
constexpr double minimoLegivel = 1;
// More pixels to a point than this, on either side, is no screen's region: such a region is refused, before the
// recogniser's resolution (dots per inch, an int) and the bands' sizes in rows go out of range.
constexpr double maxPxPorPt = 1024;

// The bands of a large region are read side by side by this many engines of a kind.
constexpr int motoresPorFaixas = 4;

// Set once by encerrarLeituras: nothing more is read, and the recogniser stops at its next word.
std::atomic<bool> encerrando = false;

struct Motores {
    std::unique_ptr<tesseract::TessBaseAPI> embaralhar, descriptografar;
    // More engines of each kind for the bands of a large region, made for its reading.
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> maisEmbaralhar, maisDescriptografar;
    QString pasta, idiomas; // what the descrambling engine was made with
};

// Tesseract wants its models in one folder: a folder of our own in the cache links the recogniser model
// shipped with the program beside Debian's. Nothing when the model or the folder is missing.
QString pastaDescriptografar(const QString& pastaSistema)
{
    const QString exe = QCoreApplication::applicationDirPath();
    QString modelo;
    for (const QString& p : {exe + u"/tessdata/retratito.traineddata"_qs, exe + u"/../share/tessdata/retratito.traineddata"_qs})
        if (QFileInfo::exists(p)) {
            modelo = QFileInfo(p).canonicalFilePath();
            break;
        }
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (modelo.isEmpty() || cache.isEmpty())
        return {};
    const QString pasta = cache + u"/tessdata"_qs;
    if (!QDir().mkpath(pasta))
        return {};
    const QList<std::pair<QString, QString>> links{
        {u"retratito"_qs, modelo},
        {u"por"_qs, pastaSistema + u"/por.traineddata"_qs},
        {u"eng"_qs, pastaSistema + u"/eng.traineddata"_qs},
    };
    for (const auto& [nome, alvo] : links) {
        const QString link = pasta + u'/' + nome + u".traineddata"_qs;
        if (QFileInfo(link).symLinkTarget() == QFileInfo(alvo).absoluteFilePath())
            continue;
        // Made aside and renamed over the old one, so a second program starting at once never sees a gap.
        const QString novo = link + u".%1"_qs.arg(getpid());
        QFile::remove(novo);
        if (::symlink(QFile::encodeName(alvo).constData(), QFile::encodeName(novo).constData()) != 0
            || ::rename(QFile::encodeName(novo).constData(), QFile::encodeName(link).constData()) != 0) {
            QFile::remove(novo);
            return {};
        }
    }
    return pasta;
}

std::unique_ptr<tesseract::TessBaseAPI> motor(const QString& pasta, const QString& idiomas, bool dicionarios)
{
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // Dictionaries and the language model pull a descrambled line towards real words, which it is not.
    // Set only through Init: set later, the dictionaries are already loaded.
    std::vector<std::string> nomes, valores;
    if (!dicionarios) {
        nomes = {"load_system_dawg", "load_freq_dawg", "lstm_use_matrix"};
        valores = {"0", "0", "0"};
    }
    const QByteArray p = QFile::encodeName(pasta), l = idiomas.toUtf8();
    if (api->Init(pasta.isEmpty() ? nullptr : p.constData(), l.constData(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &nomes,
                  &valores, false)
        != 0)
        return nullptr;
    api->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    return api;
}

Motores criarMotores()
{
    Motores m;
    m.embaralhar = motor({}, u"por+eng"_qs, true);
    if (encerrando)
        return m;
    QString sistema;
    if (m.embaralhar)
        sistema = QDir::cleanPath(QString::fromLocal8Bit(m.embaralhar->GetDatapath()));
    const QString pasta = pastaDescriptografar(sistema);
    QString idiomas = qEnvironmentVariable("RETRATITO_OCR_MODELO");
    if (idiomas.isEmpty())
        idiomas = pasta.isEmpty() ? u"por+eng"_qs : u"retratito+por+eng"_qs;
    m.descriptografar = motor(pasta, idiomas, false);
    m.pasta = pasta;
    m.idiomas = idiomas;
    if (!m.descriptografar) {
        m.descriptografar = motor({}, u"por+eng"_qs, false);
        m.pasta.clear();
        m.idiomas = u"por+eng"_qs;
    }
    return m;
}

// Engine i of a kind: 0 is the usual one; the others are made here on first need.
tesseract::TessBaseAPI* motorNumero(Motores& ms, bool descriptografar, size_t i)
{
    if (i == 0)
        return descriptografar ? ms.descriptografar.get() : ms.embaralhar.get();
    auto& mais = descriptografar ? ms.maisDescriptografar : ms.maisEmbaralhar;
    if (!mais[i - 1] && !encerrando)
        mais[i - 1] = descriptografar ? motor(ms.pasta, ms.idiomas, false) : motor({}, u"por+eng"_qs, true);
    return mais[i - 1].get();
}

class Fila;
Fila& fila();

// The scrambler's thread: runs the queued readings one after the other, making the engines on first use.
class Fila {
public:
    Fila() : t([this] { rodar(); }) { feita = true; }
    ~Fila() { encerrar(); }
    // The engines go before the recogniser's own statics at exit, which count them as leaks otherwise.
    void encerrar()
    {
        encerrando = true;
        {
            std::lock_guard g(m);
            parar = true;
        }
        cv.notify_all();
        if (t.joinable() && !aqui())
            t.join();
    }
    // False once the thread is ending: nobody would run the task.
    bool por(std::function<void(Motores&)> f)
    {
        {
            std::lock_guard g(m);
            if (parar)
                return false;
            tarefas.push_back(std::move(f));
        }
        cv.notify_one();
        return true;
    }
    bool aqui() const { return std::this_thread::get_id() == t.get_id(); }
    Motores& motores() { return ms; }
    static inline std::atomic<bool> feita = false;

private:
    void rodar()
    {
        for (;;) {
            std::function<void(Motores&)> f;
            {
                std::unique_lock g(m);
                cv.wait(g, [this] { return parar || !tarefas.empty(); });
                if (tarefas.empty())
                    break;
                f = std::move(tarefas.front());
                tarefas.pop_front();
            }
            if (!prontos && !encerrando) {
                // OpenSSL (the password key) first, so that its clean-up at exit runs after this thread ended
                // and gave back its share.
                OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
                ms = criarMotores();
                prontos = true;
                std::atexit([] { fila().encerrar(); });
            }
            f(ms);
        }
        ms = {};
        OPENSSL_thread_stop();
    }

    std::mutex m;
    std::condition_variable cv;
    std::deque<std::function<void(Motores&)>> tarefas;
    bool parar = false, prontos = false;
    Motores ms;
    std::thread t;
};

Fila& fila()
{
    static Fila f;
    return f;
}

// Grey, dark text on light ground, stretched so that the ink is black and the ground white: the scrambled
// glyphs come back through JPEG and shrinking with washed-out contrast.
// The stretch is measured on `referencia` when given (the whole region, for a band of it).
QImage normalizar(const QImage& img, const QImage& referencia = {})
{
    QImage g = img.convertToFormat(QImage::Format_Grayscale8);
    const QImage medida = referencia.isNull() ? g : referencia.convertToFormat(QImage::Format_Grayscale8);
    std::array<qint64, 256> hist{};
    for (int y = 0; y < medida.height(); ++y) {
        const uchar* l = medida.constScanLine(y);
        for (int x = 0; x < medida.width(); ++x)
            ++hist[l[x]];
    }
    const qint64 n = qint64(medida.width()) * medida.height();
    // The value at fraction q of the pixels, of the picture as it is or inverted.
    const auto quantil = [&](double q, bool invertido) {
        const qint64 alvo = qint64(q * (n - 1));
        qint64 soma = 0;
        for (int v = 0; v < 256; ++v) {
            soma += hist[invertido ? 255 - v : v];
            if (soma > alvo)
                return v;
        }
        return 255;
    };
    const bool inverter = quantil(0.5, false) < 128;
    const int baixo = quantil(0.01, inverter), meio = quantil(0.5, inverter);
    std::array<uchar, 256> lut;
    for (int v = 0; v < 256; ++v) {
        const int u = inverter ? 255 - v : v;
        lut[v] = meio > baixo ? uchar(std::clamp((u - baixo) * 255 / (meio - baixo), 0, 255)) : uchar(u);
    }
    for (int y = 0; y < g.height(); ++y) {
        uchar* l = g.scanLine(y);
        for (int x = 0; x < g.width(); ++x)
            l[x] = lut[l[x]];
    }
    return g;
}

QString texto(tesseract::LTRResultIterator* it, PageIteratorLevel nivel)
{
    std::unique_ptr<char[]> t(it->GetUTF8Text(nivel));
    return t ? QString::fromUtf8(t.get()) : QString();
}

// In pixels of the recognised image; the recogniser's corners lie between pixels.
std::optional<QRectF> caixa(tesseract::LTRResultIterator* it, PageIteratorLevel nivel)
{
    int l, t, r, b;
    if (!it->BoundingBox(nivel, &l, &t, &r, &b))
        return std::nullopt;
    return QRectF(l, t, r - l, b - t);
}

struct Bruta {
    QString texto, ultimo; // ultimo: its last character
    QRectF caixa;
    QList<std::optional<QRectF>> caixas;
};

// Recognises one picture that shows region `r` and appends its lines, boxes in view points. False when the
// recogniser fails.
bool reconhecer(tesseract::TessBaseAPI* api, const QImage& img, const QRectF& r, double pxPorPt, bool descriptografar,
                QList<Bruta>& brutas)
{
    if (encerrando)
        return false;
    api->SetImage(img.constBits(), img.width(), img.height(), img.depth() / 8, int(img.bytesPerLine()));
    api->SetSourceResolution(qRound(72 * pxPorPt));
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = [](void*, int) { return encerrando.load(); };
    if (api->Recognize(&monitor) != 0) {
        api->Clear();
        return false;
    }

    // Pixel boxes of the recognised image to view points of the region.
    const double fx = r.width() / img.width(), fy = r.height() / img.height();
    const auto vista = [&](const QRectF& b) {
        return QRectF(r.x() + b.x() * fx, r.y() + b.y() * fy, b.width() * fx, b.height() * fy);
    };
    std::unique_ptr<tesseract::ResultIterator> logico(api->GetIterator());
    // Walked left to right: the same order for the Latin text read here, without the logical-order iterator's
    // walks back to the start of the line at every symbol, which cost a third of a page's reading.
    std::optional<tesseract::LTRResultIterator> it;
    if (logico)
        it.emplace(*logico);
    const qsizetype primeira = brutas.size();
    if (it && !it->Empty(tesseract::RIL_SYMBOL)) {
        do {
            if (it->Empty(tesseract::RIL_SYMBOL))
                continue;
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || brutas.size() == primeira) {
                Bruta b;
                if (auto c = caixa(&*it, tesseract::RIL_TEXTLINE))
                    b.caixa = vista(*c);
                brutas.append(b);
            }
            Bruta& linha = brutas.last();
            const QString simbolo = texto(&*it, tesseract::RIL_SYMBOL).normalized(QString::NormalizationForm_C);
            const QStringList cs = caracteres(simbolo);
            if (cs.isEmpty())
                continue;
            if (it->IsAtBeginningOf(tesseract::RIL_WORD) && !linha.texto.isEmpty()) {
                // A space before punctuation is the recogniser's, never the text's.
                static const QString pontuacao = u",.;:!?"_qs;
                if (!(descriptografar && cs.first().size() == 1 && pontuacao.contains(cs.first()))) {
                    linha.texto += u' ';
                    linha.ultimo.clear();
                    linha.caixas.append(std::nullopt);
                }
            }
            const auto c = caixa(&*it, tesseract::RIL_SYMBOL);
            for (const QString& ch : cs) {
                const std::optional<QRectF> v = c ? std::optional(vista(*c)) : std::nullopt;
                // A mark given as a symbol of its own joins the character before it, and so do their boxes.
                if (!linha.ultimo.isEmpty() && caracteres(linha.ultimo + ch).size() == 1) {
                    linha.texto.chop(linha.ultimo.size());
                    linha.ultimo = (linha.ultimo + ch).normalized(QString::NormalizationForm_C);
                    linha.texto += linha.ultimo;
                    if (v)
                        linha.caixas.last() = linha.caixas.last() ? linha.caixas.last()->united(*v) : *v;
                    continue;
                }
                linha.texto += ch;
                linha.ultimo = ch;
                linha.caixas.append(v);
            }
        } while (it->Next(tesseract::RIL_SYMBOL));
    }
    it.reset();
    logico.reset();
    api->Clear();
    return true;
}

std::optional<Leitura> lerAqui(Motores& ms, const QImage& imagem, const QRectF& r, bool descriptografar, const QString& senha)
{
    auto px = Pixels::de(imagem);
    if (!px)
        return std::nullopt;
    Leitura leitura;
    leitura.r = r;
    leitura.descriptografar = descriptografar;
    leitura.chave = Chave::criar(senha);
    leitura.px = std::move(*px);
    tesseract::TessBaseAPI* api = descriptografar ? ms.descriptografar.get() : ms.embaralhar.get();
    if (!api || !(r.width() > 0) || !(r.height() > 0))
        return std::nullopt;

    // The resample's size is told as the source resolution.
    const double nativo = imagem.width() / r.width();
    if (!(nativo <= maxPxPorPt) || !(imagem.height() / r.height() <= maxPxPorPt) || !(r.height() < INFINITY))
        return std::nullopt;
    const double alvo = pxPorPtLido(nativo, descriptografar);
    const double largura = imagem.width() * alvo / nativo, altura = imagem.height() * alvo / nativo;
    const double reduzir = std::min({1.0, std::sqrt(double(maxPixels) / (largura * altura)), maxLado / largura});
    if (alvo * reduzir < minimoLegivel)
        return std::nullopt;
    QList<Bruta> brutas;
    if (reduzir == 1 && largura * altura <= double(maxPorParte) && altura <= maxLado) {
        if (!reconhecer(api, prepararLeitura(imagem, nativo, descriptografar), r, alvo, descriptografar, brutas))
            return std::nullopt;
    } else {
        // Bands of whole source rows, each resampled on its own, so that no picture of the whole region is made.
        const double pxPorPt = alvo * reduzir, escala = pxPorPt / nativo; // recogniser pixels per source pixel
        const int w = std::max(1, qRound(imagem.width() * escala));
        const double ptPorLinha = r.height() / imagem.height();
        // Overlap and band height in source rows, neither past maxLado in the recogniser's pixels.
        const int sobra = std::max(1, std::min(int(std::ceil(maxLinha / ptPorLinha)), int(maxLado / 4 / escala)));
        // As many bands as the engines take in whole rounds.
        const int alto = imagem.height();
        const int maior = std::max(3 * sobra, int(std::min(double(maxPorParte) / w, double(maxLado)) / escala));
        int quantas = maior >= alto ? 1 : int(std::ceil(double(alto - sobra) / (maior - sobra)));
        if (quantas > 1)
            quantas = (quantas + motoresPorFaixas - 1) / motoresPorFaixas * motoresPorFaixas;
        const int faixa = std::max(3 * sobra, int(std::ceil(double(alto + (quantas - 1) * sobra) / quantas)));
        // The stretch of a descrambled picture is measured on the whole region, shrunk.
        QImage referencia;
        if (descriptografar) {
            const double m = std::min(1.0, std::sqrt(double(maxPorParte) / (double(imagem.width()) * imagem.height())));
            referencia = imagem.scaled(std::max(1, qRound(imagem.width() * m)), std::max(1, qRound(imagem.height() * m)),
                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_Grayscale8);
        }
        struct Faixa {
            int y0, y1;
            QList<Bruta> brutas;
            bool lida = false;
        };
        std::vector<Faixa> faixas;
        for (int y0 = 0;; y0 += faixa - sobra) {
            faixas.push_back({y0, std::min(imagem.height(), y0 + faixa), {}, false});
            if (faixas.back().y1 == imagem.height())
                break;
        }
        // Several engines read the bands side by side, each taking the next band left; the engines are made here
        // first, one after the other. The readers are an OpenMP team, so that the recogniser's own parallel parts
        // inside them run on one thread each (nested teams are off) and OMP_THREAD_LIMIT bounds the threads.
        const size_t n = std::min<size_t>({motoresPorFaixas, faixas.size(), size_t(std::max(1, omp_get_thread_limit()))});
        (descriptografar ? ms.maisDescriptografar : ms.maisEmbaralhar).resize(motoresPorFaixas - 1);
        std::vector<tesseract::TessBaseAPI*> motores;
        for (size_t k = 0; k < n; ++k)
            motores.push_back(motorNumero(ms, descriptografar, k));
        const auto lerFaixa = [&](tesseract::TessBaseAPI* m, Faixa& f) {
            const QImage parte = imagem.copy(0, f.y0, imagem.width(), f.y1 - f.y0)
                                     .scaled(w, std::max(1, qRound((f.y1 - f.y0) * escala)), Qt::IgnoreAspectRatio,
                                             Qt::SmoothTransformation);
            const QImage img = descriptografar ? normalizar(parte, referencia) : parte.convertToFormat(QImage::Format_Grayscale8);
            const QRectF rb(r.x(), r.y() + f.y0 * ptPorLinha, r.width(), (f.y1 - f.y0) * ptPorLinha);
            f.lida = !img.isNull() && reconhecer(m, img, rb, pxPorPt, descriptografar, f.brutas);
        };
        // Reads bands side by side, each engine taking the next band left.
        const auto lerTodas = [&](std::vector<Faixa>& fs) {
            std::atomic<size_t> proxima = 0;
            const auto trabalhar = [&](tesseract::TessBaseAPI* m) {
                for (size_t i; (i = proxima++) < fs.size();)
                    lerFaixa(m, fs[i]);
            };
            // One reader runs here, outside any team: inside a team of one, the recogniser's own parallel parts
            // would be nested teams, whose threads libgomp makes anew at each of them (thousands along a wide line).
            if (std::min(n, fs.size()) <= 1)
                trabalhar(motores[0]);
            else
#pragma omp parallel num_threads(int(std::min(n, fs.size())))
            {
                // Thread 0 is this one, with the usual engine; a helper whose engine could not be made stays idle.
                if (tesseract::TessBaseAPI* m = motores[size_t(omp_get_thread_num())])
                    trabalhar(m);
            }
        };
        lerTodas(faixas);
        // A line read by two bands: each copy is cut when it reaches within two recogniser pixels of an edge of its
        // band that lies inside the region; the copy kept is the whole one (the upper when both are), else the taller.
        struct Copia {
            qsizetype i;
            size_t faixa;
            bool cortada;
            QRectF junta; // every copy's box
        };
        std::vector<Copia> copias;
        const double margem = 2 / escala * ptPorLinha, sobraPt = sobra * ptPorLinha;
        size_t anteriores = 0, daqui = 0; // where the band above's copies start, and this band's
        for (size_t k = 0; k < faixas.size(); ++k) {
            const Faixa& f = faixas[k];
            anteriores = std::exchange(daqui, copias.size());
            const double topo = f.y0 == 0 ? -INFINITY : r.y() + f.y0 * ptPorLinha + margem;
            const double base = f.y1 == alto ? INFINITY : r.y() + f.y1 * ptPorLinha - margem;
            for (const Bruta& b : f.brutas) {
                const Copia nova{brutas.size(), k, b.caixa.top() <= topo || b.caixa.bottom() >= base, b.caixa};
                // The same line: the two boxes share columns, and rows that make most of the shorter one or of the
                // overlap (two copies of a line taller than it, each cut at an edge of the overlap).
                const auto fim = copias.begin() + qsizetype(daqui);
                const auto mesma = std::find_if(copias.begin() + qsizetype(anteriores), fim, [&](const Copia& c) {
                    const QRectF a = brutas[c.i].caixa, comum = a & b.caixa;
                    return c.faixa + 1 == k && comum.width() > 0
                        && comum.height() > std::min({a.height(), b.caixa.height(), sobraPt}) / 2;
                });
                if (mesma == fim) {
                    copias.push_back(nova);
                    brutas.append(b);
                    continue;
                }
                mesma->junta |= b.caixa;
                if (mesma->cortada && (!nova.cortada || b.caixa.height() > brutas[mesma->i].caixa.height())) {
                    brutas[mesma->i] = b;
                    mesma->faixa = k;
                    mesma->cortada = nova.cortada;
                }
            }
        }
        // A line taller than the overlap is cut in every band that read it: it is read again from rows of its own,
        // its copies' and a few recogniser pixels around them, when they make no more than a band. A cut copy may
        // hold pieces of the line beside it: the rows stop at the lines kept above and below.
        std::vector<Faixa> denovo;
        std::vector<const Copia*> deQuem;
        const double borda = 8 / escala * ptPorLinha;
        for (Copia& c : copias) {
            if (!c.cortada)
                continue;
            double de = c.junta.top() - borda, ate = c.junta.bottom() + borda;
            for (const Bruta& b : brutas) {
                if (&b == &brutas[c.i] || b.caixa.left() >= c.junta.right() || b.caixa.right() <= c.junta.left())
                    continue;
                if (b.caixa.center().y() < c.junta.center().y())
                    de = std::max(de, b.caixa.bottom());
                else
                    ate = std::min(ate, b.caixa.top());
            }
            c.junta.setTop(std::max(c.junta.top(), de));
            c.junta.setBottom(std::min(c.junta.bottom(), ate));
            const int y0 = std::max(0, int((de - r.y()) / ptPorLinha));
            const int y1 = std::min(alto, int(std::ceil((ate - r.y()) / ptPorLinha)));
            if (y1 - y0 > 0 && y1 - y0 <= maior) {
                denovo.push_back({y0, y1, {}, false});
                deQuem.push_back(&c);
            }
        }
        lerTodas(denovo);
        // The extra engines hold tens of megabytes each: a large region is rare, so they go with its reading.
        for (auto& m : descriptografar ? ms.maisDescriptografar : ms.maisEmbaralhar)
            m.reset();
        if (std::any_of(faixas.begin(), faixas.end(), [](const Faixa& f) { return !f.lida; }))
            return std::nullopt;
        for (size_t k = 0; k < denovo.size(); ++k) {
            // The line there that holds most of the copies' rows.
            const QRectF junta = deQuem[k]->junta;
            double melhor = junta.height() / 2;
            for (const Bruta& b : denovo[k].brutas) {
                const QRectF comum = b.caixa & junta;
                if (comum.width() > 0 && comum.height() > melhor) {
                    melhor = comum.height();
                    brutas[deQuem[k]->i] = b;
                }
            }
        }
    }

    for (const Bruta& b : brutas) {
        LinhaLida l;
        l.texto = descriptografar ? corrigirLeitura(b.texto, leitura.chave != nullptr) : b.texto;
        l.caixa = b.caixa;
        if (!linhaServe(l.texto, l.caixa))
            continue;
        if (descriptografar)
            l.palavras = palavrasDe(l.texto, l.caixa, b.caixas);
        leitura.linhas.append(l);
    }
    return leitura;
}
} // namespace

double pxPorPtLido(double nativo, bool descriptografar)
{
    return std::max(minimoPxPorPt, descriptografar ? 2 * nativo : nativo);
}

QImage prepararLeitura(const QImage& imagem, double nativo, bool descriptografar)
{
    const double alvo = pxPorPtLido(nativo, descriptografar);
    QImage img = imagem;
    if (alvo > nativo + 1e-9)
        img = imagem.scaled(qRound(imagem.width() * alvo / nativo), qRound(imagem.height() * alvo / nativo),
                            Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return descriptografar ? normalizar(img) : img.convertToFormat(QImage::Format_Grayscale8);
}

std::optional<Leitura> ler(const QImage& imagem, const QRectF& r, bool descriptografar, const QString& senha)
{
    Fila& f = fila();
    if (f.aqui())
        return lerAqui(f.motores(), imagem, r, descriptografar, senha);
    std::promise<std::optional<Leitura>> promessa;
    auto resultado = promessa.get_future();
    if (!f.por([&](Motores& ms) {
            promessa.set_value(encerrando ? std::nullopt : lerAqui(ms, imagem, r, descriptografar, senha));
        }))
        return std::nullopt;
    return resultado.get();
}

QFuture<std::optional<Leitura>> lerDepois(const QImage& imagem, const QRectF& r, bool descriptografar,
                                          const QString& senha)
{
    auto promessa = std::make_shared<QPromise<std::optional<Leitura>>>();
    promessa->start();
    auto futuro = promessa->future();
    const bool posta = fila().por([=](Motores& ms) {
        promessa->addResult(encerrando ? std::nullopt : lerAqui(ms, imagem, r, descriptografar, senha));
        promessa->finish();
    });
    if (!posta) {
        promessa->addResult(std::nullopt);
        promessa->finish();
    }
    return futuro;
}

void encerrarLeituras()
{
    if (Fila::feita)
        fila().encerrar();
}
} // namespace Embaralhar
