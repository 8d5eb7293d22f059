#pragma once
// Cloud configuration: where the services are, from the built-in settings and a snapshot of the
// environment taken once (RETRATITO_EMU switches to the local emulators, RETRATITO_SITE moves the
// sign-in page and the version notice).
#include <QMap>
#include <QString>

namespace Config {
// The settings compiled into the program.
struct Embutidos {
    QString hostIdentidade;
    QString hostToken;
    QString hostDocumentos;
    QString hostObjetos;
    QString projeto;
    QString balde;
    QString siteRaiz; // "https://" + domain, no trailing slash
    QString chave;    // the web API key, sent only on sign-up and renewal
};

struct Enderecos {
    bool emu = false;
    QString identidade; // root of the sign-up route, ends in "/v1/"
    QString token;      // the secure-token address
    QString firestore;
    QString storage;
    QString siteBase;
};

// Pure: the endpoints for an environment and a set of built-in settings.
Enderecos enderecos(const QMap<QString, QString>& amb, const Embutidos& e);

const Embutidos& embutidos();
// The process environment as it stood at the first use; never refreshed.
const QMap<QString, QString>& amb();

// From the snapshot and the built-in settings.
bool emu();
QString identidade();
QString token();
QString firestore();
QString storage();
QString siteBase();
// The built-in site root, whatever RETRATITO_SITE says: share links and the program's own pages.
QString siteRaiz();
QString chave();
} // namespace Config
