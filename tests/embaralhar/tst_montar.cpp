// Building segments from hand-made readings: edge spaces, background growth, stretches of scrambled runs,
// their boxes, colours, and a keyed round trip.
#include "scrambler/Embaralhar.h"

#include <QImage>
#include <QPainter>
#include <QSet>
#include <QtTest>

using namespace Embaralhar;

namespace {
// The en space `montar` puts at an end of the text when the line box nearly touches that edge of
// the region.
const QString en = QStringLiteral("\u2002");
const QRectF regiao(0, 0, 400, 100);

// The region is 400 × 100 in each reading, so edge distances and clipping are measured against
// that. A null key means the fixed pair table.
Leitura leitura(bool descriptografar, QList<LinhaLida> linhas, std::shared_ptr<Chave> chave = nullptr)
{
    Leitura l;
    l.r = regiao;
    l.descriptografar = descriptografar;
    l.chave = std::move(chave);
    l.linhas = std::move(linhas);
    return l;
}

// A descrambling line whose runs come from its text; the runs' boxes split the line box evenly by character
// when `comCaixas`.
LinhaLida lida(const QString& texto, const QRectF& b, bool comCaixas)
{
    QList<std::optional<QRectF>> caixas;
    const qsizetype n = caracteres(texto).size();
    for (qsizetype k = 0; comCaixas && k < n; ++k)
        caixas.append(QRectF(b.left() + k * b.width() / n, b.top(), b.width() / n, b.height()));
    return {texto, b, palavrasDe(texto, b, caixas)};
}

// The fixed table reads "otas" back as "mesa", "rmys" as "bola", "sfhy" as "azul".
void dicionario()
{
    // Static because the lambda outlives this call and uses the set without capturing it. A test
    // that descrambles other words needs them added here, or its runs won't be recognised.
    static const QSet<QString> palavras{u"mesa"_qs, u"bola"_qs, u"azul"_qs, u"casa"_qs, u"nova"_qs};
    usarDicionario([](const QString& w, const QString&) { return palavras.contains(w); });
}
} // namespace

// Drives `montar` in both directions from readings built by `leitura` and `lida`, with no text
// recognition involved. Scrambling gives one segment per line; descrambling gives one per
// recognised stretch, which depends on the small dictionary that `init` installs before each test.
class TstMontar : public QObject {
    Q_OBJECT
private slots:
    void init() { dicionario(); }
    void cleanupTestCase() { usarDicionario({}); }

    void espacosNasBordas_data()
    {
        QTest::addColumn<QRectF>("caixa");
        QTest::addColumn<bool>("antes");
        QTest::addColumn<bool>("depois");
        // The lines are 10 points high, so a gap of 5 is half a height and earns a space, while 8
        // is too far. On the right, 200 + 195 leaves 5 points to the region's edge at 400, and 200
        // + 192 leaves 8.
        QTest::newRow("meia altura da esquerda") << QRectF(5, 40, 100, 10) << true << false;
        QTest::newRow("0,8 altura da esquerda") << QRectF(8, 40, 100, 10) << false << false;
        QTest::newRow("meia altura da direita") << QRectF(200, 40, 195, 10) << false << true;
        QTest::newRow("0,8 altura da direita") << QRectF(200, 40, 192, 10) << false << false;
        QTest::newRow("as duas") << QRectF(0, 40, 400, 10) << true << true;
    }
    void espacosNasBordas()
    {
        QFETCH(QRectF, caixa);
        QFETCH(bool, antes);
        QFETCH(bool, depois);
        const auto s = montar(leitura(false, {{u"Abc de"_qs, caixa, {}}}));
        QCOMPARE(s.size(), 1);
        QCOMPARE(s[0].lido, u"Abc de"_qs);
        QCOMPARE(s[0].linhaFinal, u"Srg pt"_qs);
        // The edge spaces go into `texto` only; `linhaFinal` and the box stay as if there were
        // none.
        QCOMPARE(s[0].texto, (antes ? en : QString()) + u"Srg pt"_qs + (depois ? en : QString()));
        QCOMPARE(s[0].caixa, caixa);
    }

    void crescimento_data()
    {
        QTest::addColumn<QRectF>("caixa");
        QTest::addColumn<QRectF>("fundo");
        // The figures fit a growth of 15 % of the height at the sides, at least 2, and 20 % above
        // and below, at least 1. A height of 20 gives 3 and 4; a height of 10 gives 1.5, raised to
        // 2, and 2.
        QTest::newRow("10 pontos") << QRectF(100, 40, 50, 10) << QRectF(98, 38, 54, 14);
        QTest::newRow("20 pontos") << QRectF(100, 40, 50, 20) << QRectF(97, 36, 56, 28);
        QTest::newRow("1 ponto: 2 dos lados") << QRectF(100, 40, 50, 1) << QRectF(98, 39, 54, 3);
        // Ungrown by the region this would be (-2, -3, 56, 28); clipped at 0 it keeps its right
        // edge at 54 and its bottom at 25.
        QTest::newRow("no canto da regiao") << QRectF(1, 1, 50, 20) << QRectF(0, 0, 54, 25);
    }
    void crescimento()
    {
        QFETCH(QRectF, caixa);
        QFETCH(QRectF, fundo);
        const auto s = montar(leitura(false, {{u"abc"_qs, caixa, {}}, {u"de"_qs, caixa, {}}}));
        QCOMPARE(s.size(), 2);
        QCOMPARE(s[0].fundo, fundo);
        // `numero` is the index of the line in the reading, from 0.
        QCOMPARE(s[1].numero, 1);
    }

    // Descrambling: which runs make segments, and where.
    void trechos_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("comCaixas");
        QTest::addColumn<QStringList>("lidos");
        QTest::addColumn<QStringList>("textos");
        QTest::addColumn<QList<QRectF>>("caixas");
        QTest::addColumn<QString>("linhaFinal");
        // Line box (10, 20, 140, 10): 10 points per character of a 14-character line.
        QTest::newRow("palavra do meio") << "bola otas azul" << true << QStringList{"otas"} << QStringList{"mesa"}
                                         << QList<QRectF>{{60, 20, 40, 10}} << "bola mesa azul";
        QTest::newRow("sem caixas, pela posicao") << "bola otas azul" << false << QStringList{"otas"} << QStringList{"mesa"}
                                                  << QList<QRectF>{{60, 20, 40, 10}} << "bola mesa azul";
        // Ordinary text between two scrambled words splits them into two segments, but both carry
        // the same finished line.
        QTest::newRow("duas palavras") << "otas bola otas" << true << QStringList{"otas", "otas"}
                                       << QStringList{"mesa", "mesa"} << QList<QRectF>{{10, 20, 40, 10}, {110, 20, 40, 10}}
                                       << "mesa bola mesa";
        // With no ordinary word in the line, the whole of it becomes one segment, comma and space
        // included, and takes the line's box.
        QTest::newRow("linha inteira") << "otas, rmys" << true << QStringList{"otas, rmys"} << QStringList{"mesa, bola"}
                                       << QList<QRectF>{{10, 20, 140, 10}} << "mesa, bola";
        // Read as it stands, "otás" gives "meéa", which is no word. Without the accent it gives
        // "mesa", and `lido` reports the repaired form.
        QTest::newRow("conserto de um acento") << u"bola otás azul"_qs << true << QStringList{"otas"} << QStringList{"mesa"}
                                               << QList<QRectF>{{60, 20, 40, 10}} << "bola mesa azul";
        // "bola azul" would turn into "rmys sfhy", which the dictionary lacks, so nothing is
        // replaced.
        QTest::newRow("texto comum") << "bola azul" << true << QStringList{} << QStringList{} << QList<QRectF>{} << "";
    }
    void trechos()
    {
        QFETCH(QString, texto);
        QFETCH(bool, comCaixas);
        QFETCH(QStringList, lidos);
        QFETCH(QStringList, textos);
        QFETCH(QList<QRectF>, caixas);
        QFETCH(QString, linhaFinal);
        const QRectF b(10, 20, 140, 10);
        // The leading line has no words and yields no segment, yet it still counts: the tested
        // line must come out as number 1.
        const auto s = montar(leitura(true, {{u"x"_qs, QRectF(10, 5, 10, 10), {}}, lida(texto, b, comCaixas)}));
        QCOMPARE(s.size(), lidos.size());
        for (qsizetype k = 0; k < s.size(); ++k) {
            QCOMPARE(s[k].lido, lidos[k]);
            QCOMPARE(s[k].texto, textos[k]);
            QCOMPARE(s[k].numero, 1);
            QCOMPARE(s[k].linhaFinal, linhaFinal);
            QCOMPARE(s[k].caixa, caixas[k]);
            // A whole-line segment has the 2-point minimum at its sides; a stretch inside the line
            // grows by the bare 1.5, so "otas" at (60, 20, 40, 10) gets (58.5, 18, 43, 14).
            const bool inteira = s[k].caixa == b;
            QCOMPARE(s[k].fundo, inteira ? QRectF(8, 18, 144, 14) : caixas[k].adjusted(-1.5, -2, 1.5, 2));
        }
    }

    // A stretch whose box comes out narrower than 2 points is widened to 2.
    void trechoEstreito()
    {
        LinhaLida l = lida(u"bola otas azul"_qs, QRectF(10, 20, 140, 10), true);
        // Word 1 is "otas", the only scrambled one. Its left edge must hold while the width goes
        // from 0.5 to 2.
        l.palavras[1].caixa = QRectF(60, 20, 0.5, 10);
        const auto s = montar(leitura(true, {l}));
        QCOMPARE(s.size(), 1);
        QCOMPARE(s[0].caixa, QRectF(60, 20, 2, 10));
    }

    void vazio()
    {
        QVERIFY(montar(leitura(false, {})).isEmpty());
        QVERIFY(montar(leitura(true, {})).isEmpty());
    }

    // Scrambled with a key and read back with the same key.
    void comSenha()
    {
        const auto chave = Chave::criar(u"casa nova 42"_qs);
        const auto ida = montar(leitura(false, {{u"casa nova"_qs, QRectF(50, 20, 200, 20), {}}}, chave));
        QCOMPARE(ida.size(), 1);
        // Proves the key was used, not the fixed table, which would also survive the round trip.
        QVERIFY(ida[0].linhaFinal != trocar(u"casa nova"_qs));
        // Both words are in the test dictionary, so they come back as one segment for the whole
        // line.
        const auto volta = montar(leitura(true, {lida(ida[0].linhaFinal, QRectF(50, 20, 200, 20), true)}, chave));
        QCOMPARE(volta.size(), 1);
        QCOMPARE(volta[0].texto, u"casa nova"_qs);
        QCOMPARE(volta[0].lido, ida[0].linhaFinal);
    }

    // Colours: the ink from the text, each end's background from its own third.
    void cores()
    {
        // One pixel per point. The box spans x from 50 to 350, so its outer thirds are 50–150 and
        // 250–350; the colour change at 200 falls in the middle third and neither end sees both
        // backgrounds.
        QImage img(400, 100, QImage::Format_RGB32);
        QPainter p(&img);
        p.fillRect(0, 0, 200, 100, QColor(250, 220, 220));
        p.fillRect(200, 0, 200, 100, QColor(220, 220, 250));
        p.fillRect(60, 44, 280, 12, QColor(10, 10, 10));
        p.end();
        Leitura l = leitura(false, {{u"abc"_qs, QRectF(50, 40, 300, 20), {}}});
        l.px = *Pixels::de(img);
        const auto s = montar(l);
        QCOMPARE(s[0].corEsquerda, QColor(250, 220, 220));
        QCOMPARE(s[0].corDireita, QColor(220, 220, 250));
        QCOMPARE(s[0].tinta, QColor(10, 10, 10));
    }
};

QTEST_GUILESS_MAIN(TstMontar)
#include "tst_montar.moc"
