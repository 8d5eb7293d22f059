#pragma once
// The last active X11 window that is not ours: the "previous application" a capture returns to.
#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <optional>

class JanelaAnterior : public QAbstractNativeEventFilter {
public:
    using Id = std::uint32_t;
    JanelaAnterior();
    ~JanelaAnterior() override;

    // The tracked window (0 when none was seen yet).
    Id ultima() const { return ultima_; }
    // Whether the window still exists on the server.
    static bool existe(Id janela);
    // Asks the window manager to activate it; false when it is gone.
    static bool ativar(Id janela);
    // The active window's process, 0 when unknown.
    static std::uint32_t pidDe(Id janela);
    static Id ativaAgora();
    // Whether another program's window is the active one; nothing without an X11 connection.
    // No active window at all counts as ours: that is the moment between closing one of our
    // windows and the window manager focusing the next.
    static std::optional<bool> outroProgramaAtivo();

    bool nativeEventFilter(const QByteArray& tipo, void* mensagem, qintptr* resultado) override;

private:
    void ler();
    Id ultima_ = 0;
};
