#pragma once
// One Retratito per desktop session: a second launch asks the running one to re-open.
#include <QObject>
#include <functional>

class Instancia : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.retratito.Retratito")
public:
    // Takes the session-bus name. False when another instance holds it: that one was
    // told to re-open and this process should end. Without a session bus, true.
    bool registrar(std::function<void()> aoReabrir);

public slots:
    Q_SCRIPTABLE void reabrir();

private:
    std::function<void()> aoReabrir;
};
