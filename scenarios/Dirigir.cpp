/*
 * Turns scripted mouse and key actions into Qt events and delivers them to one editor view
 * synchronously, so the view has reacted by the time a call returns. The drag helpers all end in
 * one private function that maps view points to widget coordinates, while a key is first built and
 * then delivered by a separate call. View and window are held by weak pointers that are tested
 * before use, so once they are destroyed input is dropped and captures report that there is
 * nothing to take.
 */
#include "scenarios/Dirigir.h"

#include "nucleo/Tela.h"
#include "editor/vista/Vista.h"
#include "platform/TeclasX11.h"
#include "scenarios/Testes.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <X11/keysym.h>

Dirigir::Dirigir(VistaCaptura* v, QString p) : vista(v), janela(v ? v->window() : nullptr), pasta(std::move(p)) {}

std::optional<QByteArray> Dirigir::foto() const
{
    if (!vista || !vista->editando() || !(vista->sel().width() > 0) || !(vista->sel().height() > 0))
        return std::nullopt;
    const std::optional<QImage> imagem = vista->contexto(vista->sel(), true);
    if (!imagem)
        return std::nullopt;
    return Imagem::dados(*imagem, Imagem::Tipo::png);
}

void Dirigir::mouse(QEvent::Type tipo, const QPointF& p, Qt::MouseButtons botoes) const
{
    if (!vista)
        return;
    const QPointF local = vista->paraWidget(p);
    // `botoes` is the state after the event: the left button for a press or a move, nothing for
    // the release. The event can live on the stack because sendEvent finishes before returning and
    // takes no ownership.
    QMouseEvent e(tipo, local, local, vista->mapToGlobal(local), Qt::LeftButton, botoes, Qt::NoModifier);
    QApplication::sendEvent(vista, &e);
}

void Dirigir::pressionar(const QPointF& p) const
{
    mouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
}

void Dirigir::mover(const QPointF& p) const
{
    mouse(QEvent::MouseMove, p, Qt::LeftButton);
}

void Dirigir::soltar(const QPointF& p) const
{
    mouse(QEvent::MouseButtonRelease, p, Qt::NoButton);
}

void Dirigir::arrastar(const QList<QPointF>& pontos) const
{
    if (pontos.isEmpty())
        return;
    pressionar(pontos.first());
    // The last point gets both a move and the release: A, B, C become press A, move B, move C,
    // release C.
    for (qsizetype i = 1; i < pontos.size(); ++i)
        mover(pontos[i]);
    soltar(pontos.last());
}

void Dirigir::selecionar(const QRectF& area) const
{
    arrastar({area.topLeft(), area.center(), area.bottomRight()});
}

namespace {
// The Qt key of an X11 key symbol, for the symbols of the product's key table.
std::optional<Qt::Key> teclaQt(TeclasX11::Keysym s)
{
    // Qt's codes for printable ASCII keys are the characters themselves, letters in upper case:
    // 0x61 (a) becomes 0x41, Qt::Key_A.
    if (s >= 0x20 && s <= 0x7e)
        return Qt::Key(QChar(char16_t(s)).toUpper().unicode());
    // Both sets of function keys are consecutive, so the offset carries over: XK_F3 is 2 past
    // XK_F1 and gives Qt::Key_F3.
    if (s >= XK_F1 && s <= XK_F20)
        return Qt::Key(Qt::Key_F1 + int(s - XK_F1));
    switch (s) {
    case XK_Return: return Qt::Key_Return;
    case XK_KP_Enter: return Qt::Key_Enter;
    case XK_Tab: return Qt::Key_Tab;
    case XK_BackSpace: return Qt::Key_Backspace;
    case XK_Delete: return Qt::Key_Delete;
    case XK_Escape: return Qt::Key_Escape;
    case XK_Home: return Qt::Key_Home;
    case XK_End: return Qt::Key_End;
    case XK_Prior: return Qt::Key_PageUp;
    case XK_Next: return Qt::Key_PageDown;
    case XK_Left: return Qt::Key_Left;
    case XK_Right: return Qt::Key_Right;
    case XK_Up: return Qt::Key_Up;
    case XK_Down: return Qt::Key_Down;
    case XK_Insert: return Qt::Key_Insert;
    case XK_Print: return Qt::Key_Print;
    default: return std::nullopt;
    }
}
} // namespace

std::unique_ptr<QKeyEvent> Dirigir::tecla(quint16 codigo, const QString& caracteres, bool comando) const
{
    const QList<TeclasX11::Keysym> simbolos = TeclasX11::keysymsDoCodigo(codigo);
    const TeclasX11::Keysym simbolo = simbolos.value(0, 0);
    // A code without symbols (0) and a symbol outside the table both become Key_unknown, so the
    // caller still gets an event, never a null pointer.
    const int chave = simbolo ? int(teclaQt(simbolo).value_or(Qt::Key_unknown)) : int(Qt::Key_unknown);
    Qt::KeyboardModifiers mods = comando ? Qt::ControlModifier : Qt::NoModifier;
    if (simbolo == XK_KP_Enter)
        mods |= Qt::KeypadModifier;
    return std::make_unique<QKeyEvent>(QEvent::KeyPress, chave, mods, 0, simbolo, 0, caracteres);
}

bool Dirigir::enviar(QKeyEvent& evento) const
{
    if (!vista)
        return false;
    // A QKeyEvent starts out accepted; clearing the flag first makes true mean that a handler
    // explicitly accepted it.
    evento.setAccepted(false);
    QApplication::sendEvent(vista, &evento);
    return evento.isAccepted();
}

std::optional<QString> Dirigir::gravar(const QString& nome) const
{
    return gravar(nome, janela);
}

std::optional<QString> Dirigir::gravar(const QString& nome, QWidget* w) const
{
    if (!w)
        return QStringLiteral("sem janela");
    const QPixmap retrato = w->grab();
    if (retrato.isNull())
        return QStringLiteral("sem retrato da janela");
    const std::optional<QByteArray> png = Imagem::dados(retrato.toImage(), Imagem::Tipo::png);
    if (!png)
        return QStringLiteral("não deu para codificar a imagem");
    return gravarArquivo(pasta + u'/' + nome, *png);
}
