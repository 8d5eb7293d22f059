/*
 * Parses and writes the small text formats of HTTP traffic: percent escapes, query pairs, two-part
 * multipart bodies and UTC times. decodificar() is the base of pares(), whose list valor() then
 * searches. Broken input is reported through an empty optional or, for multipart, a message in
 * erro; no function keeps state between calls.
 */
#include "Fio.h"

#include <QDateTime>

namespace Fio {
namespace {
int hex(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

std::optional<QByteArray> decodificar(const QByteArray& texto, bool mais)
{
    QByteArray r;
    r.reserve(texto.size());
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (c == '%') {
            // Both digits must lie inside the text: in "a%4" the size is 3 and i is 1, so 3 >= 3
            // refuses the whole text.
            if (i + 2 >= texto.size())
                return std::nullopt;
            const int a = hex(texto[i + 1]), b = hex(texto[i + 2]);
            if (a < 0 || b < 0) return std::nullopt;
            // "%41" gives 4 * 16 + 1 = 65, the letter A. The result is bytes, and reading them as
            // UTF-8 is left to the caller.
            r.append(char(a * 16 + b));
            i += 2;
        } else if (c == '+' && mais) {
            r.append(' ');
        } else {
            r.append(c);
        }
    }
    return r;
}

QByteArray codificar(const QByteArray& texto)
{
    static const char digitos[] = "0123456789ABCDEF";
    QByteArray r;
    for (const char c : texto) {
        const bool livre = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        if (livre) {
            r.append(c);
        } else {
            // char may be signed, and a negative value would index digitos out of range. The bytes
            // C3 A9 of "é" become "%C3%A9".
            const auto u = static_cast<unsigned char>(c);
            r.append('%').append(digitos[u >> 4]).append(digitos[u & 15]);
        }
    }
    return r;
}

std::optional<Pares> pares(const QByteArray& texto, bool mais)
{
    Pares r;
    for (const QByteArray& par : texto.split('&')) {
        // Stray separators as in "a=1&&b=2" are skipped, so an empty text gives an empty list and
        // not nullopt.
        if (par.isEmpty()) continue;
        // The split comes before decoding and at the first "=": "a=b=c" gives the value "b=c", and
        // "%3D" stays data. A name without "=" gets an empty value.
        const qsizetype igual = par.indexOf('=');
        const auto nome = decodificar(igual < 0 ? par : par.left(igual), mais);
        const auto valor = decodificar(igual < 0 ? QByteArray() : par.mid(igual + 1), mais);
        if (!nome || !valor) return std::nullopt;
        r.append({QString::fromUtf8(*nome), QString::fromUtf8(*valor)});
    }
    return r;
}

std::optional<QString> valor(const Pares& p, const QString& nome)
{
    std::optional<QString> r;
    // No early exit, so a later duplicate overwrites an earlier one.
    for (const auto& [n, v] : p)
        if (n == nome) r = v;
    return r;
}

QByteArray base64url(const QByteArray& dados)
{
    return dados.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

Multipart multipart(const QByteArray& tipoConteudo, const QByteArray& corpo)
{
    Multipart m;
    const QByteArray tipo = tipoConteudo.trimmed();
    const QByteArray prefixo = "multipart/related; boundary=";
    if (!tipo.startsWith(prefixo)) {
        m.erro = QStringLiteral("Content-Type não é multipart/related com boundary");
        return m;
    }
    const QByteArray b = tipo.mid(prefixo.size());
    // 70 characters is the multipart standard's limit for a boundary. A quoted boundary is refused
    // as well.
    if (b.isEmpty() || b.size() > 70 || b.contains(' ') || b.contains(';') || b.contains('"')) {
        m.erro = QStringLiteral("boundary inválido");
        return m;
    }
    // The opening mark has no line break before it because it starts the body. In the other two
    // that break belongs to the mark, so it does not end up in a part's data.
    const QByteArray abre = "--" + b + "\r\n";
    const QByteArray entre = "\r\n--" + b + "\r\n";
    const QByteArray fecha = "\r\n--" + b + "--";
    if (!corpo.startsWith(abre)) {
        m.erro = QStringLiteral("o corpo não começa pelo boundary");
        return m;
    }
    if (!corpo.endsWith(fecha)) {
        m.erro = QStringLiteral("o corpo não termina em --boundary-- (ou há algo depois)");
        return m;
    }
    const QByteArray miolo = corpo.mid(abre.size(), corpo.size() - abre.size() - fecha.size());
    // The image may hold anything, so only the first separator splits the two parts.
    const qsizetype meio = miolo.indexOf(entre);
    if (meio < 0) {
        m.erro = QStringLiteral("falta a segunda parte");
        return m;
    }
    for (const QByteArray& bruto : {miolo.left(meio), miolo.mid(meio + entre.size())}) {
        const qsizetype fimCabeca = bruto.indexOf("\r\n\r\n");
        if (fimCabeca < 0) {
            m.erro = QStringLiteral("parte sem linha em branco depois do cabeçalho");
            return m;
        }
        const QByteArray cabeca = bruto.left(fimCabeca);
        // A line break inside the header block means a second header, which is refused.
        if (cabeca.contains("\r\n") || !cabeca.toLower().startsWith("content-type:")) {
            m.erro = QStringLiteral("cada parte deve ter só o cabeçalho Content-Type");
            return m;
        }
        // 13 is the length of "content-type:" and 4 that of the blank line's two CRLF pairs.
        m.partes.append({cabeca.mid(13).trimmed(), bruto.mid(fimCabeca + 4)});
    }
    // mid(2) drops the leading CRLF, so the closing mark is found anywhere in the first part, even
    // in the middle of a line.
    if (m.partes[0].corpo.contains(fecha.mid(2))) m.erro = QStringLiteral("boundary dentro dos metadados");
    return m;
}

QString hora(qint64 us)
{
    // Rounds down for negative times too: -1 gives seg = -1 and resto = 999999, the last
    // microsecond of 1969. Plain division would give 0 and a negative rest.
    const qint64 seg = us >= 0 ? us / 1000000 : (us - 999999) / 1000000;
    const qint64 resto = us - seg * 1000000;
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seg, Qt::UTC);
    // The rest is padded to six digits, so 42 becomes ".000042Z".
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('.')
        + QStringLiteral("%1").arg(resto, 6, 10, QLatin1Char('0')) + QLatin1Char('Z');
}
} // namespace Fio
