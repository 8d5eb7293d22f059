#include "editor/PainelSenha.h"

#include "kit/Tema.h"
#include "platform/ListaJanelas.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>
#include <cmath>

QPointer<PainelSenha> PainelSenha::aberto;
QPointer<PainelSenha> PainelSenha::fechado;

namespace {
constexpr qreal raio = 9;
// Left and right margin of the contents, and their width.
constexpr int margem = 12, miolo = PainelSenha::largura - 2 * margem;

QFont fonte(int px, bool negrito = false)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(px);
    f.setBold(negrito);
    return f;
}
} // namespace

PainelSenha::PainelSenha(QWidget* pai) : QWidget(pai), campo_(new QLineEdit(this))
{
    // A window of its own that the window manager keeps above the capture window it belongs to.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Senha do Embaralhar"));
    setFixedSize(largura, altura);
    Tema::aplicarEscuro(this);
    translucido = ListaJanelas::haCompositor();
    if (translucido) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
    } else {
        // Nothing composites translucency: a shaped window gives the round corners.
        Tema::mascaraRedonda(this, raio);
    }

    auto* titulo = new QLabel(QStringLiteral("Senha do Embaralhar"), this);
    titulo->setFont(fonte(12, true));
    titulo->setGeometry(margem, 8, miolo, 16);
    QPalette branco = titulo->palette();
    branco.setColor(QPalette::WindowText, Qt::white);
    titulo->setPalette(branco);

    campo_->setGeometry(margem, 32, miolo, 24);
    campo_->setEchoMode(QLineEdit::Password);
    campo_->setPlaceholderText(QStringLiteral("vazia = sem senha"));
    campo_->setFont(fonte(13));
    campo_->installEventFilter(this);

    auto* nota = new QLabel(QStringLiteral("A mesma senha desembaralha. Enter confirma."), this);
    // Whole pixels only, and a wide desktop font gets smaller so the line stays whole.
    for (int px = 11; px >= 8; --px) {
        nota->setFont(fonte(px));
        if (QFontMetrics(nota->font()).horizontalAdvance(nota->text()) <= miolo)
            break;
    }
    nota->setGeometry(margem, 62, miolo, 16);
    QPalette cinza = nota->palette();
    cinza.setColor(QPalette::WindowText, Tema::nota);
    nota->setPalette(cinza);
}

QPoint PainelSenha::lugar(const QRectF& a, const QRectF& f)
{
    qreal x = a.center().x() - largura / 2.0;
    qreal y = a.top() - 6 - altura;
    if (y < f.top() + 4)
        y = a.bottom() + 6;
    x = std::max(x, f.left() + 4);
    x = std::min(x, f.right() - largura - 4); // the right edge wins
    return QPoint(int(std::round(x)), int(std::round(y)));
}

void PainelSenha::abrir(QWidget* sobre, const QString& atual, std::function<void(std::optional<QString>)> aoTerminar)
{
    if (aberto)
        aberto->terminar(std::nullopt);
    if (fechado) {
        fechado->deleteLater();
        fechado = nullptr;
    }
    // An anchor that belongs to no window (a loose widget) opens nothing; a window not yet on screen does.
    if (!sobre || sobre->window() == sobre)
        return;
    QWidget* janela = sobre->window();
    auto* p = new PainelSenha(janela);
    p->fim = std::move(aoTerminar);
    p->mae = janela;
    p->campo_->setText(atual);

    const QRectF a(QPointF(sobre->mapToGlobal(QPoint(0, 0))), QSizeF(sobre->size()));
    QRectF f = QRectF(janela->frameGeometry());
    if (QScreen* tela = janela->screen())
        f = tela->geometry();
    else if (QScreen* principal = QGuiApplication::primaryScreen())
        f = principal->geometry();
    p->move(lugar(a, f));

    aberto = p;
    p->show();
    p->raise();
    // activateWindow() does nothing here: Qt counts a transient window of the active one as active already.
    if (QWindow* w = p->windowHandle())
        w->requestActivate();
    p->campo_->setFocus(Qt::OtherFocusReason);
    p->campo_->selectAll(); // typing replaces the current password
}

void PainelSenha::testeConfirmar(const QString& s)
{
    campo_->setText(s);
    terminar(s);
}

void PainelSenha::terminar(const std::optional<QString>& valor)
{
    if (!fim)
        return;
    const auto f = std::move(fim);
    fim = nullptr;
    hide();
    if (aberto == this)
        aberto = nullptr;
    // Kept, hidden, until the next panel opens: destroying the window that had the keyboard makes Qt forget
    // which window is active, and the window manager may already have handed the focus back unannounced.
    if (fechado && fechado != this)
        fechado->deleteLater();
    fechado = this;
    f(valor);
}

bool PainelSenha::eventFilter(QObject* objeto, QEvent* e)
{
    if (objeto == campo_ && e->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(e)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            terminar(campo_->text());
            return true;
        case Qt::Key_Escape:
            terminar(std::nullopt);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(objeto, e);
}

// Esc with the keyboard anywhere else in the panel cancels too.
void PainelSenha::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        terminar(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(e);
}

void PainelSenha::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() != QEvent::ActivationChange || !fim)
        return;
    if (QApplication::activeWindow() == this)
        ativou = true;
    else if (ativou)
        terminar(campo_->text()); // a click elsewhere keeps what was typed
}

void PainelSenha::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath forma = Tema::contorno(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), raio);
    QColor fundo = Tema::noite;
    fundo.setAlphaF(0.97);
    if (!translucido)
        p.fillRect(rect(), Tema::noite); // under the mask's stair-stepped corners
    p.fillPath(forma, fundo);
    QPen borda(Tema::magenta, 1);
    borda.setJoinStyle(Qt::RoundJoin);
    p.setPen(borda);
    p.drawPath(forma);
}
