#pragma once
// The product's key codes and the X11 key symbols they stand for, both ways.
#include <QList>
#include <cstdint>
#include <optional>

namespace TeclasX11 {
using Keysym = std::uint32_t;

// Every key symbol that carries the code; the first is the main one.
QList<Keysym> keysymsDoCodigo(quint32 codigo);
std::optional<quint32> codigoDoKeysym(Keysym sym);
// Level-0 key symbol of a keycode on the running X display.
std::optional<quint32> codigoDoKeycode(quint32 keycode);
} // namespace TeclasX11
