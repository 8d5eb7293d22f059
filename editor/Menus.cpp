#include "editor/Menus.h"

#include "kit/Tema.h"
#include "kit/UI.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QIconEngine>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QWidgetAction>

namespace {

// An icon painted by a closure at whatever size and pixel ratio the menu asks for, so previews stay crisp.
// The drawing's own size (`tamanho`) is fitted into the requested square, centred.
class Desenho : public QIconEngine {
public:
    Desenho(QSizeF tamanho, std::function<void(QPainter&, QRectF)> f) : tamanho(tamanho), f(std::move(f)) {}

    void paint(QPainter* p, const QRect& r, QIcon::Mode, QIcon::State) override
    {
        const qreal e = std::min(r.width() / tamanho.width(), r.height() / tamanho.height());
        p->save();
        p->setRenderHint(QPainter::Antialiasing, true);
        p->translate(r.x() + (r.width() - tamanho.width() * e) / 2, r.y() + (r.height() - tamanho.height() * e) / 2);
        p->scale(e, e);
        f(*p, QRectF(QPointF(), tamanho));
        p->restore();
    }
    QPixmap pixmap(const QSize& s, QIcon::Mode m, QIcon::State st) override { return scaledPixmap(s, m, st, 1); }
    QPixmap scaledPixmap(const QSize& s, QIcon::Mode m, QIcon::State st, qreal escala) override
    {
        QPixmap px((QSizeF(s) * escala).toSize());
        px.setDevicePixelRatio(escala);
        px.fill(Qt::transparent);
        QPainter p(&px);
        paint(&p, QRect(QPoint(), s), m, st);
        return px;
    }
    QSize actualSize(const QSize& s, QIcon::Mode, QIcon::State) override { return s; }
    QIconEngine* clone() const override { return new Desenho(tamanho, f); }

private:
    QSizeF tamanho;
    std::function<void(QPainter&, QRectF)> f;
};

QIcon imagem(qreal largura, qreal altura, std::function<void(QPainter&, QRectF)> f)
{
    return QIcon(new Desenho(QSizeF(largura, altura), std::move(f)));
}

// The dark look, with room for the previews in the icon column.
class EstiloMenu : public QProxyStyle {
public:
    explicit EstiloMenu(int icone) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), icone(icone) {}
    int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override
    {
        if (m == PM_SmallIconSize && icone > 0)
            return icone;
        return QProxyStyle::pixelMetric(m, o, w);
    }
    // Fusion's separator vanishes on the dark menu: a faint light line instead.
    void drawControl(ControlElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override
    {
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(o);
            e == CE_MenuItem && item && item->menuItemType == QStyleOptionMenuItem::Separator) {
            const QRect r = item->rect;
            p->fillRect(QRect(r.left() + 6, r.center().y(), r.width() - 12, 1), QColor(255, 255, 255, 56));
            return;
        }
        QProxyStyle::drawControl(e, o, p, w);
    }

private:
    int icone;
};

std::unique_ptr<QMenu> novoMenu(int icone = 0)
{
    // One style per icon size, shared by every menu. The application owns them: they outlive every menu
    // and go with it, so nothing is left behind at exit.
    static QMap<int, QPointer<QStyle>> estilos;
    QPointer<QStyle>& estilo = estilos[icone];
    if (!estilo) {
        estilo = new EstiloMenu(icone);
        estilo->setParent(QCoreApplication::instance());
    }
    auto menu = std::make_unique<QMenu>();
    menu->setStyle(estilo);
    menu->setPalette(Tema::escuro());
    return menu;
}

void abrir(QMenu& menu, QWidget* botao)
{
    const QPoint onde = Menus::posicao(menu, botao);
    if (const auto& olhar = Menus::interceptar()) {
        olhar(menu, onde);
        return;
    }
    const UI::LacoProprio laco;
    menu.exec(onde);
}

QFont fonteDoSistema(qreal pixels, bool negrito)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(int(pixels));
    f.setBold(negrito);
    return f;
}

QIcon amostra(const std::optional<QColor>& cor)
{
    return imagem(56, 36, [cor](QPainter& p, QRectF r) {
        const QRectF q((r.width() - 22) / 2, (r.height() - 22) / 2, 22, 22);
        if (cor) {
            p.fillRect(q, *cor);
        } else {
            for (int l = 0; l < 4; ++l)
                for (int c = 0; c < 4; ++c) {
                    const int nivel = int(std::lround(((l + c) % 2 == 0 ? 0.78 : 0.43) * 255));
                    p.fillRect(QRectF(q.x() + 5.5 * c, q.y() + 5.5 * l, 5.5, 5.5), QColor(nivel, nivel, nivel));
                }
        }
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(q);
    });
}

} // namespace

// ---------------------------------------------------------------- menus

std::optional<Menus::NoMouse>& Menus::noMouse()
{
    static std::optional<NoMouse> valor;
    return valor;
}

Menus::Abertura& Menus::interceptar()
{
    static Abertura valor;
    return valor;
}

QPoint Menus::posicao(QMenu& menu, QWidget* botao)
{
    if (const auto& m = noMouse(); m && m->vista)
        return m->vista->mapToGlobal(m->ponto).toPoint();
    if (!botao)
        return QCursor::pos();
    return botao->mapToGlobal(QPoint(0, -4 - menu.sizeHint().height()));
}

void Menus::espessura(QWidget* botao, const QList<qint64>& opcoes, qint64 atual, const QColor& cor, bool marcaTexto,
                      std::function<void(qint64)> escolher)
{
    auto menu = novoMenu(44);
    QColor tinta;
    if (marcaTexto) {
        tinta = Tema::amarelo;
        tinta.setAlpha(150);
    } else {
        // Black and very dark colours would vanish on the dark menu.
        tinta = clareza(cor) < 0.15 ? Tema::lilas : cor;
    }
    for (qint64 v : opcoes) {
        const QIcon previa = imagem(44, 22, [v, tinta, marcaTexto](QPainter& p, QRectF r) {
            QPen caneta(tinta, std::min<qreal>(v, r.height() - 2), Qt::SolidLine,
                        marcaTexto ? Qt::FlatCap : Qt::RoundCap, Qt::RoundJoin);
            p.setPen(caneta);
            p.drawLine(QPointF(6, r.height() / 2), QPointF(r.width() - 6, r.height() / 2));
        });
        menu->addAction(new ItemMenu(QStringLiteral("%1 px").arg(v), v == atual, previa,
                                     [escolher, v] { escolher(v); }, menu.get()));
    }
    abrir(*menu, botao);
}

void Menus::tamanhoFonte(QWidget* botao, const QList<qint64>& opcoes, qint64 atual,
                         const std::optional<QColor>& fundoAtual, std::function<void(qint64)> escolher,
                         std::function<void(std::optional<QColor>)> escolherFundo)
{
    auto menu = novoMenu(44);
    for (qint64 v : opcoes) {
        const QIcon previa = imagem(56, 36, [v](QPainter& p, QRectF r) {
            const QFont f = fonteDoSistema(std::min<qint64>(v, 26), true);
            const QFontMetricsF m(f);
            const QString aa = QStringLiteral("Aa");
            const QSizeF t(m.horizontalAdvance(aa), m.height());
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(QRectF((r.width() - t.width()) / 2, (r.height() - t.height()) / 2, t.width(), t.height()),
                       Qt::AlignLeft | Qt::AlignTop, aa);
        });
        menu->addAction(new ItemMenu(QString::number(v), v == atual, previa, [escolher, v] { escolher(v); }, menu.get()));
    }
    menu->addSeparator();
    menu->addAction(new ItemMenu(QStringLiteral("Fundo transparente"), !fundoAtual, amostra(std::nullopt),
                                 [escolherFundo] { escolherFundo(std::nullopt); }, menu.get()));
    bool comCor = false;
    menu->addAction(new ItemMenu(QStringLiteral("Fundo com cor…"), fundoAtual.has_value(),
                                 amostra(fundoAtual.value_or(Qt::white)), [&comCor] { comCor = true; }, menu.get()));
    abrir(*menu, botao);
    menu.reset();
    // The palette opens as a second menu at the same place once the first has gone.
    if (comCor)
        cores(botao, fundoAtual.value_or(Qt::white), [escolherFundo](QColor c) { escolherFundo(c); });
}

void Menus::cores(QWidget* botao, const QColor& atual, std::function<void(QColor)> escolher)
{
    auto menu = novoMenu();
    auto* item = new QWidgetAction(menu.get());
    auto* paleta = new PaletaView(atual);
    item->setDefaultWidget(paleta);
    menu->addAction(item);
    QPointer<PaletaView> vista(paleta);
    abrir(*menu, botao);
    if (!vista)
        return;
    const std::optional<QColor> escolhida = vista->escolhida;
    const bool mais = vista->maisCores;
    menu.reset();
    if (escolhida)
        escolher(*escolhida);
    else if (mais)
        maisCores(atual, botao ? botao->window() : nullptr, escolher);
}

namespace {
QPointer<QColorDialog>& painel()
{
    static QPointer<QColorDialog> valor;
    return valor;
}
} // namespace

QColorDialog* Menus::painelDeCores()
{
    return painel();
}

void Menus::maisCores(const QColor& atual, QWidget* janela, std::function<void(QColor)> escolher)
{
    QPointer<QColorDialog>& d = painel();
    if (d && d->parentWidget() != janela) {
        d->hide();
        d->deleteLater();
        d = nullptr;
    }
    if (!d) {
        d = new QColorDialog(janela);
        d->setWindowTitle(QStringLiteral("Cores"));
        Tema::aplicarEscuro(d);
        QObject::connect(d, &QColorDialog::currentColorChanged, &AlvoCores::unico(), &AlvoCores::mudou);
    }
    // Setting the colour reports it: no caller may hear that one.
    AlvoCores::unico().escolher = nullptr;
    d->setOption(QColorDialog::ShowAlphaChannel, false);
    d->setOption(QColorDialog::NoButtons, true);
    d->setCurrentColor(atual);
    AlvoCores::unico().escolher = std::move(escolher);
    d->show();
    d->raise();
    d->activateWindow();
}

void Menus::fecharPainelDeCores()
{
    AlvoCores::unico().escolher = nullptr;
    if (QColorDialog* d = painel())
        d->close();
}

void Menus::comandos(QWidget* botao, const QList<std::optional<Comando>>& lista, const QList<Marcavel>& marcados)
{
    auto menu = novoMenu();
    for (const Marcavel& m : marcados)
        menu->addAction(new ItemMenu(m.titulo, m.marcado, QIcon(), m.acao, menu.get()));
    if (!marcados.isEmpty())
        menu->addSeparator();
    for (const auto& c : lista) {
        if (!c) {
            menu->addSeparator();
            continue;
        }
        auto* item = new ItemMenu(c->titulo, false, QIcon(), c->acao, menu.get());
        item->setEnabled(c->ligado);
        menu->addAction(item);
    }
    abrir(*menu, botao);
}

// ---------------------------------------------------------------- palette

PaletaView::PaletaView(std::optional<QColor> atual_, QWidget* pai) : QWidget(pai), atual(std::move(atual_))
{
    setFixedSize(129, 160);
    setMouseTracking(true);
}

QRectF PaletaView::retangulo(int i)
{
    if (i == 16)
        return QRectF(5, 129, 129 - 10, 26);
    return QRectF(5 + 31 * (i % 4), 5 + 31 * (i / 4), 26, 26);
}

int PaletaView::indice(const QPointF& p)
{
    for (int i = 0; i <= 16; ++i) {
        const QRectF r = retangulo(i);
        // Minimum edges inside, maximum edges outside.
        if (p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom())
            return i;
    }
    return -1;
}

void PaletaView::mouseMoveEvent(QMouseEvent* e)
{
    const int i = indice(e->position());
    if (i != sobre) {
        sobre = i;
        update();
    }
}

void PaletaView::leaveEvent(QEvent*)
{
    sobre = -1;
    update();
}

void PaletaView::mousePressEvent(QMouseEvent* e)
{
    e->accept();
}

void PaletaView::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    const int i = indice(e->position());
    if (i < 0)
        return;
    if (i == 16)
        maisCores = true;
    else
        escolhida = Menus::paleta()[size_t(i)];
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* menu = qobject_cast<QMenu*>(w)) {
            menu->close();
            break;
        }
}

void PaletaView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath fundo;
    fundo.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(fundo, Tema::noite);
    const QString atualHex = atual ? hex(*atual) : QString();
    for (int i = 0; i < 16; ++i) {
        const QColor cor = Menus::paleta()[size_t(i)];
        const QRectF r = retangulo(i);
        QPainterPath cela;
        cela.addRoundedRect(r, 4, 4);
        p.fillPath(cela, cor);
        QPainterPath borda;
        borda.addRoundedRect(r.adjusted(1, 1, -1, -1), 3, 3);
        if (atual && hex(cor) == atualHex) {
            p.strokePath(borda, QPen(Qt::white, 3));
        } else if (i == sobre) {
            p.strokePath(borda, QPen(Qt::white, 1));
        } else {
            QColor c(Qt::white);
            c.setAlphaF(0.35);
            p.strokePath(borda, QPen(c, 1));
        }
    }
    const QRectF b = retangulo(16);
    QPainterPath botao;
    botao.addRoundedRect(b, 4, 4);
    p.fillPath(botao, sobre == 16 ? Tema::roxoFundo : Tema::sobre);
    const QFont f = fonteDoSistema(12, false);
    const QFontMetricsF m(f);
    const QString texto = QStringLiteral("Mais cores…");
    const QSizeF t(m.horizontalAdvance(texto), m.height());
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(b.center().x() - t.width() / 2, b.center().y() - t.height() / 2, t.width(), t.height()),
               Qt::AlignLeft | Qt::AlignTop, texto);
}

// ---------------------------------------------------------------- colour dialog target

AlvoCores& AlvoCores::unico()
{
    static AlvoCores* alvo = new AlvoCores; // lives for the whole process
    return *alvo;
}

void AlvoCores::mudou(const QColor& cor)
{
    if (!escolher)
        return;
    const auto f = escolher; // the caller may replace it
    f(cor.spec() == QColor::Rgb ? cor : cor.toRgb());
}
