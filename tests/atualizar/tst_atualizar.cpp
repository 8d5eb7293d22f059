// The self-updater: version order, reading a notice, the blocking steps, and the whole installer run
// through `--teste-atualizar` from application folders in a temporary folder, against releases the
// stand-in's site serves (tampered ones refused, a good one swapped in).
#include "cloud/Config.h"
#include "tests/apoio/Gotejador.h"
#include "updater/Atualizador.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// By default instalar writes the first version into the running folder and montar the second into
// the release, so a plain fixture is one release behind. Many rows spell "1.0.0" and "1.1.0" out
// in their expected lines and must change along with these.
const QString versaoRodando = QStringLiteral("1.0.0");
const QString versaoNova = QStringLiteral("1.1.0");
// Used both to serve the notice and to recognise it in the site's record of requests, so the two
// have to stay the same path.
const QString avisoCaminho = QStringLiteral("/retratito/baixar/versao-linux.json");

// An empty modo leaves the permissions as the system creates them. A short write counts as a
// failure.
bool gravar(const QString& caminho, const QByteArray& dados, QFile::Permissions modo = {})
{
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(dados) != dados.size())
        return false;
    // Closed before the permissions change, so that buffered data is already on disk and a mode
    // without write access cannot get in its way.
    f.close();
    return modo == QFile::Permissions() || f.setPermissions(modo);
}

// A file that cannot be opened reads the same as an empty one. publicar uses this to treat a
// missing tarball or notice as a failed release.
QByteArray ler(const QString& caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// These bits are mode 0755: the owner may write, everyone may read and run.
const QFile::Permissions executavel = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                      | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// A hard link when the file system allows, else a copy: each fixture gets its own application folder.
bool ligarOuCopiar(const QString& de, const QString& para)
{
    // A hard link shares its inode with the cached executable, so a chmod or a write in place
    // through one name shows through the others. A fixture that alters its program needs a file of
    // its own.
    if (::link(QFile::encodeName(de).constData(), QFile::encodeName(para).constData()) == 0)
        return true;
    // Reached when linking fails, for instance across file systems. The permissions are set
    // explicitly so the copy can be run.
    return QFile::copy(de, para) && QFile(para).setPermissions(executavel);
}

QByteArray info(const QString& id, const QString& versao)
{
    return ("id=" + id + "\nversao=" + versao + "\n").toUtf8();
}

// The exact bytes that get signed, line order and final newline included. A signature made for
// another id, architecture, version or digest therefore does not fit. The notice's url and size
// are not part of it, so rows may change those without signing again.
QByteArray declaracao(const QString& id, const QString& arq, const QString& versao, const QString& soma)
{
    return QStringLiteral("retratito-atualizacao-v1\nid=%1\narq=%2\nversao=%3\nsha256=%4\n")
        .arg(id, arq, versao, soma)
        .toUtf8();
}

QString assinar(const QByteArray& dados, const QString& chave)
{
    QProcess p;
    // The statement travels on standard input. Closing the write channel marks its end, without
    // which a tool reading to the end of input would keep waiting.
    p.start(QStringLiteral(RETRATITO_ASSINAR), {QStringLiteral("assinar"), chave});
    p.write(dados);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    // Failure is not reported here: a tool that prints nothing yields an empty signature.
    return QString::fromLatin1(p.readAllStandardOutput().trimmed());
}

// The stand-in's site and control ports (ambiente.sh --nuvem-site).
class Site {
public:
    // Empty when the variable is not set; initTestCase stops the run in that case.
    const QString base = qEnvironmentVariable("RETRATITO_SITE");
    const QString controle = qEnvironmentVariable("RETRATITO_NUVEM_CONTROLE");

    // Waits up to 60 seconds with the event loop running, which the network manager needs to make
    // progress. An error is not signalled: the caller gets whatever body arrived, possibly none.
    QByteArray pedir(const QByteArray& metodo, const QString& rota, const QJsonObject& corpo = {})
    {
        QNetworkRequest r(QUrl(controle + rota));
        r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // An empty object means a request without a body, as the GET and DELETE calls below need.
        QNetworkReply* resp = corpo.isEmpty() ? rede.sendCustomRequest(r, metodo)
                                              : rede.sendCustomRequest(r, metodo, QJsonDocument(corpo).toJson());
        (void)QTest::qWaitFor([&] { return resp->isFinished(); }, 60000);
        const QByteArray b = resp->readAll();
        resp->deleteLater();
        return b;
    }
    // The body goes as Base64 because JSON text cannot carry the raw bytes of a tarball.
    void servir(const QString& caminho, const QByteArray& corpo, int status = 200)
    {
        pedir("POST", QStringLiteral("/site/arquivo"),
              {{"caminho", caminho}, {"status", status}, {"corpo64", QString::fromLatin1(corpo.toBase64())}});
    }
    // The paths the site was asked for since the last call.
    QStringList pedidos()
    {
        QStringList r;
        // The record is shared with other services, so entries are filtered by the one that
        // answered.
        for (const auto v : QJsonDocument::fromJson(pedir("GET", QStringLiteral("/registro"))).array())
            if (v[QLatin1String("servico")].toString() == QLatin1String("site"))
                r.append(v[QLatin1String("alvo")].toString());
        // Reading also empties the record, and tests call this just to start from a clean one.
        // Call it once the program has ended, as a request landing between the GET and the DELETE
        // would be erased unseen.
        pedir("DELETE", QStringLiteral("/registro"));
        return r;
    }

private:
    QNetworkAccessManager rede;
};

struct Saida {
    // Stays -1 for a program that did not start, ran out of time or was ended by a signal.
    int status = -1;
    QStringList linhas;
    QByteArray erro;
};

// Waits with the event loop running, as a server of the test itself may be what the program talks to.
Saida rodarPrograma(const QString& exe, const QStringList& args, const QProcessEnvironment& amb, int espera = 120000)
{
    QProcess p;
    p.setProcessEnvironment(amb);
    p.start(exe, args);
    Saida s;
    // Starting is waited for in a blocking way, finishing with the event loop running. A program
    // past its time is killed and reaped, and the result keeps status -1 with no lines.
    if (!p.waitForStarted(espera) || !QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, espera)) {
        p.kill();
        p.waitForFinished();
        s.erro = "não terminou";
        return s;
    }
    s.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    s.linhas = out.split(u'\n');
    // Text ending in a newline splits into one empty piece too many: "a\nb\n" gives "a", "b" and
    // "". Just that last piece goes, so blank lines the program printed still count.
    if (!s.linhas.isEmpty() && s.linhas.last().isEmpty())
        s.linhas.removeLast();
    s.erro = p.readAllStandardError();
    return s;
}

// Lines as expected; one ending in "*" matches any line that begins with the rest, and when it is the
// last, the lines after it too (a tool's error output may hold several).
bool confere(const QStringList& vistas, const QStringList& esperadas)
{
    // A final "*" opens the end of the list: with the expectation "passo: baixando", "recusado:
    // *", two or more lines are accepted. Without it the counts must be equal.
    const bool resto = !esperadas.isEmpty() && esperadas.last().endsWith(u'*');
    if (resto ? vistas.size() < esperadas.size() : vistas.size() != esperadas.size())
        return false;
    // Runs over the expected lines, so surplus lines allowed by a final "*" are not looked at. A
    // "*" elsewhere frees the rest of its own line and nothing more.
    for (qsizetype i = 0; i < esperadas.size(); ++i) {
        const QString& e = esperadas[i];
        if (e.endsWith(u'*') ? !vistas[i].startsWith(e.chopped(1)) : vistas[i] != e)
            return false;
    }
    return true;
}

// One release as published: the tarball and its notice, which a row may still change.
struct Lancamento {
    // Changing these bytes makes the announced digest and signature stale until reassinar is
    // called.
    QByteArray tar;
    QString nome; // the tarball's file name
    QJsonObject aviso;
    // The architecture this test was built for, the same one publicar hands to the release step.
    QString arq = QSysInfo::buildCpuArchitecture();
    QString chave = QStringLiteral(RETRATITO_CHAVE_TESTE);
    // Path of a second private key. It is empty until recusa creates the pair, which happens
    // before a row's change is applied.
    QString outraChave;

    // Signs the statement again for the tarball as it is now, with the given parts.
    void assinarComo(const QString& id, const QString& arqAssinada, const QString& versao)
    {
        // The digest is taken from the tarball as it stands, so change tar first and sign
        // afterwards. The digest and the signature are renewed together; the version in the notice
        // is left alone, which is how a row gets a statement that disagrees with it.
        const QString soma = QString::fromLatin1(QCryptographicHash::hash(tar, QCryptographicHash::Sha256).toHex());
        aviso[QLatin1String("sha256")] = soma;
        aviso[QLatin1String("assinatura")] = assinar(declaracao(id, arqAssinada, versao, soma), chave);
    }
    // Signs for what the notice announces, so a changed version has to be in aviso before this is
    // called.
    void reassinar() { assinarComo(QStringLiteral("app.retratito.Retratito"), arq, aviso[QLatin1String("versao")].toString()); }
};

// Chooses the installed program: the build that knows the test key, or the one that does not and
// must refuse even a good release.
enum class Exe { comChave, semChave };
using Preparar = std::function<QString(const QString& pasta)>; // changes the release folder, gives the one to pack
using Mexer = std::function<void(Lancamento&)>;

// A temporary folder with the running application folder "apps/Retratito", its own TMPDIR and the release
// being made; what the installer leaves behind is looked for here.
class Cena {
public:
    // Removed with its contents when the object goes, so fixtures share no files except through
    // hard links.
    QTemporaryDir dir;
    QString apps() const { return dir.filePath(QStringLiteral("apps")); }
    QString p() const { return apps() + QStringLiteral("/Retratito"); }
    // Given to the program as TMPDIR, which is what makes its work folders findable in sobras.
    QString tmp() const { return dir.filePath(QStringLiteral("tmp")); }
    // The last part is the top folder inside the tarball, and the installer looks for that name
    // after unpacking.
    QString lancamento() const { return dir.filePath(QStringLiteral("lanc/Retratito")); }

    // The info file is more than a version record: without it the program reports podeTrocar=false
    // and would refuse to update.
    bool instalar(const QString& exe, const QString& versao = versaoRodando)
    {
        return QDir().mkpath(p() + QStringLiteral("/bin")) && QDir().mkpath(tmp())
               && ligarOuCopiar(exe, p() + QStringLiteral("/bin/retratito"))
               && gravar(p() + QStringLiteral("/retratito.info"), info(QStringLiteral("app.retratito.Retratito"), versao));
    }

    // The release folder: the given executable (or a stand-in ELF header) and the new version's info.
    bool montar(const QString& exe = {})
    {
        const QString bin = lancamento() + QStringLiteral("/bin/retratito");
        if (!QDir().mkpath(lancamento() + QStringLiteral("/bin")))
            return false;
        const bool ok = exe.isEmpty() ? gravar(bin, QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(57, '\0'), executavel)
                                      : ligarOuCopiar(exe, bin);
        return ok && gravar(lancamento() + QStringLiteral("/retratito.info"),
                            info(QStringLiteral("app.retratito.Retratito"), versaoNova));
    }

    // Packs and signs the folder with the project's release step.
    std::optional<Lancamento> publicar(const QString& pasta, const QString& base)
    {
        const QString saida = dir.filePath(QStringLiteral("saida"));
        QProcess p;
        // Errors go straight to the test's own output, which leaves standard output holding
        // nothing but what the step prints there: the tarball's path.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral("sh"), {QStringLiteral(RETRATITO_PUBLICAR), QStringLiteral("--pasta"), pasta,
                                       QStringLiteral("--chave"), QStringLiteral(RETRATITO_CHAVE_TESTE),
                                       QStringLiteral("--url-base"), base, QStringLiteral("--arq"),
                                       QSysInfo::buildCpuArchitecture(), QStringLiteral("--assinar"),
                                       QStringLiteral(RETRATITO_ASSINAR), saida});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return std::nullopt;
        Lancamento l;
        const QString tar = QString::fromUtf8(p.readAllStandardOutput().trimmed());
        l.tar = ler(tar);
        l.nome = QFileInfo(tar).fileName();
        l.aviso = QJsonDocument::fromJson(ler(saida + QStringLiteral("/versao-linux.json"))).object();
        // Without this, an unreadable tarball or a notice that is not a JSON object would surface
        // later as a puzzling refusal.
        if (l.tar.isEmpty() || l.aviso.isEmpty())
            return std::nullopt;
        return l;
    }

    Saida rodar(const QString& endereco, const QString& exe = {}, const QMap<QString, QString>& extras = {},
                int espera = 120000) const
    {
        // Starts from the test's own environment and adds the extras. TMPDIR and the platform go
        // in last, so an extra cannot redirect the work folders away from sobras.
        QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
        for (auto it = extras.cbegin(); it != extras.cend(); ++it)
            amb.insert(it.key(), it.value());
        amb.insert(QStringLiteral("TMPDIR"), tmp());
        amb.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return rodarPrograma(exe.isEmpty() ? p() + QStringLiteral("/bin/retratito") : exe,
                             {QStringLiteral("--teste-atualizar"), endereco}, amb, espera);
    }

    // Work and staging folders left behind.
    QStringList sobras() const
    {
        // The staging folder's name begins with a dot, so it would go unseen without the Hidden
        // flag. One pattern is looked for in the temporary folder, the other beside the
        // application.
        return QDir(tmp()).entryList({QStringLiteral("Retratito-atualiza-*")}, QDir::AllEntries | QDir::Hidden)
               + QDir(apps()).entryList({QStringLiteral(".Retratito-troca-*")}, QDir::AllEntries | QDir::Hidden);
    }
};

// Notice changes for the rows.
Mexer semCampo(const char* k)
{
    // The lambda keeps the pointer and not the text, so the name has to be a string literal or
    // otherwise outlive the row.
    return [k](Lancamento& l) { l.aviso.remove(QLatin1String(k)); };
}
// Changes one field and does not sign again, so a value covered by the signature ends up in
// conflict with it.
Mexer campo(const char* k, const QString& v)
{
    return [k, v](Lancamento& l) { l.aviso[QLatin1String(k)] = v; };
}
// An empty arq stands for the release's own architecture, letting a row falsify one part of the
// statement at a time.
Mexer assinadoComo(const QString& id, const QString& arq, const QString& versao)
{
    return [=](Lancamento& l) { l.assinarComo(id, arq.isEmpty() ? l.arq : arq, versao); };
}
// The address is not covered by the signature, so the rest of the notice stays valid and the row
// tests the address alone.
Mexer trocarUrl(const QString& de, const QString& para)
{
    return [=](Lancamento& l) {
        l.aviso[QLatin1String("url")] = l.aviso[QLatin1String("url")].toString().replace(de, para);
    };
}
// The release folder's info file as given, the notice announcing the new version all the same.
Preparar comInfo(const QByteArray& texto)
{
    return [texto](const QString& pasta) {
        // Runs before packing, so the tarball really contains this text and its digest matches.
        gravar(pasta + QStringLiteral("/retratito.info"), texto);
        return pasta;
    };
}
// The version is set first, since reassinar reads it from the notice. The result is correctly
// signed, which leaves the info file inside the tarball as the one thing that can be refused.
Mexer anunciarNova()
{
    return [](Lancamento& l) {
        l.aviso[QLatin1String("versao")] = versaoNova;
        l.reassinar();
    };
}
} // namespace

// Needed for these types to be used as test data columns. The two function types can both be
// registered because their signatures differ.
Q_DECLARE_METATYPE(Preparar)
Q_DECLARE_METATYPE(Mexer)
Q_DECLARE_METATYPE(Exe)

class TstAtualizar : public QObject {
    Q_OBJECT

    QTemporaryDir cache; // the two executables once, linked from here into each fixture
    // Both copies share one temporary folder with no other role, so the built programs themselves
    // are not linked into fixtures.
    QString exeChave() const { return cache.filePath(QStringLiteral("com-chave")); }
    QString exeSemChave() const { return cache.filePath(QStringLiteral("sem-chave")); }
    Site site;

private slots:
    void initTestCase()
    {
        // Stops the whole run early with the way to start it, as QtTest skips the tests when
        // initTestCase fails.
        QVERIFY2(!site.base.isEmpty(), "sem RETRATITO_SITE: rode com ambiente.sh --nuvem-site");
        QVERIFY(QFile::copy(QStringLiteral(RETRATITO_EXE_CHAVE), exeChave()));
        QVERIFY(QFile::copy(QStringLiteral(RETRATITO_EXE), exeSemChave()));
    }

    // The rows fix the rule: split at the dots, compare piece by piece as numbers, count a missing
    // piece as 0. False means equal or lower.
    void maior_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("esperado");
        QTest::newRow("1.10 > 1.9") << "1.10" << "1.9" << true;
        QTest::newRow("1.0.1 > 1") << "1.0.1" << "1" << true;
        QTest::newRow("2 > 1.9.9") << "2" << "1.9.9" << true;
        // A sign is read as part of the number: the missing piece counts as 0, and 0 is above -1.
        QTest::newRow("1 > 1.-1") << "1" << "1.-1" << true;
        QTest::newRow("1.+2 > 1.1") << "1.+2" << "1.1" << true;
        QTest::newRow("1.0 = 1") << "1.0" << "1" << false;
        QTest::newRow("1.2 = 1.2") << "1.2" << "1.2" << false;
        QTest::newRow("vazias") << "" << "" << false;
        QTest::newRow("x vale 0") << "1.2.x" << "1.2" << false;
        // A piece that is not wholly a number counts as 0, so 1.3-beta becomes 1.0 and is not
        // above it.
        QTest::newRow("3-beta vale 0") << "1.3-beta" << "1.0" << false;
        QTest::newRow("espaço antes vale 0") << "1. 5" << "1.0" << false;
        // Empty pieces are dropped, not read as 0: 1..3 becomes 1 and 3, equal to 1.3. As 1.0.3 it
        // would be lower.
        QTest::newRow("pedaços vazios caem") << "1..3" << "1.3" << false;
        QTest::newRow("1.-1 < 1") << "1.-1" << "1" << false;
        // A number too large to hold counts as 0 and not as the largest one, so this version is no
        // higher than 1.0.
        QTest::newRow("grande demais vale 0") << "1.99999999999999999999" << "1.0" << false;
        // The first value is 2^32. Cut to 32 bits it would become 0 and lose against 2^32 - 1.
        QTest::newRow("maior que cabe em 32 bits") << "1.4294967296" << "1.4294967295" << true;
        QTest::newRow("+- vale 0") << "1.+-3" << "1.0" << false;
    }
    void maior()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, esperado);
        QCOMPARE(Atualizador::maior(a, b), esperado);
    }

    // What verificar makes of an answer: no notice, or the fields it keeps.
    void aviso_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("corpo");
        QTest::addColumn<bool>("temAviso");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("sha256");     // "-" when absent
        QTest::addColumn<QByteArray>("assinatura"); // "-" when absent
        // 64 bytes, the signature length the installer accepts. The row sends them as Base64 and
        // expects the decoded bytes back.
        const QByteArray a64(64, 'a');
        const QString b64 = QString::fromLatin1(a64.toBase64());
        QTest::newRow("completo") << 200
                                  << R"({"versao":"1.2","url":"http://127.0.0.1/r.tar.gz","sha256":"AB","assinatura":")" + b64 + "\"}"
                                  << true << "http://127.0.0.1/r.tar.gz" << "AB" << a64;
        // The version alone makes a notice. A missing url becomes an empty string, while the
        // digest and the signature stay absent.
        QTest::newRow("só a versão") << 200 << R"({"versao":"1.2"})" << true << "" << "-" << QByteArray("-");
        QTest::newRow("campos de outro tipo") << 200 << R"({"versao":"1.2","url":5,"sha256":[],"assinatura":{}})"
                                              << true << "" << "-" << QByteArray("-");
        // A malformed signature drops that field and not the notice; the installer refuses it
        // later with its own message.
        QTest::newRow("assinatura que não é Base64") << 200 << R"({"versao":"1","assinatura":"@@@@"})" << true << ""
                                                     << "-" << QByteArray("-");
        // The version must be text: a JSON number gives no notice at all, unlike a wrong type in
        // the other fields.
        QTest::newRow("versão numérica") << 200 << R"({"versao":1.2})" << false << "" << "-" << QByteArray("-");
        QTest::newRow("lista") << 200 << R"([{"versao":"1.2"}])" << false << "" << "-" << QByteArray("-");
        QTest::newRow("não é JSON") << 200 << "versao=1.2" << false << "" << "-" << QByteArray("-");
        // The body would be a valid notice, so the status alone is what rejects it.
        QTest::newRow("404") << 404 << R"({"versao":"1.2"})" << false << "" << "-" << QByteArray("-");
        QTest::newRow("sem rede") << -1 << "" << false << "" << "-" << QByteArray("-");
    }
    void aviso()
    {
        QFETCH(int, status);
        QFETCH(QString, corpo);
        QFETCH(bool, temAviso);
        QFETCH(QString, url);
        QFETCH(QString, sha256);
        QFETCH(QByteArray, assinatura);
        QString pedido;
        // The network step is replaced by this function. It holds local variables by reference,
        // which works because waitFor finishes the coroutine before they go out of scope. A later
        // test that calls verificar has to configure its own.
        Atualizador::configurar(
            [&](QString endereco, qint64) -> QCoro::Task<Atualizador::Resposta> {
                pedido = endereco;
                // Stands for a failed connection: verificar must turn the exception into "no
                // notice" and not let it through.
                if (status < 0)
                    throw std::runtime_error("sem rede");
                co_return Atualizador::Resposta{status, corpo};
            },
            Config::siteRaiz());
        const auto i = QCoro::waitFor(Atualizador::verificar(QStringLiteral("http://127.0.0.1/v.json")));
        QCOMPARE(pedido, QStringLiteral("http://127.0.0.1/v.json"));
        QCOMPARE(i.has_value(), temAviso);
        if (!i)
            return;
        QCOMPARE(i->versao, QJsonDocument::fromJson(corpo.toUtf8()).object().value(QLatin1String("versao")).toString());
        QCOMPARE(i->url, url);
        // "-" stands for an absent value, which keeps it apart from a field that is present but
        // empty.
        QCOMPARE(i->sha256.value_or(QStringLiteral("-")), sha256);
        QCOMPARE(i->assinatura.value_or(QByteArray("-")), assinatura);
    }

    // The announced archive size: a whole number of bytes, or nothing.
    void tamanhoAnunciado_data()
    {
        QTest::addColumn<QString>("valor");
        QTest::addColumn<qint64>("tamanho"); // -1: absent
        QTest::newRow("inteiro") << "1234" << qint64(1234);
        QTest::newRow("zero") << "0" << qint64(0);
        // 2^53 = 9007199254740992, the end of the range in which a double holds each whole number
        // exactly.
        QTest::newRow("2^53") << "9007199254740992" << (qint64(1) << 53);
        QTest::newRow("texto") << "\"1234\"" << qint64(-1);
        // A fraction, a negative and a number beyond 64 bits are dropped like text. The notice
        // itself stays valid.
        QTest::newRow("fração") << "12.5" << qint64(-1);
        QTest::newRow("negativo") << "-1" << qint64(-1);
        QTest::newRow("grande demais") << "1e300" << qint64(-1);
    }
    void tamanhoAnunciado()
    {
        QFETCH(QString, valor);
        QFETCH(qint64, tamanho);
        Atualizador::configurar(
            [valor](QString, qint64) -> QCoro::Task<Atualizador::Resposta> {
                // The value is pasted in as raw JSON, so the quotes in the text row are what turn
                // its number into a string.
                co_return Atualizador::Resposta{200, R"({"versao":"1.2","tamanho":)" + valor + u'}'};
            },
            Config::siteRaiz());
        const auto i = QCoro::waitFor(Atualizador::verificar(QStringLiteral("http://127.0.0.1/v.json")));
        QVERIFY(i);
        QCOMPARE(i->tamanho.value_or(-1), tamanho);
    }

    // The digest across the 1 MiB reads, against one hash of the whole file.
    void somaDe_data()
    {
        QTest::addColumn<int>("tamanho");
        // The sizes sit around the edges of a 1 MiB read: nothing, one byte, exactly one block,
        // one byte into a second, and 5 × 2^19 = 2621440 bytes, two and a half blocks.
        QTest::newRow("vazio") << 0;
        QTest::newRow("um byte") << 1;
        QTest::newRow("um bloco exato") << (1 << 20);
        QTest::newRow("um bloco e um byte") << (1 << 20) + 1;
        QTest::newRow("dois blocos e meio") << (5 << 19);
    }
    void somaDe()
    {
        QFETCH(int, tamanho);
        QTemporaryDir d;
        QByteArray dados(tamanho, Qt::Uninitialized);
        // The cast to uint matters: at the largest size the product passes 20 thousand million,
        // which wraps harmlessly when unsigned but would be undefined as int.
        for (int i = 0; i < tamanho; ++i)
            dados[i] = char((uint(i) * 7919u) >> 3);
        QVERIFY(gravar(d.filePath(QStringLiteral("f")), dados));
        QCOMPARE(Atualizador::somaDe(d.filePath(QStringLiteral("f"))),
                 QString::fromLatin1(QCryptographicHash::hash(dados, QCryptographicHash::Sha256).toHex()));
        // A missing file must throw. Returning the digest of no data would make it look like an
        // empty file.
        QVERIFY_THROWS_EXCEPTION(std::exception, Atualizador::somaDe(d.filePath(QStringLiteral("nao-existe"))));
    }

    // A tool's failure carries its name and its trimmed error output; a tool that cannot start is the system's.
    void rodar_data()
    {
        QTest::addColumn<QString>("ferramenta");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("motivo"); // empty: passes; "!": not Falha
        // The message uses the tool's file name without its folder, and the spaces and newline
        // around the error text are cut.
        QTest::newRow("erro com espaços") << "/bin/sh" << "printf '  erro\\n' >&2; exit 1" << "sh falhou: erro";
        QTest::newRow("sem saída de erro") << "/bin/sh" << "exit 1" << "sh falhou: ";
        // The exit status decides: text on the error output with status 0 is no failure.
        QTest::newRow("status 0 com saída de erro") << "/bin/sh" << "echo aviso >&2; echo fora" << "";
        // The byte does not form valid UTF-8 and is left out of the message, which therefore ends
        // after the colon.
        QTest::newRow("bytes que não são UTF-8") << "/bin/sh" << "printf '\\377' >&2; exit 3" << "sh falhou: ";
        // The shell kills itself, so there is no exit code to read; this must still count as a
        // failure.
        QTest::newRow("morto por sinal") << "/bin/sh" << "kill -9 $$" << "sh falhou: ";
        // The shell prints its own LC_ALL, showing that tools are run in the C locale whatever the
        // user's language is.
        QTest::newRow("idioma C") << "/bin/sh" << "echo \"$LC_ALL\" >&2; exit 1" << "sh falhou: C";
        QTest::newRow("não existe") << "/nao/existe/ferramenta" << "" << "!";
    }
    void rodar()
    {
        QFETCH(QString, ferramenta);
        QFETCH(QString, script);
        QFETCH(QString, motivo);
        // Handlers are tried in order, so the second sees only exceptions that are not Falha. That
        // is where the tool that does not exist must land.
        try {
            Atualizador::rodar(ferramenta, {QStringLiteral("-c"), script});
            QVERIFY2(motivo.isEmpty(), "devia falhar");
        } catch (const Atualizador::Falha& f) {
            QCOMPARE(f.motivo, motivo);
        } catch (const std::exception&) {
            QCOMPARE(motivo, QStringLiteral("!"));
        }
    }

    // The running version and whether the folder can be replaced, from where the program sits and what its
    // retratito.info says (no notice is reachable, so each run ends at "sem aviso de versão").
    void versaoQueRoda_data()
    {
        QTest::addColumn<QString>("pastaDoPrograma"); // inside the application folder
        QTest::addColumn<QByteArray>("info");        // "-": no info file
        QTest::addColumn<QString>("primeira");
        QTest::newRow("lida do info") << "bin" << QByteArray("id=app.retratito.Retratito\nversao=1.5.0\n")
                                      << "este app: versão 1.5.0 podeTrocar=true";
        // With two version lines, the later one is used: 0.5 is read and then replaced by 1.2.0.
        QTest::newRow("a última linha vence") << "bin" << QByteArray("versao=0.5\nid=app.retratito.Retratito\nversao=1.2.0\n")
                                              << "este app: versão 1.2.0 podeTrocar=true";
        // Without a version line the number built into the program is reported, and the folder
        // still counts as replaceable.
        QTest::newRow("info sem versão") << "bin" << QByteArray("id=app.retratito.Retratito\n")
                                         << "este app: versão 1.0.0 podeTrocar=true";
        // Text that is not valid UTF-8 gives no version either, so the reported one is again the
        // built-in 1.0.0.
        QTest::newRow("info que não é UTF-8") << "bin" << QByteArray("versao=1.\xff\n")
                                              << "este app: versão 1.0.0 podeTrocar=true";
        // Here the missing file changes both answers: the built-in version is used, and the folder
        // is not recognised as one that may be replaced.
        QTest::newRow("sem info") << "bin" << QByteArray("-") << "este app: versão 1.0.0 podeTrocar=false";
        // The program has to sit in a bin folder. Elsewhere the info file is not used, so its
        // 1.5.0 does not appear.
        QTest::newRow("fora de bin") << "programa" << QByteArray("versao=1.5.0\n")
                                     << "este app: versão 1.0.0 podeTrocar=false";
    }
    void versaoQueRoda()
    {
        QFETCH(QString, pastaDoPrograma);
        QFETCH(QByteArray, info);
        QFETCH(QString, primeira);
        Cena c;
        const QString exe = c.p() + u'/' + pastaDoPrograma + QStringLiteral("/retratito");
        QVERIFY(QDir().mkpath(QFileInfo(exe).path()) && QDir().mkpath(c.tmp()));
        QVERIFY(ligarOuCopiar(exeChave(), exe));
        if (info != "-")
            QVERIFY(gravar(c.p() + QStringLiteral("/retratito.info"), info));
        // Text that is no address ends the run at the notice step with status 2, so the first line
        // can be checked without a site.
        const Saida s = c.rodar(QStringLiteral("não é um endereço"), exe);
        QCOMPARE(s.linhas, (QStringList{primeira, "sem aviso de versão"}));
        QCOMPARE(s.status, 2);
    }

    // The scenario's early exits: no notice (2) and no newer version (3), with no download.
    void semTroca_data()
    {
        QTest::addColumn<QString>("endereco"); // a path on the site, or a whole address
        QTest::addColumn<int>("statusSite");    // 0: nothing served
        QTest::addColumn<QByteArray>("corpo");
        QTest::addColumn<QStringList>("linhas");
        QTest::addColumn<int>("status");
        const QStringList sem{"sem aviso de versão"};
        QTest::newRow("404") << "/retratito/baixar/nada.json" << 0 << QByteArray() << sem << 2;
        // The body announces version 9, so a program that ignored the status would go on to
        // update.
        QTest::newRow("500") << "/v/500.json" << 500 << QByteArray(R"({"versao":"9"})") << sem << 2;
        QTest::newRow("não é endereço") << "não é um endereço" << 0 << QByteArray() << sem << 2;
        QTest::newRow("versão numérica") << "/v/num.json" << 200 << QByteArray(R"({"versao":9})") << sem << 2;
        QTest::newRow("lista") << "/v/lista.json" << 200 << QByteArray(R"([{"versao":"9"}])") << sem << 2;
        QTest::newRow("a mesma") << "/v/igual.json" << 200 << QByteArray(R"({"versao":"1.0.0"})")
                                 << QStringList{"em dia (anunciada 1.0.0)"} << 3;
        // 1.0 and 1.0.0 are equal once the missing piece counts as 0, so nothing is offered. The
        // message repeats the text as announced.
        QTest::newRow("igual com menos pedaços") << "/v/curta.json" << 200 << QByteArray(R"({"versao":"1.0"})")
                                                 << QStringList{"em dia (anunciada 1.0)"} << 3;
        QTest::newRow("mais velha") << "/v/velha.json" << 200 << QByteArray(R"({"versao":"0.9.9","url":"x"})")
                                    << QStringList{"em dia (anunciada 0.9.9)"} << 3;
    }
    void semTroca()
    {
        QFETCH(QString, endereco);
        QFETCH(int, statusSite);
        QFETCH(QByteArray, corpo);
        QFETCH(QStringList, linhas);
        QFETCH(int, status);
        Cena c;
        QVERIFY(c.instalar(exeChave()));
        // Status 0 marks rows for which nothing is served.
        if (statusSite)
            site.servir(endereco, corpo, statusSite);
        // A leading slash marks a path on the site. Other text is handed over as it is, which the
        // invalid address needs.
        const Saida s = c.rodar(endereco.startsWith(u'/') ? site.base + endereco : endereco);
        QCOMPARE(s.linhas, QStringList{"este app: versão 1.0.0 podeTrocar=true"} + linhas);
        QCOMPARE(s.status, status);
        QCOMPARE(ler(c.p() + QStringLiteral("/retratito.info")), info(QStringLiteral("app.retratito.Retratito"), versaoRodando));
    }

    // Every refusal from the notice to the last check, with what the scenario prints after its first line;
    // nothing is left behind and the running folder stays as it was.
    void recusa_data()
    {
        QTest::addColumn<Exe>("exe");
        QTest::addColumn<Preparar>("preparar");
        QTest::addColumn<Mexer>("mexer");
        QTest::addColumn<QStringList>("linhas");

        // The unchanged folder and, below, the unchanged notice. A row replaces one of them or
        // both, so that what it alters is what gets refused.
        const Preparar nada = [](const QString& p) { return p; };
        const Mexer igual = [](Lancamento&) {};
        const QString semSoma = "recusado: o aviso de versão veio sem o endereço ou sem a soma do arquivo";
        const QString semAssinatura = "recusado: o aviso de versão veio sem a assinatura do arquivo";
        const QString origem = "recusado: o endereço do arquivo não é do site da Bravolim";
        // The "*" leaves the end of the message open.
        const QStringList assinaturaRuim{"passo: baixando", "recusado: a assinatura do arquivo baixado não é a da Bravolim (*"};
        // The steps before the refusal are part of the expectation: this one must come during
        // checking, after the archive has been unpacked.
        const QStringList itens{"passo: baixando", "passo: abrindo", "passo: conferindo",
                                "recusado: o arquivo baixado tem itens que não podem ser instalados"};
        const QStringList naoApp{"passo: baixando", "passo: abrindo", "passo: conferindo",
                                 "recusado: o arquivo baixado não é um app"};
        const QStringList outraVersao{"passo: baixando", "passo: abrindo", "passo: conferindo",
                                      "recusado: a versão do arquivo baixado não é a anunciada"};
        // Taken from the configuration, so the row for plain http keeps pointing at the real host
        // name if that changes.
        const QString hostSite = QUrl(Config::siteRaiz()).host();

        QTest::newRow("sem url") << Exe::comChave << nada << semCampo("url") << QStringList{semSoma};
        // The bracket of the IPv6 address is not closed, which makes the URL invalid. It is
        // refused like a missing one.
        QTest::newRow("url que não é endereço") << Exe::comChave << nada << campo("url", "http://[::1") << QStringList{semSoma};
        QTest::newRow("sem sha256") << Exe::comChave << nada << semCampo("sha256") << QStringList{semSoma};
        // One character short of the 64 that a SHA-256 digest takes in hexadecimal, so it is
        // refused before a download.
        QTest::newRow("sha256 de 63") << Exe::comChave << nada << campo("sha256", QString(63, u'a')) << QStringList{semSoma};
        QTest::newRow("sem assinatura") << Exe::comChave << nada << semCampo("assinatura") << QStringList{semAssinatura};
        // Valid Base64 but 63 bytes after decoding, one short. The length is checked before
        // anything is fetched.
        QTest::newRow("assinatura de 63 bytes")
            << Exe::comChave << nada << campo("assinatura", QString::fromLatin1(QByteArray(63, 'x').toBase64()))
            << QStringList{semAssinatura};
        QTest::newRow("assinatura que não é Base64") << Exe::comChave << nada << campo("assinatura", "não é base64")
                                                     << QStringList{semAssinatura};
        // The three address rows show that scheme and host are judged together: https on the
        // loopback address, http on the site's host and another name for this machine are each
        // refused.
        QTest::newRow("https no 127.0.0.1") << Exe::comChave << nada << trocarUrl("http://", "https://") << QStringList{origem};
        QTest::newRow("http no host do site") << Exe::comChave << nada
                                              << campo("url", "http://" + hostSite + "/retratito/baixar/r.tar.gz")
                                              << QStringList{origem};
        QTest::newRow("outro host") << Exe::comChave << nada << trocarUrl("127.0.0.1", "localhost") << QStringList{origem};
        // Getting as far as the download is the point of this row. What happens after that depends
        // on whether something answers on the port, so the reason is left open.
        QTest::newRow("http no 127.0.0.1:8080 é aceito")
            << Exe::comChave << nada << campo("url", "http://127.0.0.1:8080/retratito/baixar/r.tar.gz")
            << QStringList{"passo: baixando", "recusado: *"};
        // The signature does not cover the address, so the altered file name is found out by the
        // site's answer.
        QTest::newRow("arquivo que o site não tem") << Exe::comChave << nada << trocarUrl(".tar.gz", "-x.tar.gz")
                                                    << QStringList{"passo: baixando", "recusado: o site não entregou o arquivo"};
        // Of the right length, so it passes the early check and fails when compared with the
        // digest of the file.
        QTest::newRow("soma que não é hexadecimal")
            << Exe::comChave << nada << campo("sha256", QString(64, u'z'))
            << QStringList{"passo: baixando", "recusado: o arquivo baixado não confere com a soma anunciada"};
        QTest::newRow("soma de outro arquivo")
            << Exe::comChave << nada << campo("sha256", QString::fromLatin1(QCryptographicHash::hash("x", QCryptographicHash::Sha256).toHex()))
            << QStringList{"passo: baixando", "recusado: o arquivo baixado não confere com a soma anunciada"};
        // 64 bytes in valid Base64: well formed, and therefore refused only by the verification
        // after the download.
        QTest::newRow("assinatura qualquer")
            << Exe::comChave << nada << campo("assinatura", QString::fromLatin1(QByteArray(64, '\x5a').toBase64()))
            << assinaturaRuim;
        // The statement is correct in each part and signed with a key the program does not know.
        QTest::newRow("outra chave") << Exe::comChave << nada << Mexer([](Lancamento& l) {
            l.chave = l.outraChave;
            l.reassinar();
        }) << assinaturaRuim;
        // This row and the next two sign with the right key but falsify one part of the statement:
        // the version, the id or the architecture.
        QTest::newRow("assinada para outra versão")
            << Exe::comChave << nada << assinadoComo("app.retratito.Retratito", {}, "1.2.0") << assinaturaRuim;
        QTest::newRow("assinada para outro id")
            << Exe::comChave << nada << assinadoComo("app.outro.Outro", {}, versaoNova) << assinaturaRuim;
        QTest::newRow("assinada para outra arquitetura")
            << Exe::comChave << nada << assinadoComo("app.retratito.Retratito", "outra", versaoNova) << assinaturaRuim;
        // The release is good. The refusal comes from the program itself, and only after it has
        // downloaded.
        QTest::newRow("build sem chave")
            << Exe::semChave << nada << igual
            << QStringList{"passo: baixando", "recusado: este Retratito não é o publicado (assinatura de teste)"};
        // Signed again after the cut, so digest and signature agree with the damaged file and the
        // failure is left to tar.
        QTest::newRow("gzip corrompido") << Exe::comChave << nada << Mexer([](Lancamento& l) {
            l.tar = l.tar.left(l.tar.size() / 2);
            l.reassinar();
        }) << QStringList{"passo: baixando", "passo: abrindo", "recusado: tar falhou: *"};
        // The folder is renamed and its new path returned, so the tarball is sound but its top
        // folder has another name.
        QTest::newRow("sem Retratito/") << Exe::comChave << Preparar([](const QString& p) {
            const QString outra = QFileInfo(p).path() + QStringLiteral("/Outro");
            QDir().rename(p, outra);
            return outra;
        }) << igual << QStringList{"passo: baixando", "passo: abrindo", "recusado: o arquivo baixado não tem o Retratito dentro"};
        // Seen from bin, the first ".." is the application folder and the second its parent, so
        // the target lies one level outside.
        QTest::newRow("link que escapa") << Exe::comChave << Preparar([](const QString& p) {
            QFile::link(QStringLiteral("../../fora"), p + QStringLiteral("/bin/fora"));
            return p;
        }) << igual << itens;
        QTest::newRow("link absoluto") << Exe::comChave << Preparar([](const QString& p) {
            QFile::link(QStringLiteral("/etc/passwd"), p + QStringLiteral("/senhas"));
            return p;
        }) << igual << itens;
        // By its text, d/volta/.. is d, which is inside. But d/volta leads to the application
        // folder, so following it and going up once more lands outside. Links have to be resolved,
        // not just read.
        QTest::newRow("link que escapa por outro link") << Exe::comChave << Preparar([](const QString& p) {
            QDir().mkpath(p + QStringLiteral("/d"));
            QFile::link(QStringLiteral(".."), p + QStringLiteral("/d/volta"));
            QFile::link(QStringLiteral("d/volta/.."), p + QStringLiteral("/sai"));
            return p;
        }) << igual << itens;
        // Neither a file, a folder nor a link, so it belongs to the items that may not be
        // installed.
        QTest::newRow("FIFO") << Exe::comChave << Preparar([](const QString& p) {
            ::mkfifo(QFile::encodeName(p + QStringLiteral("/fila")).constData(), 0644);
            return p;
        }) << igual << itens;
        // From bin, ../retratito.info stays inside. The program is a script on purpose: being
        // refused as no app, and not for its items, shows that the link was accepted.
        QTest::newRow("link relativo que fica dentro é aceito até o ELF") << Exe::comChave << Preparar([](const QString& p) {
            QFile::link(QStringLiteral("../retratito.info"), p + QStringLiteral("/bin/info"));
            gravar(p + QStringLiteral("/bin/retratito"), "#!/bin/sh\n", executavel);
            return p;
        }) << igual << naoApp;
        QTest::newRow("não é ELF") << Exe::comChave << Preparar([](const QString& p) {
            gravar(p + QStringLiteral("/bin/retratito"), "#!/bin/sh\necho oi\n", executavel);
            return p;
        }) << igual << naoApp;
        QTest::newRow("ELF sem execução") << Exe::comChave << Preparar([](const QString& p) {
            // The ELF header is intact and only the right to run is gone. The file was written by
            // montar and is no hard link, so the cached programs keep their mode.
            QFile(p + QStringLiteral("/bin/retratito")).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            return p;
        }) << igual << naoApp;
        // The link's target is a proper ELF file in the same folder, yet the program has to be a
        // file of its own.
        QTest::newRow("ELF por link") << Exe::comChave << Preparar([](const QString& p) {
            QFile::rename(p + QStringLiteral("/bin/retratito"), p + QStringLiteral("/bin/real"));
            QFile::link(QStringLiteral("real"), p + QStringLiteral("/bin/retratito"));
            return p;
        }) << igual << naoApp;
        QTest::newRow("sem bin/retratito") << Exe::comChave << Preparar([](const QString& p) {
            QFile::remove(p + QStringLiteral("/bin/retratito"));
            return p;
        }) << igual << naoApp;
        // A wrong id gives the same message as a wrong version: both belong to one check of the
        // info file.
        QTest::newRow("info de outro id")
            << Exe::comChave << comInfo(info(QStringLiteral("app.outro.Outro"), versaoNova)) << anunciarNova()
            << outraVersao;
        QTest::newRow("info sem id") << Exe::comChave << comInfo("versao=1.1.0\n") << anunciarNova() << outraVersao;
        // The notice promises 1.1.0 and the folder holds 1.0.0. Accepting it would install the old
        // version and offer the same update again.
        QTest::newRow("info com a versão que roda")
            << Exe::comChave << comInfo(info(QStringLiteral("app.retratito.Retratito"), versaoRodando)) << anunciarNova()
            << outraVersao;
        QTest::newRow("info com versão mais velha")
            << Exe::comChave << comInfo(info(QStringLiteral("app.retratito.Retratito"), QStringLiteral("0.9")))
            << anunciarNova() << outraVersao;
        // As numbers 01.1.0 and 1.1.0 are equal, but here the text must match the announced
        // version exactly.
        QTest::newRow("info com a versão escrita de outro jeito")
            << Exe::comChave << comInfo(info(QStringLiteral("app.retratito.Retratito"), QStringLiteral("01.1.0")))
            << anunciarNova() << outraVersao;
        // The first version line is the right one. The last is what counts, so the folder is 1.2.0
        // and not 1.1.0.
        QTest::newRow("info cuja última versão é outra")
            << Exe::comChave << comInfo("id=app.retratito.Retratito\nversao=1.1.0\nversao=1.2.0\n")
            << anunciarNova() << outraVersao;
    }
    void recusa()
    {
        QFETCH(Exe, exe);
        QFETCH(Preparar, preparar);
        QFETCH(Mexer, mexer);
        QFETCH(QStringList, linhas);

        Cena c;
        QVERIFY(c.instalar(exe == Exe::comChave ? exeChave() : exeSemChave()));
        QVERIFY(c.montar());
        // The row's change comes after montar and before publicar, so it is packed and signed. The
        // returned path need not be the folder that went in.
        const QString pasta = preparar(c.lancamento());
        const QString base = site.base + QStringLiteral("/retratito/baixar");
        auto l = c.publicar(pasta, base);
        QVERIFY(l);
        // Must be set before mexer runs, as the row with the other key signs with it.
        l->outraChave = c.dir.filePath(QStringLiteral("outra-privada"));
        QCOMPARE(QProcess::execute(QStringLiteral(RETRATITO_ASSINAR),
                                   {QStringLiteral("chaves"), l->outraChave, c.dir.filePath(QStringLiteral("outra-publica"))}),
                 0);
        // Applied to the finished release and before it is served. The tarball below goes out
        // under its original name, even if the row changed the address.
        mexer(*l);
        site.servir(QStringLiteral("/retratito/baixar/") + l->nome, l->tar);
        site.servir(avisoCaminho, QJsonDocument(l->aviso).toJson());
        const QByteArray exeAntes = ler(c.p() + QStringLiteral("/bin/retratito"));
        // Empties the record, so that the last check sees only what this run asks for.
        site.pedidos();

        const Saida s = c.rodar(site.base + avisoCaminho);
        QVERIFY2(confere(s.linhas, QStringList{"este app: versão 1.0.0 podeTrocar=true"} + linhas),
                 qPrintable(s.linhas.join(u'\n') + u'\n' + QString::fromUtf8(s.erro)));
        QCOMPARE(s.status, 1);
        QCOMPARE(c.sobras(), QStringList());
        QCOMPARE(QDir(c.apps()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Retratito"});
        QCOMPARE(ler(c.p() + QStringLiteral("/retratito.info")), info(QStringLiteral("app.retratito.Retratito"), versaoRodando));
        // Compared with == so that a failure does not try to print whole executables.
        QVERIFY(ler(c.p() + QStringLiteral("/bin/retratito")) == exeAntes);
        // Refused before any traffic: only the notice was asked for.
        if (!linhas.first().startsWith(QLatin1String("passo:")))
            QCOMPARE(site.pedidos(), QStringList{avisoCaminho});
    }

    // Each bound at its value and one byte over: the notice, the download (a test's lower bound, and the size
    // the notice announces) and the unpacked archive (a test's lower bound, met while unpacking, and the
    // default one, met by a sparse member the listing shows whole). A refusal leaves the installed copy as it
    // was and no work or staging folder.
    void limites_data()
    {
        QTest::addColumn<QString>("qual");
        QTest::addColumn<int>("alem"); // 0: at the bound, 1: one byte over
        QTest::addColumn<QStringList>("linhas");
        // At the bound the whole update has to succeed, which shows that the limit itself is still
        // allowed.
        const QStringList trocado{"passo: baixando", "passo: abrindo", "passo: conferindo", "passo: trocando",
                                  "trocado para 1.1.0"};
        const QStringList baixado{"passo: baixando", "recusado: o arquivo baixado é maior que o esperado"};
        const QStringList aberto{"passo: baixando", "passo: abrindo",
                                 "recusado: o arquivo baixado fica grande demais ao ser aberto"};
        QTest::newRow("aviso no limite") << "aviso" << 0 << trocado;
        // An oversized notice is treated like none, so there is no step or refusal line. The
        // status follows from that below.
        QTest::newRow("aviso um byte além") << "aviso" << 1 << QStringList{"sem aviso de versão"};
        QTest::newRow("download no limite") << "baixar" << 0 << trocado;
        QTest::newRow("download um byte além") << "baixar" << 1 << baixado;
        QTest::newRow("download do tamanho anunciado") << "anunciado" << 0 << trocado;
        QTest::newRow("download um byte além do anunciado") << "anunciado" << 1 << baixado;
        QTest::newRow("aberto no limite") << "abrir" << 0 << trocado;
        QTest::newRow("aberto um byte além") << "abrir" << 1 << aberto;
        QTest::newRow("esparso no limite padrão") << "esparso" << 0 << trocado;
        QTest::newRow("esparso um byte além do padrão") << "esparso" << 1 << aberto;
    }
    void limites()
    {
        QFETCH(QString, qual);
        QFETCH(int, alem);
        QFETCH(QStringList, linhas);
        Cena c;
        QVERIFY(c.instalar(exeChave()));
        QVERIFY(c.montar());
        const QString base = site.base + QStringLiteral("/retratito/baixar");
        auto l = c.publicar(c.lancamento(), base);
        QVERIFY(l);
        QMap<QString, QString> amb;
        if (qual == QLatin1String("esparso")) {
            // Packed with its holes: a few hundred bytes holding a member of the bound's length, less the
            // two files already there and the five items' 512-byte headers.
            qint64 resto = Atualizador::limiteAberto + alem - 5 * 512;
            // Takes off the two files already in the folder, so that sizes and headers together
            // make limiteAberto at 0 and one byte more at 1.
            for (const char* f : {"/bin/retratito", "/retratito.info"})
                resto -= QFileInfo(c.lancamento() + QLatin1String(f)).size();
            QFile esparso(c.lancamento() + QStringLiteral("/esparso"));
            // resize lengthens the file without writing to it, which leaves a hole that takes up
            // almost no disk.
            QVERIFY(esparso.open(QIODevice::WriteOnly) && esparso.resize(resto));
            esparso.close();
            const QString tgz = c.dir.filePath(QStringLiteral("esparso.tar.gz"));
            // -S makes tar record the hole instead of its zeros. Without it the whole length would
            // be read and packed.
            QCOMPARE(QProcess::execute(QStringLiteral("tar"),
                                       {QStringLiteral("-S"), QStringLiteral("--owner=0"), QStringLiteral("--group=0"),
                                        QStringLiteral("--numeric-owner"), QStringLiteral("-czf"), tgz, QStringLiteral("-C"),
                                        QFileInfo(c.lancamento()).path(), QStringLiteral("Retratito")}),
                     0);
            l->tar = ler(tgz);
            // Confirms that the hole survived packing, so that the download bound is not what
            // decides this row.
            QVERIFY(l->tar.size() < 100000);
            // The tarball is a new one, so size, digest and signature must all be renewed; the
            // size is not covered by reassinar.
            l->aviso[QLatin1String("tamanho")] = l->tar.size();
            l->reassinar();
        }
        // The release step's size must be exact, as the rows for the announced size count from it.
        QCOMPARE(l->aviso[QLatin1String("tamanho")].toInteger(), l->tar.size());
        // One byte less is announced than will arrive. The size is not signed, so the notice stays
        // valid.
        if (qual == QLatin1String("anunciado"))
            l->aviso[QLatin1String("tamanho")] = l->tar.size() - alem;
        if (qual == QLatin1String("baixar")) {
            // Removed so that the bound from the environment decides, not the announced size.
            l->aviso.remove(QLatin1String("tamanho"));
            amb.insert(QStringLiteral("RETRATITO_LIMITE_BAIXAR"), QString::number(l->tar.size() - alem));
        }
        if (qual == QLatin1String("abrir")) {
            QProcess gz;
            gz.start(QStringLiteral("gzip"), {QStringLiteral("-d"), QStringLiteral("-c")});
            gz.write(l->tar);
            gz.closeWriteChannel();
            QVERIFY(gz.waitForFinished(60000));
            // The length of the tar stream itself, headers and padding included. The bound is set
            // to exactly this, or to one byte less when the archive is to be one over.
            const qint64 aberto = gz.readAllStandardOutput().size();
            QVERIFY(aberto > 0);
            amb.insert(QStringLiteral("RETRATITO_LIMITE_ABRIR"), QString::number(aberto - alem));
        }
        QByteArray aviso = QJsonDocument(l->aviso).toJson(QJsonDocument::Compact);
        // JSON allows spaces after the object, so the notice grows to the wanted length and still
        // says the same.
        if (qual == QLatin1String("aviso"))
            aviso += QByteArray(Atualizador::limiteAviso + alem - aviso.size(), ' ');
        site.servir(QStringLiteral("/retratito/baixar/") + l->nome, l->tar);
        site.servir(avisoCaminho, aviso);
        const QByteArray exeAntes = ler(c.p() + QStringLiteral("/bin/retratito"));
        site.pedidos();

        const Saida s = c.rodar(site.base + avisoCaminho, {}, amb);
        QVERIFY2(s.linhas == QStringList{"este app: versão 1.0.0 podeTrocar=true"} + linhas,
                 qPrintable(s.linhas.join(u'\n') + u'\n' + QString::fromUtf8(s.erro)));
        const bool trocou = linhas.last().startsWith(QLatin1String("trocado"));
        // Derived from the expected lines: a swap ends with 0, a single line means there was no
        // notice and gives 2, a refusal after at least one step gives 1.
        QCOMPARE(s.status, trocou ? 0 : linhas.size() == 1 ? 2 : 1);
        QCOMPARE(c.sobras(), QStringList());
        QCOMPARE(QDir(c.apps()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Retratito"});
        QCOMPARE(ler(c.p() + QStringLiteral("/retratito.info")),
                 info(QStringLiteral("app.retratito.Retratito"), trocou ? versaoNova : versaoRodando));
        // Checked for refusals alone, since a swap puts the release's program in its place.
        if (!trocou)
            QVERIFY(ler(c.p() + QStringLiteral("/bin/retratito")) == exeAntes);
        site.pedidos();
    }

    // A site that drips the notice or the archive, a byte every 0.1 s (400 bytes of notice, a release of a few
    // hundred): with a floor window of 1 s the check finds no notice and the download fails as the time-out fails
    // it, saying the transfer stalled (not Qt's words for an abort, which read as a cancel), long before the drip
    // ends; nothing is left behind and the running folder stays as it was. Whole, the notice says "up to date" and the release is swapped in.
    void lento_data()
    {
        QTest::addColumn<bool>("baixar");
        QTest::addColumn<QStringList>("linhas");
        QTest::newRow("aviso gota a gota") << false << QStringList{"sem aviso de versão"};
        QTest::newRow("download gota a gota") << true << QStringList{"passo: baixando", "recusado: o download parou de avançar"};
    }
    void lento()
    {
        QFETCH(bool, baixar);
        QFETCH(QStringList, linhas);
        Cena c;
        QVERIFY(c.instalar(exeChave()));
        Gotejador g;
        QVERIFY(g.abrir());
        // By default the notice itself drips. The download case replaces this address with the
        // site's, so that the notice arrives at once there.
        QString endereco = g.raiz() + avisoCaminho;
        if (baixar) {
            // A release that would be accepted, so only the drip can fail it.
            QVERIFY(c.montar());
            auto l = c.publicar(c.lancamento(), site.base + QStringLiteral("/retratito/baixar"));
            QVERIFY(l);
            // Only the address changes, and it is not signed, so the release would still be
            // accepted.
            l->aviso[QLatin1String("url")] = g.raiz() + u'/' + l->nome;
            site.servir(avisoCaminho, QJsonDocument(l->aviso).toJson());
            endereco = site.base + avisoCaminho;
            // The announced length tells the client that more is to come, so the pauses count as a
            // slow transfer and not as its end.
            const QByteArray cabeca = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(l->tar.size()) + "\r\n\r\n";
            // The header goes out in one piece and the tarball byte by byte.
            g.gotas = QList<QByteArray>{cabeca} + Gotejador::bytes(l->tar);
        } else {
            // Whole, it would say the running version is the newest.
            QByteArray aviso = R"({"versao":"1.0.0"})";
            // Padded to the 400 bytes the header announces. At 0.1 s each they take about 40 s,
            // longer than the 30 s the program is given, so waiting for the end cannot pass.
            aviso += QByteArray(400 - aviso.size(), ' ');
            g.gotas = QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n"} + Gotejador::bytes(aviso);
        }
        const QByteArray exeAntes = ler(c.p() + QStringLiteral("/bin/retratito"));

        // The window in milliseconds: 1000 in place of the default keeps the test short.
        const QMap<QString, QString> janela{{QStringLiteral("RETRATITO_JANELA_REDE"), QStringLiteral("1000")}};
        const Saida s = c.rodar(endereco, {}, janela, 30000);
        QVERIFY2(s.linhas == QStringList{"este app: versão 1.0.0 podeTrocar=true"} + linhas,
                 qPrintable(s.linhas.join(u'\n') + u'\n' + QString::fromUtf8(s.erro)));
        // A stalled notice counts as no notice, 2; a stalled download is a refusal, 1.
        QCOMPARE(s.status, baixar ? 1 : 2);
        QCOMPARE(c.sobras(), QStringList());
        QCOMPARE(ler(c.p() + QStringLiteral("/retratito.info")), info(QStringLiteral("app.retratito.Retratito"), versaoRodando));
        QVERIFY(ler(c.p() + QStringLiteral("/bin/retratito")) == exeAntes);
        site.pedidos();
    }

    // A good release is swapped in; the copy at the relaunch path then runs the new version.
    void troca_data()
    {
        QTest::addColumn<bool>("programaInteiro");
        QTest::addColumn<bool>("somaMaiuscula");
        QTest::newRow("programa inteiro") << true << false;
        QTest::newRow("soma anunciada em maiúsculas") << false << true;
    }
    void troca()
    {
        QFETCH(bool, programaInteiro);
        QFETCH(bool, somaMaiuscula);
        Cena c;
        QVERIFY(c.instalar(exeChave()));
        QVERIFY(c.montar(programaInteiro ? exeChave() : QString()));
        // A nested folder, a file in it and a relative link show that the whole tree arrives, not
        // just the program.
        QVERIFY(QDir().mkpath(c.lancamento() + QStringLiteral("/dados/sub")));
        QVERIFY(gravar(c.lancamento() + QStringLiteral("/dados/sub/texto.txt"), "novo\n"));
        QVERIFY(QFile::link(QStringLiteral("sub/texto.txt"), c.lancamento() + QStringLiteral("/dados/atalho")));
        // Set-id bits in the archive never reach the installed folder (as root tar would restore them).
        QVERIFY(gravar(c.lancamento() + QStringLiteral("/bin/ajudante"), "#!/bin/sh\n", executavel));
        // 06755 is 0755 with the set-user-id and set-group-id bits. The folder on the next line
        // gets the group bit alone.
        QVERIFY(::chmod(QFile::encodeName(c.lancamento() + QStringLiteral("/bin/ajudante")).constData(), 06755) == 0);
        QVERIFY(::chmod(QFile::encodeName(c.lancamento() + QStringLiteral("/dados")).constData(), 02755) == 0);
        auto l = c.publicar(c.lancamento(), site.base + QStringLiteral("/retratito/baixar"));
        QVERIFY(l);
        // Only the announced text changes and the signature stays as publicar made it, so the
        // comparison of digests must not depend on letter case.
        if (somaMaiuscula)
            l->aviso[QLatin1String("sha256")] = l->aviso[QLatin1String("sha256")].toString().toUpper();
        site.servir(QStringLiteral("/retratito/baixar/") + l->nome, l->tar);
        site.servir(avisoCaminho, QJsonDocument(l->aviso).toJson());
        // An empty file that the release lacks. If it is gone afterwards, the folder was replaced
        // and not written over.
        QVERIFY(QFile(c.p() + QStringLiteral("/velho")).open(QIODevice::WriteOnly));
        site.pedidos();

        const Saida s = c.rodar(site.base + avisoCaminho);
        QCOMPARE(s.linhas, (QStringList{"este app: versão 1.0.0 podeTrocar=true", "passo: baixando", "passo: abrindo",
                                        "passo: conferindo", "passo: trocando", "trocado para 1.1.0"}));
        QCOMPARE(s.status, 0);
        // Two requests and no more, the notice before the tarball.
        QCOMPARE(site.pedidos(), (QStringList{avisoCaminho, QStringLiteral("/retratito/baixar/") + l->nome}));

        // The new folder in place, the old one (and the staging and work folders) gone.
        QCOMPARE(c.sobras(), QStringList());
        QCOMPARE(QDir(c.apps()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Retratito"});
        QVERIFY(!QFile::exists(c.p() + QStringLiteral("/velho")));
        QCOMPARE(ler(c.p() + QStringLiteral("/retratito.info")), info(QStringLiteral("app.retratito.Retratito"), versaoNova));
        QVERIFY(ler(c.p() + QStringLiteral("/bin/retratito")) == ler(c.lancamento() + QStringLiteral("/bin/retratito")));
        // Read through the link, so this checks the link and its target together.
        QCOMPARE(ler(c.p() + QStringLiteral("/dados/atalho")), QByteArray("novo\n"));
        QVERIFY(QFileInfo(c.p() + QStringLiteral("/bin/retratito")).isExecutable());
        for (const char* item : {"/bin/ajudante", "/dados"}) {
            struct stat st {};
            // lstat looks at the installed item itself and does not follow links.
            QVERIFY(::lstat(QFile::encodeName(c.p() + QLatin1String(item)).constData(), &st) == 0);
            QVERIFY2(!(st.st_mode & (S_ISUID | S_ISGID)), item);
        }
        if (!programaInteiro)
            return;
        // The same notice is still served. The new folder's info now says 1.1.0, so the program
        // finds itself up to date and ends with 3.
        const Saida depois = c.rodar(site.base + avisoCaminho);
        QCOMPARE(depois.linhas, (QStringList{"este app: versão 1.1.0 podeTrocar=true", "em dia (anunciada 1.1.0)"}));
        QCOMPARE(depois.status, 3);
        site.pedidos();
    }

    // The relaunch shell waits for this process to end, then starts the folder's program, whose path
    // (spaces and all) travels as $0.
    void reabrir()
    {
        QTemporaryDir d;
        // Spaces and quotes would break a path pasted into shell text, so they show whether it is
        // passed as an argument.
        const QString p = d.filePath(QStringLiteral("pasta com espaço e \"aspas\"/Retratito"));
        QVERIFY(QDir().mkpath(p + QStringLiteral("/bin")));
        // The small test program takes the application's place, so the relaunch can report on
        // itself.
        QVERIFY(QFile::copy(QStringLiteral(RETRATITO_REABRIR), p + QStringLiteral("/bin/retratito")));
        QVERIFY(gravar(p + QStringLiteral("/retratito.info"), info(QStringLiteral("app.retratito.Retratito"), versaoRodando)));
        QProcess primeiro;
        primeiro.start(p + QStringLiteral("/bin/retratito"), {QStringLiteral("reabrir")});
        QVERIFY(primeiro.waitForFinished(60000));
        QCOMPARE(primeiro.exitCode(), 0);
        // The marker lies beside the application folder, because the program writes it to the
        // parent of the folder it finds itself in.
        const QString marca = QFileInfo(p).path() + QStringLiteral("/reaberto");
        // Waits for three line ends and not for the file, which exists from the moment it is
        // opened and before its lines are complete.
        QVERIFY(QTest::qWaitFor([&] { return ler(marca).count('\n') == 3; }, 60000));
        const QList<QByteArray> l = ler(marca).split('\n');
        QCOMPARE(QString::fromUtf8(l[0]), QFileInfo(p + QStringLiteral("/bin/retratito")).canonicalFilePath());
        // Only the program's own name: the argument "reabrir" must not be passed on, or the copy
        // would relaunch again.
        QCOMPARE(l[1], QByteArray("1"));
        // The first process has to be gone before the new one starts, not merely be about to end.
        QCOMPARE(l[2], QByteArray("terminado"));
    }

    // A folder the user cannot write: refused before the release is asked for.
    void pastaSemEscrita()
    {
        QTemporaryDir d(QDir::tempPath() + QStringLiteral("/retratito-sem-escrita-XXXXXX"));
        QVERIFY(d.isValid());
        // Root may write to a folder whatever its mode says, so the program is then run as user
        // 65534.
        const bool root = ::geteuid() == 0;
        const QString pasta = d.filePath(QStringLiteral("Retratito"));
        const QString home = d.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(pasta + QStringLiteral("/bin")));
        for (const QString& h : {home, home + QStringLiteral("/.config"), home + QStringLiteral("/run"), home + QStringLiteral("/tmp")})
            QVERIFY(QDir().mkpath(h));
        // Copied, not linked: the unprivileged user needs a file of its own to read and run.
        QVERIFY(QFile::copy(exeChave(), pasta + QStringLiteral("/bin/retratito")));
        QVERIFY(QFile(pasta + QStringLiteral("/bin/retratito")).setPermissions(executavel));
        QVERIFY(gravar(pasta + QStringLiteral("/retratito.info"), info(QStringLiteral("app.retratito.Retratito"), versaoRodando)));
        // QTemporaryDir opens its folder to the owner alone. Another user has to be able to pass
        // through it to reach the program.
        QVERIFY(::chmod(QFile::encodeName(d.path()).constData(), 0755) == 0);
        // Write access goes last, after the program and the info file are in place.
        QVERIFY(::chmod(QFile::encodeName(pasta).constData(), 0555) == 0);
        // The unprivileged user needs these folders as its own. The application folder stays with
        // root and is closed to writing.
        if (root)
            for (const QString& h : {home, home + QStringLiteral("/.config"), home + QStringLiteral("/run"), home + QStringLiteral("/tmp")})
                QVERIFY(::chown(QFile::encodeName(h).constData(), 65534, 65534) == 0);
        ::chmod(QFile::encodeName(home + QStringLiteral("/run")).constData(), 0700);

        // A release that would be accepted, so only the folder can refuse it.
        Cena c;
        QVERIFY(c.montar());
        auto l = c.publicar(c.lancamento(), site.base + QStringLiteral("/retratito/baixar"));
        QVERIFY(l);
        site.servir(QStringLiteral("/retratito/baixar/") + l->nome, l->tar);
        site.servir(avisoCaminho, QJsonDocument(l->aviso).toJson());
        site.pedidos();

        // Starts empty and takes over only the listed variables, so HOME and the runtime folder of
        // the user running the test do not reach the program.
        QProcessEnvironment amb;
        for (const char* k : {"PATH", "RETRATITO_SITE", "LANG", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
            if (qEnvironmentVariableIsSet(k))
                amb.insert(QString::fromLatin1(k), qEnvironmentVariable(k));
        amb.insert(QStringLiteral("HOME"), home);
        amb.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        amb.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        amb.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
        amb.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QStringList args{QStringLiteral("--teste-atualizar"), site.base + avisoCaminho};
        // Changes user and group and drops the extra groups, which could otherwise still grant
        // access. The program runs directly when the test is not root.
        const Saida s = root ? rodarPrograma(QStringLiteral("setpriv"),
                                             QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                         QStringLiteral("--clear-groups"), pasta + QStringLiteral("/bin/retratito")}
                                                 + args,
                                             amb)
                             : rodarPrograma(pasta + QStringLiteral("/bin/retratito"), args, amb);
        ::chmod(QFile::encodeName(pasta).constData(), 0755);
        // The notice is still read, so the refusal comes from the folder and not from a missing
        // update.
        QCOMPARE(s.linhas, (QStringList{"este app: versão 1.0.0 podeTrocar=false",
                                        "recusado: o app não está numa pasta em que dá para gravar"}));
        QCOMPARE(s.status, 1);
        // The tarball is absent from the record: the folder is checked before the download begins.
        QCOMPARE(site.pedidos(), QStringList{avisoCaminho});
        QCOMPARE(QDir(home + QStringLiteral("/tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
};

// The tests need an event loop for the network and the child processes but no window system, so a
// QCoreApplication is enough.
QTEST_GUILESS_MAIN(TstAtualizar)
#include "tst_atualizar.moc"
