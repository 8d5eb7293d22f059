#include "cloud/Nuvem.h"

#include <QTextBoundaryFinder>
#include <cstdio>
#include <openssl/rand.h>

// Uploads and account reads are not reachable from this version: they fail as a network error,
// so callers keep their local-copy path.
namespace {
ErroQZ indisponivel()
{
    return ErroQZ(QStringLiteral("rede"), QStringLiteral("A nuvem ainda não está disponível nesta versão."));
}

// The first n user-perceived characters, so that an accent or an emoji is never cut in half.
QString primeirosCaracteres(const QString& texto, int n)
{
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, texto);
    int contados = 0;
    while (contados < n && f.toNextBoundary() != -1)
        ++contados;
    return contados < n ? texto : texto.left(f.position());
}
} // namespace

namespace Nuvem {
QCoro::Task<Resultado> enviar(Sessao&, QByteArray, QString, int, int, std::optional<QString>)
{
    throw indisponivel();
    co_return Resultado{};
}

QCoro::Task<Conta> lerConta(Sessao&, QString)
{
    throw indisponivel();
    co_return Conta{};
}

ErroQZ falha(int status, const QString& texto)
{
    // Read live, not from the snapshot: a process may turn it on for itself.
    if (qgetenv("RETRATITO_DEBUG") == "1") {
        const QByteArray linha = "[nuvem " + QByteArray::number(status) + "] " + texto.toUtf8() + "\n";
        std::fwrite(linha.constData(), 1, size_t(linha.size()), stderr);
        std::fflush(stderr);
    }
    if (status == 401)
        return ErroQZ(QStringLiteral("sessao"), QStringLiteral("Sessão vencida. Entre de novo."));
    if (status == 403)
        return ErroQZ(QStringLiteral("negado"),
                      QStringLiteral("A nuvem recusou (sua conta pode estar bloqueada ou passou de um limite)."));
    return ErroQZ(QStringLiteral("rede"), QStringLiteral("Falha na nuvem (") + QString::number(status)
                                              + QStringLiteral("). ") + primeirosCaracteres(texto, 200));
}

const QString& base62()
{
    static const QString a = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    return a;
}

QString novoId(int n)
{
    QString id;
    if (n <= 0)
        return id;
    id.reserve(n);
    while (id.size() < n) {
        unsigned char bytes[32];
        if (RAND_bytes(bytes, sizeof bytes) != 1)
            continue; // the source failed: draw again
        for (const unsigned char b : bytes) {
            // 248 = 4 x 62: dropping the rest keeps every character equally likely.
            if (b > 247 || id.size() >= n)
                continue;
            id.append(base62().at(b % 62));
        }
    }
    return id;
}
} // namespace Nuvem
