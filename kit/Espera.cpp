/*
 * Builds the waiting window once in the constructor, hidden, and keeps it in janela_; mostrar and
 * fechar only change its visibility, and the destructor frees it.
 */
#include "kit/Espera.h"

#include "kit/BotaoAcao.h"
#include "kit/Tema.h"
#include "kit/UI.h"

#include <QProgressBar>
#include <QVBoxLayout>

Espera::Espera(const QString& mensagem, std::function<void()> cancelar)
{
    auto* conteudo = new QWidget;
    auto* coluna = new QVBoxLayout(conteudo);
    coluna->setContentsMargins(0, 0, 0, 0);
    coluna->setSpacing(12);

    QFont fonte = conteudo->font();
    fonte.setPixelSize(13);
    auto* texto = new UI::Rotulo(mensagem, fonte, Tema::lilas, 360, conteudo);
    texto->setObjectName(QStringLiteral("mensagem"));
    coluna->addWidget(texto, 0, Qt::AlignLeft);

    auto* barra = new QProgressBar(conteudo);
    // Equal bounds of 0 switch the bar to its busy animation, so no progress value is needed.
    barra->setRange(0, 0);
    barra->setTextVisible(false);
    barra->setFixedWidth(360);
    coluna->addWidget(barra, 0, Qt::AlignLeft);

    // An empty closure means the step cannot be stopped, so no button is added.
    if (cancelar)
        coluna->addWidget(BotaoAcao::botao(QStringLiteral("Cancelar"), false, std::move(cancelar), conteudo),
                          0, Qt::AlignLeft);

    janela_ = UI::janela(QStringLiteral("Retratito"), conteudo, 20, false);
    // Changing flags hides a visible window, so this is done before mostrar.
    janela_->setWindowFlag(Qt::WindowStaysOnTopHint);
}

Espera::~Espera() = default;

void Espera::mostrar()
{
    janela_->show();
    janela_->raise();
    janela_->activateWindow();
}

void Espera::fechar()
{
    janela_->hide();
    janela_->close();
}
