// Reading rendered text with the recogniser: what is kept, where the boxes land, and that the scrambler's
// thread serves callers from any thread.
#include "scrambler/Embaralhar.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QtConcurrent>
#include <QtTest>

using namespace Embaralhar;

namespace {
// Lines of text in DejaVu Sans, `tam` points, `escala` pixels per point, 20 points of margin left and right.
QImage desenhado(const QStringList& linhas, int tam, double escala, QColor cor = Qt::black, QColor fundo = Qt::white)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(tam);
    const QFontMetricsF fm(f);
    double w = 0;
    for (const QString& l : linhas)
        w = std::max(w, fm.horizontalAdvance(l));
    QImage img(int((w + 40) * escala), int((fm.lineSpacing() * linhas.size() + 30) * escala), QImage::Format_RGB32);
    img.fill(fundo);
    QPainter p(&img);
    p.scale(escala, escala);
    p.setFont(f);
    p.setPen(cor);
    for (int i = 0; i < linhas.size(); ++i)
        p.drawText(QPointF(20, 15 + fm.ascent() + i * fm.lineSpacing()), linhas[i]);
    return img;
}
QRectF regiao(const QImage& img, double escala, QPointF origem = {})
{
    return QRectF(origem, QSizeF(img.width() / escala, img.height() / escala));
}
QString semAcentos(const QString& t)
{
    QString s;
    for (const QChar c : t.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            s += c;
    return s;
}
bool dentro(const QRectF& fora, const QRectF& c)
{
    return fora.adjusted(-0.01, -0.01, 0.01, 0.01).contains(c);
}
} // namespace

class TstLer : public QObject {
    Q_OBJECT
private slots:
    void semPixels_data()
    {
        QTest::addColumn<QImage>("img");
        QTest::newRow("nula") << QImage();
        QTest::newRow("largura 0") << QImage(0, 20, QImage::Format_RGB32);
        QTest::newRow("altura 0") << QImage(20, 0, QImage::Format_RGB32);
    }
    void semPixels()
    {
        QFETCH(QImage, img);
        for (bool d : {false, true})
            QVERIFY(!ler(img, QRectF(0, 0, 10, 10), d, {}));
    }

    void qualquerTamanho_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<QSizeF>("pontos");
        QTest::addColumn<bool>("lida");
        QTest::newRow("zero") << QSize(0, 0) << QSizeF(0, 0) << false;
        QTest::newRow("um pixel") << QSize(1, 1) << QSizeF(1, 1) << true;
        QTest::newRow("um pixel em meio ponto") << QSize(1, 1) << QSizeF(0.5, 0.5) << true;
        // Under one pixel per point once bounded: nothing is read.
        QTest::newRow("8192 a 1x") << QSize(8192, 8192) << QSizeF(8192, 8192) << false;
        QTest::newRow("8192 pt em 1024 px") << QSize(1024, 1024) << QSizeF(8192, 8192) << false;
        QTest::newRow("faixa 30000 x 4") << QSize(30000, 8) << QSizeF(15000, 4) << true;
        QTest::newRow("coluna 20 x 100000") << QSize(40, 200000) << QSizeF(20, 100000) << true;
        // Absurd sizes in points, across or down: no screen's region.
        QTest::newRow("ponto absurdo") << QSize(1, 1) << QSizeF(1e-300, 1e-300) << false;
        QTest::newRow("largura absurda") << QSize(1, 1) << QSizeF(1e-300, 1) << false;
        QTest::newRow("coluna de altura absurda") << QSize(40, 200000) << QSizeF(20, 1e-300) << false;
        QTest::newRow("altura infinita") << QSize(10, 10) << QSizeF(10, qInf()) << false;
    }
    // Any region, however small or large, gives a reading or nothing as its row says, in both directions; a
    // reading keeps the region and the picture's own size, and its lines lie inside the region.
    void qualquerTamanho()
    {
        QFETCH(QSize, pixels);
        QFETCH(QSizeF, pontos);
        QFETCH(bool, lida);
        QImage img(pixels, QImage::Format_RGB32);
        img.fill(Qt::white);
        const QRectF r(QPointF(5, 7), pontos);
        for (bool d : {false, true}) {
            const auto l = ler(img, r, d, {});
            QCOMPARE(bool(l), lida);
            if (!l)
                continue;
            QCOMPARE(l->r, r);
            QCOMPARE(l->px.w, pixels.width());
            QCOMPARE(l->px.h, pixels.height());
            for (const LinhaLida& linha : l->linhas)
                QVERIFY(dentro(r, linha.caixa));
        }
    }

    void faixaLarga_data()
    {
        QTest::addColumn<int>("largura");
        QTest::newRow("2048 pt") << 2048; // read at 4 pixels per point
        QTest::newRow("8192 pt") << 8192; // bounded in width: 2 pixels per point
        QTest::newRow("16384 pt") << 16384; // 1 pixel per point
    }
    // One line of 12-pixel text across a strip 16 points high, however wide: one line, from the first words to
    // the end of the ink, inside the strip.
    void faixaLarga()
    {
        QFETCH(int, largura);
        QImage img(largura, 16, QImage::Format_RGB32);
        img.fill(Qt::white);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(12);
        const QFontMetricsF fm(f);
        QString texto;
        for (int i = 1; fm.horizontalAdvance(texto) < largura - 200; ++i)
            texto += u"Pedido %1 entregue para Fernanda. "_qs.arg(i);
        texto = texto.trimmed();
        {
            QPainter p(&img);
            p.setFont(f);
            p.drawText(QPointF(10, fm.ascent()), texto);
        }
        const QRectF r(0, 0, largura, 16);
        const auto l = ler(img, r, false, {});
        QVERIFY(l);
        QCOMPARE(l->linhas.size(), 1);
        const LinhaLida& linha = l->linhas[0];
        QVERIFY2(linha.texto.startsWith(u"Pedido 1 entregue para"_qs), qPrintable(linha.texto.left(80)));
        QVERIFY(dentro(r, linha.caixa));
        QVERIFY2(linha.caixa.left() < 12 && linha.caixa.right() > 10 + fm.horizontalAdvance(texto) - 12,
                 qPrintable(u"%1 %2"_qs.arg(linha.caixa.left()).arg(linha.caixa.right())));
    }

    void textoAlto_data()
    {
        QTest::addColumn<int>("tam");
        QTest::addColumn<double>("passo");
        QTest::addColumn<int>("quantas");
        QTest::addColumn<bool>("inteiras");
        QTest::newRow("60 px") << 60 << 80.0 << 30 << true;
        QTest::newRow("85 px") << 85 << 110.0 << 22 << true;
        // Taller than any overlap of these bands: a line across one is read cut twice, and kept once.
        QTest::newRow("150 px") << 150 << 190.0 << 12 << true;
    }
    // Lines of tall text, from accents to descenders, on a region about 2400 points high read in eight bands
    // at about 2.9 pixels per point: taller than the least overlap of two bands, so that some cross an edge of a
    // band and are read there cut. Every line once, in order, in its own stretch of the region; whole and as
    // drawn when it is no taller than the overlap.
    void textoAlto()
    {
        QFETCH(int, tam);
        QFETCH(double, passo);
        QFETCH(int, quantas);
        QFETCH(bool, inteiras);
        QStringList linhas;
        for (int i = 1; i <= quantas; ++i)
            linhas.append(u"Único %1, pão"_qs.arg(i));
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(tam);
        const QFontMetricsF fm(f);
        QImage img(std::max(800, int(fm.horizontalAdvance(linhas.last())) + 40), int(passo * linhas.size()),
                   QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.setFont(f);
            for (int i = 0; i < linhas.size(); ++i)
                p.drawText(QPointF(20, fm.ascent() + i * passo), linhas[i]);
        }
        const QRectF r = regiao(img, 1);
        for (bool d : {false, true}) {
            const auto l = ler(img, r, d, {});
            QVERIFY(l);
            // The recogniser drops an accent on a capital now and then; the letters must hold.
            QStringList lidas, esperadas;
            for (const LinhaLida& linha : l->linhas)
                lidas.append(semAcentos(linha.texto));
            for (const QString& t : linhas)
                esperadas.append(semAcentos(t));
            QVERIFY2(lidas.size() == esperadas.size(), qPrintable(lidas.join(u" | ")));
            if (inteiras)
                QCOMPARE(lidas, esperadas);
            for (int i = 0; i < linhas.size(); ++i) {
                const QRectF c = l->linhas[i].caixa;
                if (inteiras)
                    QVERIFY2(c.top() > i * passo - 2 && c.bottom() < (i + 1) * passo && c.height() > 0.9 * tam,
                             qPrintable(u"%1: %2 a %3"_qs.arg(i).arg(c.top()).arg(c.bottom())));
                else
                    QVERIFY2(c.center().y() > i * passo && c.center().y() < (i + 1) * passo,
                             qPrintable(u"%1: %2 a %3"_qs.arg(i).arg(c.top()).arg(c.bottom())));
            }
        }
    }

    // A tall region is read in overlapping bands: every line once, in order, at its place, also the lines that
    // fall where two bands overlap.
    void emFaixas()
    {
        QStringList linhas;
        for (int i = 1; i <= 36; ++i)
            linhas.append(u"Linha %1 do texto comprido para ler"_qs.arg(i));
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(14);
        const double passo = 38; // points between lines: some land in every overlap
        QImage img(1200, int((passo * linhas.size() + 20) * 2), QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.scale(2, 2);
            p.setFont(f);
            for (int i = 0; i < linhas.size(); ++i)
                p.drawText(QPointF(20, 30 + i * passo), linhas[i]);
        }
        const QRectF r = regiao(img, 2, QPointF(0, 100));
        for (bool d : {false, true}) {
            const auto l = ler(img, r, d, {});
            QVERIFY(l);
            QStringList lidas;
            for (const LinhaLida& linha : l->linhas)
                lidas.append(linha.texto);
            QCOMPARE(lidas, linhas);
            for (int i = 0; i < linhas.size(); ++i)
                QVERIFY2(std::abs(l->linhas[i].caixa.bottom() - (100 + 30 + i * passo)) < 4,
                         qPrintable(QString::number(l->linhas[i].caixa.bottom())));
        }
    }

    void emBranco_data()
    {
        QTest::addColumn<QColor>("fundo");
        QTest::newRow("branco") << QColor(Qt::white);
        QTest::newRow("escuro") << QColor(31, 31, 31);
    }
    // A blank image (inverted and stretched when descrambling) is a reading with no lines, not nothing;
    // the pixel copy is of the image passed in, not of the recogniser's enlarged one.
    void emBranco()
    {
        QFETCH(QColor, fundo);
        QImage img(300, 80, QImage::Format_RGB32);
        img.fill(fundo);
        for (bool d : {false, true}) {
            const auto l = ler(img, QRectF(10, 20, 150, 40), d, u"x"_qs);
            QVERIFY(l);
            QVERIFY(l->linhas.isEmpty());
            QCOMPARE(l->descriptografar, d);
            QCOMPARE(l->r, QRectF(10, 20, 150, 40));
            QVERIFY(l->chave);
            QCOMPARE(l->px.w, 300);
            QCOMPARE(l->px.h, 80);
        }
    }

    void leDeVolta_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("tam");
        QTest::addColumn<double>("escala");
        QTest::addColumn<QColor>("cor");
        QTest::addColumn<QColor>("fundo");
        QTest::addColumn<bool>("descriptografar");
        const QString frase = u"Amanhã vou à padaria com João às 10h"_qs;
        QTest::newRow("2x") << frase << 14 << 2.0 << QColor(Qt::black) << QColor(Qt::white) << false;
        QTest::newRow("1x") << frase << 14 << 1.0 << QColor(Qt::black) << QColor(Qt::white) << false;
        QTest::newRow("2x volta") << frase << 14 << 2.0 << QColor(Qt::black) << QColor(Qt::white) << true;
        QTest::newRow("1x volta") << frase << 14 << 1.0 << QColor(Qt::black) << QColor(Qt::white) << true;
        QTest::newRow("escuro volta") << frase << 15 << 2.0 << QColor(Qt::white) << QColor(31, 31, 31) << true;
        QTest::newRow("cinza claro volta") << frase << 13 << 2.0 << QColor(120, 120, 120) << QColor(235, 235, 235) << true;
    }
    // A plain Portuguese line comes back as it was drawn, its box around the ink, each run's box inside the
    // line's and in order, and the runs covering every word.
    void leDeVolta()
    {
        QFETCH(QString, texto);
        QFETCH(int, tam);
        QFETCH(double, escala);
        QFETCH(QColor, cor);
        QFETCH(QColor, fundo);
        QFETCH(bool, descriptografar);
        const QImage img = desenhado({texto}, tam, escala, cor, fundo);
        const QRectF r = regiao(img, escala, QPointF(100, 50));
        const auto l = ler(img, r, descriptografar, {});
        QVERIFY(l);
        QCOMPARE(l->linhas.size(), 1);
        const LinhaLida& linha = l->linhas[0];
        // Without dictionaries the recogniser drops accents now and then; the letters and spaces must hold.
        QCOMPARE(descriptografar ? semAcentos(linha.texto) : linha.texto, descriptografar ? semAcentos(texto) : texto);
        // The text starts 20 points in and 15 down; the box is in view points of the region.
        QVERIFY2(std::abs(linha.caixa.left() - 120) < 2, qPrintable(QString::number(linha.caixa.left())));
        QVERIFY(linha.caixa.top() > 65 - 1 && linha.caixa.bottom() < 65 + 1.5 * tam);
        QVERIFY(dentro(r, linha.caixa));
        if (!descriptografar) {
            QVERIFY(linha.palavras.isEmpty());
            return;
        }
        QCOMPARE(linha.palavras.size(), 9); // 8 words, "10h" in two runs
        QCOMPARE(linha.palavras.last().grupo, texto.count(u' '));
        double antes = -1;
        for (const Palavra& p : linha.palavras) {
            QVERIFY(p.caixa);
            QVERIFY2(dentro(linha.caixa, *p.caixa), qPrintable(texto.mid(p.de, p.ate - p.de)));
            QVERIFY(p.caixa->left() >= antes);
            antes = p.caixa->right();
        }
    }

    // The same pixels told to be a region elsewhere, or smaller, give the same lines moved and scaled.
    void caixasNaRegiao()
    {
        const QImage img = desenhado({u"Reunião na sala 305"_qs}, 14, 2);
        const auto a = ler(img, regiao(img, 2), true, {});
        const auto b = ler(img, QRectF(QPointF(-30, 400), regiao(img, 4).size()), true, {});
        QVERIFY(a && b);
        QCOMPARE(a->linhas.size(), 1);
        QCOMPARE(b->linhas.size(), 1);
        QCOMPARE(b->linhas[0].texto, a->linhas[0].texto);
        const auto movida = [](const QRectF& c) {
            return QRectF(c.x() / 2 - 30, c.y() / 2 + 400, c.width() / 2, c.height() / 2);
        };
        QCOMPARE(b->linhas[0].caixa, movida(a->linhas[0].caixa));
        QCOMPARE(b->linhas[0].palavras.size(), a->linhas[0].palavras.size());
        for (qsizetype i = 0; i < a->linhas[0].palavras.size(); ++i)
            QCOMPARE(b->linhas[0].palavras[i].caixa.value_or(QRectF()), movida(a->linhas[0].palavras[i].caixa.value_or(QRectF())));
    }

    void linhasDeixadas_data()
    {
        QTest::addColumn<QStringList>("linhas");
        QTest::addColumn<double>("pxPorPt");
        QTest::addColumn<QStringList>("ficam");
        // 12-pixel text told to be at 4 pixels per point: under 4 points high.
        QTest::newRow("baixa demais") << QStringList{u"Bom dia a todos"_qs} << 4.0 << QStringList{};
        QTest::newRow("mesma altura em 1x") << QStringList{u"Bom dia a todos"_qs} << 1.0 << QStringList{u"Bom dia a todos"_qs};
        // Punctuation the recogniser does read, but no character of the table.
        for (const QString& t : {u"- - - - - - - - - -"_qs, u"......................"_qs, u"— — — — — —"_qs, u"-----------------"_qs})
        QTest::newRow(qPrintable(t)) << QStringList{u"Bom dia a todos"_qs, t} << 1.0
                                      << QStringList{u"Bom dia a todos"_qs};
    }
    void linhasDeixadas()
    {
        QFETCH(QStringList, linhas);
        QFETCH(double, pxPorPt);
        QFETCH(QStringList, ficam);
        const QImage img = desenhado(linhas, 12, 1);
        for (bool d : {false, true})
            for (const QString& senha : {QString(), u"casa nova 42"_qs}) {
                const auto l = ler(img, regiao(img, pxPorPt), d, senha);
                QVERIFY(l);
                QStringList lidas;
                for (const LinhaLida& linha : l->linhas) {
                    lidas.append(linha.texto);
                    QVERIFY(linha.caixa.height() >= 4 && linha.caixa.width() >= 2);
                }
                QVERIFY2(lidas == ficam, qPrintable(lidas.join(u" | ")));
            }
    }

    // Readings asked for at once from several threads, waited for or handed back, all come back whole.
    void variasThreads()
    {
        QList<QImage> imgs;
        for (const QString& t : {u"Pedido 77310 entregue"_qs, u"Código de acesso 4471"_qs, u"Até amanhã, Conceição!"_qs})
            imgs.append(desenhado({t}, 14, 2));
        QStringList sozinhas;
        for (const QImage& img : imgs)
            sozinhas.append(ler(img, regiao(img, 2), true, {})->linhas.value(0).texto);
        QList<QFuture<std::optional<Leitura>>> juntas;
        for (int volta = 0; volta < 3; ++volta)
            for (const QImage& img : imgs) {
                juntas.append(QtConcurrent::run([img] { return ler(img, regiao(img, 2), true, {}); }));
                juntas.append(lerDepois(img, regiao(img, 2), true, {}));
            }
        for (qsizetype i = 0; i < juntas.size(); ++i) {
            const auto l = juntas[i].result();
            QVERIFY(l);
            QCOMPARE(l->linhas.value(0).texto, sozinhas[(i / 2) % imgs.size()]);
        }
    }
};

QTEST_MAIN(TstLer)
#include "tst_ler.moc"
