#pragma once
// The termination signals (SIGTERM, SIGINT, SIGHUP) as calls on the event loop's thread. The handler
// only writes the signal's number into a pipe; a socket notifier reads it, so the call may do
// anything. After the first signal the default actions are back: a second one ends the process at
// once, whatever the event loop is doing. One instance at a time.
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
