/*
 * Keeps up to two global key grabs in step with the chosen shortcuts. Each slot holds the wanted
 * combination, whether its grab succeeded and the id to release it by. Changes of shortcut or
 * keyboard release everything before registering again, while the timer only fills the gaps.
 * Presses come back from the grabber and are queued on the event loop, where the pause is checked.
 */
#include "nucleo/Atalhos.h"

#include "platform/AtalhosX11.h"

#include <QStringList>

Atalhos::Atalhos(std::function<void()> acao_, std::optional<Tecla> atalho1, std::optional<Tecla> atalho2,
                 QObject* parent)
    : QObject(parent), acao(std::move(acao_))
{
    manipulador = std::make_unique<GrabX11>();
    manipulador->aoApertar = [this](int) { apertou(); };
    manipulador->aoMudarTeclado = [this] { tecladoMudou(); };

    relogio.setInterval(15000);
    connect(&relogio, &QTimer::timeout, this, &Atalhos::tique);
    relogio.start();

    // Comes last because it needs the grabber. No listener can be set yet, so this first notice
    // reaches nobody.
    definir(atalho1, atalho2);
}

Atalhos::~Atalhos()
{
    parar();
}

void Atalhos::apertou()
{
    // Read the pause when the action runs: a press queued just before recording started
    // must not take a print.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!pausado && acao)
                acao();
        },
        Qt::QueuedConnection);
}

void Atalhos::registrar()
{
    for (int i = 0; i < 2; ++i) {
        // Skipping slots already held lets the timer call this repeatedly without grabbing a key
        // twice.
        if (!teclas[i] || ok[i])
            continue;
        // After parar() there is no handler: a grab then would only swallow the keys.
        const int id = i + 1;
        ok[i] = manipulador && manipulador->registrar(id, teclas[i]->codigo, teclas[i]->mods);
        refs[i] = ok[i] ? std::optional<int>(id) : std::nullopt;
    }
}

void Atalhos::soltar()
{
    for (int i = 0; i < 2; ++i) {
        if (refs[i] && manipulador)
            manipulador->soltar(*refs[i]);
        refs[i].reset();
        ok[i] = false;
    }
}

void Atalhos::definir(std::optional<Tecla> atalho1, std::optional<Tecla> atalho2)
{
    // Released before `teclas` changes. While paused the new pair is only stored, and retomar()
    // registers it.
    soltar();
    teclas[0] = atalho1;
    teclas[1] = atalho1 && atalho2 && *atalho1 == *atalho2 ? std::nullopt : atalho2;
    if (!pausado)
        registrar();
    avisar();
}

bool Atalhos::faltando() const
{
    return (teclas[0] && !ok[0]) || (teclas[1] && !ok[1]);
}

void Atalhos::avisar()
{
    if (mudou)
        mudou();
    if (mudouConfig)
        mudouConfig();
}

void Atalhos::tique()
{
    // When nothing is missing the listeners are not called either.
    if (pausado || !faltando())
        return;
    registrar();
    avisar();
}

void Atalhos::tecladoMudou()
{
    // Keycodes and modifier bits may have moved: take every grab again from scratch.
    soltar();
    if (!pausado)
        registrar();
    avisar();
}

void Atalhos::pausar()
{
    // Set before the release, so a press already queued finds the pause and does nothing.
    pausado = true;
    soltar();
}

void Atalhos::retomar()
{
    pausado = false;
    registrar();
    avisar();
}

void Atalhos::tentarDeNovo()
{
    registrar();
    avisar();
}

std::optional<bool> Atalhos::estado(int slot) const
{
    if (slot < 0 || slot > 1 || !teclas[slot])
        return std::nullopt;
    return ok[slot];
}

void Atalhos::parar()
{
    // The grabs are released while the grabber still exists. A second call, as from the
    // destructor, finds nothing left to release.
    relogio.stop();
    soltar();
    manipulador.reset();
}

QString Atalhos::descricao() const
{
    QStringList nomes;
    // Names only what is really held: if the second grab failed, only the first is shown.
    for (int i = 0; i < 2; ++i)
        if (ok[i] && teclas[i])
            nomes << teclas[i]->nome();
    return nomes.isEmpty() ? QStringLiteral("o ícone do Retratito") : nomes.join(QStringLiteral(" ou "));
}

QString Atalhos::instrucao() const
{
    for (bool b : ok)
        if (b)
            return QStringLiteral("Aperte ") + descricao();
    return QStringLiteral("Clique no ícone do Retratito, na área de notificação,");
}
