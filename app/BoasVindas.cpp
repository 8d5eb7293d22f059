#include "app/BoasVindas.h"

#include "cloud/Config.h"
#include "kit/BotaoAcao.h"
#include "kit/Tema.h"
#include "kit/UI.h"

#include <QCloseEvent>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr int largura = 440;

QFont fonte(const QWidget* w, int px, bool negrito = false)
{
    QFont f = w->font();
    f.setPixelSize(px);
    f.setBold(negrito);
    return f;
}

QString galeria()
{
    return QUrl(Config::siteRaiz()).host() + QStringLiteral("/retratito");
}
} // namespace

QCoro::Task<BoasVindas::Opcao> BoasVindas::perguntar(QString tecla, bool paraEnviar)
{
    if (atual_) {
        if (QWidget* j = atual_->janela()) {
            j->show();
            j->raise();
            j->activateWindow();
        }
        co_return Opcao::nada;
    }
    // Held here too: answering clears atual_ before this caller resumes.
    // Deleted later: the answer may come from inside one of its own buttons.
    std::shared_ptr<BoasVindas> eu(new BoasVindas, [](BoasVindas* b) { b->deleteLater(); });
    atual_ = eu;
    eu->esperando = true;
    eu->montar(tecla, paraEnviar, true);
    const Opcao o = co_await qCoro(eu.get(), &BoasVindas::respondeu);
    co_return o;
}

void BoasVindas::montar(const QString& tecla, bool paraEnviar, bool mostrar)
{
    auto* conteudo = new QWidget;
    auto* pilha = new QVBoxLayout(conteudo);
    pilha->setContentsMargins(0, 0, 0, 0);
    pilha->setSpacing(10);

    auto* titulo = new QLabel(QStringLiteral("Retratito"), conteudo);
    titulo->setObjectName(QStringLiteral("titulo"));
    titulo->setFont(fonte(conteudo, 26, true));
    QPalette p = titulo->palette();
    p.setColor(QPalette::WindowText, Tema::magenta);
    titulo->setPalette(p);
    pilha->addWidget(titulo, 0, Qt::AlignLeft);

    const QString texto = paraEnviar ? QStringLiteral("Para mandar a print pra nuvem, escolha como usar:")
                                     : tecla + QStringLiteral(" para tirar print. Antes, escolha como usar:");
    auto* intro = new UI::Rotulo(texto, fonte(conteudo, 14), Tema::lilas, largura, conteudo);
    intro->setObjectName(QStringLiteral("texto"));
    pilha->addWidget(intro, 0, Qt::AlignLeft);

    QPointer<BoasVindas> fraco(this);
    auto* google = BotaoAcao::botao(QStringLiteral("Entrar com Google"), true, [fraco] {
        if (fraco)
            fraco->responder(Opcao::google);
    }, conteudo);
    google->setObjectName(QStringLiteral("google"));
    google->setFont(fonte(conteudo, 14, true));
    google->setFixedWidth(largura);
    // Return is the Google button's, wherever the focus is in the window.
    for (const int tecla : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* atalho = new QShortcut(QKeySequence(tecla), conteudo);
        atalho->setContext(Qt::WindowShortcut);
        connect(atalho, &QShortcut::activated, this, [fraco] {
            if (fraco)
                fraco->responder(Opcao::google);
        });
    }
    pilha->addWidget(google, 0, Qt::AlignLeft);

    pilha->addWidget(new UI::Rotulo(QStringLiteral("Grátis: até 200 prints guardadas, com galeria em ") + galeria()
                                        + QStringLiteral(". Cada print fica guardada por 1 ano."),
                                    fonte(conteudo, 12), Tema::lilas, largura, conteudo),
                     0, Qt::AlignLeft);

    auto* visitante = BotaoAcao::botao(QStringLiteral("Usar como visitante"), false, [fraco] {
        if (fraco)
            fraco->responder(Opcao::visitante);
    }, conteudo);
    visitante->setObjectName(QStringLiteral("visitante"));
    visitante->setFont(fonte(conteudo, 14, true));
    visitante->setFixedWidth(largura);
    pilha->addWidget(visitante, 0, Qt::AlignLeft);

    pilha->addWidget(new UI::Rotulo(QStringLiteral("Atenção: como visitante, a print fica salva no seu computador e ganha "
                                                   "um link na nuvem que é APAGADO DEPOIS DE 30 DIAS."),
                                    fonte(conteudo, 12, true), Tema::lilas, largura, conteudo),
                     0, Qt::AlignLeft);

    auto* links = new QHBoxLayout;
    links->setSpacing(6);
    links->addWidget(BotaoAcao::link(QStringLiteral("Política de privacidade"), [] {
        UI::abrirWeb(Config::siteRaiz() + QStringLiteral("/retratito/privacidade"));
    }, conteudo), 0, Qt::AlignVCenter);
    links->addWidget(new UI::Rotulo(QStringLiteral("·"), fonte(conteudo, 12), Tema::lilas, largura, conteudo), 0,
                     Qt::AlignVCenter);
    links->addWidget(BotaoAcao::link(QStringLiteral("Termos de uso"), [] {
        UI::abrirWeb(Config::siteRaiz() + QStringLiteral("/retratito/termos"));
    }, conteudo), 0, Qt::AlignVCenter);
    links->addStretch(1);
    pilha->addLayout(links);

    pilha->addWidget(new UI::Rotulo(QStringLiteral("Os links das prints são públicos (quem tiver o link vê), longos e "
                                                   "aleatórios. A equipe da Bravolim pode ver o que é enviado para "
                                                   "moderação."),
                                    fonte(conteudo, 11), Tema::nota, largura, conteudo),
                     0, Qt::AlignLeft);

    janela_ = UI::janela(QStringLiteral("Retratito"), conteudo, 24, true);
    janela_->setWindowFlag(Qt::WindowStaysOnTopHint);
    janela_->installEventFilter(this);
    if (mostrar) {
        janela_->show();
        janela_->raise();
        janela_->activateWindow();
        google->setFocus();
    }
}

void BoasVindas::responder(Opcao o)
{
    if (!esperando)
        return;
    esperando = false;
    // The caller's copy keeps this object alive until it resumes.
    if (atual_.get() == this)
        atual_.reset();
    if (janela_) {
        janela_->removeEventFilter(this);
        janela_->close();
    }
    emit respondeu(o);
}

bool BoasVindas::eventFilter(QObject* o, QEvent* e)
{
    if (o == janela_.get() && e->type() == QEvent::Close)
        responder(Opcao::nada);
    return QObject::eventFilter(o, e);
}
