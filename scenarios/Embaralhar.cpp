// The scrambler's quality suite: lines of text rendered, scrambled, shrunk and JPEG-compressed as a messaging
// application would, read back and descrambled; the text that comes back is compared with what was read.
#include "nucleo/Tela.h"
#include "scenarios/Senhas.h"
#include "scenarios/Testes.h"
#include "scrambler/Embaralhar.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>

namespace Testes {
namespace {

// One round trip to test. `escala` is pixels per point when drawing, `encolher` the factor applied
// to the scrambled picture (1 leaves its size alone) and `jpeg` the compression quality, where 0
// skips JPEG altogether.
struct Caso {
    QString nome, texto;
    QFont fonte;
    QColor cor, fundo;
    double escala = 2, encolher = 1, jpeg = 0;
};

// The size is in the painter's units before scaling, so 13 drawn at `escala` 2 comes out as a
// 26-pixel font.
QFont fonteDoSistema(int tamanho)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(tamanho);
    return f;
}

// The texts are compiled in, so the installed program runs the suite too. RETRATITO_FRASES names another file
// of sentences, to measure the recogniser on sentences held out of its training.
QStringList amostras(const QString& arquivo)
{
    const QString outras = qEnvironmentVariable("RETRATITO_FRASES");
    // Only the sentence list can be replaced from the environment; the other lists always come
    // from the compiled-in resources.
    QFile f(arquivo == u"frases.txt" && !outras.isEmpty() ? outras : u":/amostras/"_qs + arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList linhas = QString::fromUtf8(f.readAll()).split(u'\n');
    linhas.removeAll(QString());
    return linhas;
}

// Trims the text and turns each run of whitespace, line breaks included, into one space, so that
// spacing differences do not count as errors.
QString limpo(const QString& t)
{
    return t.split(QRegularExpression(u"\\s+"_qs), Qt::SkipEmptyParts).join(u' ');
}

// Levenshtein distance over user-perceived characters.
int distancia(const QString& a, const QString& b)
{
    // Composing both texts first makes an accented letter equal to the same letter followed by a
    // combining accent.
    QStringList x = Embaralhar::caracteres(a.normalized(QString::NormalizationForm_C));
    QStringList y = Embaralhar::caracteres(b.normalized(QString::NormalizationForm_C));
    // Two rows of the distance table are enough: `antes` holds the row for i - 1 characters of
    // `a`, `agora` the one being filled.
    QList<int> antes(y.size() + 1), agora(y.size() + 1);
    for (qsizetype j = 0; j <= y.size(); ++j)
        antes[j] = int(j);
    for (qsizetype i = 1; i <= x.size(); ++i) {
        agora[0] = int(i);
        for (qsizetype j = 1; j <= y.size(); ++j)
            agora[j] = std::min({antes[j] + 1, agora[j - 1] + 1, antes[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
        std::swap(antes, agora);
    }
    // The swap leaves the last finished row in `antes`. With an empty `a` the loop never runs and
    // this is the length of `b`; "gato" against "gatos" gives 1.
    return antes[y.size()];
}

// Segments of one line share `numero` and each carries a `linhaFinal`, so only the first of each
// number is taken: numbers 0, 0, 1 give two lines, not three.
QString linhasFinais(const QList<Embaralhar::Linha>& segmentos)
{
    QStringList feitas;
    QList<int> vistas;
    for (const Embaralhar::Linha& s : segmentos) {
        if (vistas.contains(s.numero))
            continue;
        vistas.append(s.numero);
        feitas.append(s.linhaFinal);
    }
    return feitas.join(u' ');
}

// Joins one field, chosen by member pointer, over every segment in order, without the per-line
// filtering of `linhasFinais`.
QString juntar(const QList<Embaralhar::Linha>& segmentos, QString Embaralhar::Linha::*campo)
{
    QStringList t;
    for (const Embaralhar::Linha& s : segmentos)
        t.append(s.*campo);
    return t.join(u' ');
}

// The rendering of a sample: its size in points, and the bitmap that the scrambled segments are painted into.
struct Amostra {
    QSizeF pts;
    QImage bitmap;
    QRectF regiao() const { return QRectF(QPointF(0, 0), pts); }
};
std::optional<Amostra> desenhar(const QString& texto, const QFont& fonte, const QColor& cor, const QColor& fundo, double escala)
{
    // The huge rectangle and the absence of a wrap flag let the text break only at its own
    // newlines.
    const QSizeF medida = QFontMetricsF(fonte).boundingRect(QRectF(0, 0, 1e6, 1e6), 0, texto).size();
    Amostra a;
    // Leaves 20 points on the left and right and 15 above and below, matching the drawText origin.
    // A text of 100 × 17 gives 140 × 47 points, or 280 × 94 pixels at scale 2.
    a.pts = QSizeF(std::round(medida.width() + 40), std::round(medida.height() + 30));
    a.bitmap = QImage(int(escala * a.pts.width()), int(escala * a.pts.height()), QImage::Format_RGB32);
    if (a.bitmap.isNull())
        return std::nullopt;
    a.bitmap.fill(fundo);
    QPainter p(&a.bitmap);
    p.scale(escala, escala);
    p.setFont(fonte);
    p.setPen(cor);
    p.drawText(QRectF(20, 15, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, texto);
    return a;
}

// `r` is the area in points that `img` covers, so the segments come back in point coordinates
// whatever the pixel density. A failed reading gives an empty list, which callers cannot tell from
// a picture with no segments.
QList<Embaralhar::Linha> segmentos(const QImage& img, const QRectF& r, bool descriptografar, const QString& senha)
{
    const auto l = Embaralhar::ler(img, r, descriptografar, senha);
    return l ? Embaralhar::montar(*l) : QList<Embaralhar::Linha>();
}

void pintar(QImage& bitmap, double escala, const QRectF& r, const QList<Embaralhar::Linha>& s, bool mono)
{
    QPainter p(&bitmap);
    p.scale(escala, escala);
    Embaralhar::desenhar(p, r, s, mono);
}

// Through JPEG and back, as a messaging application sends it; the image as it was when that fails.
QImage comJpeg(const QImage& img, double qualidade)
{
    const auto d = Imagem::dados(img, Imagem::Tipo::jpeg, qualidade);
    QImage volta;
    // If encoding or decoding fails the uncompressed picture goes on, so the case still runs but
    // without JPEG loss.
    if (!d || !volta.loadFromData(*d, "JPEG"))
        return img;
    return volta;
}

// Failures to encode or open are ignored: the pictures are for looking at and do not affect the
// result.
void gravar(const QString& caminho, const QImage& img)
{
    if (const auto d = Imagem::dados(img, Imagem::Tipo::png); d) {
        QFile f(caminho);
        if (f.open(QIODevice::WriteOnly))
            f.write(*d);
    }
}

// RGB of every pixel, four bytes each, rows packed.
QByteArray bytes(const QImage& img)
{
    // One fixed format gives both pictures the same R, G, B byte order, and pixel (x, y) starts at
    // (y * width + x) * 4.
    const QImage c = img.convertToFormat(QImage::Format_RGBX8888);
    QByteArray b;
    b.reserve(qsizetype(c.width()) * c.height() * 4);
    for (int y = 0; y < c.height(); ++y)
        b.append(reinterpret_cast<const char*>(c.constScanLine(y)), qsizetype(c.width()) * 4);
    return b;
}

// Runs each case through scrambling, optional shrinking and JPEG, and descrambling. The return
// value depends on `resumo`: false gives the number of failures, true the percentage of cases that
// passed. With `senhaVolta` the second reading uses that other password, and a case passes only if
// nothing is found to descramble.
int embaralharCasos(const QString* pasta, const QList<Caso>& casos, bool resumo, const QString& senha,
                    const QString* senhaVolta)
{
    int falhas = 0, letras = 0;
    for (const Caso& c : casos) {
        auto a0 = desenhar(c.texto, c.fonte, c.cor, c.fundo, c.escala);
        // Counts as failure in both modes: one failed case, or 1 percent, which is below every
        // threshold the caller sets.
        if (!a0)
            return 1;
        Amostra& amostra = *a0;
        // Kept apart because the scrambled segments are painted over `amostra.bitmap` next.
        const QImage original = amostra.bitmap.copy();
        const QList<Embaralhar::Linha> s1 = segmentos(original, amostra.regiao(), false, senha);
        pintar(amostra.bitmap, c.escala, amostra.regiao(), s1, true);

        QImage lida = amostra.bitmap;
        QRectF volta = amostra.regiao();
        if (c.encolher < 1) {
            const QImage menor = lida.scaled(int(lida.width() * c.encolher), int(lida.height() * c.encolher),
                                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (!menor.isNull()) {
                lida = menor;
                // The region shrinks with the picture, so pixels per point stay the same while the
                // text gets smaller: at 0.8, 280 × 94 pixels over 140 × 47 points become 224 × 75
                // over 112 × 37.6. If scaling fails, both keep their old size and still match.
                volta = QRectF(0, 0, amostra.pts.width() * c.encolher, amostra.pts.height() * c.encolher);
            }
        }
        if (c.jpeg > 0)
            lida = comJpeg(lida, c.jpeg);
        const QList<Embaralhar::Linha> s2 = segmentos(lida, volta, true, senhaVolta ? *senhaVolta : senha);

        // The reference is what the first reading saw, not `c.texto`, so a recognition mistake
        // made before scrambling is not charged to the round trip.
        const QString a = limpo(juntar(s1, &Embaralhar::Linha::lido)), b = limpo(linhasFinais(s2));
        // The emptiness test stops a case where nothing was read either time from passing as
        // equal.
        const bool passou = senhaVolta ? s2.isEmpty() : (!a.isEmpty() && a == b);
        if (!passou)
            ++falhas;
        // In a passing wrong-password case `b` is empty, so the whole length of `a` is added; the
        // printed letter total says nothing about quality there.
        letras += distancia(a, b);
        if (!resumo) {
            linha((passou ? u"ok    "_qs : u"FALHA "_qs) + c.nome);
            linha(u"      lido:        "_qs + a);
            linha(u"      embaralhado: "_qs + limpo(juntar(s1, &Embaralhar::Linha::texto)));
            if (!passou)
                linha(u"      lido depois: "_qs + limpo(juntar(s2, &Embaralhar::Linha::lido)));
            linha(u"      devolvido:   "_qs + b);
            if (pasta) {
                gravar(*pasta + u'/' + c.nome + u"-1-original.png"_qs, original);
                gravar(*pasta + u'/' + c.nome + u"-2-embaralhado.png"_qs, lida);
            }
        } else if (!passou) {
            linha(u"FALHA "_qs + c.nome + u": "_qs + a + u"  →  "_qs + b);
        }
    }
    const auto n = casos.size();
    linha(falhas == 0 ? u"tudo certo (%1 casos)"_qs.arg(n) : u"%1 de %2 casos falharam"_qs.arg(falhas).arg(n));
    if (!resumo)
        return falhas;
    // Integer division rounds down: 183 of 200 is 91.5 and counts as 91. No cases at all gives 0,
    // so an empty sentence list fails the thresholds.
    const int p = n == 0 ? 0 : int((n - falhas) * 100 / std::max<qsizetype>(n, 1));
    linha(u"%1% das linhas voltaram idênticas; %2 letra(s) errada(s) no total"_qs.arg(p).arg(letras));
    return p;
}

// Scrambles only a fragment of each sentence, then descrambles the whole picture without saying
// where the fragment is. The full sentence must come back and no pixel away from the fragment may
// change.
int embaralharMisturado(const QString& pasta, const QString& senha)
{
    struct Variante {
        QString nome;
        double escala, jpeg;
    };
    const QList<Variante> variantes{{u"2x"_qs, 2, 0}, {u"2x-jpeg"_qs, 2, 0.6}, {u"1x-jpeg"_qs, 1, 0.7}};
    const QFont fonte = fonteDoSistema(14);
    const QFontMetricsF fm(fonte);
    int contadas = 0, falhas = 0, k = 0;
    for (const QString& item : amostras(u"misturadas.txt"_qs)) {
        ++k;
        // Each sample is a sentence, a tab and the fragment to scramble. Without a tab the
        // fragment is empty, and the check below ends the run with 1.
        const QString frase = item.section(u'\t', 0, 0), pedaco = item.section(u'\t', 1);
        for (const Variante& v : variantes) {
            auto a0 = desenhar(frase, fonte, Qt::black, Qt::white, v.escala);
            const qsizetype onde = frase.indexOf(pedaco);
            if (!a0 || onde < 0 || pedaco.isEmpty())
                return 1;
            Amostra& amostra = *a0;
            // The 20 is the left margin used by `desenhar`, and must change with it. Measuring
            // whole prefixes keeps the spacing between neighbouring letters in the result.
            const double x0 = 20 + fm.horizontalAdvance(frase.left(onde)),
                         x1 = 20 + fm.horizontalAdvance(frase.left(onde + pedaco.size()));
            // Adds about 2 points at the sides and 4 above and below the text, whose top is at 15.
            // With x0 = 70 and x1 = 112 the box runs from 68 to 114. Whole points keep the crop
            // exact at scales 1 and 2.
            const QRectF caixa(std::floor(x0 - 2), 11, std::ceil(x1 - x0 + 4),
                               std::ceil(fm.boundingRect(QRectF(0, 0, 1e6, 1e6), 0, frase).height() + 8));
            const QRect recorte(int(caixa.x() * v.escala), int(caixa.y() * v.escala), int(caixa.width() * v.escala),
                                int(caixa.height() * v.escala));
            // The reader gets only the cropped pixels, but passing `caixa` places the segments in
            // the full picture, where they are then painted.
            const QList<Embaralhar::Linha> s1 = segmentos(amostra.bitmap.copy(recorte), caixa, false, senha);
            pintar(amostra.bitmap, v.escala, caixa, s1, true);
            QImage embaralhada = amostra.bitmap;
            if (v.jpeg > 0)
                embaralhada = comJpeg(embaralhada, v.jpeg);

            const QList<Embaralhar::Linha> s2 = segmentos(embaralhada, amostra.regiao(), true, senha);
            const QString devolvido = limpo(linhasFinais(s2));
            QImage descriptografada(embaralhada.size(), QImage::Format_RGB32);
            {
                // The copy is drawn in pixels, so it must come before the scale call, or it would
                // be enlarged too. The inner block ends the painter before the pixels are read.
                QPainter p(&descriptografada);
                p.drawImage(QRect(QPoint(0, 0), embaralhada.size()), embaralhada);
                p.scale(v.escala, v.escala);
                Embaralhar::desenhar(p, amostra.regiao(), s2, false);
            }

            // Both pictures are taken after the JPEG step, so compression noise is the same in
            // both and any difference comes from the descrambled painting.
            const QByteArray antes = bytes(embaralhada), depois = bytes(descriptografada);
            // Columns within 6 points of the box may change, on every row: a box from 68 to 114 at
            // scale 2 exempts pixels 124 to 240.
            const int w = embaralhada.width(), esquerda = int((caixa.left() - 6) * v.escala),
                      direita = int((caixa.right() + 6) * v.escala);
            int pintados = 0;
            for (int y = 0; y < embaralhada.height(); ++y)
                for (int x = 0; x < w; ++x) {
                    if (x >= esquerda && x <= direita)
                        continue;
                    const qsizetype i = (qsizetype(y) * w + x) * 4;
                    if (antes[i] != depois[i] || antes[i + 1] != depois[i + 1] || antes[i + 2] != depois[i + 2])
                        ++pintados;
                }

            const bool certa = devolvido == limpo(frase) && pintados == 0;
            QString estado;
            // The first sample is the known limitation named in the closing message: it is
            // reported as "limite" and left out of the count, so the order of lines in
            // misturadas.txt matters.
            if (k == 1) {
                estado = certa ? u"ok    "_qs : u"limite"_qs;
            } else {
                ++contadas;
                estado = certa ? u"ok    "_qs : u"FALHA "_qs;
                if (!certa)
                    ++falhas;
            }
            linha(estado + u" misturada %1-%2: "_qs.arg(k).arg(v.nome) + devolvido
                  + (pintados > 0 ? u"  (pintou %1 pixels fora do pedaço)"_qs.arg(pintados) : QString()));
            if (v.nome == u"2x-jpeg") {
                gravar(pasta + u"/misturada-%1-1-embaralhada.png"_qs.arg(k), embaralhada);
                gravar(pasta + u"/misturada-%1-2-descriptografada.png"_qs.arg(k), descriptografada);
            }
        }
    }
    linha(u"%1 de %2 linhas misturadas voltaram certas (fora a limitação do número sozinho)"_qs.arg(contadas - falhas).arg(contadas));
    // Tolerates up to 20 percent of failures. Of 30 counted lines, 24 right gives 0, while 23
    // right returns the 7 failures.
    return (contadas - falhas) * 100 < contadas * 80 ? falhas : 0;
}
} // namespace

// Runs every group even after one has failed, so the report is complete, and returns 1 if any
// missed its target, else 0.
int embaralhar(const QString& pasta)
{
    QDir().mkpath(pasta);
    const QColor preto(Qt::black), branco(Qt::white), escuro = QColor::fromRgbF(0.12f, 0.12f, 0.12f),
                 cinza = QColor::fromRgbF(1 / 3.f, 1 / 3.f, 1 / 3.f), bolha(217, 253, 211);
    const QStringList frases = amostras(u"frases.txt"_qs);

    struct Jeito {
        QString nome;
        int tam;
        QColor cor, fundo;
        double escala, encolher, jpeg;
    };
    // Each style goes with each sentence. The last one combines the strongest shrinking with the
    // lowest JPEG quality of the five.
    const QList<Jeito> jeitos{
        {u"13-branco"_qs, 13, preto, branco, 2, 1, 0},
        {u"15-escuro-jpeg"_qs, 15, branco, escuro, 2, 1, 0.6},
        {u"14-bolha-menor"_qs, 14, preto, bolha, 2, 0.8, 0.6},
        {u"13-1x-jpeg"_qs, 13, cinza, branco, 1, 1, 0.7},
        {u"12-dificil"_qs, 12, preto, branco, 2, 0.75, 0.5},
    };
    QList<Caso> casos;
    // Sentences are the outer loop, so five consecutive cases share one sentence; the
    // wrong-password run below relies on this to cover every style with its first 60 cases, twelve
    // sentences.
    for (qsizetype s = 0; s < frases.size(); ++s)
        for (const Jeito& j : jeitos)
            casos.append({u"%1-%2"_qs.arg(s + 1).arg(j.nome), frases[s], fonteDoSistema(j.tam), j.cor, j.fundo, j.escala,
                          j.encolher, j.jpeg});

    // Takes sentences 21 to 26. If the list is shorter, value() yields an empty text instead of
    // reading out of range.
    const QStringList nomeadas = frases.mid(20, 6);
    // All lines of this sample form one text, so this case checks that separate lines come back in
    // order.
    const QString duasLinhas = amostras(u"duas-linhas.txt"_qs).join(u'\n');
    const QList<Caso> nomeados{
        {u"comum-13"_qs, nomeadas.value(0), fonteDoSistema(13), preto, branco, 2, 1, 0},
        {u"escuro-15"_qs, nomeadas.value(1), fonteDoSistema(15), branco, escuro, 2, 1, 0},
        {u"bolha-verde"_qs, nomeadas.value(2), fonteDoSistema(14), preto, bolha, 2, 1, 0},
        {u"tela-comum-1x"_qs, nomeadas.value(3), fonteDoSistema(13), cinza, branco, 1, 1, 0},
        {u"whatsapp-jpeg"_qs, nomeadas.value(4), fonteDoSistema(14), preto, branco, 2, 1, 0.6},
        {u"whatsapp-menor"_qs, nomeadas.value(5), fonteDoSistema(15), preto, branco, 2, 0.7, 0.6},
        {u"duas-linhas"_qs, duasLinhas, fonteDoSistema(14), preto, branco, 2, 1, 0.7},
    };
    const QString senha = senhaEmbaralhar(), errada = senhaErrada();

    linha(u"-- linhas misturadas: só um pedaço embaralhado; o Descriptografar escolhe a linha toda"_qs);
    const int J = embaralharMisturado(pasta, {});
    linha(u"-- 7 casos com as imagens gravadas"_qs);
    const int I = embaralharCasos(&pasta, nomeados, false, {}, nullptr);
    linha(u"-- %1 casos (40 frases × 5 jeitos); FALHA = a linha não voltou idêntica"_qs.arg(casos.size()));
    const int K = embaralharCasos(nullptr, casos, true, {}, nullptr);
    linha(u"-- os mesmos %1 casos COM SENHA"_qs.arg(casos.size()));
    const int L = embaralharCasos(nullptr, casos, true, senha, nullptr);
    linha(u"-- linhas misturadas COM SENHA"_qs);
    const int F = embaralharMisturado(pasta, senha);
    linha(u"-- SENHA ERRADA: o Descriptografar não pode trocar nada (FALHA = trocou alguma coisa)"_qs);
    const int M = embaralharCasos(nullptr, casos.mid(0, 60), true, senha, &errada);
    // The named cases must all pass, and the mixed runs give 0 from 80 percent up. The others are
    // percentages: 92 without a password, 88 with one, and 98 for the wrong one, where 59 of 60
    // passes (98) and 58 does not (96).
    return (I != 0 || J != 0 || F != 0 || K < 92 || L < 88 || M < 98) ? 1 : 0;
}
} // namespace Testes
