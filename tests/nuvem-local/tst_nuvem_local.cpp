// The local cloud stand-in read over raw HTTP: routing, key and scheme checks, atomic commits,
// multipart refusals, the sign-in page and the control port.
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

namespace {
// The macros must expand to string literals: docs, objs and prefixoNome glue them to their
// neighbours by adjacent-literal concatenation at compile time. They come from the build, so the
// test and the program it starts have to be built with matching values.
const QByteArray chave = NUVEM_LOCAL_CHAVE;
const QByteArray docs = "/v1/projects/" NUVEM_LOCAL_PROJETO "/databases/(default)/documents";
const QByteArray objs = "/v0/b/" NUVEM_LOCAL_BALDE "/o";
// A document's name inside a JSON body, which lacks the "/v1/" that docs carries in the request
// path. Writes, deletes and the names read back through the control port use this form, so the two
// prefixes cannot be swapped.
const QString prefixoNome = QStringLiteral("projects/" NUVEM_LOCAL_PROJETO "/databases/(default)/documents/");

struct Resposta {
    int status = 0; // 0: the connection closed without an answer
    QList<QPair<QByteArray, QByteArray>> cabecalhos;
    QByteArray corpo;
    // Header names are compared without case and the first match wins. An absent header gives an
    // empty array, the same as a header with an empty value, so callers cannot tell the two apart.
    QByteArray cabecalho(const QByteArray& nome) const
    {
        for (const auto& [n, v] : cabecalhos)
            if (n.compare(nome, Qt::CaseInsensitive) == 0) return v;
        return {};
    }
    // A body that does not parse becomes an empty object instead of an error. Tests can therefore
    // chain toObject().value(...) on any answer, and a missing field shows up as an Undefined
    // value in the comparison that follows.
    QJsonValue json() const
    {
        const QJsonDocument d = QJsonDocument::fromJson(corpo);
        return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
    }
};

// One request on a fresh connection, written byte for byte as given.
Resposta bruto(quint16 porta, const QByteArray& pedido)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, porta);
    if (!s.waitForConnected(10000)) return {};
    // The write only queues the bytes. With no event loop running here, they leave while
    // waitForReadyRead below drives the socket.
    s.write(pedido);
    QByteArray lido;
    Resposta r;
    // Both stay at -1 until the blank line ending the head has arrived. fimCabeca is then its
    // offset and tamanho the declared body length, so the head is parsed only once however many
    // pieces the answer comes in.
    qsizetype fimCabeca = -1;
    qint64 tamanho = -1;
    while (true) {
        if (fimCabeca < 0 && (fimCabeca = lido.indexOf("\r\n\r\n")) >= 0) {
            const QList<QByteArray> linhas = lido.left(fimCabeca).split('\n');
            // value(1) gives an empty array when the first line has no second word, and toInt
            // gives 0 for text that is not a number. An answer that is not HTTP therefore ends
            // with status 0, like a closed connection.
            r.status = linhas[0].split(' ').value(1).toInt();
            for (qsizetype i = 1; i < linhas.size(); ++i) {
                const QByteArray l = linhas[i].trimmed();
                const qsizetype dois = l.indexOf(':');
                r.cabecalhos.append({l.left(dois).trimmed(), l.mid(dois + 1).trimmed()});
            }
            // Without a Content-Length this is 0, so the loop stops at the end of the head and the
            // body is returned empty. A test that expects a body depends on the server declaring
            // its length.
            tamanho = r.cabecalho("Content-Length").toLongLong();
        }
        // The 4 is the length of "\r\n\r\n". With the head ending at offset 40 and a declared
        // length of 5, reading stops once 49 bytes are in. This lets the call return without
        // waiting for the server to close the connection.
        if (fimCabeca >= 0 && lido.size() - fimCabeca - 4 >= tamanho) break;
        // Reached when the peer has closed or 30 seconds pass without data. If no head was parsed
        // by then, the default Resposta with status 0 goes back; otherwise whatever part of the
        // body arrived is kept, so a truncated body shows as a short corpo.
        if (s.state() != QAbstractSocket::ConnectedState || !s.waitForReadyRead(30000)) {
            lido += s.readAll();
            if (fimCabeca < 0) return {};
            break;
        }
        lido += s.readAll();
    }
    r.corpo = lido.mid(fimCabeca + 4, tamanho);
    return r;
}

// Builds the request text and hands it to bruto. The target and the headers go in exactly as
// given, so escaping is the caller's job; that is what lets tests send raw slashes, broken escapes
// or a wrong scheme.
Resposta pedir(quint16 porta, const QByteArray& metodo, const QByteArray& alvo, const QByteArray& corpo = {},
    const QList<QPair<QByteArray, QByteArray>>& cabecalhos = {})
{
    QByteArray p = metodo + ' ' + alvo + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(porta) + "\r\n";
    for (const auto& [n, v] : cabecalhos)
        p += n + ": " + v + "\r\n";
    // A POST declares its length even when the body is empty, so the server knows nothing more is
    // coming. A GET or DELETE without a body carries no Content-Length.
    if (!corpo.isEmpty() || metodo == "POST") p += "Content-Length: " + QByteArray::number(corpo.size()) + "\r\n";
    return bruto(porta, p + "\r\n" + corpo);
}

QByteArray compacto(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Takes the middle part of header.payload.signature, so "a.b.c" decodes "b". The signature is not
// checked. A token without dots or with a payload that is not a JSON object gives an empty object,
// which tokensDeIdentidadeEstranhos relies on.
QJsonObject claims(const QString& idToken)
{
    return QJsonDocument::fromJson(QByteArray::fromBase64(idToken.section('.', 1, 1).toLatin1(),
                                       QByteArray::Base64UrlEncoding))
        .object();
}

// The stand-in as a test starts it: wait for its line, stop it by its own process.
struct Instancia {
    QProcess processo;
    quint16 site = 0, controle = 0;
    QByteArray linha;

    // Returns true only after the ready line has been read and both ports parsed from it. On
    // failure before that line, linha stays empty and the process may still be winding down, so
    // portaOcupada waits for its end separately.
    bool iniciar(const QStringList& args)
    {
        processo.start(QStringLiteral(NUVEM_LOCAL_EXE), args);
        if (!processo.waitForStarted(10000)) return false;
        while (!processo.canReadLine())
            if (!processo.waitForReadyRead(30000)) return false;
        linha = processo.readLine();
        // The pattern is anchored at both ends and includes the newline, so extra text on the line
        // counts as a failed start. Without a match the captures are empty and both ports become
        // 0.
        const auto m = QRegularExpression(QStringLiteral("^PRONTO site=(\\d+) controle=(\\d+)\\n$")).match(QString::fromLatin1(linha));
        site = quint16(m.captured(1).toUInt());
        controle = quint16(m.captured(2).toUInt());
        return m.hasMatch();
    }
    // Asks the process to end and gives it up to 10 seconds, so that its ports are free again
    // before another instance or a listening socket needs them. A process that has already ended
    // is left alone.
    ~Instancia()
    {
        if (processo.state() != QProcess::NotRunning) {
            processo.terminate();
            processo.waitForFinished(10000);
        }
    }
};
} // namespace

// Each test, and each row of a data-driven one, starts with init picking the ports and resetting
// the server through the control port. Tests then act through the service ports as a client would,
// and use the control port to prepare users, clocks and failures and to look at what was stored.
// One server process is shared across tests, so anything that must not leak between them depends
// on that reset.
class TstNuvemLocal : public QObject {
    Q_OBJECT

    std::unique_ptr<Instancia> nuvem;
    // Chosen anew by init before each test, because a restarted instance may announce different
    // ports. The identity, document and object services instead use the fixed ports 9099, 8181 and
    // 9198.
    quint16 site = 0, controle = 0;
    // Site-only mode. The instance is started with --so-site, and tests that need the three fixed
    // ports skip themselves.
    bool soSite = false;

    // The JSON body is sent for POST only; for other methods corpo is ignored. A POST without one
    // sends "{}", so the control port still receives valid JSON.
    Resposta ctl(const QByteArray& metodo, const QByteArray& rota, const QJsonObject& corpo = {})
    {
        return pedir(controle, metodo, rota, metodo == "POST" ? compacto(corpo) : QByteArray(),
            {{"Content-Type", "application/json"}});
    }

    Resposta cadastro()
    {
        return pedir(9099, "POST", "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=" + chave,
            "{\"returnSecureToken\":true}", {{"Content-Type", "application/json"}});
    }

    // The argument is pasted into the form body untouched and must already be form-encoded.
    // renovacao uses this to send a raw "+" or a cut escape on purpose.
    Resposta renovar(const QByteArray& refreshCodificado)
    {
        return pedir(9099, "POST", "/securetoken.googleapis.com/v1/token?key=" + chave,
            "grant_type=refresh_token&refresh_token=" + refreshCodificado,
            {{"Content-Type", "application/x-www-form-urlencoded"}});
    }

    // A guest's uid and id token.
    QPair<QString, QByteArray> visitante()
    {
        // Each call signs up again, so two calls give two separate accounts, as regras needs. If
        // the sign-up fails, both values come back empty and the failure appears in the requests
        // that use them.
        const QJsonObject r = cadastro().json().toObject();
        return {r.value("localId").toString(), r.value("idToken").toString().toLatin1()};
    }

    // All the writes travel in one request, which is what the atomicity and single-timestamp tests
    // depend on.
    Resposta commit(const QByteArray& token, const QJsonArray& escritas)
    {
        return pedir(8181, "POST", docs + ":commit", compacto({{"writes", escritas}}),
            {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token}});
    }

    // Builds one update for a commit. hora names a field that the server is to fill with its
    // request time, and existe adds a precondition: false demands that the document is not there
    // yet, true that it is. Leaving existe unset omits currentDocument altogether, which is
    // different from passing false.
    static QJsonObject escrita(const QString& caminho, const QJsonObject& campos, const QString& hora = {},
        std::optional<bool> existe = std::nullopt)
    {
        QJsonObject w{{"update", QJsonObject{{"name", prefixoNome + caminho}, {"fields", campos}}}};
        if (!hora.isEmpty())
            w.insert("updateTransforms",
                QJsonArray{QJsonObject{{"fieldPath", hora}, {"setToServerValue", "REQUEST_TIME"}}});
        if (existe) w.insert("currentDocument", QJsonObject{{"exists", *existe}});
        return w;
    }

    static QJsonObject texto(const QString& t) { return {{"stringValue", t}}; }

    // Reads through the control port, with no token, so a test sees what is really stored even
    // when the rules refuse its own user.
    QJsonArray documentos() { return ctl("GET", "/documentos").json().toArray(); }

    // Two parts, JSON metadata and then the bytes, closed by "--" + b + "--" with no line break
    // after it. The multipart rows make their bad bodies by altering this exact text, so a change
    // in spacing or header spelling here can leave their replacements matching nothing. The name
    // and type are not JSON-escaped.
    static QByteArray corpoMultipart(const QByteArray& b, const QByteArray& nome, const QByteArray& tipo,
        const QByteArray& bytes)
    {
        const QByteArray meta = "{\"name\":\"" + nome + "\",\"contentType\":\"" + tipo
            + "\",\"cacheControl\":\"public, max-age=31536000, immutable\"}";
        return "--" + b + "\r\nContent-Type: application/json; charset=utf-8\r\n\r\n" + meta + "\r\n--" + b
            + "\r\nContent-Type: " + tipo + "\r\n\r\n" + bytes + "\r\n--" + b + "--";
    }

    Resposta enviarObjeto(const QByteArray& token, const QByteArray& nome, const QByteArray& bytes)
    {
        // The name is sent twice: in the query, where "/" becomes "%2F", and plain in the
        // metadata. The two must agree, since the "nome difere" row of multipart expects a refusal
        // when they do not.
        return pedir(9198, "POST", objs + "?name=" + QUrl::toPercentEncoding(QString::fromLatin1(nome)),
            corpoMultipart("qzAAAA", nome, "image/png", bytes),
            {{"Content-Type", "multipart/related; boundary=qzAAAA"}, {"X-Goog-Upload-Protocol", "multipart"},
                {"Authorization", "Firebase " + token}});
    }

private slots:
    void initTestCase()
    {
        soSite = qEnvironmentVariable("NUVEM_LOCAL_SO_SITE") == QLatin1String("1");
    }

    void init()
    {
        // port() is -1 for an unset or portless URL. Both variables must give a port for an
        // external instance to be used; with only one of them, the test starts its own.
        const QUrl s(qEnvironmentVariable("RETRATITO_SITE")), c(qEnvironmentVariable("RETRATITO_NUVEM_CONTROLE"));
        if (s.port() > 0 && c.port() > 0) {
            site = quint16(s.port());
            controle = quint16(c.port());
        } else {
            // The process is started once and kept for later tests. portaOcupada drops it, and the
            // next init then starts a new one.
            if (!nuvem) {
                nuvem = std::make_unique<Instancia>();
                QVERIFY2(nuvem->iniciar(soSite ? QStringList{"--so-site"} : QStringList{}),
                    nuvem->linha + nuvem->processo.readAllStandardError());
            }
            site = nuvem->site;
            controle = nuvem->controle;
        }
        // Runs before each data row too. Tests count users, documents, objects and log entries
        // from zero, so without this reset their sizes and indexes would depend on which tests ran
        // earlier.
        QCOMPARE(ctl("POST", "/zerar").status, 200);
    }

    void prontidao()
    {
        // The line comes once every port listens: each one answers at once.
        QVERIFY(site != controle);
        QCOMPARE(pedir(site, "GET", "/nada").status, 404);
        QCOMPARE(ctl("GET", "/registro").status, 200);
        // In site-only mode nothing is expected to listen on 9099, so the sign-up check is left
        // out.
        if (!soSite) QCOMPARE(cadastro().status, 200);
    }

    void portaOcupada_data()
    {
        QTest::addColumn<quint16>("porta");
        QTest::newRow("identidade") << quint16(9099);
        QTest::newRow("documentos") << quint16(8181);
        QTest::newRow("objetos") << quint16(9198);
    }
    void portaOcupada()
    {
        if (soSite) QSKIP("precisa das portas fixas");
        QFETCH(quint16, porta);
        // The shared instance holds all three fixed ports, so it has to go before the socket below
        // can take one of them.
        nuvem.reset();
        QTcpServer ocupante;
        QVERIFY(ocupante.listen(QHostAddress::LocalHost, porta));
        Instancia outra;
        // The start must fail without a ready line. iniciar can return before the exit has been
        // registered, hence the wait before the exit status and code are read.
        QVERIFY(!outra.iniciar({}));
        if (outra.processo.state() != QProcess::NotRunning) QVERIFY(outra.processo.waitForFinished(30000));
        QCOMPARE(outra.processo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(outra.processo.exitCode(), 1);
        QVERIFY(outra.linha.isEmpty());
        // The error output has to name the occupied port, so that whoever starts the program knows
        // which one to free.
        QVERIFY(outra.processo.readAllStandardError().contains(QByteArray::number(porta)));
    }

    void identidade_data()
    {
        QTest::addColumn<QByteArray>("alvo");
        QTest::addColumn<QByteArray>("tipo");
        QTest::addColumn<QByteArray>("autorizacao");
        QTest::addColumn<int>("status");
        const QByteArray rota = "/identitytoolkit.googleapis.com/v1/accounts:signUp";
        QTest::newRow("certo") << rota + "?key=" + chave << QByteArray("application/json") << QByteArray() << 200;
        // The first path segment stands for the real host. This row shows that it can be anything,
        // since the route is recognised by what follows it.
        QTest::newRow("outro host na frente") << "/qualquer/v1/accounts:signUp?key=" + chave
                                              << QByteArray("application/json") << QByteArray() << 200;
        QTest::newRow("sem chave") << rota << QByteArray("application/json") << QByteArray() << 400;
        // The wrong key shares up to 38 leading characters with the right one, so a check that
        // compared only a short prefix would let this row through.
        QTest::newRow("chave errada") << rota + "?key=" + chave.left(38) + "X" << QByteArray("application/json")
                                      << QByteArray() << 400;
        QTest::newRow("com Authorization") << rota + "?key=" + chave << QByteArray("application/json")
                                           << QByteArray("Bearer x") << 400;
        QTest::newRow("tipo de formulário") << rota + "?key=" + chave
                                            << QByteArray("application/x-www-form-urlencoded") << QByteArray() << 400;
    }
    void identidade()
    {
        if (soSite) QSKIP("precisa das portas fixas");
        QFETCH(QByteArray, alvo);
        QFETCH(QByteArray, tipo);
        QFETCH(QByteArray, autorizacao);
        QFETCH(int, status);
        // The Authorization header is added only for the row that sets one, because sending it
        // empty would be a different case from leaving it out.
        QList<QPair<QByteArray, QByteArray>> cab{{"Content-Type", tipo}};
        if (!autorizacao.isEmpty()) cab.append({"Authorization", autorizacao});
        const Resposta r = pedir(9099, "POST", alvo, "{\"returnSecureToken\":true}", cab);
        QCOMPARE(r.status, status);
        if (status != 200) return;
        const QJsonObject o = r.json().toObject();
        QCOMPARE(o.value("expiresIn"), QJsonValue("3600")); // numbers travel as text
        QVERIFY(o.value("refreshToken").isString());
        const QString id = o.value("idToken").toString();
        QCOMPARE(id.split('.').size(), 3);
        // The parts use base64url without padding, so an "=" anywhere in the token would mean the
        // wrong encoding.
        QVERIFY(!id.contains('='));
        const QJsonObject c = claims(id);
        QCOMPARE(c.value("user_id"), o.value("localId"));
        QCOMPARE(c.value("sub"), o.value("localId"));
        QCOMPARE(c.value("firebase").toObject().value("sign_in_provider"), QJsonValue("anonymous"));
        QVERIFY(!c.contains("email"));
    }

    void renovacao_data()
    {
        QTest::addColumn<QByteArray>("enviado");
        QTest::addColumn<QString>("recusa");
        QTest::addColumn<int>("status");
        // Decodes to "a+b/c=", the token that renovacao registers. It has the three characters
        // that a form must escape, so each mistake in encoding changes the token.
        QTest::newRow("codificado") << QByteArray("a%2Bb%2Fc%3D") << QString() << 200;
        // A bare "+" in a form is a space: a client that forgets to encode it is caught.
        QTest::newRow("mais cru") << QByteArray("a+b%2Fc%3D") << QString() << 400;
        // The last escape has only one hex digit. The request is refused instead of being read as
        // some shorter token.
        QTest::newRow("escape quebrado") << QByteArray("a%2Bb%2Fc%3") << QString() << 400;
        // These rows send the right token, so the 400 can only come from the recusa set on the
        // user, and its text must appear in the body.
        for (const char* p : {"TOKEN_EXPIRED", "USER_NOT_FOUND", "INVALID_REFRESH_TOKEN", "USER_DISABLED"})
            QTest::newRow(p) << QByteArray("a%2Bb%2Fc%3D") << QString::fromLatin1(p) << 400;
    }
    void renovacao()
    {
        if (soSite) QSKIP("precisa das portas fixas");
        QFETCH(QByteArray, enviado);
        QFETCH(QString, recusa);
        QFETCH(int, status);
        QCOMPARE(ctl("POST", "/usuarios",
                     {{"uid", "u1"}, {"refreshToken", "a+b/c="}, {"visitante", false}, {"email", "a@b.c"},
                         {"nome", "Ana"}, {"recusa", recusa}})
                     .status,
            200);
        const Resposta r = renovar(enviado);
        QCOMPARE(r.status, status);
        if (!recusa.isEmpty()) QVERIFY(r.corpo.contains(recusa.toLatin1()));
        if (status != 200) return;
        const QJsonObject o = r.json().toObject();
        QCOMPARE(o.value("expires_in"), QJsonValue("3600"));
        QCOMPARE(o.value("refresh_token"), QJsonValue("a+b/c="));
        const QJsonObject c = claims(o.value("id_token").toString());
        QCOMPARE(c.value("user_id"), QJsonValue("u1"));
        QCOMPARE(c.value("email"), QJsonValue("a@b.c"));
        QCOMPARE(c.value("name"), QJsonValue("Ana"));
        // The user was registered with visitante false, so the provider is "google.com" where a
        // guest's token says "anonymous".
        QCOMPARE(c.value("firebase").toObject().value("sign_in_provider"), QJsonValue("google.com"));
    }

    void manias_data()
    {
        QTest::addColumn<QJsonObject>("manias");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QJsonValue>("esperado");
        QTest::newRow("expira 100") << QJsonObject{{"expires_in", "100"}} << "expires_in" << QJsonValue("100");
        // Differs from the normal answer only in type: QJsonValue(3600) and QJsonValue("3600")
        // compare as different, so the row proves that a number was really sent.
        QTest::newRow("expira número") << QJsonObject{{"expires_in", 3600}} << "expires_in" << QJsonValue(3600);
        // A null in the request removes the field from the answer. value() on a missing key gives
        // Undefined, not Null, so Undefined is what the row expects.
        QTest::newRow("expira ausente") << QJsonObject{{"expires_in", QJsonValue::Null}} << "expires_in"
                                        << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("sem refresh") << QJsonObject{{"semRefreshToken", true}} << "refresh_token"
                                     << QJsonValue(QJsonValue::Undefined);
    }
    void manias()
    {
        if (soSite) QSKIP("precisa das portas fixas");
        QFETCH(QJsonObject, manias);
        QFETCH(QString, campo);
        QFETCH(QJsonValue, esperado);
        // No refreshToken is given, so the server makes one and returns it in the reply.
        const QString refresh = ctl("POST", "/usuarios", {{"uid", "u1"}}).json().toObject().value("refreshToken").toString();
        QCOMPARE(ctl("POST", "/manias", manias).status, 200);
        QCOMPARE(renovar(refresh.toLatin1()).json().toObject().value(campo), esperado);
        // Only the next answer is bent.
        QCOMPARE(renovar(refresh.toLatin1()).json().toObject().value("expires_in"), QJsonValue("3600"));
    }

    void tokensDeIdentidadeEstranhos()
    {
        if (soSite) QSKIP("precisa das portas fixas");
        const QString refresh = ctl("POST", "/usuarios", {{"uid", "u1"}}).json().toObject().value("refreshToken").toString();
        // Each quirk bends one renewal only, so it has to be posted right before the renewal that
        // it is meant for.
        ctl("POST", "/manias", {{"idToken", "sem-pontos"}});
        QVERIFY(!renovar(refresh.toLatin1()).json().toObject().value("id_token").toString().contains('.'));
        ctl("POST", "/manias", {{"idToken", "nao-json"}});
        QVERIFY(claims(renovar(refresh.toLatin1()).json().toObject().value("id_token").toString()).isEmpty());
        // With rotation, the renewal still accepts the old token but returns another. From then on
        // the old one gets 400 and only the new one works.
        ctl("POST", "/manias", {{"girarRefreshToken", true}});
        const QString novo = renovar(refresh.toLatin1()).json().toObject().value("refresh_token").toString();
        QVERIFY(novo != refresh);
        QCOMPARE(renovar(refresh.toLatin1()).status, 400);
        QCOMPARE(renovar(novo.toLatin1()).status, 200);
    }

    void chaveEEsquema_data()
    {
        QTest::addColumn<int>("porta");
        QTest::addColumn<QByteArray>("esquema");
        QTest::addColumn<bool>("tokenValido");
        QTest::addColumn<QByteArray>("consulta");
        QTest::addColumn<int>("status");
        // Own account, not created yet: 404 once the request is let through.
        QTest::newRow("doc Bearer") << 8181 << QByteArray("Bearer ") << true << QByteArray() << 404;
        QTest::newRow("doc sem token") << 8181 << QByteArray() << false << QByteArray() << 401;
        QTest::newRow("doc Firebase") << 8181 << QByteArray("Firebase ") << true << QByteArray() << 401;
        QTest::newRow("doc token desconhecido") << 8181 << QByteArray("Bearer ") << false << QByteArray() << 401;
        QTest::newRow("doc com key") << 8181 << QByteArray("Bearer ") << true << "?key=" + chave << 400;
        QTest::newRow("obj Firebase") << 9198 << QByteArray("Firebase ") << true << QByteArray() << 404;
        QTest::newRow("obj Bearer") << 9198 << QByteArray("Bearer ") << true << QByteArray() << 401;
        QTest::newRow("obj com key") << 9198 << QByteArray("Firebase ") << true << "?key=" + chave << 400;
        QTest::newRow("obj anônimo sem alt") << 9198 << QByteArray() << false << QByteArray() << 401;
    }
    void chaveEEsquema()
    {
        if (soSite) QSKIP("precisa das portas fixas");
        QFETCH(int, porta);
        QFETCH(QByteArray, esquema);
        QFETCH(bool, tokenValido);
        QFETCH(QByteArray, consulta);
        QFETCH(int, status);
        const auto [uid, token] = visitante();
        // Both targets name something that does not exist. A request that passes the checks
        // therefore ends in 404, which cannot be mistaken for a 400 or 401 refusal.
        const QByteArray alvo = porta == 8181 ? docs + "/qz_contas/" + uid.toLatin1() : objs + "/retratito%2Fv%2Fnada";
        QList<QPair<QByteArray, QByteArray>> cab;
        // "abc.def.ghi" has the three-part shape of a token but was never issued, so the refusal
        // has to come from looking the token up, not from its shape.
        if (!esquema.isEmpty()) cab.append({"Authorization", esquema + (tokenValido ? token : QByteArray("abc.def.ghi"))});
        QCOMPARE(pedir(quint16(porta), "GET", alvo + consulta, {}, cab).status, status);
        // A token past its life is refused like an unknown one.
        if (status == 404) {
            // The request is repeated unchanged after the tokens are expired, so the move from 404
            // to 401 is due to expiry alone.
            ctl("POST", "/tokens/vencer");
            QCOMPARE(pedir(quint16(porta), "GET", alvo + consulta, {}, cab).status, 401);
        }
    }

    void valoresTipados_data()
    {
        QTest::addColumn<QJsonObject>("valor");
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("guardado");
        const QJsonObject ok{{"integerValue", "12"}};
        QTest::newRow("inteiro em texto") << ok << 200 << ok;
        // Integers are stored as text whichever way they arrive: 12 sent as a number is read back
        // as "12".
        QTest::newRow("inteiro em número") << QJsonObject{{"integerValue", 12}} << 200 << ok;
        QTest::newRow("inteiro com letra") << QJsonObject{{"integerValue", "12a"}} << 400 << QJsonObject();
        QTest::newRow("inteiro vazio") << QJsonObject{{"integerValue", ""}} << 400 << QJsonObject();
        QTest::newRow("texto em número") << QJsonObject{{"stringValue", 1}} << 400 << QJsonObject();
        QTest::newRow("dois tipos") << QJsonObject{{"stringValue", "a"}, {"booleanValue", true}} << 400 << QJsonObject();
        QTest::newRow("sem tipo") << QJsonObject() << 400 << QJsonObject();
        QTest::newRow("nulo") << QJsonObject{{"nullValue", QJsonValue::Null}} << 200
                              << QJsonObject{{"nullValue", QJsonValue::Null}};
        const QJsonObject hora{{"timestampValue", "2025-03-04T05:06:07.250Z"}};
        QTest::newRow("hora") << hora << 200 << hora;
        QTest::newRow("hora sem segundos") << QJsonObject{{"timestampValue", "2025-03-04T05:06Z"}} << 400 << QJsonObject();
    }
    void valoresTipados()
    {
        if (soSite) QSKIP("precisa das portas fixas");
        QFETCH(QJsonObject, valor);
        QFETCH(int, status);
        QFETCH(QJsonObject, guardado);
        const auto [uid, token] = visitante();
        const Resposta r = commit(token, {escrita("qz_contas/" + uid, {{"campo", valor}})});
        QVERIFY2(r.status == status, r.corpo);
        const QJsonArray d = documentos();
        // A refused value must leave nothing behind, so the store is counted for the bad rows as
        // well.
        QCOMPARE(d.size(), status == 200 ? 1 : 0);
        if (status == 200) QCOMPARE(d[0].toObject().value("fields").toObject().value("campo").toObject(), guardado);
    }

    void regras()
    {
        if (soSite) QSKIP("precisa das portas fixas");
        const auto [uid, token] = visitante();
        const auto [outro, tokenOutro] = visitante();
        const QList<QPair<QByteArray, QByteArray>> br{{"Authorization", "Bearer " + token}};
        // Someone else's account and prints are out of reach.
        QCOMPARE(pedir(8181, "GET", docs + "/qz_contas/" + outro.toLatin1(), {}, br).status, 403);
        QCOMPARE(commit(token, {escrita("qz_contas/" + outro, {})}).status, 403);
        QCOMPARE(commit(token, {escrita("qz_prints/P", {{"dono", texto(outro)}})}).status, 403);
        // The owner's write succeeds where the other guest's was refused, and it puts in place the
        // document whose deletion is tried next. That deletion then fails because of ownership,
        // not absence.
        QCOMPARE(commit(tokenOutro, {escrita("qz_prints/P", {{"dono", texto(outro)}})}).status, 200);
        QCOMPARE(commit(token, {QJsonObject{{"delete", prefixoNome + "qz_prints/P"}}}).status, 403);
        QCOMPARE(enviarObjeto(tokenOutro, "retratito/v/P", "x").status, 200);
        QCOMPARE(pedir(9198, "DELETE", objs + "/retratito%2Fv%2FP", {}, {{"Authorization", "Firebase " + token}}).status, 403);
        // The switches refuse everything a valid token asks.
        ctl("POST", "/regras", {{"negarDocumentos", true}, {"negarObjetos", true}});
        QCOMPARE(pedir(8181, "GET", docs + "/qz_contas/" + uid.toLatin1(), {}, br).status, 403);
        QCOMPARE(enviarObjeto(token, "retratito/v/Q", "x").status, 403);
        // Only the print written by its owner remains: the refused writes added nothing and the
        // refused deletion removed nothing.
        QCOMPARE(ctl("GET", "/documentos").json().toArray().size(), 1);
    }

    void barraCodificada()
    {
        if (soSite) QSKIP("precisa das portas fixas");
        const auto [uid, token] = visitante();
        // The length is explicit because the data contains a zero byte, at which a plain C string
        // would end after 16 bytes. 21 is the 20 bytes written plus the literal's own terminator.
        // A full boundary line sits in the middle, so a parser that cut at the first "--qzAAAA"
        // would return a truncated image.
        const QByteArray bytes("\x89PNG\r\n--qzAAAA\r\n\0fim", 21);
        QCOMPARE(enviarObjeto(token, "retratito/v/ID1", bytes).status, 200);
        const QList<QPair<QByteArray, QByteArray>> fb{{"Authorization", "Firebase " + token}};
        // The object name is one segment: "%2F" routes, a bare "/" does not.
        const Resposta certo = pedir(9198, "GET", objs + "/retratito%2Fv%2FID1?alt=media", {}, fb);
        QCOMPARE(certo.status, 200);
        QCOMPARE(certo.corpo, bytes);
        QCOMPARE(pedir(9198, "GET", objs + "/retratito/v/ID1?alt=media", {}, fb).status, 404);
        // Public read of an existing object, while the rule allows it.
        QCOMPARE(pedir(9198, "GET", objs + "/retratito%2Fv%2FID1?alt=media").corpo, bytes);
        // Without a token, a missing object gives 401 and not 404, so an anonymous reader does not
        // learn whether the name exists.
        QCOMPARE(pedir(9198, "GET", objs + "/retratito%2Fv%2Foutro?alt=media").status, 401);
        ctl("POST", "/regras", {{"leituraPublica", false}});
        QCOMPARE(pedir(9198, "GET", objs + "/retratito%2Fv%2FID1?alt=media").status, 401);
        // "(default)" arrives raw or escaped and means the same database.
        const QByteArray conta = "/qz_contas/" + uid.toLatin1();
        const QList<QPair<QByteArray, QByteArray>> br{{"Authorization", "Bearer " + token}};
        // 404 here means that the request was allowed and the document is not there yet. The same
        // path gives 200 after the commit below, through the escaped spelling, although the write
        // used the raw one.
        QCOMPARE(pedir(8181, "GET", docs + conta, {}, br).status, 404);
        QByteArray escapado = docs;
        escapado.replace("(default)", "%28default%29");
        QCOMPARE(pedir(8181, "GET", escapado + conta, {}, br).status, 404);
        QCOMPARE(commit(token, {escrita("qz_contas/" + uid, {{"total", QJsonObject{{"integerValue", "1"}}}})}).status, 200);
        QCOMPARE(pedir(8181, "GET", escapado + conta, {}, br).status, 200);
        // The document exists by now, yet the escaped slash stays inside one segment and finds
        // nothing. This is the reverse of object names, which need "%2F".
        QCOMPARE(pedir(8181, "GET", docs + "/qz_contas%2F" + uid.toLatin1(), {}, br).status, 404);
        QCOMPARE(pedir(9198, "DELETE", objs + "/retratito%2Fv%2FID1", {}, fb).status, 204);
        QCOMPARE(pedir(9198, "DELETE", objs + "/retratito%2Fv%2FID1", {}, fb).status, 404);
    }

    void commitAtomico()
    {
        if (soSite) QSKIP("precisa das portas fixas");
        const auto [uid, token] = visitante();
        // The precondition exists=false holds this time, because P1 is new. It will fail when the
        // same write is tried again in the next commit.
        QCOMPARE(commit(token, {escrita("qz_prints/P1", {{"dono", texto(uid)}}, "criado", false)}).status, 200);
        // The second write's precondition fails: the first one must not be applied either.
        const Resposta r = commit(token,
            {escrita("qz_contas/" + uid, {{"total", QJsonObject{{"integerValue", "1"}}}}, "dia"),
                QJsonObject{{"delete", prefixoNome + "qz_prints/P0"}},
                escrita("qz_prints/P1", {{"dono", texto(uid)}, {"w", QJsonObject{{"integerValue", "9"}}}}, "criado", false)});
        // P1 already exists, so its exists=false fails as the last item of the batch, after the
        // account update and the deletion of P0 have been listed. Any 4xx is accepted; what counts
        // is that the account was not created and P1 did not gain "w".
        QVERIFY2(r.status >= 400 && r.status < 500, r.corpo);
        const QJsonArray d = documentos();
        QCOMPARE(d.size(), 1);
        QCOMPARE(d[0].toObject().value("name"), QJsonValue(prefixoNome + "qz_prints/P1"));
        QVERIFY(!d[0].toObject().value("fields").toObject().contains("w"));
    }

    void umaHoraPorCommit()
    {
        if (soSite) QSKIP("precisa das portas fixas");
        const auto [uid, token] = visitante();
        // Moves the server's clock three days ahead, so that a written time can be told apart from
        // the real one.
        ctl("POST", "/relogio", {{"deslocamento", 86400 * 3}});
        QCOMPARE(commit(token,
                     {escrita("qz_prints/A", {{"dono", texto(uid)}}, "criado", false),
                         escrita("qz_prints/B", {{"dono", texto(uid)}}, "criado", false),
                         escrita("qz_contas/" + uid, {{"novo", texto("B")}}, "dia")})
                     .status,
            200);
        QStringList horas;
        for (const QJsonValue& d : documentos()) {
            const QJsonObject f = d.toObject().value("fields").toObject();
            // The account keeps its time in "dia" and the prints in "criado"; the field present
            // decides which one is read.
            horas << f.value(f.contains("dia") ? "dia" : "criado").toObject().value("timestampValue").toString();
        }
        QCOMPARE(horas.size(), 3);
        // All three documents must carry the identical text, down to the microsecond, which fails
        // if the server reads its clock once per write instead of once per commit.
        QCOMPARE(horas.count(horas[0]), 3);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z$")).match(horas[0]).hasMatch(),
            qPrintable(horas[0]));
        // The shifted clock moves the written time, not the tokens' life.
        const QDateTime escrita = QDateTime::fromString(horas[0].left(19), Qt::ISODate);
        QVERIFY(escrita.toSecsSinceEpoch() - QDateTime::currentSecsSinceEpoch() > 86400 * 2);
        const QList<QPair<QByteArray, QByteArray>> br{{"Authorization", "Bearer " + token}};
        QCOMPARE(pedir(8181, "GET", docs + "/qz_contas/" + uid.toLatin1(), {}, br).status, 200);
        // The query lists the user's prints in the order they were made.
        const Resposta q = pedir(8181, "POST", docs + ":runQuery",
            compacto({{"structuredQuery",
                QJsonObject{{"from", QJsonArray{QJsonObject{{"collectionId", "qz_prints"}}}},
                    {"where", QJsonObject{{"fieldFilter", QJsonObject{{"field", QJsonObject{{"fieldPath", "dono"}}},
                                                              {"op", "EQUAL"}, {"value", texto(uid)}}}}}}}}),
            {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token}});
        QCOMPARE(q.status, 200);
        const QJsonArray linhas = q.json().toArray();
        // The commit wrote three documents, but the account is in another collection. Both prints
        // carry the same time, so A before B shows that ties keep the order of the writes.
        QCOMPARE(linhas.size(), 2);
        QVERIFY(linhas[0].toObject().value("document").toObject().value("name").toString().endsWith("/qz_prints/A"));
        QVERIFY(linhas[1].toObject().value("document").toObject().value("name").toString().endsWith("/qz_prints/B"));
    }

    void multipart_data()
    {
        QTest::addColumn<QByteArray>("tipo");
        QTest::addColumn<QByteArray>("protocolo");
        QTest::addColumn<QByteArray>("corpo");
        QTest::addColumn<int>("status");
        const QByteArray t = "multipart/related; boundary=qzB";
        // The payload ends in "\r\n--qz", the beginning of the delimiter "\r\n--qzB". It has to be
        // stored as data and not taken for a boundary.
        const QByteArray bom = corpoMultipart("qzB", "retratito/v/X", "image/png", "PNG\r\n--qz");
        QTest::newRow("bom") << t << QByteArray("multipart") << bom << 200;
        QTest::newRow("sem protocolo") << t << QByteArray() << bom << 400;
        QTest::newRow("form-data") << QByteArray("multipart/form-data; boundary=qzB") << QByteArray("multipart") << bom << 400;
        QTest::newRow("outro boundary") << QByteArray("multipart/related; boundary=qzC") << QByteArray("multipart") << bom << 400;
        QTest::newRow("quebra de linha no fim") << t << QByteArray("multipart") << bom + "\r\n" << 400;
        // Drops the final "--", which turns the closing delimiter into an ordinary one, so the
        // body never ends properly.
        QTest::newRow("sem fechamento") << t << QByteArray("multipart") << bom.chopped(2) << 400;
        QTest::newRow("nome difere") << t << QByteArray("multipart")
                                     << corpoMultipart("qzB", "retratito/v/Y", "image/png", "PNG") << 400;
        QByteArray tipoDifere = bom;
        // Touches only the part's header. The metadata spells its key "contentType" and keeps
        // image/png, so the two types now disagree.
        tipoDifere.replace("Content-Type: image/png", "Content-Type: image/jpeg");
        QTest::newRow("tipo difere") << t << QByteArray("multipart") << tipoDifere << 400;
        QByteArray semCharset = bom;
        semCharset.replace("application/json; charset=utf-8", "application/json");
        QTest::newRow("metadados sem charset") << t << QByteArray("multipart") << semCharset << 400;
        QByteArray cabecaExtra = bom;
        cabecaExtra.replace("Content-Type: image/png\r\n", "Content-Type: image/png\r\nX-A: 1\r\n");
        QTest::newRow("cabeçalho a mais") << t << QByteArray("multipart") << cabecaExtra << 400;
        QByteArray metaRuim = bom;
        // Removes the quote that opens the first key, so the metadata is no longer valid JSON
        // while the multipart framing stays intact.
        metaRuim.replace("{\"name\"", "{name");
        QTest::newRow("metadados não JSON") << t << QByteArray("multipart") << metaRuim << 400;
    }
    void multipart()
    {
        if (soSite) QSKIP("precisa das portas fixas");
        QFETCH(QByteArray, tipo);
        QFETCH(QByteArray, protocolo);
        QFETCH(QByteArray, corpo);
        QFETCH(int, status);
        const auto [uid, token] = visitante();
        QList<QPair<QByteArray, QByteArray>> cab{{"Content-Type", tipo}, {"Authorization", "Firebase " + token}};
        if (!protocolo.isEmpty()) cab.append({"X-Goog-Upload-Protocol", protocolo});
        const Resposta r = pedir(9198, "POST", objs + "?name=retratito%2Fv%2FX", corpo, cab);
        QVERIFY2(r.status == status, r.corpo);
        const QJsonArray guardados = ctl("GET", "/objetos").json().toArray();
        // A refused upload must store nothing. For the accepted one, the bytes are compared after
        // base64, which lets the control port return any content inside JSON.
        QCOMPARE(guardados.size(), status == 200 ? 1 : 0);
        if (status == 200)
            QCOMPARE(QByteArray::fromBase64(guardados[0].toObject().value("corpo64").toString().toLatin1()),
                QByteArray("PNG\r\n--qz"));
    }

    void entrada()
    {
        const Resposta pagina = pedir(site, "GET", "/retratito/app?porta=4321&estado=ab%2Bc");
        QCOMPARE(pagina.status, 200);
        QVERIFY(pagina.corpo.contains("action=\"/retratito/app/entrar\""));
        // "%2B" in the query reaches the form as a plain "+". The redirect further down must
        // escape it again, because a bare "+" in a query can be read as a space.
        QVERIFY(pagina.corpo.contains("value=\"ab+c\""));
        const Resposta r = pedir(site, "GET", "/retratito/app/entrar?porta=4321&estado=ab%2Bc&email=x%40y.z&nome=Xu");
        QCOMPARE(r.status, 302);
        const QByteArray inicio = "http://127.0.0.1:4321/conectar?estado=ab%2Bc&token=";
        QVERIFY2(r.cabecalho("Location").startsWith(inicio), r.cabecalho("Location"));
        // The token is the rest of the Location after the fixed start, so it has to be the last
        // parameter. It is unescaped before being compared with the stored one.
        const QByteArray token = QByteArray::fromPercentEncoding(r.cabecalho("Location").mid(inicio.size()));
        const QJsonArray usuarios = ctl("GET", "/usuarios").json().toArray();
        QCOMPARE(usuarios.size(), 1);
        const QJsonObject u = usuarios[0].toObject();
        QCOMPARE(u.value("refreshToken").toString().toLatin1(), token);
        QCOMPARE(u.value("visitante"), QJsonValue(false));
        QCOMPARE(u.value("email"), QJsonValue("x@y.z"));
        QCOMPARE(u.value("nome"), QJsonValue("Xu"));
        // The control switch makes the next one a guest, once.
        ctl("POST", "/entrada", {{"visitante", true}});
        QCOMPARE(pedir(site, "GET", "/retratito/app/entrar?porta=1&estado=e").status, 302);
        QCOMPARE(pedir(site, "GET", "/retratito/app/entrar?porta=1&estado=e").status, 302);
        const QJsonArray depois = ctl("GET", "/usuarios").json().toArray();
        // Users are listed in the order they signed in: index 0 is the first sign-in above, 1 the
        // forced guest and 2 the one after it, for which the switch is already spent.
        QCOMPARE(depois[1].toObject().value("visitante"), QJsonValue(true));
        QCOMPARE(depois[2].toObject().value("visitante"), QJsonValue(false));
        // The site takes no credentials, and needs both the port and the state.
        QCOMPARE(pedir(site, "GET", "/retratito/app?porta=1&estado=e", {}, {{"Authorization", "Bearer x"}}).status, 400);
        QCOMPARE(pedir(site, "GET", "/retratito/app/entrar?porta=1").status, 400);
        QCOMPARE(pedir(site, "GET", "/retratito/app/entrar?estado=e").status, 400);
        // Release files are whatever the test sets.
        QCOMPARE(pedir(site, "GET", "/retratito/baixar/versao-linux.json").status, 404);
        ctl("POST", "/site/arquivo", {{"caminho", "/retratito/baixar/versao-linux.json"}, {"corpo", "{\"versao\":\"9.0\"}"}});
        QCOMPARE(pedir(site, "GET", "/retratito/baixar/versao-linux.json").corpo, QByteArray("{\"versao\":\"9.0\"}"));
        // Only a status is given here, so a file path can also be made to answer with an error.
        ctl("POST", "/site/arquivo", {{"caminho", "/retratito/baixar/r.tar"}, {"status", 503}});
        QCOMPARE(pedir(site, "GET", "/retratito/baixar/r.tar").status, 503);
    }

    void falhasDoControle()
    {
        // Starts the log empty, because its entries are counted and indexed below.
        ctl("DELETE", "/registro");
        ctl("POST", "/site/arquivo", {{"caminho", "/a/b"}, {"corpo", "ok"}});
        ctl("POST", "/falhar", {{"metodo", "GET"}, {"prefixo", "/a/"}, {"status", 500}, {"corpo", ""}});
        ctl("POST", "/falhar", {{"prefixo", "/a"}, {"modo", "fechar"}});
        ctl("POST", "/falhar", {{"metodo", "GET"}, {"prefixo", "/a"}, {"modo", "nao-utf8"}});
        // Another method or path passes untouched; each failure fires once, in order.
        QCOMPARE(pedir(site, "POST", "/a/b").status, 0);
        QCOMPARE(pedir(site, "GET", "/x").status, 404);
        const Resposta f = pedir(site, "GET", "/a/b");
        QCOMPARE(f.status, 500);
        QVERIFY(f.corpo.isEmpty());
        const Resposta n = pedir(site, "GET", "/a/b?z=%2F%2B");
        QCOMPARE(n.status, 200);
        QVERIFY(n.corpo.contains('\xff'));
        QCOMPARE(pedir(site, "GET", "/a/b").corpo, QByteArray("ok"));
        // The log keeps every request as it came, raw target and all.
        const QJsonArray log = ctl("GET", "/registro").json().toArray();
        // The five are the POST, "/x" and the three GETs of "/a/b". The closed connection is
        // logged as well, while the control calls made in between are not.
        QCOMPARE(log.size(), 5);
        QCOMPARE(log[3].toObject().value("alvo"), QJsonValue("/a/b?z=%2F%2B"));
        QCOMPARE(log[0].toObject().value("metodo"), QJsonValue("POST"));
        ctl("DELETE", "/registro");
        QCOMPARE(ctl("GET", "/registro").json().toArray().size(), 0);
        // Closing can be repeated for a client that sends again; an answer that is not HTTP at all.
        ctl("POST", "/falhar", {{"prefixo", "/a"}, {"modo", "fechar"}, {"vezes", 2}});
        ctl("POST", "/falhar", {{"prefixo", "/a"}, {"modo", "lixo"}});
        // Two closes are queued ahead of the garbage answer, so the third request gets the garbage
        // and the fourth the real file.
        QCOMPARE(pedir(site, "GET", "/a/b").status, 0);
        QCOMPARE(pedir(site, "GET", "/a/b").status, 0);
        const Resposta lixo = pedir(site, "GET", "/a/b");
        QCOMPARE(lixo.status, 0);
        // The status alone cannot separate garbage from a closed connection, since both give 0.
        // This also makes sure that no HTTP status line was taken for a header.
        QVERIFY(lixo.cabecalhos.isEmpty() || !lixo.cabecalhos[0].first.startsWith("HTTP"));
        QCOMPARE(pedir(site, "GET", "/a/b").status, 200);
        // "depois" lets that many matching requests through first; others do not count.
        ctl("POST", "/falhar", {{"metodo", "GET"}, {"prefixo", "/a"}, {"status", 503}, {"depois", 2}});
        // The count runs 1, then "/x" is ignored, then 2. The third matching request gets the 503,
        // and the one after it is normal again because the failure fires once.
        QCOMPARE(pedir(site, "GET", "/a/b").status, 200);
        QCOMPARE(pedir(site, "GET", "/x").status, 404);
        QCOMPARE(pedir(site, "GET", "/a/b").status, 200);
        QCOMPARE(pedir(site, "GET", "/a/b").status, 503);
        QCOMPARE(pedir(site, "GET", "/a/b").status, 200);
    }

    void pelaVariavelDoAmbiente()
    {
        // ambiente.sh --nuvem started it and exported where the site is.
        if (qEnvironmentVariableIsEmpty("RETRATITO_NUVEM_CONTROLE")) QSKIP("só com ambiente.sh --nuvem");
        QVERIFY(qEnvironmentVariable("RETRATITO_SITE").startsWith(QLatin1String("http://127.0.0.1:")));
        // With both variables set, init uses the external server and never starts its own. An
        // instance here would mean that the test was not talking to the exported one.
        QVERIFY(!nuvem);
        QCOMPARE(pedir(site, "GET", "/retratito/app?porta=1&estado=e").status, 200);
        if (!soSite) QCOMPARE(cadastro().status, 200);
    }
};

// Supplies main with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstNuvemLocal)
#include "tst_nuvem_local.moc"
