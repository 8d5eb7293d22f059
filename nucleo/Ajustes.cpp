/*
 * Moves the settings between their fields and the text entries of the configuration file. Reading
 * starts from the defaults and replaces a field only when its entry can be used, so a missing or
 * damaged entry costs no other setting. Writing turns every field into text and has Guarda merge
 * the entries into the file, which keeps entries unknown to this class. The text forms in ler()
 * and entradas() must stay in step.
 */
#include "nucleo/Ajustes.h"

#include "nucleo/Guarda.h"
#include "nucleo/Cores.h"
#include "nucleo/Paleta.h"

Ajustes::Ajustes()
    : cor(Menus::paleta()[0]), espessuras(padraoEspessuras()), pasta(Guarda::pastaPrints())
{
}

// The keys also decide which tools have a stored thickness, since ler() looks up just the tools
// found here.
QMap<Ferramenta, qint64> Ajustes::padraoEspessuras()
{
    return {{Ferramenta::caneta, 4}, {Ferramenta::marcaTexto, 18}, {Ferramenta::linha, 4},
            {Ferramenta::seta, 4}, {Ferramenta::retangulo, 4}};
}

// Touches only the drawing fields, in memory: shortcuts, folder and blur style stay, and the file
// changes at the next salvar().
void Ajustes::restaurarDesenho()
{
    tamFonte = 20;
    cor = Menus::paleta()[0];
    fundoTexto.reset();
    espessuras = padraoEspessuras();
}

namespace {
// A decimal signed 64-bit integer: optional sign, digits only, no overflow.
std::optional<qint64> decimal(const QString& s)
{
    qsizetype i = (s.startsWith(u'+') || s.startsWith(u'-')) ? 1 : 0;
    if (i == s.size())
        return std::nullopt;
    // toLongLong() alone would put up with surrounding spaces. It still decides overflow below:
    // 9223372036854775808 has only digits but gives nothing.
    for (qsizetype k = i; k < s.size(); ++k)
        if (s[k] < u'0' || s[k] > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 v = s.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}
} // namespace

Ajustes Ajustes::ler()
{
    const Guarda::Mapa m = Guarda::config();
    Ajustes a;
    // Three outcomes: "nenhum" clears the shortcut, a readable combination replaces it, and a
    // missing or unreadable entry keeps the default.
    auto tecla = [&](const QString& k, std::optional<Tecla>& campo) {
        const auto it = m.constFind(k);
        if (it == m.cend())
            return;
        if (*it == QLatin1String("nenhum"))
            campo.reset();
        else if (auto t = Tecla::deTexto(*it))
            campo = t;
    };
    auto sim = [&](const QString& k, bool& campo) {
        const auto it = m.constFind(k);
        // A present entry other than "1" reads as off, even where the default is on.
        if (it != m.cend())
            campo = *it == QLatin1String("1");
    };
    auto num = [&](const QString& k, qint64& campo) {
        const auto it = m.constFind(k);
        if (it != m.cend())
            if (auto v = decimal(*it))
                campo = *v;
    };
    tecla(QStringLiteral("atalho1"), a.atalho1);
    tecla(QStringLiteral("atalho2"), a.atalho2);
    sim(QStringLiteral("avisos"), a.avisos);
    sim(QStringLiteral("abrirLink"), a.abrirLink);
    sim(QStringLiteral("salvarCopia"), a.salvarCopia);
    sim(QStringLiteral("atualizar"), a.atualizar);
    sim(QStringLiteral("legenda"), a.legenda);
    num(QStringLiteral("fonte"), a.tamFonte);
    if (auto c = corDeHex(m.value(QStringLiteral("cor"))))
        a.cor = *c;
    // Assigned without a check, unlike `cor`: no readable colour means no background.
    a.fundoTexto = corDeHex(m.value(QStringLiteral("fundoTexto")));
    a.borrar = m.value(QStringLiteral("borrar")) == QLatin1String("runas") ? EstiloBorrar::runas
                                                                           : EstiloBorrar::blocos;
    for (auto it = a.espessuras.begin(); it != a.espessuras.end(); ++it)
        num(QStringLiteral("esp.") + nomeBruto(it.key()), it.value());
    const QString pasta = m.value(QStringLiteral("pasta"));
    if (!pasta.trimmed().isEmpty())
        a.pasta = pasta;
    return a;
}

QMap<QString, QString> Ajustes::entradas() const
{
    auto tecla = [](const std::optional<Tecla>& t) { return t ? t->texto() : QStringLiteral("nenhum"); };
    auto sim = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    // Cleared fields are written too, as "nenhum" or an empty value. The merge would otherwise
    // leave the old entry in the file, and the next read would bring it back.
    QMap<QString, QString> e{
        {QStringLiteral("atalho1"), tecla(atalho1)},
        {QStringLiteral("atalho2"), tecla(atalho2)},
        {QStringLiteral("avisos"), sim(avisos)},
        {QStringLiteral("abrirLink"), sim(abrirLink)},
        {QStringLiteral("salvarCopia"), sim(salvarCopia)},
        {QStringLiteral("atualizar"), sim(atualizar)},
        {QStringLiteral("legenda"), sim(legenda)},
        {QStringLiteral("fonte"), QString::number(tamFonte)},
        {QStringLiteral("cor"), hex(cor)},
        {QStringLiteral("fundoTexto"), fundoTexto ? hex(*fundoTexto) : QString()},
        {QStringLiteral("borrar"), nomeBruto(borrar)},
        {QStringLiteral("pasta"), pasta},
    };
    // One entry per tool, such as "esp.caneta" with "4".
    for (auto it = espessuras.cbegin(); it != espessuras.cend(); ++it)
        e.insert(QStringLiteral("esp.") + nomeBruto(it.key()), QString::number(it.value()));
    return e;
}

Guarda::Gravacao Ajustes::salvar() const
{
    return Guarda::config(entradas());
}
