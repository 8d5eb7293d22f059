// The cloud identity against the local stand-in (RETRATITO_EMU=1, started by ambiente.sh --nuvem):
// guest sign-up, renewal, the identity token's expiry, and what travels on the wire, read back from
// the stand-in's request log.
#include "apoio.h"
#include "cloud/Config.h"
#include "cloud/Nuvem.h"
#include "cloud/Sessao.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {
// The whole refusal message, with the HTTP status in place of %1, so recusa.arg(503) ends in
// "(503)". recusas and statusZero compare the full text, so a change of wording in the session
// code has to be made here too.
const QString recusa = QStringLiteral("Não deu para renovar a sessão (%1)");

// Encodes as the pieces of an identity token are written: "-" and "_" for "+" and "/", and no "="
// at the end. Two input bytes therefore come out as three characters, and the reader has to cope
// with the missing fourth.
QByteArray base64url(const QByteArray& b)
{
    return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// An identity token with the given claims in its middle piece.
QString tokenCom(const QJsonObject& claims)
{
    // The outer two pieces are constants, so the claims in the middle are all that differs from
    // one token to the next.
    return QString::fromLatin1("eyJhbGciOiJub25lIn0." + base64url(QJsonDocument(claims).toJson(QJsonDocument::Compact))
                               + ".YXNz");
}

// Builds a successful renewal answer in memory, for handing straight to aplicarRenovacao with no
// request. "expires_in" is text here because that is the form the session reads; a JSON number is
// ignored, as a row of expiracao shows.
Http::Resposta renovacao(const QString& idToken)
{
    return {200, QString::fromUtf8(QJsonDocument(QJsonObject{{"id_token", idToken}, {"expires_in", "3600"}})
                                       .toJson(QJsonDocument::Compact))};
}

// A session with a stopped clock, so expiries are exact.
const Sessao::Instante T0 = Sessao::Instante(std::chrono::seconds(1'800'000'000));
// The clock is a replaceable function, so time moves only when a test puts another one in
// "relogio". It has to be stopped before a renewal, since the expiry is counted from what the
// clock says at that moment: with 3600 seconds granted, exactly T0 + 3300 s.
Sessao parada(const QString& refresh, bool visitante = false)
{
    Sessao s(refresh, visitante);
    s.relogio = [] { return T0; };
    return s;
}
} // namespace

class TstSessao : public QObject {
    Q_OBJECT

    Controle ctl;

    QString rotaToken() const { return "/" + Config::embutidos().hostToken + "/v1/token"; }
    QString rotaCadastro() const { return "/" + Config::embutidos().hostIdentidade + "/v1/accounts:signUp"; }

    // A non-guest account in the stand-in; gives its refresh token.
    QString semear(const QJsonObject& extra = {})
    {
        QJsonObject u{{"email", "ana@exemplo.com.br"}, {"nome", "Ana Souza"}, {"visitante", false}};
        // Inserting a key that is already there replaces it, so "extra" can override the defaults
        // as well as add to them. codificacao uses this to choose the refresh token itself.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            u.insert(it.key(), it.value());
        return ctl.pedir("POST", "/usuarios", u)["refreshToken"].toString();
    }

    // A field of the stand-in's first account.
    QString usuario(const char* campo)
    {
        return ctl.pedir("GET", "/usuarios").toArray().at(0).toObject().value(QLatin1String(campo)).toString();
    }

    // "vezes" covers every attempt: Qt's client sends a request again when the connection closes
    // before any answer.
    void falhar(const QJsonObject& f)
    {
        ctl.pedir("POST", "/falhar", f);
        // Checked here because a fault that was not accepted would otherwise show up later, as a
        // request that succeeds when it should have failed.
        QCOMPARE(ctl.ultimoStatus, 200);
    }

private slots:
    // When a check fails here, Qt Test runs none of the test functions, so nothing is sent unless
    // both the control address and the emulation setting are in place.
    void initTestCase()
    {
        QVERIFY2(ctl.existe(), "RETRATITO_NUVEM_CONTROLE ausente: rode por ambiente.sh --nuvem");
        QVERIFY2(Config::emu(), "RETRATITO_EMU=1 esperado");
    }

    // Runs before every test function and every data row. The request counts in the tests are
    // absolute and depend on the log being empty at this point. Calls made through "ctl" do not
    // appear in that log: visitante asks for /usuarios and still counts one entry.
    void init()
    {
        ctl.pedir("POST", "/zerar");
        ctl.pedir("DELETE", "/registro");
    }

    // A guest account is made by one anonymous sign-up, then renewed through its claims.
    void visitante()
    {
        const Fim<Sessao> f = rodar(Sessao::novoVisitante());
        // The message falls back to "" because on success there is no error to call what() on.
        QVERIFY2(!f.erro, f.erro ? f.erro->what() : "");
        Sessao s = *f.valor;
        const QJsonArray usuarios = ctl.pedir("GET", "/usuarios").toArray();
        QCOMPARE(usuarios.size(), 1);
        QVERIFY(s.visitante);
        QCOMPARE(s.uid, usuarios[0]["uid"].toString());
        QCOMPARE(s.refreshToken, usuarios[0]["refreshToken"].toString());
        QVERIFY(!s.email && !s.nome);

        const QJsonArray reg = ctl.registro();
        QCOMPARE(reg.size(), 1);
        QCOMPARE(reg[0]["metodo"].toString(), QStringLiteral("POST"));
        QCOMPARE(reg[0]["alvo"].toString(), rotaCadastro() + "?key=" + Config::chave());
        QCOMPARE(reg[0]["corpo"].toString(), QStringLiteral("{\"returnSecureToken\":true}"));
        QCOMPARE(cabecalho(reg[0], "Content-Type"), QStringLiteral("application/json"));
        QCOMPARE(cabecalho(reg[0], "User-Agent"), QStringLiteral("Retratito/1.0"));
        QVERIFY(cabecalho(reg[0], "Authorization").isEmpty());

        // The sign-up's identity token is good as it is: no renewal.
        const Fim<QString> t = rodar(s.token());
        QVERIFY(!t.erro);
        QVERIFY(!t.valor->isEmpty());
        QCOMPARE(ctl.registro().size(), 1);

        // renovar() goes to the service even while the held token is good, unlike token() just
        // above, so the log grows from one entry to two. The account stays a guest because the
        // claims of the new token say so.
        QVERIFY(!rodarVazio(s.renovar()));
        QVERIFY(s.visitante);
        QCOMPARE(s.uid, usuarios[0]["uid"].toString());
        QCOMPARE(ctl.registro().size(), 2);
    }

    // Without "localId" the guest has no id until its first renewal reads the claims.
    void visitanteSemLocalId()
    {
        // The quirk has to be set before the sign-up, since it alters that answer.
        ctl.pedir("POST", "/manias", {{"semLocalId", true}});
        const Fim<Sessao> f = rodar(Sessao::novoVisitante());
        QVERIFY(!f.erro);
        Sessao s = *f.valor;
        QVERIFY(s.visitante);
        QCOMPARE(s.uid, QString());
        QVERIFY(!rodarVazio(s.renovar()));
        QCOMPARE(s.uid, usuario("uid"));
    }

    // A refusal and a 200 that lacks what a session needs share one message, told apart by the
    // status in it. A connection closed without an answer has no status to show and gets the
    // general no-connection text.
    void visitanteFalha_data()
    {
        QTest::addColumn<QJsonObject>("falha");  // for /falhar, or empty
        QTest::addColumn<QJsonObject>("manias"); // for /manias, or empty
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("400") << QJsonObject{{"status", 400}, {"corpo", "{\"error\":{\"message\":\"OPERATION_NOT_ALLOWED\"}}"}}
                             << QJsonObject{} << "Falha ao criar a conta de visitante (400)";
        QTest::newRow("sem refreshToken") << QJsonObject{} << QJsonObject{{"semRefreshToken", true}}
                                          << "Falha ao criar a conta de visitante (200)";
        QTest::newRow("não é JSON") << QJsonObject{{"modo", "nao-json"}} << QJsonObject{}
                                    << "Falha ao criar a conta de visitante (200)";
        QTest::newRow("fechada") << QJsonObject{{"modo", "fechar"}, {"vezes", 5}} << QJsonObject{}
                                 << "Sem conexão com a nuvem. Confira a internet.";
    }

    void visitanteFalha()
    {
        QFETCH(QJsonObject, falha);
        QFETCH(QJsonObject, manias);
        QFETCH(QString, mensagem);
        if (!falha.isEmpty()) {
            // The route is added here and not in the rows, since it comes from the configuration.
            // It confines the fault to the sign-up address.
            falha.insert("prefixo", rotaCadastro());
            falhar(falha);
        }
        if (!manias.isEmpty())
            ctl.pedir("POST", "/manias", manias);
        const Fim<Sessao> f = rodar(Sessao::novoVisitante());
        QVERIFY(f.erro);
        QCOMPARE(f.erro->codigo, QStringLiteral("rede"));
        QCOMPARE(f.erro->mensagem, mensagem);
    }

    // A fresh session's first token() renews; the request is the form the service expects.
    void primeiroTokenRenova()
    {
        const QString refresh = semear();
        Sessao s(refresh, true);
        const Fim<QString> t = rodar(s.token());
        QVERIFY2(!t.erro, t.erro ? t.erro->what() : "");
        QCOMPARE(s.email, std::optional<QString>(QStringLiteral("ana@exemplo.com.br")));
        QCOMPARE(s.nome, std::optional<QString>(QStringLiteral("Ana Souza")));
        QVERIFY(!s.visitante); // the claims decide, not the flag it was made with
        QCOMPARE(s.uid, usuario("uid"));

        const QJsonArray reg = ctl.registro();
        QCOMPARE(reg.size(), 1);
        QCOMPARE(reg[0]["metodo"].toString(), QStringLiteral("POST"));
        QCOMPARE(reg[0]["alvo"].toString(), rotaToken() + "?key=" + Config::chave());
        QCOMPARE(cabecalho(reg[0], "Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
        QVERIFY(cabecalho(reg[0], "Authorization").isEmpty());
        QCOMPARE(reg[0]["corpo"].toString(), "grant_type=refresh_token&refresh_token=" + refresh);

        // Still good: the same token, no second request.
        const Fim<QString> u = rodar(s.token());
        QCOMPARE(*u.valor, *t.valor);
        QCOMPARE(ctl.registro().size(), 1);
    }

    void codificacao_data()
    {
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<QString>("noFio");
        QTest::newRow("+ / =") << "a+b/c=d" << "a%2Bb%2Fc%3Dd";
        QTest::newRow("sem escape") << "AZaz09-._~" << "AZaz09-._~";
        // An unescaped "&" would end the field early and cut the token to "x". The space must go
        // out as "%20", not as "+".
        QTest::newRow("& e espaço") << "x&y z" << "x%26y%20z";
        // Escapes are made per UTF-8 byte, so the euro sign gives three, and the literal "%"
        // becomes "%25" so that it is not taken for the start of an escape.
        QTest::newRow("símbolo fora do ASCII") << "€%" << "%E2%82%AC%25";
        // Accented letters go out as their plain UTF-8 bytes, unlike the euro sign above: being
        // outside ASCII is not enough to be escaped.
        QTest::newRow("letra acentuada fica") << "ação" << "ação";
    }

    // The refresh token survives the form: the stand-in finds the account by it.
    void codificacao()
    {
        QFETCH(QString, refresh);
        QFETCH(QString, noFio);
        semear({{"refreshToken", refresh}});
        Sessao s(refresh, false);
        const std::optional<ErroQZ> e = rodarVazio(s.renovar());
        QVERIFY2(!e, e ? e->what() : "");
        const QJsonArray reg = ctl.registro();
        QCOMPARE(reg.size(), 1);
        // "corpo64" carries the body's bytes in Base64, so the non-ASCII rows are checked against
        // exactly what was sent.
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(reg[0]["corpo64"].toString().toLatin1())),
                 "grant_type=refresh_token&refresh_token=" + noFio);
    }

    // The session gives up a token 300 seconds before the service does: 3600 becomes 3300, and 100
    // becomes -200, which is already past. Text that is not a number, a missing field and a JSON
    // number all count as 3600. The last row shows it, since reading its 100 would give -200 and
    // not 3300.
    void expiracao_data()
    {
        QTest::addColumn<QJsonObject>("manias");
        QTest::addColumn<qint64>("validade"); // seconds from the renewal
        QTest::newRow("3600") << QJsonObject{{"expires_in", "3600"}} << qint64(3300);
        QTest::newRow("100: vencido já") << QJsonObject{{"expires_in", "100"}} << qint64(-200);
        QTest::newRow("abc") << QJsonObject{{"expires_in", "abc"}} << qint64(3300);
        QTest::newRow("ausente") << QJsonObject{{"expires_in", QJsonValue::Null}} << qint64(3300);
        QTest::newRow("número JSON") << QJsonObject{{"expires_in", 100}} << qint64(3300);
    }

    // token() gives the token it holds until "expira", and renews from that instant on.
    void expiracao()
    {
        QFETCH(QJsonObject, manias);
        QFETCH(qint64, validade);
        Sessao s = parada(semear());
        ctl.pedir("POST", "/manias", manias);
        QVERIFY(!rodarVazio(s.renovar()));
        QCOMPARE(s.expira(), T0 + std::chrono::seconds(validade));

        // Checks both sides of the boundary: one second before the expiry the held token is given,
        // and at the expiry itself a renewal is made. Setting the time from expira() and not from
        // T0 keeps this valid for the row whose expiry lies before T0.
        Sessao::Instante agora = s.expira() - 1s;
        // Captured by reference, so assigning to "agora" further down moves the session's clock
        // without replacing the function.
        s.relogio = [&agora] { return agora; };
        const Fim<QString> antes = rodar(s.token());
        QVERIFY(!antes.erro);
        QCOMPARE(ctl.registro().size(), 1);
        agora = s.expira();
        const Fim<QString> depois = rodar(s.token());
        QVERIFY(!depois.erro);
        QCOMPARE(ctl.registro().size(), 2);
        QVERIFY(*depois.valor != *antes.valor);
    }

    // The refresh token must survive an answer that does not carry one, and must be replaced when
    // the service hands out a new one. Keeping the old one after a rotation, or clearing it when
    // absent, would leave a session that cannot renew.
    void refreshToken_data()
    {
        QTest::addColumn<QJsonObject>("manias");
        QTest::addColumn<bool>("troca");
        QTest::newRow("igual") << QJsonObject{} << false;
        QTest::newRow("ausente") << QJsonObject{{"semRefreshToken", true}} << false;
        QTest::newRow("girado") << QJsonObject{{"girarRefreshToken", true}} << true;
    }

    void refreshToken()
    {
        QFETCH(QJsonObject, manias);
        QFETCH(bool, troca);
        const QString antigo = semear();
        Sessao s(antigo, false);
        ctl.pedir("POST", "/manias", manias);
        QVERIFY(!rodarVazio(s.renovar()));
        const QString doServico = usuario("refreshToken");
        // The account's own record gives the expected value, so this line serves all three rows;
        // the next one tells whether the token really changed.
        QCOMPARE(s.refreshToken, doServico);
        QCOMPARE(s.refreshToken != antigo, troca);
        // Whatever it holds now still renews.
        QVERIFY(!rodarVazio(s.renovar()));
    }

    // "lido" marks tokens that have a middle piece, even if nothing can be made of it. For those
    // the claims count as empty: e-mail and name are cleared and the guest flag becomes false.
    // With no dots there is no piece to read, and all the old values stay.
    void tokenIlegivel_data()
    {
        QTest::addColumn<QString>("idToken");
        QTest::addColumn<bool>("lido"); // false: the account keeps what it had
        QTest::newRow("sem pontos") << "sem-pontos" << false;
        QTest::newRow("Base64 ruim") << "base64-ruim" << true;
        QTest::newRow("meio não é JSON") << "nao-json" << true;
    }

    // An unreadable identity token is still the token; what it would have said is treated as empty.
    void tokenIlegivel()
    {
        QFETCH(QString, idToken);
        QFETCH(bool, lido);
        Sessao s(semear(), false);
        // These differ from the seeded account's values, so a kept field, a cleared one and one
        // taken from the claims cannot be confused. The id stays "antigo" in every row, since
        // empty claims offer no replacement.
        s.uid = QStringLiteral("antigo");
        s.email = QStringLiteral("velho@exemplo.com");
        s.nome = QStringLiteral("Velho");
        s.visitante = true;
        ctl.pedir("POST", "/manias", {{"idToken", idToken}});
        const Fim<QString> t = rodar(s.token());
        QVERIFY2(!t.erro, t.erro ? t.erro->what() : "");
        QVERIFY(!t.valor->isEmpty());
        QCOMPARE(s.uid, QStringLiteral("antigo"));
        QCOMPARE(s.email.has_value(), !lido);
        QCOMPARE(s.nome.has_value(), !lido);
        QCOMPARE(s.visitante, !lido);
    }

    // The id comes from "user_id" if that is text, then from "sub", and otherwise stays as it was:
    // a "user_id" of 7 falls through to "s1". E-mail and name are not kept that way; a missing or
    // non-text value clears them. Only the "anonymous" provider inside a "firebase" object makes a
    // guest.
    void reivindicacoes_data()
    {
        QTest::addColumn<QJsonObject>("claims");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("email"); // "-": absent
        QTest::addColumn<QString>("nome");
        QTest::addColumn<bool>("visitante");
        const QJsonObject anonimo{{"sign_in_provider", "anonymous"}};
        QTest::newRow("só sub") << QJsonObject{{"sub", "s1"}} << "s1" << "-" << "-" << false;
        QTest::newRow("user_id ganha") << QJsonObject{{"sub", "s1"}, {"user_id", "u1"}} << "u1" << "-" << "-" << false;
        QTest::newRow("user_id não é texto") << QJsonObject{{"sub", "s1"}, {"user_id", 7}} << "s1" << "-" << "-" << false;
        QTest::newRow("nenhum") << QJsonObject{{"email", "a@b.c"}} << "antigo" << "a@b.c" << "-" << false;
        QTest::newRow("visitante") << QJsonObject{{"user_id", "u"}, {"firebase", anonimo}} << "u" << "-" << "-" << true;
        QTest::newRow("google") << QJsonObject{{"user_id", "u"}, {"firebase", QJsonObject{{"sign_in_provider", "google.com"}}}}
                                << "u" << "-" << "-" << false;
        QTest::newRow("firebase não é objeto") << QJsonObject{{"user_id", "u"}, {"firebase", "anonymous"}} << "u" << "-"
                                               << "-" << false;
        QTest::newRow("email não é texto") << QJsonObject{{"user_id", "u"}, {"email", true}, {"name", "N"}} << "u" << "-"
                                           << "N" << false;
        // "~~~" and "???" come out as "-" and "_" in Base64url, and the piece needs padding.
        QTest::newRow("Base64url com preenchimento")
            << QJsonObject{{"user_id", "u"}, {"name", "~~~???é"}, {"email", "x@y"}} << "u" << "x@y" << "~~~???é" << false;
    }

    void reivindicacoes()
    {
        QFETCH(QJsonObject, claims);
        QFETCH(QString, uid);
        QFETCH(QString, email);
        QFETCH(QString, nome);
        QFETCH(bool, visitante);
        Sessao s = parada(QStringLiteral("r"));
        s.uid = QStringLiteral("antigo");
        s.email = QStringLiteral("velho@exemplo.com");
        s.nome = QStringLiteral("Velho");
        // Starts from the opposite of the expected flag, so the row passes only if the claims set
        // it.
        s.visitante = !visitante;
        // Applies the answer directly, so the refresh token "r" is never sent and no account is
        // needed.
        s.aplicarRenovacao(renovacao(tokenCom(claims)));
        QCOMPARE(s.uid, uid);
        // An absent value reads as "-", the mark the rows use for it.
        QCOMPARE(s.email.value_or("-"), email);
        QCOMPARE(s.nome.value_or("-"), nome);
        QCOMPARE(s.visitante, visitante);
    }

    // Refusals through the stand-in: the account's words, an unknown token, a page from a proxy.
    void recusas_data()
    {
        QTest::addColumn<QJsonObject>("usuario"); // extra fields of the seeded account
        QTest::addColumn<QJsonObject>("falha");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("mensagem");
        // These four words mean the account must sign in again, hence the code "sessao"; a refusal
        // without one of them is "rede", which says nothing against the account.
        for (const char* p : {"TOKEN_EXPIRED", "USER_NOT_FOUND", "INVALID_REFRESH_TOKEN", "USER_DISABLED"})
            QTest::addRow("%s", p) << QJsonObject{{"recusa", p}} << QJsonObject{} << "sessao" << recusa.arg(400);
        QTest::newRow("503 HTML") << QJsonObject{}
                                  << QJsonObject{{"status", 503}, {"corpo", "<html><body>Service Unavailable</body></html>"}, {"tipo", "text/html"}}
                                  << "rede" << recusa.arg(503);
        // The word decides, not the status or the shape of the body: this 500 is not even JSON and
        // still gives "sessao".
        QTest::newRow("500 com a palavra") << QJsonObject{} << QJsonObject{{"status", 500}, {"corpo", "x USER_DISABLED x"}}
                                           << "sessao" << recusa.arg(500);
        QTest::newRow("400 sem palavra") << QJsonObject{} << QJsonObject{{"status", 400}, {"corpo", "{\"error\":\"INVALID_GRANT_TYPE\"}"}}
                                         << "rede" << recusa.arg(400);
        QTest::newRow("minúsculas não contam") << QJsonObject{} << QJsonObject{{"status", 400}, {"corpo", "token_expired"}}
                                               << "rede" << recusa.arg(400);
        // An "id_token" that is not text counts as missing, so a 200 alone does not make a renewal
        // successful.
        QTest::newRow("200 sem id_token") << QJsonObject{} << QJsonObject{{"status", 200}, {"corpo", "{\"id_token\":5}"}}
                                          << "rede" << "Resposta estranha ao renovar a sessão.";
        QTest::newRow("200 que não é JSON") << QJsonObject{} << QJsonObject{{"modo", "nao-json"}} << "rede"
                                            << "Resposta estranha ao renovar a sessão.";
        QTest::newRow("200 que não é UTF-8") << QJsonObject{} << QJsonObject{{"modo", "nao-utf8"}} << "rede"
                                             << "Resposta estranha ao renovar a sessão.";
        QTest::newRow("fechada") << QJsonObject{} << QJsonObject{{"modo", "fechar"}, {"vezes", 5}} << "rede"
                                 << "Sem conexão com a nuvem. Confira a internet.";
        QTest::newRow("não é HTTP") << QJsonObject{} << QJsonObject{{"modo", "lixo"}, {"vezes", 5}} << "rede"
                                    << "Sem conexão com a nuvem. Confira a internet.";
    }

    // A failed renewal leaves the session exactly as it was, and token() passes the failure on.
    void recusas()
    {
        // This local hides the helper function of the same name for the rest of the test.
        QFETCH(QJsonObject, usuario);
        QFETCH(QJsonObject, falha);
        QFETCH(QString, codigo);
        QFETCH(QString, mensagem);
        Sessao s = parada(semear());
        // A good renewal comes first, so that there is a token, an expiry and an id to lose. The
        // refusal or fault is set only after it, or this step would fail instead.
        QVERIFY(!rodarVazio(s.renovar()));
        const QString token = *rodar(s.token()).valor;
        const Sessao::Instante expira = s.expira();
        const QString uid = s.uid, refresh = s.refreshToken;

        if (!usuario.isEmpty()) {
            // The id ties the extra fields to the account already seeded.
            usuario.insert("uid", uid);
            ctl.pedir("POST", "/usuarios", usuario);
        }
        if (!falha.isEmpty()) {
            falha.insert("prefixo", rotaToken());
            falhar(falha);
        }
        s.relogio = [expira] { return expira; }; // stale: token() must renew
        const Fim<QString> f = rodar(s.token());
        QVERIFY(f.erro);
        QCOMPARE(f.erro->codigo, codigo);
        QCOMPARE(f.erro->mensagem, mensagem);
        QCOMPARE(s.uid, uid);
        QCOMPARE(s.refreshToken, refresh);
        QCOMPARE(s.email, std::optional<QString>(QStringLiteral("ana@exemplo.com.br")));
        QVERIFY(!s.visitante);
        QCOMPARE(s.expira(), expira);
        // The old token is still held: a clock before its expiry gives it without a request.
        s.relogio = [expira] { return expira - 1s; };
        // Compared with a count taken here, not a fixed number, because a connection closed
        // without an answer may be tried more than once and the rows leave different totals.
        const int antes = ctl.registro().size();
        QCOMPARE(*rodar(s.token()).valor, token);
        QCOMPARE(ctl.registro().size(), antes);
    }

    // Document and object replies through the request routine and the error mapping, with the
    // address as it went on the wire.
    void servicos_data()
    {
        // The rows fix how a status becomes a code: 401 is "sessao", 403 is "negado", and 404 and
        // 500 are "rede". The two services want different schemes, so a valid token sent as
        // "Bearer" to the object store still gets 401.
        QTest::addColumn<QString>("caminho"); // "doc:" or "obj:" and the rest after that root
        QTest::addColumn<QString>("esquema"); // "Bearer", "Firebase" or "" for none
        QTest::addColumn<QJsonObject>("regras");
        QTest::addColumn<QJsonObject>("falha");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("mensagem"); // the start of it
        const QString vencida = QStringLiteral("Sessão vencida. Entre de novo.");
        QTest::newRow("documento sem token") << "doc:/qz_contas/UID" << "" << QJsonObject{} << QJsonObject{} << 401
                                             << "sessao" << vencida;
        QTest::newRow("documento que não existe") << "doc:/qz_contas/UID" << "Bearer" << QJsonObject{} << QJsonObject{}
                                                  << 404 << "rede" << "Falha na nuvem (404). ";
        QTest::newRow("documentos negados") << "doc:/qz_contas/UID" << "Bearer" << QJsonObject{{"negarDocumentos", true}}
                                            << QJsonObject{} << 403 << "negado" << "A nuvem recusou (";
        QTest::newRow("500 vazio") << "doc:/qz_contas/UID" << "Bearer" << QJsonObject{}
                                   << QJsonObject{{"status", 500}, {"corpo", ""}} << 500 << "rede"
                                   << "Falha na nuvem (500). ";
        QTest::newRow("objeto com o esquema dos documentos")
            << "obj:/retratito%2Fc%2Fabc" << "Bearer" << QJsonObject{} << QJsonObject{} << 401 << "sessao" << vencida;
        QTest::newRow("objeto que não existe") << "obj:/retratito%2Fc%2Fabc?alt=media" << "Firebase" << QJsonObject{}
                                               << QJsonObject{} << 404 << "rede" << "Falha na nuvem (404). ";
    }

    void servicos()
    {
        QFETCH(QString, caminho);
        QFETCH(QString, esquema);
        QFETCH(QJsonObject, regras);
        QFETCH(QJsonObject, falha);
        QFETCH(int, status);
        QFETCH(QString, codigo);
        QFETCH(QString, mensagem);
        // Signing up comes before the rules and the fault are set, so that they act only on the
        // request under test.
        Sessao s = *rodar(Sessao::novoVisitante()).valor;
        const QString token = *rodar(s.token()).valor;
        if (!regras.isEmpty())
            ctl.pedir("POST", "/regras", regras);
        const bool doc = caminho.startsWith(QLatin1String("doc:"));
        const QString raiz = doc ? Config::firestore() : Config::storage();
        caminho.replace(QLatin1String("UID"), s.uid); // an account reads its own document only
        // Both prefixes, "doc:" and "obj:", are four characters long, so mid(4) leaves just the
        // part after the root.
        const QString endereco = raiz + caminho.mid(4);
        if (!falha.isEmpty()) {
            falha.insert("prefixo", QUrl(raiz).path());
            falhar(falha);
        }
        // Drops the sign-up from the log, so the single entry expected below is the request under
        // test.
        ctl.pedir("DELETE", "/registro");

        const std::optional<QString> autorizacao =
            esquema.isEmpty() ? std::nullopt : std::optional<QString>(esquema + ' ' + token);
        const Fim<Http::Resposta> r = rodar(Http::pedir(QStringLiteral("GET"), endereco, std::nullopt, std::nullopt, {},
                                                        autorizacao));
        // An error status is still a completed answer for Http::pedir, which hands it back as a
        // value. Turning it into an ErroQZ is the separate step done by Nuvem::falha.
        QVERIFY(!r.erro);
        QCOMPARE(r.valor->status, status);
        const ErroQZ e = Nuvem::falha(r.valor->status, r.valor->texto);
        QCOMPARE(e.codigo, codigo);
        QVERIFY2(e.mensagem.startsWith(mensagem), qPrintable(e.mensagem));

        const QJsonArray reg = ctl.registro();
        QCOMPARE(reg.size(), 1);
        // The target goes out as written ("%2F" included), after the scheme and authority.
        QCOMPARE(reg[0]["alvo"].toString(), endereco.mid(endereco.indexOf('/', QStringLiteral("http://").size())));
        // With no scheme the header is not sent at all, and both sides read as empty.
        QCOMPARE(cabecalho(reg[0], "Authorization"), autorizacao.value_or(QString()));
    }

    // An address that does not parse sends nothing.
    void enderecoInvalido_data()
    {
        // Each row breaks a different way: no address, a "%" not followed by two hex digits, and a
        // raw space in the path.
        QTest::addColumn<QString>("endereco");
        QTest::newRow("vazio") << QString();
        QTest::newRow("escape quebrado") << Config::storage() + "/a%zz";
        QTest::newRow("espaço") << Config::firestore() + "/qz_contas/a b";
    }

    void enderecoInvalido()
    {
        QFETCH(QString, endereco);
        const Fim<Http::Resposta> r = rodar(Http::pedir(QStringLiteral("GET"), endereco));
        QVERIFY(r.erro);
        QCOMPARE(r.erro->codigo, QStringLiteral("rede"));
        QCOMPARE(r.erro->mensagem, QStringLiteral("Endereço inválido."));
        // The log was emptied by init(), so zero entries show that the address was refused before
        // anything was sent.
        QCOMPARE(ctl.registro().size(), 0);
    }

    // Status 0 (an answer that is not HTTP) maps like any other status.
    void statusZero_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("codigo");
        QTest::newRow("vazio") << "" << "rede";
        QTest::newRow("com a palavra") << "INVALID_REFRESH_TOKEN" << "sessao";
    }

    void statusZero()
    {
        QFETCH(QString, texto);
        QFETCH(QString, codigo);
        Sessao s(QStringLiteral("r"), true);
        try {
            // Called directly, so the failure arrives as a thrown ErroQZ and not through rodar().
            s.aplicarRenovacao({0, texto});
            QFAIL("aceitou status 0");
        } catch (const ErroQZ& e) {
            QCOMPARE(e.codigo, codigo);
            QCOMPARE(e.mensagem, recusa.arg(0));
        }
        QCOMPARE(s.refreshToken, QStringLiteral("r"));
        QVERIFY(s.visitante);
        // The expiry is still the earliest possible instant. As token() renews from the expiry on,
        // whatever the clock says leads to a renewal, so the rejected answer has not made the
        // session look usable.
        QCOMPARE(s.expira(), Sessao::Instante::min());
    }
};

// Supplies main() with an application object. The include after it brings in the code moc
// generates for a Q_OBJECT class declared in a .cpp, and has to stay below the class.
QTEST_MAIN(TstSessao)
#include "tst_sessao.moc"
