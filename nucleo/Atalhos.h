#pragma once
// The two global capture shortcuts. Both run the same action; a combination another program
// holds stays unregistered and is tried again every 15 s.
#include "nucleo/Tecla.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class GrabX11;

class Atalhos : public QObject {
    Q_OBJECT
public:
    // Installs the press handler, starts the retry timer and adopts both shortcuts.
    Atalhos(std::function<void()> acao, std::optional<Tecla> atalho1, std::optional<Tecla> atalho2,
            QObject* parent = nullptr);
    // Same clean-up as parar().
    ~Atalhos() override;

    // New shortcuts (the settings window's save). An equal second one is dropped.
    void definir(std::optional<Tecla> atalho1, std::optional<Tecla> atalho2);

    // "Super+Shift+X ou Print Screen": the registered ones, or the tray icon.
    QString descricao() const;
    // "Aperte …" or the sentence pointing at the tray icon; callers add their own ending.
    QString instrucao() const;

    // While a new combination is recorded the keys must reach the recorder.
    void pausar();
    void retomar();
    void tentarDeNovo();
    // Slot 0 or 1: nothing when it has no shortcut, else whether it is registered.
    std::optional<bool> estado(int slot) const;
    void soltar();
    // Final clean-up: no timer, no handler, no grab. The shortcuts are kept.
    void parar();

    // Called after the registrations may have changed: the tray tooltip, the settings window.
    std::function<void()> mudou;
    std::function<void()> mudouConfig;

    // The press handler: the action runs later on the event loop, unless paused by then.
    void apertou();
    // The 15-second retry: registers what is missing and tells the listeners.
    void tique();
    const QTimer& relogioRetry() const { return relogio; }

private:
    void registrar();
    bool faltando() const;
    void avisar();
    void tecladoMudou();

    std::function<void()> acao;
    std::array<std::optional<Tecla>, 2> teclas;
    std::array<std::optional<int>, 2> refs;
    std::array<bool, 2> ok{false, false};
    bool pausado = false;
    std::unique_ptr<GrabX11> manipulador;
    QTimer relogio;
};
