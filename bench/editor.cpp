// Editor benchmark: on a 2880×1800 photo at scale 2 with 300 committed marks (strokes, arrows, rectangles,
// blocks), a pen drag of 500 points; the time of each mouse-move event including the repaint it causes,
// and the time of resultado() for the whole screen. Runs offscreen on its own 1440×900 screen at ratio 2
// unless QT_QPA_PLATFORM is set.
#include "editor/Captura.h"
#include "editor/vista/Vista.h"
#include "scenarios/Dirigir.h"
#include "scenarios/Testes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// Counts the paint events of the object it is installed on and sums their areas. The filter
// returns false, so the events still reach the view and it paints as usual.
class Pinturas : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++vezes;
            // The area is that of the rectangle around the whole dirty region, in logical pixels:
            // two small spots far apart count as all the space between them.
            area += static_cast<QPaintEvent*>(e)->region().boundingRect().width()
                    * qint64(static_cast<QPaintEvent*>(e)->region().boundingRect().height());
        }
        return false;
    }
    int vezes = 0;
    qint64 area = 0;
};

// Nearest-rank percentile: 500 values at p = 0.99 give ceil(495) - 1 = 494, the 495th smallest; 5
// values at 0.5 give index 2, the middle one. The list must not be empty. It comes by value, so
// sorting leaves the caller's order alone.
double percentil(QList<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const qsizetype i = std::clamp<qsizetype>(qsizetype(std::ceil(p * v.size())) - 1, 0, v.size() - 1);
    return v[i];
}
} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, whose constructor picks the platform plugin from this
    // variable.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const QString tela = QDir::temp().filePath(QStringLiteral("retratito-bench-editor.json"));
        QFile f(tela);
        if (f.open(QIODevice::WriteOnly))
            f.write(R"({"screens":[{"name":"S0","x":0,"y":0,"width":1440,"height":900,)"
                    R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":2}]})");
        // Closing flushes the text to disk before the plugin reads it.
        f.close();
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + tela).toUtf8());
    }
    QApplication app(argc, argv);
    QScreen* tela = QGuiApplication::primaryScreen();
    const qreal s = tela->devicePixelRatio();
    const QSize px = (QSizeF(tela->geometry().size()) * s).toSize();
    Ajustes aj;
    CapturaControlador sessao({FotoTela{tela, Testes::imagemDeTeste(px.width(), px.height()), s}}, aj, {});
    VistaCaptura* v = sessao.vistas[0];
    JanelaCaptura* janela = sessao.janelas[0];
    janela->show();
    // Lets the window finish showing before any input is sent to it.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    Dirigir d(v);
    d.arrastar({QPointF(300, 300)}); // a click: the whole screen
    const QRectF sel = v->sel();

    // 300 marks: 75 each of strokes, arrows (40 to 400 points long), rectangles and blocks, spread over
    // the screen.
    QRandomGenerator aleatorio(2024);
    // The generator's seed is fixed, so repeated runs of one build measure the same marks.
    auto ponto = [&] { return QPointF(aleatorio.bounded(1440), aleatorio.bounded(900)); };
    // The far end may fall outside the screen; only the start is kept within it.
    auto seta = [&] {
        const QPointF a = ponto();
        const double angulo = aleatorio.bounded(2 * M_PI), tamanho = 40 + aleatorio.bounded(360.0);
        return Marcas::Linha{a, a + tamanho * QPointF(std::cos(angulo), std::sin(angulo)), aj.cor, 4, true};
    };
    const std::optional<QImage> base = v->contexto(sel, false);
    // Worked out once for the whole selection and shared by the 75 block marks.
    const std::optional<BlocosBorrar> blocos = Borrar::blocos(*base, s, sel);
    for (int i = 0; i < 75; ++i) {
        // A random walk of 20 points, each step moving at most 20 points on either axis.
        QList<QPointF> tracado{ponto()};
        for (int k = 1; k < 20; ++k)
            tracado.append(tracado.last() + QPointF(aleatorio.bounded(-20, 21), aleatorio.bounded(-20, 21)));
        v->adicionar({Marcas::Traco{tracado, aj.cor, 4, i % 5 == 0}, sel});
        v->adicionar({seta(), sel});
        const QPointF a = ponto();
        v->adicionar({Marcas::Retangulo{QRectF(a, QSizeF(aleatorio.bounded(20, 200), aleatorio.bounded(20, 120))),
                                        aj.cor, 4, i % 3 == 0},
                      sel});
        const QPointF b = ponto();
        v->adicionar({Marcas::Mosaico{QRectF(b, QSizeF(120, 40)), blocos->onde, blocos->img}, sel});
    }
    // Handles what adding the marks queued before the counter is installed, so those repaints are
    // not counted.
    QApplication::processEvents();

    Pinturas pinturas;
    v->installEventFilter(&pinturas);
    v->escolher(Ferramenta::caneta, false);
    QList<QPointF> caminho;
    // x runs from 100 to 1347.5 and y between 150 and 750, so the drag stays within the 1440×900
    // screen.
    for (int i = 0; i < 500; ++i)
        caminho.append(QPointF(100 + 2.5 * i, 450 + 300 * std::sin(i / 30.0)));
    QList<double> tempos;
    QElapsedTimer relogio;
    d.pressionar(caminho.first());
    // The press has its own repaint; delivering it here keeps it out of the first sample.
    QApplication::sendPostedEvents();
    for (const QPointF& p : std::as_const(caminho)) {
        relogio.start();
        d.mover(p);
        QApplication::sendPostedEvents(); // the repaint the event asked for
        tempos.append(relogio.nsecsElapsed() / 1e6);
    }
    d.soltar(caminho.last());

    QList<double> resultados;
    for (int i = 0; i < 5; ++i) {
        relogio.start();
        const std::optional<QImage> r = v->resultado();
        // Read before r is destroyed, so freeing the image is not timed.
        resultados.append(relogio.nsecsElapsed() / 1e6);
        if (!r)
            return 1;
    }
    std::printf("marcas %lld, eventos %lld, pinturas %d (média %.0f px² lógicos)\n", qlonglong(v->marcas.size()),
                qlonglong(tempos.size()), pinturas.vezes, pinturas.vezes ? double(pinturas.area) / pinturas.vezes : 0.0);
    std::printf("mediana %.3f ms\n", percentil(tempos, 0.5));
    std::printf("p99 %.3f ms\n", percentil(tempos, 0.99));
    std::printf("resultado da tela inteira (%dx%d): mediana %.1f ms\n", px.width(), px.height(),
                percentil(resultados, 0.5));
    return 0;
}
