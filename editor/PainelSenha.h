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
    // nothing on cancel.
    static void abrir(QWidget* sobre, const QString& atual, std::function<void(std::optional<QString>)> aoTerminar);
    // Self-test hook: types s into the field and confirms.
    void testeConfirmar(const QString& s);
    // The open panel, if any.
    static QPointer<PainelSenha> aberto;

private:
    explicit PainelSenha(QWidget* pai);
    QLineEdit* campo = nullptr;
    std::function<void(std::optional<QString>)> aoTerminar;
};
