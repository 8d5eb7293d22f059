// The fixed pair table and the password key. Golden values come from ouro.py beside this file (run by hand)
// and from RFC 7914.
#include "scrambler/Embaralhar.h"

#include <QSet>
#include <QtTest>

using namespace Embaralhar;

namespace {
// The golden values in `ouro` hold for this password alone; changing it means generating them
// again.
const QString senhaTeste = QStringLiteral("casa nova 42");

// One key for the whole suite: the derivation is slow on purpose.
Chave& chaveTeste()
{
    // Derived on the first call and kept until the program ends, so the returned reference stays
    // valid in each test.
    static const std::shared_ptr<Chave> c = Chave::criar(senhaTeste);
    return *c;
}

// Writes the scrambling table of position 0 as one string, in the order of `alfabeto`, so that a
// whole table compares with a single golden value.
QString ida(Chave& c, const QString& classe, const QStringList& alfabeto)
{
    QString s;
    for (const QString& x : alfabeto)
        s += c.tabela(classe, 0).ida.value(x);
    return s;
}
} // namespace

// Covers two schemes. The fixed one (`pares`, `tabela`, `trocar`) swaps characters in pairs, so
// the same call scrambles and restores. The keyed one (`Chave`) derives a secret from the
// password, a number stream from the secret, and from that a table for each class and position, so
// it needs a direction flag: false scrambles, true restores.
class TstTroca : public QObject {
    Q_OBJECT
private slots:
    void fixa_data()
    {
        QTest::addColumn<QString>("de");
        QTest::addColumn<QString>("para");
        QTest::newRow("vazio") << "" << "";
        QTest::newRow("abcde") << "abcde" << "srgpt";
        QTest::newRow("caixa mantida") << "Abc DE" << "Srg PT";
        // Each pair reads both ways: a gives s and s gives a, m gives o and o gives m.
        QTest::newRow("todas") << "abcdefghijklmnopqrstuvwxyz" << "srgptzcukxiyovmdwbaehnqjlf";
        QTest::newRow("digitos") << "0123456789" << "7894365012";
        QTest::newRow("acentos") << u"ãóàúéáíôõâêç"_qs << u"óãúàáéôíâõçê"_qs;
        QTest::newRow("acento maiusculo") << u"ÃÇ"_qs << u"ÓÊ"_qs;
        // Letters followed by combining accents are composed before the lookup: a with an acute
        // becomes á and gives é, e with a circumflex becomes ê and gives ç.
        QTest::newRow("decomposto") << u"a\u0301e\u0302"_qs << u"éç"_qs;
        // Characters outside the table pass through unchanged, even letters such as ñ.
        QTest::newRow("resto intacto") << u"!? ,.-/ 😀 αβ ² ñ"_qs << u"!? ,.-/ 😀 αβ ² ñ"_qs;
    }
    void fixa()
    {
        QFETCH(QString, de);
        QFETCH(QString, para);
        QCOMPARE(trocar(de), para);
    }

    // By hand from the pairs: all 86 keys, each sent elsewhere and back.
    void tabelaInvolucao()
    {
        QSet<QString> esperadas;
        for (QChar c = u'a'; c <= u'z'; c = QChar(c.unicode() + 1))
            esperadas << QString(c) << QString(c.toUpper());
        for (QChar c = u'0'; c <= u'9'; c = QChar(c.unicode() + 1))
            esperadas << QString(c);
        for (const QString& c : caracteres(u"áâãàéêíóôõúç"_qs))
            esperadas << c << c.toUpper();
        const auto& t = tabela();
        // 26 letters and 12 accented letters in two cases, plus 10 digits: 52 + 24 + 10 = 86.
        QCOMPARE(t.size(), 86);
        QCOMPARE(QSet<QString>(t.keyBegin(), t.keyEnd()), esperadas);
        for (auto i = t.constBegin(); i != t.constEnd(); ++i) {
            // No character may map to itself, and looking up twice must lead back; without the
            // second rule `trocar` couldn't undo its own work.
            QVERIFY2(i.value() != i.key(), qPrintable(i.key()));
            QCOMPARE(t.value(i.value()), i.key());
        }
    }

    // The rules the pairs must keep: no two vowels together, i with a rare consonant, a bad accent with a good one.
    void paresRegras()
    {
        const QString vogais = QStringLiteral("aeiou");
        for (const QString& p : pares().at(0).split(u' '))
            QVERIFY2(!(vogais.contains(p[0]) && vogais.contains(p[1])), qPrintable(p));
        QVERIFY(QStringLiteral("kwyxz").contains(tabela().value(QStringLiteral("i"))));
        // Twelve accented letters make six pairs. Five must join one bad accent with one good one,
        // which leaves a single pair within one group.
        int misturados = 0;
        for (const QString& p : pares().at(2).split(u' ')) {
            const QStringList cs = caracteres(p);
            misturados += Chave::acentosRuins().contains(cs[0]) != Chave::acentosRuins().contains(cs[1]);
        }
        QCOMPARE(misturados, 5);
    }

    void rfc7914()
    {
        // The RFC's PBKDF2-HMAC-SHA256 vector with one iteration, cut to the 32 bytes `derivar`
        // returns. It checks the primitive apart from the slow count used for real passwords.
        QCOMPARE(Chave::derivar("passwd", "salt", 1).toHex(),
                 QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"));
    }

    void ouro()
    {
        // The checks follow the derivation: secret, number stream, then tables. The first one to
        // fail shows the stage where the result departs from the golden values.
        Chave& c = chaveTeste();
        QCOMPARE(c.segredo().toHex(), QByteArray("7134945792c479cb1be8e1289fc90694749e6fef687ea1dac91680862208d5bb"));
        // The first block, read as eight big-endian values; the ninth comes from the next block.
        Chave::Fluxo f(c.segredo(), QStringLiteral("letras:0"));
        QByteArray bloco;
        for (int k = 0; k < 8; ++k) {
            const quint32 v = f.proximo();
            // Writes each value back high byte first, so 0x15c39ff2 becomes 15 c3 9f f2, and eight
            // values rebuild the 32-byte block.
            bloco.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
        }
        QCOMPARE(bloco.toHex(), QByteArray("15c39ff22ae8624d3b717be81ab148cd73aed8fb89da169b924f50a55aee5958"));
        QCOMPARE(f.proximo(), 0x99c79b22u); // "letras:0:1"
        QCOMPARE(ida(c, "letras", Chave::minusculas()), QStringLiteral("zeqnvmydlstjacpxbhgworifku"));
        QCOMPARE(ida(c, "numeros", Chave::numeros()), QStringLiteral("3704198625"));
        // The golden string lists the images of the bad accents first, so the two lists must be
        // joined in this order.
        QCOMPARE(ida(c, "acentos", Chave::acentosRuins() + Chave::acentosBons()), u"âçôêúóéãáõíà"_qs);
    }

    void semSenhaSemChave()
    {
        QVERIFY(!Chave::criar(QString()));
        // Spaces count: a password of one space is a password.
        QVERIFY(Chave::criar(QStringLiteral(" ")));
    }

    void mesmasTabelas()
    {
        // Derived afresh, not shared with `chaveTeste`: equal results show that the password alone
        // decides the tables.
        const auto outra = Chave::criar(senhaTeste);
        QCOMPARE(outra->segredo(), chaveTeste().segredo());
        const QString t = u"Olá, mundo 2026 — ação"_qs;
        QCOMPARE(outra->aplicar(t, false), chaveTeste().aplicar(t, false));
        QVERIFY(Chave::criar(QStringLiteral("casa nova 43"))->aplicar(t, false) != chaveTeste().aplicar(t, false));
        QVERIFY(chaveTeste().aplicar(t, false) != trocar(t));
    }

    void dezAs()
    {
        const QString s = chaveTeste().aplicar(QString(10, u'a'), false);
        QCOMPARE(s.size(), 10);
        QVERIFY(!s.contains(u'a'));
        // The table changes with the position, so a repeated letter must not show as a repeated
        // letter. Five different results out of ten is the least accepted.
        QVERIFY(QSet<QChar>(s.begin(), s.end()).size() >= 5);
        // A capital takes its lower-case form's table at the same position.
        QCOMPARE(chaveTeste().aplicar(QStringLiteral("aaaA"), false).back(), s[3].toUpper());
    }

    void ruinsViramBons()
    {
        for (int pos = 0; pos < 8; ++pos)
            for (const QString& r : Chave::acentosRuins()) {
                // The x letters only fill the positions before the accent, which puts it at
                // position `pos`; the last character is then the one under test.
                const QString s = chaveTeste().aplicar(QString(pos, u'x') + r, false);
                QVERIFY2(Chave::acentosBons().contains(caracteres(s).last()), qPrintable(s));
                const QString S = chaveTeste().aplicar(QString(pos, u'x') + r.toUpper(), false);
                QCOMPARE(caracteres(S).last(), caracteres(s).last().toUpper());
            }
        // And no accented letter stays.
        for (int pos = 0; pos < 8; ++pos)
            for (const QString& b : Chave::acentosBons() + Chave::acentosRuins())
                QVERIFY(caracteres(chaveTeste().aplicar(QString(pos, u'x') + b, false)).last() != b);
    }

    void idaEVolta_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::newRow("vazio") << "";
        QTest::newRow("frase") << u"Ação rápida: 3 cães às 10h — você, é?"_qs;
        // Emoji built from several code points must come through whole, with neither the joined
        // parts nor the surrogate pairs split.
        QTest::newRow("emoji") << u"oi 👋🏽 tchau 🇧🇷!"_qs;
        QTest::newRow("decomposto") << u"ac\u0327a\u0303o"_qs;
        QTest::newRow("longo") << QString(40, u'z') + QStringLiteral("0123456789012");
        QTest::newRow("outros alfabetos") << u"Ωmega x² ٣4"_qs;
    }
    void idaEVolta()
    {
        QFETCH(QString, texto);
        // This local hides the helper `ida` above.
        const QString ida = chaveTeste().aplicar(texto, false);
        // Scrambling composes the text first, so a decomposed input returns in its composed form
        // and the comparison has to use that form too.
        QCOMPARE(chaveTeste().aplicar(ida, true), texto.normalized(QString::NormalizationForm_C));
        // Restoring depends on each character's position, so the count must not change.
        QCOMPARE(caracteres(ida).size(), caracteres(texto.normalized(QString::NormalizationForm_C)).size());
    }

    void posicoes_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("corte");
        // `corte` is where the second run starts. The one character before it is the separator, so
        // the first run is `left(corte - 1)`: 6 characters of "tabela" for a cut at 7.
        QTest::newRow("espaco") << "tabela tabela" << 7;
        QTest::newRow("hifen") << "tabela-tabela" << 7;
        QTest::newRow("digito") << "tabela7tabela" << 7;
        QTest::newRow("numeros") << "123 123" << 4;
        QTest::newRow("letra para numero") << "123a123" << 4;
    }
    // Each run counts from 0, so the same word scrambles the same after any break.
    void posicoes()
    {
        QFETCH(QString, texto);
        QFETCH(int, corte);
        const QString s = chaveTeste().aplicar(texto, false);
        QCOMPARE(s.mid(corte), s.left(corte - 1));
    }

    // A letter no table covers keeps its character but takes a position.
    void letraSemTabela()
    {
        const QString grega = chaveTeste().aplicar(u"αabc"_qs, false);
        QCOMPARE(grega.left(1), u"α"_qs);
        // After α, the letters abc stand at positions 1 to 3, just as they do after z. If α took
        // no position they would match a plain "abc" starting at 0, which the last check rules
        // out.
        QCOMPARE(grega.mid(1), chaveTeste().aplicar(QStringLiteral("zabc"), false).mid(1));
        QVERIFY(grega.mid(1) != chaveTeste().aplicar(QStringLiteral("abc"), false));
    }
};

QTEST_GUILESS_MAIN(TstTroca)
#include "tst_troca.moc"
