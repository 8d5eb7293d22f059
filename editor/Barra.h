#pragma once
// The editor's toolbar: a dark strip of square icon buttons (BarraView holding IconeBotao), followed by
// the caption checkbox; the caption field lies under it.
#include "editor/Icones.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

// A square button that draws itself: hover and selected looks, no pressed look; it acts on release
// inside the button. Presses never reach the widgets below.
class IconeBotao : public QWidget {
    Q_OBJECT
public:
    IconeBotao(Icone icone, int lado, const QString& dica, QWidget* pai = nullptr);

    // The background for the current state: accent or not, selected, hovered.
    QColor fundo() const;

    Icone icone;
    bool principal = false;   // the accent button (send)
    bool temOpcoes = false;   // draws the options triangle (tool buttons)
    bool selecionado = false; // the button of the current tool
    std::function<QColor()> corAtual = [] { return QColor(Qt::red); }; // asked at every paint
    std::function<void()> clique;        // left release inside
    std::function<void()> cliqueDireito; // right release inside, or Ctrl + left release
    bool sobre = false;                  // the pointer is inside

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
};

// The strip behind the buttons: presses between buttons stop here.
class BarraView : public QWidget {
    Q_OBJECT
public:
    explicit BarraView(QWidget* pai = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
};

namespace Barra {
// Sizes of the strip's layout.
inline constexpr int lado = 34;   // button side
inline constexpr int passo = 38;  // one button's share of the strip
inline constexpr int altura = 44; // strip height
} // namespace Barra
