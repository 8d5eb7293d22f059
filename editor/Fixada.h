#pragma once
// A pinned print: a frameless window kept above the others on every desktop that shows a selection and
// stays editable with the same editor view, plus a toolbar window under it that shows while the print
// is being edited or the pointer is near it. Geometry is in Qt's global coordinates (top-left origin).
#include "editor/Captura.h"
#include "editor/vista/Vista.h"
#include "platform/JanelaAnterior.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

// The image window: it holds the pinned editor view over its whole area.
class JanelaFixada : public QWidget {
    Q_OBJECT
public:
    JanelaFixada();
    QPointer<VistaCaptura> vista;

protected:
    void resizeEvent(QResizeEvent* e) override;
};

// The toolbar window.
class PainelBarraFixada : public QWidget {
    Q_OBJECT
public:
    explicit PainelBarraFixada(QWidget* dona);
};

// The toolbar window's content: it holds the strip and the caption field and draws nothing itself.
class FundoBarraFixada : public QWidget {
    Q_OBJECT
public:
    explicit FundoBarraFixada(QWidget* pai);
};

class Fixada : public QObject {
    Q_OBJECT
public:
    using Pedido = std::function<void(Acao, QImage, std::optional<QString>)>;
    using Fechou = std::function<void(Fixada*)>;

    // Takes over `vista` (detached from its capture) and pins its selection over `area` (global points).
    // Nothing is shown yet: the caller shows `janela` and calls `ativar`.
    Fixada(VistaCaptura* vista, const QRectF& area, Pedido aoPedir, Fechou aoFechar);
    ~Fixada() override;

    // Makes this the print being edited (the previous one leaves editing), takes the keyboard and shows
    // the toolbar.
    void ativar();
    // Places the toolbar window right-aligned under the image, above it when there is no room below,
    // overlapping its bottom when neither fits; always 4 points inside the screen's available area.
    void posicionarBarra();
    void mostrarBarra();
    void esconderBarra();
    // Resizes the image window by `fator` about its centre: 40 points or 20 % of the original width at
    // least, 400 % at most; changes under half a point are dropped.
    void escalar(qreal fator);
    // Back to 100 %, about the current centre.
    void tamanhoOriginal();
    // The current width in percent of the original one.
    int porcento() const;
    // Send, copy and save deliver the current edit through `aoPedir` (the print stays); cancel closes.
    void agir(Acao acao);
    // Closes once: both windows go, the previous window comes back when this was the active print of an
    // active application, and `aoFechar` runs.
    void fechar();
    // The auto-hide check the timer runs every 0.4 s: hides the toolbar once the pointer is more than
    // 14 points away from both windows, no button is held, and this is not the active print of an active
    // application.
    void conferirBarra();
    // Whether the application counts as active: Qt's state, or under X11 no other program's window
    // active (our own windows trading places leave Qt inactive for a moment).
    static bool aplicacaoAtivaAgora();
    // The application resigned: the view leaves editing and this stops being the active print.
    void deixarDeSerAtiva();
    // A press on empty ground: the window follows the pointer until the release.
    void comecarArraste(const QPointF& global);

    VistaCaptura* const vista;
    JanelaFixada* const janela;
    PainelBarraFixada* const painel;
    FundoBarraFixada* const fundoBarra;
    QPointer<QWidget> barra;
    QPointer<QWidget> legenda;
    const QSizeF original;
    const Pedido aoPedir;
    const Fechou aoFechar;
    QTimer relogio; // the auto-hide check; running exactly while the toolbar is shown
    QMetaObject::Connection observador;
    JanelaAnterior::Id appAnterior = 0; // the window that was in front before this print took the keyboard
    bool fechada = false;
    bool barraVisivel = false;

    // The print being edited; at most one in the application.
    static inline QPointer<Fixada> ativa;

    // Where the previous window comes from: the application's tracker. Without one, the active window
    // when it is not ours.
    std::function<JanelaAnterior::Id()> anterior;
    // What the auto-hide check reads; tests replace them.
    std::function<QPoint()> ponteiro;
    std::function<bool()> botaoApertado;
    std::function<bool()> aplicacaoAtiva;

protected:
    bool eventFilter(QObject* alvo, QEvent* e) override;

private:
    std::optional<QPointF> pegou; // global press point of a window drag
    QPoint origemAntes;           // the window's position at that press
};
