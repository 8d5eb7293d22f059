/*
 * Claims a session-bus name so that a second launch, finding it taken, makes a blocking call to
 * reabrir() in the process that holds it, which runs its stored callback.
 */
#include "nucleo/Instancia.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {
const QString servico = QStringLiteral("app.retratito.Retratito");
const QString caminho = QStringLiteral("/app/retratito/Retratito");
} // namespace

bool Instancia::registrar(std::function<void()> reabrir_)
{
    aoReabrir = std::move(reabrir_);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return true;
    // Exported before the name is claimed, so whoever sees the name taken can already reach the
    // object.
    bus.registerObject(caminho, this, QDBusConnection::ExportScriptableSlots);
    if (bus.registerService(servico))
        return true;
    bus.unregisterObject(caminho);
    QDBusMessage m = QDBusMessage::createMethodCall(servico, caminho, servico, QStringLiteral("reabrir"));
    bus.call(m, QDBus::Block, 5000);
    return false;
}

void Instancia::reabrir()
{
    if (aoReabrir)
        aoReabrir();
}
