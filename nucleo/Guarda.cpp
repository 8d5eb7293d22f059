#include "nucleo/Guarda.h"

#include "cloud/Config.h"
#include "cloud/Sessao.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <qt6keychain/keychain.h>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Guarda {
namespace {
QString arquivo() { return pasta() + QStringLiteral("/config.txt"); }

bool quebraDeLinha(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The file as read: its entries, the lines that are not valid UTF-8 (kept byte for byte so a
// stray byte never costs the user the rest of the file) and whether it could be read at all.
struct Conteudo {
    Mapa mapa;
    QList<QByteArray> ilegiveis;
    bool legivel = true;
};

// Where a line ends in raw bytes: LF, VT, FF, CR, and NEL, LS, PS in their UTF-8 forms.
qsizetype fimDeLinha(const QByteArray& b, qsizetype i)
{
    const auto c = static_cast<unsigned char>(b[i]);
    if (c == '\n' || c == '\r' || c == 0x0B || c == 0x0C)
        return 1;
    if (c == 0xC2 && i + 1 < b.size() && static_cast<unsigned char>(b[i + 1]) == 0x85)
        return 2;
    if (c == 0xE2 && i + 2 < b.size() && static_cast<unsigned char>(b[i + 1]) == 0x80
        && (static_cast<unsigned char>(b[i + 2]) == 0xA8 || static_cast<unsigned char>(b[i + 2]) == 0xA9))
        return 3;
    return 0;
}

} // namespace

std::optional<QByteArray> lerArquivo(const QString& caminho, qint64 limite)
{
    const QByteArray nome = QFile::encodeName(caminho);
    // Looked at before opening: opening a FIFO or a device can itself act on whoever is at the other end.
    struct stat st {};
    if (::stat(nome.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limite)
        return std::nullopt;
    // Without O_NONBLOCK a FIFO put there since would hold the open until a writer came.
    const int fd = ::open(nome.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const auto fechar = qScopeGuard([fd] { ::close(fd); });
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // One byte past the bound tells a file that grew beyond it since.
    QByteArray bytes(qsizetype(std::min<qint64>(st.st_size, limite) + 1), Qt::Uninitialized);
    qsizetype lidos = 0;
    for (;;) {
        if (lidos == bytes.size()) {
            if (lidos > limite)
                return std::nullopt;
            bytes.resize(qsizetype(std::min<qint64>(qint64(bytes.size()) * 2, limite + 1)));
        }
        const ssize_t n = ::read(fd, bytes.data() + lidos, size_t(bytes.size() - lidos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        lidos += n;
    }
    bytes.truncate(lidos);
    return bytes;
}

namespace {
Conteudo ler()
{
    Conteudo c;
    const QString caminho = arquivo();
    if (!QFileInfo::exists(caminho)) {
        // Only a missing file reads as empty; one we cannot read must not be replaced.
        c.legivel = !QFileInfo(caminho).isSymLink();
        return c;
    }
    const std::optional<QByteArray> lido = lerArquivo(caminho);
    if (!lido) {
        c.legivel = false;
        return c;
    }
    const QByteArray& bytes = *lido;
    auto linha = [&](const QByteArray& bruta) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString l = utf8(bruta);
        if (utf8.hasError()) {
            c.ilegiveis.append(bruta);
            return;
        }
        const qsizetype igual = l.indexOf(u'=');
        if (igual <= 0)
            return;
        c.mapa.insert(l.left(igual).trimmed(), l.mid(igual + 1).trimmed());
    };
    qsizetype inicio = 0;
    for (qsizetype i = 0; i <= bytes.size();) {
        const qsizetype fim = i == bytes.size() ? 1 : fimDeLinha(bytes, i);
        if (fim == 0) {
            ++i;
            continue;
        }
        if (i > inicio)
            linha(bytes.mid(inicio, i - inicio));
        i += fim;
        inicio = i;
    }
    return c;
}

// A permission refusal stands for the folder, for the file itself or for both. The user has to fix
// the one that refuses, so ask each by trying.
Falha quemRecusa(const QString& caminho)
{
    const QFileInfo info(caminho);
    QTemporaryFile sonda(info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const bool pastaAceita = sonda.open();
    QFile atual(caminho);
    const bool arquivoAceita = !atual.exists() || atual.open(QIODevice::WriteOnly | QIODevice::Append);
    if (pastaAceita)
        return arquivoAceita ? Falha::semPermissao : Falha::arquivoSemPermissao;
    return arquivoAceita ? Falha::semPermissao : Falha::ambosSemPermissao;
}

Gravacao gravar(const Conteudo& c)
{
    // A folder or a device where the file goes is never replaced (QSaveFile would, for root).
    const QFileInfo info(arquivo());
    if (info.exists() && !info.isFile())
        return Falha::ocupado;
    if (!c.legivel)
        return Falha::ilegivel;
    // A file we may not write is not replaced, though the folder would allow it. QSaveFile checks
    // that too, but through access(), which answers with the real user's rights, not the effective
    // ones: the file itself gives every user the answer the write would get.
    if (info.exists()) {
        QFile atual(arquivo());
        errno = 0;
        if (!atual.open(QIODevice::WriteOnly | QIODevice::Append))
            return falhaAoGravar(arquivo(), errno);
    }
    // QSaveFile reports only that a step failed; errno, read right after it, says why.
    QSaveFile f(arquivo());
    errno = 0;
    if (!f.open(QIODevice::WriteOnly))
        return falhaAoGravar(arquivo(), errno);
    const QByteArray texto = textoDoArquivo(c.mapa, c.ilegiveis);
    errno = 0;
    if (f.write(texto) != texto.size()) {
        const int erro = errno;
        f.cancelWriting();
        return falhaDeErrno(erro);
    }
    errno = 0;
    if (!f.commit()) // a failed commit leaves the old file whole
        return falhaDeErrno(errno);
    return std::nullopt;
}

const QString chaveItem = QStringLiteral("sessao");
int emCurso_ = 0;

// Every job on the one item, never with QtKeychain's plain-file fallback.
template <typename Job>
Job* trabalho()
{
    auto* job = new Job(servico);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(chaveItem);
    ++emCurso_;
    QObject::connect(job, &QKeychain::Job::finished, [] { --emCurso_; });
    return job;
}
} // namespace

Falha falhaDeErrno(int erro)
{
    switch (erro) {
    case EACCES:
    case EPERM:
        return Falha::semPermissao;
    case EROFS:
        return Falha::soLeitura;
    case ENOSPC:
    case EDQUOT:
        return Falha::cheio;
    case ENOTDIR:
    case EISDIR:
    case EEXIST:
    case ELOOP:
        return Falha::ocupado;
    default:
        return Falha::outra;
    }
}

Falha falhaAoGravar(const QString& caminho, int erro)
{
    const Falha falha = falhaDeErrno(erro);
    return falha == Falha::semPermissao ? quemRecusa(caminho) : falha;
}

QString motivo(Falha f)
{
    switch (f) {
    case Falha::semPermissao:
        return QStringLiteral("a pasta não deixa gravar");
    case Falha::arquivoSemPermissao:
        return QStringLiteral("o arquivo não deixa gravar");
    case Falha::ambosSemPermissao:
        return QStringLiteral("a pasta e o arquivo não deixam gravar");
    case Falha::soLeitura:
        return QStringLiteral("o disco só deixa ler");
    case Falha::cheio:
        return QStringLiteral("o disco está cheio");
    case Falha::ocupado:
        return QStringLiteral("o lugar do arquivo está ocupado por outra coisa");
    case Falha::ilegivel:
        return QStringLiteral("o arquivo atual não dá para ler");
    case Falha::outra:
        break;
    }
    return QStringLiteral("o sistema recusou a gravação");
}

QString mensagem(Falha f)
{
    return QStringLiteral("Não deu para gravar as configurações: ") + motivo(f) + u'.';
}

QString pasta()
{
    static const QString p =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Retratito");
    return p;
}

QString existente(const QString& caminho)
{
    QString p = QDir::cleanPath(caminho);
    // A dangling link is not there for the user either.
    while (!QFileInfo::exists(p) && !QDir(p).isRoot() && !p.isEmpty() && p != QLatin1String("."))
        p = QFileInfo(p).path();
    return p;
}

QString pastaPrints()
{
    QString fotos = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (fotos.isEmpty())
        fotos = QDir::homePath() + QStringLiteral("/Pictures");
    const QString p = fotos + QStringLiteral("/Retratito");
    QDir().mkpath(p);
    return p;
}

Mapa config() { return ler().mapa; }

bool gravavel(const QString& texto)
{
    for (QChar c : texto) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x80 && u <= 0x9F) || quebraDeLinha(u))
            return false;
    }
    return true;
}

QByteArray textoDoArquivo(const Mapa& mapa, const QList<QByteArray>& ilegiveis)
{
    QString t;
    for (auto it = mapa.cbegin(); it != mapa.cend(); ++it)
        t += it.key() + u'=' + it.value() + u'\n';
    QByteArray bytes = t.toUtf8();
    for (const QByteArray& l : ilegiveis)
        bytes += l + '\n';
    return bytes.isEmpty() ? QByteArray("\n") : bytes;
}

Gravacao config(const Mapa& entradas)
{
    Conteudo c = ler();
    Mapa& mapa = c.mapa;
    for (auto it = entradas.cbegin(); it != entradas.cend(); ++it)
        if (gravavel(it.key()) && !it.key().contains(u'=') && !it.key().trimmed().isEmpty()
            && gravavel(it.value()))
            mapa.insert(it.key(), it.value());
    errno = 0;
    if (!QDir().mkpath(pasta())) {
        const int erro = errno; // before the look below sets its own
        return QFileInfo(pasta()).isFile() ? Falha::ocupado : falhaDeErrno(erro);
    }
    return gravar(c);
}

Gravacao configTirar(const QString& chave)
{
    Conteudo c = ler();
    if (!c.legivel)
        return Falha::ilegivel; // the key may well be there
    if (c.mapa.remove(chave) == 0)
        return std::nullopt;
    return gravar(c);
}

int trabalhosEmCurso() { return emCurso_; }

bool semChaveiro()
{
    if (Config::emu())
        return true;
    return qEnvironmentVariable("RETRATITO_SEM_CHAVEIRO") == QLatin1String("1");
}

QCoro::Task<std::optional<std::pair<QString, bool>>> lerRefresh()
{
    if (semChaveiro())
        co_return std::nullopt;
    auto* job = trabalho<QKeychain::ReadPasswordJob>();
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError)
        co_return std::nullopt;
    QJsonParseError erro{};
    const QJsonDocument doc = QJsonDocument::fromJson(job->binaryData(), &erro);
    if (erro.error != QJsonParseError::NoError || !doc.isObject())
        co_return std::nullopt;
    const QJsonObject o = doc.object();
    if (!o.value(QStringLiteral("refresh")).isString())
        co_return std::nullopt;
    const QJsonValue v = o.value(QStringLiteral("visitante"));
    co_return std::pair{o.value(QStringLiteral("refresh")).toString(), v.isBool() && v.toBool()};
}

QCoro::Task<> salvar(const Sessao& sessao)
{
    if (semChaveiro())
        co_return;
    QJsonObject o{{QStringLiteral("refresh"), sessao.refreshToken},
                  {QStringLiteral("visitante"), sessao.visitante}};
    auto* job = trabalho<QKeychain::WritePasswordJob>();
    job->setBinaryData(QJsonDocument(o).toJson(QJsonDocument::Compact));
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

QCoro::Task<> apagarSessao()
{
    if (semChaveiro())
        co_return;
    auto* job = trabalho<QKeychain::DeletePasswordJob>();
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}
} // namespace Guarda
