#pragma once
// The editor's pop-up menus: thickness, font size and text background, the colour palette, the command
// list; the palette view they carry and the target that hears the colour dialog.
// Every menu is built afresh from ItemMenu entries, in the dark look, and opened synchronously: the call
// returns once the menu has closed and the chosen entry has run.
#include "nucleo/Paleta.h"

#include <QColor>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QColorDialog;

namespace Menus {
// While set, menus open with their top-left corner at `ponto` (widget coordinates of `vista`) instead of
// above their button. The editor's context menu sets it around one options call.
struct NoMouse {
    QPointer<QWidget> vista;
    QPointF ponto;
};
std::optional<NoMouse>& noMouse();

struct Comando {
    QString titulo; // keyboard hints are part of the text
    bool ligado = true;
    std::function<void()> acao;
};
struct Marcavel {
    QString titulo;
    bool marcado = false;
    std::function<void()> acao;
};

void espessura(QWidget* botao, const QList<qint64>& opcoes, qint64 atual, const QColor& cor, bool marcaTexto,
               std::function<void(qint64)> escolher);
void tamanhoFonte(QWidget* botao, const QList<qint64>& opcoes, qint64 atual, const std::optional<QColor>& fundoAtual,
                  std::function<void(qint64)> escolher, std::function<void(std::optional<QColor>)> escolherFundo);
void cores(QWidget* botao, const QColor& atual, std::function<void(QColor)> escolher);
// Opens the colour dialog without blocking, as a child of `janela` so it stacks above it; every colour
// change reaches `escolher` (and only the latest caller's) until it closes or the capture ends.
void maisCores(const QColor& atual, QWidget* janela, std::function<void(QColor)> escolher);
// An absent element of `lista` is a separator; the checkable entries come first.
void comandos(QWidget* botao, const QList<std::optional<Comando>>& lista, const QList<Marcavel>& marcados);

// Where a menu opens: at `noMouse`, else with its bottom edge 4 points above the button, left edges aligned.
QPoint posicao(QMenu& menu, QWidget* botao);
// The open colour dialog, if any.
QColorDialog* painelDeCores();
// Closes the colour dialog and forgets its caller (the capture session ends).
void fecharPainelDeCores();

// Tests look at a menu instead of opening it: while set, a built menu is handed here (with the global
// point where it would open) in place of being shown; triggering one of its actions chooses it.
using Abertura = std::function<void(QMenu& menu, QPoint onde)>;
Abertura& interceptar();
} // namespace Menus

// The palette's grid of 16 colours and the "Mais cores…" button, carried by the palette menu.
// Only the release position counts: it records the choice and closes the menu.
class PaletaView : public QWidget {
    Q_OBJECT
public:
    explicit PaletaView(std::optional<QColor> atual, QWidget* pai = nullptr);

    // Index 0-15: a colour cell; 16: the button.
    static QRectF retangulo(int i);
    // The index at a point of the view, -1 in the gaps and margins.
    static int indice(const QPointF& p);

    std::optional<QColor> atual;
    std::optional<QColor> escolhida;
    bool maisCores = false;
    int sobre = -1; // index under the pointer

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// The one receiver of the colour dialog's changes; its callback belongs to the latest caller.
class AlvoCores : public QObject {
    Q_OBJECT
public:
    static AlvoCores& unico();
    void mudou(const QColor& cor);
    std::function<void(QColor)> escolher;
};
