#pragma once
// Editor tool and blur style. Their raw names are written to config.txt as they stand.
#include <QString>
#include <optional>
#include <array>

enum class Ferramenta {
    nenhuma, mover, caneta, marcaTexto, linha, seta,
    retangulo, retanguloCheio, borrar, embaralhar, recortar, texto
};

inline constexpr std::array<Ferramenta, 12> todasFerramentas{
    Ferramenta::nenhuma, Ferramenta::mover, Ferramenta::caneta, Ferramenta::marcaTexto,
    Ferramenta::linha, Ferramenta::seta, Ferramenta::retangulo, Ferramenta::retanguloCheio,
    Ferramenta::borrar, Ferramenta::embaralhar, Ferramenta::recortar, Ferramenta::texto};

inline QString nomeBruto(Ferramenta f)
{
    switch (f) {
    case Ferramenta::nenhuma: return QStringLiteral("nenhuma");
    case Ferramenta::mover: return QStringLiteral("mover");
    case Ferramenta::caneta: return QStringLiteral("caneta");
    case Ferramenta::marcaTexto: return QStringLiteral("marcaTexto");
    case Ferramenta::linha: return QStringLiteral("linha");
    case Ferramenta::seta: return QStringLiteral("seta");
    case Ferramenta::retangulo: return QStringLiteral("retangulo");
    case Ferramenta::retanguloCheio: return QStringLiteral("retanguloCheio");
    case Ferramenta::borrar: return QStringLiteral("borrar");
    case Ferramenta::embaralhar: return QStringLiteral("embaralhar");
    case Ferramenta::recortar: return QStringLiteral("recortar");
    case Ferramenta::texto: return QStringLiteral("texto");
    }
    return {};
}

inline std::optional<Ferramenta> ferramentaDeNome(const QString& nome)
{
    for (Ferramenta f : todasFerramentas)
        if (nomeBruto(f) == nome)
            return f;
    return std::nullopt;
}

enum class EstiloBorrar { runas, blocos };

inline QString nomeBruto(EstiloBorrar e)
{
    return e == EstiloBorrar::runas ? QStringLiteral("runas") : QStringLiteral("blocos");
}

inline std::optional<EstiloBorrar> estiloDeNome(const QString& nome)
{
    if (nome == QLatin1String("runas")) return EstiloBorrar::runas;
    if (nome == QLatin1String("blocos")) return EstiloBorrar::blocos;
    return std::nullopt;
}
