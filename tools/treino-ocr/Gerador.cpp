/*
 * Produces the training samples for a text recogniser: random strings, pictures of them, and the
 * label and box that go with each picture. Textos builds a string, sortearEstilo picks its look,
 * and desenhar renders it, may paint the scrambled form over it, degrades the result and leaves
 * the final cut to recortar; caixaWordStr then writes box and label as box-file text. Random
 * choices come from one generator passed in by reference, so the order of the draws shapes the
 * output of a seed. Proibidos works apart from this chain, as a filter that is filled first and
 * asked about texts afterwards.
 */
#include "tools/treino-ocr/Gerador.h"

#include "scrambler/Embaralhar.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextStream>
#include <algorithm>
#include <cmath>

namespace TreinoOcr {

const QString& alfabeto()
{
    static const QString a = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                            "áâãàéêíóôõúçÁÂÃÀÉÊÍÓÔÕÚÇ.,:;!?-–/()#@%$&*+=\"'_|ºª");
    return a;
}

// ---- texts kept out

void Proibidos::adicionar(const QString& linha)
{
    const QString t = linha.normalized(QString::NormalizationForm_C).trimmed();
    // An empty entry must stay out: every text contains the empty string, so contem would refuse
    // everything.
    if (t.isEmpty())
        return;
    linhas.append(t);
    // A text of 25 characters gives 6 overlapping pieces, starting at 0 to 5; one of fewer than 20
    // gives none, and only the whole-line search in contem can find it.
    for (qsizetype i = 0; i + pedaco <= t.size(); ++i)
        pedacos.insert(t.mid(i, pedaco));
}

bool Proibidos::contem(const QString& texto) const
{
    const QString t = texto.normalized(QString::NormalizationForm_C);
    for (const QString& l : linhas)
        if (t.contains(l))
            return true;
    for (qsizetype i = 0; i + pedaco <= t.size(); ++i)
        if (pedacos.contains(t.mid(i, pedaco)))
            return true;
    return false;
}

// ---- texts

QStringList Textos::lerDicionario(const QString& caminho)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QTextStream in(&f);
    QStringList saida;
    bool primeira = true;
    while (!in.atEnd()) {
        QString l = in.readLine();
        if (primeira) { // the first line holds the number of words
            primeira = false;
            continue;
        }
        l = l.section(u'/', 0, 0).trimmed();
        // Composing comes before the alphabet test, which looks at one QChar at a time: a loose
        // combining accent is not in the alphabet and would drop the word.
        l = l.normalized(QString::NormalizationForm_C);
        if (l.isEmpty() || !std::all_of(l.cbegin(), l.cend(), [](QChar c) { return alfabeto().contains(c); }))
            continue;
        saida.append(l);
    }
    return saida;
}

namespace {
QString digitos(QRandomGenerator& rng, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(u'0' + rng.bounded(10));
    return s;
}
QString maiusculas(QRandomGenerator& rng, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(u'A' + rng.bounded(26));
    return s;
}
// The list must not be empty, as there would be no index to draw; palavra checks for that and the
// other callers pass fixed lists. The reference points into the list, which has to outlive it.
template <typename T>
const T& um(QRandomGenerator& rng, const QList<T>& l)
{
    return l[rng.bounded(int(l.size()))];
}
} // namespace

QString Textos::palavra()
{
    QString p = palavras.isEmpty() ? QStringLiteral("casa") : um(rng, palavras);
    const int r = rng.bounded(100);
    if (r < 14)
        p = p.left(1).toUpper() + p.mid(1);
    else if (r < 16)
        p = p.toUpper();
    return p;
}

QString Textos::numero()
{
    switch (rng.bounded(16)) {
    case 0: return digitos(rng, 1 + rng.bounded(6));
    case 1: return QString::number(rng.bounded(24)) + u'h' + (rng.bounded(2) ? digitos(rng, 2) : QString());
    case 2: {
        const int reais = rng.bounded(3) ? rng.bounded(1000) : rng.bounded(100000);
        QString r = QString::number(reais);
        // Walks left from the end, so a dot put in does not shift the places still to visit: 12345
        // gets its dot at 2 and reads "12.345", while 999 starts at 0 and gets none.
        for (qsizetype i = r.size() - 3; i > 0; i -= 3)
            r.insert(i, u'.');
        return QStringLiteral("R$ ") + r + u',' + digitos(rng, 2);
    }
    case 3: return u'(' + digitos(rng, 2) + QStringLiteral(") ") + digitos(rng, rng.bounded(2) ? 5 : 4) + u'-' + digitos(rng, 4);
    case 4: return digitos(rng, 3) + u'.' + digitos(rng, 3) + u'.' + digitos(rng, 3) + u'-' + digitos(rng, 2);
    case 5: return digitos(rng, 2) + u'.' + digitos(rng, 3) + u'.' + digitos(rng, 3) + u'/' + digitos(rng, 4) + u'-' + digitos(rng, 2);
    case 6: return digitos(rng, 2) + u'/' + digitos(rng, 2) + (rng.bounded(2) ? u'/' + digitos(rng, 4) : QString());
    case 7: return digitos(rng, 4) + u'.' + digitos(rng, 4) + u'.' + digitos(rng, 4);
    case 8: return digitos(rng, 4 + rng.bounded(2)) + u'-' + digitos(rng, 1 + rng.bounded(3));
    case 9: return QString::number(rng.bounded(101)) + u'%';
    case 10: return QStringLiteral("nº ") + digitos(rng, 3 + rng.bounded(4));
    case 11: return maiusculas(rng, 3) + digitos(rng, 1) + maiusculas(rng, 1) + digitos(rng, 2);
    case 12: return digitos(rng, 3) + u' ' + digitos(rng, 3);
    case 13: return digitos(rng, 5) + u'-' + digitos(rng, 3);
    case 14: return maiusculas(rng, 2 + rng.bounded(8)) + digitos(rng, 1 + rng.bounded(3));
    default: return digitos(rng, 1 + rng.bounded(2)) + QStringLiteral(" de ") + palavra().toLower();
    }
}

QString Textos::email()
{
    static const QStringList fim{QStringLiteral(".com.br"), QStringLiteral(".com"), QStringLiteral(".net"),
                                 QStringLiteral(".org.br"), QStringLiteral(".gov.br")};
    const auto simples = [this] { return palavra().toLower(); };
    QString nome = simples();
    if (rng.bounded(2))
        nome += QString(rng.bounded(3) ? u'.' : u'_') + simples();
    if (rng.bounded(4) == 0)
        nome += digitos(rng, 2);
    return nome + u'@' + simples() + um(rng, fim);
}

QString Textos::token()
{
    static const QString simbolos = QStringLiteral("#@!$%&*_.-");
    switch (rng.bounded(4)) {
    case 0: return palavra().left(1).toUpper() + palavra().toLower() + simbolos[rng.bounded(int(simbolos.size()))] + digitos(rng, 2 + rng.bounded(3));
    case 1: return palavra().toLower() + QString(rng.bounded(2) ? u'.' : u'_') + palavra().toLower();
    case 2: return palavra().toLower() + digitos(rng, 2);
    default: {
        static const QString mistura = QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ0123456789#@!$%&*");
        QString s;
        for (int i = 0, n = 6 + rng.bounded(5); i < n; ++i)
            s += mistura[rng.bounded(int(mistura.size()))];
        return s;
    }
    }
}

// Adds items until the drawn target length is reached. The test comes before an item goes in, so
// the last one may carry the line past maximo; maximo must not be below minimo, or there would be
// no range to draw from.
QString Textos::portugues(int minimo, int maximo)
{
    static const QStringList pontos{QStringLiteral(","), QStringLiteral(","), QStringLiteral(","), QStringLiteral("."),
                                    QStringLiteral("."), QStringLiteral("!"), QStringLiteral("?"), QStringLiteral(":"),
                                    QStringLiteral(";"), QStringLiteral("...")};
    static const QStringList soltos{QStringLiteral("-"), QStringLiteral("–"), QStringLiteral("/"), QStringLiteral("&"),
                                    QStringLiteral("+"), QStringLiteral("="), QStringLiteral("*"), QStringLiteral("|")};
    const int alvo = minimo + rng.bounded(maximo - minimo + 1);
    QString s;
    bool inicio = true;
    while (s.size() < alvo) {
        QString t;
        const int r = rng.bounded(100);
        if (r < 70)
            t = palavra();
        else if (r < 83)
            t = numero();
        else if (r < 86)
            t = email();
        else if (r < 90)
            t = token();
        else if (r < 93)
            t = um(rng, soltos);
        else if (r < 97)
            t = u'(' + palavra() + u')';
        else
            t = u'"' + palavra() + u'"';
        if (inicio && rng.bounded(2))
            t = t.left(1).toUpper() + t.mid(1);
        inicio = false;
        if (rng.bounded(100) < 14) {
            const QString p = um(rng, pontos);
            t += p;
            // After a comma or semicolon the sentence goes on; after the other marks, colon
            // included, the next item has an even chance of a capital.
            inicio = p != QStringLiteral(",") && p != QStringLiteral(";");
        }
        if (!s.isEmpty())
            s += u' ';
        s += t;
    }
    return s;
}

QString Textos::letras(int minimo, int maximo)
{
    static const QString minusc = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    static const QString acentos = QStringLiteral("áâãàéêíóôõúç");
    static const QString pontos = QStringLiteral(".,:;!?-/()#@%$&*+=\"'");
    const int alvo = minimo + rng.bounded(maximo - minimo + 1);
    QString s;
    while (s.size() < alvo) {
        if (!s.isEmpty())
            s += u' ';
        for (int i = 0, n = 1 + rng.bounded(10); i < n; ++i) {
            const int r = rng.bounded(100);
            QChar c;
            if (r < 55)
                c = minusc[rng.bounded(26)];
            else if (r < 68)
                c = minusc[rng.bounded(26)].toUpper();
            else if (r < 80)
                c = QChar(u'0' + rng.bounded(10));
            else if (r < 88)
                c = acentos[rng.bounded(int(acentos.size()))];
            else if (r < 91)
                c = acentos[rng.bounded(int(acentos.size()))].toUpper();
            else
                c = pontos[rng.bounded(int(pontos.size()))];
            s += c;
        }
    }
    return s;
}

QString Textos::senha()
{
    if (rng.bounded(3) == 0) {
        QString s = token();
        return s;
    }
    return palavra().toLower() + u' ' + palavra().toLower() + u' ' + digitos(rng, 2);
}

// ---- pictures

Estilo sortearEstilo(QRandomGenerator& rng)
{
    Estilo e;
    e.pt = 12 + rng.generateDouble() * 3;
    e.escala = rng.bounded(10) < 7 ? 2 : 1;
    e.encolher = rng.bounded(100) < 55 ? 1 : 0.7 + rng.generateDouble() * 0.1;
    e.jpeg = rng.bounded(100) < 40 ? 0 : 0.5 + rng.generateDouble() * 0.2;
    // Of 100 samples about 50 are black on white, 20 white on near black, 15 black on pale green
    // and 15 grey on white. The two colours of a pair must differ by more than the 60 levels tinta
    // asks for, or the line would have no ink to box.
    const int f = rng.bounded(100);
    if (f < 50) {
        e.tinta = Qt::black;
        e.fundo = Qt::white;
    } else if (f < 70) {
        e.tinta = Qt::white;
        e.fundo = QColor(31, 31, 31);
    } else if (f < 85) {
        e.tinta = Qt::black;
        e.fundo = QColor(217, 253, 211);
    } else {
        e.tinta = QColor(85, 85, 85);
        e.fundo = Qt::white;
    }
    return e;
}

namespace {
// The rectangle of pixels that differ clearly from the background colour; empty when none does.
QRect tinta(const QImage& img, QColor fundo)
{
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    int x0 = rgb.width(), y0 = rgb.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* linha = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = linha[x];
            // The largest of the three channel differences counts. Grey ink at 85 on white differs
            // by 170 and passes; faint edge pixels of antialiased letters can stay under the limit
            // and fall outside the box.
            const int d = std::max({std::abs(qRed(c) - fundo.red()), std::abs(qGreen(c) - fundo.green()),
                                    std::abs(qBlue(c) - fundo.blue())});
            if (d > 60) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}
} // namespace

std::optional<Amostra> desenhar(const QString& claro, bool embaralhar, const std::shared_ptr<Embaralhar::Chave>& chave,
                                const Estilo& e, bool adaptar, QRandomGenerator& rng)
{
    // The desktop's font on the machines that matter is the one the scrambler paints with.
    QFont f(Embaralhar::fonte().family());
    f.setPixelSize(100);
    const QFontMetricsF fm(f);
    const double k = e.pt / 100;
    // 20 points of margin at each side and 15 above and below, matching the translate further
    // down: a text 260 points wide gives w = 300, which is 600 pixels at a scale of 2.
    const double w = std::round(fm.horizontalAdvance(claro) * k + 40), h = std::round(fm.height() * k + 30);
    const int W = int(e.escala * w), H = int(e.escala * h);
    if (W <= 0 || H <= 0)
        return std::nullopt;
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(e.fundo);
    {
        // The inner block ends this painter before the picture is read and a second painter opens
        // on it; a paint device takes one at a time.
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(e.escala, e.escala);
        // The shift comes before the second scale, so it is counted in points; after it, it would
        // shrink by k.
        p.translate(20, 15 + fm.ascent() * k);
        p.scale(k, k);
        p.setFont(f);
        p.setPen(e.tinta);
        p.drawText(QPointF(0, 0), claro);
    }
    Amostra a;
    a.texto = claro;
    // The band from ascender to descender of the line as drawn, in points: a fraction of the em above
    // and below the baseline, as the recogniser estimates it from the line's letters.
    const auto faixa = [](double base, double em) { return std::pair(base - 0.76 * em, base + 0.24 * em); };
    auto banda = faixa(15 + fm.ascent() * k, e.pt);
    if (embaralhar) {
        const QRect px = tinta(img, e.fundo);
        if (px.isEmpty())
            return std::nullopt;
        const auto mexer = [&rng] { return (rng.generateDouble() - 0.5); };
        // The jitter is added in pixels and only then divided into points: half a pixel is a
        // quarter of a point at a scale of 2.
        const QRectF caixa((px.left() + mexer()) / e.escala, (px.top() + mexer()) / e.escala,
                           (px.width() + mexer()) / e.escala, (px.height() + mexer()) / e.escala);
        Embaralhar::Leitura l;
        l.r = QRectF(0, 0, w, h);
        l.chave = chave;
        l.linhas.append(Embaralhar::LinhaLida{claro, caixa, {}});
        const auto pixels = Embaralhar::Pixels::de(img);
        if (!pixels)
            return std::nullopt;
        l.px = *pixels;
        const QList<Embaralhar::Linha> s = Embaralhar::montar(l);
        if (s.size() != 1)
            return std::nullopt;
        QPainter p(&img);
        p.scale(e.escala, e.escala);
        Embaralhar::desenhar(p, l.r, s, true);
        // The label must follow the picture: with the scrambled line painted over, the text to
        // learn is the painted one, and the band moves to its baseline and size. Without a
        // position the band of the first drawing stays.
        a.texto = s.first().linhaFinal;
        if (const auto pos = Embaralhar::posicionar(s.first(), true))
            banda = faixa(pos->base, pos->tam);
    }
    double nativo = e.escala;
    if (e.encolher < 1) {
        img = img.scaled(int(W * e.encolher), int(H * e.encolher), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Pixels per point must follow the shrinking, since both the preparation and the band's
        // rows are worked out from it: 2 times 0.75 leaves 1.5.
        nativo *= e.encolher;
    }
    if (e.jpeg > 0) {
        QByteArray dados;
        QBuffer b(&dados);
        b.open(QIODevice::WriteOnly);
        QImage lida;
        // Decoded into a separate image, so a failed save or load leaves the picture as it was. A
        // quality of 0.634 is passed as 63.
        if (img.save(&b, "JPG", int(std::lround(e.jpeg * 100))) && lida.loadFromData(dados, "JPG"))
            img = lida;
    }
    // Kept aside because recortar returns a whole new sample without a text, which would wipe the
    // label.
    const QString texto = a.texto.trimmed();
    if (adaptar) {
        const double pf = Embaralhar::pxPorPtLido(nativo, true);
        // Rounded outwards, so the band loses no part of a row: points 20.9 to 32.9 at 2 pixels
        // per point become rows 41 to 66.
        a = recortar(Embaralhar::prepararLeitura(img, nativo, true), int(std::floor(banda.first * pf)),
                     int(std::ceil(banda.second * pf)));
    } else {
        a.imagem = img;
        a.linha = img.rect();
    }
    a.texto = texto;
    return a;
}

Amostra recortar(const QImage& cinza, int topo, int base)
{
    const QImage g = cinza.convertToFormat(QImage::Format_Grayscale8);
    int x0 = g.width(), y0 = g.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < g.height(); ++y) {
        const uchar* l = g.constScanLine(y);
        // Values under 128 count as ink, so the picture has to come with dark letters on a light
        // ground.
        for (int x = 0; x < g.width(); ++x)
            if (l[x] < 128) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    }
    Amostra a;
    if (x1 < 0) {
        a.imagem = g;
        a.linha = g.rect();
        return a;
    }
    // The band grows the box only up and down; left and right stay at the ink. A band that runs
    // off the picture is clipped to it.
    const QRect caixa = QRect(QPoint(x0, std::min(y0, topo)), QPoint(x1, std::max(y1, base))) & g.rect();
    // Room for the padding the recogniser adds around the box.
    const QRect corte = caixa.adjusted(-12, -12, 12, 12) & g.rect();
    a.imagem = g.copy(corte);
    // Moved by the real corner of the cut, not by 12: a box at column 5 is cut from 0 and stays at
    // 5, one at 40 is cut from 28 and lands on 12.
    a.linha = caixa.translated(-corte.topLeft());
    return a;
}

// A box at column 12 and row 12, 200 wide and 30 high, in a picture 54 high gives "12 12 212 42
// 0": left, bottom, right, top and page.
QString caixaWordStr(const QString& texto, const QRect& caixa, int altura)
{
    // Box files count rows from the bottom.
    const QString c = QStringLiteral(" %1 %2 %3 %4 0")
                          .arg(caixa.left())
                          .arg(altura - caixa.top() - caixa.height())
                          .arg(caixa.left() + caixa.width())
                          .arg(altura - caixa.top());
    // The text is joined on, not passed to arg, where a "%1" inside it could be taken for a place
    // marker. The second line, a tab with the same box, marks the end of the text line.
    return QStringLiteral("WordStr") + c + QStringLiteral(" #") + texto + u'\n' + u'\t' + c + u'\n';
}

} // namespace TreinoOcr
