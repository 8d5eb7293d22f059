// Text scrambler costs, run by hand (never by ctest): the password derivation, keyed scrambling of a long
// line, sampling a large background box, building the segments of a full reading and painting them, and a
// whole scramble of a region of text as the editor's tool does it (read, segments, paint).
#include "bench/fundo.h"
#include "scrambler/Embaralhar.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QtTest>

class BenchEmbaralhar : public QObject {
    Q_OBJECT
    QImage foto;
    Embaralhar::Leitura leitura;

private slots:
    void initTestCase()
    {
        foto = fotoDeBench();
        leitura.r = QRectF(0, 0, 1440, 900);
        leitura.px = *Embaralhar::Pixels::de(foto);
        for (int i = 0; i < 40; ++i)
            leitura.linhas.append({QStringLiteral("Linha %1: texto de exemplo para conferir o embaralhador 0123456789").arg(i),
                                   QRectF(20, 20 + i * 22, 1200, 18), {}});
    }
    void derivarChave()
    {
        QBENCHMARK { Embaralhar::Chave::criar(QStringLiteral("casa nova 42")); }
    }
    void aplicarLinhaLonga()
    {
        const QString linha = QString(200, u'a');
        QBENCHMARK
        {
            auto c = Embaralhar::Chave::criar(QStringLiteral("x"));
            c->aplicar(linha, false);
        }
    }
    void coresTelaInteira()
    {
        QBENCHMARK { leitura.px.cores(QRectF(0, 0, 1, 1), 12); }
    }
    void montarQuarentaLinhas()
    {
        QBENCHMARK { Embaralhar::montar(leitura); }
    }
    void desenharQuarentaLinhas()
    {
        const auto linhas = Embaralhar::montar(leitura);
        QImage alvo(2880, 1800, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&alvo);
        p.scale(2, 2);
        QBENCHMARK { Embaralhar::desenhar(p, leitura.r, linhas, true); }
    }

    // A 600 x 100-point region of four lines of text at 2 pixels per point, scrambled and then descrambled:
    // the median of 11 runs after one that makes the recogniser's engines. Goal: under 0.3 s to scramble.
    void regiaoDeTexto_data()
    {
        QTest::addColumn<bool>("descriptografar");
        QTest::newRow("embaralhar") << false;
        QTest::newRow("descriptografar") << true;
    }
    void regiaoDeTexto()
    {
        QFETCH(bool, descriptografar);
        const QRectF r(0, 0, 600, 100);
        QImage img(1200, 200, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.scale(2, 2);
            QFont f(QStringLiteral("DejaVu Sans"));
            f.setPixelSize(14);
            p.setFont(f);
            const QStringList linhas{
                QStringLiteral("Bom dia! A reunião foi marcada para quinta, 9 de maio, às 10h na sala 305."),
                QStringLiteral("CPF 123.456.789-09, telefone (11) 3456-7890, e-mail joana.souza@exemplo.com.br"),
                QStringLiteral("Pedido 77310 entregue para Fernanda Gonçalves; total de R$ 1.249,90 no cartão."),
                QStringLiteral("Rede Padaria Pão Quente, senha: trigo2024. Até amanhã, Conceição!"),
            };
            for (int i = 0; i < linhas.size(); ++i)
                p.drawText(QPointF(10, 20 + i * 22), linhas[i]);
        }
        const auto passo = [&r](QImage& alvo, bool volta) {
            const auto l = Embaralhar::ler(alvo, r, volta, {});
            const auto s = l ? Embaralhar::montar(*l) : QList<Embaralhar::Linha>();
            QPainter p(&alvo);
            p.scale(2, 2);
            Embaralhar::desenhar(p, r, s, !volta);
            return s.size();
        };
        QImage alvo = img;
        if (descriptografar)
            passo(img, false); // the scrambled region is what gets read back
        QList<qint64> ms;
        for (int i = 0; i < 12; ++i) {
            alvo = img.copy();
            QElapsedTimer t;
            t.start();
            const auto n = passo(alvo, descriptografar);
            if (i > 0)
                ms.append(t.elapsed());
            QVERIFY(n > 0);
        }
        std::sort(ms.begin(), ms.end());
        qInfo("%s: mediana %lld ms, de %lld a %lld ms", QTest::currentDataTag(), ms[ms.size() / 2], ms.first(), ms.last());
    }
};

QTEST_MAIN(BenchEmbaralhar)
#include "embaralhar.moc"
