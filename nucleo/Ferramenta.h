#pragma once
// Editor tool and blur style. Their raw names are written to config.txt as they stand.
#include <QString>
#include <optional>
#include <array>

enum class Ferramenta {
    nenhuma, mover, caneta, marcaTexto, linha, seta,
    retangulo, retanguloCheio, borrar, embaralhar, recortar, texto
};

// What kind of tool it is: one answer for the mouse, the wheel, the cursors and the menus.
// The hand tools: a press moves what lies under it (the selection, a pinned print).
constexpr bool ehMover(Ferramenta f)
{
    return f == Ferramenta::nenhuma || f == Ferramenta::mover;
}
// A press on a label takes it (to move it, size it, open its menu).
constexpr bool pegaTexto(Ferramenta f)
{
    return ehMover(f) || f == Ferramenta::texto;
}
// A press on a cut-out piece takes it; its handles answer.
constexpr bool pegaRecorte(Ferramenta f)
{
    return ehMover(f) || f == Ferramenta::recortar;
}
// Every tool from the pen on acts inside the selection.
constexpr bool desenha(Ferramenta f)
{
    return int(f) >= int(Ferramenta::caneta);
}
// A freehand stroke through the pointer's points.
constexpr bool ehTraco(Ferramenta f)
{
    return f == Ferramenta::caneta || f == Ferramenta::marcaTexto;
}
// A line, arrow or rectangle from the press point to the pointer.
constexpr bool ehForma(Ferramenta f)
{
    return f == Ferramenta::linha || f == Ferramenta::seta || f == Ferramenta::retangulo
           || f == Ferramenta::retanguloCheio;
}
// A rectangle dragged over the picture: blur, scramble, scissors.
constexpr bool arrastaRetangulo(Ferramenta f)
{
    return f == Ferramenta::borrar || f == Ferramenta::embaralhar || f == Ferramenta::recortar;
}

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
