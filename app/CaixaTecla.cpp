#include "app/CaixaTecla.h"

#include "nucleo/Cores.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

const QString CaixaTecla::textoRecusa =
    QStringLiteral("Use Ctrl, Super ou Alt junto (uma letra sozinha atrapalharia a digitação).");

CaixaTecla::CaixaTecla(QWidget* pai) : QWidget(pai)
{
    setFixedSize(190, 26);
    // The press handler gives and takes the focus itself: with click focus Qt would focus the box
    // before the press arrives, and the press would stop the recording it just started.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void CaixaTecla::mudarValor(std::optional<Tecla> t)
{
    valor = t;
    update();
}

void CaixaTecla::parar()
{
    // Losing the focus ends the recording (and so calls `parou`).
    if (hasFocus())
        clearFocus();
}

void CaixaTecla::tratar(const QKeyEvent& e)
{
    switch (e.key()) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Meta:
    case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_AltGr: case Qt::Key_CapsLock:
    case Qt::Key_NumLock: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R:
        return; // a modifier on its way to a combination
    default:
        break;
    }
    const auto t = Tecla::deEvento(e);
    if (!t)
        return;
    if (t->mods == 0) {
        if (t->codigo == 53) { // Esc keeps the old value
            parar();
            return;
        }
        if (t->codigo == 51 || t->codigo == 117) { // Backspace or Delete: no shortcut
            mudarValor(std::nullopt);
            parar();
            return;
        }
    }
    if (t->aceitavel()) {
        mudarValor(*t);
        parar();
        return;
    }
    if (recusou)
        recusou(textoRecusa);
}

bool CaixaTecla::event(QEvent* e)
{
    if (ativa_) {
        // While recording every key is ours: window shortcuts and Tab navigation wait.
        if (e->type() == QEvent::ShortcutOverride) {
            e->accept();
            return true;
        }
        if (e->type() == QEvent::KeyPress) {
            tratar(*static_cast<QKeyEvent*>(e));
            return true;
        }
    }
    return QWidget::event(e);
}

void CaixaTecla::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    if (ativa_)
        return;
    ativa_ = true;
    update();
    if (gravando)
        gravando();
}

void CaixaTecla::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    // A pop-up (the window menu) takes the focus only for a moment; it also ends the recording,
    // so the global shortcuts never stay paused behind it.
    if (!ativa_)
        return;
    ativa_ = false;
    update();
    if (parou)
        parou();
}

void CaixaTecla::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    if (ativa_)
        parar();
    else
        setFocus(Qt::MouseFocusReason);
}

void CaixaTecla::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath caminho;
    caminho.addRoundedRect(r, 5, 5);
    p.fillPath(caminho, ativa_ ? Tema::roxoFundo : Tema::sobre);
    p.setPen(QPen(Tema::roxo, 1));
    p.drawPath(caminho);
    QFont f = font();
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(Qt::white);
    const QString texto = ativa_ ? QStringLiteral("aperte as teclas…")
                          : valor ? valor->nome()
                                  : QStringLiteral("Nenhum");
    p.drawText(rect(), Qt::AlignCenter, texto);
}
