#pragma once
// Storage: the settings file, the prints folder and the stored session in the Secret Service.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>
#include <utility>

class Sessao;

namespace Guarda {
using Mapa = QMap<QString, QString>;

// Why config.txt was not written, as far as the system tells.
enum class Falha {
    semPermissao,        // the folder (or a folder above it) refuses new files
    arquivoSemPermissao, // the folder takes files but config.txt itself is read-only
    ambosSemPermissao,   // both the folder and config.txt refuse
    soLeitura,    // the disk is mounted read-only
    cheio,        // no space or quota left
    ocupado,      // something that is not our file or folder sits where one of them goes
    ilegivel,     // the current file cannot be read, so it is not replaced
    outra,
};
// A few lower-case words for the reason, to follow "Não deu para gravar as configurações: ".
QString motivo(Falha f);
// The whole sentence the program shows for a write the user asked for.
QString mensagem(Falha f);
// The reason an errno gives.
Falha falhaDeErrno(int erro);
// Why a file could not be written, from the errno of the failed step; a permission refusal says
// which refuses: the file's folder, the file itself or both.
Falha falhaAoGravar(const QString& caminho, int erro);
// What a write answers: nothing when the file now holds the entries.
using Gravacao = std::optional<Falha>;

// $XDG_CONFIG_HOME/Retratito (not created here).
QString pasta();
// The path a failure under `caminho` shows the user: the nearest one at or above it that exists. A folder
// that could not be made is not there to look at; the one that refused it is.
QString existente(const QString& caminho);
// The pictures folder + "/Retratito"; created at every use, failure ignored.
QString pastaPrints();

// The largest config.txt that is read: a real one holds a few KB.
inline constexpr qint64 limiteConfig = 1 << 20;

// The bytes of a regular file (or a link to one) of at most `limite` bytes; nothing for anything else,
// and a FIFO is never waited on.
std::optional<QByteArray> lerArquivo(const QString& caminho, qint64 limite = limiteConfig);

// config.txt as key -> value; a missing or unreadable file reads as empty, and so does anything
// but a regular file (or a link to one) of at most limiteConfig bytes; a line that is not valid
// UTF-8 is skipped.
Mapa config();
// Merges the entries and rewrites the file atomically. An entry whose key or value
// holds a line break or another control character is dropped (the stored value stays).
// Lines that are not valid UTF-8 are written back byte for byte after the entries; a file
// that exists but cannot be read is never rewritten. Callers that write on their own account
// ignore the answer; a write the user asked for must tell a failure. What reads as empty for not
// being a regular file within the bound is never rewritten either.
Gravacao config(const Mapa& entradas);
// Removes a key; the file is rewritten only when the key was there.
Gravacao configTirar(const QString& chave);

// Text of a file with these entries: sorted "key=value" lines, each ending in "\n", then the
// kept unreadable lines.
QByteArray textoDoArquivo(const Mapa& mapa, const QList<QByteArray>& ilegiveis = {});
// Whether a key or value can be written without breaking the line format.
bool gravavel(const QString& texto);

// The keychain item. With RETRATITO_EMU=1 or RETRATITO_SEM_CHAVEIRO=1 nothing is touched.
QCoro::Task<std::optional<std::pair<QString, bool>>> lerRefresh();
QCoro::Task<> salvar(const Sessao& sessao);
QCoro::Task<> apagarSessao();
bool semChaveiro();
// Keychain jobs started and not finished yet: the quit waits for them, so a stored session is whole.
int trabalhosEmCurso();
inline const QString servico = QStringLiteral("app.retratito.Retratito");
} // namespace Guarda
