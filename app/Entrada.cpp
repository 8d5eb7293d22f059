#include "app/Entrada.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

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
