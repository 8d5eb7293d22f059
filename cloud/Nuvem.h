#pragma once
// Uploads and account documents in the cloud.
#include "cloud/ErroQZ.h"
#include "cloud/Sessao.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QCoro/QCoroTask>
#include <chrono>
#include <optional>

struct Resultado {
    QString id;
    QString link;
    std::optional<QString> apagada; // the oldest print deleted to make room
};

namespace Nuvem {
// Times as the documents store them: microseconds, UTC.
using Instante = std::chrono::sys_time<std::chrono::microseconds>;

struct Conta {
    qint64 total = 0;
    qint64 hoje = 0;
    std::optional<Instante> dia; // absent before the first upload or when unreadable
};

// The oldest print as the search found it; its fields are kept whole so that an undo can put the
// document back as it was.
struct Antiga {
    QString id;
    bool visitante = false;
    QJsonObject campos;
};

// The identity token an operation sends, with the session that gave it. A document or object
// request refused with 401 renews the session once and goes once more with the new token, which
// the operation's later requests then carry.
struct Credencial {
    Sessao& sessao;
    QString token;
};

// Limits of one upload.
inline constexpr qint64 maiorImagem = 8388608;
inline constexpr qint64 enviosPorDiaConta = 100;
inline constexpr qint64 enviosPorDiaVisitante = 20;
inline constexpr qint64 printsPorConta = 200;
inline constexpr int maiorLegenda = 500;

// Uploads one print and gives its share link. Uploads and deletions of one process wait their
// turn in one queue, so none reads the counters another is about to change. Throws ErroQZ.
QCoro::Task<Resultado> enviar(Sessao& sessao, QByteArray dados, QString tipo, int w, int h,
                              std::optional<QString> legenda);
// Deletes one print: its object, its document and one from the account's total. Throws ErroQZ.
QCoro::Task<> apagar(Sessao& sessao, QString id, bool visitante);

// The account's counters; an account without a document reads as zero. Throws ErroQZ.
QCoro::Task<Conta> lerConta(Credencial& c);
// The same in one request with the given token, renewing nothing: for a read outside an upload or
// a deletion, whose renewed session nobody would store.
QCoro::Task<Conta> lerConta(Sessao& sessao, QString token);
// The user's print with the earliest "criado" (undated ones first, ties in the order listed).
QCoro::Task<std::optional<Antiga>> maisAntiga(Credencial& c);
// Applies the writes together or not at all. Throws ErroQZ.
QCoro::Task<> commit(Credencial& c, QJsonArray escritas);
// Deletes a stored object; one that is already gone counts as deleted. Throws ErroQZ.
QCoro::Task<> apagarArquivo(Credencial& c, QString id, bool visitante);

// A document or object request with "Authorization" = esquema + the operation's token, sent once
// more after a renewal when refused with 401. Fails with ErroQZ only as Http::pedir or the renewal do.
QCoro::Task<Http::Resposta> pedirComo(Credencial& c, QString esquema, QString metodo, QString endereco,
                                      std::optional<QByteArray> corpo = std::nullopt,
                                      std::optional<QString> tipo = std::nullopt, QMap<QString, QString> extras = {});

// The account write from the counters as read at `agora`: total +1 with novo, -1 with apagado;
// "hoje" restarts on a new UTC day.
QJsonObject escritaConta(const Sessao& sessao, const Conta& conta, const std::optional<QString>& novo,
                         const std::optional<QString>& apagado, Instante agora);

// The delete write of a print document, and its update write under the precondition that it is new:
// with `criar` the database sets "criado" to its own time, without it the fields go as given.
QJsonObject escritaApagar(const QString& id);
QJsonObject escritaPrint(const QString& id, const QJsonObject& campos, bool criar);

// Field readers: a signed decimal "integerValue" text (0 otherwise) and a "timestampValue".
qint64 inteiro(const QJsonObject& campos, const QString& nome);
std::optional<Instante> quando(const QJsonObject& campos, const QString& nome);
// {"timestampValue": "yyyy-MM-ddTHH:mm:ss.SSSZ"}, milliseconds.
QJsonObject data(Instante t);
// The UTC calendar day of a time: every "same day" of the counters.
std::chrono::sys_days utc(Instante t);
Instante agora(const Sessao& sessao);

// "retratito/v/<id>" for a guest's print, "retratito/c/<id>" otherwise.
QString nomeObjeto(bool visitante, const QString& id);
// Letters, marks, digits and - . _ ~ as they are; every other character as %XX of its UTF-8.
QString codificar(const QString& texto);
// Without carriage returns, trimmed, at most 500 user-perceived characters; nothing when empty.
std::optional<QString> limparLegenda(const std::optional<QString>& legenda);
// The two-part body of an object upload: its metadata, then the image bytes.
QByteArray corpoMultipart(const QString& fronteira, const QByteArray& metadados, const QString& tipo,
                          const QByteArray& dados);

// The error for a document or object reply whose status the caller does not accept. With
// RETRATITO_DEBUG=1 in the live environment the whole reply also goes to standard error.
ErroQZ falha(int status, const QString& texto);

// The 62 characters of identifiers: upper case, lower case, digits.
const QString& base62();
// n characters drawn evenly from base62() with the system's secure random source; "" for n <= 0.
QString novoId(int n);
} // namespace Nuvem
