// Judging which runs read from a photo are scrambled, and repairing one misread character in a word.
#include "scrambler/Embaralhar.h"

#include <QFile>
#include <hunspell.hxx>
#include <limits>

namespace Embaralhar {

namespace {
// Decodes UTF-16 so that a character outside the basic plane is judged whole. An empty string
// gives 0, which is neither a letter nor a number.
char32_t primeiro(const QString& c)
{
    return c.isEmpty() ? 0 : c.toUcs4().value(0);
}

// The dictionary set by usarDicionario. An empty function means Hunspell, and existe checks for
// that on every call.
Dicionario& substituto()
{
    static Dicionario d;
    return d;
}

// Loaded once; a language whose files do not load is left out.
bool hunspell(const QString& palavra, const QString& idioma)
{
    struct Idioma {
        QString nome;
        std::unique_ptr<Hunspell> h;
    };
    static const std::vector<Idioma> idiomas = [] {
        std::vector<Idioma> v;
        for (const char* nome : {"pt_BR", "en_US"}) {
            const QString base = QStringLiteral("/usr/share/hunspell/") + QLatin1String(nome);
            // Both files are checked first because the Hunspell constructor reports no failure for
            // a missing one.
            if (QFile::exists(base + QLatin1String(".aff")) && QFile::exists(base + QLatin1String(".dic")))
                v.push_back({QLatin1String(nome), std::make_unique<Hunspell>(QFile::encodeName(base + QLatin1String(".aff")).constData(),
                                                                              QFile::encodeName(base + QLatin1String(".dic")).constData())});
        }
        return v;
    }();
    for (const Idioma& i : idiomas)
        if (i.nome == idioma)
            return i.h->spell(palavra.toStdString());
    // A language that was not loaded knows no words, so its absence reads as a misspelling rather
    // than an error.
    return false;
}

const QStringList& vogais()
{
    // Holds both cases, so contar can look a character up without changing its case. Entries are
    // composed, which is why contar normalises first.
    static const QStringList v = [] {
        const QStringList min = caracteres(u"aeiouáâãàéêíóôõú"_qs);
        QStringList todas = min;
        for (const QString& c : min)
            todas.append(c.toUpper());
        return todas;
    }();
    return v;
}

// Portuguese words of one letter.
const QStringList& umaLetra()
{
    static const QStringList l = caracteres(u"aeoàé"_qs);
    return l;
}

QString nfc(const QString& s)
{
    return s.normalized(QString::NormalizationForm_C);
}

struct Contagem {
    int letras = 0, vogais = 0;
};
Contagem contar(const QString& w)
{
    Contagem c;
    for (const QString& x : caracteres(w))
        if (letra(x)) {
            ++c.letras;
            c.vogais += vogais().contains(nfc(x));
        }
    return c;
}
} // namespace

bool letra(const QString& c)
{
    return QChar::isLetter(primeiro(c));
}
bool numero(const QString& c)
{
    return QChar::isNumber(primeiro(c));
}

void usarDicionario(Dicionario d)
{
    substituto() = std::move(d);
}

// Single characters are never words here; voto judges them with umaLetra instead. One accepting
// language is enough.
bool existe(const QString& palavra, bool soPortugues)
{
    const QStringList cs = caracteres(palavra);
    if (cs.size() < 2)
        return false;
    bool temLetra = false, todasMaiusculas = true;
    for (const QString& c : cs)
        if (letra(c)) {
            temLetra = true;
            todasMaiusculas = todasMaiusculas && QChar::isUpper(primeiro(c));
        }
    // Text whose letters are all capitals is looked up in lower case, digits ignored: "CASA"
    // becomes "casa", while "Casa" keeps its capital.
    const QString w = temLetra && todasMaiusculas ? palavra.toLower() : palavra;
    // The conditional yields a temporary copy of the function, which the const reference keeps
    // alive until the end of the call.
    const Dicionario& d = substituto() ? substituto() : Dicionario(hunspell);
    for (const QString& idioma : soPortugues ? QStringList{u"pt_BR"_qs} : QStringList{u"pt_BR"_qs, u"en_US"_qs})
        if (d(w, idioma))
            return true;
    return false;
}

double proporcaoVogais(const QString& palavra)
{
    const Contagem c = contar(palavra);
    return c.letras == 0 ? 0 : double(c.vogais) / c.letras;
}

// Compares a run as read with its descrambled form. Positive means it already reads as plain text,
// negative that it is scrambled, 0 undecided; 2 is dictionary or one-letter-word evidence, 1 is
// weaker. decidir treats only -2 as a confirmation and uses just the sign to map.
int voto(const QString& w, const Destrocar& destrocar, bool comSenha)
{
    const qsizetype n = caracteres(w).size();
    const QString d = destrocar(w);
    const auto um = [](const QString& s) { return int(umaLetra().contains(nfc(s.toLower()))); };
    if (comSenha && n == 2)
        return 0;
    // Counts only when exactly one of the two forms is a one-letter word: "a" that turns into "k"
    // gives 2 without a password and 1 with one.
    if (n == 1)
        return (comSenha ? 1 : 2) * (um(w) - um(d));
    const Contagem cw = contar(w), cd = contar(d);
    const bool so = comSenha;
    // A form without vowels is never looked up, so an abbreviation the dictionary accepts cannot
    // decide the vote.
    if (cw.vogais > 0) {
        const bool f = existe(w, so);
        if (cd.vogais > 0) {
            const bool g = existe(d, so);
            if (f && !g)
                return 2;
            if (g && !f)
                return -2;
        } else if (f) {
            return 2;
        }
    } else if (cd.vogais > 0 && existe(d, so)) {
        return -2;
    }
    // Reached when the dictionary did not separate the two forms. In the vowel test below, one
    // vowel of difference settles a run of six letters (20 >= 18) but not one of seven (20 < 21).
    if (comSenha || cw.vogais == cd.vogais)
        return 0;
    // A vowel share 0.15 apart, in whole numbers: both texts have as many letters.
    if (20 * std::abs(cw.vogais - cd.vogais) >= 3 * cw.letras)
        return cw.vogais > cd.vogais ? 1 : -1;
    return 0;
}

// Gives one flag per run, in the shape of the input: true means the run is to be descrambled. A
// first pass collects votes over the whole reading; a second lets undecided runs follow their
// nearest voting neighbour on the line.
QList<QList<bool>> decidir(const QList<QList<Trecho>>& linhas, const Destrocar& destrocar, bool comSenha)
{
    QList<QList<int>> votos;
    int candidatos = 0, confirmados = 0, neg = 0, pos = 0;
    for (const QList<Trecho>& l : linhas) {
        QList<int> v;
        for (qsizetype i = 0; i < l.size(); ++i) {
            const QStringList cs = caracteres(l[i].texto);
            int x = 0;
            if (!cs.isEmpty() && letra(cs[0])) {
                const auto numeroColado = [&](qsizetype j) {
                    return j >= 0 && j < l.size() && l[j].grupo == l[i].grupo && numero(caracteres(l[j].texto).value(0));
                };
                // A lone letter touching a number in the same group, like the "a" of "4a", is no
                // evidence of a one-letter word, so it stays undecided and follows its neighbours.
                if (!(cs.size() == 1 && (numeroColado(i - 1) || numeroColado(i + 1))))
                    x = voto(l[i].texto, destrocar, comSenha);
                // Candidates are runs of three or more characters that are not already clearly
                // plain; those voting -2 are the confirmed ones.
                if (cs.size() >= 3 && x != 2) {
                    ++candidatos;
                    confirmados += x == -2;
                }
            }
            neg += x < 0;
            pos += x > 0;
            v.append(x);
        }
        votos.append(v);
    }
    QList<QList<bool>> saida;
    // With a password, only a reading where enough runs spell a real word backwards is mapped at all.
    if (comSenha && (confirmados == 0 || 3 * candidatos > 10 * confirmados)) {
        // Under 30% confirmed, nothing is mapped: 3 of 10 candidates pass (30 > 30 is false), 2 of
        // 10 do not (30 > 20). A password that spells no words thus leaves the text as read.
        for (const QList<Trecho>& l : linhas)
            saida.append(QList<bool>(l.size(), false));
        return saida;
    }
    const bool padrao = neg == 0 || neg >= pos;
    constexpr double longe = std::numeric_limits<double>::max();
    for (qsizetype li = 0; li < linhas.size(); ++li) {
        const QList<Trecho>& l = linhas[li];
        const QList<int>& v = votos[li];
        QList<bool> r;
        for (qsizetype i = 0; i < l.size(); ++i) {
            if (v[i] != 0) {
                r.append(v[i] < 0);
                continue;
            }
            // Horizontal gap between two runs, whichever side x is on; a missing box counts as
            // farthest.
            const auto vao = [&](qsizetype x) {
                if (!l[i].caixa || !l[x].caixa)
                    return longe;
                return x < i ? l[i].caixa->left() - l[x].caixa->right() : l[x].caixa->left() - l[i].caixa->right();
            };
            // Picks the voter to follow: same group first, then fewest runs away, then the smaller
            // gap; a full tie keeps the earlier one. The run itself never competes, since its own
            // vote is 0. With voters one run away on both sides in other groups, a gap of 4 beats
            // one of 12.
            qsizetype e = -1;
            for (qsizetype f = 0; f < l.size(); ++f) {
                if (v[f] == 0)
                    continue;
                if (e < 0) {
                    e = f;
                    continue;
                }
                const bool ge = l[e].grupo == l[i].grupo, gf = l[f].grupo == l[i].grupo;
                bool melhor;
                if (ge != gf)
                    melhor = gf;
                else if (std::abs(f - i) != std::abs(e - i))
                    melhor = std::abs(f - i) < std::abs(e - i);
                else
                    melhor = vao(f) < vao(e);
                if (melhor)
                    e = f;
            }
            // A line where no run voted falls back to the default taken from the whole reading's
            // votes.
            r.append(e < 0 ? padrao : v[e] < 0);
        }
        saida.append(r);
    }
    return saida;
}

// Each value is a row of one-character candidates that consertar splits and tries in order, so
// their order decides which repair wins. Keys must stay composed, because lookups use NFC.
const QHash<QString, QString>& alternativas()
{
    // What the recogniser may have read in place of each character, most likely first.
    static const QHash<QString, QString> a{
        {u"l"_qs, u"I"_qs},   {u"I"_qs, u"l"_qs},
        {u"a"_qs, u"áãâ"_qs}, {u"e"_qs, u"éê"_qs},   {u"o"_qs, u"óõô"_qs},  {u"u"_qs, u"ú"_qs},
        {u"i"_qs, u"í"_qs},   {u"c"_qs, u"ç"_qs},
        {u"á"_qs, u"ãaà"_qs}, {u"â"_qs, u"ãaá"_qs}, {u"ã"_qs, u"áâa"_qs},  {u"à"_qs, u"áaã"_qs},
        {u"é"_qs, u"eêè"_qs}, {u"ê"_qs, u"eéè"_qs}, {u"í"_qs, u"il"_qs},   {u"ó"_qs, u"oõô"_qs},
        {u"ô"_qs, u"oóõ"_qs}, {u"õ"_qs, u"oóô"_qs}, {u"ú"_qs, u"u"_qs},    {u"è"_qs, u"eé"_qs},
        {u"ì"_qs, u"i"_qs},
    };
    return a;
}

const QHash<QString, QString>& parecidasDeDesenho()
{
    // Letters of one group stand for each other, and a letter in several groups collects them all
    // without repeats: "c" gets "eoa" from one and "szg" from another. Only lower-case keys exist,
    // so callers lower the letter first.
    static const QHash<QString, QString> p = [] {
        QHash<QString, QString> m;
        for (const char* g : {"iljtf", "nmhur", "ceoa", "bdpqgo", "vwyxk", "szcg", "rftj"}) {
            const QString grupo = QLatin1String(g);
            for (QChar x : grupo)
                for (QChar y : grupo)
                    if (x != y && !m[QString(x)].contains(y))
                        m[QString(x)] += y;
        }
        return m;
    }();
    return p;
}

// Returns the corrected scrambled spelling, not the descrambled word. Tries the cheapest guesses
// first: one known confusion, then one other letter, then two known confusions. Nothing comes back
// for runs under three characters, for Portuguese words, or when no guess fits.
std::optional<QString> consertar(const QString& w, const Destrocar& destrocar, bool comSenha)
{
    const QStringList cs = caracteres(w);
    if (cs.size() < 3 || existe(w, true))
        return std::nullopt;
    // A guess counts only if it descrambles to a Portuguese word and is not one itself, or a plain
    // word could be taken for a scrambled one.
    const auto aceita = [&](const QStringList& c) {
        const QString t = c.join(QString());
        return !existe(t, true) && existe(destrocar(t), true);
    };
    QList<qsizetype> notadas;
    for (qsizetype k = 0; k < cs.size(); ++k)
        if (alternativas().contains(nfc(cs[k])))
            notadas.append(k);
    const auto alts = [&](qsizetype k) { return caracteres(alternativas().value(nfc(cs[k]))); };

    for (qsizetype k : notadas)
        for (const QString& a : alts(k)) {
            // Starts again from the text as read, so each guess differs from it in one place only.
            QStringList c = cs;
            c[k] = a;
            if (aceita(c))
                return c.join(QString());
        }
    // This wider search needs at least five characters. With a password it tries the whole plain
    // alphabet, otherwise only letters of similar shape; an accented letter has no such entry and
    // is then skipped.
    if (cs.size() >= 5) {
        static const QStringList az = caracteres(u"abcdefghijklmnopqrstuvwxyz"_qs);
        for (qsizetype k = 0; k < cs.size(); ++k) {
            if (!letra(cs[k]))
                continue;
            const QString min = cs[k].toLower();
            const bool maiuscula = cs[k] != min;
            for (const QString& r : comSenha ? az : caracteres(parecidasDeDesenho().value(min))) {
                if (r == min)
                    continue;
                QStringList c = cs;
                // Restores the capital that was lowered for the lookup, so the guess keeps the
                // case as read.
                c[k] = maiuscula ? r.toUpper() : r;
                if (aceita(c))
                    return c.join(QString());
            }
        }
    }
    // Caps the pair search, whose size grows quickly: ten noted positions with three alternatives
    // each give 45 * 9 = 405 guesses. The 301st ends the repair with nothing.
    int tentativas = 0;
    for (qsizetype a = 0; a < notadas.size(); ++a)
        for (qsizetype b = a + 1; b < notadas.size(); ++b)
            for (const QString& x : alts(notadas[a]))
                for (const QString& y : alts(notadas[b])) {
                    if (++tentativas > 300)
                        return std::nullopt;
                    QStringList c = cs;
                    c[notadas[a]] = x;
                    c[notadas[b]] = y;
                    if (aceita(c))
                        return c.join(QString());
                }
    return std::nullopt;
}

} // namespace Embaralhar
