// Turning a reading into painted segments: whole lines when scrambling, stretches of runs judged scrambled
// when descrambling.
#include "scrambler/Embaralhar.h"

#include <cmath>

namespace Embaralhar {

namespace {
// Builds the segments to paint from one reading, in one of two ways. When scrambling, each line
// read gives one segment over the whole line. When descrambling, misread words are mended first,
// decidir then judges the words of all lines together, and each unbroken stretch of words judged
// scrambled gives one segment. A password key, if the reading has one, takes the place of the
// fixed pair table in both directions. Both ways finish by sampling colours from the pixels behind
// the segment, so its fundo has to be set before that.
const QString espacoEn = QStringLiteral("\u2002");

// Positions count graphemes, not QChars, and ate is exclusive.
QString juntar(const QStringList& cs, qsizetype de, qsizetype ate)
{
    return cs.mid(de, ate - de).join(QString());
}

// The line box grown to take in the ink around the letters, kept inside the region.
QRectF fundoDaLinha(const QRectF& b, const QRectF& r)
{
    // A box 30 high grows by 5 on each side and 6 above and below; very low boxes still get 2 at
    // the sides.
    const double h = b.height(), lado = std::max(std::ceil(0.15 * h), 2.0), alto = std::ceil(0.2 * h);
    return b.adjusted(-lado, -alto, lado, alto) & r;
}
} // namespace

QList<Linha> montar(const Leitura& leitura)
{
    const QRectF& r = leitura.r;
    const std::shared_ptr<Chave> chave = leitura.chave;
    // The key has separate forward and backward maps, hence the true; the pair table undoes
    // itself, so trocar serves both ways.
    const Destrocar destrocar = chave ? Destrocar([chave](const QString& t) { return chave->aplicar(t, true); })
                                      : Destrocar(trocar);
    // Fractions of the region rather than coordinates, because Pixels scales them by its own width
    // and height.
    const auto relativo = [&](const QRectF& q) {
        return QRectF((q.left() - r.left()) / r.width(), (q.top() - r.top()) / r.height(), q.width() / r.width(),
                      q.height() / r.height());
    };
    // miolo sets how small a share of the samples counts as ink: 12 takes a twelfth, 30 a
    // thirtieth. The outer thirds are sampled apart, so the two ends can have different background
    // colours.
    const auto amostrar = [&](Linha& s, int miolo) {
        s.tinta = leitura.px.cores(relativo(s.fundo), miolo).tinta;
        const double terco = s.fundo.width() / 3;
        s.corEsquerda = leitura.px.cores(relativo(QRectF(s.fundo.left(), s.fundo.top(), terco, s.fundo.height())), 12).fundo;
        s.corDireita =
            leitura.px.cores(relativo(QRectF(s.fundo.right() - terco, s.fundo.top(), terco, s.fundo.height())), 12).fundo;
    };

    QList<Linha> saida;
    if (!leitura.descriptografar) {
        for (qsizetype i = 0; i < leitura.linhas.size(); ++i) {
            const LinhaLida& l = leitura.linhas[i];
            const QRectF& b = l.caixa;
            Linha s;
            s.caixa = b;
            s.fundo = fundoDaLinha(b, r);
            amostrar(s, 12);
            s.lido = l.texto;
            s.linhaFinal = chave ? chave->aplicar(l.texto, false) : trocar(l.texto);
            // A line near the region's edge gets a little room, so the stretched text does not touch it.
            const double h = b.height();
            // With a height of 20 the limit is 16: a gap of 10 to the edge adds an en space on
            // that side, a gap of 30 does not. linhaFinal stays without the padding.
            s.texto = (0.8 * h > b.left() - r.left() ? espacoEn : QString()) + s.linhaFinal
                      + (0.8 * h > r.right() - b.right() ? espacoEn : QString());
            s.numero = int(i);
            saida.append(s);
        }
        return saida;
    }

    const bool comSenha = bool(chave);
    QList<QStringList> chars;
    QList<QList<Trecho>> entrada;
    for (const LinhaLida& l : leitura.linhas) {
        QStringList cs = caracteres(l.texto);
        QList<Trecho> trechos;
        for (const Palavra& p : l.palavras) {
            const qsizetype n = p.ate - p.de;
            if (n >= 3 && letra(cs.value(p.de))) {
                const QString w = juntar(cs, p.de, p.ate);
                // A word that already unscrambles to a known one is left as read; only the others
                // go to consertar.
                if (!existe(destrocar(w), true)) {
                    const auto certo = consertar(w, destrocar, comSenha);
                    if (certo) {
                        const QStringList novos = caracteres(*certo);
                        // A mend of another length is dropped, since the de and ate of every word
                        // in the line index into cs.
                        if (novos.size() == n)
                            for (qsizetype k = 0; k < n; ++k)
                                cs[p.de + k] = novos[k];
                    }
                }
            }
            // Joined again from cs, so the judging sees the mended word.
            trechos.append({juntar(cs, p.de, p.ate), p.grupo, p.caixa});
        }
        chars.append(cs);
        entrada.append(trechos);
    }
    // Indexed by line and then by word, in the same order as leitura.linhas and palavras.
    const QList<QList<bool>> decisao = decidir(entrada, destrocar, comSenha);

    for (qsizetype i = 0; i < leitura.linhas.size(); ++i) {
        const LinhaLida& l = leitura.linhas[i];
        const QStringList& cs = chars[i];
        const QList<bool>& d = decisao[i];
        if (!d.contains(true))
            continue;
        // A copy, because cs must keep the text as read for each segment's lido.
        QStringList final = cs;
        for (qsizetype k = 0; k < l.palavras.size(); ++k) {
            if (!d[k])
                continue;
            const Palavra& p = l.palavras[k];
            const QStringList volta = caracteres(destrocar(entrada[i][k].texto));
            // A result with a different grapheme count would shift the words after it, so that
            // word stays as read in the full line.
            if (volta.size() == p.ate - p.de)
                for (qsizetype j = 0; j < volta.size(); ++j)
                    final[p.de + j] = volta[j];
        }
        const QString linhaFinal = final.join(QString());
        const QRectF& b = l.caixa;
        // The 1 avoids dividing by zero on a line without characters.
        const double n = cs.isEmpty() ? 1 : double(cs.size());
        for (qsizetype m = 0; m < l.palavras.size(); ++m) {
            if (!d[m])
                continue;
            qsizetype k = m;
            while (k + 1 < l.palavras.size() && d[k + 1])
                ++k;
            const Palavra& pm = l.palavras[m];
            const Palavra& pk = l.palavras[k];
            Linha s;
            // Runs from the first word's start to the last one's end, so whatever stands between
            // the words comes along.
            s.lido = juntar(cs, pm.de, pk.ate);
            s.texto = destrocar(s.lido);
            if (m == 0 && k == l.palavras.size() - 1) {
                s.caixa = b;
                s.fundo = fundoDaLinha(b, r);
            } else {
                // Without a word box the position is estimated as if all characters were equally
                // wide: in a line at 100, 200 wide with 20 characters, a word starting at 5 begins
                // at 150.
                const double x0 = pm.caixa ? pm.caixa->left() : b.left() + pm.de * b.width() / n;
                const double x1 = pk.caixa ? pk.caixa->right() : b.left() + pk.ate * b.width() / n;
                s.caixa = QRectF(x0, b.top(), std::max(x1 - x0, 2.0), b.height());
                const double alto = std::ceil(0.2 * s.caixa.height());
                // Only 1.5 at the sides, less than a whole line gets, as words that stay unpainted
                // may stand right beside it.
                s.fundo = s.caixa.adjusted(-1.5, -alto, 1.5, alto) & r;
            }
            amostrar(s, 30);
            s.numero = int(i);
            s.linhaFinal = linhaFinal;
            saida.append(s);
            // Skips the words already taken into this stretch.
            m = k;
        }
    }
    return saida;
}

} // namespace Embaralhar
