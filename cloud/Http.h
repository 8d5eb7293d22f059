#pragma once
// The one HTTP client of the cloud client, the updater's version check and the cloud self-test.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <optional>

class QNetworkAccessManager;

namespace Http {
struct Resposta {
    int status = 0; // 0 when the answer is not HTTP
    QString texto;  // the body as UTF-8, empty when it is not valid UTF-8
};

// Created on first use on the GUI thread: no cookies kept, no cache, 60 s transfer time-out.
QNetworkAccessManager& sessao();

// The largest body a service reply may have: far above any document or error the services send.
inline constexpr qint64 limiteResposta = 16 << 20;

// The time-out counts only silence, so a peer that sends a byte now and then would hold a request forever:
// a transfer that moves (sends or receives) fewer than `pisoBytes` in a window of `janelaPiso` ms ends as a
// lost connection. The window is the time-out's, so a silent peer still gets its full 60 s. The test-only
// variable RETRATITO_JANELA_REDE (ms) can shorten the window, never lengthen it.
inline constexpr int janelaPiso = 60000;
inline constexpr qint64 pisoBytes = 8 << 10;

// Every status is handed back; fails only with ErroQZ "rede" (bad address, transfer failure, a transfer below
// the floor, or a body longer than `limite` bytes, which is never read past the bound).
QCoro::Task<Resposta> pedir(QString metodo, QString endereco, std::optional<QByteArray> corpo = std::nullopt,
                            std::optional<QString> tipo = std::nullopt, QMap<QString, QString> extras = {},
                            std::optional<QString> autorizacao = std::nullopt, qint64 limite = limiteResposta);
} // namespace Http

namespace Json {
// Any JSON value, top-level fragments included ("42", "\"a\"", "null"); nothing when it does not parse.
std::optional<QJsonValue> ler(const QString& texto);
} // namespace Json
