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

// Why the X11 session Qt is about to open is not there: DISPLAY unset, or a display that takes no
// connection; nothing when it is, or when the platform Qt will choose is not X11 alone (`-platform`,
// QT_QPA_PLATFORM=offscreen, a Wayland session). Asked before the application exists: Qt ends the
// process with an abort when its platform fails.
std::optional<QString> faltaSessaoX11(const QStringList& args);
// The same, said on standard error; true when the program must end there, with status 1.
bool semSessaoX11(const QStringList& args);

// The first of the nine self-test flags that matches, in their fixed order.
std::optional<Escolha> escolherCenario(const QStringList& args);
