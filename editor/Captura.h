#pragma once
// The capture editor. One capture is one CapturaControlador: it covers every screen with a full-screen
// window (JanelaCaptura) that shows the frozen photo under an editor view (VistaCaptura, editor/vista/). The
// user selects an area on one screen, annotates it and finishes with an Acao; the session then ends exactly
// once, by handing the rendered area to `aoTerminar` or the live view to `aoFixar` (a pinned print).
#include "nucleo/Ajustes.h"
#include "nucleo/Tela.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class VistaCaptura;

// How a capture or a pinned print ends.
enum class Acao {
    cancelar, // close; nothing is delivered
    enviar,   // upload the image and copy its link
    copiar,   // copy the image to the clipboard
    salvar,   // save the image as a file
    fixar,    // pin the selection as a floating window that stays editable
};

// One capture window: frameless, full screen on its screen, stay on top; it shows the frozen photo and
// holds the editor view over it.
class JanelaCaptura : public QWidget {
    Q_OBJECT
public:
    explicit JanelaCaptura(const FotoTela& foto);
    // Shows `foto` from now on, on its screen.
    void usar(const FotoTela& foto);
    // Before the window maps: the X server shows the dimmed photo the moment it does, before the first
    // paint arrives; the first paint takes it away again.
    void fundoDoServidor();
    VistaCaptura* vista = nullptr;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void tirarFundo();
    QImage foto;
    bool comFundo = false; // the server holds the dimmed photo as the window's background
};

// Capture windows kept between sessions, one per screen, so a capture does not build new top-level
// windows. Between sessions a kept window holds no photo, no view and no pixel buffer.
class ReservaJanelas : public QObject {
    Q_OBJECT
public:
    ~ReservaJanelas() override;
    // A hidden window on the photo's screen (made when none is kept) showing the photo.
    JanelaCaptura* tomar(const FotoTela& foto);
    // Hides the window and drops its photo, its view (later: it may be the caller) and its pixel buffer.
    void devolver(JanelaCaptura* janela);
    // The kept windows, for tests.
    qsizetype guardadas() const { return livres.size(); }

private:
    QList<QPointer<JanelaCaptura>> livres;
};

// One capture session over every screen.
class CapturaControlador : public QObject {
    Q_OBJECT
public:
    using Fim = std::function<void(Acao, std::optional<QImage>, std::optional<QString>)>;
    using Pino = std::function<void(VistaCaptura*, QRectF)>;

    // One window and one view per photo, in order; nothing is shown yet. `ajustes` must outlive the views.
    // With `reserva`, the windows come from it and go back to it when the session closes.
    CapturaControlador(const QList<FotoTela>& fotos, Ajustes& ajustes, Fim aoTerminar,
                       ReservaJanelas* reserva = nullptr);
    ~CapturaControlador() override;

    // Shows every window; the one under the pointer (else the first) takes the keyboard. Throws
    // CapturaX11::Falha, with every window closed again, when the frozen screens' pixels do not all come in.
    void mostrar();
    // A view began a new selection: every other view starts over.
    void comecouSelecao(VistaCaptura* vista);
    // Ends the session once: renders the view's selection and calls `aoTerminar`, or for a pin (with
    // `aoFixar` set, editing, at least 4 × 4) detaches the view and calls `aoFixar`. Later calls do nothing.
    void terminar(VistaCaptura* vista, Acao acao);
    // Closes every capture window.
    void fechar();
    // The view whose finish waits for its scramble readings, if any.
    VistaCaptura* esperando() const;
    // Takes every capture window off the screen and keeps the views, so a finish they hold still comes.
    void esconder();

    QList<JanelaCaptura*> janelas; // one per photo; emptied when the session closes
    QList<VistaCaptura*> vistas;   // the views, same order
    const Fim aoTerminar;          // (action, image, caption), called once unless pinned
    bool acabou = false;           // set once the session has finished
    std::optional<QRectF> area;    // the finishing selection in global coordinates (top-left origin)
    Pino aoFixar;                  // (view, area in global coordinates); installed by the application

private:
    static void fecharPainelDeCores();
    QPointer<ReservaJanelas> reserva;
};
