// retratito-treino-ocr as a process: the text written beside each picture is what the picture shows,
// the kept-out texts never reach a training line, and a seed gives the same lines again.
#include "scrambler/Embaralhar.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QString ler(const QString& caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void escrever(const QString& caminho, const QString& texto)
{
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(texto.toUtf8());
}

// Runs the tool; its standard output. Up to five minutes: under the sanitizers beside a whole suite, 150 lines
// took over two.
QString rodar(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(TREINO_OCR_EXE), args);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return QStringLiteral("falhou");
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The texts of every .gt.txt in a folder, by file name.
QMap<QString, QString> textos(const QString& pasta)
{
    QMap<QString, QString> m;
    for (const QString& n : QDir(pasta).entryList({QStringLiteral("*.gt.txt")}, QDir::Files))
        m.insert(n, ler(pasta + u'/' + n).trimmed());
    return m;
}

// The box of a WordStr box file, turned to top-left pixels, and its text.
std::pair<QRect, QString> caixa(const QString& box, int altura)
{
    const QString linha = box.section(u'\n', 0, 0);
    const QStringList c = linha.section(u'#', 0, 0).split(u' ', Qt::SkipEmptyParts);
    if (c.size() != 6 || c[0] != u"WordStr" || box.section(u'\n', 1, 1) != u'\t' + linha.section(u'#', 0, 0).mid(7).trimmed().prepend(u' '))
        return {};
    const int l = c[1].toInt(), b = c[2].toInt(), r = c[3].toInt(), t = c[4].toInt();
    return {QRect(l, altura - t, r - l, t - b), linha.section(u'#', 1)};
}

// The rectangle of the dark pixels.
QRect tinta(const QImage& img)
{
    const QImage g = img.convertToFormat(QImage::Format_Grayscale8);
    QRect r;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x)
            if (g.constScanLine(y)[x] < 128)
                r |= QRect(x, y, 1, 1);
    return r;
}

int mediana(const QImage& img)
{
    const QImage g = img.convertToFormat(QImage::Format_Grayscale8);
    QList<int> v;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x)
            v.append(g.constScanLine(y)[x]);
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v.isEmpty() ? -1 : v[v.size() / 2];
}
} // namespace

class TstTreinoOcr : public QObject {
    Q_OBJECT
private slots:
    // Each sentence drawn plain, with the fixed table and keyed: the text beside the picture is what the
    // scrambler paints, the box file says the same over the whole picture, and every picture reaches the
    // recogniser as dark text on a light ground, whatever background it was drawn on.
    void textoDesenhado_data()
    {
        QTest::addColumn<QString>("frase");
        QTest::newRow("acentos e maiúsculas") << u"Ótima ideia, João! Vejo você às 9h."_qs;
        QTest::newRow("números") << u"Conta 4471-2, saldo R$ 1.020,55 (hoje)"_qs;
        QTest::newRow("e-mail e senha") << u"login: bia_m@correio.net senha: Xy#82"_qs;
        QTest::newRow("só letras") << u"qualquer coisa"_qs;
    }
    void textoDesenhado()
    {
        QFETCH(QString, frase);
        QTemporaryDir dir;
        const QString frases = dir.filePath(QStringLiteral("frases.txt"));
        // Eight times over: eight styles drawn, dark grounds among them.
        const int vezes = 8;
        escrever(frases, QString(frase + u'\n').repeated(vezes));
        const QString senha = QStringLiteral("sol amarelo");
        QCOMPARE(rodar({QStringLiteral("--saida"), dir.path(), QStringLiteral("--frases"), frases, QStringLiteral("--senha"), senha,
                        QStringLiteral("--semente"), QStringLiteral("5")}),
                 QStringLiteral("%1 linhas de avaliação, 0 falharam\n").arg(3 * vezes));
        const QMap<QString, QString> esperado{
            {QStringLiteral("clara"), frase},
            {QStringLiteral("fixa"), Embaralhar::trocar(frase)},
            {QStringLiteral("senha"), Embaralhar::Chave::criar(senha)->aplicar(frase, false)}};
        for (int i = 0; i < vezes; ++i)
        for (auto it = esperado.cbegin(); it != esperado.cend(); ++it) {
            const QString base = dir.filePath(QStringLiteral("p00-e%1-").arg(i, 5, 10, QChar(u'0')) + it.key());
            QCOMPARE(ler(base + QStringLiteral(".gt.txt")), *it + u'\n');
            const QImage img(base + QStringLiteral(".png"));
            QVERIFY(!img.isNull());
            const auto [c, texto] = caixa(ler(base + QStringLiteral(".box")), img.height());
            QCOMPARE(texto, *it);
            QVERIFY2(img.rect().contains(c) && c.contains(tinta(img)), qPrintable(base));
            QVERIFY2(mediana(img) > 200, qPrintable(base));
        }
        QVERIFY(esperado.value(QStringLiteral("fixa")) != frase);
    }

    // The recogniser cuts a line from ascender to descender whatever its letters; a line of short letters
    // (short again after the fixed table) gets that band too, not just its ink.
    void caixaDaLinhaBaixa()
    {
        QTemporaryDir dir;
        const QString frases = dir.filePath(QStringLiteral("frases.txt"));
        escrever(frases, QStringLiteral("mas nossa ova soma\n").repeated(4));
        QCOMPARE(rodar({QStringLiteral("--saida"), dir.path(), QStringLiteral("--frases"), frases, QStringLiteral("--semente"), QStringLiteral("2")}),
                 QStringLiteral("8 linhas de avaliação, 0 falharam\n"));
        QCOMPARE(Embaralhar::trocar(QStringLiteral("mas nossa ova soma")), QStringLiteral("osa vmaas mns amos"));
        for (int i = 0; i < 4; ++i)
            for (const QString& k : {QStringLiteral("clara"), QStringLiteral("fixa")}) {
                const QString base = dir.filePath(QStringLiteral("p00-e%1-").arg(i, 5, 10, QChar(u'0')) + k);
                const QImage img(base + QStringLiteral(".png"));
                const QRect c = caixa(ler(base + QStringLiteral(".box")), img.height()).first, t = tinta(img);
                QVERIFY2(c.contains(t), qPrintable(base));
                QVERIFY2(c.height() > 1.5 * t.height(), qPrintable(QStringLiteral("%1: %2 × %3").arg(base).arg(c.height()).arg(t.height())));
                QVERIFY2(c.width() < t.width() + 4, qPrintable(base));
            }
    }

    // A word list of one word makes lines full of the kept-out sentence; none may reach a training line,
    // plain or scrambled, whole or as a piece of 20 characters.
    void textosGuardadosFicamFora()
    {
        QTemporaryDir dir;
        const QString dic = dir.filePath(QStringLiteral("um.dic")), fora = dir.filePath(QStringLiteral("fora.txt"));
        escrever(dic, QStringLiteral("1\nazulejo/XY\n"));
        const QString guardada = QStringLiteral("azulejo azulejo azulejo");
        escrever(fora, QStringLiteral("Outra frase qualquer\t") + guardada + u'\n');
        const QString saida = dir.filePath(QStringLiteral("l"));
        const QString relato = rodar({QStringLiteral("--saida"), saida, QStringLiteral("--linhas"), QStringLiteral("150"), QStringLiteral("--dicionario"), dic,
                                      QStringLiteral("--proibidas"), fora, QStringLiteral("--semente"), QStringLiteral("3")});
        QVERIFY2(relato.startsWith(QStringLiteral("150 linhas, ")), qPrintable(relato));
        QVERIFY2(!relato.contains(QStringLiteral(" 0 recusadas")), qPrintable(relato)); // the case really came up
        const QMap<QString, QString> t = textos(saida);
        QCOMPARE(t.size(), 150);
        bool viuAzulejo = false;
        for (const QString& s : t) {
            viuAzulejo = viuAzulejo || s.contains(QStringLiteral("azulejo"));
            for (const QString& l : {guardada, Embaralhar::trocar(guardada)})
                for (qsizetype i = 0; i + 20 <= l.size(); ++i)
                    QVERIFY2(!s.contains(l.mid(i, 20)), qPrintable(s));
        }
        QVERIFY(viuAzulejo);
    }

    // Lines read back without an error go through the scrambler's own judgement: a plain sentence comes back
    // every way; a wrong password that happens to map one word onto a real one passes the confirmation; a
    // correct word the dictionary lacks is "repaired". Counts and the partial line's whole text follow.
    void tetoDoJulgamento_data()
    {
        QTest::addColumn<QString>("frase");
        QTest::addColumn<QString>("senhaErrada");
        QTest::addColumn<QString>("falha");
        QTest::addColumn<QString>("conta");
        QTest::newRow("volta sempre") << QStringLiteral("O gato dorme na cadeira da cozinha.") << QStringLiteral("sol amarelo") << QString()
                                      << QStringLiteral("teto: K 1/1 L 1/1 M 1/1");
        QTest::newRow("senha errada acha palavra")
            << QStringLiteral("O total ficou em R$ 1.249,90 no cartão.") << QStringLiteral("sol amarelo")
            << QStringLiteral("FALHA M O total ficou em R$ 1.249,90 no cartão.  →  R doura ") << QStringLiteral("teto: K 1/1 L 1/1 M 0/1");
        QTest::newRow("pedaço: a linha toda")
            << QStringLiteral("Sua nova senha de acesso é Maracuja#58 a partir de hoje.\tMaracuja#58") << QStringLiteral("sol amarelo")
            << QStringLiteral("Maratuja#58") << QStringLiteral("teto: K 1/1 L 0/1 M 1/1");
        QTest::newRow("sem senha errada") << QStringLiteral("O gato dorme.") << QString() << QString() << QStringLiteral("falhou");
        QTest::newRow("senha errada igual") << QStringLiteral("O gato dorme.") << QStringLiteral("casa nova 42") << QString()
                                            << QStringLiteral("falhou");
    }
    void tetoDoJulgamento()
    {
        QFETCH(QString, frase);
        QFETCH(QString, senhaErrada);
        QFETCH(QString, falha);
        QFETCH(QString, conta);
        QTemporaryDir dir;
        const QString arq = dir.filePath(QStringLiteral("frases.txt"));
        escrever(arq, frase + u'\n');
        QStringList args{QStringLiteral("--teto"), arq, QStringLiteral("--senha"), QStringLiteral("casa nova 42")};
        if (!senhaErrada.isEmpty())
            args << QStringLiteral("--senha-errada") << senhaErrada;
        const QString relato = rodar(args);
        QVERIFY2(relato.trimmed().endsWith(conta), qPrintable(relato));
        if (falha.isEmpty())
            QVERIFY2(!relato.contains(QStringLiteral("FALHA")), qPrintable(relato));
        else
            QVERIFY2(relato.contains(falha), qPrintable(relato));
    }

    // The same seed draws the same lines; another seed, others.
    void sementeRepete()
    {
        QTemporaryDir dir;
        const auto gerar = [&](const QString& nome, const QString& semente) {
            rodar({QStringLiteral("--saida"), dir.filePath(nome), QStringLiteral("--linhas"), QStringLiteral("12"),
                   QStringLiteral("--semente"), semente});
            return dir.filePath(nome);
        };
        const QString a = gerar(QStringLiteral("a"), QStringLiteral("9")), b = gerar(QStringLiteral("b"), QStringLiteral("9")),
                      c = gerar(QStringLiteral("c"), QStringLiteral("10"));
        QCOMPARE(textos(a).size(), 12);
        QCOMPARE(textos(a), textos(b));
        QVERIFY(textos(a) != textos(c));
        const QString png = QStringLiteral("/p00-000007.png");
        QCOMPARE(QImage(a + png), QImage(b + png));
    }
};

QTEST_GUILESS_MAIN(TstTreinoOcr)
#include "tst_treino_ocr.moc"
