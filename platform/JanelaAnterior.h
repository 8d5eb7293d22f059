#pragma once
// The last active X11 window that is not ours: the "previous application" a capture returns to.
#include <QAbstractNativeEventFilter>
#include <cstdint>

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

    bool nativeEventFilter(const QByteArray& tipo, void* mensagem, qintptr* resultado) override;

private:
    void ler();
    Id ultima_ = 0;
};
