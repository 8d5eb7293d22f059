/*
 * Works out the addresses of the cloud services and hands them out one by one. enderecos()
 * composes them from its arguments alone; atuais() calls it once with the environment snapshot and
 * the compiled-in settings, and most accessors return a field of that result. siteRaiz() and
 * chave() read the compiled-in settings directly, so the environment cannot change them. Whatever
 * sets the variables must run before the first accessor is called.
 */
#include "cloud/Config.h"

#include "cloud/Embutidos.h"

#include <QProcessEnvironment>

namespace Config {
Enderecos enderecos(const QMap<QString, QString>& amb, const Embutidos& e)
{
    Enderecos r;
    // Only the exact text "1" selects the emulators; "true", an empty value or an unset variable
    // leaves the real hosts.
    r.emu = amb.value(QStringLiteral("RETRATITO_EMU")) == QLatin1String("1");
    // A project "p" gives "projects/p/databases/(default)/documents", the same path on the
    // emulator and on the real host.
    const QString banco = QStringLiteral("projects/") + e.projeto + QStringLiteral("/databases/(default)/documents");
    if (r.emu) {
        // The identity and token emulators share one port and take the real host as the first segment.
        r.identidade = QStringLiteral("http://127.0.0.1:9099/") + e.hostIdentidade + QStringLiteral("/v1/");
        r.token = QStringLiteral("http://127.0.0.1:9099/") + e.hostToken + QStringLiteral("/v1/token");
        r.firestore = QStringLiteral("http://127.0.0.1:8181/v1/") + banco;
        r.storage = QStringLiteral("http://127.0.0.1:9198/v0/b/") + e.balde + QStringLiteral("/o");
    } else {
        r.identidade = QStringLiteral("https://") + e.hostIdentidade + QStringLiteral("/v1/");
        r.token = QStringLiteral("https://") + e.hostToken + QStringLiteral("/v1/token");
        r.firestore = QStringLiteral("https://") + e.hostDocumentos + QStringLiteral("/v1/") + banco;
        r.storage = QStringLiteral("https://") + e.hostObjetos + QStringLiteral("/v0/b/") + e.balde + QStringLiteral("/o");
    }
    // Present counts, even empty.
    const auto site = amb.constFind(QStringLiteral("RETRATITO_SITE"));
    r.siteBase = site != amb.constEnd() ? site.value() : e.siteRaiz;
    return r;
}

const Embutidos& embutidos()
{
    // The values are matched to the fields of Embutidos by position. All are strings, so a swapped
    // pair would still compile.
    static const Embutidos e{
        QStringLiteral(RETRATITO_HOST_IDENTIDADE), QStringLiteral(RETRATITO_HOST_TOKEN),
        QStringLiteral(RETRATITO_HOST_DOCUMENTOS), QStringLiteral(RETRATITO_HOST_OBJETOS),
        QStringLiteral(RETRATITO_PROJETO),         QStringLiteral(RETRATITO_BALDE),
        QStringLiteral(RETRATITO_SITE_RAIZ),       QStringLiteral(RETRATITO_CHAVE_WEB),
    };
    return e;
}

const QMap<QString, QString>& amb()
{
    // A local static is filled once, even with several threads calling, so the reference stays
    // valid and its contents fixed.
    static const QMap<QString, QString> snapshot = [] {
        QMap<QString, QString> m;
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& k : env.keys())
            m.insert(k, env.value(k));
        return m;
    }();
    return snapshot;
}

namespace {
const Enderecos& atuais()
{
    static const Enderecos e = enderecos(amb(), embutidos());
    return e;
}
} // namespace

bool emu() { return atuais().emu; }
QString identidade() { return atuais().identidade; }
QString token() { return atuais().token; }
QString firestore() { return atuais().firestore; }
QString storage() { return atuais().storage; }
QString siteBase() { return atuais().siteBase; }
QString siteRaiz() { return embutidos().siteRaiz; }
QString chave() { return embutidos().chave; }
} // namespace Config
