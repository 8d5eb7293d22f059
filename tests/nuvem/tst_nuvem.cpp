// The cloud client's floor: endpoints, the request routine on the wire, JSON reading, the error
// mapping and random identifiers.
#include "apoio.h"
#include "cloud/Config.h"
#include "cloud/Http.h"
#include "cloud/Nuvem.h"
#include "tests/apoio/Gotejador.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <functional>
#include <unistd.h>

using Ambiente = QMap<QString, QString>;

namespace {
// Everything written to standard error (the file descriptor) while f runs.
QByteArray erroPadrao(const std::function<void()>& f)
{
    // Works on descriptor 2 itself, so text written through C stdio, through Qt or by a direct
    // write is caught alike. The redirection holds for the whole process while f runs.
    QTemporaryFile t;
    // Without the file f never runs. The text returned here equals no output the callers expect,
    // so the test fails instead of passing for silence.
    if (!t.open())
        return "(sem arquivo temporário)";
    // Text already buffered belongs to the real standard error. It must leave before the
    // descriptor is swapped, or it would turn up in the capture.
    std::fflush(stderr);
    const int salvo = dup(2);
    dup2(t.handle(), 2);
    f();
    // Flushed while descriptor 2 still points at the file. After the next dup2, anything f left in
    // the buffer would go to the terminal and be missing from the result.
    std::fflush(stderr);
    dup2(salvo, 2);
    close(salvo);
    // The duplicated descriptor shares its file offset with t, so the offset stands at the end of
    // what f wrote. Without the rewind readAll would return nothing.
    t.seek(0);
    return t.readAll();
}

// Shared by limite, semConexao and piso: a body too large, a connection refused or dropped, a
// reply that is not HTTP and one that drips too slowly must all read the same to the user.
const QString mensagemSemConexao = QStringLiteral("Sem conexão com a nuvem. Confira a internet.");
} // namespace

// Qt Test runs the private slots in order. A slot named like another plus _data fills the table
// whose rows the other fetches by column name, and init runs before each row. All network cases
// but piso and the closed port talk to the one local server, so what a case leaves in it or in the
// environment can reach the next.
class TstNuvem : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Before the first use of Config: the snapshot must see these.
        qputenv("RETRATITO_SITE", "http://antes.exemplo:81");
        // An inherited "1" would switch the snapshot to the emulator addresses and break
        // instantaneo, which expects the https ones.
        qunsetenv("RETRATITO_EMU");
        QVERIFY(servidor.abrir());
    }

    void init()
    {
        // A row may leave answers unused or set a standing one, as limite does. Left in place they
        // would answer the next row's request, and old records would spoil the checks on the
        // number of requests.
        servidor.fila.clear();
        servidor.sempre.reset();
        servidor.pedidos.clear();
    }

    void enderecos_data()
    {
        QTest::addColumn<Ambiente>("amb");
        QTest::addColumn<bool>("emu");
        QTest::addColumn<QStringList>("esperados"); // identity root, token, documents, objects, site

        const QStringList normais{
            "https://id.exemplo/v1/", "https://tok.exemplo/v1/token",
            "https://doc.exemplo/v1/projects/proj-x/databases/(default)/documents",
            "https://obj.exemplo/v0/b/proj-x.balde/o", "https://site.exemplo"};
        const QStringList locais{
            "http://127.0.0.1:9099/id.exemplo/v1/", "http://127.0.0.1:9099/tok.exemplo/v1/token",
            "http://127.0.0.1:8181/v1/projects/proj-x/databases/(default)/documents",
            "http://127.0.0.1:9198/v0/b/proj-x.balde/o", "https://site.exemplo"};
        // Takes the list by value, so the two base lists stay intact; index 4 is the site, last in
        // the column's order.
        auto com = [](QStringList l, const QString& site) {
            l[4] = site;
            return l;
        };

        QTest::newRow("nada") << Ambiente{} << false << normais;
        QTest::newRow("emu 1") << Ambiente{{"RETRATITO_EMU", "1"}} << true << locais;
        // The switch takes exactly "1". Other spellings of yes, a leading zero or a trailing space
        // leave the normal addresses in force, with no trimming and no conversion to a number.
        QTest::newRow("emu true") << Ambiente{{"RETRATITO_EMU", "true"}} << false << normais;
        QTest::newRow("emu 01") << Ambiente{{"RETRATITO_EMU", "01"}} << false << normais;
        QTest::newRow("emu 1 com espaço") << Ambiente{{"RETRATITO_EMU", "1 "}} << false << normais;
        QTest::newRow("emu vazio") << Ambiente{{"RETRATITO_EMU", ""}} << false << normais;
        // Set but empty is not the same as unset: the site base becomes empty here, while the row
        // "nada" falls back to the built-in site.
        QTest::newRow("site vazio") << Ambiente{{"RETRATITO_SITE", ""}} << false << com(normais, "");
        // The site moves only the site base, in both modes.
        QTest::newRow("site local")
            << Ambiente{{"RETRATITO_SITE", "http://127.0.0.1:5000"}} << false << com(normais, "http://127.0.0.1:5000");
        QTest::newRow("site local e emu")
            << Ambiente{{"RETRATITO_SITE", "http://127.0.0.1:5000"}, {"RETRATITO_EMU", "1"}} << true
            << com(locais, "http://127.0.0.1:5000");
    }

    void enderecos()
    {
        QFETCH(Ambiente, amb);
        QFETCH(bool, emu);
        QFETCH(QStringList, esperados);
        const Config::Embutidos e{"id.exemplo", "tok.exemplo", "doc.exemplo", "obj.exemplo", "proj-x",
                                  "proj-x.balde", "https://site.exemplo", QString(39, QLatin1Char('k'))};
        const Config::Enderecos r = Config::enderecos(amb, e);
        QCOMPARE(r.emu, emu);
        QCOMPARE((QStringList{r.identidade, r.token, r.firestore, r.storage, r.siteBase}), esperados);
    }

    // The environment counts as it stood at the first use, for the whole run.
    void instantaneo()
    {
        // These first reads come before the environment changes below, so the snapshot is surely
        // taken by then. The expected address is the one initTestCase set.
        QCOMPARE(Config::siteBase(), QStringLiteral("http://antes.exemplo:81"));
        QVERIFY(!Config::emu());
        // Kept to compare after the switch: a late reading of RETRATITO_EMU would turn it into an
        // http address on 127.0.0.1.
        const QString storage = Config::storage();
        qputenv("RETRATITO_EMU", "1");
        qputenv("RETRATITO_SITE", "http://depois.exemplo");
        QVERIFY(!Config::emu());
        QCOMPARE(Config::siteBase(), QStringLiteral("http://antes.exemplo:81"));
        QCOMPARE(Config::storage(), storage);
        QVERIFY(Config::storage().startsWith(QLatin1String("https://")));
        // Share links and the program's pages never follow RETRATITO_SITE.
        QCOMPARE(Config::siteRaiz(), Config::embutidos().siteRaiz);
        QVERIFY(Config::siteRaiz().startsWith(QLatin1String("https://")));
        // Config no longer looks at these, but code that reads the live environment would. They
        // are removed rather than put back, since the snapshot already holds the first value.
        qunsetenv("RETRATITO_EMU");
        qunsetenv("RETRATITO_SITE");
    }

    void jsonLer_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("tem");
        QTest::addColumn<QJsonValue>("valor");
        QTest::newRow("número") << "42" << true << QJsonValue(42);
        QTest::newRow("texto") << "\"olá\"" << true << QJsonValue(QStringLiteral("olá"));
        // A JSON null is a value that was read. QJsonValue() is also null, so the column "tem" is
        // what tells this row from the failing ones below.
        QTest::newRow("null") << "null" << true << QJsonValue(QJsonValue::Null);
        QTest::newRow("falso") << " false " << true << QJsonValue(false);
        QTest::newRow("objeto") << "{\"a\":[1]}" << true << QJsonValue(QJsonObject{{"a", QJsonArray{1}}});
        QTest::newRow("lista") << "[1,2]" << true << QJsonValue(QJsonArray{1, 2});
        QTest::newRow("vazio") << "" << false << QJsonValue();
        QTest::newRow("só espaço") << "  " << false << QJsonValue();
        QTest::newRow("aberto") << "{" << false << QJsonValue();
        // Inside a wrapping array this text is valid, [1,2], so finding no parse error is not
        // enough: there must be exactly one element.
        QTest::newRow("dois valores") << "1,2" << false << QJsonValue();
        // Text that would close the wrapping array early.
        QTest::newRow("fecha a lista") << "1],[2" << false << QJsonValue();
        QTest::newRow("dois objetos") << "{}{}" << false << QJsonValue();
    }

    void jsonLer()
    {
        QFETCH(QString, texto);
        QFETCH(bool, tem);
        QFETCH(QJsonValue, valor);
        const std::optional<QJsonValue> r = Json::ler(texto);
        // Checked before the value is used: a failed QCOMPARE returns from the test, so the
        // dereference below is never reached on an empty optional.
        QCOMPARE(r.has_value(), tem);
        if (tem)
            QCOMPARE(*r, valor);
    }

    void falha_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("mensagem");
        const QString negado = QStringLiteral("A nuvem recusou (sua conta pode estar bloqueada ou passou de um limite).");
        // The message keeps at most 200 characters as a reader sees them, not 200 code units. With
        // this one, 200 characters are 400 units, and a cut at 200 units would keep just 100 of
        // them.
        const QString e = QStringLiteral("e\u0301"); // "é" as two code points: one character
        const QString bandeira = QStringLiteral("\U0001F1E7\U0001F1F7"); // four code units: one character

        // The body here names a different error from the status, and so does the one in the row
        // "403". The status alone picks the code and the message, and the reply's text is not
        // shown for these two.
        QTest::newRow("401") << 401 << "{\"error\":\"PERMISSION_DENIED\"}" << "sessao" << "Sessão vencida. Entre de novo.";
        QTest::newRow("401 vazio") << 401 << "" << "sessao" << "Sessão vencida. Entre de novo.";
        QTest::newRow("403") << 403 << "{\"error\":\"UNAUTHENTICATED\"}" << "negado" << negado;
        // The space after the full stop stays even when there is no text to follow it.
        QTest::newRow("500 vazio") << 500 << "" << "rede" << "Falha na nuvem (500). ";
        QTest::newRow("404 curto") << 404 << "não achei" << "rede" << "Falha na nuvem (404). não achei";
        // Status 0 is what Http::pedir gives for a reply without an HTTP status, as semStatus
        // shows. It takes the general path like any other number.
        QTest::newRow("0") << 0 << "x" << "rede" << "Falha na nuvem (0). x";
        QTest::newRow("300 letras") << 400 << QString(300, QLatin1Char('a')) << "rede"
                                    << "Falha na nuvem (400). " + QString(200, QLatin1Char('a'));
        QTest::newRow("exatamente 200") << 400 << QString(200, QLatin1Char('b')) << "rede"
                                        << "Falha na nuvem (400). " + QString(200, QLatin1Char('b'));
        QTest::newRow("acentos combinados") << 502 << e.repeated(300) << "rede"
                                            << "Falha na nuvem (502). " + e.repeated(200);
        // 250 flags are 1000 code units; the first 200 flags, 800 units, must survive with none
        // split. Cutting between the two halves of a flag would leave a stray letter symbol at the
        // end.
        QTest::newRow("bandeiras") << 502 << bandeira.repeated(250) << "rede"
                                   << "Falha na nuvem (502). " + bandeira.repeated(200);
    }

    void falha()
    {
        QFETCH(int, status);
        QFETCH(QString, texto);
        QFETCH(QString, codigo);
        QFETCH(QString, mensagem);
        // A debug setting inherited from the shell would print every body of the table to standard
        // error.
        qunsetenv("RETRATITO_DEBUG");
        const ErroQZ e = Nuvem::falha(status, texto);
        QCOMPARE(e.codigo, codigo);
        QCOMPARE(e.mensagem, mensagem);
        // what() must carry the same sentence in UTF-8, or its accents would be lost wherever the
        // error is handled as a plain exception.
        QCOMPARE(QString::fromUtf8(e.what()), mensagem);
    }

    // The debug line carries the whole reply and is read from the live environment at each call.
    void falhaDepuracao_data()
    {
        QTest::addColumn<QByteArray>("depurar"); // empty: unset
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("escreve");
        QTest::newRow("1, 500") << QByteArray("1") << 500 << true;
        QTest::newRow("1, 401") << QByteArray("1") << 401 << true;
        // As with RETRATITO_EMU, the value "1" turns this on and "true" does not.
        QTest::newRow("true") << QByteArray("true") << 500 << false;
        QTest::newRow("ausente") << QByteArray() << 500 << false;
    }

    void falhaDepuracao()
    {
        QFETCH(QByteArray, depurar);
        QFETCH(int, status);
        QFETCH(bool, escreve);
        if (depurar.isEmpty())
            qunsetenv("RETRATITO_DEBUG");
        else
            qputenv("RETRATITO_DEBUG", depurar);
        // 305 characters with non-ASCII letters at the front: long enough for the message to be
        // cut while the debug line must not be, and able to show a wrong encoding.
        const QString corpo = QStringLiteral("ação ") + QString(300, QLatin1Char('z'));
        std::optional<ErroQZ> e;
        // The helper returns the captured bytes, so the error leaves the lambda through e, an
        // optional because there is no error until the call is made.
        const QByteArray saida = erroPadrao([&] { e = Nuvem::falha(status, corpo); });
        // Removed before the comparisons, since a failing one returns at once and would leave the
        // debug line on for later tests.
        qunsetenv("RETRATITO_DEBUG");
        QCOMPARE(saida, escreve ? "[nuvem " + QByteArray::number(status) + "] " + corpo.toUtf8() + "\n" : QByteArray());
        // The 401 message is fixed and holds none of the body. For 500 the prefix is 22
        // characters, so the whole message has 222 against the 305 of the body.
        if (status == 500)
            QCOMPARE(e->mensagem.size(), QStringLiteral("Falha na nuvem (500). ").size() + 200);
    }

    void novoId_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("tamanho");
        QTest::newRow("22") << 22 << 22;
        QTest::newRow("32") << 32 << 32;
        // Long enough that one batch of random bytes may not fill it, so the drawing has to go on
        // until the length is reached.
        QTest::newRow("um sorteio não basta") << 100 << 100;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("0") << 0 << 0;
        // A negative length gives an empty identifier, the same as zero, not an error.
        QTest::newRow("negativo") << -5 << 0;
    }

    void novoId()
    {
        QFETCH(int, n);
        QFETCH(int, tamanho);
        // The characters are random, so a stray one or a short result could escape a single call;
        // each row is tried 200 times.
        for (int i = 0; i < 200; ++i) {
            const QString id = Nuvem::novoId(n);
            QCOMPARE(id.size(), tamanho);
            for (const QChar c : id)
                QVERIFY2(Nuvem::base62().contains(c), qPrintable(id));
        }
    }

    // Every one of the 62 characters comes up, none favoured: a plain "byte mod 62" would give the
    // first eight a quarter more.
    void novoIdUniforme()
    {
        QCOMPARE(Nuvem::base62().size(), 62);
        // The set drops duplicates, so this and the line above together prove 62 different
        // characters. A repeated one would be drawn twice as often.
        QCOMPARE(QSet<QChar>(Nuvem::base62().begin(), Nuvem::base62().end()).size(), 62);
        QHash<QChar, int> contagem;
        const int ids = 10000;
        // 220000 characters in all. Since 256 is 4 × 62 + 8, a plain remainder would give the
        // first eight 5 chances in 256, about 4297 each, and the others about 3438. The first
        // eight would then break the upper bound below.
        for (int i = 0; i < ids; ++i)
            for (const QChar c : Nuvem::novoId(22))
                ++contagem[c];
        // A character gets an entry when it is first seen, so the size shows that none is missing.
        // The loop below could not notice an absent one.
        QCOMPARE(contagem.size(), 62);
        // About 3548 each, standard deviation about 59: six of them either side.
        for (auto it = contagem.cbegin(); it != contagem.cend(); ++it)
            QVERIFY2(it.value() > 3194 && it.value() < 3902,
                     qPrintable(QStringLiteral("%1 saiu %2 vezes").arg(it.key()).arg(it.value())));
        // With 62 to the power of 22 possible values, two equal ones in a row mean a generator
        // that repeats itself, not bad luck.
        QVERIFY(Nuvem::novoId(22) != Nuvem::novoId(22));
    }

    void enderecoInvalido_data()
    {
        QTest::addColumn<QString>("endereco");
        QTest::newRow("vazio") << "";
        // %1 stands for the server's root, whose port is known only at run time. The broken escape
        // %zz is not an argument marker, so arg leaves it as it is.
        QTest::newRow("escape quebrado") << "%1/v1/a%zz";
        QTest::newRow("espaço") << "%1/v1/a b";
        QTest::newRow("porta ruim") << "http://127.0.0.1:porta/";
    }

    void enderecoInvalido()
    {
        QFETCH(QString, endereco);
        // Calling arg on a text with no %1 would make Qt print a warning, so the rows without it
        // skip the step.
        if (endereco.contains(QLatin1String("%1")))
            endereco = endereco.arg(servidor.raiz());
        const Fim<Http::Resposta> f = rodar(Http::pedir(QStringLiteral("GET"), endereco));
        QVERIFY(f.erro);
        QCOMPARE(f.erro->codigo, QStringLiteral("rede"));
        QCOMPARE(f.erro->mensagem, QStringLiteral("Endereço inválido."));
        // Gives a request that did go out the chance to reach the server in this same process;
        // without it the empty list below would prove little.
        QCoreApplication::processEvents();
        QVERIFY(servidor.pedidos.isEmpty());
    }

    // Not HTTP and no error: status 0, the body as it came.
    void semStatus()
    {
        // Qt's network classes answer data: addresses themselves, with no server and no status
        // line. %C3%A1 is "á" in UTF-8, so the row also checks that the body is decoded.
        const Fim<Http::Resposta> f = rodar(Http::pedir(QStringLiteral("GET"), QStringLiteral("data:,ol%C3%A1")));
        QVERIFY(!f.erro);
        QCOMPARE(f.valor->status, 0);
        QCOMPARE(f.valor->texto, QStringLiteral("olá"));
    }

    void respostas_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("corpo");
        QTest::addColumn<QString>("texto");
        QTest::newRow("200") << 200 << QByteArray("{\"a\":1}") << "{\"a\":1}";
        QTest::newRow("500 vazio") << 500 << QByteArray() << "";
        QTest::newRow("404 em UTF-8") << 404 << QByteArray("não achei") << "não achei";
        QTest::newRow("401") << 401 << QByteArray("{\"error\":{\"code\":401}}") << "{\"error\":{\"code\":401}}";
        QTest::newRow("403") << 403 << QByteArray("negado") << "negado";
        QTest::newRow("503 HTML") << 503 << QByteArray("<html>fora</html>") << "<html>fora</html>";
        QTest::newRow("204") << 204 << QByteArray() << "";
        // One invalid byte empties the whole text: neither the good part "ok" nor replacement
        // characters are passed on. The status still arrives and there is no error.
        QTest::newRow("não é UTF-8") << 200 << QByteArray("ok\xff\xfe") << "";
        // The byte C3 opens a two-byte sequence that never ends. A cut character counts as
        // invalid, so even the "a" is dropped.
        QTest::newRow("UTF-8 cortado") << 400 << QByteArray("a\xc3") << "";
    }

    // Every status reaches the caller with its body, 4xx and 5xx included.
    void respostas()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, corpo);
        QFETCH(QString, texto);
        servidor.fila << Resposta::com(status, corpo);
        const Fim<Http::Resposta> f = rodar(Http::pedir(QStringLiteral("GET"), servidor.raiz() + "/x"));
        // An HTTP error status is not an error at this level; turning it into one is the work of
        // Nuvem::falha, which needs both the status and the text.
        QVERIFY(!f.erro);
        QCOMPARE(f.valor->status, status);
        QCOMPARE(f.valor->texto, texto);
    }

    void noFio()
    {
        servidor.fila << Resposta::com(200, "{}") << Resposta::com(204, QByteArray());
        // The escapes must go out exactly as written. Decoding %2F would split the object's name
        // into several path segments and address something else.
        const QString alvo = QStringLiteral("/v0/b/balde/o/retratito%2Fc%2Fabc?name=a%2Fb&x=%28default%29");
        // The body has a zero byte in the middle, so its length is given: 5 + 1 + 8 bytes, the
        // accented letter taking two. Without it QByteArray would stop at the zero. Authorization
        // comes twice, and the last argument must win over the extra header.
        const Fim<Http::Resposta> f = rodar(Http::pedir(
            QStringLiteral("POST"), servidor.raiz() + alvo, QByteArray("corpo\0binário", 14),
            QStringLiteral("multipart/related; boundary=abc"),
            {{"X-Goog-Upload-Protocol", "multipart"}, {"Authorization", "Extra perde"}},
            QStringLiteral("Firebase tok.en")));
        QVERIFY(!f.erro);
        QCOMPARE(servidor.pedidos.size(), 1);
        // p refers into the server's list, which grows with the next request, so its checks are
        // finished before that request is made.
        const Pedido& p = servidor.pedidos[0];
        QCOMPARE(p.metodo, QByteArray("POST"));
        QCOMPARE(QString::fromUtf8(p.alvo), alvo);
        QCOMPARE(p.corpo, QByteArray("corpo\0binário", 14));
        QCOMPARE(p.cabecalhos.value("user-agent"), QByteArray("Retratito/1.0"));
        QCOMPARE(p.cabecalhos.value("content-type"), QByteArray("multipart/related; boundary=abc"));
        QCOMPARE(p.cabecalhos.value("x-goog-upload-protocol"), QByteArray("multipart"));
        QCOMPARE(p.cabecalhos.value("authorization"), QByteArray("Firebase tok.en"));

        // A request with no optional arguments must leave the headers out, not send them empty,
        // and must inherit nothing from the POST before it.
        const Fim<Http::Resposta> g = rodar(Http::pedir(QStringLiteral("DELETE"), servidor.raiz() + "/o/x"));
        QVERIFY(!g.erro);
        QCOMPARE(g.valor->status, 204);
        QCOMPARE(servidor.pedidos.size(), 2);
        const Pedido& d = servidor.pedidos[1];
        QCOMPARE(d.metodo, QByteArray("DELETE"));
        QVERIFY(!d.cabecalhos.contains("content-type"));
        QVERIFY(!d.cabecalhos.contains("authorization"));
        QVERIFY(d.corpo.isEmpty());
    }

    // A cookie a service sets never goes back to it.
    void semCookies()
    {
        Resposta comCookie = Resposta::com(200, "{}");
        // Path=/ and the same address twice mean that a client with a cookie store would surely
        // send this one back on the second request.
        comCookie.extras << qMakePair(QByteArray("Set-Cookie"), QByteArray("sessao=abc; Path=/"));
        servidor.fila << comCookie << Resposta::com(200, "{}");
        QVERIFY(!rodar(Http::pedir(QStringLiteral("GET"), servidor.raiz() + "/a")).erro);
        QVERIFY(!rodar(Http::pedir(QStringLiteral("GET"), servidor.raiz() + "/a")).erro);
        QCOMPARE(servidor.pedidos.size(), 2);
        QVERIFY(!servidor.pedidos[1].cabecalhos.contains("cookie"));
    }

    // A body past the bound is a failed request like a lost connection, whether its length is declared or
    // not; one that never ends (or declares too much and never ends) is cut at the bound, not read on.
    void limite_data()
    {
        QTest::addColumn<qint64>("limite");     // 0: the default
        QTest::addColumn<QByteArray>("resposta"); // sent as is
        QTest::addColumn<bool>("semFim");
        QTest::addColumn<qint64>("aceito");     // body size when accepted, -1 when refused
        // Exact bytes for the wire. The bound concerns the body alone, so the head's size does not
        // count towards n.
        const auto comTamanho = [](qint64 n) {
            return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(n) + "\r\n\r\n" + QByteArray(n, 'a');
        };
        // With no length declared, the end of the connection marks the end of the body, and the
        // client learns the size only by counting what arrives.
        const auto semTamanho = [](qint64 n) {
            return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + QByteArray(n, 'a');
        };
        const qint64 padrao = Http::limiteResposta;
        QTest::newRow("declarado, no limite") << qint64(1000) << comTamanho(1000) << false << qint64(1000);
        QTest::newRow("declarado, um byte além") << qint64(1000) << comTamanho(1001) << false << qint64(-1);
        QTest::newRow("até fechar, no limite") << qint64(1000) << semTamanho(1000) << false << qint64(1000);
        QTest::newRow("até fechar, um byte além") << qint64(1000) << semTamanho(1001) << false << qint64(-1);
        QTest::newRow("sem fim") << qint64(1000) << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") << true
                                 << qint64(-1);
        // The declared 10^12 bytes never come. Waiting for them would hang, so the request has to
        // end by the bound and not by the reply's end.
        QTest::newRow("declara demais e não acaba")
            << qint64(1000) << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n") << true << qint64(-1);
        QTest::newRow("padrão, no limite") << qint64(0) << comTamanho(padrao) << false << padrao;
        QTest::newRow("padrão, um byte além") << qint64(0) << comTamanho(padrao + 1) << false << qint64(-1);
        // The status is 404 on purpose: a body past the bound is a failure even when the head
        // arrived, so the caller gets no status at all.
        QTest::newRow("padrão, sem fim") << qint64(0) << QByteArray("HTTP/1.1 404 X\r\nConnection: close\r\n\r\n")
                                         << true << qint64(-1);
    }
    void limite()
    {
        QFETCH(qint64, limite);
        QFETCH(QByteArray, resposta);
        QFETCH(bool, semFim);
        QFETCH(qint64, aceito);
        Resposta r;
        r.cru = resposta;
        r.semFim = semFim;
        // Qt may send a GET again on a fresh connection when the first one goes down under load: the
        // same answer then, or the second would meet an empty queue and pass for an accepted reply.
        servidor.sempre = r;
        // The bound is the last parameter, so the ones before it are spelled out as empty. A row
        // with 0 leaves it out, which is what puts the default itself to the test.
        const Fim<Http::Resposta> f =
            rodar(limite ? Http::pedir(QStringLiteral("GET"), servidor.raiz() + "/a", std::nullopt, std::nullopt, {},
                                       std::nullopt, limite)
                         : Http::pedir(QStringLiteral("GET"), servidor.raiz() + "/a"));
        if (aceito < 0) {
            QVERIFY2(f.erro, f.valor ? qPrintable(QString::number(f.valor->status) + " " + QString::number(f.valor->texto.size())) : "");
            QCOMPARE(f.erro->codigo, QStringLiteral("rede"));
            QCOMPARE(f.erro->mensagem, mensagemSemConexao);
        } else {
            QVERIFY(!f.erro);
            QCOMPARE(f.valor->status, 200);
            // The text's size is in code units and aceito in bytes; they agree because the body is
            // all ASCII.
            QCOMPARE(f.valor->texto.size(), aceito);
        }
    }

    void semConexao_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::newRow("porta fechada") << "recusa";
        QTest::newRow("fechada sem resposta") << "fecha";
        QTest::newRow("resposta que não é HTTP") << "lixo";
    }

    void semConexao()
    {
        QFETCH(QString, caso);
        QString endereco = servidor.raiz() + "/a";
        if (caso == QLatin1String("recusa")) {
            // Listening for a moment yields a port that was free. The server is destroyed at the
            // end of this block, so nothing is listening there when the request goes out.
            QTcpServer livre;
            QVERIFY(livre.listen(QHostAddress::LocalHost));
            endereco = QStringLiteral("http://127.0.0.1:%1/a").arg(livre.serverPort());
        } else if (caso == QLatin1String("fecha")) {
            Resposta r;
            r.fechar = true;
            // A standing answer and not a queued one, because Qt may repeat a GET whose connection
            // was dropped, and the second try must meet the same end.
            servidor.sempre = r;
        } else {
            Resposta r;
            r.cru = "isto não é http\r\n\r\n";
            servidor.sempre = r;
        }
        const Fim<Http::Resposta> f = rodar(Http::pedir(QStringLiteral("GET"), endereco));
        QVERIFY2(f.erro, f.valor ? qPrintable(QString::number(f.valor->status)) : "");
        QCOMPARE(f.erro->codigo, QStringLiteral("rede"));
        QCOMPARE(f.erro->mensagem, mensagemSemConexao);
    }

    // The time-out counts only silence. A reply that drips, in its head or in its body, ends as a lost
    // connection once a window of the floor passes with less than the floor; one that flows, or a body the
    // server takes in slowly but steadily, lives through several windows. Dripping, each lasts about 30 s.
    void piso_data()
    {
        QTest::addColumn<QList<QByteArray>>("gotas");
        QTest::addColumn<int>("intervalo");  // ms between the server's ticks
        QTest::addColumn<qint64>("lerPorVez"); // request bytes the server takes a tick; 0: all
        QTest::addColumn<int>("janela");     // the floor's window, ms
        QTest::addColumn<qint64>("envio");   // bytes of a POST body; 0: a GET
        QTest::addColumn<bool>("aceito");
        const QByteArray pingo = "HTTP/1.1 200 OK\r\nContent-Length: 300\r\n\r\n";
        // The head comes at once, then 300 single bytes at 100 ms: about 30 s in full, and some 10
        // bytes per window of 1000 ms. Bytes never stop for long, so a plain silence time-out
        // would let it through.
        QTest::newRow("corpo gota a gota") << (QList<QByteArray>{pingo} + Gotejador::bytes(QByteArray(300, 'a'))) << 100
                                           << qint64(0) << 1000 << qint64(0) << false;
        // The long header makes the head itself last about 30 s. The floor must therefore already
        // be at work before the status and headers are complete.
        QTest::newRow("cabeçalho gota a gota")
            << Gotejador::bytes("HTTP/1.1 200 OK\r\nX-Devagar: " + QByteArray(250, 'a') + "\r\nContent-Length: 2\r\n\r\n{}")
            << 100 << qint64(0) << 1000 << qint64(0) << false;
        QList<QByteArray> corre{"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(60 << 16) + "\r\n\r\n"};
        for (int i = 0; i < 60; ++i)
            corre.append(QByteArray(1 << 16, 'a'));
        // 60 pieces of 65536 bytes at 100 ms take about 6 s, three windows of 2000 ms. A limit on
        // total time equal to one window would cut it; the floor must not.
        QTest::newRow("resposta que corre acima do piso") << corre << 100 << qint64(0) << 2000 << qint64(0) << true;
        // 16 MiB taken 64 KiB at a time need 256 ticks of 20 ms, a little over 5 s and more than
        // two windows. Bytes sent have to count as progress, or a slow upload would pass for
        // silence.
        QTest::newRow("envio que o servidor lê devagar")
            << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"} << 20 << qint64(1 << 16) << 2000
            << qint64(16 << 20) << true;
    }
    void piso()
    {
        QFETCH(QList<QByteArray>, gotas);
        QFETCH(int, intervalo);
        QFETCH(qint64, lerPorVez);
        QFETCH(int, janela);
        QFETCH(qint64, envio);
        QFETCH(bool, aceito);
        Gotejador g;
        g.gotas = gotas;
        g.intervalo = intervalo;
        g.lerPorVez = lerPorVez;
        QVERIFY(g.abrir());
        qputenv("RETRATITO_JANELA_REDE", QByteArray::number(janela));
        // The checks below return early on failure and the refused rows return on purpose. The
        // guard removes the short window on each of these paths, so later requests do not run with
        // it.
        const auto fim = qScopeGuard([] { qunsetenv("RETRATITO_JANELA_REDE"); });
        const Fim<Http::Resposta> f =
            rodar(envio ? Http::pedir(QStringLiteral("POST"), g.raiz() + "/a", QByteArray(envio, 'b'),
                                      QStringLiteral("application/octet-stream"))
                        : Http::pedir(QStringLiteral("GET"), g.raiz() + "/a"));
        if (!aceito) {
            QVERIFY2(f.erro, f.valor ? qPrintable(QString::number(f.valor->status)) : "");
            QCOMPARE(f.erro->codigo, QStringLiteral("rede"));
            QCOMPARE(f.erro->mensagem, mensagemSemConexao);
            return;
        }
        QVERIFY2(!f.erro, f.erro ? qPrintable(f.erro->mensagem) : "");
        QCOMPARE(f.valor->status, 200);
        // Strictly more than the body, because the request's head is counted too. For the upload
        // it proves that the server took everything in, not that the reply merely came early.
        QVERIFY(g.lidos > envio);
        if (!envio)
            QCOMPARE(f.valor->texto.size(), qsizetype(60 << 16));
    }

    void inteiro_data()
    {
        QTest::addColumn<QJsonValue>("valor"); // the field's entry; undefined: no field
        QTest::addColumn<qint64>("lido");
        // The integer travels as text inside its typed wrapper, so the rows are about parsing
        // strings.
        auto txt = [](const char* t) { return QJsonValue(QJsonObject{{"integerValue", QString::fromUtf8(t)}}); };
        QTest::newRow("12") << txt("12") << qint64(12);
        QTest::newRow("+12") << txt("+12") << qint64(12);
        QTest::newRow("-3") << txt("-3") << qint64(-3);
        // The whole text must be a number: the 12 in front is not salvaged, and the leading space
        // two rows down is not skipped.
        QTest::newRow("12a") << txt("12a") << qint64(0);
        QTest::newRow("vazio") << txt("") << qint64(0);
        QTest::newRow("espaço") << txt(" 12") << qint64(0);
        QTest::newRow("só sinal") << txt("-") << qint64(0);
        QTest::newRow("maior int64") << txt("9223372036854775807") << qint64(9223372036854775807);
        // One more than the largest 64-bit value gives 0; it is neither clamped to the maximum nor
        // wrapped round to a negative.
        QTest::newRow("estouro") << txt("9223372036854775808") << qint64(0);
        // A bare JSON number under integerValue does not count, though its value would be clear.
        // It reads as 0, like a missing field, so callers cannot tell these cases from a stored
        // zero.
        QTest::newRow("número JSON") << QJsonValue(QJsonObject{{"integerValue", 12}}) << qint64(0);
        QTest::newRow("sem campo") << QJsonValue(QJsonValue::Undefined) << qint64(0);
    }

    void inteiro()
    {
        QFETCH(QJsonValue, valor);
        QFETCH(qint64, lido);
        QJsonObject campos;
        // An undefined value means that the field is left out of the object altogether.
        if (!valor.isUndefined())
            campos.insert("n", valor);
        QCOMPARE(Nuvem::inteiro(campos, "n"), lido);
    }

    void quando_data()
    {
        using namespace std::chrono;
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("presente");
        QTest::addColumn<qint64>("micro"); // since the epoch
        const auto us = [](auto t) { return qint64(duration_cast<microseconds>(t.time_since_epoch()).count()); };
        const auto base = sys_days(2025y / March / 4) + 5h + 6min + 7s;
        QTest::newRow(".250Z") << "2025-03-04T05:06:07.250Z" << true << us(base + 250ms);
        QTest::newRow("sem fração") << "2025-03-04T05:06:07Z" << true << us(base);
        QTest::newRow("sem Z") << "2025-03-04T05:06:07" << true << us(base);
        // An offset is refused even when it is zero and names the same instant as Z. No suffix at
        // all is taken as UTC, as the row above shows.
        QTest::newRow("+00:00") << "2025-03-04T05:06:07+00:00" << false << qint64(0);
        QTest::newRow(".999999Z") << "2024-12-31T23:59:59.999999Z" << true << us(sys_days(2025y / January / 1) - 1us);
        // Digits past the sixth are cut, not rounded. Rounding .9999999 would carry into
        // 2025-01-01 and change the day, the month and the year.
        QTest::newRow("nanossegundos cortados") << "2024-12-31T23:59:59.9999999Z" << true
                                                << us(sys_days(2025y / January / 1) - 1us);
        // Any number of digits: more than an int holds must not overflow while the text is read.
        QTest::newRow("10 dígitos") << "2025-03-04T05:06:07.9876543219Z" << true << us(base + 987654us);
        QTest::newRow("30 dígitos") << "2025-03-04T05:06:07." + QString(30, u'9') + "Z" << true << us(base + 999999us);
        // The date is checked against the calendar and refused; it does not roll over to 2 March.
        QTest::newRow("dia que não existe") << "2025-02-30T00:00:00Z" << false << qint64(0);
        QTest::newRow("só data") << "2025-03-04" << false << qint64(0);
        QTest::newRow("vazio") << "" << false << qint64(0);
    }

    void quando()
    {
        QFETCH(QString, texto);
        QFETCH(bool, presente);
        QFETCH(qint64, micro);
        const auto t = Nuvem::quando({{"t", QJsonObject{{"timestampValue", texto}}}}, "t");
        QCOMPARE(bool(t), presente);
        // The count is compared with microseconds directly, so this also fixes the unit of the
        // instant returned.
        if (t)
            QCOMPARE(qint64(t->time_since_epoch().count()), micro);
        // Only a typed time counts.
        QVERIFY(!Nuvem::quando({{"t", QJsonObject{{"stringValue", texto}}}}, "t"));
    }

    // Written in milliseconds, truncated, and read back to the same instant.
    void data()
    {
        using namespace std::chrono;
        // One microsecond before the new year: rounding to milliseconds would write 2025-01-01,
        // while truncating keeps 23:59:59.999.
        const Nuvem::Instante t{sys_days(2025y / January / 1) - 1us};
        const QJsonObject d = Nuvem::data(t);
        QCOMPARE(d, (QJsonObject{{"timestampValue", "2024-12-31T23:59:59.999Z"}}));
        QCOMPARE(Nuvem::quando({{"t", d}}, "t"), std::optional(floor<milliseconds>(t)));
        // Small numbers in each place check the zero padding: 6 ms must be written .006, since .6
        // would read back as 600 ms.
        QCOMPARE(Nuvem::data(Nuvem::Instante(sys_days(1970y / January / 2) + 3h + 4min + 5s + 6ms))["timestampValue"],
                 QJsonValue("1970-01-02T03:04:05.006Z"));
    }

    void escritaConta_data()
    {
        using namespace std::chrono;
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("hoje");
        QTest::addColumn<QString>("dia"); // as stored; empty: none
        QTest::addColumn<bool>("novo");
        QTest::addColumn<bool>("apagado");
        QTest::addColumn<qint64>("totalEscrito");
        QTest::addColumn<qint64>("hojeEscrito");
        // "Now" is 2025-01-01T00:00:00.000001Z.
        const QString mesmoDia = "2025-01-01T00:00:00Z", vespera = "2024-12-31T23:59:59.999999Z";
        QTest::newRow("primeiro envio") << qint64(0) << qint64(0) << "" << true << false << qint64(1) << qint64(1);
        QTest::newRow("envio no mesmo dia") << qint64(5) << qint64(7) << mesmoDia << true << false << qint64(6) << qint64(8);
        QTest::newRow("envio no dia seguinte") << qint64(5) << qint64(7) << vespera << true << false << qint64(6) << qint64(1);
        // A removal lowers the total, 5 to 4, but gives nothing back for today, which stays at 7.
        // Otherwise removing and sending again would get round a daily count.
        QTest::newRow("remoção no mesmo dia") << qint64(5) << qint64(7) << mesmoDia << false << true << qint64(4) << qint64(7);
        // On a new day the old count of 7 no longer applies, so a removal writes 0, where a
        // sending writes 1.
        QTest::newRow("remoção no dia seguinte") << qint64(5) << qint64(7) << vespera << false << true << qint64(4) << qint64(0);
        // The total is not held at zero: 0 minus 1 is written as -1.
        QTest::newRow("remoção do zero") << qint64(0) << qint64(0) << mesmoDia << false << true << qint64(-1) << qint64(0);
        // With both a new and a removed item the total gains one and loses one, 200 to 200, while
        // today still goes from 3 to 4.
        QTest::newRow("envio que abre espaço") << qint64(200) << qint64(3) << mesmoDia << true << true << qint64(200) << qint64(4);
    }

    void escritaConta()
    {
        using namespace std::chrono;
        QFETCH(qint64, total);
        QFETCH(qint64, hoje);
        QFETCH(QString, dia);
        QFETCH(bool, novo);
        QFETCH(bool, apagado);
        QFETCH(qint64, totalEscrito);
        QFETCH(qint64, hojeEscrito);
        Sessao s(QStringLiteral("r"), false);
        s.uid = QStringLiteral("U1");
        s.email = QStringLiteral("ana@exemplo.com.br");
        // An empty text does not parse, so quando gives no day and the account counts as one that
        // has never sent anything.
        const Nuvem::Conta c{total, hoje, Nuvem::quando({{"d", QJsonObject{{"timestampValue", dia}}}}, "d")};
        const Nuvem::Instante agora{sys_days(2025y / January / 1) + 1us};
        const QJsonObject w = Nuvem::escritaConta(s, c, novo ? std::optional<QString>("N") : std::nullopt,
                                                  apagado ? std::optional<QString>("A") : std::nullopt, agora);
        const QJsonObject campos = w["update"]["fields"].toObject();
        QCOMPARE(campos["total"].toObject(), (QJsonObject{{"integerValue", QString::number(totalEscrito)}}));
        QCOMPARE(campos["hoje"].toObject(), (QJsonObject{{"integerValue", QString::number(hojeEscrito)}}));
        // A missing entry and one without a stringValue both read as an empty string here. The
        // count of fields below adds that the entry is still present.
        QCOMPARE(campos["novo"]["stringValue"].toString(), novo ? "N" : "");
        QCOMPARE(campos["apagado"]["stringValue"].toString(), apagado ? "A" : "");
        // The total, today's count, the new and removed names, the e-mail and the visitor mark are
        // written in every row, absent names included. The day is not among them: the server sets
        // it, as checked below.
        QCOMPARE(campos.size(), 6);
        QVERIFY(w["update"]["name"].toString().endsWith("/databases/(default)/documents/qz_contas/U1"));
        // The server stamps the day with its own time. The client's clock serves to decide whether
        // today's count goes on or restarts, and is not stored as the day.
        QCOMPARE(w["updateTransforms"].toArray(),
                 (QJsonArray{QJsonObject{{"fieldPath", "dia"}, {"setToServerValue", "REQUEST_TIME"}}}));
        // The write carries no precondition, so it goes the same way whether or not the account's
        // document exists already.
        QVERIFY(!w.contains("currentDocument"));
    }

    void email_data()
    {
        QTest::addColumn<bool>("visitante");
        QTest::addColumn<QString>("email"); // "-": none
        QTest::addColumn<QJsonObject>("escrito");
        const QJsonObject nulo{{"nullValue", QJsonValue::Null}};
        QTest::newRow("conta com e-mail") << false << "ana@exemplo.com.br"
                                          << QJsonObject{{"stringValue", "ana@exemplo.com.br"}};
        QTest::newRow("conta sem e-mail") << false << "-" << nulo;
        // A visitor's address is withheld even when the session knows it: an explicit null is
        // written, the same as for an account without one.
        QTest::newRow("visitante que sabe um e-mail") << true << "ana@exemplo.com.br" << nulo;
    }

    void email()
    {
        QFETCH(bool, visitante);
        QFETCH(QString, email);
        QFETCH(QJsonObject, escrito);
        Sessao s(QStringLiteral("r"), visitante);
        if (email != u"-")
            s.email = email;
        // The empty account and the zero instant do not touch the two fields checked below, which
        // come from the session.
        const QJsonObject w = Nuvem::escritaConta(s, {}, QStringLiteral("N"), std::nullopt, Nuvem::Instante{});
        QCOMPARE(w["update"]["fields"]["email"].toObject(), escrito);
        QCOMPARE(w["update"]["fields"]["visitante"].toObject(), (QJsonObject{{"booleanValue", visitante}}));
    }

    void codificar_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("codificado");
        // The slashes inside the name become %2F, so the whole name fits in one path segment. This
        // is the form that noFio expects to travel unchanged.
        QTest::newRow("nome de objeto") << Nuvem::nomeObjeto(false, "AbC") << "retratito%2Fc%2FAbC";
        QTest::newRow("de visitante") << Nuvem::nomeObjeto(true, "x") << "retratito%2Fv%2Fx";
        // A space becomes %20 and not "+", and a real "+" becomes %2B, so the two cannot be
        // confused in a query. The marks - . _ ~ pass as they are.
        QTest::newRow("sinais") << "a b+=&?-._~" << "a%20b%2B%3D%26%3F-._~";
        QTest::newRow("letra acentuada fica") << "ação" << "ação";
        // Two code units in the string but one character of four UTF-8 bytes. Encoding each half
        // alone would give bytes that are not valid UTF-8.
        QTest::newRow("emoji") << "👍" << "%F0%9F%91%8D";
    }

    void codificar()
    {
        QFETCH(QString, texto);
        QFETCH(QString, codificado);
        QCOMPARE(Nuvem::codificar(texto), codificado);
    }

private:
    // Opened once in initTestCase and kept for the whole run, so its root address stays the same;
    // init clears what each row leaves in it.
    Servidor servidor;
};

// Creates the Qt application object, which the network classes and their event loop need, and runs
// the slots. The include after it is required because a class with Q_OBJECT is defined in this
// source and not in a header.
QTEST_MAIN(TstNuvem)
#include "tst_nuvem.moc"
