#include "app/Configuracoes.h"

#include "nucleo/Ajustes.h"
#include "nucleo/Atalhos.h"
#include "nucleo/Cores.h"
#include "nucleo/Guarda.h"
#include "kit/BotaoAcao.h"
#include "kit/UI.h"
#include "cloud/Config.h"
#include "updater/Atualizador.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
QLabel* rotulo(const QString& texto, int px, bool negrito, const QColor& cor, int larguraMax = 0)
{
    auto* l = new QLabel(texto);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(negrito);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, cor);
    l->setPalette(p);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    if (larguraMax > 0) {
        // A fixed width lets the layout ask for the height the wrapped text needs.
        l->setWordWrap(true);
        l->setFixedWidth(larguraMax);
    }
    return l;
}

QWidget* secao(const QString& texto)
{
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 10, 0, 0);
    v->addWidget(rotulo(texto, 15, true, Tema::magenta));
    return w;
}

QWidget* nota(const QString& texto)
{
    QFont f;
    f.setPixelSize(12); // 11.5 rounded: pixel sizes are whole
    return new UI::Rotulo(texto, f, Tema::nota, 520);
}

QWidget* linha(std::initializer_list<QWidget*> itens, int topo = 0)
{
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, topo, 0, 0);
    h->setSpacing(8);
    for (QWidget* i : itens)
        h->addWidget(i, 0, Qt::AlignVCenter);
    h->addStretch(1);
    return w;
}

bool temControle(const QString& s)
{
    for (QChar c : s) {
        const auto cat = c.category();
        if (cat == QChar::Other_Control || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph)
            return true;
    }
    return false;
}
} // namespace

QString Configuracoes::expandir(const QString& caminho)
{
    if (caminho == u'~')
        return QDir::homePath();
    if (caminho.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + caminho.mid(1);
    return caminho;
}

std::optional<QString> Configuracoes::pastaValida(const QString& texto)
{
    // The settings file is one entry per line: a control character would be lost on the way.
    if (texto.isEmpty() || !Guarda::gravavel(texto) || temControle(texto))
        return std::nullopt;
    const QString p = expandir(texto);
    // A relative folder would follow whatever folder the program was started from.
    if (QDir::isRelativePath(p))
        return std::nullopt;
    QDir().mkpath(p);
    if (!QFileInfo(p).isDir())
        return std::nullopt;
    return p;
}

Configuracoes::Configuracoes(Ajustes& aj_, bool iniciar, bool podeIniciar, Atalhos& atalhos_,
                             std::function<QString()> descConta_, std::function<bool()> logado_,
                             std::function<bool()> visitante_, QObject* pai)
    : QObject(pai), aj(aj_), atalhos(atalhos_), descConta(std::move(descConta_)), logado(std::move(logado_)),
      visitante(std::move(visitante_))
{
    t1 = new CaixaTecla;
    t2 = new CaixaTecla;
    st1 = rotulo(QString(), 12, false, Tema::lilas);
    st2 = rotulo(QString(), 12, false, Tema::lilas);
    aviso = rotulo(QString(), 12, false, Tema::amarelo, 520);
    // A line that grew and shrank with its text would move the buttons under the pointer.
    aviso->setFixedHeight(linhasAviso * QFontMetrics(aviso->font()).lineSpacing());
    aviso->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    conta = rotulo(QString(), 13, false, Tema::lilas, 520);
    pasta = new QLineEdit;

    auto* coluna = new QWidget;
    auto* v = new QVBoxLayout(coluna);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(7);
    auto add = [v](QWidget* w) { v->addWidget(w, 0, Qt::AlignLeft); };
    QPointer<Configuracoes> eu(this);

    add(rotulo(QStringLiteral("Retratito"), 24, true, Tema::magenta));
    add(nota(QStringLiteral("Versão ") + Atualizador::versao() +
             QStringLiteral(" · clique no ícone na área de notificação para tirar print; botão direito abre o "
                            "menu rápido.")));
    add(secao(QStringLiteral("Atalhos para tirar print")));
    auto nomeLinha = [](const QString& t) {
        QLabel* l = rotulo(t, 13, false, Tema::lilas);
        l->setFixedWidth(70);
        return l;
    };
    t1->valor = aj.atalho1;
    t2->valor = aj.atalho2;
    add(linha({nomeLinha(QStringLiteral("Principal")), t1, st1}));
    add(linha({nomeLinha(QStringLiteral("Extra")), t2, st2}));
    add(aviso);
    add(linha({BotaoAcao::botao(QStringLiteral("Tentar as teclas de novo"), false,
                                [eu] { if (eu) eu->atalhos.tentarDeNovo(); }),
               BotaoAcao::botao(QStringLiteral("Tirar print agora"), false,
                                [eu] { if (eu && eu->pedePrint) eu->pedePrint(); })}));
    add(nota(QStringLiteral("Se uma tecla aparece \"não registrou\", o sistema ou outro programa está com ela; o "
                            "Retratito tenta de novo sozinho a cada 15 segundos.")));
    add(secao(QStringLiteral("Depois de enviar")));
    add(nota(QStringLiteral("O link sempre vai copiado para você colar.")));
    cbAvisos = BotaoAcao::marca(QStringLiteral("Mostrar aviso \"Link copiado!\""), aj.avisos);
    add(cbAvisos);
    cbAbrirLink = BotaoAcao::marca(QStringLiteral("Abrir a print no navegador"), aj.abrirLink);
    add(cbAbrirLink);
    add(secao(QStringLiteral("No computador")));
    cbCopia = BotaoAcao::marca(QStringLiteral("Guardar uma cópia de cada print enviada nesta pasta:"),
                               aj.salvarCopia);
    add(cbCopia);
    pasta->setText(aj.pasta);
    pasta->setFixedWidth(330);
    add(linha({pasta, BotaoAcao::botao(QStringLiteral("Escolher…"), false, [eu] { if (eu) eu->escolherPasta(); }),
               BotaoAcao::botao(QStringLiteral("Abrir"), false, [eu] {
                   if (!eu)
                       return;
                   const QString p = expandir(eu->pasta->text());
                   if (!p.isEmpty() && !QDir::isRelativePath(p))
                       QDir().mkpath(p);
                   UI::abrirPasta(p);
               })}));
    add(nota(QStringLiteral("Como visitante a cópia é sempre guardada (o link na nuvem some em 30 dias).")));
    add(secao(QStringLiteral("Programa")));
    cbIniciar = BotaoAcao::marca(QStringLiteral("Abrir junto com o sistema"), iniciar);
    cbIniciar->setEnabled(podeIniciar);
    add(cbIniciar);
    cbAtualizar = BotaoAcao::marca(QStringLiteral("Avisar quando sair versão nova"), aj.atualizar);
    add(cbAtualizar);
    add(linha({BotaoAcao::botao(QStringLiteral("Procurar atualização agora"), false,
                                [eu] { if (eu && eu->pedeAtualizar) eu->pedeAtualizar(); }),
               BotaoAcao::botao(QStringLiteral("Fechar o Retratito"), false,
                                [eu] { if (eu && eu->pedeFechar) eu->pedeFechar(); })}));
    add(nota(QStringLiteral("Para desinstalar: feche o Retratito e remova o Retratito pelo gerenciador de "
                            "programas.")));
    add(secao(QStringLiteral("Conta")));
    add(conta);
    btConta = BotaoAcao::botao(QStringLiteral("…"), false, [eu] {
        if (!eu)
            return;
        if (eu->logado()) {
            if (eu->pedeSair) eu->pedeSair();
        } else if (eu->pedeEntrar) {
            eu->pedeEntrar();
        }
        if (eu)
            eu->atualizarConta();
    });
    btSairVisitante = BotaoAcao::botao(QStringLiteral("Sair do modo visitante"), false, [eu] {
        if (eu && eu->pedeSair)
            eu->pedeSair();
        if (eu)
            eu->atualizarConta();
    });
    add(linha({btConta, btSairVisitante,
               BotaoAcao::botao(QStringLiteral("Minhas prints no site"), false,
                                [] { UI::abrirWeb(Config::siteRaiz() + QStringLiteral("/retratito/galeria")); }),
               BotaoAcao::botao(QStringLiteral("Privacidade e termos"), false,
                                [] { UI::abrirWeb(Config::siteRaiz() + QStringLiteral("/retratito/termos")); })}));
    auto* vazio = new QWidget;
    vazio->setFixedWidth(150);
    add(linha({BotaoAcao::botao(QStringLiteral("Restaurar padrões"), false, [eu] { if (eu) eu->restaurar(); }),
               vazio,
               BotaoAcao::botao(QStringLiteral("Salvar"), true, [eu] { if (eu) eu->salvarEFechar(); }),
               BotaoAcao::botao(QStringLiteral("Cancelar"), false, [eu] { if (eu) eu->fechar(); })},
              14));

    janela = UI::janela(QStringLiteral("Retratito · Configurações"), coluna, 20, true);
    janela->installEventFilter(this);
    // Return is "Salvar"'s key, except while a recorder takes every key.
    for (const auto k : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* atalho = new QShortcut(QKeySequence(k), janela.get());
        connect(atalho, &QShortcut::activated, this, [eu] { if (eu) eu->salvarEFechar(); });
    }

    auto gravando = [eu] {
        if (!eu)
            return;
        eu->atalhos.pausar();
        eu->aviso->setText(QStringLiteral("Aperte a combinação (Delete = nenhum, Esc = cancelar)."));
    };
    auto parou = [eu] {
        if (!eu)
            return;
        eu->atalhos.retomar();
        eu->aviso->clear();
    };
    auto recusou = [eu](const QString& t) { if (eu) eu->aviso->setText(t); };
    for (CaixaTecla* t : {t1, t2}) {
        t->gravando = gravando;
        t->parou = parou;
        t->recusou = recusou;
    }
    atalhos.mudouConfig = [eu] { if (eu) eu->mostrarEstado(); };
    mostrarEstado();
    atualizarConta();
}

Configuracoes::~Configuracoes()
{
    fechando();
}

void Configuracoes::mostrar()
{
    QWidget* w = janela.get();
    if (QWidget* f = w->focusWidget())
        f->clearFocus();
    // The window itself holds the focus, so activation hands it to no control (the recorders
    // would start recording, the folder field would take typing).
    w->setFocus(Qt::OtherFocusReason);
    w->show();
    w->raise();
    w->activateWindow();
}

void Configuracoes::atualizarConta()
{
    conta->setText(descConta ? descConta() : QString());
    btConta->setText(logado() ? QStringLiteral("Sair da conta (deslogar)") : QStringLiteral("Entrar com Google"));
    btSairVisitante->setVisible(visitante());
    btConta->updateGeometry();
}

void Configuracoes::mostrarEstado()
{
    const std::pair<QLabel*, int> rotulos[] = {{st1, 0}, {st2, 1}};
    for (auto [rot, slot] : rotulos) {
        const auto e = atalhos.estado(slot);
        QPalette p = rot->palette();
        p.setColor(QPalette::WindowText, e && *e ? Tema::verde : Tema::amarelo);
        rot->setPalette(p);
        rot->setText(!e ? QString() : *e ? QStringLiteral("✓ funcionando") : QStringLiteral("⚠ não registrou"));
    }
}

void Configuracoes::restaurar()
{
    t1->mudarValor(Tecla{7, 4608});
    t2->mudarValor(Tecla{105, 0});
    cbAvisos->setChecked(true);
    cbAbrirLink->setChecked(false);
    cbCopia->setChecked(true);
    cbAtualizar->setChecked(true);
    if (cbIniciar->isEnabled())
        cbIniciar->setChecked(true);
    pasta->setText(Guarda::pastaPrints());
    restaurarDesenho = true;
    aviso->setText(QStringLiteral("Padrões restaurados (também cor, tamanho do texto e espessuras). Clique em "
                                  "Salvar para valer."));
}

void Configuracoes::escolherPasta()
{
    QFileDialog d(janela.get(), QStringLiteral("Pasta das prints do Retratito"), expandir(pasta->text()));
    d.setFileMode(QFileDialog::Directory);
    d.setOption(QFileDialog::ShowDirsOnly);
    d.setWindowFlag(Qt::WindowStaysOnTopHint);
    QPointer<Configuracoes> eu(this);
    const UI::LacoProprio laco;
    if (d.exec() != QDialog::Accepted || !eu || d.selectedFiles().isEmpty())
        return;
    pasta->setText(d.selectedFiles().constFirst());
}

bool Configuracoes::aplicar()
{
    // Ends a recording in progress and commits the text being edited.
    if (QWidget* f = janela->focusWidget())
        f->clearFocus();
    const auto p = pastaValida(pasta->text());
    if (!p) {
        aviso->setText(QStringLiteral("Essa pasta não dá para usar. Escolha outra."));
        return false;
    }
    // What is in force is what the file holds: a save that cannot be written changes nothing, and
    // the controls keep the user's values for another try once the folder is fixed.
    const Ajustes antes = aj;
    aj.atalho1 = t1->valor;
    aj.atalho2 = t2->valor;
    aj.avisos = cbAvisos->isChecked();
    aj.abrirLink = cbAbrirLink->isChecked();
    aj.salvarCopia = cbCopia->isChecked();
    aj.atualizar = cbAtualizar->isChecked();
    aj.pasta = *p;
    if (restaurarDesenho)
        aj.restaurarDesenho();
    if (const auto falha = aj.salvar()) {
        aj = antes;
        aviso->setText(Guarda::mensagem(*falha));
        return false;
    }
    atalhos.definir(aj.atalho1, aj.atalho2);
    if (salvo) {
        QPointer<Configuracoes> eu(this);
        const auto falha = salvo();
        if (falha && eu) {
            aviso->setText(*falha);
            return false;
        }
    }
    return true;
}

void Configuracoes::salvarEFechar()
{
    QPointer<Configuracoes> eu(this);
    if (aplicar() && eu)
        fechar();
}

void Configuracoes::fechar()
{
    janela->close();
}

bool Configuracoes::eventFilter(QObject* o, QEvent* e)
{
    if (o == janela.get() && e->type() == QEvent::Close && !fechou_) {
        // The window offers its close button, so every close is accepted; the delegate may let go
        // of us from inside `fechou`, so nothing here runs after it.
        fechando();
        if (fechou)
            fechou();
        return false;
    }
    return QObject::eventFilter(o, e);
}

void Configuracoes::fechando()
{
    if (fechou_)
        return;
    fechou_ = true;
    if (janela) {
        if (QWidget* f = janela->focusWidget())
            f->clearFocus();
    }
    // A recording cut short by the close still lets the shortcuts work again.
    for (CaixaTecla* t : {t1, t2}) {
        if (t && t->ativa())
            t->clearFocus();
    }
    atalhos.mudouConfig = nullptr;
}
