#pragma once
// The settings window's shortcut recorder: a click starts recording, the next acceptable
// combination becomes its value. Only a click gives it the focus, never Tab.
#include "nucleo/Tecla.h"

#include <QWidget>
#include <functional>
#include <optional>

class CaixaTecla : public QWidget {
    Q_OBJECT
public:
    explicit CaixaTecla(QWidget* pai = nullptr);

    std::optional<Tecla> valor;
    std::function<void()> gravando;
    std::function<void()> parou;
    std::function<void(const QString&)> recusou;

    bool ativa() const { return ativa_; }
    void mudarValor(std::optional<Tecla> t);
    // One key press while recording.
    void tratar(const QKeyEvent& e);

    static const QString textoRecusa;

protected:
    bool event(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void parar();
    bool ativa_ = false;
};
