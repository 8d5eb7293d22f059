// What does not depend on the recogniser in reading a region: repairing its usual confusions and cutting a
// line into runs.
#include "scrambler/Embaralhar.h"

namespace Embaralhar {

namespace {
// Judges the first code point only, read through toUcs4 so that a surrogate pair counts as one; an
// empty string is no space.
bool espaco(const QString& c)
{
    return !c.isEmpty() && QChar::isSpace(c.toUcs4().value(0));
}
bool minuscula(const QString& c)
{
    return letra(c) && QChar::isLower(c.toUcs4().value(0));
}
bool maiuscula(const QString& c)
{
    return letra(c) && QChar::isUpper(c.toUcs4().value(0));
}
} // namespace

const QHash<QString, QString>& parecidas()
{
    static const QHash<QString, QString> p{
        // Cyrillic drawn like Latin
        {u"а"_qs, u"a"_qs}, {u"е"_qs, u"e"_qs}, {u"о"_qs, u"o"_qs}, {u"р"_qs, u"p"_qs}, {u"с"_qs, u"c"_qs},
        {u"у"_qs, u"y"_qs}, {u"х"_qs, u"x"_qs}, {u"і"_qs, u"i"_qs}, {u"ј"_qs, u"j"_qs}, {u"ѕ"_qs, u"s"_qs},
        {u"һ"_qs, u"h"_qs},
        {u"А"_qs, u"A"_qs}, {u"В"_qs, u"B"_qs}, {u"Е"_qs, u"E"_qs}, {u"К"_qs, u"K"_qs}, {u"М"_qs, u"M"_qs},
        {u"Н"_qs, u"H"_qs}, {u"О"_qs, u"O"_qs}, {u"Р"_qs, u"P"_qs}, {u"С"_qs, u"C"_qs}, {u"Т"_qs, u"T"_qs},
        {u"Х"_qs, u"X"_qs}, {u"І"_qs, u"I"_qs}, {u"Ј"_qs, u"J"_qs},
        // accents Portuguese does not use
        {u"è"_qs, u"é"_qs}, {u"ì"_qs, u"í"_qs}, {u"ò"_qs, u"ó"_qs}, {u"ù"_qs, u"ú"_qs},
        {u"È"_qs, u"É"_qs}, {u"Ì"_qs, u"Í"_qs}, {u"Ò"_qs, u"Ó"_qs}, {u"Ù"_qs, u"Ú"_qs},
    };
    return p;
}

// True when tabela() sends "I" to one of K, W, Y, X or Z. Without an entry the fallback is "I"
// itself, which gives false. Worked out once, on the first call.
bool iRaro()
{
    static const bool raro = QStringLiteral("KWYXZ").contains(tabela().value(QStringLiteral("I"), QStringLiteral("I")).at(0));
    return raro;
}

const QString& mesmaForma()
{
    static const QString m = QStringLiteral("CKOSUVWXZ");
    return m;
}

bool linhaServe(const QString& texto, const QRectF& caixa)
{
    if (caixa.height() < 4 || caixa.width() < 2)
        return false;
    // One character found in tabela() is enough; text with none, or empty text, is dropped.
    for (const QString& c : caracteres(texto))
        if (tabela().contains(c.normalized(QString::NormalizationForm_C)))
            return true;
    return false;
}

// Two passes: look-alikes are swapped first, then doubtful characters are settled by their
// neighbours. Each replacement is one character for one, which keeps positions in step with the
// boxes that palavrasDe receives.
QString corrigirLeitura(const QString& texto, bool comSenha)
{
    QStringList lidos = caracteres(texto);
    for (QString& c : lidos)
        c = parecidas().value(c.normalized(QString::NormalizationForm_C), c);
    QStringList saida = lidos;
    const qsizetype n = lidos.size();
    const bool raro = iRaro() && !comSenha;
    for (qsizetype k = 0; k < n; ++k) {
        // The left neighbour is taken already corrected, the right one not yet. In "5l0B" the l
        // becomes 1 first, so the 0 no longer stands between letters and stays: "510B".
        const QString P = k > 0 ? saida[k - 1] : QString(), N = k + 1 < n ? lidos[k + 1] : QString();
        const bool entreDigitos = k > 0 && k + 1 < n && numero(P) && numero(N);
        const bool entreLetras = k > 0 && k + 1 < n && letra(P) && letra(N);
        const bool capital = maiuscula(P) && (N.isEmpty() || !letra(N) || maiuscula(N));
        const bool entreMinusculas = minuscula(P) && minuscula(N);
        // Needs a real space on both sides, so a lone stroke at the start or end of the text does
        // not count.
        const bool sozinho = k > 0 && k + 1 < n && P == u" " && N == u" ";
        const QString& c = lidos[k];
        QString& r = saida[k];
        if (c == u"I" || c == u"|") {
            // Order matters: digits on both sides win. After that a "|" needs one lowercase
            // neighbour to become l, while with a password an "I" needs two.
            if (entreDigitos)
                r = u"1"_qs;
            else if ((c == u"|" || raro) && (minuscula(P) || minuscula(N)))
                r = u"l"_qs;
            else if (comSenha && entreMinusculas)
                r = u"l"_qs;
            else if (sozinho)
                r = u"|"_qs;
        } else if (c == u"l") {
            if (entreDigitos)
                r = u"1"_qs;
            else if (capital)
                r = u"I"_qs;
            else if (sozinho)
                r = u"|"_qs;
        } else if (c == u"1") {
            // "A1B" gives "AIB", but "A1b" gives "Alb".
            if (entreLetras)
                r = capital ? u"I"_qs : u"l"_qs;
        } else if (c == u"0") {
            if (entreLetras)
                r = capital ? u"O"_qs : u"o"_qs;
        } else if (c == u"O" || c == u"o") {
            if (entreDigitos)
                r = u"0"_qs;
            else if (comSenha && c == u"O" && entreMinusculas)
                r = u"o"_qs;
        } else if (c.size() == 1 && mesmaForma().contains(c[0])) {
            // Capital O never gets here, since the branch above takes it.
            if (comSenha && entreMinusculas)
                r = c.toLower();
        }
    }
    return saida.join(QString());
}

// Cuts at spaces and wherever letters, digits and other characters meet; runs not parted by a
// space share a grupo. "ab12, c" gives ab [0,2), 12 [2,4) and the comma [4,5) in group 0, then c
// [6,7) in group 1.
QList<Palavra> palavrasDe(const QString& texto, const QRectF& linha, const QList<std::optional<QRectF>>& caixas)
{
    const QStringList cs = caracteres(texto);
    const qsizetype n = cs.size();
    const auto classe = [](const QString& c) { return letra(c) ? 0 : numero(c) ? 1 : 2; };
    QList<Palavra> runs;
    int grupo = -1;
    bool novo = true;
    qsizetype k = 0;
    while (k < n) {
        if (espaco(cs[k])) {
            while (k < n && espaco(cs[k]))
                ++k;
            if (k == n)
                break;
            ++grupo;
        } else if (novo) {
            // Reached only when the text does not open with a space; either way the first group is
            // 0.
            ++grupo;
        }
        novo = false;
        Palavra p;
        p.de = int(k);
        const int cl = classe(cs[k]);
        // Spaces would class with punctuation, hence the separate test.
        while (k + 1 < n && !espaco(cs[k + 1]) && classe(cs[k + 1]) == cl)
            ++k;
        p.ate = int(k + 1);
        p.grupo = grupo;
        QRectF uniao;
        // Characters without a box are skipped, and the list may be shorter than the text.
        for (qsizetype j = p.de; j < p.ate; ++j)
            if (j < caixas.size() && caixas[j])
                uniao = uniao.isNull() ? *caixas[j] : uniao.united(*caixas[j]);
        // A box that strays more than a line height past the line is the recogniser's mistake.
        if (uniao.width() > 0 && uniao.left() >= linha.left() - linha.height() && uniao.right() <= linha.right() + linha.height())
            p.caixa = uniao;
        // A run whose box was missing or refused is still kept, just without setting caixa.
        runs.append(p);
        k = p.ate;
    }
    return runs;
}

} // namespace Embaralhar
