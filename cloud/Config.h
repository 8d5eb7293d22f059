#pragma once
// Cloud configuration: a snapshot of the environment taken once, and the emulator switch.
#include <QMap>
#include <QString>

namespace Config {
const QMap<QString, QString>& amb();
// RETRATITO_EMU is exactly "1" in the snapshot.
bool emu();
} // namespace Config
