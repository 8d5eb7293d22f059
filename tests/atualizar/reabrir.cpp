// A stand-in application for the relaunch: run with "reabrir" it notes its process id beside its application
// folder, asks the updater to reopen it and ends; reopened (no arguments) it writes there its own path, its
// argument count and whether the first process still existed.
#include "updater/Atualizador.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication a(argc, argv);
    Atualizador::configurar({}, {});
    const QString ao = QFileInfo(Atualizador::pasta()).path();
    if (a.arguments().value(1) == QLatin1String("reabrir")) {
        QFile p(ao + QStringLiteral("/primeiro"));
        if (!p.open(QIODevice::WriteOnly) || p.write(QByteArray::number(::getpid())) <= 0)
            return 1;
        p.close();
        Atualizador::reabrirQuandoFechar();
        return 0;
    }
    QFile p(ao + QStringLiteral("/primeiro"));
    const pid_t primeiro = p.open(QIODevice::ReadOnly) ? pid_t(p.readAll().toLongLong()) : 0;
    const bool vivo = primeiro > 0 && (::kill(primeiro, 0) == 0 || errno == EPERM);
    QFile f(ao + QStringLiteral("/reaberto"));
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toUtf8() + '\n'
            + QByteArray::number(a.arguments().size()) + '\n' + (vivo ? "vivo" : "terminado") + '\n');
    return 0;
}
