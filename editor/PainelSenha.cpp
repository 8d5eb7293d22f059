// Not built yet: the panel never opens.
#include "editor/PainelSenha.h"

#include <QLineEdit>

QPointer<PainelSenha> PainelSenha::aberto;

PainelSenha::PainelSenha(QWidget* pai) : QWidget(pai) {}
void PainelSenha::abrir(QWidget*, const QString&, std::function<void(std::optional<QString>)>) {}
void PainelSenha::testeConfirmar(const QString&) {}
