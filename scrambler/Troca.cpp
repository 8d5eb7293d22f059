// The fixed pair table and the password key.
#include "scrambler/Embaralhar.h"

#include <QTextBoundaryFinder>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unicode/uchar.h>

namespace Embaralhar {

// Swaps characters for partners, either by a fixed table of pairs or by tables drawn from a
// password. Text is handled grapheme by grapheme and compared in composed form, so an accented
// letter counts as one character. The fixed table is its own inverse. For a password, Chave::criar
// derives a secret, aplicar counts each character's position within its run of letters or
// numerals, and tabela builds on first use the table for that class and position, shuffled by an
// HMAC stream. The same password thus gives the same tables again, which is what makes the text
// recoverable.
QStringList caracteres(const QString& texto)
{
    QStringList lista;
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, texto);
    qsizetype de = 0;
    while (f.toNextBoundary() != -1) {
        const qsizetype ate = f.position();
        if (ate > de)
            lista.append(texto.mid(de, ate - de));
        de = ate;
    }
    return lista;
}

const QStringList& pares()
{
    // Measured against the recogniser: rare partners for q, l and j, and i; u–h and b–r keep "BR" and "RG"
    // reading right. Changing any pair breaks every image already scrambled.
    static const QStringList p{QStringLiteral("as et om ik uh qw ly jx zf dp cg br nv"),
                               QStringLiteral("07 18 29 34 56"),
                               QStringLiteral("ãó àú éá íô õâ êç")};
    return p;
}

// Each pair goes in both ways and in both cases: "as" gives a→s, s→a, A→S and S→A. Digits have no
// upper case and get only the first two.
const QHash<QString, QString>& tabela()
{
    static const QHash<QString, QString> t = [] {
        QHash<QString, QString> m;
        for (const QString& texto : pares())
            for (const QString& par : texto.split(u' ', Qt::SkipEmptyParts)) {
                const QStringList cs = caracteres(par.normalized(QString::NormalizationForm_C));
                const QString x = cs.first(), y = cs.last();
                m.insert(x, y);
                m.insert(y, x);
                const QString X = x.toUpper(), Y = y.toUpper();
                if (X != x) {
                    m.insert(X, Y);
                    m.insert(Y, X);
                }
            }
        return m;
    }();
    return t;
}

// "casa" becomes "gsas", and a second pass brings "casa" back. Characters without a partner keep
// their original spelling.
QString trocar(const QString& texto)
{
    QString saida;
    saida.reserve(texto.size());
    const auto& t = tabela();
    for (const QString& c : caracteres(texto)) {
        const auto it = t.constFind(c.normalized(QString::NormalizationForm_C));
        saida += it == t.constEnd() ? c : *it;
    }
    return saida;
}

// ---- the key

namespace {
QStringList lista(const char16_t* s)
{
    return caracteres(QString::fromUtf16(s));
}
} // namespace

// Part of every derived key: another value here would leave text scrambled earlier with a password
// unreadable. The same holds for the iteration count in criar.
const QByteArray& Chave::sal()
{
    static const QByteArray s("retratito-embaralhar-1");
    return s;
}
// The order matters as well as the content, since the shuffle starts from it.
const QStringList& Chave::minusculas()
{
    static const QStringList l = lista(u"abcdefghijklmnopqrstuvwxyz");
    return l;
}
const QStringList& Chave::numeros()
{
    static const QStringList l = lista(u"0123456789");
    return l;
}
// Seven here and five in acentosRuins; tabela relies on those sizes.
const QStringList& Chave::acentosBons()
{
    static const QStringList l = lista(u"áâêóôúç");
    return l;
}
const QStringList& Chave::acentosRuins()
{
    static const QStringList l = lista(u"ãàéíõ");
    return l;
}

// Gives nullptr for an empty password or a failed derivation. Composing first makes an accented
// password yield the same key however its accents were typed.
std::shared_ptr<Chave> Chave::criar(const QString& senha)
{
    const QByteArray utf8 = senha.normalized(QString::NormalizationForm_C).toUtf8();
    if (utf8.isEmpty())
        return nullptr;
    QByteArray segredo = derivar(utf8, sal(), 60000);
    if (segredo.isEmpty())
        return nullptr;
    return std::shared_ptr<Chave>(new Chave(std::move(segredo)));
}

// PBKDF2 with SHA-256, 32 bytes out; empty on failure.
QByteArray Chave::derivar(const QByteArray& senha, const QByteArray& sal, int iteracoes)
{
    QByteArray saida(32, 0);
    if (PKCS5_PBKDF2_HMAC(senha.constData(), int(senha.size()), reinterpret_cast<const unsigned char*>(sal.constData()),
                          int(sal.size()), iteracoes, EVP_sha256(), 32,
                          reinterpret_cast<unsigned char*>(saida.data())) != 1)
        return {};
    return saida;
}

Chave::Fluxo::Fluxo(QByteArray chave, QString rotulo) : chave(std::move(chave)), rotulo(std::move(rotulo)) {}

// Each HMAC of the label and a block counter gives 32 bytes, so eight numbers, read high byte
// first whatever the machine's byte order.
quint32 Chave::Fluxo::proximo()
{
    if (i + 4 > buf.size()) {
        const QByteArray msg = (rotulo + u':' + QString::number(n)).toUtf8();
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        HMAC(EVP_sha256(), chave.constData(), int(chave.size()), reinterpret_cast<const unsigned char*>(msg.constData()),
             size_t(msg.size()), md, &len);
        buf = QByteArray(reinterpret_cast<const char*>(md), int(len));
        ++n;
        i = 0;
    }
    // Through quint8 first, or a byte above 127 would be sign-extended and spoil the other bits.
    const auto b = [this](int k) { return quint32(quint8(buf[i + k])); };
    const quint32 v = b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    i += 4;
    return v;
}

// A Fisher–Yates shuffle, repeated until no item stands where proibido has the same one. The
// stream runs on between tries, so each try draws new numbers. After 200 tries the last shuffle is
// taken as it is; an empty proibido accepts the first.
QStringList Chave::sortear(const QStringList& lista, Fluxo& fluxo, const QStringList& proibido)
{
    QStringList r;
    for (int tentativa = 1;; ++tentativa) {
        r = lista;
        for (qsizetype k = r.size() - 1; k >= 1; --k) {
            const quint32 j = fluxo.proximo() % quint32(k + 1);
            if (qsizetype(j) != k)
                r.swapItemsAt(k, qsizetype(j));
        }
        bool livre = true;
        for (qsizetype k = 0; k < std::min(r.size(), proibido.size()); ++k)
            if (r[k] == proibido[k]) {
                livre = false;
                break;
            }
        if (livre || tentativa == 200)
            return r;
    }
}

// The label feeds the stream, so "letras:0" and "letras:1" get unrelated tables. The reference
// points into the cache and may dangle after a later call inserts another table.
const Chave::Tabelas& Chave::tabela(const QString& classe, int pos)
{
    const QString rotulo = classe + u':' + QString::number(pos);
    const auto it = tabelas.constFind(rotulo);
    if (it != tabelas.constEnd())
        return *it;
    Fluxo fluxo(segredo_, rotulo);
    Tabelas t;
    if (classe == u"letras" || classe == u"numeros") {
        const QStringList& alfabeto = classe == u"letras" ? minusculas() : numeros();
        const QStringList s = sortear(alfabeto, fluxo, alfabeto);
        for (qsizetype k = 0; k < alfabeto.size(); ++k)
            t.ida.insert(alfabeto[k], s[k]);
    } else {
        // The five acentosRuins take the first five shuffled acentosBons, so they always turn into
        // one of those.
        const QStringList g = sortear(acentosBons(), fluxo, {});
        for (qsizetype k = 0; k < acentosRuins().size(); ++k)
            t.ida.insert(acentosRuins()[k], g[k]);
        // The two left over, g[5] and g[6], join the acentosRuins as targets for the seven
        // acentosBons. Each of the twelve is then used once, and the table can be reversed. This
        // draw must stay after the first, as both use the same stream.
        const QStringList h = sortear(QStringList{g[5], g[6]} + acentosRuins(), fluxo, acentosBons());
        for (qsizetype k = 0; k < acentosBons().size(); ++k)
            t.ida.insert(acentosBons()[k], h[k]);
    }
    // Works because no two characters share a target.
    for (auto i = t.ida.constBegin(); i != t.ida.constEnd(); ++i)
        t.volta.insert(i.value(), i.key());
    return *tabelas.insert(rotulo, t);
}

// The tables hold lower case only; an upper-case character is looked up in lower case and its
// partner raised again. Characters outside the three classes come back unchanged.
QString Chave::trocar(const QString& c, int pos, bool volta)
{
    const QString min = c.toLower();
    QString classe;
    if (minusculas().contains(min))
        classe = QStringLiteral("letras");
    else if (numeros().contains(c))
        classe = QStringLiteral("numeros");
    else if (acentosBons().contains(min) || acentosRuins().contains(min))
        classe = QStringLiteral("acentos");
    else
        return c;
    const Tabelas& t = tabela(classe, pos);
    const QHash<QString, QString>& mapa = volta ? t.volta : t.ida;
    const QString chave = classe == u"numeros" ? c : min;
    const auto it = mapa.constFind(chave);
    if (it == mapa.constEnd())
        return c;
    return c == min ? *it : it->toUpper();
}

// In "ab 12", a and b have positions 0 and 1, the space resets the count, and 1 and 2 have 0 and 1
// again. Partners stay within letters or within digits, so the way back counts the same positions.
QString Chave::aplicar(const QString& texto, bool volta)
{
    enum { fora, letras, numerais } estado = fora;
    int pos = 0;
    QString saida;
    for (const QString& c : caracteres(texto.normalized(QString::NormalizationForm_C))) {
        const char32_t cp = c.toUcs4().value(0);
        // Wider than the tables: a letter such as ñ stays as it is but still moves the position on
        // for those after it.
        if (u_isUAlphabetic(UChar32(cp))) {
            pos = estado == letras ? pos + 1 : 0;
            estado = letras;
        } else if (u_getIntPropertyValue(UChar32(cp), UCHAR_NUMERIC_TYPE) != U_NT_NONE) {
            pos = estado == numerais ? pos + 1 : 0;
            estado = numerais;
        } else {
            pos = 0;
            estado = fora;
        }
        saida += trocar(c, pos, volta);
    }
    return saida;
}

} // namespace Embaralhar
