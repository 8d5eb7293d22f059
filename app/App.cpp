#include "app/App.h"

#include "nucleo/Atalhos.h"
#include "app/BoasVindas.h"
#include "kit/Aviso.h"
#include "kit/Espera.h"
#include "kit/BotaoAcao.h"
#include "app/Configuracoes.h"
#include "app/Entrada.h"
#include "nucleo/Guarda.h"
#include "kit/Icone.h"
#include "kit/Tema.h"
#include "nucleo/Tela.h"
#include "kit/UI.h"
#include "editor/vista/Vista.h"
#include "cloud/Config.h"
#include "cloud/LoginNavegador.h"
#include "cloud/Nuvem.h"
#include "cloud/Sessao.h"
#include "updater/Atualizador.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QCursor>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstdio>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// Added to a toast when the clipboard holds the only copy of the print.
const QString naAreaDeTransferencia = QStringLiteral("\nA print ficou na área de transferência.");

QString argumentoExec(const QString& caminho)
{
    // Desktop-entry quoting: inside quotes, escape " ` $ \ ; then escape backslashes of the
    // string value itself, and double the field-code sign.
    QString s;
    for (QChar c : caminho) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            s += u'\\';
        s += c;
    }
    s.replace(u'\\', QStringLiteral("\\\\"));
    s.replace(u'%', QStringLiteral("%%"));
    return u'"' + s + u'"';
}
} // namespace

App::App() : ajustes(Ajustes::ler())
{
    QCoreApplication::instance()->installEventFilter(this);
    relogioCaptura.setSingleShot(true);
    esperaBarras.setSingleShot(true);
    esperaBarras.setInterval(120);
    connect(&relogioCaptura, &QTimer::timeout, this, [this] { fotografar(); });
    relogioMemoria.setSingleShot(true);
    relogioMemoria.setInterval(0);
    connect(&relogioMemoria, &QTimer::timeout, this, [] {
#ifdef __GLIBC__
        // glibc keeps freed photos and encoder buffers in its arenas (the pool threads' included)
        // for reuse; a tray program idles for days, so they go back to the system now.
        malloc_trim(0);
#endif
    });
    // The update timer: 30 s after the launch, then every six hours. The setting is read at each
    // firing, so turning it on takes effect at the next one.
    relogioUpdate.setSingleShot(true);
    relogioUpdate.setInterval(30000);
    connect(&relogioUpdate, &QTimer::timeout, this, [this] {
        if (relogioUpdate.isSingleShot()) {
            relogioUpdate.setSingleShot(false);
            relogioUpdate.start(21600 * 1000);
        }
        if (ajustes.atualizar)
            procurarAtualizacao(false);
    });
    relogioOcioso.setSingleShot(true);
    relogioOcioso.setInterval(1000);
}

App::~App()
{
    // The settings window uses the shortcut service, which goes before our children do.
    delete janelaConfig.data();
    delete item;
    delete menu; // the tray's menu has no parent widget
    // A capture waiting for the hidden windows to leave the screen ends now, not never.
    encerrando = true;
    if (esperaBarras.isActive()) {
        esperaBarras.stop();
        QMetaObject::invokeMethod(&esperaBarras, "timeout");
    }
    // Likewise an update waiting for idle: it sees us going and stops.
    if (relogioOcioso.isActive()) {
        relogioOcioso.stop();
        QMetaObject::invokeMethod(&relogioOcioso, "timeout");
    }
}

QCoro::Task<> App::iniciar()
{
    QPointer<App> eu(this);
    menu = new QMenu;
    item = new QSystemTrayIcon(IconeApp::aplicativo(), this);
    item->setContextMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, &App::montarMenu);
    connect(item, &QSystemTrayIcon::activated, this, &App::ativado);
    montarMenu();
    item->show();

    atalhos = std::make_unique<Atalhos>([eu] { if (eu) eu->capturar(0); }, ajustes.atalho1, ajustes.atalho2);
    atalhos->mudou = [eu] { if (eu) eu->atualizarDica(); };
    atualizarDica();

    const Guarda::Mapa config = Guarda::config();
    bool atualizado = false;
    if (config.contains(QStringLiteral("atualizou"))) {
        const QString v = config.value(QStringLiteral("atualizou"));
        Guarda::configTirar(QStringLiteral("atualizou"));
        atualizado = v == Atualizador::versao();
        if (atualizado)
            Aviso::mostrar(QStringLiteral("Retratito atualizado"),
                           QStringLiteral("Agora você está na versão ") + v + u'.');
    }
    if (config.contains(QStringLiteral("iniciar"))) {
        iniciarLigado = config.value(QStringLiteral("iniciar")) == QLatin1String("1");
        if (iniciarLigado)
            iniciarComSistema(true);
    } else {
        iniciarComSistema(true);
    }

    relogioUpdate.start(); // whatever the setting: it is read when the timer fires

    // The relaunch after an update has no arguments; the user did not open it, and a greeting would
    // replace the toast that says which version runs now.
    const bool quieto = atualizado || argumentos.contains(QStringLiteral("--bandeja")) || abertoNoLogin();
    const auto guardada = co_await Guarda::lerRefresh();
    if (!eu)
        co_return;
    if (guardada) {
        // Greeting and permission first; the stored account is renewed after them.
        if (!quieto)
            Aviso::mostrar(QStringLiteral("Retratito aberto"), atalhos->instrucao() + QStringLiteral(" para tirar print."));
        if (!acessoTela())
            pedirPermissao();
        if (!eu)
            co_return;
        carregarSessao(guardada->first, guardada->second);
    } else {
        co_await boasVindas(false);
        if (eu && !eu->saindo && !acessoTela())
            eu->pedirPermissao();
    }
}

void App::atualizarDica()
{
    if (item && atalhos)
        item->setToolTip(QStringLiteral("Retratito · ") + atalhos->descricao());
}

void App::reaberto()
{
    // Only windows the user keeps open count: not the toast or the tray icon's own window (both
    // unmanaged), tooltips or menus.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType tipo = w->windowType();
        if (w->isVisible() && tipo != Qt::ToolTip && tipo != Qt::Popup
            && !w->windowFlags().testFlag(Qt::X11BypassWindowManagerHint))
            return;
    }
    capturar(0);
}

void App::fechar()
{
    // A later call (a second signal, the session manager's end after a signal) changes nothing: the quit
    // under way already ends within its bound, and cutting it short could only cost what it keeps.
    if (saindo)
        return;
    saindo = true;
    prazoFim = QDeadlineTimer(prazoSaida);
    if (atalhos)
        atalhos->parar();
    relogioCaptura.stop();
    relogioUpdate.stop();
    if (item)
        item->hide();
    // Tool choices made in pinned prints are written only when a capture ends: now.
    ajustes.salvar();
    // A delivery under way (an upload, a copy being encoded, the save dialog's print) goes to the prints
    // folder now, when it has no copy there yet, so it survives a session's end that kills us a moment
    // later. An upload then gets a short wait (terminarSaida); one cut short by it is left on disk only,
    // and its link would have gone to a clipboard that leaves with us anyway.
    guardarEntregas();
    // A menu or a modal dialog runs a loop of its own above the widget that opened it, which must not
    // be freed under it: they close first, and the windows go once those loops have returned.
    UI::fecharLacos();
    if (UI::LacoProprio::abertos() > 0)
        esperarLacos();
    else
        fecharJanelas();
}

QCoro::Task<> App::esperarLacos()
{
    QPointer<App> eu(this);
    while (eu && !eu->janelasFechadas && UI::LacoProprio::abertos() > 0 && !eu->prazoFim.hasExpired()) {
        QTimer t;
        t.setSingleShot(true);
        t.start(10);
        co_await t;
        UI::fecharLacos(); // one may have opened meanwhile
    }
    if (eu && !eu->janelasFechadas)
        eu->fecharJanelas();
}

void App::fecharJanelas()
{
    janelasFechadas = true;
    // What the user has open goes as from its own close: a capture under way is dropped, pinned prints
    // close, the settings window leaves without saving, the chooser answers "nothing". A finish asked for
    // while scramble readings ran is a delivery under way: its windows leave the screen and the quit waits
    // for those readings (terminarSaida).
    if (controlador) {
        if (VistaCaptura* v = controlador->esperando()) {
            esperas.append(v);
            controlador->esconder();
        } else {
            controlador->fechar();
            soltarControlador();
        }
    }
    capturando = false;
    for (Fixada* f : QList<Fixada*>(fixadas)) {
        if (f->vista->fimAdiado()) {
            esperas.append(f->vista);
            f->esconderBarra();
            f->janela->hide();
        } else {
            f->fechar();
        }
    }
    if (janelaConfig)
        janelaConfig->fechar();
    if (BoasVindas* b = BoasVindas::atual())
        b->responder(BoasVindas::Opcao::nada);
    terminarSaida();
}

void App::fecharSemServidor()
{
    // Nothing can turn the event loop again: the quit's steps run here and now, and the readings' answers,
    // which come as posted events, are delivered by hand until the bound.
    if (concluida)
        return;
    fechar();
    if (!janelasFechadas)
        fecharJanelas();
    while (leiturasPendentes() && !prazoFim.hasExpired()) {
        QCoreApplication::sendPostedEvents();
        QThread::msleep(10);
    }
    if (!concluida)
        concluirSaida();
}

bool App::leiturasPendentes() const
{
    return std::any_of(esperas.cbegin(), esperas.cend(), [](const auto& v) { return v && v->fimAdiado(); });
}

bool App::eventFilter(QObject* objeto, QEvent* evento)
{
    // The session manager's end (and any other request to end the application) goes through our quit,
    // which ends the event loop itself once it has kept what it holds.
    if (evento->type() == QEvent::Quit && objeto == QCoreApplication::instance() && !concluida) {
        fechar();
        return true;
    }
    return false;
}

void App::guardarEntregas()
{
    for (const std::shared_ptr<Entrega>& e : std::as_const(entregas)) {
        if (e->caminho)
            continue;
        if (!e->envio)
            e->envio = Imagem::paraEnvio(e->imagem);
        if (e->envio)
            e->caminho = salvarLocal(e->envio->dados, e->envio->tipo);
        if (!e->caminho)
            avisarPerda();
    }
}

void App::guardarNaSaida(const QImage& imagem)
{
    const std::optional<Imagem::Envio> envio = Imagem::paraEnvio(imagem);
    if (!envio || !salvarLocal(envio->dados, envio->tipo))
        avisarPerda();
}

void App::avisarPerda()
{
    // No window can tell it any more: the terminal or the session's log is all that is left.
    QStringList pastas = pastasDePrints();
    for (QString& p : pastas)
        p = QDir::toNativeSeparators(p);
    std::fprintf(stderr, "Retratito: uma print ficou sem guardar ao fechar: não deu para gravar em %s.\n",
                 pastas.join(QStringLiteral(" nem ")).toLocal8Bit().constData());
    std::fflush(stderr);
}

QCoro::Task<> App::terminarSaida()
{
    // A keychain job cut short can leave the stored session behind the one in use (a renewed refresh
    // token), and an upload that ends in time stores its renewed session too. Bounded: a session's end
    // gives a program a few seconds before it kills it.
    QPointer<App> eu(this);
    while (eu && !eu->concluida
           && (eu->enviando > 0 || Guarda::trabalhosEmCurso() > 0 || eu->leiturasPendentes())
           && !eu->prazoFim.hasExpired()) {
        QTimer t;
        t.setSingleShot(true);
        t.start(20);
        co_await t;
    }
    if (eu && !eu->concluida)
        eu->concluirSaida();
}

void App::concluirSaida()
{
    concluida = true;
    // The finishes come back here (terminouCaptura, the pinned prints' requests) and keep their prints.
    for (const QPointer<VistaCaptura>& v : QList<QPointer<VistaCaptura>>(std::exchange(esperas, {})))
        if (v)
            v->concluirSemEsperar();
    if (controlador) {
        controlador->fechar();
        soltarControlador();
    }
    for (Fixada* f : QList<Fixada*>(fixadas))
        f->fechar();
    terminar();
}

void App::ativado(QSystemTrayIcon::ActivationReason r)
{
    // Qt reports the second of two quick clicks as a double click; each click counts on its own.
    // A right click opens the menu through Qt itself.
    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
        cliqueIcone();
}

void App::cliqueIcone()
{
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    if (m & (Qt::ControlModifier | Qt::AltModifier)) {
        montarMenu();
        menu->popup(QCursor::pos());
        return;
    }
    capturar(0.15);
}

void App::montarMenu()
{
    if (!menu)
        return;
    menu->clear();
    QPointer<App> eu(this);
    auto add = [&](const QString& titulo, bool marcado, std::function<void(App&)> f) {
        auto* i = new ItemMenu(titulo, marcado, {}, [eu, f] { if (eu) f(*eu); }, menu);
        menu->addAction(i);
        return i;
    };
    QFont negrito = menu->font();
    negrito.setBold(true);
    add(QStringLiteral("Tirar print"), false, [](App& a) { a.capturar(0.3); })->setFont(negrito);
    add(QStringLiteral("Minhas prints (site)"), false,
        [](App&) { UI::abrirWeb(Config::siteRaiz() + QStringLiteral("/retratito/galeria")); });
    add(QStringLiteral("Pasta das prints no computador"), false, [](App& a) {
        UI::abrirPasta(QDir().mkpath(a.ajustes.pasta) ? a.ajustes.pasta : Guarda::pastaPrints());
    });
    menu->addSeparator();
    QAction* conta = menu->addAction(descConta());
    conta->setEnabled(false);
    if (!sessao || sessao->visitante)
        add(QStringLiteral("Entrar com Google"), false, [](App& a) { a.entrarGoogle(); });
    if (sessao && sessao->visitante)
        add(QStringLiteral("Sair do modo visitante"), false, [](App& a) { a.sairDaConta(); });
    if (sessao && !sessao->visitante)
        add(QStringLiteral("Sair da conta (deslogar)"), false, [](App& a) { a.sairDaConta(); });
    menu->addSeparator();
    add(QStringLiteral("Mostrar avisos"), ajustes.avisos, [](App& a) { a.alternar(&Ajustes::avisos); });
    add(QStringLiteral("Abrir a print no navegador depois de enviar"), ajustes.abrirLink,
        [](App& a) { a.alternar(&Ajustes::abrirLink); });
    if (instalado())
        add(QStringLiteral("Abrir junto com o sistema"), iniciarLigado, [](App& a) {
            if (const auto falha = a.iniciarComSistema(!a.iniciarLigado))
                avisarInicio(*falha);
        });
    menu->addSeparator();
    add(QStringLiteral("Procurar atualização (versão ") + Atualizador::versao() + u')', false,
        [](App& a) { a.procurarAtualizacao(true); });
    add(QStringLiteral("Configurações…"), false, [](App& a) { a.abrirConfig(); });
    add(QStringLiteral("Fechar o Retratito"), false, [](App& a) { a.fechar(); });
}

QString App::arquivoAutostart()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/autostart/app.retratito.Retratito.desktop");
}

bool App::instalado()
{
    // A copy run from its build folder is a developer's, not an installation.
    const QString exe = QFileInfo(executavel.isEmpty() ? QCoreApplication::applicationFilePath() : executavel)
                            .canonicalFilePath();
    const QString build = QFileInfo(QStringLiteral(RETRATITO_PASTA_BUILD)).canonicalFilePath();
    return !exe.isEmpty() && (build.isEmpty() || !(exe + u'/').startsWith(build + u'/'));
}

void App::alternar(bool Ajustes::*campo)
{
    // What is in force is what the file holds, so the entry never shows a choice the next start
    // would not find.
    ajustes.*campo = !(ajustes.*campo);
    if (const auto falha = ajustes.salvar()) {
        ajustes.*campo = !(ajustes.*campo);
        Aviso::configNaoGravada(*falha);
    }
}

namespace {
// The entry in the autostart folder made to match `ligar`: nothing when it does, else why not.
std::optional<App::FalhaInicio> mudarEntrada(bool ligar, const QString& exe)
{
    using Onde = App::FalhaInicio::Onde;
    const QString arquivo = App::arquivoAutostart();
    if (!ligar) {
        errno = 0;
        if (QFile::exists(arquivo) && !QFile::remove(arquivo))
            return App::FalhaInicio{Onde::entrada, Guarda::falhaDeErrno(errno)}; // removing asks only the folder
        return std::nullopt;
    }
    const QByteArray texto = "[Desktop Entry]\nType=Application\nName=Retratito\nExec=" + argumentoExec(exe).toUtf8()
                             + " --bandeja\nX-GNOME-Autostart-enabled=true\nNoDisplay=true\n";
    // Read as config.txt is: a FIFO or a device there is neither waited on nor read without end, and what
    // cannot be read is not replaced.
    const QFileInfo info(arquivo);
    if (info.exists() && !info.isFile())
        return App::FalhaInicio{Onde::entrada, Guarda::Falha::ocupado};
    if (info.exists() || info.isSymLink()) {
        const std::optional<QByteArray> atual = Guarda::lerArquivo(arquivo);
        if (!atual)
            return App::FalhaInicio{Onde::entrada, Guarda::Falha::ilegivel};
        if (*atual == texto)
            return std::nullopt;
    }
    const QString pasta = info.path();
    errno = 0;
    if (!QDir().mkpath(pasta)) {
        const int erro = errno; // before the look below sets its own
        return App::FalhaInicio{Onde::pasta,
                                QFileInfo::exists(pasta) ? Guarda::Falha::ocupado : Guarda::falhaDeErrno(erro)};
    }
    errno = 0;
    if (!App::gravarSeguro(arquivo, texto))
        return App::FalhaInicio{Onde::entrada, Guarda::falhaAoGravar(arquivo, errno)};
    return std::nullopt;
}

// The reason in words that name the autostart folder or its entry, where the user has to look.
QString motivoInicio(const App::FalhaInicio& f)
{
    using Onde = App::FalhaInicio::Onde;
    if (f.onde == Onde::config)
        return Guarda::motivo(f.falha);
    if (f.onde == Onde::pasta) {
        switch (f.falha) {
        case Guarda::Falha::ocupado:
            return QStringLiteral("o lugar da pasta de inicialização automática está ocupado por outra coisa");
        case Guarda::Falha::semPermissao:
            return QStringLiteral("a pasta onde iria a de inicialização automática não deixa gravar");
        default:
            return Guarda::motivo(f.falha);
        }
    }
    switch (f.falha) {
    case Guarda::Falha::semPermissao:
        return QStringLiteral("a pasta de inicialização automática não deixa gravar");
    case Guarda::Falha::arquivoSemPermissao:
        return QStringLiteral("o arquivo de inicialização automática não deixa gravar");
    case Guarda::Falha::ambosSemPermissao:
        return QStringLiteral("a pasta e o arquivo de inicialização automática não deixam gravar");
    case Guarda::Falha::ocupado:
        return QStringLiteral("o lugar do arquivo de inicialização automática está ocupado por outra coisa");
    case Guarda::Falha::ilegivel:
        return QStringLiteral("o arquivo de inicialização automática não dá para ler");
    default:
        return Guarda::motivo(f.falha);
    }
}
} // namespace

std::optional<App::FalhaInicio> App::iniciarComSistema(bool ligar)
{
    if (!instalado())
        return std::nullopt;
    // The key goes first: it can be put back as it was, which an entry that cannot be read could not,
    // so a failure loses nothing the user did not change (and says so when even the key stays changed).
    const Guarda::Mapa config = Guarda::config();
    const QString chave = QStringLiteral("iniciar");
    if (const auto falha = Guarda::config({{chave, ligar ? QStringLiteral("1") : QStringLiteral("0")}}))
        return FalhaInicio{FalhaInicio::Onde::config, *falha};
    const QString exe =
        QFileInfo(executavel.isEmpty() ? QCoreApplication::applicationFilePath() : executavel).canonicalFilePath();
    if (auto falha = mudarEntrada(ligar, exe)) {
        // The next start follows the key, so it goes back to what agrees with the entry; when it cannot,
        // the message must not claim that nothing changed.
        const Guarda::Gravacao volta = config.contains(chave) ? Guarda::config({{chave, config.value(chave)}})
                                                              : Guarda::configTirar(chave);
        falha->chaveMudou = volta.has_value();
        return falha;
    }
    iniciarLigado = ligar;
    return std::nullopt;
}

void App::avisarInicio(const FalhaInicio& f)
{
    if (f.onde == FalhaInicio::Onde::config) {
        Aviso::configNaoGravada(f.falha);
        return;
    }
    QString texto = motivoInicio(f) + u'.';
    texto[0] = texto[0].toUpper();
    if (f.chaveMudou)
        texto += QStringLiteral(" A escolha ficou gravada nas configurações, mas a entrada de inicialização "
                                "automática não mudou.");
    // The folder that is there: one that could not be made is not, the one that refused it is.
    Aviso::mostrar(QStringLiteral("Não deu para mudar \"Abrir junto com o sistema\""),
                   texto + u'\n' + Guarda::existente(QFileInfo(arquivoAutostart()).path()));
}

QString App::mensagemInicio(const FalhaInicio& f)
{
    if (f.chaveMudou)
        return QStringLiteral("Configurações gravadas, mas \"Abrir junto com o sistema\" mudou só nelas, não na "
                              "inicialização automática: ")
               + motivoInicio(f) + u'.';
    return QStringLiteral("Configurações gravadas, mas \"Abrir junto com o sistema\" ficou como estava: ")
           + motivoInicio(f) + u'.';
}

bool App::acessoTela()
{
    // X11 grabs need no permission; a Wayland session hides other programs' windows from them.
    return qEnvironmentVariable("XDG_SESSION_TYPE") != QLatin1String("wayland");
}

void App::pedirPermissao()
{
    if (acessoTela())
        return;
    UI::alerta(QStringLiteral("O Retratito não consegue ver a tela nesta sessão"),
               QStringLiteral("Por enquanto o Retratito tira prints em sessões X11 (Xorg). Saia da sessão e "
                              "entre de novo escolhendo uma sessão Xorg na tela de login."),
               {QStringLiteral("OK")});
}

void App::abrirConfig()
{
    if (!janelaConfig) {
        QPointer<App> eu(this);
        auto* c = new Configuracoes(
            ajustes, iniciarLigado, instalado(), *atalhos, [eu] { return eu ? eu->descConta() : QString(); },
            [eu] { return eu && eu->sessao && !eu->sessao->visitante; },
            [eu] { return eu && eu->sessao && eu->sessao->visitante; }, this);
        QPointer<Configuracoes> cfg(c);
        c->salvo = [eu, cfg]() -> std::optional<QString> {
            if (!eu || !cfg)
                return std::nullopt;
            eu->atualizarDica();
            const bool ligar = cfg->cbIniciar->isChecked();
            if (ligar != eu->iniciarLigado)
                if (const auto falha = eu->iniciarComSistema(ligar))
                    return mensagemInicio(*falha);
            return std::nullopt;
        };
        c->pedeEntrar = [eu] { if (eu) eu->entrarGoogle(); };
        c->pedeSair = [eu] { if (eu) eu->sairDaConta(); };
        c->pedeAtualizar = [eu] { if (eu) eu->procurarAtualizacao(true); };
        c->pedeFechar = [eu] { if (eu) eu->fechar(); };
        c->pedePrint = [eu, cfg] {
            if (cfg)
                cfg->fechar();
            if (eu)
                eu->capturar(0.3);
        };
        c->fechou = [eu, cfg] {
            if (eu)
                eu->janelaConfig = nullptr;
            if (cfg)
                cfg->deleteLater(); // it is inside its own close handling
        };
        janelaConfig = c;
    }
    janelaConfig->mostrar();
}

void App::capturar(double atraso)
{
    if (capturando || saindo)
        return;
    capturando = true;
    if (atraso > 0) {
        relogioCaptura.start(int(atraso * 1000));
        return;
    }
    fotografar();
}

void App::dispararAtraso()
{
    if (!relogioCaptura.isActive())
        return;
    relogioCaptura.stop();
    fotografar();
}

QCoro::Task<> App::fotografar()
{
    QPointer<App> eu(this);
    if (!acessoTela()) {
        capturando = false;
        pedirPermissao();
        co_return;
    }
    // Neither our toast nor pinned toolbars may appear in the photos.
    bool escondeu = Aviso::atual() != nullptr;
    Aviso::esconder();
    for (Fixada* f : QList<Fixada*>(fixadas)) {
        if (!f->barraVisivel)
            continue;
        escondeu = true;
        f->vista->sairDaEdicao();
        if (Fixada::ativa == f)
            Fixada::ativa = nullptr;
        f->esconderBarra();
    }
    if (escondeu) {
        esperaBarras.start();
        co_await esperaBarras;
        if (!eu || encerrando || saindo)
            co_return;
    }
    // Whatever failed, the capture ends the same way.
    auto falhou = [this](const QString& erro) {
        capturando = false;
        devolverMemoria();
        if (acessoTela())
            UI::alerta(QStringLiteral("Algo deu errado na captura."), erro, {QStringLiteral("OK")});
        else
            pedirPermissao();
    };
    QList<FotoTela> fotos;
    QString erro;
    try {
        // The editor's windows map over the frozen screens, dimmed by the server; the pixels come in meanwhile.
        fotos = co_await Tela::capturar(corDoEscurecer().alpha());
        if (fotos.isEmpty())
            erro = ErroQZ(QStringLiteral("tela"), QStringLiteral("Nenhuma tela encontrada.")).mensagem;
    } catch (const std::exception& e) {
        erro = QString::fromUtf8(e.what());
    }
    if (!eu || saindo)
        co_return;
    if (!erro.isEmpty()) {
        falhou(erro);
        co_return;
    }
    appAnterior = rastreio.ultima();
    auto* c = new CapturaControlador(fotos, ajustes,
                                     [eu](Acao a, std::optional<QImage> img, std::optional<QString> leg) {
                                         if (eu)
                                             eu->terminouCaptura(a, std::move(img), std::move(leg));
                                     },
                                     &reservaCaptura);
    c->aoFixar = [eu](VistaCaptura* v, QRectF area) {
        if (eu)
            eu->fixar(v, area);
    };
    soltarControlador();
    controlador = c;
    try {
        c->mostrar();
    } catch (const std::exception& e) {
        // A part of a frozen screen never came in: its windows are closed already.
        soltarControlador();
        falhou(QString::fromUtf8(e.what()));
    }
}

void App::soltarControlador()
{
    if (!controlador)
        return;
    // Once its windows and photos are gone, their memory goes back to the system.
    connect(controlador, &QObject::destroyed, this, &App::devolverMemoria);
    // The controller is still on the stack that called us: release it later.
    controlador->deleteLater();
    controlador = nullptr;
}

void App::devolverMemoria()
{
    relogioMemoria.start();
}

void App::fixar(VistaCaptura* vista, QRectF area)
{
    soltarControlador();
    capturando = false;
    if (saindo) {
        // A pin that waited for its readings past the start of the quit: kept like any delivery.
        if (const std::optional<QImage> imagem = vista->resultado())
            guardarNaSaida(*imagem);
        vista->deleteLater();
        return;
    }
    ajustes.salvar();
    QPointer<App> eu(this);
    auto* f = new Fixada(
        vista, area,
        [eu](Acao acao, QImage imagem, std::optional<QString> legenda) {
            if (!eu)
                return;
            if (eu->saindo) {
                if (acao != Acao::cancelar && acao != Acao::fixar)
                    eu->guardarNaSaida(imagem);
                return;
            }
            // A pinned print's delivery returns to no earlier window.
            eu->appAnterior = 0;
            switch (acao) {
            case Acao::enviar:
                ++eu->enviando;
                [](QPointer<App> eu, QImage img, std::optional<QString> leg) -> QCoro::Task<> {
                    co_await eu->prepararEnvio(img, leg);
                    if (eu) {
                        --eu->enviando;
                        eu->devolverMemoria();
                    }
                }(eu, imagem, legenda);
                break;
            case Acao::copiar:
                eu->copiarEAvisar(imagem, false);
                break;
            case Acao::salvar:
                eu->salvarComo(imagem);
                break;
            case Acao::cancelar:
            case Acao::fixar:
                break;
            }
        },
        [eu](Fixada* f) {
            if (!eu)
                return;
            eu->fixadas.removeAll(f);
            f->deleteLater(); // it may be closing from inside one of its own handlers
        });
    f->setParent(this);
    f->anterior = [eu] { return eu ? eu->rastreio.ultima() : JanelaAnterior::Id(0); };
    fixadas.append(f);
    f->janela->show();
    f->janela->raise();
    f->ativar();
}

void App::reativarAnterior()
{
    if (appAnterior && !janelaConfig)
        JanelaAnterior::ativar(appAnterior); // does nothing when the window is gone
}

void App::terminouCaptura(Acao acao, std::optional<QImage> imagem, std::optional<QString> legenda)
{
    soltarControlador();
    capturando = false;
    if (saindo) {
        // A finish that waited for its readings past the start of the quit.
        if (imagem && acao != Acao::cancelar && acao != Acao::fixar)
            guardarNaSaida(*imagem);
        return;
    }
    ajustes.salvar();
    if (!imagem) {
        reativarAnterior();
        return;
    }
    switch (acao) {
    case Acao::enviar: {
        ++enviando;
        QPointer<App> eu(this);
        [](QPointer<App> eu, QImage img, std::optional<QString> leg) -> QCoro::Task<> {
            co_await eu->prepararEnvio(img, leg);
            if (eu) {
                --eu->enviando;
                eu->devolverMemoria();
            }
        }(eu, *imagem, legenda);
        break;
    }
    case Acao::copiar:
        copiarEAvisar(*imagem, true);
        break;
    case Acao::salvar:
        [](QPointer<App> eu, QImage img) -> QCoro::Task<> {
            co_await eu->salvarComo(img);
            if (eu)
                eu->reativarAnterior();
        }(QPointer<App>(this), *imagem);
        break;
    case Acao::cancelar:
    case Acao::fixar:
        reativarAnterior();
        break;
    }
}

QCoro::Task<> App::copiarImagem(QImage imagem)
{
    QPointer<App> eu(this);
    // Both encodings run on pool threads, side by side; the GUI thread only hands them over.
    QFuture<std::optional<QByteArray>> png =
        QtConcurrent::run([imagem] { return Imagem::dados(imagem, Imagem::Tipo::png); });
    QFuture<QByteArray> tiff = QtConcurrent::run([imagem] {
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        return QImageWriter(&b, "tiff").write(imagem) ? bytes : QByteArray();
    });
    imagem = QImage(); // the encoders hold their own references
    const std::optional<QByteArray> bytesPng = co_await png;
    const QByteArray bytesTiff = co_await tiff;
    // Once the quit began the print is on disk, and the clipboard leaves with us (or with the X server).
    if (!eu || eu->saindo)
        co_return;
    auto* dados = new QMimeData;
    if (bytesPng)
        dados->setData(QStringLiteral("image/png"), *bytesPng);
    if (!bytesTiff.isEmpty())
        dados->setData(QStringLiteral("image/tiff"), bytesTiff);
    QGuiApplication::clipboard()->setMimeData(dados, QClipboard::Clipboard);
    devolverMemoria(); // the encoders' buffers
}

QCoro::Task<> App::copiarEAvisar(QImage imagem, bool reativar)
{
    QPointer<App> eu(this);
    // Until the clipboard holds it, a quit keeps the print on disk (guardarEntregas).
    const EntregaEmCurso entrega(this, imagem);
    co_await copiarImagem(std::move(imagem));
    if (!eu)
        co_return;
    if (reativar)
        reativarAnterior();
    if (ajustes.avisos)
        Aviso::mostrar(QStringLiteral("Imagem copiada"), QStringLiteral("É só colar (Ctrl+V)."));
}

QString App::dataHora()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

bool App::gravarSeguro(const QString& caminho, const QByteArray& dados)
{
    QSaveFile f(caminho);
    if (f.open(QIODevice::WriteOnly)) {
        if (f.write(dados) != dados.size()) {
            f.cancelWriting();
            return false;
        }
        return f.commit();
    }
    const int erro = errno;
    if (QFileInfo::exists(caminho)) {
        errno = erro;
        return false;
    }
    QFile direto(caminho);
    if (!direto.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    if (direto.write(dados) != dados.size() || !direto.flush()) {
        direto.close();
        direto.remove();
        return false;
    }
    return true;
}

QCoro::Task<> App::salvarComo(QImage imagem)
{
    QPointer<App> eu(this);
    // Until it is written or the user cancels, a quit keeps the print on disk (guardarEntregas).
    const EntregaEmCurso entrega(this, imagem);
    QString proposto = QStringLiteral("Retratito_") + dataHora() + QStringLiteral(".png");
    // Only the user's Cancel drops the print: after a failed write the dialog opens again.
    for (;;) {
        std::optional<QString> caminho;
        if (escolherArquivo) {
            caminho = escolherArquivo(proposto, ajustes.pasta);
        } else {
            QFileDialog d(nullptr, QString(), ajustes.pasta);
            d.setAcceptMode(QFileDialog::AcceptSave);
            d.setNameFilters({QStringLiteral("PNG (*.png)"), QStringLiteral("JPEG (*.jpg *.jpeg)")});
            d.selectFile(proposto);
            d.setWindowFlag(Qt::WindowStaysOnTopHint, true);
            d.setOption(QFileDialog::DontConfirmOverwrite, false);
            const UI::LacoProprio laco;
            if (d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty())
                caminho = d.selectedFiles().first();
        }
        if (!eu || saindo || !caminho || caminho->isEmpty())
            co_return;
        const QString ext = QFileInfo(*caminho).suffix().toLower();
        const bool jpeg = ext == QLatin1String("jpg") || ext == QLatin1String("jpeg");
        const QString alvo = *caminho;
        // A named future: GCC 12 mishandles temporaries inside a co_await expression.
        QFuture<bool> gravando = QtConcurrent::run([imagem, jpeg, alvo] {
            const auto dados = jpeg ? Imagem::dados(imagem, Imagem::Tipo::jpeg, 0.92)
                                    : Imagem::dados(imagem, Imagem::Tipo::png);
            return dados && gravarSeguro(alvo, *dados);
        });
        const bool gravou = co_await gravando;
        if (!eu)
            co_return;
        devolverMemoria();
        if (gravou) {
            if (ajustes.avisos)
                Aviso::mostrar(QStringLiteral("Print salva"), alvo, QFileInfo(alvo).absolutePath(),
                               Aviso::Abre::pasta);
            co_return;
        }
        UI::alerta(QStringLiteral("Não deu para salvar a print nesse lugar."), QString(), {QStringLiteral("OK")});
        if (!eu || saindo)
            co_return;
        proposto = QFileInfo(alvo).fileName();
    }
}

QStringList App::pastasDePrints() const
{
    // A folder from the settings that cannot take a print (gone, a file, refusing writes, full): the default one.
    QStringList pastas{ajustes.pasta};
    if (Guarda::pastaPrints() != ajustes.pasta)
        pastas << Guarda::pastaPrints();
    return pastas;
}

std::optional<QString> App::salvarLocal(const QByteArray& dados, const QString& tipo)
{
    const QStringList pastas = pastasDePrints();
    const QString ext = tipo == QLatin1String("image/png") ? QStringLiteral("png") : QStringLiteral("jpg");
    const QString nome = QStringLiteral("Retratito_") + dataHora();
    for (const QString& pasta : std::as_const(pastas))
        if (QDir().mkpath(pasta))
            if (std::optional<QString> caminho = gravarNova(QDir(pasta).filePath(nome), ext, dados))
                return caminho;
    return std::nullopt;
}

std::optional<QString> App::gravarNova(const QString& base, const QString& ext, const QByteArray& dados)
{
    // Created exclusively: an existing print is never overwritten, the next "_N" is taken.
    for (int n = 1; n < 100000; ++n) {
        const QString candidato = n == 1 ? base + u'.' + ext : base + u'_' + QString::number(n) + u'.' + ext;
        QFile f(candidato);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(candidato))
                continue;
            return std::nullopt;
        }
        if (f.write(dados) != dados.size() || !f.flush()) {
            f.close();
            f.remove();
            return std::nullopt;
        }
        return candidato;
    }
    return std::nullopt;
}

QCoro::Task<> App::prepararEnvio(QImage imagem, std::optional<QString> legenda)
{
    QPointer<App> eu(this);
    // Once the quit has begun, it has kept the print (guardarEntregas) and this delivery stops.
    const EntregaEmCurso entrega(this, imagem);
    QFuture<std::optional<Imagem::Envio>> codificando =
        QtConcurrent::run([imagem] { return Imagem::paraEnvio(imagem); });
    const std::optional<Imagem::Envio> envio = co_await codificando;
    if (!eu || saindo)
        co_return;
    if (!envio) {
        UI::alerta(QStringLiteral("Não deu para montar a imagem da print."), QString(), {QStringLiteral("OK")});
        co_return;
    }
    entrega->envio = envio;
    if (!sessao) {
        const bool conta = co_await boasVindas(true);
        if (!eu || saindo)
            co_return;
        if (!conta) {
            if (const auto caminho = salvarLocal(envio->dados, envio->tipo)) {
                Aviso::mostrar(QStringLiteral("Print salva no computador"), *caminho);
                co_return;
            }
            co_await copiarImagem(imagem);
            if (eu)
                Aviso::mostrar(QStringLiteral("Não deu para guardar a print"),
                               QStringLiteral("Confira a pasta das prints nas configurações.") + naAreaDeTransferencia);
            co_return;
        }
    } else {
        reativarAnterior();
    }
    const std::shared_ptr<Sessao> conta = sessao;
    if (!conta)
        co_return;
    std::optional<QString> caminho;
    if (ajustes.salvarCopia || conta->visitante)
        caminho = entrega->caminho = salvarLocal(envio->dados, envio->tipo);
    co_await enviar(conta, envio->dados, envio->tipo, imagem.width(), imagem.height(), legenda, caminho, imagem);
}

QCoro::Task<> App::enviar(std::shared_ptr<Sessao> conta, QByteArray dados, QString tipo, int w, int h,
                          std::optional<QString> legenda, std::optional<QString> caminho, QImage imagem)
{
    QPointer<App> eu(this);
    if (item)
        item->setToolTip(QStringLiteral("Retratito · enviando…"));
    std::optional<Resultado> r;
    std::optional<ErroQZ> erroQZ;
    try {
        r = co_await enviarNuvem(*conta, dados, tipo, w, h, legenda);
    } catch (const ErroQZ& e) {
        erroQZ = e;
    } catch (...) {
        // Any other failure reads as a connection problem below.
    }
    if (!eu)
        co_return;
    // A sign-out or another sign-in meanwhile: the newer account and its stored item stay.
    const bool mesmaConta = sessao == conta;
    if (saindo) {
        // The quit kept the print; only a renewed session is worth storing now.
        if (r && mesmaConta)
            co_await guardarSessao(*conta);
        co_return;
    }
    if (r) {
        if (mesmaConta)
            co_await guardarSessao(*conta);
        if (!eu)
            co_return;
        QGuiApplication::clipboard()->setText(r->link);
        QString notas = conta->visitante ? QStringLiteral("\nVisitante: este link é apagado depois de 30 dias.") : QString();
        if (r->apagada) {
            notas += QStringLiteral("\nSua conta estava com 200 prints: a mais antiga foi apagada.");
        } else if (!conta->visitante) {
            try {
                const QString token = co_await conta->token();
                const Nuvem::Conta c = co_await Nuvem::lerConta(*conta, token);
                if (c.total > 149)
                    notas += QStringLiteral("\nVocê está chegando no limite de 200 prints. Entre e apague as antigas, "
                                            "ou elas serão apagadas automaticamente ao printar novas imagens.");
            } catch (...) {
            }
            if (!eu)
                co_return;
        }
        if (r->apagada || conta->visitante || notas.contains(QStringLiteral("200 prints")) || ajustes.avisos)
            Aviso::mostrar(QStringLiteral("Link copiado!"), r->link + notas, r->link);
        if (ajustes.abrirLink)
            UI::abrirWeb(r->link);
    } else if (erroQZ && erroQZ->codigo == QLatin1String("sessao")) {
        if (mesmaConta) {
            sessao.reset();
            ++mudancasConta;
            atualizarConta();
            co_await esquecerSessao();
            if (!eu)
                co_return;
        }
        if (!caminho)
            caminho = salvarLocal(dados, tipo);
        if (!caminho) {
            co_await copiarImagem(imagem);
            if (!eu)
                co_return;
        }
        Aviso::mostrar(QStringLiteral("Entre de novo"),
                       caminho ? QStringLiteral("Sua sessão venceu. A print ficou salva no computador: ") + *caminho
                               : QStringLiteral("Sua sessão venceu. Não deu para guardar a print no computador.")
                                     + naAreaDeTransferencia);
    } else {
        if (!caminho)
            caminho = salvarLocal(dados, tipo);
        if (!caminho) {
            co_await copiarImagem(imagem);
            if (!eu)
                co_return;
        }
        const QString mensagem = erroQZ ? erroQZ->mensagem : QStringLiteral("Confira a internet.");
        Aviso::mostrar(QStringLiteral("Não deu para enviar"),
                       mensagem + (caminho ? QStringLiteral("\nA print ficou salva no computador.")
                                           : QStringLiteral("\nNão deu para guardar a print no computador.")
                                                 + naAreaDeTransferencia));
    }
    atualizarDica();
}

namespace {
// An identity may carry an empty address: it reads as none.
std::optional<QString> emailDe(const Sessao& s)
{
    return s.email && !s.email->isEmpty() ? s.email : std::nullopt;
}
} // namespace

QString App::descConta() const
{
    if (!sessao)
        return QStringLiteral("Sem conta (você escolhe ao enviar a primeira print)");
    if (sessao->visitante)
        return QStringLiteral("Visitante: os links somem em 30 dias");
    const std::optional<QString> nome = sessao->nome && !sessao->nome->isEmpty() ? sessao->nome : std::nullopt;
    return QStringLiteral("Conectado como ") + emailDe(*sessao).value_or(nome.value_or(QStringLiteral("Google")));
}

QCoro::Task<> App::carregarSessao(QString refresh, bool visitante)
{
    QPointer<App> eu(this);
    const int antes = mudancasConta;
    // The renewal reads the real guest flag from the identity token.
    auto nova = std::make_shared<Sessao>(refresh, false);
    bool renovou = false;
    bool recusada = false;
    try {
        co_await renovar(*nova);
        renovou = true;
    } catch (const ErroQZ& e) {
        recusada = e.codigo == QLatin1String("sessao");
    } catch (...) {
    }
    // A sign-in, guest account, sign-out or dropped session meanwhile is newer than this.
    if (!eu || mudancasConta != antes)
        co_return;
    if (renovou) {
        sessao = nova;
        atualizarConta();
        co_await guardarSessao(*nova);
    } else if (recusada) {
        sessao.reset();
        atualizarConta();
        co_await esquecerSessao();
    } else {
        // Offline: the stored account as stored; its first use renews again.
        sessao = std::make_shared<Sessao>(refresh, visitante);
        atualizarConta();
    }
}

QCoro::Task<bool> App::boasVindas(bool paraEnviar)
{
    QPointer<App> eu(this);
    QString instrucao;
    if (atalhos)
        instrucao = atalhos->instrucao();
    const BoasVindas::Opcao o = co_await BoasVindas::perguntar(instrucao, paraEnviar);
    if (!eu)
        co_return false;
    switch (o) {
    case BoasVindas::Opcao::google:
        co_return co_await entrarGoogle();
    case BoasVindas::Opcao::visitante:
        co_return co_await entrarVisitante();
    case BoasVindas::Opcao::nada:
        break;
    }
    co_return sessao != nullptr;
}

namespace {
// The browser sign-in; the page opens through the web opener, which takes only web addresses.
struct LoginReal : App::Login {
    LoginNavegador login;
    LoginReal()
    {
        login.abrir = [](const QUrl& u) { UI::abrirWeb(u.toString()); };
    }
    QCoro::Task<std::optional<QString>> entrar() override { return login.entrar(); }
    void cancelar() override { login.cancelar(); }
};
} // namespace

QCoro::Task<bool> App::entrarGoogle()
{
    if (entrando)
        co_return false;
    entrando = true;
    QPointer<App> eu(this);
    const std::shared_ptr<Login> login = novoLogin ? novoLogin() : std::make_shared<LoginReal>();
    Espera espera(QStringLiteral("Termine de entrar no navegador que abriu.\nDepois clique em \"Conectar\"."),
                  [login] { login->cancelar(); });
    espera.mostrar();
    const std::optional<QString> token = co_await login->entrar();
    if (!eu)
        co_return false;
    if (token) {
        auto nova = std::make_shared<Sessao>(*token, false);
        std::optional<QString> erro;
        try {
            co_await renovar(*nova);
        } catch (const std::exception& e) {
            erro = QString::fromUtf8(e.what()); // a cloud error's what() is its message
        }
        if (!eu)
            co_return false;
        espera.fechar();
        if (erro) {
            atualizarConta();
            UI::alerta(QStringLiteral("Não deu para entrar agora. Tente de novo."), *erro, {QStringLiteral("OK")});
            if (eu)
                entrando = false;
            co_return false;
        }
        sessao = nova;
        ++mudancasConta;
        atualizarConta();
        co_await guardarSessao(*nova);
        if (!eu)
            co_return false;
    } else {
        espera.fechar();
        atualizarConta();
    }
    entrando = false;
    if (!sessao || sessao->visitante)
        co_return false;
    Aviso::mostrar(QStringLiteral("Conta conectada"),
                   QStringLiteral("Suas prints vão para ") + emailDe(*sessao).value_or(QStringLiteral("a sua conta"))
                       + QStringLiteral("."));
    co_return true;
}

QCoro::Task<bool> App::entrarVisitante()
{
    if (entrando)
        co_return false;
    entrando = true;
    QPointer<App> eu(this);
    Espera espera(QStringLiteral("Criando conta de visitante…"));
    espera.mostrar();
    std::optional<Sessao> nova;
    QString erro;
    try {
        nova.emplace(co_await Sessao::novoVisitante());
    } catch (const std::exception& e) {
        erro = QString::fromUtf8(e.what()); // a cloud error's what() is its message
    }
    if (!eu)
        co_return false;
    espera.fechar();
    if (!nova) {
        UI::alerta(QStringLiteral("Não deu para criar a conta de visitante agora."),
                   QStringLiteral("Confira a internet e tente de novo.\n\n") + erro, {QStringLiteral("OK")});
        if (eu)
            entrando = false;
        co_return false;
    }
    const auto conta = std::make_shared<Sessao>(std::move(*nova));
    sessao = conta;
    ++mudancasConta;
    atualizarConta();
    co_await guardarSessao(*conta);
    if (eu)
        entrando = false;
    co_return true;
}

void App::sairDaConta()
{
    if (!sessao)
        return;
    const int r = sessao->visitante
                      ? UI::alerta(QStringLiteral("Sair do modo visitante neste computador?"),
                                   QStringLiteral("Os links já enviados continuam valendo até completar 30 dias."),
                                   {QStringLiteral("Sair"), QStringLiteral("Cancelar")})
                      : UI::alerta(QStringLiteral("Sair da conta ") + sessao->email.value_or(QString())
                                       + QStringLiteral(" neste computador?"),
                                   QStringLiteral("Suas prints continuam na nuvem."),
                                   {QStringLiteral("Sair"), QStringLiteral("Cancelar")});
    if (r != 0)
        return;
    sessao.reset();
    ++mudancasConta;
    esquecerSessao();
    atualizarConta();
    Aviso::mostrar(QStringLiteral("Você saiu"),
                   QStringLiteral("Na próxima print o Retratito pergunta se quer entrar com Google ou usar como visitante."));
}

void App::atualizarConta()
{
    // The settings window's account row follows every change of account.
    if (janelaConfig)
        janelaConfig->atualizarConta();
}

bool App::ocioso() const
{
    return !capturando && enviando <= 0 && !entrando && fixadas.isEmpty();
}

QCoro::Task<bool> App::esperarOcioso()
{
    QPointer<App> eu(this);
    while (!ocioso()) {
        relogioOcioso.start();
        co_await relogioOcioso;
        if (!eu || encerrando)
            co_return false;
    }
    relogioOcioso.stop();
    co_return true;
}

QCoro::Task<> App::antesDeTrocar(QPointer<App> eu)
{
    // The running folder is replaced only while nothing of ours is half done.
    if (eu && !eu->encerrando)
        co_await eu->esperarOcioso();
}

QCoro::Task<> App::procurarAtualizacao(bool manual)
{
    if (atualizando)
        co_return;
    atualizando = true;
    QPointer<App> eu(this);
    // Calls and their arguments are made before co_await: GCC 12 was seen destroying a temporary argument
    // of an awaited call twice (the hook's QPointer below).
    const QString endereco = Config::siteBase() + QStringLiteral("/retratito/baixar/versao-linux.json");
    QCoro::Task<std::optional<Atualizador::Info>> busca = instalador.verificar(endereco);
    const std::optional<Atualizador::Info> aviso = co_await std::move(busca);
    if (!eu || encerrando)
        co_return;
    // An unreachable or unreadable notice looks like no news.
    if (!aviso || !instalador.maior(aviso->versao, instalador.versao())) {
        if (manual)
            Aviso::mostrar(QStringLiteral("Retratito em dia"),
                           QStringLiteral("Você já tem a versão mais nova (") + instalador.versao() + QStringLiteral(")."));
        atualizando = false;
        co_return;
    }
    const QString v = aviso->versao;
    // A version that failed to install is not tried again by the timers while we run; by hand it is.
    bool instalar = false;
    if (instalador.podeTrocar()) {
        instalar = manual || versaoQueFalhou != v;
        if (manual)
            Aviso::mostrar(QStringLiteral("Atualizando o Retratito…"),
                           QStringLiteral("Baixando a versão ") + v
                               + QStringLiteral(". Ele fecha e abre sozinho em instantes."));
    }
    if (instalar) {
        bool trocou = false;
        try {
            const std::function<QCoro::Task<>()> gancho = [eu] { return antesDeTrocar(eu); };
            QCoro::Task<> instalacao = instalador.baixarETrocar(*aviso, gancho);
            co_await std::move(instalacao);
            trocou = true;
        } catch (...) {
            // The reason is never shown: the announcement below lets the user update by hand.
        }
        if (!eu || encerrando)
            co_return;
        if (trocou) {
            // Something may have started during the swap; it ends before we quit.
            if (!co_await esperarOcioso())
                co_return;
            // Written before the relaunch: the new copy reads it at its launch.
            Guarda::config(Guarda::Mapa{{QStringLiteral("atualizou"), v}});
            instalador.reabrir();
            sair();
            atualizando = false;
            co_return;
        }
        versaoQueFalhou = v;
    }
    // By hand every check announces; the timers announce a version once.
    const Guarda::Mapa config = Guarda::config();
    const QString avisou = QStringLiteral("avisouVersao");
    if (manual || !config.contains(avisou) || config.value(avisou) != v) {
        Guarda::config(Guarda::Mapa{{avisou, v}});
        const QString pagina = Config::siteRaiz() + QStringLiteral("/retratito");
        Aviso::mostrar(QStringLiteral("Saiu o Retratito ") + v, QStringLiteral("Clique aqui para baixar a versão nova."),
                       pagina);
        if (manual)
            UI::abrirWeb(pagina);
    }
    atualizando = false;
}
