#include "cloud/Nuvem.h"

#include "cloud/Config.h"
#include "cloud/Http.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTextBoundaryFinder>
#include <coroutine>
#include <cstdio>
#include <deque>
#include <openssl/rand.h>

namespace {
using namespace std::chrono;

// Uploads and deletions of this process, one at a time in the order they asked: each reads the
// counters and writes them back, so two at once would lose one's change.
class Fila {
public:
    struct Entrada {
        Fila& fila;
        bool await_ready() const noexcept
        {
            if (fila.ocupada)
                return false;
            fila.ocupada = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> h) { fila.esperando.push_back(h); }
        void await_resume() const noexcept {}
    };
    // Leaves the queue when it goes out of scope, whatever the way out.
    struct Vez {
        explicit Vez(Fila& f) : fila(f) {}
        Vez(const Vez&) = delete;
        Vez& operator=(const Vez&) = delete;
        ~Vez() { fila.sair(); }
        Fila& fila;
    };

    Entrada entrar() { return Entrada{*this}; }

private:
    void sair()
    {
        if (esperando.empty()) {
            ocupada = false;
            return;
        }
        // The turn passes straight on; the next one resumes from the event loop, not from inside
        // the frame that is ending.
        const std::coroutine_handle<> h = esperando.front();
        esperando.pop_front();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }

    bool ocupada = false;
    std::deque<std::coroutine_handle<>> esperando;
};

Fila& fila()
{
    static Fila f;
    return f;
}

// The first n user-perceived characters, so that an accent or an emoji is never cut in half.
QString primeirosCaracteres(const QString& texto, int n)
{
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, texto);
    int contados = 0;
    while (contados < n && f.toNextBoundary() != -1)
        ++contados;
    return contados < n ? texto : texto.left(f.position());
}
} // namespace

namespace Nuvem {
QString nomeObjeto(bool visitante, const QString& id)
{
    return QStringLiteral("retratito/") + (visitante ? u'v' : u'c') + u'/' + id;
}

QString codificar(const QString& texto)
{
    QString r;
    for (const char32_t c : texto.toUcs4()) {
        const QString s = QString::fromUcs4(&c, 1);
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == U'-' || c == U'.' || c == U'_' || c == U'~') {
            r += s;
            continue;
        }
        for (const char b : s.toUtf8())
            r += u'%' + QString::number(uchar(b), 16).toUpper().rightJustified(2, u'0');
    }
    return r;
}

std::optional<QString> limparLegenda(const std::optional<QString>& legenda)
{
    QString t = legenda.value_or(QString());
    t.remove(u'\r');
    t = primeirosCaracteres(t.trimmed(), maiorLegenda);
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

QByteArray corpoMultipart(const QString& fronteira, const QByteArray& metadados, const QString& tipo,
                          const QByteArray& dados)
{
    const QByteArray b = fronteira.toUtf8();
    QByteArray corpo;
    corpo.reserve(dados.size() + metadados.size() + 200);
    corpo += "--" + b + "\r\nContent-Type: application/json; charset=utf-8\r\n\r\n";
    corpo += metadados;
    corpo += "\r\n--" + b + "\r\nContent-Type: " + tipo.toUtf8() + "\r\n\r\n";
    corpo += dados;
    corpo += "\r\n--" + b + "--";
    return corpo;
}

// A 401 is the service refusing the token before it looks at the request: nothing was read or
// written, so the same request with a renewed token does what the first would have done. Only the
// requests of an upload, its undo and a deletion come here, and each would be harmless to send
// twice even had the first one gone through:
// - the account read and the oldest-print search only read;
// - a commit applies all of its writes or none; the account write sets the counters as they were
//   read, not by increment, and a print document it creates or puts back must not exist yet, so a
//   second application would be refused whole, never counted twice;
// - the image goes under its own new name, and a repeat that fails is taken back by the undo like
//   any failed image;
// - deleting an object that is already gone counts as done.
// A second 401 is the service's last word: the session is over ("sessao", through falha()).
QCoro::Task<Http::Resposta> pedirComo(Credencial& c, QString esquema, QString metodo, QString endereco,
                                      std::optional<QByteArray> corpo, std::optional<QString> tipo,
                                      QMap<QString, QString> extras)
{
    Http::Resposta r = co_await Http::pedir(metodo, endereco, corpo, tipo, extras, esquema + c.token);
    if (r.status != 401)
        co_return r;
    c.token = co_await c.sessao.renovado();
    co_return co_await Http::pedir(metodo, endereco, corpo, tipo, extras, esquema + c.token);
}

QCoro::Task<> apagarArquivo(Credencial& c, QString id, bool visitante)
{
    const Http::Resposta r = co_await pedirComo(c, QStringLiteral("Firebase "), QStringLiteral("DELETE"),
                                                Config::storage() + u'/' + codificar(nomeObjeto(visitante, id)));
    // 404: already gone, which is what was asked.
    if (r.status != 200 && r.status != 204 && r.status != 404)
        throw falha(r.status, r.texto);
}

namespace {
// The new print document's fields; "criado" comes from the database.
QJsonObject camposPrint(const Sessao& sessao, Instante t, const QString& tipo, qint64 bytes, int w, int h,
                        const std::optional<QString>& legenda)
{
    QJsonObject campos{
        {QStringLiteral("dono"), QJsonObject{{QStringLiteral("stringValue"), sessao.uid}}},
        {QStringLiteral("visitante"), QJsonObject{{QStringLiteral("booleanValue"), sessao.visitante}}},
        {QStringLiteral("expira"), sessao.visitante ? data(t + seconds(2592000))
                                                    : QJsonObject{{QStringLiteral("nullValue"), QJsonValue::Null}}},
        {QStringLiteral("tipo"), QJsonObject{{QStringLiteral("stringValue"), tipo}}},
        {QStringLiteral("bytes"), QJsonObject{{QStringLiteral("integerValue"), QString::number(bytes)}}},
        {QStringLiteral("w"), QJsonObject{{QStringLiteral("integerValue"), QString::number(w)}}},
        {QStringLiteral("h"), QJsonObject{{QStringLiteral("integerValue"), QString::number(h)}}},
    };
    if (const std::optional<QString> l = limparLegenda(legenda))
        campos.insert(QStringLiteral("legenda"), QJsonObject{{QStringLiteral("stringValue"), *l}});
    return campos;
}

QByteArray metadados(const QString& nome, const QString& tipo)
{
    const QJsonObject meta{
        {QStringLiteral("name"), nome},
        {QStringLiteral("contentType"), tipo},
        {QStringLiteral("cacheControl"), QStringLiteral("public, max-age=31536000, immutable")},
    };
    return QJsonDocument(meta).toJson(QJsonDocument::Compact);
}

QMap<QString, QString> cabecalhosEnvio()
{
    QMap<QString, QString> m;
    m.insert(QStringLiteral("X-Goog-Upload-Protocol"), QStringLiteral("multipart"));
    return m;
}

QJsonObject comTotal(QJsonObject escrita, qint64 total)
{
    QJsonObject update = escrita.value(QLatin1String("update")).toObject();
    QJsonObject campos = update.value(QLatin1String("fields")).toObject();
    campos.insert(QStringLiteral("total"), QJsonObject{{QStringLiteral("integerValue"), QString::number(total)}});
    update.insert(QStringLiteral("fields"), campos);
    escrita.insert(QStringLiteral("update"), update);
    return escrita;
}
} // namespace

namespace {
// Takes the failed print back out of the database. When the upload had made room by deleting the
// oldest print's document, that document is put back as the search read it and the total stays,
// since the print it counted is back.
QCoro::Task<> desfazer(Credencial& c, QString id, std::optional<Antiga> antiga)
{
    Sessao& sessao = c.sessao;
    c.token = co_await sessao.token();
    const Conta conta = co_await lerConta(c);
    QJsonArray escritas;
    escritas.append(escritaApagar(id));
    QJsonObject daConta = escritaConta(sessao, conta, std::nullopt, id, agora(sessao));
    if (antiga) {
        escritas.append(escritaPrint(antiga->id, antiga->campos, false));
        daConta = comTotal(daConta, conta.total);
    }
    escritas.append(daConta);
    co_await commit(c, escritas);
}
} // namespace

QCoro::Task<Resultado> enviar(Sessao& sessao, QByteArray dados, QString tipo, int w, int h,
                              std::optional<QString> legenda)
{
    if (dados.size() > maiorImagem)
        throw ErroQZ(QStringLiteral("grande-demais"), QStringLiteral("Imagem grande demais (máximo 8 MB)."));
    co_await fila().entrar();
    const Fila::Vez vez(fila());

    const QString token = co_await sessao.token();
    Credencial c{sessao, token};
    const Conta conta = co_await lerConta(c);
    const Instante t = agora(sessao);
    const qint64 limite = sessao.visitante ? enviosPorDiaVisitante : enviosPorDiaConta;
    if (conta.dia && utc(*conta.dia) == utc(t) && conta.hoje >= limite)
        throw ErroQZ(QStringLiteral("limite-dia"), QStringLiteral("Você chegou no limite de envios de hoje. Tente amanhã."));

    // A full account makes room, but the oldest print's object goes only once the new one is stored.
    std::optional<Antiga> antiga;
    if (!sessao.visitante && conta.total >= printsPorConta)
        antiga = co_await maisAntiga(c);
    const std::optional<QString> apagada = antiga ? std::optional<QString>(antiga->id) : std::nullopt;

    const QString id = novoId(22);
    const QJsonObject campos = camposPrint(sessao, t, tipo, dados.size(), w, h, legenda);
    QJsonArray escritas;
    escritas.append(escritaPrint(id, campos, true));
    if (apagada)
        escritas.append(escritaApagar(*apagada));
    escritas.append(escritaConta(sessao, conta, id, apagada, t));
    co_await commit(c, escritas);

    const QString nome = nomeObjeto(sessao.visitante, id);
    const QString fronteira = QStringLiteral("qz") + novoId(16);
    const QByteArray corpo = corpoMultipart(fronteira, metadados(nome, tipo), tipo, dados);
    dados = QByteArray(); // the body holds its own copy

    std::optional<ErroQZ> erro;
    try {
        const Http::Resposta r = co_await pedirComo(
            c, QStringLiteral("Firebase "), QStringLiteral("POST"), Config::storage() + QStringLiteral("?name=") + codificar(nome),
            corpo, QStringLiteral("multipart/related; boundary=") + fronteira, cabecalhosEnvio());
        if (r.status != 200)
            erro = falha(r.status, r.texto);
    } catch (const ErroQZ& e) {
        erro = e;
    }
    if (erro) {
        // The caller hears the upload's own error, whatever the undo meets.
        try {
            co_await desfazer(c, id, antiga);
        } catch (...) {
        }
        throw *erro;
    }
    if (antiga) {
        // Its document is gone already; an object left behind costs space, not data.
        try {
            co_await apagarArquivo(c, antiga->id, antiga->visitante);
        } catch (...) {
        }
    }
    co_return Resultado{id, Config::siteRaiz() + QStringLiteral("/p/") + id, apagada};
}

QCoro::Task<> apagar(Sessao& sessao, QString id, bool visitante)
{
    co_await fila().entrar();
    const Fila::Vez vez(fila());
    const QString token = co_await sessao.token();
    Credencial c{sessao, token};
    co_await apagarArquivo(c, id, visitante);
    const Conta conta = co_await lerConta(c);
    QJsonArray escritas;
    escritas.append(escritaApagar(id));
    escritas.append(escritaConta(sessao, conta, std::nullopt, id, agora(sessao)));
    co_await commit(c, escritas);
}

ErroQZ falha(int status, const QString& texto)
{
    // Read live, not from the snapshot: a process may turn it on for itself.
    if (qgetenv("RETRATITO_DEBUG") == "1") {
        const QByteArray linha = "[nuvem " + QByteArray::number(status) + "] " + texto.toUtf8() + "\n";
        std::fwrite(linha.constData(), 1, size_t(linha.size()), stderr);
        std::fflush(stderr);
    }
    if (status == 401)
        return ErroQZ(QStringLiteral("sessao"), QStringLiteral("Sessão vencida. Entre de novo."));
    if (status == 403)
        return ErroQZ(QStringLiteral("negado"),
                      QStringLiteral("A nuvem recusou (sua conta pode estar bloqueada ou passou de um limite)."));
    return ErroQZ(QStringLiteral("rede"), QStringLiteral("Falha na nuvem (") + QString::number(status)
                                              + QStringLiteral("). ") + primeirosCaracteres(texto, 200));
}

const QString& base62()
{
    static const QString a = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    return a;
}

QString novoId(int n)
{
    QString id;
    if (n <= 0)
        return id;
    id.reserve(n);
    while (id.size() < n) {
        unsigned char bytes[32];
        if (RAND_bytes(bytes, sizeof bytes) != 1)
            continue; // the source failed: draw again
        for (const unsigned char b : bytes) {
            // 248 = 4 x 62: dropping the rest keeps every character equally likely.
            if (b > 247 || id.size() >= n)
                continue;
            id.append(base62().at(b % 62));
        }
    }
    return id;
}
} // namespace Nuvem
