// The pinned-print scenario: an editor over a synthetic photo of the main screen, an area with a
// rectangle and a text, pinned with Ctrl+F, then the pinned print checked step by step.
#include "nucleo/Ajustes.h"
#include "nucleo/Tela.h"
#include "editor/Fixada.h"
#include "platform/ListaJanelas.h"
#include "scenarios/Dirigir.h"
#include "scenarios/Testes.h"

#include <QCoroTimer>
#include <QGuiApplication>
#include <QScreen>
#include <chrono>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace Testes {
namespace {
const QSizeF tamanhoDaArea(200, 140);

struct Pino {
    QPointer<Fixada> fixada;
    bool fechou = false;
};

bool iguais(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b)
{
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

// A real screenshot of the print and its toolbar with 24 points of the screen around them, written to
// `caminho`: nothing when written, else why not.
QCoro::Task<std::optional<QString>> fotografarFixada(QString caminho, QPointer<Fixada> f)
{
    // The arrow just drawn must reach the screen before the grab.
    if (f) {
        f->janela->repaint();
        f->painel->repaint();
    }
    QGuiApplication::sync();
    QList<FotoTela> fotos;
    try {
        fotos = co_await Tela::capturar();
    } catch (const std::exception& e) {
        co_return QStringLiteral("sem foto (") + QString::fromUtf8(e.what()) + u')';
    }
    if (!f)
        co_return QStringLiteral("a print fixada sumiu antes da foto");
    if (fotos.isEmpty() || !fotos.first().tela)
        co_return QStringLiteral("sem foto");
    const FotoTela& foto = fotos.first();
    const QRectF regiao = QRectF(f->janela->geometry()).united(QRectF(f->painel->geometry())).adjusted(-24, -24, 24, 24);
    const QRectF quadro = foto.tela->geometry();
    const qreal s = foto.escala;
    const QRectF px((regiao.left() - quadro.left()) * s, (regiao.top() - quadro.top()) * s, regiao.width() * s,
                    regiao.height() * s);
    const std::optional<QImage> recorte = Imagem::copiaDe(foto.imagem, px);
    if (!recorte)
        co_return QStringLiteral("a print fixada está fora da tela");
    const std::optional<QByteArray> png = Imagem::dados(*recorte, Imagem::Tipo::png);
    if (!png)
        co_return QStringLiteral("não deu para codificar a imagem");
    co_return gravarArquivo(caminho, *png);
}
} // namespace

QCoro::Task<int> fixar()
{
    QScreen* tela = QGuiApplication::primaryScreen();
    if (!tela)
        co_return 1;
    const qreal escala = tela->devicePixelRatio();
    const QImage imagem = imagemDeTeste(int(tela->geometry().width() * escala), int(tela->geometry().height() * escala));
    if (imagem.isNull())
        co_return 1;

    // The views keep a reference to the settings until the process ends.
    auto* aj = new Ajustes();
    auto* controlador = new CapturaControlador({FotoTela{tela, imagem, escala}}, *aj,
                                               [](Acao, std::optional<QImage>, std::optional<QString>) {});
    auto pino = std::make_shared<Pino>();
    controlador->aoFixar = [pino](VistaCaptura* v, QRectF area) {
        auto* f = new Fixada(v, area, [](Acao, QImage, std::optional<QString>) {},
                             [pino](Fixada*) { pino->fechou = true; });
        pino->fixada = f;
        f->janela->show();
        f->janela->raise();
        f->ativar();
    };
    QPointer<VistaCaptura> vista = controlador->vistas.value(0);
    if (!vista || !vista->parentWidget())
        co_return 1;
    const Dirigir d(vista);
    Conferencia c;

    // Editing before the pin.
    d.arrastar({{300, 200}, {400, 260}, {500, 340}});
    vista->escolher(Ferramenta::retangulo, false);
    d.arrastar({{320, 220}, {420, 300}});
    vista->escolher(Ferramenta::texto, false);
    d.pressionar({330, 305});
    vista->testeTexto(QStringLiteral("Fixada"));
    // What the user sees is painted before Ctrl+F: do it here too, off screen. FreeType gives a font's
    // outlines a fraction of a pixel apart before and after its first paint on a window, which would
    // make the same label render differently before and after the pin.
    vista->window()->grab();
    const std::optional<QByteArray> referencia = d.foto();
    d.enviar(*d.tecla(3, QStringLiteral("f"), true));
    co_await QCoro::sleepFor(700ms);

    // The pin.
    const QPointer<Fixada> f = pino->fixada;
    if (!f || !vista || !vista->parentWidget()) {
        linha(QStringLiteral("FALHA Ctrl+F vira print fixada"));
        co_return 1;
    }
    QWidget* const janela = vista->window();
    c.conferir(QStringLiteral("Ctrl+F vira print fixada, com a mesma tela de edição"),
               vista->modoFixada && janela == f->janela && vista->bounds() == vista->sel());
    c.conferir(QStringLiteral("a print fixada tem a mesma imagem (retângulo e texto continuam)"),
               referencia && iguais(referencia, d.foto()));

    const QList<ListaJanelas::Janela> minhas = ListaJanelas::minhas();
    bool flutua = false, noTamanho = false;
    QStringList descricoes;
    for (const auto& j : minhas) {
        noTamanho = noTamanho || j.tam == tamanhoDaArea;
        flutua = flutua || (j.tam == tamanhoDaArea && j.camada == ListaJanelas::camadaFlutuante);
        descricoes.append(QStringLiteral("\"camada %1 %2x%3\"").arg(j.camada).arg(qint64(j.tam.width())).arg(qint64(j.tam.height())));
    }
    c.conferir(QStringLiteral("ela fica na tela, por cima das janelas, no tamanho da área"), flutua);
    if (!noTamanho)
        linha(QStringLiteral("      janelas deste teste na tela: [") + descricoes.join(QStringLiteral(", ")) + u']');
    // The window manager places the strip in its own time: a busy machine can take longer than the wait above.
    const auto barraEmbaixo = [&] {
        return f && f->barraVisivel && f->painel->isVisible()
               && QRectF(f->painel->geometry()).top() >= QRectF(janela->geometry()).bottom();
    };
    for (int i = 0; i < 50 && !barraEmbaixo(); ++i)
        co_await QCoro::sleepFor(100ms);
    c.conferir(QStringLiteral("a barra de ferramentas aparece embaixo dela"), barraEmbaixo());

    // Drawing and undo on the pinned print.
    vista->escolher(Ferramenta::seta, false);
    d.arrastar({{310, 330}, {400, 260}, {480, 210}});
    const std::optional<QByteArray> comSeta = d.foto();
    c.conferir(QStringLiteral("dá para desenhar na print fixada (seta)"), comSeta && !iguais(comSeta, referencia));
    // An empty folder name would put the picture at the root of the file system.
    bool semFoto = false;
    if (const QString pasta = qEnvironmentVariable("RETRATITO_FOTO"); !pasta.isEmpty()) {
        const QString caminho = pasta + QStringLiteral("/fixada.png");
        if (const std::optional<QString> erro = co_await fotografarFixada(caminho, f)) {
            linha(QStringLiteral("FALHOU: ") + caminho + QStringLiteral(": ") + *erro);
            semFoto = true;
        }
    }
    if (!f || !vista) {
        linha(QStringLiteral("FALHA a print fixada sumiu"));
        co_return 1;
    }
    d.enviar(*d.tecla(6, QStringLiteral("z"), true));
    c.conferir(QStringLiteral("Ctrl+Z na print fixada desfaz"), iguais(d.foto(), referencia));

    vista->escolher(Ferramenta::recortar, false);
    d.arrastar({{330, 215}, {400, 280}});
    d.arrastar({{365, 250}, {420, 280}, {450, 300}});
    c.conferir(QStringLiteral("dá para recortar e mover um pedaço na print fixada"),
               vista->recorteSel && vista->recorteSel->img && !iguais(d.foto(), referencia));
    d.enviar(*d.tecla(6, QStringLiteral("z"), true));
    c.conferir(QStringLiteral("desfazer devolve o pedaço"), iguais(d.foto(), referencia));

    // Zoom, and back to 100 % as the print's command does it.
    f->escalar(2.0);
    c.conferir(QStringLiteral("Ctrl + rolagem aumenta a print na tela sem mudar a imagem"),
               std::abs(janela->geometry().width() - 400) < 1 && vista->bounds() == vista->sel()
                   && iguais(d.foto(), referencia));
    const QPointF centro = QRectF(f->janela->geometry()).center();
    f->janela->setGeometry(QRect(QPoint(int(std::round(centro.x() - f->original.width() / 2)),
                                        int(std::round(centro.y() - f->original.height() / 2))),
                                 f->original.toSize()));
    f->janela->update();
    if (f->barraVisivel)
        f->posicionarBarra();
    c.conferir(QStringLiteral("tamanho original volta"), std::abs(janela->geometry().width() - 200) < 1);

    // Leaving editing and closing.
    d.enviar(*d.tecla(53, QString(), false));
    d.enviar(*d.tecla(53, QString(), false));
    c.conferir(QStringLiteral("Esc esconde a barra e não fecha a print"),
               !f->barraVisivel && !Fixada::ativa && janela->isVisible() && !pino->fechou);
    f->agir(Acao::cancelar);
    co_await QCoro::sleepFor(300ms);
    bool aindaNaTela = false;
    for (const auto& j : ListaJanelas::minhas())
        aindaNaTela = aindaNaTela || j.tam == tamanhoDaArea;
    c.conferir(QStringLiteral("Fechar tira a print e a barra da tela"),
               pino->fechou && !aindaNaTela && f && !f->painel->isVisible());

    c.fechar();
    co_return c.falhas > 0 || semFoto ? 1 : 0;
}
} // namespace Testes
