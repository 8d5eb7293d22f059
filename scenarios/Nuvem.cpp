#include "cloud/Config.h"
#include "cloud/Http.h"
#include "cloud/Nuvem.h"
#include "cloud/Sessao.h"
#include "nucleo/Tela.h"
#include "scenarios/Testes.h"

#include <QCoreApplication>
#include <QUrl>

namespace Testes {
namespace {
// Only letters, digits and - . _ ~ stay: the slashes of the object name are encoded too.
QString nomeNaUrl(const QString& nome)
{
    const QByteArray c = QUrl::toPercentEncoding(nome);
    return c.isEmpty() && !nome.isEmpty() ? nome : QString::fromLatin1(c);
}

QCoro::Task<int> rodada()
{
    Sessao s = co_await Sessao::novoVisitante();
    linha(QStringLiteral("visitante ok uid=") + s.uid.left(6) + QChar(0x2026));

    const QImage img = imagemDeTeste(320, 200);
    const std::optional<QByteArray> png = img.isNull() ? std::nullopt : Imagem::dados(img, Imagem::Tipo::png);
    if (!png) {
        linha(QStringLiteral("sem imagem"));
        co_return 1;
    }
    const Resultado r = co_await Nuvem::enviar(s, *png, QStringLiteral("image/png"), 320, 200,
                                               QStringLiteral("teste do Retratito para Linux"));
    linha(QStringLiteral("enviou ") + r.link);

    QString token = co_await s.token();
    Nuvem::Conta c = co_await Nuvem::lerConta(s, token);
    linha(QStringLiteral("total ") + QString::number(c.total));

    // Anonymous, as a browser opening the share page would read it.
    const Http::Resposta publica = co_await Http::pedir(
        QStringLiteral("GET"),
        Config::storage() + u'/' + nomeNaUrl(Nuvem::nomeObjeto(true, r.id)) + QStringLiteral("?alt=media"));
    linha(QStringLiteral("leitura pública ") + QString::number(publica.status));

    co_await Nuvem::apagar(s, r.id, true);
    token = co_await s.token();
    c = co_await Nuvem::lerConta(s, token);
    linha(QStringLiteral("apagou; total ") + QString::number(c.total));

    Sessao renovada(s.refreshToken, false);
    co_await renovada.renovar();
    linha(QStringLiteral("renovou sessão ok visitante=") + (renovada.visitante ? QStringLiteral("true") : QStringLiteral("false"))
          + QStringLiteral(" mesmoUid=") + (renovada.uid == s.uid ? QStringLiteral("true") : QStringLiteral("false")));
    co_return 0;
}
} // namespace

// A guest account's upload, public read, deletion and renewal, on the emulators or on production
// when asked for by name: it leaves an account behind, so it never runs by accident.
QCoro::Task<int> nuvem()
{
    if (!Config::emu() && !QCoreApplication::arguments().contains(QStringLiteral("--producao"))) {
        linha(QStringLiteral("Este teste cria conta e print: rode com RETRATITO_EMU=1 (emuladores) ou --producao."));
        co_return 2;
    }
    std::optional<QString> falha;
    int status = 1;
    try {
        status = co_await rodada();
    } catch (const ErroQZ& e) {
        falha = e.mensagem;
    } catch (const std::exception& e) {
        falha = QString::fromUtf8(e.what());
    }
    if (falha) {
        linha(QStringLiteral("FALHOU: ") + *falha);
        co_return 1;
    }
    co_return status;
}
} // namespace Testes
