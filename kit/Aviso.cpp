/*
 * Shows one notice at a time in a small frameless window. mostrar closes the toast held in atual_,
 * builds a new one and opens it; from then on the object has no other owner and deletes itself in
 * fechar, which is reached by the timer, a click, esconder or the next mostrar. The window and its
 * timer are held through QPointer and the window's closures through a weak_ptr, so either side can
 * go first without leaving the other a dangling pointer.
 */
#include "kit/Aviso.h"

#include "nucleo/Grafemas.h"
#include "nucleo/Guarda.h"
#include "kit/Tema.h"
#include "kit/UI.h"
#include "platform/ListaJanelas.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

namespace {
constexpr qreal raio = 12;

class AvisoView : public QWidget {
public:
    std::function<void()> aoClicar;
    bool translucido = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        if (translucido) {
            // Source mode overwrites the pixels with zero alpha; blending a transparent colour
            // with SourceOver would leave the old ones as they were.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(rect(), Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            p.fillRect(rect(), Tema::noite);
        }
        // The 1.5 px pen is centred on the outline and reaches 0.75 px beyond it, so the 1 px
        // inset keeps the whole border inside the window.
        const QPainterPath forma = Tema::contorno(QRectF(rect()).adjusted(1, 1, -1, -1), raio);
        QColor fundo = Tema::noite;
        fundo.setAlphaF(0.97);
        p.fillPath(forma, fundo);
        QPen borda(Tema::magenta, 1.5);
        borda.setJoinStyle(Qt::RoundJoin);
        p.strokePath(forma, borda);
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        e->accept();
        if (aoClicar) {
            auto acao = aoClicar; // the toast may be gone once it returns
            acao();
        }
    }
};
} // namespace

// eu owns a heap cell that holds the address of this object, not the object itself. It is the only
// lasting strong reference, so the weak copies expire when the toast is destroyed.
Aviso::Aviso(const QString& titulo, const QString& texto, const std::optional<QString>& link, Abre abre)
    : eu(std::make_shared<Aviso*>(this))
{
    comCompositor = ListaJanelas::haCompositor();
    auto* view = new AvisoView;
    painel_ = view;
    view->setWindowFlags(Qt::Tool | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint
                         | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    view->setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing the toast must not count as closing the application's last window.
    view->setAttribute(Qt::WA_QuitOnClose, false);
    view->setWindowTitle(QStringLiteral("Retratito"));
    view->setCursor(Qt::PointingHandCursor);
    Tema::aplicarEscuro(view);
    view->translucido = comCompositor;
    if (comCompositor) {
        view->setAttribute(Qt::WA_TranslucentBackground);
        view->setAttribute(Qt::WA_NoSystemBackground);
    }

    auto* icone = new QLabel(view);
    icone->setObjectName(QStringLiteral("icone"));
    icone->setFixedSize(34, 34);
    const QIcon imagem = QGuiApplication::windowIcon();
    if (!imagem.isNull())
        icone->setPixmap(imagem.pixmap(QSize(34, 34), view->devicePixelRatioF()));
    icone->setScaledContents(true);

    QFont fTitulo = view->font();
    fTitulo.setPixelSize(13);
    fTitulo.setBold(true);
    auto* rTitulo = new UI::Rotulo(titulo, fTitulo, Qt::white, 320, view);
    rTitulo->setObjectName(QStringLiteral("titulo"));
    QFont fTexto = view->font();
    fTexto.setPixelSize(12);
    auto* rTexto = new UI::Rotulo(primeirosGrafemas(texto, limiteTexto), fTexto, Tema::lilas, 320, view);
    rTexto->setObjectName(QStringLiteral("texto"));

    auto* textos = new QVBoxLayout;
    textos->setSpacing(3);
    textos->addWidget(rTitulo, 0, Qt::AlignLeft);
    textos->addWidget(rTexto, 0, Qt::AlignLeft);
    textos->addStretch(1);
    auto* linha = new QHBoxLayout(view);
    linha->setContentsMargins(14, 12, 14, 12);
    linha->setSpacing(10);
    linha->addWidget(icone, 0, Qt::AlignTop);
    linha->addLayout(textos);
    // The window takes its size from the layout, and adjustSize applies it now: the mask below and
    // the placement in abrir both read that size.
    linha->setSizeConstraint(QLayout::SetFixedSize);
    view->adjustSize();

    if (!comCompositor) {
        // A shaped window gives the rounded corners where nothing composites translucency.
        Tema::mascaraRedonda(view, raio);
    }

    auto* timer = new QTimer(view);
    timer->setSingleShot(true);
    timer->setInterval(vida);
    relogio_ = timer;
    // Capturing eu itself would keep the cell alive after the toast and leave a stale address in
    // it.
    std::weak_ptr<Aviso*> fraco = eu;
    QObject::connect(timer, &QTimer::timeout, view, [fraco] {
        if (auto a = fraco.lock())
            (*a)->fechar();
    });
    // Without a link the click only closes. The lock is tried after the link is opened, so a toast
    // that went away meanwhile is left alone.
    view->aoClicar = [fraco, link, abre] {
        if (link) {
            if (abre == Abre::pasta)
                UI::abrirPasta(*link);
            else
                UI::abrirWeb(*link);
        }
        if (auto a = fraco.lock())
            (*a)->fechar();
    };
}

// Clears atual_ only if it still points here. The window is hidden at once, although its deletion
// waits for the event loop.
Aviso::~Aviso()
{
    if (atual_ == this)
        atual_ = nullptr;
    if (relogio_)
        relogio_->stop();
    if (painel_) {
        painel_->hide();
        // Deferred: the window may be inside its own click or timer handler.
        if (QCoreApplication::instance())
            painel_->deleteLater();
    }
}

void Aviso::mostrar(const QString& titulo, const QString& texto, const std::optional<QString>& link, Abre abre)
{
    if (atual_)
        atual_->fechar();
    // atual_ is set before opening because fechar deletes only the object it finds there.
    atual_ = new Aviso(titulo, texto, link, abre);
    atual_->abrir();
}

void Aviso::configNaoGravada(Guarda::Falha f)
{
    QString porque = Guarda::motivo(f);
    // The reason opens the sentence, so its first letter is raised and the rest keeps its case.
    porque[0] = porque[0].toUpper();
    mostrar(QStringLiteral("Não deu para gravar as configurações"),
            porque + QStringLiteral(".\n") + Guarda::existente(Guarda::pasta()));
}

void Aviso::esconder()
{
    if (atual_)
        atual_->fechar();
}

void Aviso::abrir()
{
    if (!painel_)
        return;
    if (const QScreen* tela = QGuiApplication::primaryScreen()) {
        const QRect area = tela->availableGeometry();
        // With an area at (0, 30) that is 1920 wide and a 300 px toast, this gives x = 1920 - 300
        // - 12 = 1608 and y = 40.
        painel_->move(area.x() + area.width() - painel_->width() - 12, area.y() + 10);
    }
    if (comCompositor) {
        // Opacity drops to zero before show, otherwise the toast would flash fully opaque before
        // fading in.
        painel_->setWindowOpacity(0);
        painel_->show();
        // As a child of the window, the animation dies with it if the toast closes in mid-fade.
        auto* fade = new QPropertyAnimation(painel_, "windowOpacity", painel_);
        fade->setDuration(150);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        painel_->show();
    }
    painel_->raise();
    if (relogio_)
        relogio_->start();
}

void Aviso::fechar()
{
    if (relogio_)
        relogio_->stop();
    if (painel_)
        painel_->close();
    // An object built directly, not through mostrar, is closed but not deleted here; it stays with
    // its creator. After the delete no member may be touched.
    if (atual_ == this) {
        atual_ = nullptr;
        delete this;
    }
}
