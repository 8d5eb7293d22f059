/*
 * Imitates, in memory, the sign-in, document, object and web site services a client talks to, with
 * control routes that let a test set up and inspect them. Requests enter through atender(), which
 * sends control calls to controle(); the others are logged, matched against planned failures and
 * then answered by their service. A user comes from a sign-up, the site or control and holds a
 * refresh token; emitir() hands out ID tokens and records them, and autorizado() looks them up for
 * documents and objects. That state lives in the object's containers until zerar().
 */
#include "NuvemLocal.h"

#include "Fio.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <chrono>

namespace {
// The refusal words /usuarios accepts for a user. The token route sends the stored word back as
// its error message.
const QStringList palavrasRecusa = {QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("USER_NOT_FOUND"),
    QStringLiteral("INVALID_REFRESH_TOKEN"), QStringLiteral("USER_DISABLED")};

// Draws n characters from 62 letters and digits: bounded(62) gives 0 to 61, so the string's
// closing zero is not picked. None of them needs escaping in a URL.
QString aleatorio(int n)
{
    static const char alfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString r;
    for (int i = 0; i < n; ++i)
        r.append(QLatin1Char(alfabeto[QRandomGenerator::global()->bounded(62)]));
    return r;
}

// Microseconds since the epoch from the system clock, untouched by the shift set through /relogio.
qint64 agoraRealUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

Resposta json(int status, const QJsonValue& v)
{
    Resposta r;
    r.status = status;
    r.cabecalhos.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=UTF-8")));
    // Arrays stay arrays; anything else goes through toObject(), so a bare string or number would
    // come out as {}.
    r.corpo = v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                          : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    return r;
}

// The error shape the hosted services use.
Resposta erro(int status, const QString& mensagem, const QString& situacao = {})
{
    QJsonObject e{{"code", status}, {"message", mensagem}};
    // The control routes pass no situacao, so their errors carry just "code" and "message".
    if (!situacao.isEmpty()) e.insert("status", situacao);
    return json(status, QJsonObject{{"error", e}});
}

Resposta texto(int status, const QByteArray& corpo, const QByteArray& tipo = "text/plain; charset=utf-8")
{
    Resposta r;
    r.status = status;
    r.cabecalhos.append(qMakePair(QByteArray("Content-Type"), tipo));
    r.corpo = corpo;
    return r;
}

// Accepts an object at the top level and nothing else: arrays, broken JSON and an empty body give
// nullopt.
std::optional<QJsonObject> objetoJson(const QByteArray& corpo)
{
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(corpo, &e);
    if (e.error != QJsonParseError::NoError || !d.isObject()) return std::nullopt;
    return d.object();
}

bool utf8(const QByteArray& b)
{
    // The decoder works lazily: building the QString makes it run, and before that hasError()
    // would have nothing to report.
    QStringDecoder d(QStringDecoder::Utf8);
    (void)QString(d(b));
    return !d.hasError();
}

// Path segments, each decoded; nullopt on a broken escape.
std::optional<QStringList> segmentos(const QByteArray& caminho)
{
    QStringList r;
    const QList<QByteArray> brutos = caminho.split('/');
    // Starts at 1 because the text before the leading "/" is empty. Splitting before decoding
    // keeps a "%2F" inside its segment: "/o/a%2Fb" gives "o" and "a/b".
    for (qsizetype i = 1; i < brutos.size(); ++i) {
        const auto s = Fio::decodificar(brutos[i]);
        if (!s) return std::nullopt;
        r.append(QString::fromUtf8(*s));
    }
    return r;
}

// A typed document value, checked and normalised (integers travel as JSON strings).
std::optional<QJsonValue> valorTipado(const QJsonValue& v, QString& porque, int fundo = 0)
{
    // fundo counts the nesting, 0 at the top, and stops the recursion: a value at depth 21 is
    // refused with the same message as one without a single type.
    if (fundo > 20 || !v.isObject() || v.toObject().size() != 1) {
        porque = QStringLiteral("valor sem exatamente um tipo");
        return std::nullopt;
    }
    const QJsonObject o = v.toObject();
    const QString tipo = o.begin().key();
    const QJsonValue x = o.begin().value();
    static const QRegularExpression inteiro(QStringLiteral("^-?[0-9]{1,19}$"));
    static const QRegularExpression momento(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]{1,9})?(Z|[+-][0-9]{2}:[0-9]{2})$"));
    if (tipo == "nullValue" && x.isNull()) return v;
    if (tipo == "booleanValue" && x.isBool()) return v;
    if (tipo == "doubleValue" && x.isDouble()) return v;
    if ((tipo == "stringValue" || tipo == "bytesValue" || tipo == "referenceValue") && x.isString()) return v;
    if (tipo == "integerValue") {
        if (x.isString() && inteiro.match(x.toString()).hasMatch()) {
            bool ok = false;
            // The pattern lets 19 digits through, but 9999999999999999999 is above the 64-bit
            // maximum of 9223372036854775807, so the conversion has the last word.
            x.toString().toLongLong(&ok);
            if (ok) return v;
        }
        // A JSON number is taken when it has no fraction: 5 becomes "5", while 5.5 differs from
        // double(5) and is refused.
        if (x.isDouble() && x.toDouble() == double(qint64(x.toDouble())))
            return QJsonObject{{"integerValue", QString::number(qint64(x.toDouble()))}};
        porque = QStringLiteral("integerValue inválido");
        return std::nullopt;
    }
    // Checks the shape and returns the text as it came, without converting it to UTC.
    if (tipo == "timestampValue" && x.isString() && momento.match(x.toString()).hasMatch()) return v;
    if (tipo == "mapValue" && x.isObject()) {
        QJsonObject campos;
        const QJsonObject m = x.toObject();
        // An empty map may come without "fields". It is returned with an empty one, so both
        // spellings compare equal in consulta().
        if (m.size() > 1 || (m.size() == 1 && !m.value("fields").isObject())) {
            porque = QStringLiteral("mapValue inválido");
            return std::nullopt;
        }
        const QJsonObject f = m.value("fields").toObject();
        for (auto it = f.begin(); it != f.end(); ++it) {
            // One bad field refuses the whole map, and porque keeps the reason set at the inner
            // level.
            const auto c = valorTipado(it.value(), porque, fundo + 1);
            if (!c) return std::nullopt;
            campos.insert(it.key(), *c);
        }
        return QJsonObject{{"mapValue", QJsonObject{{"fields", campos}}}};
    }
    if (tipo == "arrayValue" && x.isObject()) {
        QJsonArray valores;
        // A missing "values" reads as an empty list and is written out as one.
        for (const QJsonValue& e : x.toObject().value("values").toArray()) {
            const auto c = valorTipado(e, porque, fundo + 1);
            if (!c) return std::nullopt;
            valores.append(*c);
        }
        return QJsonObject{{"arrayValue", QJsonObject{{"values", valores}}}};
    }
    // Also reached by a known type with the wrong kind of content, such as a booleanValue holding
    // a string.
    porque = QStringLiteral("valor de tipo desconhecido ou mal formado: ") + tipo;
    return std::nullopt;
}
} // namespace

// Header names match in any letter case and the first match wins. A header present but empty gives
// an empty value, not nullopt.
std::optional<QByteArray> Pedido::cabecalho(const QByteArray& nome) const
{
    for (const auto& [n, v] : cabecalhos)
        if (n.compare(nome, Qt::CaseInsensitive) == 0) return v;
    return std::nullopt;
}

NuvemLocal::NuvemLocal(Opcoes o)
    : op(std::move(o))
{
}

// The clock as moved by /relogio. commit() uses it for the fields set to the request time, while
// token expiry and the create and update times follow the real clock.
qint64 NuvemLocal::agoraUs() const
{
    return agoraRealUs() + deslocamentoUs;
}

void NuvemLocal::zerar()
{
    usuarios.clear();
    tokens.clear();
    docs.clear();
    objs.clear();
    falhas.clear();
    manias = {};
    registro = {};
    arquivos.clear();
    deslocamentoUs = 0;
    proximoVisitante = false;
    negarDocs = negarObjs = false;
    // The owner rule and public reading start switched on; a test turns them off through /regras.
    // The options in op are kept.
    leituraPublica = regraDono = true;
}

Resposta NuvemLocal::atender(Servico s, const Pedido& p)
{
    // Control calls return before the log and the failures, so a test can neither log its own
    // calls nor block them with a failure it planned.
    if (s == Servico::Controle) return controle(p);

    // Indexed by the value of s, so the order must follow the enum Servico.
    static const char* nomes[] = {"identidade", "documentos", "objetos", "site", "controle"};
    QJsonArray cab;
    for (const auto& [n, v] : p.cabecalhos)
        cab.append(QJsonArray{QString::fromLatin1(n), QString::fromLatin1(v)});
    // A null query leaves out the "?", while an empty one keeps it. The body is logged in base64
    // whatever it holds, and as text too when it is valid UTF-8.
    QJsonObject entrada{{"servico", QString::fromLatin1(nomes[int(s)])}, {"metodo", p.metodo},
        {"alvo", QString::fromLatin1(p.consulta.isNull() ? p.caminho : p.caminho + '?' + p.consulta)},
        {"cabecalhos", cab}, {"corpo64", QString::fromLatin1(p.corpo.toBase64())}};
    if (utf8(p.corpo)) entrada.insert("corpo", QString::fromUtf8(p.corpo));
    // Logged before the failures are tried, so a request that is made to fail is still in the log.
    registro.append(entrada);

    for (qsizetype i = 0; i < falhas.size(); ++i) {
        // A copy, because removeAt() below may drop the entry while its fields are still needed
        // for the answer.
        const Falha f = falhas[i];
        if ((!f.metodo.isEmpty() && f.metodo != p.metodo) || !p.caminho.startsWith(f.prefixo)) continue;
        // With depois = 1 and vezes = 1 the first match lowers depois to 0 and passes, the second
        // fails and removes the entry. Leaving the loop also spares the let-through request from
        // later entries.
        if (f.depois > 0) {
            --falhas[i].depois;
            break; // let through, answered as usual
        }
        if (--falhas[i].vezes <= 0) falhas.removeAt(i);
        Resposta r;
        if (f.modo == "fechar") {
            r.fechar = true;
        } else if (f.modo == "lixo") {
            r.cru = "isto não é HTTP\r\n\r\n";
        } else if (f.modo == "nao-utf8") {
            // The bytes FF and FE cannot occur in UTF-8, while the JSON around them is well
            // formed, so the encoding is the one thing wrong.
            r = texto(200, QByteArray("{\"id_token\":\"\xff\xfe\"}"), "application/json");
        } else if (f.modo == "nao-json") {
            r = texto(200, "isto não é JSON {", "application/json");
        } else {
            // The "status" mode: the planned status, body and type go out as given.
            r = texto(f.status, f.corpo, f.tipo);
        }
        return r;
    }

    switch (s) {
    case Servico::Identidade: return identidade(p);
    case Servico::Documentos: return documentos(p);
    case Servico::Objetos: return objetos(p);
    default: return site(p);
    }
}

// ---- identity and token ----

NuvemLocal::Usuario* NuvemLocal::usuarioPorUid(const QString& uid)
{
    // The pointer leads into the list, so changes through it last. It must not be used after the
    // list grows or shrinks.
    for (Usuario& u : usuarios)
        if (u.uid == uid) return &u;
    return nullptr;
}

NuvemLocal::Usuario* NuvemLocal::usuarioPorRefresh(const QString& refresh)
{
    // Compares the current refresh token, so one replaced by emitir() is no longer found and gets
    // INVALID_REFRESH_TOKEN.
    for (Usuario& u : usuarios)
        if (u.refresh == refresh) return &u;
    return nullptr;
}

Resposta NuvemLocal::identidade(const Pedido& p)
{
    const auto segs = segmentos(p.caminho);
    // The first segment is not checked, but it must be there: "/x/v1/token" has the right shape
    // and "/v1/token" is refused.
    if (!segs || segs->size() != 3 || segs->at(1) != "v1") return erro(404, "Rota desconhecida", "NOT_FOUND");
    const QString rota = segs->at(2);
    if (rota != "accounts:signUp" && rota != "token") return erro(404, "Rota desconhecida", "NOT_FOUND");
    if (p.metodo != "POST") return erro(405, "Só POST", "INVALID_ARGUMENT");
    const auto q = Fio::pares(p.consulta);
    // A missing key fails like a wrong one, since an empty optional equals no value.
    if (!q || Fio::valor(*q, "key") != op.chave)
        return erro(400, "API key not valid. Please pass a valid API key.", "INVALID_ARGUMENT");
    if (p.cabecalho("Authorization")) return erro(400, "Authorization não vai nesta rota", "INVALID_ARGUMENT");
    const QByteArray tipo = p.cabecalho("Content-Type").value_or(QByteArray()).trimmed().toLower();

    if (rota == "accounts:signUp") {
        if (!tipo.startsWith("application/json")) return erro(400, "Content-Type deve ser JSON", "INVALID_ARGUMENT");
        const auto corpo = objetoJson(p.corpo);
        // Asks for the JSON boolean; the string "true" is refused.
        if (!corpo || corpo->value("returnSecureToken") != QJsonValue(true))
            return erro(400, "Corpo deve ser {\"returnSecureToken\":true}", "INVALID_ARGUMENT");
        Usuario u;
        u.uid = aleatorio(28);
        u.refresh = QStringLiteral("AMf-") + aleatorio(60);
        u.visitante = true;
        usuarios.append(u);
        // Passes the user in the list, not the local copy, because emitir() may replace the
        // refresh token and the stored user must hold the new one.
        return emitir(usuarios.last(), true);
    }

    // An exact match: even an added charset is refused here, while the sign-up route compares just
    // the start.
    if (tipo != "application/x-www-form-urlencoded")
        return erro(400, "Content-Type deve ser application/x-www-form-urlencoded", "INVALID_ARGUMENT");
    // In a form body "+" stands for a space, hence the second argument.
    const auto f = Fio::pares(p.corpo, true);
    if (!f) return erro(400, "Corpo com escape quebrado", "INVALID_ARGUMENT");
    if (Fio::valor(*f, "grant_type") != QStringLiteral("refresh_token"))
        return erro(400, "INVALID_GRANT_TYPE", "INVALID_ARGUMENT");
    const auto refresh = Fio::valor(*f, "refresh_token");
    if (!refresh || refresh->isEmpty()) return erro(400, "MISSING_REFRESH_TOKEN", "INVALID_ARGUMENT");
    Usuario* u = usuarioPorRefresh(*refresh);
    if (!u) return erro(400, "INVALID_REFRESH_TOKEN", "INVALID_ARGUMENT");
    // Checked after the lookup, so a refusal set through /usuarios answers for a known token, and
    // an unknown one gets the error above.
    if (!u->recusa.isEmpty()) return erro(400, u->recusa, "INVALID_ARGUMENT");
    return emitir(*u, false);
}

// Tokens of a sign-up or a renewal, bent by the quirks the control port set for the next one.
Resposta NuvemLocal::emitir(Usuario& u, bool cadastro)
{
    const Manias m = manias;
    // Cleared before anything is built, so the following answer is normal again unless /manias is
    // called anew.
    manias = {};
    // The new token replaces the old one in the stored user, so the old one stops working at once.
    // With semRefresh also set, the answer does not reveal the new one.
    if (m.girar) u.refresh = QStringLiteral("AMf-") + aleatorio(60);

    // Whole seconds from the real clock, so moving it through /relogio does not shift the claims;
    // exp is one hour after iat.
    const qint64 agora = QDateTime::currentSecsSinceEpoch();
    QJsonObject firebase{{"sign_in_provider", u.visitante ? "anonymous" : "google.com"}, {"identities", QJsonObject()}};
    QJsonObject claims{{"iss", "https://securetoken.google.com/" + op.projeto}, {"aud", op.projeto},
        {"auth_time", agora}, {"user_id", u.uid}, {"sub", u.uid}, {"iat", agora}, {"exp", agora + 3600},
        {"firebase", firebase}};
    // Visitors get no e-mail or name claims.
    if (!u.visitante) {
        claims.insert("email", u.email);
        claims.insert("name", u.nome);
        claims.insert("email_verified", true);
    }
    const QByteArray cabeca = Fio::base64url(R"({"alg":"none","kid":"nuvem-local","typ":"JWT"})");
    QByteArray meio = Fio::base64url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    // A random signature keeps two tokens of the same second apart.
    const QByteArray assinatura = Fio::base64url(aleatorio(24).toLatin1());
    QByteArray id = cabeca + '.' + meio + '.' + assinatura;
    // The bent forms replace the finished token. "sem-pontos" joins the three parts without dots,
    // "base64-ruim" has a middle that is not base64url, and "nao-json" has one that decodes to
    // plain text.
    if (m.idToken == "sem-pontos") id = cabeca + meio + assinatura;
    else if (m.idToken == "base64-ruim") id = cabeca + ".@@#!." + assinatura;
    else if (m.idToken == "nao-json") id = cabeca + '.' + Fio::base64url("isto não é JSON") + '.' + assinatura;
    const QString idToken = QString::fromLatin1(id);
    // The string is stored as sent, so even a bent token is accepted by autorizado(), which looks
    // it up whole and does not parse it. The time here is in milliseconds, the claims use seconds.
    tokens.insert(idToken, {u.uid, QDateTime::currentMSecsSinceEpoch() + 3600 * 1000});

    QJsonObject r;
    // Sign-up answers in camel case and renewal in snake case, so the two branches below do not
    // share their field names.
    const QString chaveExpira = cadastro ? "expiresIn" : "expires_in";
    // Three cases: without "expires_in" in the quirks the answer says "3600"; with JSON null the
    // field is left out; any other value is sent as it is, whatever its type.
    if (!m.temExpira) r.insert(chaveExpira, "3600");
    else if (!m.expira.isNull()) r.insert(chaveExpira, m.expira);
    if (cadastro) {
        r.insert("kind", "identitytoolkit#SignupNewUserResponse");
        r.insert("idToken", idToken);
        if (!m.semRefresh) r.insert("refreshToken", u.refresh);
        if (!m.semLocalId) r.insert("localId", u.uid);
    } else {
        // Renewal sends the same string as both access and ID token, so either is accepted later.
        r.insert("access_token", idToken);
        r.insert("token_type", "Bearer");
        r.insert("id_token", idToken);
        if (!m.semRefresh) r.insert("refresh_token", u.refresh);
        if (!m.semLocalId) r.insert("user_id", u.uid);
        r.insert("project_id", op.projeto);
    }
    return json(200, r);
}

// esquema includes its closing space, "Bearer " for documents and "Firebase " for objects, and
// cutting it off leaves the bare token. Returns the user's uid, or nullopt when the header, the
// token or its time fails.
std::optional<QString> NuvemLocal::autorizado(const Pedido& p, const QByteArray& esquema)
{
    const auto a = p.cabecalho("Authorization");
    if (!a || !a->startsWith(esquema)) return std::nullopt;
    const auto t = tokens.constFind(QString::fromLatin1(a->mid(esquema.size())));
    // The end check must come first, as t may not be read otherwise. A token expires at its exact
    // millisecond, and /tokens/vencer forces that with 0.
    if (t == tokens.constEnd() || t->expiraMs <= QDateTime::currentMSecsSinceEpoch()) return std::nullopt;
    return t->uid;
}

// ---- documents ----

NuvemLocal::Documento* NuvemLocal::documento(const QString& caminho)
{
    // Null when there is none. Appending to docs or removing from it ends the pointer's validity,
    // so commit() looks up again for each write.
    for (Documento& d : docs)
        if (d.caminho == caminho) return &d;
    return nullptr;
}

// Paths are stored short, as "qz_prints/7", and the full resource name is built for the answer.
QJsonObject NuvemLocal::docJson(const Documento& d) const
{
    return {{"name", "projects/" + op.projeto + "/databases/(default)/documents/" + d.caminho}, {"fields", d.campos},
        {"createTime", d.criado}, {"updateTime", d.atualizado}};
}

Resposta NuvemLocal::documentos(const Pedido& p)
{
    const auto segs = segmentos(p.caminho);
    if (!segs) return erro(400, "Escape quebrado no caminho", "INVALID_ARGUMENT");
    // The route needs v1, projects, the project, databases, (default) and a root.
    // "/v1/projects/p/databases/(default)/documents/qz_prints/7" has 8 segments, which leaves the
    // last two as the document path.
    if (segs->size() < 6 || segs->at(0) != "v1" || segs->at(1) != "projects" || segs->at(3) != "databases"
        || segs->at(4) != "(default)")
        return erro(404, "Rota desconhecida", "NOT_FOUND");
    if (segs->at(2) != op.projeto) return erro(404, "Projeto desconhecido: " + segs->at(2), "NOT_FOUND");
    const auto q = Fio::pares(p.consulta);
    if (!q) return erro(400, "Escape quebrado na consulta", "INVALID_ARGUMENT");
    if (Fio::valor(*q, "key")) return erro(400, "\"key\" não vai nos documentos", "INVALID_ARGUMENT");
    const auto uid = autorizado(p, "Bearer ");
    if (!uid) return erro(401, "Token ausente, desconhecido ou vencido", "UNAUTHENTICATED");
    // Comes after the token check, so a bad token gets 401 even while /regras denies documents.
    if (negarDocs) return erro(403, "Missing or insufficient permissions.", "PERMISSION_DENIED");

    const QString raiz = segs->at(5);
    const QStringList resto = segs->mid(6);
    if (raiz == "documents" && resto.size() == 2) {
        if (p.metodo != "GET") return erro(405, "Só GET num documento", "INVALID_ARGUMENT");
        const Documento* d = documento(resto.join('/'));
        if (regraDono) {
            // An account document belongs to the user whose uid is its id, a print to the uid in
            // its "dono" field, and other collections are closed. A missing print passes here, so
            // the answer is 404 and not 403.
            const bool dele = resto[0] == "qz_contas" ? resto[1] == *uid
                : resto[0] == "qz_prints"             ? (!d || d->campos.value("dono").toObject().value("stringValue") == *uid)
                                                      : false;
            if (!dele) return erro(403, "Missing or insufficient permissions.", "PERMISSION_DENIED");
        }
        if (!d) return erro(404, "Document not found: " + resto.join('/'), "NOT_FOUND");
        return json(200, docJson(*d));
    }
    if ((raiz == "documents:runQuery" || raiz == "documents:commit") && resto.isEmpty()) {
        if (p.metodo != "POST") return erro(405, "Só POST", "INVALID_ARGUMENT");
        if (!p.cabecalho("Content-Type").value_or(QByteArray()).toLower().startsWith("application/json"))
            return erro(400, "Content-Type deve ser JSON", "INVALID_ARGUMENT");
        const auto corpo = objetoJson(p.corpo);
        if (!corpo) return erro(400, "Corpo não é um objeto JSON", "INVALID_ARGUMENT");
        return raiz == "documents:commit" ? commit(*uid, *corpo) : consulta(*uid, *corpo);
    }
    return erro(404, "Rota desconhecida", "NOT_FOUND");
}

// Works in passes: parse every write, apply the owner rule, check the "exists" conditions, then
// change docs. The checks look at the documents as they stood before the commit, not at the effect
// of earlier writes in the same list.
Resposta NuvemLocal::commit(const QString& uid, const QJsonObject& corpo)
{
    if (corpo.size() != 1 || !corpo.value("writes").isArray())
        return erro(400, "O corpo deve ter só \"writes\"", "INVALID_ARGUMENT");
    const QString prefixo = "projects/" + op.projeto + "/databases/(default)/documents/";
    struct Escrita {
        QString caminho;
        bool apagar = false;
        QJsonObject campos;
        QStringList horas; // fields set to the commit's time
        std::optional<bool> existe;
    };
    QList<Escrita> escritas;
    // Cuts the project prefix and asks for exactly two non-empty parts, collection and id. Deeper
    // paths are refused.
    auto caminhoDe = [&](const QJsonValue& nome) -> std::optional<QString> {
        const QString n = nome.toString();
        if (!nome.isString() || !n.startsWith(prefixo)) return std::nullopt;
        const QString c = n.mid(prefixo.size());
        const QStringList partes = c.split('/');
        if (partes.size() != 2 || partes[0].isEmpty() || partes[1].isEmpty()) return std::nullopt;
        return c;
    };
    for (const QJsonValue& v : corpo.value("writes").toArray()) {
        const QJsonObject w = v.toObject();
        Escrita e;
        if (w.contains("delete")) {
            const auto c = caminhoDe(w.value("delete"));
            // A removal stands alone in its write, so it cannot carry a "currentDocument"
            // condition.
            if (w.size() != 1 || !c) return erro(400, "Escrita de remoção mal formada", "INVALID_ARGUMENT");
            e.caminho = *c;
            e.apagar = true;
        } else {
            // Unknown keys are refused instead of ignored. An updateMask, for example, would
            // otherwise be taken for a full replacement.
            for (auto it = w.begin(); it != w.end(); ++it)
                if (it.key() != "update" && it.key() != "updateTransforms" && it.key() != "currentDocument")
                    return erro(400, "Chave desconhecida na escrita: " + it.key(), "INVALID_ARGUMENT");
            const QJsonObject u = w.value("update").toObject();
            const auto c = caminhoDe(u.value("name"));
            if (!c || !u.value("fields").isObject() || u.size() != 2)
                return erro(400, "\"update\" precisa de \"name\" e \"fields\"", "INVALID_ARGUMENT");
            e.caminho = *c;
            const QJsonObject f = u.value("fields").toObject();
            for (auto it = f.begin(); it != f.end(); ++it) {
                QString porque;
                const auto t = valorTipado(it.value(), porque);
                if (!t) return erro(400, it.key() + ": " + porque, "INVALID_ARGUMENT");
                e.campos.insert(it.key(), *t);
            }
            if (w.contains("updateTransforms")) {
                if (!w.value("updateTransforms").isArray())
                    return erro(400, "updateTransforms deve ser uma lista", "INVALID_ARGUMENT");
                for (const QJsonValue& t : w.value("updateTransforms").toArray()) {
                    const QJsonObject o = t.toObject();
                    if (o.size() != 2 || !o.value("fieldPath").isString()
                        || o.value("setToServerValue") != QJsonValue("REQUEST_TIME"))
                        return erro(400, "Transformação não suportada", "INVALID_ARGUMENT");
                    // The path is used as a plain top-level field name, so a dot in it does not
                    // reach into a map.
                    e.horas.append(o.value("fieldPath").toString());
                }
            }
            if (w.contains("currentDocument")) {
                const QJsonObject c = w.value("currentDocument").toObject();
                if (c.size() != 1 || !c.value("exists").isBool())
                    return erro(400, "currentDocument deve ser {\"exists\": bool}", "INVALID_ARGUMENT");
                // Without "currentDocument" existe stays empty, and the precondition check skips
                // the write.
                e.existe = c.value("exists").toBool();
            }
        }
        escritas.append(e);
    }

    if (regraDono) {
        for (const Escrita& e : escritas) {
            const QStringList c = e.caminho.split('/');
            const Documento* d = documento(e.caminho);
            // Stays false for any other collection. For prints, an existing document must already
            // belong to uid, and the new fields must name uid too, so nobody can take a print over
            // or give it away. A removal needs just the first half.
            bool ok = false;
            if (c[0] == "qz_contas") ok = c[1] == uid;
            else if (c[0] == "qz_prints")
                ok = (!d || d->campos.value("dono").toObject().value("stringValue") == uid)
                    && (e.apagar || e.campos.value("dono").toObject().value("stringValue") == uid);
            if (!ok) return erro(403, "Missing or insufficient permissions.", "PERMISSION_DENIED");
        }
    }
    // Every precondition is checked before anything is written: the commit is all or nothing.
    for (const Escrita& e : escritas) {
        if (!e.existe) continue;
        const bool existe = documento(e.caminho) != nullptr;
        // An update of something missing gives 404 and a creation over something present gives
        // 409, so the client can tell the two apart.
        if (*e.existe && !existe) return erro(404, "No document to update: " + e.caminho, "NOT_FOUND");
        if (!*e.existe && existe) return erro(409, "Document already exists: " + e.caminho, "ALREADY_EXISTS");
    }

    // Both times are taken once, so the documents of one commit share them. hora follows the moved
    // clock and goes into the requested fields; real marks creation and update.
    const QString hora = Fio::hora(agoraUs());
    const QString real = Fio::hora(agoraRealUs());
    QJsonArray resultados;
    for (const Escrita& e : escritas) {
        if (e.apagar) {
            // Removing a missing document changes nothing and still adds a result, so results line
            // up with writes one to one.
            docs.removeIf([&](const Documento& d) { return d.caminho == e.caminho; });
            resultados.append(QJsonObject());
            continue;
        }
        QJsonObject campos = e.campos;
        // Runs after the sent fields are copied, so the server time wins over a value sent under
        // the same name.
        for (const QString& h : e.horas)
            campos.insert(h, QJsonObject{{"timestampValue", hora}});
        Documento* d = documento(e.caminho);
        if (!d) {
            // Created empty and filled below, so new and existing documents share the same last
            // steps. criado is set here alone, and later writes keep it.
            docs.append({e.caminho, {}, real, real});
            d = &docs.last();
        }
        // Replaces the fields as a whole: a field not sent again is gone.
        d->campos = campos;
        d->atualizado = real;
        resultados.append(QJsonObject{{"updateTime", real}});
    }
    return json(200, QJsonObject{{"writeResults", resultados}, {"commitTime", real}});
}

Resposta NuvemLocal::consulta(const QString& uid, const QJsonObject& corpo)
{
    const QJsonObject q = corpo.value("structuredQuery").toObject();
    // toObject() gives an empty object for a missing or wrong value, so that case is caught here
    // too.
    if (corpo.size() != 1 || q.isEmpty()) return erro(400, "O corpo deve ter só \"structuredQuery\"", "INVALID_ARGUMENT");
    for (auto it = q.begin(); it != q.end(); ++it)
        if (it.key() != "from" && it.key() != "where")
            return erro(400, "Parte da consulta não suportada: " + it.key(), "INVALID_ARGUMENT");
    const QJsonArray de = q.value("from").toArray();
    if (de.size() != 1 || !de[0].toObject().value("collectionId").isString())
        return erro(400, "\"from\" deve ter uma coleção", "INVALID_ARGUMENT");
    const QString colecao = de[0].toObject().value("collectionId").toString();
    QString campo;
    QJsonValue alvo;
    if (q.contains("where")) {
        const QJsonObject f = q.value("where").toObject().value("fieldFilter").toObject();
        QString porque;
        // Brings the filter value to the same form as the stored ones, so an integerValue sent as
        // the number 5 equals a stored "5".
        const auto v = valorTipado(f.value("value"), porque);
        if (q.value("where").toObject().size() != 1 || f.value("op") != QJsonValue("EQUAL")
            || !f.value("field").toObject().value("fieldPath").isString() || !v)
            return erro(400, "Só um fieldFilter EQUAL é aceito", "INVALID_ARGUMENT");
        campo = f.value("field").toObject().value("fieldPath").toString();
        alvo = *v;
    }
    // Judges the query, not its results: under the owner rule it must ask for prints with "dono"
    // equal to the caller. A wider query is refused even if every match belonged to the caller.
    if (regraDono && (colecao != "qz_prints" || campo != "dono" || alvo != QJsonObject{{"stringValue", uid}}))
        return erro(403, "Missing or insufficient permissions.", "PERMISSION_DENIED");
    const QString lido = Fio::hora(agoraRealUs());
    QJsonArray linhas;
    for (const Documento& d : docs) {
        // The part before the first "/" is the collection, and it must match whole.
        if (d.caminho.section('/', 0, 0) != colecao) continue;
        // campo is empty without "where", and then the whole collection matches.
        if (!campo.isEmpty() && d.campos.value(campo) != alvo) continue;
        linhas.append(QJsonObject{{"document", docJson(d)}, {"readTime", lido}});
    }
    // No match still gives one row, with a read time and no "document", so a row is not proof of a
    // result.
    if (linhas.isEmpty()) linhas.append(QJsonObject{{"readTime", lido}});
    return json(200, linhas);
}

// ---- objects ----

NuvemLocal::Objeto* NuvemLocal::objeto(const QString& nome)
{
    for (Objeto& o : objs)
        if (o.nome == nome) return &o;
    return nullptr;
}

QJsonObject NuvemLocal::objJson(const Objeto& o) const
{
    // The size travels as a string. Both times come from criado, because an upload replaces the
    // stored object whole.
    QJsonObject r{{"name", o.nome}, {"bucket", op.balde}, {"contentType", o.tipo},
        {"size", QString::number(o.bytes.size())}, {"timeCreated", o.criado}, {"updated", o.criado}};
    if (o.metadados.contains("cacheControl")) r.insert("cacheControl", o.metadados.value("cacheControl"));
    return r;
}

Resposta NuvemLocal::objetos(const Pedido& p)
{
    // The object name is one segment: its "/" must travel as "%2F".
    const auto segs = segmentos(p.caminho);
    if (!segs) return erro(400, "Escape quebrado no caminho", "INVALID_ARGUMENT");
    // Four segments address the collection and five an object: "/v0/b/B/o/prints%2F7.png" ends in
    // the single segment "prints/7.png". With a bare "/" there would be six, and the route is
    // unknown.
    if (segs->size() < 4 || segs->size() > 5 || segs->at(0) != "v0" || segs->at(1) != "b" || segs->at(3) != "o")
        return erro(404, "Rota desconhecida", "NOT_FOUND");
    if (segs->at(2) != op.balde) return erro(404, "Balde desconhecido: " + segs->at(2), "NOT_FOUND");
    const auto q = Fio::pares(p.consulta);
    if (!q) return erro(400, "Escape quebrado na consulta", "INVALID_ARGUMENT");
    if (Fio::valor(*q, "key")) return erro(400, "\"key\" não vai nos objetos", "INVALID_ARGUMENT");
    const std::optional<QString> nome = segs->size() == 5 ? std::optional(segs->at(4)) : std::nullopt;
    const bool midia = Fio::valor(*q, "alt") == QStringLiteral("media");

    const auto uid = autorizado(p, "Firebase ");
    if (!uid) {
        const Objeto* o = nome ? objeto(*nome) : nullptr;
        // Reading without a token needs alt=media, an existing object, public reading on and no
        // Authorization header at all. A bad token therefore gets 401 even for a public object,
        // and so does a missing object.
        if (p.metodo == "GET" && midia && o && leituraPublica && !p.cabecalho("Authorization"))
            return texto(200, o->bytes, o->tipo.toUtf8());
        return erro(401, "Token ausente, desconhecido ou vencido", "UNAUTHENTICATED");
    }
    // Placed after the public read, so denying objects does not stop that one.
    if (negarObjs) return erro(403, "Permission denied.", "PERMISSION_DENIED");

    if (!nome) {
        if (p.metodo != "POST") return erro(405, "Só POST na coleção", "INVALID_ARGUMENT");
        const auto n = Fio::valor(*q, "name");
        if (!n || n->isEmpty()) return erro(400, "Falta ?name=", "INVALID_ARGUMENT");
        if (p.cabecalho("X-Goog-Upload-Protocol") != QByteArray("multipart"))
            return erro(400, "X-Goog-Upload-Protocol deve ser multipart", "INVALID_ARGUMENT");
        const Fio::Multipart m = Fio::multipart(p.cabecalho("Content-Type").value_or(QByteArray()), p.corpo);
        if (!m.erro.isEmpty()) return erro(400, "Multipart: " + m.erro, "INVALID_ARGUMENT");
        if (m.partes[0].tipo != "application/json; charset=utf-8")
            return erro(400, "Multipart: a primeira parte deve ser application/json; charset=utf-8", "INVALID_ARGUMENT");
        const auto meta = objetoJson(m.partes[0].corpo);
        if (!meta) return erro(400, "Multipart: metadados não são um objeto JSON", "INVALID_ARGUMENT");
        // The name travels in the query and in the metadata, and the type in the metadata and the
        // second part's header. Each pair must agree.
        if (meta->value("name") != QJsonValue(*n))
            return erro(400, "Multipart: \"name\" dos metadados difere de ?name=", "INVALID_ARGUMENT");
        if (meta->value("contentType") != QJsonValue(QString::fromLatin1(m.partes[1].tipo)))
            return erro(400, "Multipart: \"contentType\" difere do tipo da segunda parte", "INVALID_ARGUMENT");
        Objeto* velho = objeto(*n);
        // Must run before removeIf(), which ends the validity of velho. An upload over one's own
        // object replaces it.
        if (regraDono && velho && velho->dono != *uid) return erro(403, "Permission denied.", "PERMISSION_DENIED");
        objs.removeIf([&](const Objeto& o) { return o.nome == *n; });
        // The uploader becomes the owner, and the metadata object is kept whole so objJson() can
        // find "cacheControl" in it.
        objs.append({*n, QString::fromLatin1(m.partes[1].tipo), *uid, Fio::hora(agoraRealUs()), m.partes[1].corpo, *meta});
        return json(200, objJson(objs.last()));
    }

    Objeto* o = objeto(*nome);
    // Someone else's object gives 403, while a missing one falls through to the 404 below.
    if (regraDono && o && o->dono != *uid) return erro(403, "Permission denied.", "PERMISSION_DENIED");
    if (!o) return erro(404, "Not Found.", "NOT_FOUND");
    if (p.metodo == "GET") return midia ? texto(200, o->bytes, o->tipo.toUtf8()) : json(200, objJson(*o));
    if (p.metodo == "DELETE") {
        // From here o no longer points at a valid object, so the answer is built without it.
        objs.removeIf([&](const Objeto& x) { return x.nome == *nome; });
        Resposta r;
        r.status = 204;
        return r;
    }
    return erro(405, "Método não suportado", "INVALID_ARGUMENT");
}

// ---- web site ----

Resposta NuvemLocal::site(const Pedido& p)
{
    if (p.cabecalho("Authorization")) return texto(400, "Authorization não é aceito no site.\n");
    const auto caminho = Fio::decodificar(p.caminho);
    // The browser sends the form's spaces as "+", hence the second argument. The path above keeps
    // "+" as it is.
    const auto q = Fio::pares(p.consulta, true);
    if (!caminho || !q) return texto(400, "Escape quebrado.\n");
    if (p.metodo != "GET") return texto(405, "Só GET.\n");
    const auto porta = Fio::valor(*q, "porta");
    const auto estado = Fio::valor(*q, "estado");

    if (*caminho == "/retratito/app" || *caminho == "/retratito/app/entrar") {
        bool ok = false;
        // A missing port becomes an empty text, which toInt() refuses, so it gets the same 400 as
        // port 0 or 65536.
        const int n = porta.value_or(QString()).toInt(&ok);
        if (!ok || n < 1 || n > 65535 || !estado || estado->isEmpty())
            return texto(400, "Faltam porta e estado.\n");
        if (*caminho == "/retratito/app") {
            // Escaped because it lands inside an attribute: a quote in estado would otherwise end
            // the value early. It is also filled in last, so a "%2" in it is not taken for a place
            // marker.
            const QString esc = estado->toHtmlEscaped();
            const QByteArray pagina = QStringLiteral(
                "<!doctype html><html lang=\"pt-BR\"><meta charset=\"utf-8\"><title>Entrar no Retratito</title>"
                "<form method=\"get\" action=\"/retratito/app/entrar\">"
                "<input type=\"hidden\" name=\"porta\" value=\"%1\"><input type=\"hidden\" name=\"estado\" value=\"%2\">"
                "<label>E-mail <input name=\"email\" value=\"teste@exemplo.com\"></label>"
                "<label>Nome <input name=\"nome\" value=\"Pessoa de Teste\"></label>"
                "<button type=\"submit\">Entrar com Google</button></form>")
                                          .arg(n)
                                          .arg(esc)
                                          .toUtf8();
            return texto(200, pagina, "text/html; charset=utf-8");
        }
        // Each visit to this route makes a new user, even with an e-mail seen before. The redirect
        // hands its refresh token to the client's local port, and the token route later trades it
        // for an ID token.
        Usuario u;
        u.uid = aleatorio(28);
        u.refresh = QStringLiteral("AMf-") + aleatorio(60);
        u.visitante = proximoVisitante;
        // Cleared on use, so a choice made through /entrada covers one sign-in.
        proximoVisitante = false;
        if (!u.visitante) {
            u.email = Fio::valor(*q, "email").value_or(QStringLiteral("teste@exemplo.com"));
            u.nome = Fio::valor(*q, "nome").value_or(QStringLiteral("Pessoa de Teste"));
        }
        usuarios.append(u);
        Resposta r;
        r.status = 302;
        // Both values are escaped, so an "&" or "+" in estado does not split or change the query
        // on its way back.
        r.cabecalhos.append({"Location", "http://127.0.0.1:" + QByteArray::number(n) + "/conectar?estado="
                + Fio::codificar(estado->toUtf8()) + "&token=" + Fio::codificar(u.refresh.toUtf8())});
        return r;
    }
    // Files set through /site/arquivo are found by decoded path, without regard to the query. The
    // two app routes above answer first, so a file at their paths is not reached.
    const auto a = arquivos.constFind(QString::fromUtf8(*caminho));
    if (a != arquivos.constEnd()) return texto(a->status, a->corpo, a->tipo);
    return texto(404, "Não encontrado.\n");
}

// ---- control ----

Resposta NuvemLocal::controle(const Pedido& p)
{
    const QString rota = QString::fromUtf8(p.caminho);
    // An empty body counts as {}, so routes whose fields have defaults can be called without one.
    // Anything else must be a JSON object.
    std::optional<QJsonObject> corpo = p.corpo.isEmpty() ? QJsonObject() : objetoJson(p.corpo);
    if (!corpo) return erro(400, "Corpo não é um objeto JSON");
    const QJsonObject& c = *corpo;
    const Resposta ok = json(200, QJsonObject{{"ok", true}});

    if (rota == "/zerar" && p.metodo == "POST") {
        zerar();
        return ok;
    }
    if (rota == "/registro") {
        if (p.metodo == "GET") return json(200, registro);
        if (p.metodo == "DELETE") {
            registro = {};
            return ok;
        }
    }
    if (rota == "/falhar" && p.metodo == "POST") {
        // An empty method or prefix matches any request. The prefix is compared with the path as
        // it arrived, escapes included.
        Falha f;
        f.metodo = c.value("metodo").toString();
        f.prefixo = c.value("prefixo").toString().toUtf8();
        f.modo = c.value("modo").toString(QStringLiteral("status"));
        f.status = c.value("status").toInt(500);
        f.corpo = c.value("corpo").toString().toUtf8();
        f.tipo = c.value("tipo").toString(QStringLiteral("application/json; charset=UTF-8")).toUtf8();
        // Qt's client sends a request again when a reused connection closes before the answer:
        // "vezes" lets a test close every attempt.
        f.vezes = c.value("vezes").toInt(1);
        // "depois" reaches one request of a sequence, e.g. the second commit of an upload.
        f.depois = c.value("depois").toInt(0);
        // Checked before the append, so a refused plan leaves the list as it was.
        if (!QStringList{"status", "fechar", "lixo", "nao-utf8", "nao-json"}.contains(f.modo) || f.vezes < 1
            || f.depois < 0)
            return erro(400, "modo: status, fechar, lixo, nao-utf8 ou nao-json; vezes >= 1; depois >= 0");
        falhas.append(f);
        return ok;
    }
    if (rota == "/relogio" && p.metodo == "POST") {
        // Given in seconds with fractions: 1.5 becomes 1500000 microseconds, and a negative value
        // moves the clock back. It replaces the former shift, so an empty body sets the clock
        // right again.
        deslocamentoUs = qint64(c.value("deslocamento").toDouble() * 1e6);
        return ok;
    }
    if (rota == "/regras" && p.metodo == "POST") {
        // The current value is the default, so a body changes just the rules it names.
        negarDocs = c.value("negarDocumentos").toBool(negarDocs);
        negarObjs = c.value("negarObjetos").toBool(negarObjs);
        leituraPublica = c.value("leituraPublica").toBool(leituraPublica);
        regraDono = c.value("dono").toBool(regraDono);
        return ok;
    }
    if (rota == "/manias" && p.metodo == "POST") {
        Manias m;
        m.ativas = true;
        // Kept apart from the value because a missing "expires_in" and a null one mean different
        // things to emitir().
        m.temExpira = c.contains("expires_in");
        m.expira = c.value("expires_in");
        m.semRefresh = c.value("semRefreshToken").toBool();
        m.girar = c.value("girarRefreshToken").toBool();
        m.semLocalId = c.value("semLocalId").toBool();
        m.idToken = c.value("idToken").toString();
        if (!QStringList{"", "sem-pontos", "base64-ruim", "nao-json"}.contains(m.idToken))
            return erro(400, "idToken: sem-pontos, base64-ruim ou nao-json");
        // Assigned after the check, so a bad idToken word leaves the former quirks in place.
        manias = m;
        return ok;
    }
    if (rota == "/tokens/vencer" && p.metodo == "POST") {
        // The tokens stay listed but count as expired. Refresh tokens are untouched, so a client
        // can renew its session.
        for (Token& t : tokens)
            t.expiraMs = 0;
        return ok;
    }
    if (rota == "/entrada" && p.metodo == "POST") {
        proximoVisitante = c.value("visitante").toBool();
        return ok;
    }
    if (rota == "/usuarios") {
        if (p.metodo == "GET") {
            QJsonArray r;
            for (const Usuario& u : usuarios)
                r.append(QJsonObject{{"uid", u.uid}, {"refreshToken", u.refresh}, {"email", u.email},
                    {"nome", u.nome}, {"visitante", u.visitante}, {"recusa", u.recusa}});
            return json(200, r);
        }
        if (p.metodo == "POST") {
            // A known uid edits that user; a new or missing one creates a user.
            const QString uid = c.value("uid").toString(aleatorio(28));
            Usuario* u = usuarioPorUid(uid);
            if (!u) {
                // Starts as a visitor, so a user with an e-mail claim also needs "visitante":
                // false in the body.
                usuarios.append({uid, QStringLiteral("AMf-") + aleatorio(60), {}, {}, true, {}});
                u = &usuarios.last();
            }
            // Like the lines after it, falls back to the current value, so the body can name just
            // what changes.
            u->refresh = c.value("refreshToken").toString(u->refresh);
            u->email = c.value("email").toString(u->email);
            u->nome = c.value("nome").toString(u->nome);
            u->visitante = c.value("visitante").toBool(u->visitante);
            // An empty string lifts an earlier refusal, and the user's token renews again.
            u->recusa = c.value("recusa").toString(u->recusa);
            if (!u->recusa.isEmpty() && !palavrasRecusa.contains(u->recusa))
                return erro(400, "recusa: " + palavrasRecusa.join(", "));
            return json(200, QJsonObject{{"uid", u->uid}, {"refreshToken", u->refresh}});
        }
    }
    if (rota == "/documentos") {
        if (p.metodo == "GET") {
            QJsonArray r;
            for (const Documento& d : docs)
                r.append(docJson(d));
            return json(200, r);
        }
        if (p.metodo == "POST") {
            // The short form, without the project prefix. The owner rule is not applied here, so a
            // test can plant documents of any user in any collection.
            const QString caminho = c.value("caminho").toString();
            if (caminho.split('/').size() != 2) return erro(400, "caminho: \"colecao/id\"");
            QJsonObject campos;
            const QJsonObject f = c.value("fields").toObject();
            for (auto it = f.begin(); it != f.end(); ++it) {
                QString porque;
                // Fields pass the same check as in commit(), so planted values have the form
                // consulta() compares.
                const auto t = valorTipado(it.value(), porque);
                if (!t) return erro(400, it.key() + ": " + porque);
                campos.insert(it.key(), *t);
            }
            const QString real = Fio::hora(agoraRealUs());
            Documento* d = documento(caminho);
            if (!d) {
                docs.append({caminho, {}, real, real});
                d = &docs.last();
            }
            // Replaces all fields, as a commit does, while an existing document keeps its creation
            // time.
            d->campos = campos;
            d->atualizado = real;
            return ok;
        }
    }
    if (rota == "/objetos") {
        if (p.metodo == "GET") {
            QJsonArray r;
            for (const Objeto& o : objs) {
                // Adds what the object service leaves out of its answers: owner, metadata and the
                // bytes in base64.
                QJsonObject j = objJson(o);
                j.insert("dono", o.dono);
                j.insert("metadados", o.metadados);
                j.insert("corpo64", QString::fromLatin1(o.bytes.toBase64()));
                r.append(j);
            }
            return json(200, r);
        }
        if (p.metodo == "POST") {
            const QString nome = c.value("nome").toString();
            if (nome.isEmpty()) return erro(400, "falta nome");
            // Replaces an object of the same name whoever owns it. The new one has no metadata, so
            // its answers carry no "cacheControl".
            objs.removeIf([&](const Objeto& o) { return o.nome == nome; });
            objs.append({nome, c.value("contentType").toString(QStringLiteral("image/png")), c.value("dono").toString(),
                Fio::hora(agoraRealUs()), QByteArray::fromBase64(c.value("corpo64").toString().toLatin1()), {}});
            return ok;
        }
    }
    if (rota == "/site/arquivo" && p.metodo == "POST") {
        const QString caminho = c.value("caminho").toString();
        // The site looks files up by the request path, slash included, so the key needs one too.
        if (!caminho.startsWith('/')) return erro(400, "caminho deve começar por /");
        Arquivo a;
        a.status = c.value("status").toInt(200);
        // "corpo64" wins when both are given and allows bytes that JSON text cannot hold.
        a.corpo = c.contains("corpo64") ? QByteArray::fromBase64(c.value("corpo64").toString().toLatin1())
                                        : c.value("corpo").toString().toUtf8();
        a.tipo = c.value("tipo").toString(QStringLiteral("application/octet-stream")).toUtf8();
        arquivos.insert(caminho, a);
        return ok;
    }
    // Also the end for a known route called with a method it does not handle, so the message names
    // both.
    return erro(404, "Rota de controle desconhecida: " + p.metodo + " " + rota);
}
