#include "cloud/Config.h"

#include <QProcessEnvironment>

namespace Config {
const QMap<QString, QString>& amb()
{
    static const QMap<QString, QString> snapshot = [] {
        QMap<QString, QString> m;
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& k : env.keys())
            m.insert(k, env.value(k));
        return m;
    }();
    return snapshot;
}

bool emu()
{
    return amb().value(QStringLiteral("RETRATITO_EMU")) == QLatin1String("1");
}
} // namespace Config
