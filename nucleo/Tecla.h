#pragma once
// One global-shortcut key combination: the product's own key code and modifier mask.
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class QKeyEvent;

struct Tecla {
    quint32 codigo = 0;
    quint32 mods = 0;

    static constexpr quint32 ctrl = 0x100;  // "Command" in the stored mask
    static constexpr quint32 shift = 0x200;
    static constexpr quint32 alt = 0x800;
    static constexpr quint32 super = 0x1000; // "Control" in the stored mask

    // "7:4608"; empty pieces between colons are dropped. "nenhum" gives nothing.
    static std::optional<Tecla> deTexto(const QString& texto);
    // The level-0 key symbol of the event's physical key; nothing when it has no code.
    static std::optional<Tecla> deEvento(const QKeyEvent& evento);

    QString texto() const;
    QString nome() const;
    bool aceitavel() const;

    static const QList<quint32>& funcoes();
    static const QHash<quint32, QString>& nomes();

    friend bool operator==(const Tecla&, const Tecla&) = default;
};
