// Print uploads and deletions against the local stand-in (RETRATITO_EMU=1, started by ambiente.sh
// --nuvem): the limits, the 200-print quota, what stays stored after each failure, and the wire,
// read back from the stand-in's request log and its stored documents and objects.
#include "apoio.h"
#include "cloud/Config.h"
#include "cloud/Nuvem.h"
#include "cloud/Sessao.h"

#include <QTest>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {
// The client's "now" in every test that looks at days: noon UTC on 15 June 2025.
const Sessao::Instante T = Sessao::Instante(sys_days(2025y / June / 15) + 12h);
// These two times are one microsecond apart, on either side of the midnight that opens T's day.
// ontemTarde is only a little over twelve hours before T, so a daily limit that looked at elapsed
// hours instead of the UTC calendar day would fail the rows seeded with it.
const QString hojeCedo = QStringLiteral("2025-06-15T00:00:00Z");
const QString ontemTarde = QStringLiteral("2025-06-14T23:59:59.999999Z");

// Bytes that look like a picture and hold what a careless body builder would trip on.
const QByteArray imagem = QByteArray("\x89PNG\r\n\x1a\n\0\r\n--qz\r\n", 18) + QByteArray(300, '\xab');

// Firestore's JSON form carries integers as decimal strings, so a count is wrapped as text here
// and n() parses text when it reads one back.
QJsonObject inteiroJ(qint64 n) { return {{"integerValue", QString::number(n)}}; }
QJsonObject momentoJ(const QString& t) { return {{"timestampValue", t}}; }

// One print to seed. visitante is the print's own flag, independent of the account that owns it:
// it goes into the document and also picks the object's folder, so a full account can own a print
// stored under the guest folder.
struct Print {
    QString id;
    QString criado; // empty: no "criado"
    bool visitante = false;
};
} // namespace
// Qt Test keeps column values through the meta-type system, and the cota table has a column of
// this type. The macro specialises a Qt template, so it has to stand outside the anonymous
// namespace.
Q_DECLARE_METATYPE(QList<Print>)

class TstEnvio : public QObject {
    Q_OBJECT

    Controle ctl;

    QString prefixoDocs() const
    {
        // This is the path as it appears in a request target. The names inside documents and
        // writes have neither the leading slash nor the version segment, so the code that handles
        // those builds its own root.
        return "/v1/projects/" + Config::embutidos().projeto + "/databases/(default)/documents";
    }
    QString prefixoObjetos() const { return "/v0/b/" + Config::embutidos().balde + "/o"; }

    // A renewed session of a new account in the stand-in, on the fixed clock.
    Sessao conta(bool visitante, std::optional<QString> email = QStringLiteral("ana@exemplo.com.br"))
    {
        // Passing an empty optional leaves the e-mail out of the new account altogether, which
        // differs from storing an empty one.
        QJsonObject u{{"visitante", visitante}, {"nome", "Ana"}};
        if (email)
            u.insert("email", *email);
        const QJsonObject r = ctl.pedir("POST", "/usuarios", u).toObject();
        // The session starts from the refresh token alone and gets its fixed clock before the
        // first renewal, so that renewal already runs at T. The renewal is a logged request: tests
        // that count requests or renewals clear the log after calling conta().
        Sessao s(r["refreshToken"].toString(), false);
        s.relogio = [] { return T; };
        const auto e = rodarVazio(s.renovar());
        // QVERIFY returns without a value and so cannot be used in a function that returns a
        // Sessao. A failed renewal is only printed, and the calling test goes on with the session.
        if (e)
            qWarning() << "renovação falhou:" << e->mensagem;
        return s;
    }

    void semearConta(const QString& uid, qint64 total, qint64 hoje, const QString& dia)
    {
        // Only the counters and the day are seeded. The total is whatever the caller says and need
        // not match the number of print documents, which lets a test reach 200 with two or three
        // prints.
        QJsonObject f{{"total", inteiroJ(total)}, {"hoje", inteiroJ(hoje)}};
        if (!dia.isEmpty())
            f.insert("dia", momentoJ(dia));
        ctl.pedir("POST", "/documentos", {{"caminho", "qz_contas/" + uid}, {"fields", f}});
    }

    void semearPrint(const QString& uid, const Print& p)
    {
        // The document and its object are seeded as a pair, because deletions are judged on both.
        // The expiry is null even for a guest print, and an empty criado leaves the field out
        // instead of storing an empty time.
        QJsonObject f{{"dono", QJsonObject{{"stringValue", uid}}},
                      {"visitante", QJsonObject{{"booleanValue", p.visitante}}},
                      {"tipo", QJsonObject{{"stringValue", "image/png"}}},
                      {"expira", QJsonObject{{"nullValue", QJsonValue::Null}}}};
        if (!p.criado.isEmpty())
            f.insert("criado", momentoJ(p.criado));
        ctl.pedir("POST", "/documentos", {{"caminho", "qz_prints/" + p.id}, {"fields", f}});
        ctl.pedir("POST", "/objetos",
                  {{"nome", Nuvem::nomeObjeto(p.visitante, p.id)}, {"dono", uid}, {"corpo64", "AAEC"}});
    }

    // Stored documents by "colecao/id", with their fields.
    QMap<QString, QJsonObject> documentos()
    {
        QMap<QString, QJsonObject> r;
        // Cutting this root off turns
        // "projects/<project>/databases/(default)/documents/qz_prints/velha" into
        // "qz_prints/velha", the same form the seeding helpers use as "caminho".
        const QString raiz = "projects/" + Config::embutidos().projeto + "/databases/(default)/documents/";
        for (const QJsonValue d : ctl.pedir("GET", "/documentos").toArray())
            r.insert(d["name"].toString().mid(raiz.size()), d["fields"].toObject());
        return r;
    }
    QStringList objetos()
    {
        QStringList r;
        for (const QJsonValue o : ctl.pedir("GET", "/objetos").toArray())
            r.append(o["name"].toString());
        return r;
    }
    // An account without a document gives an empty object here, and n() then reads its counters as
    // 0.
    QJsonObject contaGuardada(const QString& uid) { return documentos().value("qz_contas/" + uid); }
    static qint64 n(const QJsonObject& campos, const char* nome)
    {
        // The integer sits as text under "integerValue". A missing field falls through as an empty
        // object and an empty string, and ends as 0 rather than as an error.
        return campos.value(QLatin1String(nome)).toObject().value("integerValue").toString().toLongLong();
    }

    // The logged requests of one service.
    QJsonArray pedidos(const QString& servico)
    {
        QJsonArray r;
        // Log order is kept, so positions in the result still tell which request came first.
        for (const QJsonValue p : ctl.registro())
            if (p["servico"].toString() == servico)
                r.append(p);
        return r;
    }
    // Requests to the secure-token service: the renewals.
    int contarRenovacoes()
    {
        int n = 0;
        for (const QJsonValue p : pedidos("identidade"))
            n += p["alvo"].toString().section('?', 0, 0).endsWith("/v1/token");
        return n;
    }

    // Writes of the commits, in order.
    QList<QJsonArray> commits()
    {
        QList<QJsonArray> r;
        for (const QJsonValue p : pedidos("documentos"))
            if (p["alvo"].toString().endsWith(":commit"))
                r.append(QJsonDocument::fromJson(p["corpo"].toString().toUtf8()).object()["writes"].toArray());
        return r;
    }

    // The stand-in's clock for what it writes ("dia", "criado"), moved to the client's day.
    void servidorEm(Sessao::Instante t)
    {
        const double d = duration<double>(t - system_clock::now()).count();
        ctl.pedir("POST", "/relogio", {{"deslocamento", d}});
    }

    void falhar(const QJsonObject& f)
    {
        // A failure is matched by method and target prefix. "vezes" sets how many requests in a
        // row it hits, "depois" how many it lets through first, and "corpo" the body to answer
        // with. With status 200 and a body it serves as a canned answer instead of a failure.
        ctl.pedir("POST", "/falhar", f);
        // On a mismatch this returns from falhar() only. The test is marked as failed, but its
        // caller still runs on to its own next check.
        QCOMPARE(ctl.ultimoStatus, 200);
    }

    // A row's refusals: the account's renewals refused (recusa), its tokens expired, the requests
    // that fail; then the log starts empty.
    void recusarTokens(const QString& uid, const QString& recusa, bool vencer, const QList<QJsonObject>& falhas)
    {
        // This must come after conta(), whose own renewal would otherwise be refused. The log is
        // cleared last so that it begins with the first request of the operation under test, which
        // is what the renewal counts and the search around the renewal depend on.
        if (!recusa.isEmpty())
            ctl.pedir("POST", "/usuarios", {{"uid", uid}, {"recusa", recusa}});
        if (vencer)
            ctl.pedir("POST", "/tokens/vencer");
        for (const QJsonObject& f : falhas)
            falhar(f);
        ctl.pedir("DELETE", "/registro");
    }

    static Fim<Resultado> enviar(Sessao& s, const QByteArray& dados = imagem, std::optional<QString> legenda = {})
    {
        // The type and the 4 by 3 size are simply declared to the client and have no link to the
        // bytes sent. fio() expects exactly these values in the stored fields.
        return rodar(Nuvem::enviar(s, dados, QStringLiteral("image/png"), 4, 3, legenda));
    }

private slots:
    void initTestCase()
    {
        // A failed check in initTestCase makes Qt Test skip the test functions, so nothing is sent
        // unless both the control channel and the emulation setting are in place.
        QVERIFY2(ctl.existe(), "RETRATITO_NUVEM_CONTROLE ausente: rode por ambiente.sh --nuvem");
        QVERIFY2(Config::emu(), "RETRATITO_EMU=1 esperado");
    }

    void init()
    {
        ctl.pedir("POST", "/zerar");
        servidorEm(T);
    }

    // Every byte on the wire of a signed-in account's first upload.
    void fio()
    {
        Sessao s = conta(false);
        // Clearing the log here drops the renewal made by conta(), so the indexes below count from
        // the upload's first request.
        ctl.pedir("DELETE", "/registro");
        const Fim<Resultado> f = enviar(s, imagem, QStringLiteral("Olá, mundo"));
        QVERIFY2(f.valor, f.erro ? f.erro->what() : "");
        const Resultado& r = *f.valor;
        QCOMPARE(r.id.size(), 22);
        QCOMPARE(r.link, Config::siteRaiz() + "/p/" + r.id);
        QVERIFY(!r.apagada);

        // Account read, commit, image: one token for all of them.
        const QJsonArray reg = ctl.registro();
        // Three is the whole exchange for a new account: with no counters stored there is no full
        // quota and no search for an oldest print, and the token that conta() has just obtained
        // needs no renewal.
        QCOMPARE(reg.size(), 3);
        QCOMPARE(reg[0]["metodo"].toString(), QStringLiteral("GET"));
        QCOMPARE(reg[0]["alvo"].toString(), prefixoDocs() + "/qz_contas/" + s.uid);
        // The first seven characters are the scheme and its space. Putting the scheme back in the
        // next check proves it was really there, and the bare token is then compared under the
        // other service's scheme as well.
        const QString token = cabecalho(reg[0], "Authorization").mid(7);
        QCOMPARE(cabecalho(reg[0], "Authorization"), "Bearer " + token);
        QCOMPARE(reg[1]["alvo"].toString(), prefixoDocs() + ":commit");
        QCOMPARE(cabecalho(reg[1], "Content-Type"), QStringLiteral("application/json"));
        QCOMPARE(cabecalho(reg[1], "Authorization"), "Bearer " + token);

        const QJsonArray writes = commits().at(0);
        // Both writes travel in one commit, so the print and the counters change together or not
        // at all. Their order matters to imagem401(), which takes the new id from the first write.
        QCOMPARE(writes.size(), 2);
        const QString raiz = "projects/" + Config::embutidos().projeto + "/databases/(default)/documents/";
        // The whole write is compared, so an extra field fails the test just as a missing one
        // does. The "exists: false" condition makes the commit fail on an id already in use
        // instead of overwriting that print, and the creation time comes from the server's clock,
        // not the client's.
        const QJsonObject print{
            {"update",
             QJsonObject{{"name", raiz + "qz_prints/" + r.id},
                         {"fields", QJsonObject{{"dono", QJsonObject{{"stringValue", s.uid}}},
                                                {"visitante", QJsonObject{{"booleanValue", false}}},
                                                {"expira", QJsonObject{{"nullValue", QJsonValue::Null}}},
                                                {"tipo", QJsonObject{{"stringValue", "image/png"}}},
                                                {"bytes", inteiroJ(imagem.size())},
                                                {"w", inteiroJ(4)},
                                                {"h", inteiroJ(3)},
                                                {"legenda", QJsonObject{{"stringValue", "Olá, mundo"}}}}}}},
            {"updateTransforms", QJsonArray{QJsonObject{{"fieldPath", "criado"}, {"setToServerValue", "REQUEST_TIME"}}}},
            {"currentDocument", QJsonObject{{"exists", false}}}};
        QCOMPARE(writes[0].toObject(), print);
        // The account had no document, so both counters go from 0 to 1. "novo" names the print in
        // the same commit, and "apagado" is empty because nothing had to make room. There is no
        // update mask, so the write replaces the whole document and has to carry each field that
        // should remain.
        const QJsonObject contaW{
            {"update",
             QJsonObject{{"name", raiz + "qz_contas/" + s.uid},
                         {"fields", QJsonObject{{"total", inteiroJ(1)},
                                                {"hoje", inteiroJ(1)},
                                                {"novo", QJsonObject{{"stringValue", r.id}}},
                                                {"apagado", QJsonObject{{"stringValue", ""}}},
                                                {"visitante", QJsonObject{{"booleanValue", false}}},
                                                {"email", QJsonObject{{"stringValue", "ana@exemplo.com.br"}}}}}}},
            {"updateTransforms", QJsonArray{QJsonObject{{"fieldPath", "dia"}, {"setToServerValue", "REQUEST_TIME"}}}}};
        QCOMPARE(writes[1].toObject(), contaW);

        // The image: the name percent-encoded in the query, a multipart body byte for byte.
        QCOMPARE(reg[2]["metodo"].toString(), QStringLiteral("POST"));
        // The slashes in the object name must arrive as %2F. The same encoding is expected later
        // in deletions, where the name is part of the path and a bare slash would split it.
        QCOMPARE(reg[2]["alvo"].toString(), prefixoObjetos() + "?name=retratito%2Fc%2F" + r.id);
        QCOMPARE(cabecalho(reg[2], "Authorization"), "Firebase " + token);
        QCOMPARE(cabecalho(reg[2], "X-Goog-Upload-Protocol"), QStringLiteral("multipart"));
        const QString tipo = cabecalho(reg[2], "Content-Type");
        QVERIFY2(tipo.startsWith("multipart/related; boundary=qz"), qPrintable(tipo));
        const QByteArray b = tipo.mid(tipo.indexOf('=') + 1).toLatin1();
        // The boundary is "qz" plus 16 characters, 18 in all, and the loop below skips the two
        // fixed ones. Letters and digits alone need no quoting in the Content-Type header.
        QCOMPARE(b.size(), 18);
        for (const char c : b.mid(2))
            QVERIFY(Nuvem::base62().contains(QLatin1Char(c)));
        // Because the body is compared as bytes, the order of the JSON keys counts here: they are
        // sorted by name, as Qt writes its JSON objects.
        const QByteArray meta = "{\"cacheControl\":\"public, max-age=31536000, immutable\",\"contentType\":\"image/png\","
                                  "\"name\":\"retratito/c/"
                                + r.id.toLatin1() + "\"}";
        // The line break before each delimiter belongs to the delimiter and not to the picture.
        // The sample picture contains a break followed by "--qz", the start of a delimiter, so
        // only the full random boundary tells the two apart.
        const QByteArray esperado = "--" + b + "\r\nContent-Type: application/json; charset=utf-8\r\n\r\n" + meta
                                    + "\r\n--" + b + "\r\nContent-Type: image/png\r\n\r\n" + imagem + "\r\n--" + b + "--";
        // The body is read from its base64 copy because the picture holds a zero byte and bytes
        // that are not valid text.
        QCOMPARE(QByteArray::fromBase64(reg[2]["corpo64"].toString().toLatin1()), esperado);

        // What the stand-in stored: the object with its metadata, the counters.
        const QJsonArray objs = ctl.pedir("GET", "/objetos").toArray();
        QCOMPARE(objs.size(), 1);
        QCOMPARE(objs[0]["name"].toString(), "retratito/c/" + r.id);
        QCOMPARE(objs[0]["metadados"]["cacheControl"].toString(), QStringLiteral("public, max-age=31536000, immutable"));
        // Getting the same bytes back shows that the stored picture was cut neither at its zero
        // byte nor at the delimiter look-alike inside it.
        QCOMPARE(QByteArray::fromBase64(objs[0]["corpo64"].toString().toLatin1()), imagem);
    }

    // A guest's print expires 30 days after the client's now, written in milliseconds; its account
    // write never carries an e-mail address.
    void visitante()
    {
        Sessao s = conta(true);
        // The address is put on the session by hand, so the null expected below proves that the
        // client leaves it out for a guest even when it has one.
        s.email = QStringLiteral("quem@exemplo.com");
        const Fim<Resultado> f = enviar(s);
        QVERIFY2(f.valor, f.erro ? f.erro->what() : "");
        const auto docs = documentos();
        const QJsonObject p = docs.value("qz_prints/" + f.valor->id);
        // Thirty days from 15 June at noon: fifteen of them reach 30 June and the other fifteen
        // reach 15 July at the same hour.
        QCOMPARE(p["expira"].toObject(), momentoJ("2025-07-15T12:00:00.000Z"));
        QCOMPARE(p["visitante"].toObject()["booleanValue"].toBool(), true);
        // The extra parentheses keep the preprocessor from splitting the braces at their comma and
        // seeing a third macro argument.
        QCOMPARE(docs.value("qz_contas/" + s.uid)["email"].toObject(), (QJsonObject{{"nullValue", QJsonValue::Null}}));
        QCOMPARE(objetos(), QStringList{"retratito/v/" + f.valor->id});
    }

    void tamanho_data()
    {
        QTest::addColumn<qsizetype>("bytes");
        QTest::addColumn<bool>("aceita");
        // The limit is 8 × 1024 × 1024 = 8388608 bytes and is itself accepted; one byte more is
        // refused.
        QTest::newRow("8 MiB") << qsizetype(8388608) << true;
        QTest::newRow("8 MiB + 1") << qsizetype(8388609) << false;
    }

    // The size is judged before anything is sent.
    void tamanho()
    {
        QFETCH(qsizetype, bytes);
        QFETCH(bool, aceita);
        Sessao s = conta(true);
        ctl.pedir("DELETE", "/registro");
        const Fim<Resultado> f = enviar(s, QByteArray(bytes, 'x'));
        QCOMPARE(bool(f.valor), aceita);
        if (aceita)
            return;
        QCOMPARE(f.erro->codigo, QStringLiteral("grande-demais"));
        QCOMPARE(f.erro->mensagem, QStringLiteral("Imagem grande demais (máximo 8 MB)."));
        // An empty log means that not even the account was read, so a refused picture costs no
        // request and no place in the day's count.
        QCOMPARE(ctl.registro().size(), 0);
    }

    void limiteDiario_data()
    {
        QTest::addColumn<bool>("visitante");
        QTest::addColumn<qint64>("hoje");
        QTest::addColumn<QString>("dia");
        QTest::addColumn<qint64>("hojeDepois"); // -1: refused
        // Each limit is tested from both sides: a guest goes from 19 to 20 and is refused at 20,
        // an account goes from 99 to 100 and is refused at 100. When the stored day is yesterday,
        // the old count is dropped and the upload becomes the first of the day, giving 1.
        QTest::newRow("visitante 19") << true << qint64(19) << hojeCedo << qint64(20);
        QTest::newRow("visitante 20") << true << qint64(20) << hojeCedo << qint64(-1);
        QTest::newRow("conta 99") << false << qint64(99) << hojeCedo << qint64(100);
        QTest::newRow("conta 100") << false << qint64(100) << hojeCedo << qint64(-1);
        QTest::newRow("conta 100 ontem") << false << qint64(100) << ontemTarde << qint64(1);
        QTest::newRow("visitante 20 ontem") << true << qint64(20) << ontemTarde << qint64(1);
    }

    void limiteDiario()
    {
        QFETCH(bool, visitante);
        QFETCH(qint64, hoje);
        QFETCH(QString, dia);
        QFETCH(qint64, hojeDepois);
        Sessao s = conta(visitante);
        // A total of 7 keeps the 200-print quota out of the way, so only the day's count decides.
        semearConta(s.uid, 7, hoje, dia);
        ctl.pedir("DELETE", "/registro");
        const Fim<Resultado> f = enviar(s);
        // This goes through the control channel. The single logged request expected further down
        // relies on such calls staying out of the log.
        const QJsonObject c = contaGuardada(s.uid);
        if (hojeDepois < 0) {
            QVERIFY(f.erro);
            QCOMPARE(f.erro->codigo, QStringLiteral("limite-dia"));
            QCOMPARE(f.erro->mensagem, QStringLiteral("Você chegou no limite de envios de hoje. Tente amanhã."));
            // Refused after the read, before any change.
            QCOMPARE(ctl.registro().size(), 1);
            QCOMPARE(n(c, "hoje"), hoje);
            QCOMPARE(n(c, "total"), qint64(7));
            return;
        }
        QVERIFY2(f.valor, f.erro ? f.erro->what() : "");
        QCOMPARE(n(c, "hoje"), hojeDepois);
        QCOMPARE(n(c, "total"), qint64(8));
    }

    void cota_data()
    {
        QTest::addColumn<bool>("visitante");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QList<Print>>("prints"); // in the order the stand-in lists them
        QTest::addColumn<QString>("apagada");     // empty: none
        QTest::addColumn<qint64>("totalDepois");

        // "velha" and "media" differ by one microsecond and the list is not in date order, so
        // finding the oldest takes a comparison at full precision and not just the first entry.
        const QList<Print> tres{{"velha", "2025-01-02T03:04:05.000001Z"},
                                {"nova", "2025-05-01T00:00:00Z"},
                                {"media", "2025-01-02T03:04:05.000002Z"}};
        // One below the limit nothing is removed and 199 becomes 200. At 200 the upload adds one
        // and the removal takes one, so the total stays at 200.
        QTest::newRow("199") << false << qint64(199) << tres << "" << qint64(200);
        QTest::newRow("200") << false << qint64(200) << tres << "velha" << qint64(200);
        // The quota does not hold for guests: 250 simply becomes 251 and the three older prints
        // stay.
        QTest::newRow("visitante 250") << true << qint64(250) << tres << "" << qint64(251);
        // An account may own a print made as a guest. Its object lies in the guest folder, so the
        // delete has to follow the print's own flag and not the session's.
        QTest::newRow("antiga de visitante")
            << false << qint64(200) << QList<Print>{{"nova", "2025-05-01T00:00:00Z"}, {"davez", "2024-01-01T00:00:00Z", true}}
            << "davez" << qint64(200);
        // The counter says full but the search finds nothing. The upload still goes through and
        // the total rises to 201.
        QTest::newRow("nenhuma achada") << false << qint64(200) << QList<Print>{} << "" << qint64(201);
        // On a tie the print listed first is the one that goes.
        QTest::newRow("mesmo criado") << false << qint64(200)
                                      << QList<Print>{{"primeira", "2025-02-02T00:00:00Z"}, {"segunda", "2025-02-02T00:00:00Z"}}
                                      << "primeira" << qint64(200);
        // A print without a date counts as older than any dated one, even one from 1999. The total
        // starts above the limit and stays at 201, since only one print is removed per upload.
        QTest::newRow("sem criado") << false << qint64(201)
                                    << QList<Print>{{"datada", "1999-01-01T00:00:00Z"}, {"semdata", ""}} << "semdata"
                                    << qint64(201);
    }

    // At 200 prints the oldest one makes room: its document goes in the commit, its object only
    // after the new image is stored.
    void cota()
    {
        QFETCH(bool, visitante);
        QFETCH(qint64, total);
        QFETCH(QList<Print>, prints);
        QFETCH(QString, apagada);
        QFETCH(qint64, totalDepois);
        Sessao s = conta(visitante);
        semearConta(s.uid, total, 3, hojeCedo);
        for (const Print& p : prints)
            semearPrint(s.uid, p);
        ctl.pedir("DELETE", "/registro");

        const Fim<Resultado> f = enviar(s);
        QVERIFY2(f.valor, f.erro ? f.erro->what() : "");
        QCOMPARE(f.valor->apagada.value_or(QString()), apagada);
        const auto docs = documentos();
        const QStringList objs = objetos();
        QCOMPARE(n(docs.value("qz_contas/" + s.uid), "total"), totalDepois);
        QCOMPARE(docs.value("qz_contas/" + s.uid)["apagado"].toObject()["stringValue"].toString(), apagada);
        for (const Print& p : prints) {
            // In rows where nothing is removed, apagada is empty and matches no id, so all the
            // seeded prints are expected to stay.
            const bool fica = p.id != apagada;
            QCOMPARE(docs.contains("qz_prints/" + p.id), fica);
            QCOMPARE(objs.contains(Nuvem::nomeObjeto(p.visitante, p.id)), fica);
        }
        QVERIFY(objs.contains(Nuvem::nomeObjeto(visitante, f.valor->id)));
        if (apagada.isEmpty())
            return;
        // The old object's delete is the last request, after the image was stored.
        const QJsonArray reg = ctl.registro();
        // The search always finds its print, because each non-empty apagada in the table is the id
        // of one of that row's prints.
        const bool vis = std::find_if(prints.begin(), prints.end(), [&](const Print& p) { return p.id == apagada; })->visitante;
        QCOMPARE(reg.last()["metodo"].toString(), QStringLiteral("DELETE"));
        QCOMPARE(reg.last()["alvo"].toString(),
                 prefixoObjetos() + "/retratito%2F" + (vis ? "v" : "c") + "%2F" + apagada);
        // The upload carries the name in its query, so its path alone is the bare bucket prefix,
        // while a deletion has the name after it.
        QCOMPARE(reg[reg.size() - 2]["alvo"].toString().section('?', 0, 0), prefixoObjetos());
    }

    void falhasNaCota_data()
    {
        QTest::addColumn<QList<QJsonObject>>("falhas");
        QTest::addColumn<bool>("envia");
        QTest::addColumn<bool>("docAntigo");
        QTest::addColumn<bool>("docNovo");
        QTest::addColumn<bool>("objNovo");
        QTest::addColumn<qint64>("hoje");
        const QString commit = prefixoDocs() + ":commit";
        // The POST method limits this failure to the picture's upload. Deletions share the same
        // path prefix and still go through.
        const QJsonObject imagem{{"metodo", "POST"}, {"prefixo", prefixoObjetos()}, {"status", 503}};
        // The day starts at 5. A commit that fails leaves it there; once the commit has gone
        // through it is 6 and remains 6 even if the upload is undone.
        QTest::newRow("commit") << QList<QJsonObject>{{{"metodo", "POST"}, {"prefixo", commit}, {"status", 500}}}
                                << false << true << false << false << qint64(5);
        QTest::newRow("imagem") << QList<QJsonObject>{imagem} << false << true << false << false << qint64(6);
        // "depois" lets the first commit pass and fails the second, which is the undo. The stored
        // state is then the one left by the first commit: the new document is there without its
        // object, and the old document is gone while its object remains.
        QTest::newRow("imagem e desfazer")
            << QList<QJsonObject>{imagem, {{"metodo", "POST"}, {"prefixo", commit}, {"status", 500}, {"depois", 1}}}
            << false << false << true << false << qint64(6);
        // A failed delete of the old object does not fail the upload. The new print is complete,
        // and only the old object is left behind.
        QTest::newRow("objeto antigo")
            << QList<QJsonObject>{{{"metodo", "DELETE"}, {"prefixo", prefixoObjetos()}, {"status", 500}}} << true << false
            << true << true << qint64(6);
    }

    // Whatever fails, the oldest print's object stays until the new image is stored, and an undo
    // brings its document back as it was.
    void falhasNaCota()
    {
        QFETCH(QList<QJsonObject>, falhas);
        QFETCH(bool, envia);
        QFETCH(bool, docAntigo);
        QFETCH(bool, docNovo);
        QFETCH(bool, objNovo);
        QFETCH(qint64, hoje);
        Sessao s = conta(false);
        semearConta(s.uid, 200, 5, hojeCedo);
        const Print velha{"velha", "2025-01-02T03:04:05.123456Z"};
        semearPrint(s.uid, velha);
        // A second, newer print shows that just the oldest one is touched. It also makes two
        // objects the starting count for the size check below.
        semearPrint(s.uid, {"outra", "2025-03-01T00:00:00Z"});
        // The fields are copied before the upload so the undo can be compared with them exactly,
        // including the microseconds in the creation time, which a rewrite with a fresh server
        // time would lose.
        const QJsonObject camposVelha = documentos().value("qz_prints/velha");
        for (const QJsonObject& f : falhas)
            falhar(f);

        const Fim<Resultado> f = enviar(s);
        QCOMPARE(bool(f.valor), envia);
        const auto docs = documentos();
        const QStringList objs = objetos();
        QVERIFY(objs.contains("retratito/c/velha"));
        QCOMPARE(docs.contains("qz_prints/velha"), docAntigo);
        if (docAntigo)
            QCOMPARE(docs.value("qz_prints/velha"), camposVelha);
        QStringList novos;
        for (auto it = docs.begin(); it != docs.end(); ++it)
            if (it.key().startsWith("qz_prints/") && it.key() != "qz_prints/velha" && it.key() != "qz_prints/outra")
                novos.append(it.key());
        QCOMPARE(novos.size(), docNovo ? 1 : 0);
        QCOMPARE(objs.size(), objNovo ? 3 : 2);
        const QJsonObject c = docs.value("qz_contas/" + s.uid);
        // The total is 200 in each row, for different reasons: a failed commit changes nothing, an
        // undo returns to it, and a commit that stands adds one print and removes one.
        QCOMPARE(n(c, "total"), qint64(200));
        QCOMPARE(n(c, "hoje"), hoje);
    }

    void consultaEstranha_data()
    {
        QTest::addColumn<QString>("resposta"); // the search's 200 answer
        QTest::addColumn<QString>("apagada");
        QTest::addColumn<QString>("objeto"); // the object delete's target after the bucket path; empty: none
        // The project in this root is just "p", so the expected ids come out only if the client
        // takes the last part of the name and does not compare the rest with its own project.
        const QString raiz = "projects/p/databases/(default)/documents/qz_prints/";
        // This is how Firestore answers a query with no matches: one row with a read time and no
        // document.
        QTest::newRow("só readTime") << R"([{"readTime":"2025-06-15T12:00:00Z"}])" << "" << "";
        QTest::newRow("não é lista") << R"({"document":{"name":"x/abc"}})" << "" << "";
        QTest::newRow("não é JSON") << "[{" << "" << "";
        // The trailing slash must not yield an empty id. The flag is a real true, so the object is
        // looked for in the guest folder.
        QTest::newRow("barra no fim")
            << "[{\"document\":{\"name\":\"" + raiz + "abc/\",\"fields\":{\"visitante\":{\"booleanValue\":true}}}}]"
            << "abc" << "/retratito%2Fv%2Fabc";
        // The first row has no name to take an id from and is passed over. In the second the flag
        // is the text "sim" and not a boolean, which counts as false, so the delete goes to the
        // account folder.
        QTest::newRow("sem nome é pulado")
            << "[{\"document\":{\"fields\":{}}},{\"document\":{\"name\":\"" + raiz
                   + "def\",\"fields\":{\"visitante\":{\"booleanValue\":\"sim\"},"
                     "\"criado\":{\"timestampValue\":\"2025-01-01T00:00:00Z\"}}}}]"
            << "def" << "/retratito%2Fc%2Fdef";
    }

    // Whatever the search answers, the upload goes on; a row it can read becomes the oldest print.
    void consultaEstranha()
    {
        QFETCH(QString, resposta);
        QFETCH(QString, apagada);
        QFETCH(QString, objeto);
        Sessao s = conta(false);
        // The total of 200 is what makes the client search at all. No print is seeded, so the ids
        // in the answers have no document or object here, and the upload must still succeed after
        // trying to delete them.
        semearConta(s.uid, 200, 0, hojeCedo);
        falhar({{"metodo", "POST"}, {"prefixo", prefixoDocs() + ":runQuery"}, {"status", 200}, {"corpo", resposta}});
        ctl.pedir("DELETE", "/registro");
        const Fim<Resultado> f = enviar(s);
        QVERIFY2(f.valor, f.erro ? f.erro->what() : "");
        QCOMPARE(f.valor->apagada.value_or(QString()), apagada);
        // The total follows what the client could read: 200 + 1 = 201 when no row was usable, and
        // 200 + 1 - 1 = 200 when one was.
        QCOMPARE(n(contaGuardada(s.uid), "total"), apagada.isEmpty() ? qint64(201) : qint64(200));
        QStringList apagados;
        for (const QJsonValue p : pedidos("objetos"))
            if (p["metodo"].toString() == "DELETE")
                apagados.append(p["alvo"].toString().mid(prefixoObjetos().size()));
        QCOMPARE(apagados, objeto.isEmpty() ? QStringList() : QStringList{objeto});
    }

    void legenda_data()
    {
        QTest::addColumn<QString>("legenda");
        QTest::addColumn<QString>("guardada"); // empty: no "legenda"
        // Nothing is left after trimming, so the field is left out of the document rather than
        // stored empty.
        QTest::newRow("só espaços e quebras") << " \n\t \r\n " << "";
        // The break inside the text is stored as a single line feed, and the carriage return near
        // the end goes with the outer spaces.
        QTest::newRow("CR dentro") << "  um\r\ndois\r  " << "um\ndois";
        // The limit is 500 characters as a reader sees them. In the next row the thumb and its
        // skin tone are four UTF-16 units but count as one, so 499 letters and the emoji fit and
        // the "b" is cut.
        QTest::newRow("600") << QString(600, u'á') << QString(500, u'á');
        // An emoji counts once: the cut never splits it.
        QTest::newRow("emoji no corte") << QString(499, u'a') + QStringLiteral("👍🏽b") << QString(499, u'a') + QStringLiteral("👍🏽");
    }

    void legenda()
    {
        QFETCH(QString, legenda);
        QFETCH(QString, guardada);
        Sessao s = conta(true);
        const Fim<Resultado> f = enviar(s, imagem, legenda);
        QVERIFY2(f.valor, f.erro ? f.erro->what() : "");
        const QJsonObject p = documentos().value("qz_prints/" + f.valor->id);
        // Without this check a missing document would pass as a print without a caption.
        QVERIFY(p.contains("dono"));
        QCOMPARE(p.contains("legenda"), !guardada.isEmpty());
        QCOMPARE(p["legenda"].toObject()["stringValue"].toString(), guardada);
    }

    // An image refused with 401 even after a renewal is undone before the caller hears that the
    // session ended.
    void imagem401()
    {
        Sessao s = conta(false);
        semearConta(s.uid, 10, 2, hojeCedo);
        // Two refusals cover the first try and the one after the renewal. The client must then
        // stop, which is why just one renewal is expected.
        falhar({{"metodo", "POST"}, {"prefixo", prefixoObjetos()}, {"status", 401}, {"vezes", 2}});
        ctl.pedir("DELETE", "/registro");
        const Fim<Resultado> f = enviar(s);
        QVERIFY(f.erro);
        QCOMPARE(f.erro->codigo, QStringLiteral("sessao"));
        QCOMPARE(f.erro->mensagem, QStringLiteral("Sessão vencida. Entre de novo."));
        QCOMPARE(contarRenovacoes(), 1);
        const QList<QJsonArray> cs = commits();
        QCOMPARE(cs.size(), 2);
        // A failed upload returns no id, so the new print's name is taken from the first write of
        // the first commit.
        const QString novo = cs[0][0]["update"]["name"].toString().section('/', -1);
        // With 10 prints no older one was removed, so the undo has nothing to restore: it holds
        // the delete of the new print and the account write.
        QCOMPARE(cs[1].size(), 2);
        QVERIFY(cs[1][0]["delete"].toString().endsWith("/qz_prints/" + novo));
        const QJsonObject contaW = cs[1][1]["update"]["fields"].toObject();
        // The undo's account write swaps the roles: "novo" is empty and "apagado" names the print
        // just taken back.
        QCOMPARE(contaW["novo"].toObject()["stringValue"].toString(), QString());
        QCOMPARE(contaW["apagado"].toObject()["stringValue"].toString(), novo);
        const auto docs = documentos();
        QVERIFY(!docs.contains("qz_prints/" + novo));
        // The total goes from 10 to 11 and back to 10, while the day's count goes from 2 to 3 and
        // stays there, because an undone upload still uses up its place in the day.
        QCOMPARE(n(docs.value("qz_contas/" + s.uid), "total"), qint64(10));
        QCOMPARE(n(docs.value("qz_contas/" + s.uid), "hoje"), qint64(3));
    }

    void tokenRecusado_data()
    {
        QTest::addColumn<bool>("vencer");           // every identity token issued so far is refused
        QTest::addColumn<QString>("recusa");        // the renewal's refusal word; empty: renewals work
        QTest::addColumn<QList<QJsonObject>>("falhas");
        QTest::addColumn<qint64>("total");          // 200: the oldest print makes room
        QTest::addColumn<QString>("codigo");        // empty: the upload succeeds
        QTest::addColumn<int>("renovacoes");
        QTest::addColumn<qint64>("hoje");           // the day's count afterwards, 2 before
        const QString docs = prefixoDocs();
        const QString objs = prefixoObjetos();
        const QJsonObject leitura{{"metodo", "GET"}, {"prefixo", docs + "/qz_contas/"}, {"status", 401}};
        const QJsonObject commit{{"metodo", "POST"}, {"prefixo", docs + ":commit"}, {"status", 401}};
        const QJsonObject imagem{{"metodo", "POST"}, {"prefixo", objs}, {"status", 401}};
        // The same refusal with one more field: "vezes" (how many in a row), "depois" (after how many).
        auto com = [](QJsonObject f, const char* campo, int n) {
            // The object was taken by value, so adding a field here leaves the shared refusal
            // unchanged for the other rows.
            f.insert(QLatin1String(campo), n);
            return f;
        };
        using L = QList<QJsonObject>;
        // All tokens have expired, so the very first request, the account read, is refused. One
        // renewal is enough, and the day's count goes from 2 to 3 once.
        QTest::newRow("vencidos") << true << "" << L{} << qint64(10) << "" << 1 << qint64(3);
        QTest::newRow("vencidos, conta cheia") << true << "" << L{} << qint64(200) << "" << 1 << qint64(3);
        QTest::newRow("401 na leitura") << false << "" << L{leitura} << qint64(10) << "" << 1 << qint64(3);
        QTest::newRow("401 na busca")
            << false << "" << L{{{"metodo", "POST"}, {"prefixo", docs + ":runQuery"}, {"status", 401}}} << qint64(200)
            << "" << 1 << qint64(3);
        QTest::newRow("401 no commit") << false << "" << L{commit} << qint64(10) << "" << 1 << qint64(3);
        QTest::newRow("401 na imagem") << false << "" << L{imagem} << qint64(10) << "" << 1 << qint64(3);
        QTest::newRow("401 no objeto antigo")
            << false << "" << L{{{"metodo", "DELETE"}, {"prefixo", objs}, {"status", 401}}} << qint64(200) << "" << 1
            << qint64(3);
        QTest::newRow("vencidos, renovação recusada")
            << true << "TOKEN_EXPIRED" << L{} << qint64(10) << "sessao" << 1 << qint64(2);
        // A renewal that fails with a server error is reported as "rede" and not as "sessao",
        // since the refresh token itself was not refused. The attempt still counts as one renewal.
        QTest::newRow("vencidos, renovação sem rede")
            << true << "" << L{{{"prefixo", "/" + Config::embutidos().hostToken + "/v1/token"}, {"status", 503}}}
            << qint64(10) << "rede" << 1 << qint64(2);
        QTest::newRow("401 duas vezes na leitura") << false << "" << L{com(leitura, "vezes", 2)} << qint64(10) << "sessao" << 1
                                                   << qint64(2);
        // The total is 200 here to show that a commit refused twice also leaves the oldest print,
        // both document and object, in place.
        QTest::newRow("401 duas vezes no commit") << false << "" << L{com(commit, "vezes", 2)} << qint64(200) << "sessao" << 1
                                                  << qint64(2);
        // The undo renews for itself and still takes the print back; the day's count stays spent.
        QTest::newRow("401 duas vezes na imagem, uma no desfazer")
            << false << "" << L{com(imagem, "vezes", 2), com(commit, "depois", 1)} << qint64(200) << "sessao" << 2
            << qint64(3);
    }

    // A token the services refuse costs one renewal and one more try of the refused request; only
    // a second refusal, or a refused renewal, ends the session. Whatever ends, nothing is left half
    // written and nothing is written twice.
    void tokenRecusado()
    {
        QFETCH(bool, vencer);
        QFETCH(QString, recusa);
        QFETCH(QList<QJsonObject>, falhas);
        QFETCH(qint64, total);
        QFETCH(QString, codigo);
        QFETCH(int, renovacoes);
        QFETCH(qint64, hoje);
        Sessao s = conta(false);
        semearConta(s.uid, total, 2, hojeCedo);
        const bool cheia = total >= Nuvem::printsPorConta;
        if (cheia)
            semearPrint(s.uid, {"velha", "2025-01-01T00:00:00Z"});
        // The account and its prints are already in place, so these refusals and the fresh log
        // concern only the upload that follows.
        recusarTokens(s.uid, recusa, vencer, falhas);

        const Fim<Resultado> f = enviar(s);
        QCOMPARE(contarRenovacoes(), renovacoes);
        const auto docs = documentos();
        QStringList novos;
        for (auto it = docs.begin(); it != docs.end(); ++it)
            if (it.key().startsWith("qz_prints/") && it.key() != "qz_prints/velha")
                novos.append(it.key().mid(10));
        const QJsonObject c = docs.value("qz_contas/" + s.uid);
        QCOMPARE(n(c, "hoje"), hoje);
        if (!codigo.isEmpty()) {
            QVERIFY(f.erro);
            QCOMPARE(f.erro->codigo, codigo);
            QCOMPARE(novos, QStringList());
            QCOMPARE(n(c, "total"), total);
            // The whole list is compared, so an object left over from an upload that failed would
            // show up here.
            QCOMPARE(objetos(), cheia ? QStringList{"retratito/c/velha"} : QStringList());
            QCOMPARE(docs.contains("qz_prints/velha"), cheia);
            return;
        }
        QVERIFY2(f.valor, f.erro ? f.erro->what() : "");
        QCOMPARE(novos, QStringList{f.valor->id});
        QCOMPARE(n(c, "total"), cheia ? total : total + 1);
        QCOMPARE(objetos(), QStringList{"retratito/c/" + f.valor->id});
        QCOMPARE(f.valor->apagada.has_value(), cheia);

        // Around the renewal: the refused request goes once more, as it was, with the new token,
        // and every later request carries that token too.
        const QJsonArray reg = ctl.registro();
        // The first identity request in the log is the renewal. The entry before it is the refused
        // request and the one after it the repeat, so there must be one on each side.
        qsizetype i = 0;
        while (i < reg.size() && reg[i]["servico"].toString() != "identidade")
            ++i;
        QVERIFY(i > 0 && i + 1 < reg.size());
        const QJsonValue recusado = reg[i - 1], repetido = reg[i + 1];
        QCOMPARE(repetido["metodo"], recusado["metodo"]);
        QCOMPARE(repetido["alvo"], recusado["alvo"]);
        // Equal bodies mean the repeat was not built anew: a commit keeps its print id and a
        // picture upload keeps its random boundary.
        QCOMPARE(repetido["corpo64"], recusado["corpo64"]);
        // The scheme word is dropped because the document and storage services use different ones.
        // What has to match across both is the token alone.
        const QString velho = cabecalho(recusado, "Authorization").section(' ', 1);
        const QString novo = cabecalho(repetido, "Authorization").section(' ', 1);
        QVERIFY(!novo.isEmpty() && novo != velho);
        for (qsizetype j = i + 1; j < reg.size(); ++j)
            QCOMPARE(cabecalho(reg[j], "Authorization").section(' ', 1), novo);
    }

    void apagarComTokenRecusado_data()
    {
        QTest::addColumn<bool>("vencer");
        QTest::addColumn<QString>("recusa");
        QTest::addColumn<QList<QJsonObject>>("falhas");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<int>("renovacoes");
        QTest::addColumn<bool>("objetoFica");
        QTest::addColumn<bool>("docFica");
        const QJsonObject objeto{{"metodo", "DELETE"}, {"prefixo", prefixoObjetos()}, {"status", 401}};
        const QJsonObject commit{{"metodo", "POST"}, {"prefixo", prefixoDocs() + ":commit"}, {"status", 401}};
        QJsonObject commitDuas = commit;
        // The copy changes only this row's refusal; commit keeps its single one for the row that
        // recovers.
        commitDuas.insert("vezes", 2);
        using L = QList<QJsonObject>;
        QTest::newRow("vencidos") << true << "" << L{} << "" << 1 << false << false;
        QTest::newRow("401 no objeto") << false << "" << L{objeto} << "" << 1 << false << false;
        QTest::newRow("401 no commit") << false << "" << L{commit} << "" << 1 << false << false;
        // The first request is refused and no new token comes, so neither the object nor the
        // document is touched.
        QTest::newRow("vencidos, renovação recusada") << true << "USER_DISABLED" << L{} << "sessao" << 1 << true << true;
        // The object went first; its document and the count wait for the next sign-in.
        QTest::newRow("401 duas vezes no commit") << false << "" << L{commitDuas} << "sessao" << 1 << false << true;
    }

    // A deletion renews and tries again the same way.
    void apagarComTokenRecusado()
    {
        QFETCH(bool, vencer);
        QFETCH(QString, recusa);
        QFETCH(QList<QJsonObject>, falhas);
        QFETCH(QString, codigo);
        QFETCH(int, renovacoes);
        QFETCH(bool, objetoFica);
        QFETCH(bool, docFica);
        Sessao s = conta(true);
        semearConta(s.uid, 4, 2, hojeCedo);
        semearPrint(s.uid, {"umaprint", "2025-06-01T00:00:00Z", true});
        recusarTokens(s.uid, recusa, vencer, falhas);

        const std::optional<ErroQZ> e = rodarVazio(Nuvem::apagar(s, "umaprint", true));
        QCOMPARE(e ? e->codigo : QString(), codigo);
        QCOMPARE(contarRenovacoes(), renovacoes);
        QCOMPARE(objetos().contains("retratito/v/umaprint"), objetoFica);
        const auto docs = documentos();
        QCOMPARE(docs.contains("qz_prints/umaprint"), docFica);
        // The document and the counter change in the same commit, so the total drops from 4 to 3
        // exactly when the document is gone.
        QCOMPARE(n(docs.value("qz_contas/" + s.uid), "total"), docFica ? qint64(4) : qint64(3));
    }

    void apagar_data()
    {
        QTest::addColumn<bool>("comObjeto");
        QTest::newRow("objeto presente") << true;
        QTest::newRow("objeto já sumiu (404)") << false;
    }

    void apagar()
    {
        QFETCH(bool, comObjeto);
        Sessao s = conta(true);
        semearConta(s.uid, 4, 2, hojeCedo);
        semearPrint(s.uid, {"umaprint", "2025-06-01T00:00:00Z", true});
        if (!comObjeto) {
            // The object is removed beforehand with the client's own call, which leaves the
            // document and counters alone. The deletion under test then meets a 404 and must treat
            // the object as already deleted.
            Nuvem::Credencial c{s, *rodar(s.token()).valor};
            QVERIFY(!rodarVazio(Nuvem::apagarArquivo(c, "umaprint", true)));
            QVERIFY(objetos().isEmpty());
        }
        ctl.pedir("DELETE", "/registro");
        const auto e = rodarVazio(Nuvem::apagar(s, "umaprint", true));
        QVERIFY2(!e, e ? e->what() : "");
        const QJsonArray objs = pedidos("objetos");
        // One request in both rows: a missing object is neither retried nor a reason to stop
        // before the document is removed.
        QCOMPARE(objs.size(), 1);
        QCOMPARE(objs[0]["metodo"].toString(), QStringLiteral("DELETE"));
        QCOMPARE(objs[0]["alvo"].toString(), prefixoObjetos() + "/retratito%2Fv%2Fumaprint");
        const auto docs = documentos();
        QVERIFY(!docs.contains("qz_prints/umaprint"));
        QVERIFY(objetos().isEmpty());
        const QJsonObject c = docs.value("qz_contas/" + s.uid);
        QCOMPARE(n(c, "total"), qint64(3));
        // Deleting lowers the total but does not give back a place in the day's count.
        QCOMPARE(n(c, "hoje"), qint64(2));
        QCOMPARE(c["apagado"].toObject()["stringValue"].toString(), QStringLiteral("umaprint"));
    }

    // The stand-in's clock a day behind: the next upload, on the client's new UTC day, restarts
    // the day's count; a deletion on a later day stores 0.
    void diaSeguinte()
    {
        Sessao s = conta(true);
        servidorEm(T - 24h);
        QVERIFY(enviar(s).valor);
        QCOMPARE(n(contaGuardada(s.uid), "hoje"), qint64(1));
        servidorEm(T);
        // The client finds yesterday's date, starts again at 1 and has the 15th stamped. The third
        // upload sees the same day and makes it 2, while the total runs on to 3.
        QVERIFY(enviar(s).valor);
        QCOMPARE(n(contaGuardada(s.uid), "hoje"), qint64(1));
        QVERIFY(enviar(s).valor);
        const QJsonObject c = contaGuardada(s.uid);
        QCOMPARE(n(c, "hoje"), qint64(2));
        QCOMPARE(n(c, "total"), qint64(3));

        semearPrint(s.uid, {"uma", "2025-06-01T00:00:00Z", true});
        semearPrint(s.uid, {"outra", "2025-06-01T00:00:00Z", true});
        // The first deletion reads the 15th, keeps the count at 2 and has the 14th stamped. The
        // second one then reads a past day and stores 0. The two deletions bring the total from 3
        // to 1.
        servidorEm(T - 24h);
        QVERIFY(!rodarVazio(Nuvem::apagar(s, "uma", true)));
        QCOMPARE(n(contaGuardada(s.uid), "hoje"), qint64(2));
        servidorEm(T);
        QVERIFY(!rodarVazio(Nuvem::apagar(s, "outra", true)));
        QCOMPARE(n(contaGuardada(s.uid), "hoje"), qint64(0));
        QCOMPARE(n(contaGuardada(s.uid), "total"), qint64(1));
    }

    void juntas_data()
    {
        QTest::addColumn<bool>("primeiraApaga"); // the first operation deletes a print instead
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("hoje");
        // Both rows start from a total of 3 and a day's count of 4. Two uploads make 5 and 6; if
        // both had worked from the same read, the result would be 4 and 5.
        QTest::newRow("dois envios") << false << qint64(5) << qint64(6);
        // The deletion and the upload cancel out in the total, 3 - 1 + 1, and only the upload adds
        // to the day's count.
        QTest::newRow("envio e remoção") << true << qint64(3) << qint64(5);
    }

    // Operations started together take turns: neither overwrites the other's counters.
    void juntas()
    {
        QFETCH(bool, primeiraApaga);
        QFETCH(qint64, total);
        QFETCH(qint64, hoje);
        Sessao s = conta(false);
        semearConta(s.uid, 3, 4, hojeCedo);
        semearPrint(s.uid, {"umaprint", "2025-06-01T00:00:00Z"});
        Fim<Resultado> a, b;
        std::optional<ErroQZ> erroApagar;
        // QCoro tasks begin running when they are created, so both operations are under way before
        // the first co_await. The lambda captures by reference and is kept in a named variable,
        // because its captures must outlive the coroutine that waitFor() drives.
        auto ambas = [&]() -> QCoro::Task<> {
            QCoro::Task<> ta = primeiraApaga
                                   ? detalhe::guardarVazio(Nuvem::apagar(s, "umaprint", false), &erroApagar)
                                   : detalhe::guardar(Nuvem::enviar(s, imagem, "image/png", 4, 3, {}), &b);
            QCoro::Task<> tb = detalhe::guardar(Nuvem::enviar(s, imagem, "image/png", 4, 3, {}), &a);
            co_await std::move(ta);
            co_await std::move(tb);
        };
        QCoro::waitFor(ambas());
        QVERIFY2(a.valor, a.erro ? a.erro->what() : "");
        // The first operation leaves its outcome in erroApagar or in b, depending on the row, and
        // the second one always uses a.
        QVERIFY2(primeiraApaga ? !erroApagar : bool(b.valor), erroApagar ? erroApagar->what() : "");
        const QJsonObject c = contaGuardada(s.uid);
        QCOMPARE(n(c, "total"), total);
        QCOMPARE(n(c, "hoje"), hoje);
    }
};

// This main creates a QCoreApplication, whose event loop the network calls need, with no graphical
// platform. The moc file is included at the end because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TstEnvio)
#include "tst_envio.moc"
