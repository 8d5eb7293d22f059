#include "Borrar.h"

#include <QPainter>

int Borrar::lado(qreal) { return 10; }
std::optional<BlocosBorrar> Borrar::blocos(const QImage&, qreal, const QRectF&) { return std::nullopt; }
std::optional<Borrar::Borrao> Borrar::borrao(const std::optional<BlocosBorrar>&, EstiloBorrar, quint64,
                                             const QRectF&, const QRectF&) { return std::nullopt; }
quint64 Borrar::novaSemente() { return 1; }
void Borrar::desenharMosaico(QPainter&, const QRectF&, const QRectF&, const QImage&) {}
const std::array<Runas::Forma, 26>& Runas::formas() { static const std::array<Forma, 26> f{}; return f; }
quint64 Runas::Gerador::proximo() { return 0; }
Runas::Cores Runas::cores(const BlocosBorrar&, const QRectF&) { return {}; }
void Runas::desenhar(QPainter&, const QRectF&, const QColor&, const QColor&, quint64) {}
