/*
 * Keeps the program's settings in a key=value text file and the session's refresh token in the
 * system keychain. Reading the settings parses the whole file into a map; both writers start from
 * that read, change the map and write the file out again. The keychain functions are coroutines
 * that start one QtKeychain job each and suspend until it signals finished. They do nothing when
 * the keychain is switched off, and their failures reach the caller as an empty result or not at
 * all.
 */
#include "app/Guarda.h"

#include "cloud/Config.h"
#include "cloud/Sessao.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <qt6keychain/keychain.h>

namespace Guarda {
namespace {
QString arquivo() { return pasta() + QStringLiteral("/config.txt"); }

// Shared by the parser and by gravavel, so a value accepted for writing cannot be split into two
// lines when read back.
bool quebraDeLinha(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Writes through a temporary file that the commit renames over the old one. The folder must exist
// already; if the open fails, nothing is saved and nobody is told.
void gravar(const Mapa& mapa)
{
    QSaveFile f(arquivo());
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(textoDoArquivo(mapa));
    f.commit(); // a failed commit leaves the old file whole
}

const QString chaveItem = QStringLiteral("sessao");

// Every job on the one item, never with QtKeychain's plain-file fallback.
template <typename Job>
Job* trabalho()
{
    auto* job = new Job(servico);
    // The job deletes itself after finishing, so callers never delete it and read its results
    // right after the await.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(chaveItem);
    return job;
}
} // namespace

QString pasta()
{
    static const QString p =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Retratito");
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

Mapa config()
{
    Mapa mapa;
    QFile f(arquivo());
    if (!f.open(QIODevice::ReadOnly))
        return mapa;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return mapa;
    // Stateless makes a character cut off at the end of the data count as an error instead of
    // being held for a next chunk.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texto = utf8(bytes);
    if (utf8.hasError())
        return mapa;
    qsizetype inicio = 0;
    auto linha = [&](QStringView l) {
        // The first '=' splits the line, so "a = b=c" gives the key "a" and the value "b=c".
        const qsizetype igual = l.indexOf(u'=');
        if (igual <= 0)
            return;
        mapa.insert(l.left(igual).trimmed().toString(), l.mid(igual + 1).trimmed().toString());
    };
    // Runs one step past the end to close a last line without a terminator. With "\r\n" the empty
    // piece between the two characters is skipped.
    for (qsizetype i = 0; i <= texto.size(); ++i) {
        if (i == texto.size() || quebraDeLinha(texto[i].unicode())) {
            if (i > inicio)
                linha(QStringView(texto).mid(inicio, i - inicio));
            inicio = i + 1;
        }
    }
    return mapa;
}

bool gravavel(const QString& texto)
{
    for (QChar c : texto) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x80 && u <= 0x9F) || quebraDeLinha(u))
            return false;
    }
    return true;
}

QByteArray textoDoArquivo(const Mapa& mapa)
{
    QString t;
    for (auto it = mapa.cbegin(); it != mapa.cend(); ++it)
        t += it.key() + u'=' + it.value() + u'\n';
    if (mapa.isEmpty())
        t = QStringLiteral("\n");
    return t.toUtf8();
}

// Merges the entries into the stored ones, silently skipping those the file format cannot hold.
// Spaces around a key or value are lost on the next read, which trims both.
void config(const Mapa& entradas)
{
    Mapa mapa = config();
    for (auto it = entradas.cbegin(); it != entradas.cend(); ++it)
        if (gravavel(it.key()) && !it.key().contains(u'=') && !it.key().trimmed().isEmpty()
            && gravavel(it.value()))
            mapa.insert(it.key(), it.value());
    QDir().mkpath(pasta());
    gravar(mapa);
}

void configTirar(const QString& chave)
{
    Mapa mapa = config();
    if (mapa.remove(chave) == 0)
        return;
    gravar(mapa);
}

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
    // The token must be a string, or there is no session; a missing or non-boolean "visitante"
    // merely reads as false.
    if (!o.value(QStringLiteral("refresh")).isString())
        co_return std::nullopt;
    const QJsonValue v = o.value(QStringLiteral("visitante"));
    co_return std::pair{o.value(QStringLiteral("refresh")).toString(), v.isBool() && v.toBool()};
}

QCoro::Task<> salvar(const Sessao& sessao)
{
    if (semChaveiro())
        co_return;
    // The session is read before the first suspension, so the caller's reference is not needed
    // once the task is waiting.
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
