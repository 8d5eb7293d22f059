#pragma once
// Reading the wire by hand: the stand-in must not share a decoder with the client it checks.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace Fio {
// "%XX" → byte; nullopt on a broken escape. With `mais`, "+" becomes a space (form bodies).
std::optional<QByteArray> decodificar(const QByteArray& texto, bool mais = false);
// Everything but letters, digits and "-._~" as "%XX" in upper case.
QByteArray codificar(const QByteArray& texto);

// "a=1&b=2" in order; names and values decoded (nullopt when any escape is broken).
using Pares = QList<QPair<QString, QString>>;
std::optional<Pares> pares(const QByteArray& texto, bool mais = false);
// The last value of `nome`, if any.
std::optional<QString> valor(const Pares& p, const QString& nome);

QByteArray base64url(const QByteArray& dados);

// "multipart/related; boundary=b" body: exactly two parts, each with only a Content-Type header,
// closed by "--b--" and nothing after it.
struct Parte {
    QByteArray tipo;
    QByteArray corpo;
};
struct Multipart {
    QList<Parte> partes;
    QString erro; // empty when the body is well formed
};
Multipart multipart(const QByteArray& tipoConteudo, const QByteArray& corpo);

// UTC time with six fractional digits and "Z", from microseconds since the epoch.
QString hora(qint64 microssegundos);
} // namespace Fio
