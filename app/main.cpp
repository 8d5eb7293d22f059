#include "app/App.h"
#include "app/Entrada.h"
#include "kit/Icone.h"
#include "nucleo/Instancia.h"
#include "scenarios/Testes.h"

#include <QApplication>

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // Photos are decoded and encoded on pool threads. With an arena per thread, glibc keeps tens of
    // megabytes of freed photo memory in each (above what malloc_trim can return); two arenas keep
    // an idle tray program near its starting size after many captures, at no measured cost.
    mallopt(M_ARENA_MAX, 2);
#endif
    QApplication a(argc, argv);
    argumentos = a.arguments();
    app = &a;
    a.setApplicationName(QStringLiteral("Retratito"));
    a.setApplicationVersion(QStringLiteral(RETRATITO_VERSAO));
    a.setDesktopFileName(QStringLiteral("app.retratito.Retratito"));
    a.setQuitOnLastWindowClosed(false);
    a.setWindowIcon(IconeApp::aplicativo(64));
    traduzirQt(a);

    if (const auto escolha = escolherCenario(argumentos)) {
        const QString v = escolha->valor;
        switch (escolha->cenario) {
        case Cenario::nuvem: rodarTeste([] { return Testes::nuvem(); });
        case Cenario::login: rodarTeste([] { return Testes::login(); });
        case Cenario::captura: rodarTeste([v] { return Testes::captura(v); });
        case Cenario::janela: rodarTeste([] { return Testes::janela(); });
        case Cenario::janelas: rodarTeste([v] { return Testes::janelas(v); });
        case Cenario::desenho: rodarTeste([v] { return Testes::desenho(v); });
        case Cenario::atualizar: rodarTeste([v] { return Testes::atualizar(v); });
        case Cenario::fixar: rodarTeste([] { return Testes::fixar(); });
        case Cenario::embaralhar:
            rodarTeste([v]() -> QCoro::Task<int> { co_return Testes::embaralhar(v); });
        }
    }

    // Normal mode: one instance per session; a second launch re-opens the first.
    Instancia instancia;
    App* delegado = nullptr;
    if (!instancia.registrar([&delegado] { if (delegado) delegado->reaberto(); }))
        return 0;
    App app_;
    delegado = &app_;
    app_.iniciar();
    return a.exec();
}
