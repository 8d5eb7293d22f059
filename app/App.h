#pragma once
// The application delegate: tray icon and menu, shortcuts, the capture-and-delivery flow,
// the account line, the login item. One per process in normal mode; everything on the GUI thread.
#include "nucleo/Ajustes.h"
#include "cloud/Nuvem.h"
#include "cloud/Sessao.h"
#include "nucleo/Guarda.h"
#include "nucleo/Tela.h"
#include "editor/Captura.h"
#include "editor/Fixada.h"
#include "platform/JanelaAnterior.h"
#include "updater/Atualizador.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QObject>
#include <QSystemTrayIcon>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class Atalhos;
class Configuracoes;
class QMenu;
class Sessao;

class App : public QObject {
    Q_OBJECT
public:
    App();
    ~App() override;

    // The launch: tray, shortcuts, login item, update timer, stored account, welcome toast.
    QCoro::Task<> iniciar();
    // A second launch asked us to open again: capture unless one of our windows is visible.
    void reaberto();
    // The quit, from the menu, the settings window, the updater, a termination signal or the session
    // manager (its request to end the application): shortcuts released, settings written, prints under
    // delivery kept on disk (in the default prints folder when the settings' one refuses them; a loss told
    // on standard error), open menus and modal dialogs closed and, once their loops have returned, windows
    // and pinned prints closed; then the event loop ends once uploads, keychain jobs and the scramble
    // readings a finish waits for are done, or `prazoSaida` ms after the start, when such a finish goes
    // with its unread regions covered. Calls while quitting change nothing.
    void fechar();
    // The X server is gone and the event loop cannot turn again (exit() is under way): the same quit,
    // its waits done here and now, within the same bound.
    void fecharSemServidor();
    bool saindo = false;
    int prazoSaida = 3000;
    // Seam for tests: ending the event loop (every loop, the nested ones too; no quit request of its own).
    std::function<void()> terminar = [] { QCoreApplication::exit(0); };

    // Tray and menu.
    void ativado(QSystemTrayIcon::ActivationReason r);
    void cliqueIcone();
    void montarMenu();
    // Why the login item was left as it was: its entry in the autostart folder could not be changed, the
    // folder could not be made, or config.txt refused the "iniciar" key.
    struct FalhaInicio {
        enum class Onde { entrada, pasta, config } onde;
        Guarda::Falha falha;
        // After the entry failed, the key could not be put back either: config.txt holds the new choice.
        bool chaveMudou = false;
        bool operator==(const FalhaInicio&) const = default;
    };
    // Nothing when the login item and the "iniciar" key both changed; otherwise both stay as they were,
    // but for a key that could not be put back (`chaveMudou`).
    std::optional<FalhaInicio> iniciarComSistema(bool ligar);
    // A login item switched from the tray that did not change: says why, where, and whether config.txt
    // holds the new choice all the same.
    static void avisarInicio(const FalhaInicio& f);
    // The settings window's line for it; the window's other settings are written by then.
    static QString mensagemInicio(const FalhaInicio& f);
    // A tray entry's on/off setting: flipped and written, or left as it was and the failure told.
    void alternar(bool Ajustes::*campo);
    static bool instalado();
    static QString arquivoAutostart();
    bool abertoNoLogin() const { return false; } // autostart starts us with "--bandeja" instead
    void pedirPermissao();
    void abrirConfig();
    static bool acessoTela();

    // Capture and delivery.
    void capturar(double atraso);
    void dispararAtraso(); // runs a pending delayed capture now
    QCoro::Task<> fotografar();
    void terminouCaptura(Acao acao, std::optional<QImage> imagem, std::optional<QString> legenda);
    // The editor pinned its selection: `area` in global coordinates.
    void fixar(VistaCaptura* vista, QRectF area);
    // Encoding and writing run on pool threads; the dialog and the clipboard stay on this one.
    QCoro::Task<> salvarComo(QImage imagem);
    QCoro::Task<> copiarImagem(QImage imagem);
    // Copies, then (when `reativar`) returns to the earlier window, then says so.
    QCoro::Task<> copiarEAvisar(QImage imagem, bool reativar);
    static QString dataHora();
    QCoro::Task<> prepararEnvio(QImage imagem, std::optional<QString> legenda);
    // A new file in the prints folder, else in the default one; nothing when neither takes it.
    std::optional<QString> salvarLocal(const QByteArray& dados, const QString& tipo);
    // `imagem` goes to the clipboard when the upload fails and no local copy could be made.
    QCoro::Task<> enviar(std::shared_ptr<Sessao> conta, QByteArray dados, QString tipo, int w, int h,
                         std::optional<QString> legenda, std::optional<QString> caminho, QImage imagem);
    void reativarAnterior();
    void atualizarDica();

    // Account.
    QString descConta() const;
    QCoro::Task<> carregarSessao(QString refresh, bool visitante);
    QCoro::Task<bool> boasVindas(bool paraEnviar);
    QCoro::Task<bool> entrarGoogle();
    QCoro::Task<bool> entrarVisitante();
    void sairDaConta();
    // Refreshes the settings window's account line; called after every change of `sessao`.
    void atualizarConta();

    // One browser sign-in: the refresh token, or nothing when cancelled, timed out or failed.
    struct Login {
        virtual ~Login() = default;
        virtual QCoro::Task<std::optional<QString>> entrar() = 0;
        virtual void cancelar() = 0;
    };
    // Seam for tests: makes each sign-in attempt (the default opens the browser).
    std::function<std::shared_ptr<Login>()> novoLogin;
    // Seam for tests: renewing an account (a test holds the launch renewal back with it).
    std::function<QCoro::Task<>(Sessao&)> renovar = [](Sessao& s) { return s.renovar(); };
    // Seams for tests: writing and deleting the stored account.
    std::function<QCoro::Task<>(const Sessao&)> guardarSessao = Guarda::salvar;
    std::function<QCoro::Task<>()> esquecerSessao = Guarda::apagarSessao;
    // Counts sign-ins, guest accounts, sign-outs and dropped sessions: a launch renewal that
    // finishes after any of them leaves the account alone. A pointer comparison would miss a
    // sign-in followed by a sign-out.
    int mudancasConta = 0;

    // Updates: one check of the version notice and, when a newer copy can be installed, its
    // installation and relaunch. A call while another runs does nothing.
    QCoro::Task<> procurarAtualizacao(bool manual);
    // No capture, upload, sign-in or pinned print under way: a swap or a quit would cut it short.
    bool ocioso() const;
    // Seams for tests: what the driver asks of the installer (the defaults are the real calls).
    struct Instalador {
        std::function<QCoro::Task<std::optional<Atualizador::Info>>(QString)> verificar = Atualizador::verificar;
        std::function<bool(const QString&, const QString&)> maior = Atualizador::maior;
        std::function<QString()> versao = Atualizador::versao;
        std::function<bool()> podeTrocar = Atualizador::podeTrocar;
        std::function<QCoro::Task<>(Atualizador::Info, std::function<QCoro::Task<>()> antesDeTrocar)> baixarETrocar =
            [](Atualizador::Info info, std::function<QCoro::Task<>()> antes) {
                return Atualizador::baixarETrocar(std::move(info), {}, std::move(antes));
            };
        std::function<void()> reabrir = Atualizador::reabrirQuandoFechar;
    } instalador;
    // Seam for tests: quitting once the new copy is in place.
    std::function<void()> sair = [this] { fechar(); };
    // The idle poll while an installed update waits (1 s); tests fire it.
    QTimer relogioOcioso;

    // Writes `dados` over `caminho` through a temporary file beside it, so a failed write never
    // truncates the file it replaces; in place only when no temporary file can be made and the
    // target does not exist yet. On failure errno says why.
    static bool gravarSeguro(const QString& caminho, const QByteArray& dados);

    QSystemTrayIcon* item = nullptr;
    QMenu* menu = nullptr;
    std::unique_ptr<Atalhos> atalhos;
    std::shared_ptr<Sessao> sessao;
    bool capturando = false;
    bool entrando = false;
    Ajustes ajustes;
    bool iniciarLigado = false;
    QPointer<Configuracoes> janelaConfig;
    QPointer<CapturaControlador> controlador;
    ReservaJanelas reservaCaptura; // capture windows kept between captures, without photos
    JanelaAnterior::Id appAnterior = 0;
    QTimer relogioUpdate;
    bool atualizando = false;
    int enviando = 0;
    // A print from the start of its upload, copy or save to its end; the quit writes the ones without a
    // local copy.
    struct Entrega {
        QImage imagem;
        std::optional<Imagem::Envio> envio; // once encoded
        std::optional<QString> caminho;     // its local copy
    };
    QList<std::shared_ptr<Entrega>> entregas;
    // One delivery, listed in `entregas` for as long as this lives.
    class EntregaEmCurso {
    public:
        EntregaEmCurso(App* app, const QImage& imagem)
            : app(app), entrega(std::make_shared<Entrega>(Entrega{imagem, {}, {}}))
        {
            app->entregas.append(entrega);
        }
        ~EntregaEmCurso()
        {
            if (app)
                app->entregas.removeOne(entrega);
        }
        EntregaEmCurso(const EntregaEmCurso&) = delete;
        EntregaEmCurso& operator=(const EntregaEmCurso&) = delete;
        Entrega* operator->() const { return entrega.get(); }

    private:
        QPointer<App> app;
        std::shared_ptr<Entrega> entrega;
    };
    QList<Fixada*> fixadas; // open pinned prints, oldest first; children of the delegate
    std::optional<QString> versaoQueFalhou;
    JanelaAnterior rastreio;

    // Seams for tests: the save dialog's answer, the cloud upload, the executable's path.
    std::function<std::optional<QString>(const QString& proposto, const QString& pasta)> escolherArquivo;
    std::function<QCoro::Task<Resultado>(Sessao&, QByteArray, QString, int, int, std::optional<QString>)>
        enviarNuvem = Nuvem::enviar;
    static inline QString executavel; // empty: the running one
    QTimer relogioCaptura; // the trigger's delay
    QTimer esperaBarras;   // lets the hidden toast and pinned toolbars leave the screen before the photos
    QTimer relogioMemoria; // gives freed memory back to the system, once the current work is done
    void devolverMemoria();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    // Returns once ocioso() holds, testing again at each poll; false when the delegate is going away.
    QCoro::Task<bool> esperarOcioso();
    QCoro::Task<> esperarLacos();
    void fecharJanelas();
    QCoro::Task<> terminarSaida();
    bool leiturasPendentes() const;
    // Finishes still waiting for readings go now, what the quit kept open closes, the event loop ends.
    void concluirSaida();
    void guardarEntregas();
    // A delivery that ends during the quit: its print goes to the prints folder instead.
    void guardarNaSaida(const QImage& imagem);
    void avisarPerda();
    // Where salvarLocal tries, in order.
    QStringList pastasDePrints() const;
    static std::optional<QString> gravarNova(const QString& base, const QString& ext, const QByteArray& dados);
    QDeadlineTimer prazoFim;                // the quit's bound, from its start
    bool janelasFechadas = false;           // the quit has closed the windows (after the nested loops)
    bool concluida = false;                 // the quit has ended the event loop
    QList<QPointer<VistaCaptura>> esperas; // views whose finish waits for readings at the quit
    static QCoro::Task<> antesDeTrocar(QPointer<App> eu);
    // Lets go of the editor (later: it may be calling us) and then of its memory.
    void soltarControlador();
    bool encerrando = false; // set by the destructor: a resumed capture stops at once

};
