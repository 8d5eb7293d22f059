#include "cloud/LoginNavegador.h"
#include "scenarios/Testes.h"

#include <QDesktopServices>
#include <memory>

namespace Testes {
// The browser sign-in as the shell runs it; someone (or a script, with RETRATITO_ABRIR=0) signs in.
QCoro::Task<int> login()
{
    auto l = std::make_unique<LoginNavegador>();
    l->abrir = [](const QUrl& u) {
        // Only web addresses go to the desktop (RETRATITO_SITE may point at a local page over http).
        if (u.scheme() == u"https" || u.scheme() == u"http")
            QDesktopServices::openUrl(u);
    };
    const std::optional<QString> token = co_await l->entrar();
    l.reset();
    if (token) {
        linha(QStringLiteral("TOKEN ") + QString::number(token->size()));
        co_return 0;
    }
    linha(QStringLiteral("SEM TOKEN"));
    co_return 1;
}
} // namespace Testes
