#include "cloud/Http.h"

#include "cloud/ErroQZ.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace {
// Cookies a service sets are dropped: no request carries state from an earlier one.
class SemCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

struct ApagarDepois {
    void operator()(QNetworkReply* r) const { r->deleteLater(); }
};
} // namespace

namespace Http {
namespace {
// The plain verbs go through their own calls: a custom request does not reach the non-HTTP schemes.
QNetworkReply* enviar(const QNetworkRequest& req, const QString& metodo, const std::optional<QByteArray>& corpo)
{
    QNetworkAccessManager& nam = sessao();
    if (metodo == QLatin1String("GET") && !corpo)
        return nam.get(req);
    if (metodo == QLatin1String("DELETE") && !corpo)
        return nam.deleteResource(req);
    if (metodo == QLatin1String("POST"))
        return nam.post(req, corpo.value_or(QByteArray()));
    return corpo ? nam.sendCustomRequest(req, metodo.toUtf8(), *corpo) : nam.sendCustomRequest(req, metodo.toUtf8());
}

int janela()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("RETRATITO_JANELA_REDE", &ok);
    return ok && n > 0 && n < janelaPiso ? n : janelaPiso;
}
} // namespace

QNetworkAccessManager& sessao()
{
    static QNetworkAccessManager* const nam = [] {
        // The desktop's proxy settings (http_proxy, https_proxy, no_proxy), as a browser would use them.
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        auto* m = new QNetworkAccessManager;
        m->setCookieJar(new SemCookies(m));
        m->setTransferTimeout(60000);
        return m;
    }();
    return *nam;
}

QCoro::Task<Resposta> pedir(QString metodo, QString endereco, std::optional<QByteArray> corpo,
                            std::optional<QString> tipo, QMap<QString, QString> extras,
                            std::optional<QString> autorizacao, qint64 limite)
{
    const QUrl url(endereco, QUrl::StrictMode);
    if (endereco.isEmpty() || !url.isValid())
        throw ErroQZ(QStringLiteral("rede"), QStringLiteral("Endereço inválido."));

    QNetworkRequest req(url);
    req.setTransferTimeout(60000);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Retratito/1.0"));
    if (tipo)
        req.setRawHeader("Content-Type", tipo->toUtf8());
    for (auto it = extras.cbegin(); it != extras.cend(); ++it)
        req.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    // After the extra headers, so it wins over one of the same name.
    if (autorizacao)
        req.setRawHeader("Authorization", autorizacao->toUtf8());

    std::unique_ptr<QNetworkReply, ApagarDepois> reply(enviar(req, metodo, corpo));
    // The body is taken as it arrives and counted, so an endless or huge reply is cut at the bound instead of
    // piling up in memory. The abort is queued: run from these handlers it would end the wait at once.
    QByteArray bytes;
    bool cortado = false;
    QNetworkReply* const rp = reply.get();
    // Qt's network thread otherwise reads on as fast as the peer sends, queueing it all for this thread.
    rp->setReadBufferSize(1 << 20);
    auto parar = [&cortado, rp] {
        if (!cortado)
            QMetaObject::invokeMethod(rp, &QNetworkReply::abort, Qt::QueuedConnection);
        cortado = true;
    };
    // Bytes moved both ways in the floor's current window: an upload counts as much as the reply.
    qint64 movidos = 0;
    qint64 enviados = 0;
    auto receber = [&bytes, &cortado, &movidos, &parar, rp, limite] {
        if (cortado || !rp->isOpen())
            return;
        const QByteArray b = rp->readAll();
        movidos += b.size();
        if (b.size() > limite - bytes.size())
            parar();
        else
            bytes += b;
    };
    // A redirected request counts its body from zero again.
    auto enviando = [&movidos, &enviados](qint64 n, qint64) {
        if (n > enviados)
            movidos += n - enviados;
        enviados = n;
    };
    // A declared length says it early; a compressed body's length is not the length read.
    auto conferirTamanho = [&parar, rp, limite] {
        const QVariant n = rp->header(QNetworkRequest::ContentLengthHeader);
        if (n.isValid() && n.toLongLong() > limite && rp->rawHeader("Content-Encoding").isEmpty())
            parar();
    };
    QTimer piso;
    piso.setInterval(janela());
    QObject::connect(&piso, &QTimer::timeout, &piso, [&movidos, &parar] {
        if (movidos < pisoBytes)
            parar();
        movidos = 0;
    });
    const auto c1 = QObject::connect(rp, &QNetworkReply::metaDataChanged, conferirTamanho);
    const auto c2 = QObject::connect(rp, &QNetworkReply::readyRead, receber);
    const auto c3 = QObject::connect(rp, &QNetworkReply::uploadProgress, enviando);
    piso.start();
    co_await rp;
    piso.stop();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    QObject::disconnect(c3);
    receber();
    if (cortado)
        throw ErroQZ(QStringLiteral("rede"), QStringLiteral("Sem conexão com a nuvem. Confira a internet."));

    // Qt flags 4xx/5xx as errors too: a status means the service answered.
    const QVariant codigo = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!codigo.isValid() && reply->error() != QNetworkReply::NoError)
        throw ErroQZ(QStringLiteral("rede"), QStringLiteral("Sem conexão com a nuvem. Confira a internet."));

    Resposta r;
    r.status = codigo.isValid() ? codigo.toInt() : 0;
    // Stateless: a sequence cut at the end is an error, not a remainder kept for later.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = utf8(bytes);
    if (!utf8.hasError())
        r.texto = std::move(texto);
    co_return r;
}
} // namespace Http

namespace Json {
std::optional<QJsonValue> ler(const QString& texto)
{
    // Wrapped in an array so that a bare number, text, Boolean or null parses too.
    QJsonParseError erro{};
    const QJsonDocument doc = QJsonDocument::fromJson("[" + texto.toUtf8() + "]", &erro);
    if (erro.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}
} // namespace Json
