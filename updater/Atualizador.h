#pragma once
// The self-updater: the running version, the version notice, downloading, checking and swapping in a newer
// copy of the application folder, and the relaunch once this process ends.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

namespace Atualizador {

// One version notice.
struct Info {
    QString versao;                       // always present
    QString url;                          // empty when the notice has none
    std::optional<QString> sha256;        // as announced, any letter case
    std::optional<QByteArray> assinatura; // the decoded Ed25519 signature, absent when missing, not a string
                                          // or not Base64
    std::optional<qint64> tamanho;        // the archive's size in bytes, absent when missing or not a whole
                                          // number from 0 to 2^53
};

// Bounds on what the network hands in. The notice is a few hundred bytes and a release a few tens of MB; the
// unpacked bound is on disk use, fixed rather than a multiple of the archive, as a legitimate release may
// hold data that packs far tighter than any ratio one would pick. The test-only variables
// RETRATITO_LIMITE_BAIXAR and RETRATITO_LIMITE_ABRIR (bytes) can only lower the last two.
inline constexpr qint64 limiteAviso = 1 << 20;
inline constexpr qint64 limiteBaixar = qint64(300) << 20;
inline constexpr qint64 limiteAberto = qint64(1) << 30;
// The transfer time-out counts only silence, so a site that sends a byte now and then would hold the notice
// and the download forever: a transfer that moves fewer than `pisoBytes` in a window of `janelaPiso` ms ends
// as a failed one, as the time-out ends it. The test-only variable RETRATITO_JANELA_REDE (ms) can shorten the
// window, never lengthen it. The notice goes through the HTTP client, which keeps the same floor.
inline constexpr int janelaPiso = 60000;
inline constexpr qint64 pisoBytes = 8 << 10;

// The updater's own refusals; file-system, download and launch errors leave as they are.
struct Falha : std::exception {
    explicit Falha(QString motivo) : motivo(std::move(motivo)), utf8(this->motivo.toUtf8()) {}
    const char* what() const noexcept override { return utf8.constData(); }
    QString motivo;

private:
    QByteArray utf8;
};

// An answer to a GET: status and body as UTF-8. The updater sits beside the cloud client, so whoever starts it
// hands in the one HTTP client (`Http::pedir`) and the built-in site root (the only https origin accepted).
struct Resposta {
    int status = 0;
    QString texto;
};
// `limite`: the largest body to accept; a longer one is a failed request, never read whole.
using Buscar = std::function<QCoro::Task<Resposta>(QString endereco, qint64 limite)>;
void configurar(Buscar buscar, QString siteRaiz);
// The raw 32-byte Ed25519 public key releases are signed with; without one no copy is ever replaced.
// Each executable hands in its own (the published build's, or the test build's throw-away key).
void usarChave(std::optional<QByteArray> chavePublica);

// `versao=` of the running application folder's retratito.info, read anew each time; else the compiled one.
QString versao();
// Whether the running application folder can be replaced in place.
bool podeTrocar();
// Fetches and reads a notice; nothing on any failure.
QCoro::Task<std::optional<Info>> verificar(QString endereco);
// True when version a is newer than b.
bool maior(const QString& a, const QString& b);
// Downloads (stopping past `limiteBaixar` or the announced size, or below the floor), checks, unpacks (stopping past
// `limiteAberto`) and swaps in the announced copy. `passo` hears "baixando", "abrindo", "conferindo" and
// "trocando"; `antesDeTrocar` is awaited once, right before the swap. Throws Falha or the system's error.
QCoro::Task<> baixarETrocar(Info info, std::function<void(const QString&)> passo = {},
                            std::function<QCoro::Task<>()> antesDeTrocar = {});
// Starts a shell that reopens the application once this process has ended; never fails.
void reabrirQuandoFechar();

// The running application id: `id=` of the running folder's retratito.info, else the compiled one.
QString idApp();
// The application folder: the parent of the executable's "bin" folder, empty when it is not in one.
// Fixed at the first use (configurar), as the executable's path moves once the folder is swapped.
QString pasta();

// The installer's blocking steps, run off the GUI thread.
// SHA-256 of a file as 64 lower-case hex digits, read in 1 MiB blocks; throws the system's error.
QString somaDe(const QString& arquivo);
// Runs a tool (standard output discarded, LC_ALL=C); a non-zero status throws Falha
// "<tool name> falhou: <trimmed error output>", a tool that cannot start throws the system's error.
void rodar(const QString& ferramenta, const QStringList& argumentos);
// Unpacks a .tar.gz into `destino`. Throws Falha when its unpacked bytes pass `limite`: checked from the
// listing before anything is written (each item's size plus its 512-byte header), and again while
// unpacking; Falha "tar falhou: …" or "gzip falhou: …" for a broken archive, the system's error when a tool
// cannot start.
void desempacotar(const QString& arquivo, const QString& destino, qint64 limite);
// Whether the unpacked folder may replace the running one: only plain items, an ELF executable, the running
// id and exactly the announced version, newer than the running one. Throws Falha otherwise.
void conferir(const QString& copia, const QString& anunciada);

} // namespace Atualizador
