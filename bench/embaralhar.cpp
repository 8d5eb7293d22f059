// Text scrambler costs, run by hand (never by ctest): the password derivation, keyed scrambling of a long
// line, sampling a large background box, building the segments of a full reading and painting them.
#include "bench/fundo.h"
#include "scrambler/Embaralhar.h"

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
};

QTEST_MAIN(BenchEmbaralhar)
#include "embaralhar.moc"
