/*
 * Keeps a session's identity token usable: it trades the refresh token for a new one over HTTP,
 * reads the user's details out of the reply, and signs up guest accounts. token() hands out the
 * stored token while the session's clock is before expiraEm and otherwise goes through renovar(),
 * which posts the request and leaves the reply to aplicarRenovacao(). renovado() takes the same
 * path without looking at the clock. Replies are read leniently, a missing or mistyped field
 * counting as absent, and failures surface as ErroQZ.
 */
#include "cloud/Sessao.h"

#include "cloud/Config.h"
#include "cloud/ErroQZ.h"

#include <QJsonObject>
#include <QStringDecoder>
#include <cmath>

namespace {
// Text that is not a JSON object gives an empty one, so callers detect a bad reply by the fields
// they miss.
QJsonObject objeto(const QString& texto)
{
    const std::optional<QJsonValue> v = Json::ler(texto);
    return v && v->isObject() ? v->toObject() : QJsonObject();
}

std::optional<QString> textoDe(const QJsonObject& o, const QString& nome)
{
    const QJsonValue v = o.value(nome);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// The service's lifetime in seconds as text, less 300 s of margin; 3300 s when it is not a number.
std::chrono::seconds validade(const std::optional<QString>& texto)
{
    bool ok = false;
    const double s = texto.value_or(QStringLiteral("3600")).toDouble(&ok);
    // A bound keeps an absurd lifetime from overflowing the clock.
    if (!ok || !std::isfinite(s) || std::fabs(s) > 1e12)
        return std::chrono::seconds(3300);
    // "3600" gives 3300 s. A lifetime under 300 goes negative ("120" gives -180), so the token
    // counts as expired at once and the next token() renews it.
    return std::chrono::seconds(qint64(s) - 300);
}

// Form encoding: letters, marks, digits and - . _ ~ as they are, everything else as %XX of its UTF-8.
QByteArray valorDeFormulario(const QString& texto)
{
    QByteArray r;
    // Walks whole code points, not UTF-16 units, so a character outside the basic plane is encoded
    // as one UTF-8 sequence. "+" becomes %2B, since a bare one would be read as a space in a form.
    for (const char32_t c : texto.toUcs4()) {
        const QString s = QString::fromUcs4(&c, 1);
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == U'-' || c == U'.' || c == U'_' || c == U'~') {
            r += s.toUtf8();
            continue;
        }
        for (const char b : s.toUtf8())
            r += '%' + QByteArray::number(uchar(b), 16).toUpper().rightJustified(2, '0');
    }
    return r;
}

// The claims in the middle of a three-piece identity token; an empty object when unreadable.
QJsonObject reivindicacoes(const QString& meio)
{
    // Tokens use the URL-safe alphabet without padding; this restores the standard form, so 10
    // characters gain two "=" to reach 12.
    QByteArray b64 = meio.toLatin1();
    b64.replace('-', '+').replace('_', '/');
    while (b64.size() % 4 != 0)
        b64 += '=';
    QString texto = QStringLiteral("{}");
    const auto bytes = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
    if (bytes) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The bytes are decoded when the result becomes a QString, so hasError() has to be asked
        // after this line.
        const QString t = utf8(*bytes);
        if (!utf8.hasError())
            texto = t;
    }
    return objeto(texto);
}
} // namespace

QCoro::Task<> Sessao::renovar()
{
    const QByteArray corpo = "grant_type=refresh_token&refresh_token=" + valorDeFormulario(refreshToken);
    const Http::Resposta r =
        co_await Http::pedir(QStringLiteral("POST"), Config::token() + QStringLiteral("?key=") + Config::chave(), corpo,
                             QStringLiteral("application/x-www-form-urlencoded"));
    aplicarRenovacao(r);
}

// Both throws come before the first assignment, so a refused or unreadable reply leaves the
// session as it was.
void Sessao::aplicarRenovacao(const Http::Resposta& resposta)
{
    if (resposta.status != 200) {
        static const char* const recusas[] = {"TOKEN_EXPIRED", "USER_NOT_FOUND", "INVALID_REFRESH_TOKEN", "USER_DISABLED"};
        QString codigo = QStringLiteral("rede");
        // Any of these codes in the body means signing in again is needed ("sessao"); every other
        // failure stays "rede".
        for (const char* p : recusas)
            if (resposta.texto.contains(QLatin1String(p)))
                codigo = QStringLiteral("sessao");
        throw ErroQZ(codigo, QStringLiteral("Não deu para renovar a sessão (") + QString::number(resposta.status)
                                 + QStringLiteral(")"));
    }
    const QJsonObject o = objeto(resposta.texto);
    const std::optional<QString> novo = textoDe(o, QStringLiteral("id_token"));
    if (!novo)
        throw ErroQZ(QStringLiteral("rede"), QStringLiteral("Resposta estranha ao renovar a sessão."));
    idToken = novo;
    // A reply without a new refresh token keeps the current one.
    if (const auto rt = textoDe(o, QStringLiteral("refresh_token")))
        refreshToken = *rt;
    expiraEm = relogio() + validade(textoDe(o, QStringLiteral("expires_in")));

    const QStringList pedacos = novo->split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // The new token and its expiry are already stored; only the user's details stay as they were.
    if (pedacos.size() < 2)
        return;
    // Unreadable claims give an empty object: uid is kept, but email and nome are cleared and
    // visitante becomes false.
    const QJsonObject c = reivindicacoes(pedacos.at(1));
    if (const auto id = textoDe(c, QStringLiteral("user_id")))
        uid = *id;
    else if (const auto sub = textoDe(c, QStringLiteral("sub")))
        uid = *sub;
    email = textoDe(c, QStringLiteral("email"));
    nome = textoDe(c, QStringLiteral("name"));
    const QJsonValue firebase = c.value(QStringLiteral("firebase"));
    visitante = firebase.isObject()
                && firebase.toObject().value(QStringLiteral("sign_in_provider")) == QJsonValue(QStringLiteral("anonymous"));
}

QCoro::Task<QString> Sessao::token()
{
    // co_return copies: QCoro 0.8 moves from an lvalue given to co_return, which would empty the member.
    if (idToken && relogio() < expiraEm)
        co_return QString(*idToken);
    co_await renovar();
    if (!idToken)
        throw ErroQZ(QStringLiteral("sessao"), QStringLiteral("Sessão vencida. Entre de novo."));
    co_return QString(*idToken);
}

// Renews even when expiraEm is still ahead, because pedirComo() calls it after a 401, when the
// clock says nothing about the refused token.
QCoro::Task<QString> Sessao::renovado()
{
    co_await renovar();
    // A renewal that went through always holds a token.
    co_return QString(*idToken);
}

QCoro::Task<Sessao> Sessao::novoVisitante()
{
    const Http::Resposta r = co_await Http::pedir(
        QStringLiteral("POST"), Config::identidade() + QStringLiteral("accounts:signUp?key=") + Config::chave(),
        QByteArray(R"({"returnSecureToken":true})"), QStringLiteral("application/json"));
    const QJsonObject o = objeto(r.texto);
    const std::optional<QString> refresh = textoDe(o, QStringLiteral("refreshToken"));
    if (r.status != 200 || !refresh)
        throw ErroQZ(QStringLiteral("rede"), QStringLiteral("Falha ao criar a conta de visitante (")
                                                 + QString::number(r.status) + QStringLiteral(")"));
    Sessao s(*refresh, true);
    s.uid = textoDe(o, QStringLiteral("localId")).value_or(QString());
    // Without an identity token here, the first token() call fetches one with the refresh token.
    s.idToken = textoDe(o, QStringLiteral("idToken"));
    s.expiraEm = s.relogio() + validade(textoDe(o, QStringLiteral("expiresIn")));
    co_return s;
}
