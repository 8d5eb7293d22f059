#include "updater/Atualizador.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QStringDecoder>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent>

#include <openssl/err.h>
#include <openssl/evp.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <climits>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <type_traits>
#include <utility>
#include <unistd.h>

namespace Atualizador {
namespace {
Buscar buscarPedido;
QString raiz;
std::optional<QByteArray> chave;

const QString idCompilado = QStringLiteral("app.retratito.Retratito");

QString versaoCompilada()
{
#ifdef RETRATITO_VERSAO
    const QString v = QStringLiteral(RETRATITO_VERSAO);
    return v.isEmpty() ? QStringLiteral("1.0.0") : v;
#else
    return QStringLiteral("1.0.0");
#endif
}

// A bound, lowered (never raised) by a test's variable.
qint64 limite(const char* variavel, qint64 padrao)
{
    bool ok = false;
    const qint64 n = qEnvironmentVariable(variavel).toLongLong(&ok);
    return ok && n >= 0 && n < padrao ? n : padrao;
}

// The floor's window, shortened (never lengthened) by a test's variable.
int janela()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("RETRATITO_JANELA_REDE", &ok);
    return ok && n > 0 && n < janelaPiso ? n : janelaPiso;
}

const QString baixadoGrande = QStringLiteral("o arquivo baixado é maior que o esperado");
const QString abertoGrande = QStringLiteral("o arquivo baixado fica grande demais ao ser aberto");

// The path comes already encoded, so nothing runs between the failed call and the read of errno.
[[noreturn]] void erroSistema(int codigo, const QByteArray& caminho)
{
    throw std::system_error(codigo, std::generic_category(), caminho.toStdString());
}

QByteArray caminhoC(const QString& s) { return QFile::encodeName(s); }

// Lines "key=value" in UTF-8; a key given twice keeps its last value. Nothing when unreadable.
std::optional<QMap<QString, QString>> lerInfo(const QString& arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A few lines: anything longer is not an info file.
    const QByteArray b = f.read(64 * 1024 + 1);
    if (b.size() > 64 * 1024)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texto = utf8(b);
    if (utf8.hasError())
        return std::nullopt;
    QMap<QString, QString> m;
    for (QString l : texto.split(u'\n')) {
        if (l.endsWith(u'\r'))
            l.chop(1);
        const qsizetype i = l.indexOf(u'=');
        if (i > 0)
            m.insert(l.left(i), l.mid(i + 1));
    }
    return m;
}

QString doInfo(const QString& chaveInfo, const QString& senao)
{
    const QString p = pasta();
    if (p.isEmpty())
        return senao;
    const auto info = lerInfo(p + QStringLiteral("/retratito.info"));
    const QString v = info ? info->value(chaveInfo) : QString();
    return v.isEmpty() ? senao : v;
}

std::optional<qint64> numeroDe(const QString& pedaco)
{
    QByteArray b = pedaco.toLatin1();
    if (b.startsWith('+')) {
        b.remove(0, 1);
        if (b.isEmpty() || b[0] < '0' || b[0] > '9')
            return std::nullopt;
    }
    qint64 n = 0;
    const auto [fim, erro] = std::from_chars(b.constData(), b.constData() + b.size(), n, 10);
    if (erro != std::errc() || fim != b.constData() + b.size())
        return std::nullopt;
    return n;
}

QList<qint64> pedacos(const QString& v)
{
    QList<qint64> r;
    for (const QString& p : v.split(u'.', Qt::SkipEmptyParts))
        r.append(numeroDe(p).value_or(0));
    return r;
}

// The names in a folder, "." and ".." left out; nothing (errno set) when it cannot be opened.
std::optional<QStringList> itensDe(const QByteArray& c)
{
    DIR* d = ::opendir(c.constData());
    if (!d)
        return std::nullopt;
    QStringList nomes;
    while (dirent* e = ::readdir(d)) {
        const QByteArray n(e->d_name);
        if (n != "." && n != "..")
            nomes.append(QFile::decodeName(n));
    }
    ::closedir(d);
    return nomes;
}

// Removes a tree without following links; folders are opened up first so read-only ones go too.
void remover(const QString& caminho)
{
    const QByteArray c = caminhoC(caminho);
    struct stat st {};
    if (::lstat(c.constData(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(c.constData(), 0700);
        if (const auto nomes = itensDe(c))
            for (const QString& n : *nomes)
                remover(caminho + u'/' + n);
        ::rmdir(c.constData());
    } else {
        ::unlink(c.constData());
    }
}

const QString itensProibidos = QStringLiteral("o arquivo baixado tem itens que não podem ser instalados");

// Every item under `dir` (inside the canonical `raizCopia`) is a plain file, a folder or a relative link
// that stays inside; a link that leads nowhere is refused too, as nothing shows where it would lead later.
void conferirItens(const QString& raizCopia, const QString& dir)
{
    const QByteArray c = caminhoC(dir);
    const auto nomes = itensDe(c);
    if (!nomes)
        erroSistema(errno, c);
    for (const QString& n : *nomes) {
        const QString item = dir + u'/' + n;
        const QByteArray ci = caminhoC(item);
        struct stat st {};
        if (::lstat(ci.constData(), &st) != 0)
            erroSistema(errno, ci);
        if (st.st_mode & (S_ISUID | S_ISGID))
            throw Falha(itensProibidos);
        if (S_ISDIR(st.st_mode)) {
            conferirItens(raizCopia, item);
        } else if (S_ISLNK(st.st_mode)) {
            QByteArray b(PATH_MAX, '\0');
            const ssize_t k = ::readlink(ci.constData(), b.data(), size_t(b.size()));
            const QString alvo = k < 0 ? QString() : QFile::decodeName(b.left(k));
            if (alvo.isEmpty() || alvo.startsWith(u'/'))
                throw Falha(itensProibidos);
            // Both as written and as the kernel follows it (a link may lead through another link).
            const QString escrito = QDir::cleanPath(dir + u'/' + alvo);
            const QString seguido = QFileInfo(item).canonicalFilePath();
            auto dentro = [&](const QString& p) { return p == raizCopia || p.startsWith(raizCopia + u'/'); };
            if (!dentro(escrito) || seguido.isEmpty() || !dentro(seguido))
                throw Falha(itensProibidos);
        } else if (!S_ISREG(st.st_mode)) {
            throw Falha(itensProibidos);
        }
    }
}

QString sslErro()
{
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (e == 0)
        return {};
    if (const char* r = ERR_reason_error_string(e))
        return QString::fromUtf8(r);
    char b[256];
    ERR_error_string_n(e, b, sizeof b);
    return QString::fromUtf8(b);
}

void conferirAssinatura(const QByteArray& declaracao, const QByteArray& assinatura)
{
    if (!chave)
        throw Falha(QStringLiteral("este Retratito não é o publicado (assinatura de teste)"));
    ERR_clear_error();
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> k(
        chave->size() == 32 ? EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                  reinterpret_cast<const unsigned char*>(chave->constData()), 32)
                            : nullptr,
        &EVP_PKEY_free);
    if (!k) {
        ERR_clear_error();
        throw Falha(QStringLiteral("não deu para ler a assinatura deste app"));
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    int r = -1;
    if (ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) == 1)
        r = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(assinatura.constData()),
                             size_t(assinatura.size()), reinterpret_cast<const unsigned char*>(declaracao.constData()),
                             size_t(declaracao.size()));
    if (r != 1) {
        const QString porque = sslErro();
        throw Falha(QStringLiteral("a assinatura do arquivo baixado não é a da Bravolim (")
                    + (porque.isEmpty() ? QStringLiteral("inválida") : porque) + u')');
    }
}

// Appends the body to `destino` as it arrives, and stops once it passes `limite` bytes (or declares it will) or
// falls below the floor, as the time-out would stop it; a second manager, so a download never waits behind (or
// holds up) the cloud client's requests.
QCoro::Task<> baixar(QUrl url, QString destino, qint64 limite)
{
    QFile arquivo(destino);
    if (!arquivo.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw std::runtime_error((destino + QStringLiteral(": ") + arquivo.errorString()).toStdString());
    struct ApagarDepois {
        void operator()(QObject* o) const { o->deleteLater(); }
    };
    std::unique_ptr<QNetworkAccessManager, ApagarDepois> nam(new QNetworkAccessManager);
    QNetworkRequest req(url);
    // Qt sets no time-out: a stalled download would otherwise hold the update forever.
    req.setTransferTimeout(60000);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QNetworkReply* reply = nam->get(req);
    // Qt's network thread otherwise reads on as fast as the peer sends, queueing it all for this thread.
    reply->setReadBufferSize(1 << 20);
    QString erroEscrita;
    qint64 gravados = 0;
    bool demais = false;
    bool lento = false;
    qint64 movidos = 0; // in the floor's current window
    // Queued: an abort run from these handlers would end the wait while they still run.
    auto parar = [&] {
        if (erroEscrita.isEmpty() && !demais && !lento)
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    auto gravar = [&] {
        if (!erroEscrita.isEmpty() || demais || !reply->isOpen())
            return;
        const QByteArray b = reply->readAll();
        movidos += b.size();
        if (b.size() > limite - gravados) {
            parar();
            demais = true;
        } else if (arquivo.write(b) != b.size()) {
            parar();
            erroEscrita = destino + QStringLiteral(": ") + arquivo.errorString();
        }
        gravados += b.size();
    };
    // A compressed body's declared length is not the length written.
    auto conferirTamanho = [&] {
        const QVariant n = reply->header(QNetworkRequest::ContentLengthHeader);
        if (n.isValid() && n.toLongLong() > limite && reply->rawHeader("Content-Encoding").isEmpty()) {
            parar();
            demais = true;
        }
    };
    // Below the floor the download ends as at the time-out, and says the same.
    QTimer piso;
    piso.setInterval(janela());
    QObject::connect(&piso, &QTimer::timeout, &piso, [&] {
        if (movidos < pisoBytes) {
            parar();
            lento = true;
        }
        movidos = 0;
    });
    const auto c1 = QObject::connect(reply, &QNetworkReply::metaDataChanged, conferirTamanho);
    const auto c2 = QObject::connect(reply, &QNetworkReply::readyRead, gravar);
    piso.start();
    co_await reply;
    piso.stop();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    gravar();
    if (erroEscrita.isEmpty() && !arquivo.flush())
        erroEscrita = destino + QStringLiteral(": ") + arquivo.errorString();
    arquivo.close();
    if (!erroEscrita.isEmpty())
        throw std::runtime_error(erroEscrita.toStdString());

    const QVariant codigo = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = codigo.isValid() ? codigo.toInt() : 0;
    if (demais && status == 200)
        throw Falha(baixadoGrande);
    // The floor and the time-out end the transfer by aborting it, and Qt's words for an abort ("Operação
    // cancelada") read as if the user had cancelled. No one else aborts this reply.
    const bool abortado = reply->error() == QNetworkReply::OperationCanceledError
                          || reply->error() == QNetworkReply::TimeoutError;
    if (lento || (abortado && !demais))
        throw Falha(QStringLiteral("o download parou de avançar"));
    // Qt flags 4xx/5xx as errors too: a status other than 200 is the site's answer, not a transfer failure.
    if (reply->error() != QNetworkReply::NoError && (status == 0 || status == 200))
        throw std::runtime_error(reply->errorString().toStdString());
    if (status != 200)
        throw Falha(QStringLiteral("o site não entregou o arquivo"));
}

void iniciar(QProcess& p, const QString& ferramenta, const QStringList& argumentos, QIODevice::OpenMode modo)
{
    QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
    amb.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(amb);
    p.start(ferramenta, argumentos, modo);
    if (!p.waitForStarted(-1))
        throw std::runtime_error((ferramenta + QStringLiteral(": ") + p.errorString()).toStdString());
}

// A tool that ended badly, as rodar() reports it.
void conferirFim(QProcess& p, const QString& ferramenta)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString saida = utf8(p.readAllStandardError());
    if (utf8.hasError())
        saida.clear();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw Falha(QFileInfo(ferramenta).fileName() + QStringLiteral(" falhou: ") + saida.trimmed());
}

// Folders one installation made; removed on every way out, the staging folder first.
struct Pastas {
    QString trabalho;
    QString troca;
};

// A blocking step's outcome, carried back from the thread pool whole (QtConcurrent would wrap any exception
// that is not a QException).
template <typename T> struct Resultado {
    std::optional<T> valor;
    std::exception_ptr erro;
    T pegar()
    {
        if (erro)
            std::rethrow_exception(erro);
        return std::move(*valor);
    }
};
template <> struct Resultado<void> {
    std::exception_ptr erro;
    void pegar()
    {
        if (erro)
            std::rethrow_exception(erro);
    }
};

// Runs a blocking step on the thread pool. Not a coroutine itself, and its future is awaited from a named
// variable: GCC 12 destroys some temporaries of a co_await expression twice.
template <typename F> auto fora(F f)
{
    using T = decltype(f());
    return QtConcurrent::run([f = std::move(f)]() {
        Resultado<T> r;
        try {
            if constexpr (std::is_void_v<T>)
                f();
            else
                r.valor = f();
        } catch (...) {
            r.erro = std::current_exception();
        }
        return r;
    });
}

QCoro::Task<> etapas(Info info, std::function<void(const QString&)> passo, std::function<QCoro::Task<>()> antesDeTrocar,
                     Pastas& pastas)
{
    if (!podeTrocar())
        throw Falha(QStringLiteral("o app não está numa pasta em que dá para gravar"));
    const QUrl url(info.url, QUrl::StrictMode);
    const QString esperada = info.sha256.value_or(QString()).toLower();
    if (info.url.isEmpty() || !url.isValid() || !info.sha256 || esperada.size() != 64)
        throw Falha(QStringLiteral("o aviso de versão veio sem o endereço ou sem a soma do arquivo"));
    if (!info.assinatura || info.assinatura->size() != 64)
        throw Falha(QStringLiteral("o aviso de versão veio sem a assinatura do arquivo"));
    const bool doSite =
        !raiz.isEmpty() && url.scheme() == QLatin1String("https") && url.host() == QUrl(raiz).host();
    const bool local = url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1");
    if (!doSite && !local)
        throw Falha(QStringLiteral("o endereço do arquivo não é do site da Bravolim"));

    const QString p = pasta();
    const QString id = idApp();
    const QString trabalho = QDir::tempPath() + QStringLiteral("/Retratito-atualiza-")
                             + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray ct = caminhoC(trabalho);
    if (::mkdir(ct.constData(), 0700) != 0)
        erroSistema(errno, ct);
    pastas.trabalho = trabalho;

    if (passo)
        passo(QStringLiteral("baixando"));
    const QString arquivo = trabalho + QStringLiteral("/Retratito.tar.gz");
    qint64 limiteDownload = limite("RETRATITO_LIMITE_BAIXAR", limiteBaixar);
    if (info.tamanho)
        limiteDownload = qMin(limiteDownload, *info.tamanho);
    co_await baixar(url, arquivo, limiteDownload);
    auto somando = fora([arquivo] { return somaDe(arquivo); });
    const QString soma = (co_await somando).pegar();
    if (soma != esperada)
        throw Falha(QStringLiteral("o arquivo baixado não confere com a soma anunciada"));
    // The signed statement: what is installed, for which program and machine, and the bytes themselves.
    const QByteArray declaracao = (QStringLiteral("retratito-atualizacao-v1\nid=") + id + QStringLiteral("\narq=")
                                   + QSysInfo::buildCpuArchitecture() + QStringLiteral("\nversao=") + info.versao
                                   + QStringLiteral("\nsha256=") + soma + u'\n')
                                      .toUtf8();
    conferirAssinatura(declaracao, *info.assinatura);

    if (passo)
        passo(QStringLiteral("abrindo"));
    // Beside the application folder, so the swap stays on one file system.
    QByteArray modelo = caminhoC(QFileInfo(p).path() + QStringLiteral("/.Retratito-troca-XXXXXX"));
    if (!::mkdtemp(modelo.data()))
        erroSistema(errno, modelo);
    const QString troca = QFile::decodeName(modelo);
    pastas.troca = troca;
    const qint64 limiteAbrir = limite("RETRATITO_LIMITE_ABRIR", limiteAberto);
    auto abrindo = fora([arquivo, troca, limiteAbrir] { desempacotar(arquivo, troca, limiteAbrir); });
    (co_await abrindo).pegar();
    const QString nova = troca + QStringLiteral("/Retratito");
    struct stat st {};
    if (::lstat(caminhoC(nova).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Falha(QStringLiteral("o arquivo baixado não tem o Retratito dentro"));

    if (passo)
        passo(QStringLiteral("conferindo"));
    const QString anunciada = info.versao;
    auto conferindo = fora([nova, anunciada] { conferir(nova, anunciada); });
    (co_await conferindo).pegar();

    if (passo)
        passo(QStringLiteral("trocando"));
    if (antesDeTrocar)
        co_await antesDeTrocar();
    const QByteArray de = caminhoC(nova), para = caminhoC(p);
    if (::renameat2(AT_FDCWD, de.constData(), AT_FDCWD, para.constData(), RENAME_EXCHANGE) == 0)
        co_return;
    if (errno != EINVAL && errno != ENOSYS)
        erroSistema(errno, para);
    // No atomic exchange on this file system: move the old copy aside, then the new one in.
    const QByteArray antiga = caminhoC(troca + QStringLiteral("/Retratito-antigo"));
    if (::rename(para.constData(), antiga.constData()) != 0)
        erroSistema(errno, para);
    if (::rename(de.constData(), para.constData()) != 0) {
        const int e = errno;
        ::rename(antiga.constData(), para.constData());
        erroSistema(e, para);
    }
}
} // namespace

void configurar(Buscar buscar, QString siteRaiz)
{
    buscarPedido = std::move(buscar);
    raiz = std::move(siteRaiz);
    // Fixed now, before any swap moves the executable's path.
    (void)pasta();
}

void usarChave(std::optional<QByteArray> chavePublica) { chave = std::move(chavePublica); }

QString pasta()
{
    static const QString p = [] {
        std::error_code e;
        const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", e);
        if (e)
            return QString();
        const std::filesystem::path bin = exe.parent_path();
        if (bin.filename() != "bin")
            return QString();
        return QFile::decodeName(QByteArray::fromStdString(bin.parent_path().string()));
    }();
    return p;
}

QString versao() { return doInfo(QStringLiteral("versao"), versaoCompilada()); }

QString idApp() { return doInfo(QStringLiteral("id"), idCompilado); }

bool podeTrocar()
{
    const QString p = pasta();
    if (p.isEmpty() || !QFileInfo(p + QStringLiteral("/retratito.info")).isFile())
        return false;
    const QByteArray c = caminhoC(p);
    struct statvfs fs {};
    if (::statvfs(c.constData(), &fs) != 0 || (fs.f_flag & ST_RDONLY))
        return false;
    if (p.startsWith(QLatin1String("/media/")) || p.startsWith(QLatin1String("/run/media/")))
        return false;
    const QByteArray pai = caminhoC(QFileInfo(p).path());
    if (::access(c.constData(), W_OK) != 0 || ::access(pai.constData(), W_OK) != 0)
        return false;
    struct stat a {}, b {};
    return ::stat(c.constData(), &a) == 0 && ::stat(pai.constData(), &b) == 0 && a.st_dev == b.st_dev;
}

QCoro::Task<std::optional<Info>> verificar(QString endereco)
{
    if (!buscarPedido)
        co_return std::nullopt;
    Resposta r;
    try {
        r = co_await buscarPedido(endereco, limiteAviso);
    } catch (...) {
        co_return std::nullopt;
    }
    if (r.status != 200)
        co_return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(r.texto.toUtf8());
    const QJsonObject o = doc.isObject() ? doc.object() : QJsonObject();
    if (!o.value(QLatin1String("versao")).isString())
        co_return std::nullopt;
    Info i;
    i.versao = o.value(QLatin1String("versao")).toString();
    i.url = o.value(QLatin1String("url")).toString();
    if (o.value(QLatin1String("sha256")).isString())
        i.sha256 = o.value(QLatin1String("sha256")).toString();
    if (o.value(QLatin1String("assinatura")).isString()) {
        const QString t = o.value(QLatin1String("assinatura")).toString();
        auto d = QByteArray::fromBase64Encoding(t.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (d && t == QString::fromLatin1(t.toLatin1()))
            i.assinatura = *d;
    }
    // Whole numbers only, and none past what a double holds exactly.
    const QJsonValue t = o.value(QLatin1String("tamanho"));
    if (t.isDouble() && t.toDouble() >= 0 && t.toDouble() <= 9007199254740992.0
        && t.toDouble() == double(qint64(t.toDouble())))
        i.tamanho = qint64(t.toDouble());
    co_return i;
}

bool maior(const QString& a, const QString& b)
{
    const QList<qint64> x = pedacos(a), y = pedacos(b);
    for (qsizetype i = 0; i < qMax(x.size(), y.size()); ++i) {
        const qint64 m = i < x.size() ? x[i] : 0, n = i < y.size() ? y[i] : 0;
        if (m != n)
            return m > n;
    }
    return false;
}

QCoro::Task<> baixarETrocar(Info info, std::function<void(const QString&)> passo,
                            std::function<QCoro::Task<>()> antesDeTrocar)
{
    Pastas pastas;
    std::exception_ptr erro;
    try {
        co_await etapas(std::move(info), std::move(passo), std::move(antesDeTrocar), pastas);
    } catch (...) {
        erro = std::current_exception();
    }
    // After a swap the staging folder holds the old copy.
    auto limpando = fora([pastas] {
        if (!pastas.troca.isEmpty())
            remover(pastas.troca);
        if (!pastas.trabalho.isEmpty())
            remover(pastas.trabalho);
    });
    co_await limpando;
    if (erro)
        std::rethrow_exception(erro);
}

void reabrirQuandoFechar()
{
    const QString p = pasta();
    const QString exe = p.isEmpty() ? QCoreApplication::applicationFilePath() : p + QStringLiteral("/bin/retratito");
    // The path travels as $0, never inside the script text.
    const QString script = QStringLiteral("while /bin/kill -0 ") + QString::number(::getpid())
                           + QStringLiteral(" 2>/dev/null; do /bin/sleep 0.2; done; exec \"$0\"");
    QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, exe});
}

QString somaDe(const QString& arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error((arquivo + QStringLiteral(": ") + f.errorString()).toStdString());
    QCryptographicHash h(QCryptographicHash::Sha256);
    QByteArray bloco(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(bloco.data(), bloco.size());
        if (n < 0)
            throw std::runtime_error((arquivo + QStringLiteral(": ") + f.errorString()).toStdString());
        if (n == 0)
            break;
        h.addData(QByteArrayView(bloco.constData(), n));
    }
    return QString::fromLatin1(h.result().toHex());
}

void rodar(const QString& ferramenta, const QStringList& argumentos)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setInputChannelMode(QProcess::ForwardedInputChannel);
    iniciar(p, ferramenta, argumentos, QIODevice::ReadOnly);
    p.waitForFinished(-1);
    conferirFim(p, ferramenta);
}

void desempacotar(const QString& arquivo, const QString& destino, qint64 limite)
{
    const QString tar = QStringLiteral("/bin/tar"), gzip = QStringLiteral("/bin/gzip");
    // First the listing, nothing written yet: the sizes as tar itself reads them, so a sparse member counts
    // its full length (it would be written out whole where holes are not kept), and each item its 512-byte
    // header, so a flood of empty items is bounded too.
    {
        QProcess lista;
        iniciar(lista, tar, {QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("-z"), QStringLiteral("-f"),
                             arquivo, QStringLiteral("--numeric-owner")},
                QIODevice::ReadOnly);
        qint64 total = 0;
        auto somar = [&] {
            while (lista.canReadLine()) {
                // "mode uid/gid size date time name": devices show "major,minor" and are refused.
                const QList<QByteArray> campos = lista.readLine().simplified().split(' ');
                bool ok = false;
                const qint64 n = campos.value(2).toLongLong(&ok);
                if (!ok || n < 0)
                    throw Falha(itensProibidos);
                if (n > limite - total - 512)
                    throw Falha(abertoGrande);
                total += 512 + n;
            }
        };
        try {
            while (lista.waitForReadyRead(-1))
                somar();
            lista.waitForFinished(-1);
            somar();
        } catch (...) {
            lista.kill();
            lista.waitForFinished(-1);
            throw;
        }
        conferirFim(lista, tar);
    }
    // Then the unpacking, fed through here and cut at the bound: what tar writes is never more than the bytes
    // it is given.
    QProcess gz, x;
    iniciar(gz, gzip, {QStringLiteral("-d"), QStringLiteral("-c"), QStringLiteral("--"), arquivo}, QIODevice::ReadOnly);
    x.setStandardOutputFile(QProcess::nullDevice());
    // As root GNU tar would otherwise restore the archive's owners and permission bits.
    iniciar(x, tar, {QStringLiteral("-x"), QStringLiteral("-f"), QStringLiteral("-"), QStringLiteral("-C"), destino,
                     QStringLiteral("--no-same-owner"), QStringLiteral("--no-same-permissions")},
            QIODevice::ReadWrite);
    qint64 total = 0;
    for (;;) {
        if (gz.bytesAvailable() == 0 && !gz.waitForReadyRead(-1) && gz.bytesAvailable() == 0)
            break;
        const QByteArray b = gz.read(1 << 20);
        if (b.size() > limite - total) {
            gz.kill();
            x.kill();
            gz.waitForFinished(-1);
            x.waitForFinished(-1);
            throw Falha(abertoGrande);
        }
        total += b.size();
        x.write(b);
        while (x.bytesToWrite() > 0 && x.waitForBytesWritten(-1)) {
        }
        if (x.state() == QProcess::NotRunning)
            break;
    }
    x.closeWriteChannel();
    x.waitForFinished(-1);
    // What follows the archive's end is not read, as tar -z would leave it too.
    const bool cortado = gz.state() != QProcess::NotRunning;
    if (cortado)
        gz.kill();
    gz.waitForFinished(-1);
    conferirFim(x, tar);
    if (!cortado)
        conferirFim(gz, gzip);
}

void conferir(const QString& copia, const QString& anunciada)
{
    const QString raizCopia = QFileInfo(copia).canonicalFilePath();
    if (raizCopia.isEmpty())
        erroSistema(ENOENT, caminhoC(copia));
    conferirItens(raizCopia, raizCopia);

    const QString exe = raizCopia + QStringLiteral("/bin/retratito");
    struct stat st {};
    QByteArray magica;
    if (::lstat(caminhoC(exe).constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR)) {
        QFile f(exe);
        if (f.open(QIODevice::ReadOnly))
            magica = f.read(4);
    }
    if (magica != QByteArray("\x7f" "ELF"))
        throw Falha(QStringLiteral("o arquivo baixado não é um app"));

    const auto info = lerInfo(raizCopia + QStringLiteral("/retratito.info"));
    const QString v = info ? info->value(QStringLiteral("versao")) : QString();
    if (!info || info->value(QStringLiteral("id")) != idApp() || !info->contains(QStringLiteral("versao"))
        || v != anunciada || !maior(v, versao()))
        throw Falha(QStringLiteral("a versão do arquivo baixado não é a anunciada"));
}
} // namespace Atualizador
