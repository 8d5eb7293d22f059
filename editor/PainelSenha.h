#pragma once
// The scramble password panel: a small dark window with a password field over the padlock button.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;

class PainelSenha : public QWidget {
    Q_OBJECT
public:
    // Opens the panel over `sobre`; `aoTerminar` gets the typed text on confirmation (possibly empty) or
    // nothing on cancel. An open panel is cancelled first; nothing opens when `sobre` is in no shown window.
    static void abrir(QWidget* sobre, const QString& atual, std::function<void(std::optional<QString>)> aoTerminar);
    // Self-test hook: types s into the field and confirms.
    void testeConfirmar(const QString& s);
    // The open panel, if any.
    static QPointer<PainelSenha> aberto;

    // Where the panel goes (top-left, global points) for an anchor `ancora` on a screen `tela`: centred
    // above it, below when the top of the screen is too close, 4 points off the sides.
    static QPoint lugar(const QRectF& ancora, const QRectF& tela);
    static constexpr int largura = 270, altura = 86;

    QLineEdit* campo() const { return campo_; }

protected:
    bool eventFilter(QObject* objeto, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    explicit PainelSenha(QWidget* pai);
    // Ends the panel once: detaches it, hides it and hands `valor` to the completion.
    void terminar(const std::optional<QString>& valor);

    QLineEdit* const campo_;
    std::function<void(std::optional<QString>)> fim;
    QPointer<QWidget> mae;
    bool ativou = false;     // it has been the active window
    bool translucido = false; // a compositor paints the round corners
};
