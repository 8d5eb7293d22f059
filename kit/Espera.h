#pragma once
// Small waiting window: a message, an indeterminate progress bar and, when the caller can
// stop the step, a "Cancelar" button. Its owner keeps it from mostrar() to fechar().
#include <QWidget>
#include <functional>
#include <memory>

class Espera {
public:
    explicit Espera(const QString& mensagem, std::function<void()> cancelar = {});
    ~Espera();
    Espera(const Espera&) = delete;
    Espera& operator=(const Espera&) = delete;

    // Brings the window to the front and gives it the keyboard.
    void mostrar();
    void fechar();

    QWidget* janela() const { return janela_.get(); }

private:
    std::unique_ptr<QWidget> janela_;
};
