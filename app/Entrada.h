#pragma once
// Process-wide values of the entry point and the self-test flag dispatch.
#include <QString>
#include <QStringList>
#include <optional>

class QApplication;
class QCoreApplication;

extern QStringList argumentos;
extern QApplication* app;

// The argument right after the first one equal to the flag; nothing when absent or last.
std::optional<QString> depois(const QString& flag, const QStringList& args = argumentos);

enum class Cenario { nuvem, login, captura, janela, janelas, desenho, atualizar, fixar, embaralhar };

struct Escolha {
    Cenario cenario;
    QString valor; // empty for flags without a value
};

// Installs Qt's own Brazilian Portuguese translation (qtbase_pt_BR from Qt's translations folder)
// on the application, so its file and colour dialogs speak the user's language; false when the
// file is missing.
bool traduzirQt(QCoreApplication& aplicacao);

// The first of the nine self-test flags that matches, in their fixed order.
std::optional<Escolha> escolherCenario(const QStringList& args);
