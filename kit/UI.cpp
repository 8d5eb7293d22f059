/*
 * Builds the kit's windows, alerts and labels, and decides which addresses may be handed to the
 * desktop. Window and alert both apply a fixed-size layout first and are placed afterwards,
 * because centring needs the final size. Labels measure their text once when built and lay it out
 * again with the same helper at each paint. An alert blocks in its own event loop, counted by a
 * guard object, and fecharLacos() ends such loops from outside. The two opening functions pass
 * nothing on unless the matching check returns a URL.
 */
#include "kit/UI.h"

#include "kit/BotaoAcao.h"
#include "kit/Tema.h"
#include "cloud/Config.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace UI {
namespace {
// A spontaneous close event comes from the window system, that is, from the user. A close() called
// by the program is not spontaneous, so it still closes a window that is not `fechavel`.
class JanelaKit : public QWidget {
public:
    explicit JanelaKit(bool fechavel) : fechavel(fechavel) {}

protected:
    void closeEvent(QCloseEvent* e) override
    {
        // Closing is the owner's business when the window offers no close button.
        if (!fechavel && e->spontaneous())
            e->ignore();
        else
            QWidget::closeEvent(e);
    }

private:
    bool fechavel;
};

// Escape and the title bar's close both end in reject(). Finishing with `semBotao` makes exec()
// return a button index there too; the plain QDialog result, 0, would read as a press on the first
// button.
class JanelaAlerta : public QDialog {
public:
    using QDialog::QDialog;
    int semBotao = 0;

    void reject() override { done(semBotao); }
};

QString comQuebras(QString texto)
{
    // QTextLayout does not break at "\n", only at the Unicode line separator. The pair goes first
    // so that no stray "\r" stays in the text: "a\r\nb" becomes two lines with one separator
    // between them.
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    texto.replace(u'\n', QChar::LineSeparator);
    return texto;
}

// Lays the text out at `largura`; gives the widest line and the total height.
QSizeF dispor(QTextLayout& layout, qreal largura, int* linhas = nullptr)
{
    QTextOption opcao;
    opcao.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opcao);
    layout.beginLayout();
    qreal y = 0, maior = 0;
    int n = 0;
    // createLine() gives an invalid line once the text is used up. The width must be set before
    // the height and natural width are read, since it decides what fits on the line.
    for (QTextLine linha = layout.createLine(); linha.isValid(); linha = layout.createLine()) {
        linha.setLineWidth(largura);
        linha.setPosition(QPointF(0, y));
        y += linha.height();
        maior = std::max(maior, linha.naturalTextWidth());
        ++n;
    }
    layout.endLayout();
    if (linhas)
        *linhas = n;
    return {maior, y};
}

void centrar(QWidget* w)
{
    const QScreen* tela = QGuiApplication::primaryScreen();
    if (!tela)
        return;
    // The available geometry leaves out panels and docks, so the window is centred in the space
    // that is really free.
    QRect r(QPoint(), w->size());
    r.moveCenter(tela->availableGeometry().center());
    w->move(r.topLeft());
}
} // namespace

Rotulo::Rotulo(const QString& texto, const QFont& fonte, const QColor& cor, int larguraMax,
               QWidget* pai)
    : QWidget(pai), texto_(texto), cor_(cor)
{
    setFont(fonte);
    // Two passes: the first, at the largest width, finds the widest line; the second measures the
    // height at the narrowed width. With a limit of 360 and a widest line of 212.3, the label
    // becomes 213 wide. Rounding up keeps that line from wrapping again.
    QTextLayout layout(comQuebras(texto_), fonte, this);
    const QSizeF natural = dispor(layout, larguraMax, &linhas_);
    const int largura = std::min(larguraMax, int(std::ceil(natural.width())));
    const QSizeF medido = dispor(layout, largura);
    setFixedSize(largura, int(std::ceil(medido.height())));
}

void Rotulo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(cor_);
    QTextLayout layout(comQuebras(texto_), font(), this);
    // Must use the same text, font and width as the constructor's second pass, or the lines would
    // no longer fit the fixed size.
    dispor(layout, width());
    layout.draw(&p, QPointF(0, 0));
}

std::unique_ptr<QWidget> janela(const QString& titulo, QWidget* conteudo, int margem, bool fechavel)
{
    auto w = std::make_unique<JanelaKit>(fechavel);
    // CustomizeWindowHint switches off the default title bar buttons, so a close button appears
    // only when asked for below.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (fechavel)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    w->setWindowFlags(flags);
    w->setWindowTitle(titulo);
    Tema::aplicarEscuro(w.get());
    // Taken after aplicarEscuro(), so that only the two roles set here differ from the dark
    // palette.
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Tema::noite);
    // On a noite background a noite field or checkbox box would vanish.
    p.setColor(QPalette::Base, Tema::sobre);
    w->setPalette(p);
    w->setAutoFillBackground(true);

    auto* caixa = new QVBoxLayout(w.get());
    caixa->setContentsMargins(margem, margem, margem, margem);
    caixa->setSpacing(0);
    // The layout makes `conteudo` a child of the window, so it is destroyed with the returned
    // pointer.
    caixa->addWidget(conteudo);
    // Keeps the window at its content's size hint: it follows the content when that changes and
    // the user cannot resize it.
    caixa->setSizeConstraint(QLayout::SetFixedSize);
    if (fechavel) {
        auto* fechar = new QShortcut(QKeySequence::Close, w.get());
        QObject::connect(fechar, &QShortcut::activated, w.get(), &QWidget::close);
    }
    w->adjustSize();
    centrar(w.get());
    return w;
}

int alerta(const QString& titulo, const QString& detalhe, const QStringList& botoes, QWidget* pai)
{
    const QStringList nomes = botoes.isEmpty() ? QStringList{QStringLiteral("OK")} : botoes;
    JanelaAlerta d(pai, Qt::Dialog | Qt::WindowStaysOnTopHint);
    d.setWindowTitle(QStringLiteral("Retratito"));
    d.setModal(true);
    // With "Salvar", "Descartar", "Cancelar" the index is 2; with "Sim", "Não" there is no match
    // and the last button, 1, is taken.
    const qsizetype cancelar = nomes.indexOf(QStringLiteral("Cancelar"));
    d.semBotao = int(cancelar >= 0 ? cancelar : nomes.size() - 1);

    auto* linha = new QHBoxLayout(&d);
    linha->setContentsMargins(20, 20, 20, 16);
    linha->setSpacing(16);
    const QIcon icone = QApplication::windowIcon();
    if (!icone.isNull()) {
        auto* img = new QLabel(&d);
        img->setPixmap(icone.pixmap(48, 48));
        img->setFixedSize(48, 48);
        linha->addWidget(img, 0, Qt::AlignTop);
    }
    auto* coluna = new QVBoxLayout;
    coluna->setSpacing(8);
    linha->addLayout(coluna);

    QFont negrito = d.font();
    negrito.setBold(true);
    negrito.setPointSizeF(negrito.pointSizeF() * 1.15);
    auto* tit = new Rotulo(titulo, negrito, d.palette().color(QPalette::WindowText), 360, &d);
    tit->setObjectName(QStringLiteral("titulo"));
    coluna->addWidget(tit);
    if (!detalhe.isEmpty()) {
        auto* det = new Rotulo(detalhe, d.font(), d.palette().color(QPalette::WindowText), 360, &d);
        det->setObjectName(QStringLiteral("detalhe"));
        coluna->addWidget(det);
    }
    coluna->addSpacing(8);

    // The default button sits rightmost, as desktop dialogs here place the main action.
    auto* fila = new QHBoxLayout;
    fila->setSpacing(8);
    fila->addStretch(1);
    QList<BotaoAcao*> feitos;
    // Walks backwards to put the first name at the right end, while prepend() keeps `feitos` in
    // the order of `nomes`. Each button finishes the dialog with its own index in that list.
    for (qsizetype i = nomes.size() - 1; i >= 0; --i) {
        auto* b = BotaoAcao::botao(nomes[i], false, [&d, i] { d.done(int(i)); }, &d);
        fila->addWidget(b);
        feitos.prepend(b);
    }
    coluna->addLayout(fila);
    feitos.first()->setDefault(true);
    feitos.first()->setFocus();
    // The buttons were created in reverse, so the tab order is set again to start at the default
    // one.
    for (qsizetype i = 1; i < feitos.size(); ++i)
        QWidget::setTabOrder(feitos[i - 1], feitos[i]);
    linha->setSizeConstraint(QLayout::SetFixedSize);

    d.adjustSize();
    // With a parent, QDialog places itself over it.
    if (!pai)
        centrar(&d);
    d.show();
    d.raise();
    d.activateWindow();
    // Lives until exec() has returned, so the count drops only after this dialog's loop has ended.
    const LacoProprio laco;
    return d.exec();
}

void fecharLacos()
{
    // A popup can open another as it closes (a submenu's parent); a bounded number of rounds.
    for (int i = 0; i < 16; ++i) {
        // Gives the innermost open popup; closing it uncovers the one below for the next round.
        QWidget* p = QApplication::activePopupWidget();
        if (!p)
            break;
        p->close();
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->isModal())
            d->reject();
}

std::optional<QUrl> enderecoWeb(const QString& endereco, bool emu)
{
    // Strict parsing refuses a malformed address instead of repairing it.
    const QUrl url(endereco, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString esquema = url.scheme(); // QUrl keeps schemes in lower case
    if (esquema == u"https")
        return url;
    // The local stand-in for the services speaks plain http on the loopback address.
    if (emu && esquema == u"http" && url.host() == u"127.0.0.1")
        return url;
    return std::nullopt;
}

std::optional<QUrl> enderecoPasta(const QString& caminho)
{
    if (!caminho.startsWith(u'/'))
        return std::nullopt;
    const QFileInfo info(caminho);
    if (!info.isDir())
        return std::nullopt;
    // fromLocalFile() treats the text as a path, so a "#" or "?" in a folder name stays part of
    // the name.
    return QUrl::fromLocalFile(info.absoluteFilePath());
}

void abrirWeb(const QString& endereco)
{
    if (const auto url = enderecoWeb(endereco, Config::emu()))
        QDesktopServices::openUrl(*url);
}

void abrirPasta(const QString& caminho)
{
    if (const auto url = enderecoPasta(caminho))
        QDesktopServices::openUrl(*url);
}
} // namespace UI
