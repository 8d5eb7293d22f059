#pragma once
// The termination signals (SIGTERM, SIGINT, SIGHUP) as calls on the event loop's thread. The handler
// only writes the signal's number into a pipe; a socket notifier reads it, so the call may do
// anything. Every signal comes as a call for as long as this lives: a session's end sends a second
// one at once (SIGTERM then SIGHUP), which must not end the process in the middle of the quit the
// first began. One instance at a time.
#include <QObject>
#include <functional>

class QSocketNotifier;

class Sinais : public QObject {
public:
    explicit Sinais(std::function<void(int sinal)> aoReceber, QObject* pai = nullptr);
    ~Sinais() override; // the default actions are back
    // Whether the handlers are in place (a pipe could be made).
    bool ativo() const { return notificador != nullptr; }

private:
    void ler();
    std::function<void(int)> aoReceber;
    QSocketNotifier* notificador = nullptr;
    int leitura = -1;
};
