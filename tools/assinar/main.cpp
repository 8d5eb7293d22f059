// Ed25519 key pairs and signatures for the release step and the tests.
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
using Chave = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Prints the message and returns 1, so a caller can report and set the exit code with a single
// return.
int falhar(const std::string& msg)
{
    std::fprintf(stderr, "retratito-assinar: %s\n", msg.c_str());
    return 1;
}

// Takes the oldest entry from the libcrypto error queue. The queue can be empty, for instance when
// a length check failed and no library call did, hence the fallback text.
std::string sslErro()
{
    const unsigned long e = ERR_get_error();
    if (e == 0)
        return "erro desconhecido da libcrypto";
    char b[256];
    ERR_error_string_n(e, b, sizeof b);
    return b;
}

// Appends to dados in blocks of up to 64 KiB. fread returns 0 both at the end and on an error, so
// ferror tells them apart.
bool lerTudo(FILE* f, std::vector<unsigned char>& dados)
{
    unsigned char b[65536];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0)
        dados.insert(dados.end(), b, b + n);
    return !std::ferror(f);
}

// O_EXCL: a key pair already made is never replaced by accident.
bool gravarNovo(const char* caminho, const unsigned char* dados, size_t n, mode_t modo, std::string& erro)
{
    const int fd = ::open(caminho, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modo);
    if (fd < 0) {
        erro = std::string(caminho) + ": " + std::strerror(errno);
        return false;
    }
    // The umask may have cleared bits of modo at open, so fchmod sets them exactly. A short write
    // counts as a failure.
    bool ok = ::fchmod(fd, modo) == 0 && ::write(fd, dados, n) == ssize_t(n);
    if (!ok)
        erro = std::string(caminho) + ": " + std::strerror(errno);
    // close can report a write error that was held back. An earlier error keeps its own message.
    if (::close(fd) != 0 && ok) {
        erro = std::string(caminho) + ": " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

// Writes both keys as 32 raw bytes, without PEM or any header, which is the form assinar() reads
// back. The private file goes first, and the public one is not tried if that fails.
int chaves(const char* privada, const char* publica)
{
    EVP_PKEY* k = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                    &EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &k) != 1)
        return falhar(sslErro());
    Chave chave(k, &EVP_PKEY_free);
    unsigned char priv[32], pub[32];
    // In and out values: the buffer sizes go in and the lengths written come out, checked against
    // 32 below.
    size_t np = sizeof priv, nu = sizeof pub;
    if (EVP_PKEY_get_raw_private_key(chave.get(), priv, &np) != 1 || EVP_PKEY_get_raw_public_key(chave.get(), pub, &nu) != 1
        || np != 32 || nu != 32)
        return falhar(sslErro());
    std::string erro;
    const bool ok = gravarNovo(privada, priv, 32, 0600, erro) && gravarNovo(publica, pub, 32, 0644, erro);
    // Wiped before the result is looked at, so the failure path clears the private key too.
    OPENSSL_cleanse(priv, sizeof priv);
    return ok ? 0 : falhar(erro);
}

int assinar(const char* privada, const char* arquivo)
{
    FILE* fk = std::fopen(privada, "rb");
    if (!fk)
        return falhar(std::string(privada) + ": " + std::strerror(errno));
    std::vector<unsigned char> bruta;
    const bool lida = lerTudo(fk, bruta);
    std::fclose(fk);
    if (!lida || bruta.size() != 32)
        return falhar(std::string(privada) + ": não é uma chave privada Ed25519 de 32 bytes");
    Chave chave(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bruta.data(), bruta.size()), &EVP_PKEY_free);
    // The EVP_PKEY holds its own copy by now, so the raw bytes are cleared before any return that
    // follows.
    OPENSSL_cleanse(bruta.data(), bruta.size());
    if (!chave)
        return falhar(sslErro());

    // The whole input is held in memory because Ed25519 signs in one call, with no piecewise
    // update.
    std::vector<unsigned char> dados;
    FILE* f = arquivo ? std::fopen(arquivo, "rb") : stdin;
    if (!f)
        return falhar(std::string(arquivo) + ": " + std::strerror(errno));
    const bool ok = lerTudo(f, dados);
    // stdin was not opened here, so it is left open.
    if (arquivo)
        std::fclose(f);
    if (!ok)
        return falhar(std::string(arquivo ? arquivo : "entrada") + ": erro de leitura");

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char assinatura[64];
    size_t n = sizeof assinatura;
    // The digest argument must be null: Ed25519 does its own hashing inside.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, chave.get()) != 1
        || EVP_DigestSign(ctx.get(), assinatura, &n, dados.data(), dados.size()) != 1 || n != 64)
        return falhar(sslErro());
    // Base64 turns 64 bytes into 22 groups of 4 characters, 88 in all, and EVP_EncodeBlock adds a
    // zero byte, hence 89.
    unsigned char b64[89];
    EVP_EncodeBlock(b64, assinatura, 64);
    std::printf("%s\n", reinterpret_cast<char*>(b64));
    // printf may only fill a buffer, so a full disk or closed pipe can first show at the flush.
    return std::fflush(stdout) == 0 ? 0 : falhar("saída: erro de escrita");
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "chaves") == 0)
        return chaves(argv[2], argv[3]);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "assinar") == 0)
        return assinar(argv[2], argc == 4 ? argv[3] : nullptr);
    std::fprintf(stderr, "uso: retratito-assinar chaves PRIVADA PUBLICA\n"
                         "     retratito-assinar assinar PRIVADA [ARQUIVO]\n");
    // Wrong usage exits with 2, while a failed command exits with 1.
    return 2;
}
