// Repairing what the recogniser read, and cutting a line into runs and word groups.
#include "scrambler/Embaralhar.h"

#include <QtTest>

using namespace Embaralhar;

using Caixas = QList<std::optional<QRectF>>;

class TstLeitura : public QObject {
    Q_OBJECT
private slots:
    void tabelas()
    {
        // The sizes of both tables are pinned, so adding or removing a pair means changing the
        // number here too.
        QCOMPARE(parecidas().size(), 32);
        // Both sides of a pair must have the same case, so that swapping a letter for its
        // lookalike never turns a capital into a small letter or the reverse.
        for (auto i = parecidas().constBegin(); i != parecidas().constEnd(); ++i)
            QCOMPARE(i.key().toUpper() == i.key(), i.value().toUpper() == i.value());
        // i pairs with a rare consonant, so a capital I read in lower-case text is taken for an l.
        QVERIFY(iRaro());
        QCOMPARE(mesmaForma().size(), 9);
    }

    void linhaServe_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QRectF>("caixa");
        QTest::addColumn<bool>("serve");
        // Both limits are inclusive: a box exactly 4 high and 2 wide is kept, and the next two
        // rows fall 0.1 short in one dimension each.
        QTest::newRow("4 por 2") << "abc" << QRectF(0, 0, 2, 4) << true;
        QTest::newRow("3,9 de altura") << "abc" << QRectF(0, 0, 50, 3.9) << false;
        QTest::newRow("1,9 de largura") << "abc" << QRectF(0, 0, 1.9, 10) << false;
        QTest::newRow("so pontuacao") << "!?.,-" << QRectF(0, 0, 50, 10) << false;
        // Greek letters, ñ and a superscript 2 do not count; a line needs at least one character
        // that the scrambler handles, and a single digit is enough.
        QTest::newRow("outro alfabeto") << u"αβγ ñ ²"_qs << QRectF(0, 0, 50, 10) << false;
        QTest::newRow("um digito") << "-- 7 --" << QRectF(0, 0, 50, 10) << true;
        QTest::newRow("acento decomposto") << u"-õ-"_qs << QRectF(0, 0, 50, 10) << true;
    }
    void linhaServe()
    {
        QFETCH(QString, texto);
        QFETCH(QRectF, caixa);
        QFETCH(bool, serve);
        QCOMPARE(Embaralhar::linhaServe(texto, caixa), serve);
    }

    void corrigir_data()
    {
        QTest::addColumn<QString>("lido");
        QTest::addColumn<bool>("comSenha");
        QTest::addColumn<QString>("certo");
        QTest::newRow("I entre digitos") << "2I5" << false << "215";
        QTest::newRow("l entre digitos") << "2l5" << false << "215";
        QTest::newRow("1 entre minusculas") << "a1b" << false << "alb";
        QTest::newRow("1 entre maiusculas") << "A1B" << false << "AIB";
        QTest::newRow("0 entre maiusculas") << "C0D" << false << "COD";
        QTest::newRow("0 entre minusculas") << "c0d" << false << "cod";
        QTest::newRow("O entre digitos") << "4O2" << false << "402";
        QTest::newRow("o entre digitos") << "4o2" << false << "402";
        QTest::newRow("barra sozinha fica") << "x | y" << false << "x | y";
        QTest::newRow("I sozinho vira barra") << "x I y" << false << "x | y";
        // One neighbour is enough when the other side is punctuation or the edge of the text.
        QTest::newRow("l no fim de maiusculas") << "Al." << false << "AI.";
        QTest::newRow("barra no inicio") << "|ado" << false << "lado";
        QTest::newRow("I entre minusculas, I raro") << "aIb" << false << "alb";
        QTest::newRow("I entre minusculas, com senha") << "aIb" << true << "alb";
        QTest::newRow("O entre minusculas, com senha") << "aOb" << true << "aob";
        // Without a password a capital O inside small letters is left alone; only with one is it
        // brought to their case.
        QTest::newRow("O entre minusculas, sem senha") << "aOb" << false << "aOb";
        QTest::newRow("o entre minusculas") << "aob" << true << "aob";
        QTest::newRow("O entre maiusculas") << "AOB" << true << "AOB";
        // Letters whose capital and small forms have the same shape take the case of their
        // neighbours, but only with a password.
        QTest::newRow("mesma forma, com senha") << "aSb cXd" << true << "asb cxd";
        QTest::newRow("mesma forma, sem senha") << "aSb" << false << "aSb";
        // Characters are settled from left to right. The first 1 becomes l, so the middle l no
        // longer stands between two digits and stays, and the last 1 then has letters on both
        // sides.
        QTest::newRow("corrigido vale como vizinho") << "a1l1b" << false << "alllb";
        QTest::newRow("cirilico") << u"Рара сеu"_qs << false << "Papa ceu";
        // Portuguese has à but neither è nor È, so only the e changes its accent.
        QTest::newRow("acento estrangeiro") << u"cafè ÀÈ"_qs << false << u"café ÀÉ"_qs;
        QTest::newRow("vazio") << "" << false << "";
    }
    void corrigir()
    {
        QFETCH(QString, lido);
        QFETCH(bool, comSenha);
        QFETCH(QString, certo);
        const QString r = corrigirLeitura(lido, comSenha);
        QCOMPARE(r, certo);
        // One character in must give one character out, or the boxes that palavrasDe takes per
        // character would no longer match the text.
        QCOMPARE(caracteres(r).size(), caracteres(lido).size());
    }

    void palavras_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("esperado"); // de-ate:grupo per run
        // de is inclusive and ate exclusive. A run ends where letters, digits and punctuation
        // meet, and only spaces start a new group: "ab" and "12" share group 0, while "cd", "-"
        // and "e" share group 1.
        QTest::newRow("ab12 cd-e") << "ab12 cd-e" << "0-2:0 2-4:0 5-7:1 7-8:1 8-9:1";
        // Leading spaces open no group and several in a row count as one break, but positions
        // still count them all.
        QTest::newRow("espacos") << "  ab   c " << "2-4:0 7-8:1";
        QTest::newRow("so espacos") << "   " << "";
        // The superscript 2 joins the 3 in one run of digits, and the "!" is cut off.
        QTest::newRow("pontuacao") << u"olá, ²3!"_qs << "0-3:0 3-4:0 5-7:1 7-8:1";
    }
    void palavras()
    {
        QFETCH(QString, texto);
        QFETCH(QString, esperado);
        QStringList r;
        for (const Palavra& p : palavrasDe(texto, QRectF(0, 0, 100, 10), {}))
            r << QStringLiteral("%1-%2:%3").arg(p.de).arg(p.ate).arg(p.grupo);
        QCOMPARE(r.join(u' '), esperado);
    }

    // A run's box joins its characters' boxes; one reaching more than a line height past the line is dropped.
    void caixas_data()
    {
        QTest::addColumn<Caixas>("caixas");
        QTest::addColumn<QRectF>("caixa"); // of the first run; null for none
        // The line spans 10 to 110 and is 10 high, so a run's box may reach from 0 to 120. Ending
        // at 115 + 5 = 120 is kept; ending at 120.5 is dropped.
        const QRectF linha(10, 0, 100, 10);
        QTest::newRow("uniao") << Caixas{QRectF(10, 0, 5, 10), QRectF(16, 1, 5, 8)} << QRectF(10, 0, 11, 10);
        QTest::newRow("sem caixas") << Caixas{} << QRectF();
        // A character without a box is skipped, and the run takes the boxes it does have.
        QTest::newRow("uma so") << Caixas{std::nullopt, QRectF(16, 1, 5, 8)} << QRectF(16, 1, 5, 8);
        QTest::newRow("no limite a esquerda") << Caixas{QRectF(0, 0, 5, 10)} << QRectF(0, 0, 5, 10);
        QTest::newRow("longe a esquerda") << Caixas{QRectF(-0.5, 0, 5, 10)} << QRectF();
        QTest::newRow("no limite a direita") << Caixas{QRectF(115, 0, 5, 10)} << QRectF(115, 0, 5, 10);
        QTest::newRow("longe a direita") << Caixas{QRectF(115, 0, 5.5, 10)} << QRectF();
        // A box without width counts as no box at all, even well inside the line.
        QTest::newRow("largura zero") << Caixas{QRectF(20, 0, 0, 10)} << QRectF();
    }
    void caixas()
    {
        QFETCH(Caixas, caixas);
        QFETCH(QRectF, caixa);
        // The rows give boxes for "a" and "b" at most; a list shorter than the text is allowed,
        // and both runs are still returned.
        const QList<Palavra> p = palavrasDe(QStringLiteral("ab cd"), QRectF(10, 0, 100, 10), caixas);
        QCOMPARE(p.size(), 2);
        QCOMPARE(p[0].caixa.value_or(QRectF()), caixa);
    }
};

QTEST_GUILESS_MAIN(TstLeitura)
#include "tst_leitura.moc"
