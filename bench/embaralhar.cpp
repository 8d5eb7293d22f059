// Text scrambler costs, run by hand (never by ctest): the password derivation, keyed scrambling of a long
// line, sampling a large background box, building the segments of a full reading and painting them, and a
// whole scramble of a region of text as the editor's tool does it (read, segments, paint), and the large, tall
// and wide regions, each in a process of its own so that its peak resident memory is its own.
#include "bench/fundo.h"
#include "scrambler/Embaralhar.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QtTest>

namespace {
// Peak resident memory of this process so far, in MB.
double picoMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

// A `w` x `h`-point region at `escala` pixels per point filled with lines of `tam`-pixel text, as a page of a
// document or a chat on screen, `passo` points from one line to the next (0: the font's own spacing plus 4),
// baselines from `primeira` plus the ascent down to `fundo` points above the bottom.
QImage pagina(int w, int h, double escala, int tam = 14, double passo = 0, double primeira = 20,
              double fundo = 10)
{
    QImage img(int(w * escala), int(h * escala), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.scale(escala, escala);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(tam);
    p.setFont(f);
    const QFontMetricsF fm(f);
    if (passo <= 0)
        passo = fm.lineSpacing() + 4;
    const QStringList frases{
        QStringLiteral("Bom dia! A reunião foi marcada para quinta, 9 de maio, às 10h na sala 305."),
        QStringLiteral("CPF 123.456.789-09, telefone (11) 3456-7890, e-mail joana.souza@exemplo.com.br"),
        QStringLiteral("Pedido 77310 entregue para Fernanda Gonçalves; total de R$ 1.249,90 no cartão."),
        QStringLiteral("Rede Padaria Pão Quente, senha: trigo2024. Até amanhã, Conceição!"),
    };
    int k = 0;
    for (double y = primeira + fm.ascent(); y < h - fundo; y += passo) {
        QString linha;
        while (fm.horizontalAdvance(linha) < w - 60)
            linha += frases[k++ % frases.size()] + u' ';
        p.drawText(QPointF(10, y), linha);
    }
    return img;
}

// One large region scrambled as the editor does, in this process; prints its figures.
int casoGrande(const QByteArray& nome)
{
    int w = 0, h = 0, tam = 14;
    double escala = 1, passo = 0, primeira = 20, fundo = 10;
    if (nome == "pagina")
        w = 2560, h = 1440;
    else if (nome == "8192")
        w = h = 8192;
    else if (nome == "alto") // 75 lines of 60-pixel text: many taller than the usual overlap of two bands
        w = 2560, h = 6000, tam = 60, passo = 80, primeira = 0, fundo = 4;
    else if (nome.startsWith("faixa")) // one line of 12-pixel text across a strip 16 points high
        w = nome.mid(5).toInt(), h = 16, tam = 12, primeira = 0, fundo = 4;
    if (w <= 0)
        return 2;
    QImage img = pagina(w, h, escala, tam, passo, primeira, fundo);
    const QRectF r(0, 0, w, h);
    QElapsedTimer t;
    t.start();
    const auto l = Embaralhar::ler(img, r, false, {});
    const qint64 leitura = t.elapsed();
    const auto s = l ? Embaralhar::montar(*l) : QList<Embaralhar::Linha>();
    {
        QPainter p(&img);
        p.scale(escala, escala);
        Embaralhar::desenhar(p, r, s, true);
    }
    std::printf("%s: %dx%d pt a %gx: %s, %lld linhas lidas, leitura %lld ms, tudo %lld ms, pico %.0f MB\n", nome.constData(),
                w, h, escala, l ? "leitura" : "nada", l ? qint64(l->linhas.size()) : 0LL, leitura, t.elapsed(), picoMb());
    return 0;
}
} // namespace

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

    // A 2560 x 1440-point page of text at scale 1 (goal: under 4 s, under 400 MB), an 8192 x 8192-point region
    // (goal: a reading or nothing, under 1 GB), 75 lines of 60-pixel text on 2560 x 6000 points (goal: 75 lines
    // read) and one line of 12-pixel text across strips 16 points high (goal: the 8192-point strip in at most 5x
    // the 2048-point strip's time), each scrambled in a fresh process.
    void regiaoGrande_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::newRow("pagina") << QStringLiteral("pagina");
        QTest::newRow("8192") << QStringLiteral("8192");
        QTest::newRow("alto") << QStringLiteral("alto");
        for (const char* w : {"2048", "8192", "16384"})
            QTest::newRow(w) << QStringLiteral("faixa") + QLatin1String(w);
    }
    void regiaoGrande()
    {
        QFETCH(QString, caso);
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--caso"), caso});
        QVERIFY(p.waitForFinished(-1));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--caso") == 0) {
        QGuiApplication app(argc, argv);
        return casoGrande(argv[2]);
    }
    QGuiApplication app(argc, argv);
    BenchEmbaralhar b;
    return QTest::qExec(&b, argc, argv);
}
#include "embaralhar.moc"
