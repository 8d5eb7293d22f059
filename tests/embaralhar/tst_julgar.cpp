// Judging scrambled runs and repairing misread words, through a small dictionary of the test's own and
// through Hunspell.
#include "scrambler/Embaralhar.h"

#include <QSet>
#include <QtTest>
#include <algorithm>

using namespace Embaralhar;

namespace {
// The test dictionary: Portuguese words, and English ones that only count when English is asked.
const QSet<QString> portugues{u"casa"_qs, u"mesa"_qs, u"bola"_qs, u"roda"_qs, u"pasta"_qs, u"sol"_qs};
const QSet<QString> ingles{u"house"_qs, u"table"_qs};

void dicionarioDeTeste()
{
    // Every language code other than pt_BR is answered from the English set, so a word such as
    // "house" is found only when existe goes on to ask for English.
    usarDicionario([](const QString& w, const QString& idioma) {
        return idioma == u"pt_BR" ? portugues.contains(w) : ingles.contains(w);
    });
}

// Backwards; a single letter through the fixed table, so "a" reads back as "s".
QString deTras(const QString& s)
{
    // Reversed, a single letter would stay itself and say nothing about which reading is the right
    // one, hence the table for this case.
    if (s.size() == 1)
        return trocar(s);
    QString r = s;
    std::reverse(r.begin(), r.end());
    return r;
}

// One piece of a line as the rows of decidir_data write it. Pieces with the same grupo were
// written without a space between them, like "a" and "2" in «a2».
struct Run {
    QString texto;
    int grupo;
    double x = -1; // box from x to x + 10; none when negative
};
QList<QList<Trecho>> linhasDe(const QList<QList<Run>>& ls)
{
    QList<QList<Trecho>> r;
    for (const auto& l : ls) {
        QList<Trecho> t;
        // Each box is 10 wide, so the gap between two runs is the difference of their x less 10:
        // runs at 0 and 50 are 40 apart.
        for (const Run& x : l)
            t.append({x.texto, x.grupo, x.x < 0 ? std::nullopt : std::optional<QRectF>(QRectF(x.x, 0, 10, 10))});
        r.append(t);
    }
    return r;
}
} // namespace

using Linhas = QList<QList<Run>>;
using Decisao = QList<QList<bool>>;
Q_DECLARE_METATYPE(Linhas)

class TstJulgar : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before each test function and each data row, so a test may install its own
    // dictionary without passing it on to the next one.
    void init() { dicionarioDeTeste(); }
    void cleanupTestCase() { usarDicionario({}); }

    // What the dictionary is asked: never a single character, all-capital words in lower case.
    void existePergunta()
    {
        QStringList perguntas;
        // Answering false makes existe go on to the next language, so the list shows every
        // question and its order. The lambda holds a reference to a local, so it must be replaced
        // before the function returns.
        usarDicionario([&](const QString& w, const QString& idioma) {
            perguntas << idioma + u':' + w;
            return false;
        });
        existe(u"CASA"_qs, true);
        // Mixed case is asked as written, and without soPortugues the refusal in Portuguese is
        // followed by the same question in English.
        existe(u"CaSa"_qs, false);
        existe(u"X"_qs, false);
        // The digit does not stop the word from counting as all capitals: it is asked as "çã1".
        existe(u"ÇÃ1"_qs, true);
        QCOMPARE(perguntas, (QStringList{u"pt_BR:casa"_qs, u"pt_BR:CaSa"_qs, u"en_US:CaSa"_qs, u"pt_BR:çã1"_qs}));
        dicionarioDeTeste();
        QVERIFY(existe(u"house"_qs, false));
        QVERIFY(!existe(u"house"_qs, true));
    }

    void hunspell_data()
    {
        QTest::addColumn<QString>("palavra");
        QTest::addColumn<bool>("soPortugues");
        QTest::addColumn<bool>("existe");
        QTest::newRow("casa") << "casa" << true << true;
        QTest::newRow("acentos") << u"ação"_qs << true << true;
        QTest::newRow("maiusculas") << "CASA" << true << true;
        QTest::newRow("ingles so com ingles") << "house" << false << true;
        QTest::newRow("ingles nao e portugues") << "house" << true << false;
        // This is "casa" put through the fixed table, a word in neither language.
        QTest::newRow("embaralhada") << "gsas" << false << false;
        // A single character is refused even though "a" is a Portuguese word; one-letter words are
        // weighed in voto instead.
        QTest::newRow("uma letra") << "a" << false << false;
    }
    void hunspell()
    {
        QFETCH(QString, palavra);
        QFETCH(bool, soPortugues);
        QFETCH(bool, existe);
        // init() has just installed the test dictionary; an empty function takes it away again, so
        // that Hunspell answers.
        usarDicionario({});
        // The qualifier is needed because the local variable existe hides the function of the same
        // name.
        QCOMPARE(Embaralhar::existe(palavra, soPortugues), existe);
    }

    void vogais_data()
    {
        QTest::addColumn<QString>("palavra");
        QTest::addColumn<double>("proporcao");
        // With no letters there is nothing to divide by, and the proportion is 0.
        QTest::newRow("sem letras") << "12-!" << 0.0;
        QTest::newRow("so vogais") << u"aÉiõU"_qs << 1.0;
        // Digits are left out of the count: two vowels among the four letters c, a, s, a.
        QTest::newRow("metade") << "ca12sa" << 0.5;
        // The Greek alpha counts as a letter but not as a vowel, which gives 1 of 2.
        QTest::newRow("outra escrita") << u"αa"_qs << 0.5;
    }
    void vogais()
    {
        QFETCH(QString, palavra);
        QFETCH(double, proporcao);
        QCOMPARE(proporcaoVogais(palavra), proporcao);
    }

    // A vote above zero says that w, the text as read, is plain; one below zero says that d, the
    // text mapped back, is the plain one. Dictionary words give 2 either way, weaker evidence
    // gives 1, and evidence for both sides cancels to 0.
    void voto_data()
    {
        QTest::addColumn<QString>("w");
        QTest::addColumn<QString>("d");
        QTest::addColumn<bool>("comSenha");
        QTest::addColumn<int>("voto");
        QTest::newRow("uma letra, palavra") << "a" << "s" << false << 2;
        QTest::newRow("uma letra, ao contrario") << "s" << "a" << false << -2;
        QTest::newRow("uma letra, as duas") << "e" << "o" << false << 0;
        // With a password a one-letter word weighs only 1, where the same pair without one weighs
        // 2.
        QTest::newRow("uma letra com senha") << "a" << "s" << true << 1;
        QTest::newRow("uma letra ao contrario com senha") << "S" << "A" << true << -1;
        QTest::newRow("duas letras com senha") << "sl" << "ol" << true << 0;
        // Neither text is in the test dictionary, so the vowels decide: none of 2 against 2 of 2.
        // With a password, as in the row above, vowels give no vote.
        QTest::newRow("duas letras sem senha") << "sl" << "ou" << false << -1;
        QTest::newRow("palavra") << "casa" << "gsas" << false << 2;
        QTest::newRow("destrocada") << "gsas" << "casa" << true << -2;
        QTest::newRow("ingles so sem senha") << "house" << "xxxxa" << false << 2;
        // With a password English is not asked, and the better vowel share of "house", 3 of 5
        // against 1 of 5, does not count either.
        QTest::newRow("ingles com senha") << "house" << "xxxxa" << true << 0;
        QTest::newRow("as duas palavras") << "casa" << "mesa" << false << 0;
        QTest::newRow("d sem vogais") << "sol" << "xpt" << false << 2;
        QTest::newRow("w sem vogais") << "rdbl" << "bola" << true << -2;
        // The shares must differ clearly: 3/7 against 2/7 is about 0.14 apart and gives no vote,
        // while 4/7 against 2/7 in the next row is about 0.29 apart and gives 1.
        QTest::newRow("3 contra 2 vogais de 7") << "abecidf" << "abcdfgi" << false << 0;
        QTest::newRow("4 contra 2 de 7") << "abecido" << "abcdfgi" << false << 1;
        QTest::newRow("2 contra 4 de 7") << "abcdfgi" << "abecido" << false << -1;
        QTest::newRow("4 contra 2 com senha") << "abecido" << "abcdfgi" << true << 0;
        QTest::newRow("1 contra 0 de 7") << "abcdfgh" << "bcdfghj" << false << 0;
    }
    void voto()
    {
        QFETCH(QString, w);
        QFETCH(QString, d);
        QFETCH(bool, comSenha);
        QFETCH(int, voto);
        // The mapping knows only w exactly as passed and returns an empty string for anything
        // else, so d is seen only if voto maps the unaltered text.
        QCOMPARE(Embaralhar::voto(w, [&](const QString& x) { return x == w ? d : QString(); }, comSenha), voto);
    }

    // Runs are judged with the reverse as the mapping back: "asac" reads back as "casa". The one-letter word "a"
// votes for plain text unless it is glued to a number («a2»).
    void decidir_data()
    {
        QTest::addColumn<Linhas>("linhas");
        QTest::addColumn<bool>("comSenha");
        QTest::addColumn<Decisao>("decisao");
        // The first three read back as "casa", "mesa" and "bola"; the other seven are no word in
        // either direction. With a password, three confirmed out of ten are enough to turn all
        // ten, including the seven that nothing confirms.
        const QList<Run> tresConfirmadas{{"asac", 0}, {"asem", 1}, {"alob", 2}, {"xyzw", 3}, {"wzyx", 4},
                                         {"qrst", 5}, {"tsrq", 6}, {"kjhg", 7}, {"ghjk", 8}, {"mnpq", 9}};
        QList<Run> duas = tresConfirmadas;
        // "bvcx" reads back as "xcvb", no word, which leaves two confirmed, and then none of the
        // ten is turned, not even "asac".
        duas[2] = {"bvcx", 2};
        QTest::newRow("10 candidatas, 3 confirmadas") << Linhas{tresConfirmadas} << true << Decisao{QList<bool>(10, true)};
        QTest::newRow("10 candidatas, 2 confirmadas") << Linhas{duas} << true << Decisao{QList<bool>(10, false)};
        // "s" reads back as "a", but such a one-letter vote does not confirm the password, so the
        // run stays as it is.
        QTest::newRow("com senha, nada confirmado") << Linhas{{{"s", 0}, {"casa", 1}}} << true << Decisao{{false, false}};
        // The "12" beside "casa" follows it and stays. The second line has no votes of its own,
        // and as no run anywhere voted negative, it is taken as scrambled; with a password, two
        // rows down, the same kind of line is left alone.
        QTest::newRow("sem negativos, linha sem votos")
            << Linhas{{{"casa", 0}, {"12", 1}}, {{"12", 0}, {"!", 1}}} << false << Decisao{{false, false}, {true, true}};
        QTest::newRow("com senha, sem negativos") << Linhas{{{"casa", 0}}, {{"12", 0}}} << true << Decisao{{false}, {false}};
        // "12" belongs to the word of "asac": it follows it, though "casa" is as near and nearer on screen.
        QTest::newRow("numero segue sua palavra")
            << Linhas{{{"asac", 0, 0}, {"-", 0, 11}, {"12", 0, 22}, {"casa", 1, 33}}} << false
            << Decisao{{true, true, true, false}};
        // The glued "a" casts no vote, so its group has no voter and each run follows the nearest
        // one by index: "a" goes with "asac", "2" with "casa". Alone on the second line, "a" votes
        // for plain text.
        QTest::newRow("letra colada a numero")
            << Linhas{{{"asac", 0}, {"a", 1}, {"2", 1}, {"casa", 2}}, {{"a", 0}}} << false
            << Decisao{{true, true, false, false}, {false}};
        QTest::newRow("mais perto no indice")
            << Linhas{{{"casa", 0}, {"12", 1}, {"34", 2}, {"asac", 3}}} << false << Decisao{{false, false, true, true}};
        // "12" is one index away from both words, so the boxes decide: it begins 40 after the end
        // of "casa" and ends 2 before "asac".
        QTest::newRow("empate: menor vao") << Linhas{{{"casa", 0, 0}, {"12", 1, 50}, {"asac", 2, 62}}} << false
                                          << Decisao{{false, true, true}};
        QTest::newRow("empate sem caixas: a primeira") << Linhas{{{"casa", 0}, {"12", 1}, {"asac", 2}}} << false
                                                       << Decisao{{false, false, true}};
        // A line without votes takes the side with more votes in the other lines: two negative
        // against one positive here, one against two in the next row.
        QTest::newRow("padrao: mais negativos")
            << Linhas{{{"asac", 0}, {"asem", 1}, {"casa", 2}}, {{"12", 0}}} << false << Decisao{{true, true, false}, {true}};
        QTest::newRow("padrao: mais positivos")
            << Linhas{{{"asac", 0}, {"mesa", 1}, {"casa", 2}}, {{"12", 0}}} << false << Decisao{{true, false, false}, {false}};
    }
    void decidir()
    {
        QFETCH(Linhas, linhas);
        QFETCH(bool, comSenha);
        QFETCH(Decisao, decisao);
        QCOMPARE(Embaralhar::decidir(linhasDe(linhas), deTras, comSenha), decisao);
    }

    // With the fixed table as the mapping back: "otas" reads back as "mesa", "dsaes" as "pasta".
    void consertar_data()
    {
        QTest::addColumn<QString>("lido");
        QTest::addColumn<bool>("comSenha");
        QTest::addColumn<QString>("certo"); // empty: nothing
        QTest::newRow("curta") << "ot" << false << "";
        QTest::newRow("ja portuguesa") << "mesa" << false << "";
        QTest::newRow("sem alternativas") << "xyzw" << false << "";
        QTest::newRow("um acento") << u"otás"_qs << false << "otas";
        // Two letters may be changed together when both are accented.
        QTest::newRow("dois acentos") << u"ótás"_qs << false << "otas";
        QTest::newRow("letra parecida") << "dsaec" << false << "dsaes";
        // The replacement keeps the case of the letter it replaces.
        QTest::newRow("letra parecida, maiusculas") << "DSAEC" << false << "DSAES";
        // No lookalike of q helps here, as the next row shows; with a password any letter may be
        // tried, and s makes it read back as "pasta".
        QTest::newRow("letra qualquer com senha") << "dsaeq" << true << "dsaes";
        QTest::newRow("letra sem parecida sem senha") << "dsaeq" << false << "";
        // Four letters are too few for trying any letter, even though "otas" would read back as
        // "mesa".
        QTest::newRow("letra so com 5 ou mais") << "otaq" << true << "";
    }
    void consertar()
    {
        QFETCH(QString, lido);
        QFETCH(bool, comSenha);
        QFETCH(QString, certo);
        const auto r = Embaralhar::consertar(lido, trocar, comSenha);
        QCOMPARE(r.value_or(QString()), certo);
    }

    // Pairs are tried in order and at most 300 of them: ten "a" give 45 pairs of 9 tries each.
    void consertarLimite()
    {
        // The accepted word is captured by value because the installed dictionary outlives this
        // call.
        const auto so = [](QString aceito) {
            usarDicionario([aceito](const QString& w, const QString&) { return w == aceito; });
        };
        // The mapping back marks its text, so only the mapped candidate is a word.
        const Destrocar marcar = [](const QString& s) { return s + u'!'; };
        so(u"ãâaaaaaaaa!"_qs);
        QCOMPARE(Embaralhar::consertar(u"aaaaaaaaaa"_qs, marcar, false), std::optional<QString>(u"ãâaaaaaaaa"_qs));
        // This candidate changes the last two letters. The last of the 45 pairs takes tries 397 to
        // 405, past the limit of 300, so it is never reached.
        so(u"aaaaaaaaââ!"_qs);
        QCOMPARE(Embaralhar::consertar(u"aaaaaaaaaa"_qs, marcar, false), std::nullopt);
    }

    void comHunspell()
    {
        usarDicionario({});
        QCOMPARE(Embaralhar::voto(u"gsas"_qs, trocar, false), -2);
        QCOMPARE(Embaralhar::voto(u"casa"_qs, trocar, true), 2);
        // Plain and scrambled runs may share a line: "casa" stays although both its neighbours are
        // turned.
        QCOMPARE(Embaralhar::decidir(linhasDe({{{"Srgpt", 0}, {"casa", 1}, {"gsas", 2}}}), trocar, false),
                 (Decisao{{true, false, true}}));
        // "gsokvum" reads back as "caminho"; its o was read with an accent.
        QCOMPARE(Embaralhar::consertar(u"gsókvum"_qs, trocar, false), std::optional<QString>(u"gsokvum"_qs));
        // A run that already reads back as a Portuguese word gets no repair.
        QCOMPARE(Embaralhar::consertar(u"gsas"_qs, trocar, false), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TstJulgar)
#include "tst_julgar.moc"
