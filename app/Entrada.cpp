#include "app/Entrada.h"

#include "platform/X11.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>

QStringList argumentos;
QApplication* app = nullptr;

std::optional<QString> depois(const QString& flag, const QStringList& args)
{
    const qsizetype i = args.indexOf(flag);
    if (i < 0 || i + 1 >= args.size())
        return std::nullopt;
    return args[i + 1];
}

std::optional<Escolha> escolherCenario(const QStringList& args)
{
    struct Linha {
        const char* flag;
        bool comValor;
        Cenario cenario;
    };
    static constexpr Linha tabela[] = {
        {"--teste-nuvem", false, Cenario::nuvem},
        {"--teste-login", false, Cenario::login},
        {"--teste-captura", true, Cenario::captura},
        {"--teste-janela", false, Cenario::janela},
        {"--teste-janelas", true, Cenario::janelas},
        {"--teste-desenho", true, Cenario::desenho},
        {"--teste-atualizar", true, Cenario::atualizar},
        {"--teste-fixar", false, Cenario::fixar},
        {"--teste-embaralhar", true, Cenario::embaralhar},
    };
    for (const Linha& l : tabela) {
        const QString flag = QString::fromLatin1(l.flag);
        if (!l.comValor) {
            if (args.contains(flag))
                return Escolha{l.cenario, {}};
        } else if (auto v = depois(flag, args)) {
            return Escolha{l.cenario, *v};
        }
    }
    return std::nullopt;
}

bool traduzirQt(QCoreApplication& aplicacao)
{
    // Our own texts are written in Portuguese; only Qt's dialogs need a translation.
    auto* traducao = new QTranslator(&aplicacao);
    if (!traducao->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(traducao)) {
        delete traducao;
        return false;
    }
    return true;
}

std::optional<QString> faltaSessaoX11(const QStringList& args)
{
    // The platform as Qt picks it: "-platform", else QT_QPA_PLATFORM, else X11, but the Wayland platform
    // in a Wayland session other than GNOME's. "-display" names the X server in place of DISPLAY.
    QString plataforma;
    QString tela = qEnvironmentVariable("DISPLAY");
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        const QString a = args[i].startsWith(QLatin1String("--")) ? args[i].mid(1) : args[i];
        if (a == QLatin1String("-platform"))
            plataforma = args[++i];
        else if (a == QLatin1String("-display"))
            tela = args[++i];
    }
    if (plataforma.isEmpty())
        plataforma = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (plataforma.isEmpty()) {
        const QString desktops = (qEnvironmentVariable("XDG_CURRENT_DESKTOP") + u' '
                                  + qEnvironmentVariable("XDG_SESSION_DESKTOP")).toLower();
        const bool wayland = qEnvironmentVariable("XDG_SESSION_TYPE").split(u';').contains(QLatin1String("wayland"));
        plataforma = wayland && !desktops.contains(QLatin1String("gnome")) ? QStringLiteral("wayland")
                                                                           : QStringLiteral("xcb");
    }
    // A list is tried in order, so any other platform in it may still start.
    for (const QString& nome : plataforma.split(u';'))
        if (nome.section(u':', 0, 0) != QLatin1String("xcb"))
            return std::nullopt;
    const QString inicio = QStringLiteral("O Retratito precisa de uma sessão X11 (");
    if (tela.isEmpty())
        return inicio + QStringLiteral("DISPLAY não está definido).");
    if (!X11::atende(tela.toLocal8Bit().constData()))
        return inicio + QStringLiteral("não deu para abrir a tela \"") + tela + QStringLiteral("\").");
    return std::nullopt;
}

bool semSessaoX11(const QStringList& args)
{
    const std::optional<QString> falta = faltaSessaoX11(args);
    if (falta)
        std::fprintf(stderr, "%s\n", falta->toLocal8Bit().constData());
    return falta.has_value();
}
