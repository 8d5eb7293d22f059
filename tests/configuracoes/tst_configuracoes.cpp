// The settings window on a real X server: keys typed by xdotool into the recorders while the global
// shortcuts are grabbed, the save and its refusals, the account row.
#include "app/App.h"
#include "app/Configuracoes.h"
#include "kit/BotaoAcao.h"
#include "nucleo/Ajustes.h"
#include "nucleo/Atalhos.h"
#include "nucleo/Guarda.h"
#include "kit/Aviso.h"
#include "kit/UI.h"
#include "tests/apoio/Aviso.h"
#include "tests/apoio/SemGravar.h"
#include "tests/apoio/X11.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLayout>
#include <QMenu>
#include <QtTest>

// Needed before a test table can hold this type as a column, as addColumn() and QFETCH store
// values through the meta-type system.
Q_DECLARE_METATYPE(std::optional<Tecla>)

namespace QTest {
// Has to be declared before the first QCOMPARE on this type, so that a failure prints the
// shortcut's text in place of an unreadable value.
template <>
char* toString(const std::optional<Tecla>& t)
{
    // Qt Test releases the returned text with delete[], which matches qstrdup(). The copy is made
    // while the temporary behind qPrintable() is still alive.
    return qstrdup(t ? qPrintable(t->texto()) : "nada");
}
} // namespace QTest

namespace {
// These two are the starting shortcuts: initTestCase() registers them and init() puts them back,
// so each test may assume they are in force.
const Tecla superShiftX{7, 4608};
const Tecla print{105, 0};
// Has to match the window's own hint word for word: gravar() compares with it, and
// linhaDeAvisoFixa() measures it.
const QString dicaGravando = QStringLiteral("Aperte a combinação (Delete = nenhum, Esc = cancelar).");

void xdotool(const QStringList& args)
{
    // A failed QCOMPARE returns from this helper, not from the test, so the caller goes on and its
    // next wait may fail as well.
    QCOMPARE(X11Teste::xdotool(args), 0);
}

// Finds a button by its exact title and returns the first match, or null if there is none. Callers
// that click the result at once depend on the title being right.
BotaoAcao* botao(QWidget* janela, const QString& titulo)
{
    for (BotaoAcao* b : janela->findChildren<BotaoAcao*>())
        if (b->text() == titulo)
            return b;
    return nullptr;
}

QByteArray lerConfig()
{
    QFile f(Guarda::pasta() + QStringLiteral("/config.txt"));
    // A missing file gets a text of its own, so comparing contents before and after an action also
    // notices a file being created or removed, which an empty result would hide.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<sem arquivo>");
}
} // namespace

// The shortcut service lives for the whole run, because its grabs belong to the X server, while
// settings and window are made afresh for each test. Keys travel through the real server and
// arrive later, so checks that follow a key mostly wait with QTRY instead of comparing at once.
class TstConfiguracoes : public QObject {
    Q_OBJECT

    int prints = 0;
    // The window holds references to the other two objects. Members are destroyed in reverse
    // order, so cfg, declared last, goes first even if cleanup() did not run.
    std::unique_ptr<Atalhos> atalhos;
    std::unique_ptr<Ajustes> aj;
    std::unique_ptr<Configuracoes> cfg;
    // The window reads these three through callbacks, so a test can change the account while the
    // window is open and then ask for a refresh.
    QString descricao;
    bool logado = false, visitante = false;

    void abrir()
    {
        // The lambdas capture this and read the fields when called, not now, which is what lets
        // conta() change them later.
        cfg = std::make_unique<Configuracoes>(*aj, false, true, *atalhos, [this] { return descricao; },
                                              [this] { return logado; }, [this] { return visitante; });
        QWidget* w = cfg->janela.get();
        cfg->mostrar();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // xdotool sends its keys to the active window, so the test must not go on until the window
        // manager has made this one active. Being exposed is not enough.
        xdotool({"windowactivate", "--sync", QString::number(w->winId())});
        QTRY_VERIFY(w->isActiveWindow());
    }

    // A click on the recorder, as the user starts a recording.
    void clicar(QWidget* alvo)
    {
        const QPoint p = alvo->mapToGlobal(alvo->rect().center());
        xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
    }

    // The recorder's picture: idle, it looks like a fresh box holding the same value.
    static QImage desenho(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    void gravar(CaixaTecla* t)
    {
        // The click travels through the X server, so recording starts some time later and has to
        // be waited for.
        clicar(t);
        QTRY_VERIFY(t->ativa());
        QCOMPARE(cfg->aviso->text(), dicaGravando);
        // The grabs are gone: the current shortcut must reach the recorder.
        QCOMPARE(atalhos->estado(0), std::optional<bool>(false));
    }

private slots:
    void initTestCase()
    {
        // Both the key grabs and xdotool need X11. On another platform the tests would fail in
        // confusing ways, so the run stops here with a clear reason.
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "precisa de um servidor X");
        atalhos = std::make_unique<Atalhos>([this] { ++prints; }, superShiftX, print);
        // Registration is not finished when the constructor returns, so the first state is waited
        // for.
        QTRY_COMPARE(atalhos->estado(0), std::optional<bool>(true));
        QCOMPARE(atalhos->estado(1), std::optional<bool>(true));
    }

    void init()
    {
        prints = 0;
        descricao.clear();
        logado = visitante = false;
        // Several tests read the file's mere existence as proof that something was saved, so it
        // has to be gone before each one.
        QFile::remove(Guarda::pasta() + QStringLiteral("/config.txt"));
        aj = std::make_unique<Ajustes>();
        // An earlier test may have saved other shortcuts into the shared service. They are
        // restored before the window opens, so that it starts from the known pair.
        atalhos->definir(superShiftX, print);
        abrir();
    }

    void cleanup()
    {
        // The window goes before the settings it refers to. The other order would leave it with a
        // dangling reference while it closes.
        cfg.reset();
        aj.reset();
    }

    void teclas_data()
    {
        QTest::addColumn<QStringList>("aperta");
        // Rows that keep recording leave valor at the old shortcut, and their empty mostra is not
        // compared with anything, since the box is not showing a value then.
        QTest::addColumn<bool>("continua"); // still recording afterwards
        QTest::addColumn<std::optional<Tecla>>("valor");
        QTest::addColumn<QString>("mostra");
        QTest::addColumn<QString>("aviso");
        const auto velho = std::optional<Tecla>(Tecla{96, 0}); // F5, put in before recording
        const QString recusa = CaixaTecla::textoRecusa;
        QTest::newRow("letra sozinha") << QStringList{"a"} << true << velho << "" << recusa;
        // In an ordinary window Tab would move the focus to the next control. Here it must be
        // taken as a refused key, and the recording must go on.
        QTest::newRow("Tab fica na caixa") << QStringList{"Tab"} << true << velho << "" << recusa;
        // The refusal caused by the first key must be gone once the second is accepted, hence the
        // empty message.
        QTest::newRow("letra e depois Super+Shift+X")
            << QStringList{"a", "super+shift+x"} << false << std::optional<Tecla>(superShiftX) << "Super+Shift+X" << "";
        QTest::newRow("Ctrl+Alt+P") << QStringList{"ctrl+alt+p"} << false << std::optional<Tecla>(Tecla{35, 0x900})
                                    << "Ctrl+Alt+P" << "";
        QTest::newRow("Print Screen sozinha") << QStringList{"Print"} << false << std::optional<Tecla>(print)
                                              << "Print Screen" << "";
        QTest::newRow("Esc mantém") << QStringList{"Escape"} << false << velho << "F5" << "";
        QTest::newRow("Backspace apaga") << QStringList{"BackSpace"} << false << std::optional<Tecla>()
                                         << "Nenhum" << "";
        QTest::newRow("Delete apaga") << QStringList{"Delete"} << false << std::optional<Tecla>() << "Nenhum"
                                      << "";
    }
    void teclas()
    {
        QFETCH(QStringList, aperta);
        QFETCH(bool, continua);
        QFETCH(std::optional<Tecla>, valor);
        QFETCH(QString, mostra);
        QFETCH(QString, aviso);
        CaixaTecla* t = cfg->t1;
        // The starting value differs from both registered shortcuts, so a box that kept its old
        // value can be told from one that recorded a new key.
        t->mudarValor(Tecla{96, 0});
        gravar(t);
        for (const QString& k : aperta) {
            // The message is noted before the key is sent, as its change is the sign that a
            // refused key arrived. An accepted key is noticed by the recording ending instead, so
            // those rows do not wait here.
            const QString antes = cfg->aviso->text();
            xdotool({"key", k});
            if (continua)
                QTRY_VERIFY(cfg->aviso->text() != antes);
        }
        if (!continua) {
            QTRY_VERIFY(!t->ativa());
            QCOMPARE(t->valor, valor);
            QCOMPARE(t->valor ? t->valor->nome() : QStringLiteral("Nenhum"), mostra);
        // A second box that never recorded serves as the picture of the idle state. It shares the
        // parent so that palette and font match, and comparing images catches a highlight or hint
        // left over from recording.
        CaixaTecla parada(t->parentWidget()); // same palette and font, never shown
        parada.mudarValor(valor);
        QCOMPARE(desenho(t), desenho(&parada));
            // Recording ended: the grabs are back.
            QCOMPARE(atalhos->estado(0), std::optional<bool>(true));
        } else {
            QVERIFY(t->ativa());
            QCOMPARE(t->valor, valor);
        }
        QCOMPARE(cfg->aviso->text(), aviso);
        // The capture shortcut typed into the recorder takes no print.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(prints, 0);
    }

    // After the recording the new shortcut is only shown; "Salvar" stores and registers it.
    void apagadoSalvoComoNenhum()
    {
        gravar(cfg->t2);
        xdotool({"key", "Delete"});
        QTRY_VERIFY(!cfg->t2->ativa());
        // The grab is back for the shortcut still in force, although the box now shows none.
        // Recording alone must not change the service.
        QCOMPARE(atalhos->estado(1), std::optional<bool>(true)); // not saved yet
        QVERIFY(cfg->aplicar());
        // "No shortcut" is written as a word instead of leaving the key out, so the file can tell
        // a removed shortcut from one that was not set.
        QCOMPARE(Guarda::config().value(QStringLiteral("atalho2")), QStringLiteral("nenhum"));
        QCOMPARE(Guarda::config().value(QStringLiteral("atalho1")), superShiftX.texto());
        // Empty, not false: the service now has no second shortcut, which is also why its status
        // label is blank.
        QCOMPARE(atalhos->estado(1), std::optional<bool>());
        QCOMPARE(cfg->st2->text(), QString());
        QCOMPARE(cfg->st1->text(), QStringLiteral("✓ funcionando"));
    }

    // A shortcut recorded and saved works at once.
    void gravadoFuncionaLogo()
    {
        gravar(cfg->t1);
        xdotool({"key", "ctrl+alt+p"});
        QTRY_VERIFY(!cfg->t1->ativa());
        cfg->salvarEFechar();
        QVERIFY(!cfg->janela->isVisible());
        QCOMPARE(aj->atalho1, std::optional<Tecla>(Tecla{35, 0x900}));
        xdotool({"key", "ctrl+alt+p"});
        // Waiting for this print first keeps it from mixing with those caused by the next keys.
        QTRY_COMPARE(prints, 1);
        xdotool({"key", "super+shift+x"}); // the old one is let go
        // The two keys together should add one print: none from the released shortcut, and one
        // from Print, which is still the second shortcut.
        xdotool({"key", "Print"});
        QTRY_COMPARE(prints, 2);
    }

    void fecharGravando()
    {
        bool fechou = false;
        cfg->fechou = [&] { fechou = true; };
        gravar(cfg->t1);
        xdotool({"key", "super+shift+x"}); // reaches the recorder, not the grab
        QTRY_COMPARE(cfg->t1->valor, std::optional<Tecla>(superShiftX));
        gravar(cfg->t1);
        // Closing in the middle of a recording has to end it and give the grabs back, or the
        // global shortcuts would stay dead after the window is gone.
        cfg->janela->close();
        QVERIFY(fechou);
        QVERIFY(!cfg->t1->ativa());
        QCOMPARE(atalhos->estado(0), std::optional<bool>(true));
        QCOMPARE(prints, 0);
        xdotool({"key", "super+shift+x"});
        QTRY_COMPARE(prints, 1);
        // Nothing was saved, and the service no longer reports to the closed window.
        QVERIFY(!QFile::exists(Guarda::pasta() + QStringLiteral("/config.txt")));
        // The callback was set for the window. Left in place, it would be called on an object that
        // may no longer exist.
        QVERIFY(!atalhos->mudouConfig);
    }

    void restaurarPadroes_data()
    {
        QTest::addColumn<bool>("salvar");
        QTest::newRow("Cancelar") << false;
        QTest::newRow("Salvar") << true;
    }
    void restaurarPadroes()
    {
        QFETCH(bool, salvar);
        // Each value is moved away from its default, so that restoring it is visible and
        // cancelling has something to preserve.
        aj->tamFonte = 44;
        aj->avisos = false;
        aj->atalho2.reset();
        aj->pasta = QDir::homePath() + QStringLiteral("/outra");
        // The window takes its values from the settings when it is built, so the one opened by
        // init() would not show these changes.
        cfg.reset();
        abrir();
        // Restoring fills in the window and leaves the settings as they are. With Cancelar the
        // text size must still be 44 and no file may exist; with Salvar it becomes 20 and is
        // written.
        cfg->restaurar();
        QCOMPARE(cfg->t2->valor, std::optional<Tecla>(print));
        QVERIFY(cfg->cbAvisos->isChecked());
        QVERIFY(cfg->cbIniciar->isChecked());
        QCOMPARE(cfg->pasta->text(), Guarda::pastaPrints());
        if (salvar)
            cfg->salvarEFechar();
        else
            cfg->fechar();
        QVERIFY(!cfg->janela->isVisible());
        QCOMPARE(aj->tamFonte, salvar ? 20 : 44);
        QCOMPARE(aj->avisos, salvar);
        QCOMPARE(aj->atalho2, salvar ? std::optional<Tecla>(print) : std::nullopt);
        QCOMPARE(aj->pasta, salvar ? Guarda::pastaPrints() : QDir::homePath() + QStringLiteral("/outra"));
        QCOMPARE(QFile::exists(Guarda::pasta() + QStringLiteral("/config.txt")), salvar);
        if (salvar)
            QCOMPARE(Guarda::config().value(QStringLiteral("fonte")), QStringLiteral("20"));
    }

    void restaurarSemLogin()
    {
        // Same window with the third argument false, which turns the login option off. Restoring
        // the defaults normally ticks that box, as restaurarPadroes() shows, but a disabled box
        // must stay clear.
        cfg = std::make_unique<Configuracoes>(*aj, false, false, *atalhos, [] { return QString(); },
                                              [] { return false; }, [] { return false; });
        QVERIFY(!cfg->cbIniciar->isEnabled());
        cfg->restaurar();
        QVERIFY(!cfg->cbIniciar->isChecked());
    }

    void pasta_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("guardada"); // empty: refused
        const QString casa = QDir::homePath();
        QTest::newRow("til expandido") << "~/x" << casa + "/x";
        QTest::newRow("só o til") << "~" << casa;
        QTest::newRow("absoluta nova") << casa + "/a/b" << casa + "/a/b";
        QTest::newRow("um arquivo") << casa + "/arquivo" << "";
        QTest::newRow("dentro de um arquivo") << casa + "/arquivo/x" << "";
        QTest::newRow("quebra de linha") << casa + "/a\nb" << "";
        QTest::newRow("tabulação") << casa + "/a\tb" << "";
        // The literal is split on purpose. Written together, the b would be read as part of the
        // hexadecimal escape and the string would hold another character.
        QTest::newRow("DEL") << casa + "/a\x7f" "b" << "";
        QTest::newRow("relativa") << "prints" << "";
        // Only a bare tilde or one followed by a slash stands for the home folder. Another user's
        // home is refused, not treated as a folder with an odd name.
        QTest::newRow("til de outro usuário") << "~root/x" << "";
        QTest::newRow("vazia") << "" << "";
    }
    void pasta()
    {
        QFETCH(QString, texto);
        QFETCH(QString, guardada);
        // The rows that name a file, or a path beneath one, need it to exist. It is created for
        // all rows, which does the others no harm.
        QFile arquivo(QDir::homePath() + QStringLiteral("/arquivo"));
        QVERIFY(arquivo.open(QIODevice::WriteOnly));
        arquivo.close();
        const QString antes = aj->pasta;
        cfg->pasta->setText(texto);
        // A second pending change. If the folder is refused, this one must not slip through, so
        // the folder has to be checked before anything is applied.
        cfg->t2->mudarValor(std::nullopt);
        bool salvou = false;
        // The callback answers with an optional error text, and empty means success. It must not
        // be called at all when the folder is refused.
        cfg->salvo = [&]() -> std::optional<QString> {
            salvou = true;
            return std::nullopt;
        };
        QCOMPARE(cfg->aplicar(), !guardada.isEmpty());
        QCOMPARE(salvou, !guardada.isEmpty());
        if (guardada.isEmpty()) {
            QCOMPARE(cfg->aviso->text(), QStringLiteral("Essa pasta não dá para usar. Escolha outra."));
            QCOMPARE(aj->pasta, antes);
            QCOMPARE(aj->atalho2, std::optional<Tecla>(print)); // nothing else changed either
            QVERIFY(!QFile::exists(Guarda::pasta() + QStringLiteral("/config.txt")));
            // A relative path must be refused before anything is created, or a stray folder would
            // appear in the working directory.
            QVERIFY(!QFileInfo::exists(QDir::currentPath() + QStringLiteral("/prints")));
        } else {
            QCOMPARE(aj->pasta, guardada);
            // Saving creates missing folders, including the parent in the a/b case.
            QVERIFY(QFileInfo(guardada).isDir());
            QCOMPARE(Guarda::config().value(QStringLiteral("pasta")), guardada);
        }
    }

    void conta_data()
    {
        QTest::addColumn<QString>("desc");
        QTest::addColumn<bool>("logado");
        QTest::addColumn<bool>("visitante");
        QTest::addColumn<QString>("botao");
        // A visitor counts as not logged in, so the main button still offers to sign in. What sets
        // that row apart is the extra button for leaving the visitor session.
        QTest::newRow("sem conta") << "Sem conta" << false << false << "Entrar com Google";
        QTest::newRow("visitante") << "Visitante: os links somem em 30 dias" << false << true << "Entrar com Google";
        QTest::newRow("Google") << "Conectado como ana@exemplo.com.br" << true << false
                                << "Sair da conta (deslogar)";
    }
    void conta()
    {
        QFETCH(QString, desc);
        QFETCH(bool, logado);
        QFETCH(bool, visitante);
        QFETCH(QString, botao);
        // The account changes while the window is open; the delegate then asks for a refresh.
        descricao = desc;
        // The fetched values have the same names as the members, so this-> is needed. Without it
        // each would be assigned to itself and the window would see no change.
        this->logado = logado;
        this->visitante = visitante;
        cfg->atualizarConta();
        QCOMPARE(cfg->conta->text(), desc);
        QCOMPARE(cfg->btConta->text(), botao);
        // isVisible() is also false for a child of a hidden window, so this works only because
        // abrir() has already shown it.
        QCOMPARE(cfg->btSairVisitante->isVisible(), visitante);
        // The button asks for the action its title names.
        int entrar = 0, sair = 0;
        cfg->pedeEntrar = [&] { ++entrar; };
        cfg->pedeSair = [&] { ++sair; };
        cfg->btConta->click();
        // Both counters are compared, so a button that fired both actions, or the wrong one, would
        // be caught.
        QCOMPARE(entrar, logado ? 0 : 1);
        QCOMPARE(sair, logado ? 1 : 0);
    }

    // Return saves and closes, unless a recorder is recording: there it is just a refused key.
    void returnSalva()
    {
        gravar(cfg->t1);
        xdotool({"key", "Return"});
        // Waiting for the refusal proves that the key arrived. Checking at once that the window is
        // open would pass even before Return was handled.
        QTRY_COMPARE(cfg->aviso->text(), CaixaTecla::textoRecusa);
        QVERIFY(cfg->janela->isVisible());
        xdotool({"key", "Escape"});
        QTRY_VERIFY(!cfg->t1->ativa());
        cfg->pasta->setText(QStringLiteral("~/pelo-return"));
        xdotool({"key", "Return"});
        QTRY_VERIFY(!cfg->janela->isVisible());
        QCOMPARE(aj->pasta, QDir::homePath() + QStringLiteral("/pelo-return"));
    }

    // The tray menu's entry: one window at a time, forgotten once closed; "Tirar print agora" closes it
    // and asks for a delayed capture.
    void abertaPeloApp()
    {
        cfg.reset();
        App app;
        // A service without shortcuts, so this App does not compete for the keys already grabbed
        // by the one shared across the tests.
        app.atalhos = std::make_unique<Atalhos>([] {}, std::nullopt, std::nullopt);
        app.abrirConfig();
        // A QPointer turns null when its object is deleted, which lets the test watch the window's
        // lifetime without owning it.
        QPointer<Configuracoes> primeira = app.janelaConfig;
        QVERIFY(primeira);
        QVERIFY(primeira->janela->isVisible());
        app.abrirConfig();
        QCOMPARE(app.janelaConfig, primeira);
        primeira->janela->close();
        // The App forgets the window at once, but the object lives a little longer, since deleting
        // it inside its own close handling would pull it from under the running code. That is why
        // its end is waited for.
        QVERIFY(!app.janelaConfig);
        QTRY_VERIFY(!primeira); // let go of once its close handling is over

        app.abrirConfig();
        QPointer<Configuracoes> segunda = app.janelaConfig;
        QVERIFY(segunda && segunda != primeira);
        segunda->pedePrint();
        QVERIFY(!app.janelaConfig);
        QVERIFY(app.capturando);
        // The capture is put off by 300 ms on a timer. The flag is already set, so the App counts
        // as capturing during the wait.
        QCOMPARE(app.relogioCaptura.interval(), 300);
        QVERIFY(app.relogioCaptura.isActive());
        // The timer is stopped and the flag cleared by hand, so that no real capture starts while
        // the test goes on.
        app.relogioCaptura.stop();
        app.capturando = false;

        // Still open when the delegate goes away at quit: it lets go of the window before the
        // shortcut service the window reports to.
        app.abrirConfig();
        QVERIFY(app.janelaConfig);
    }

    // The lower half of the window stays put whatever the message line says, so a click aimed at
    // "Cancelar" while a message comes or goes still lands on it.
    void linhaDeAvisoFixa()
    {
        QWidget* w = cfg->janela.get();
        const QStringList titulos{"Restaurar padrões", "Salvar", "Cancelar", "Tirar print agora"};
        auto posicoes = [&] {
            // Changing a label's text only posts a layout request. Delivering it and activating
            // the layout makes the measured positions final; otherwise the old ones could be read
            // and a shift missed.
            QCoreApplication::sendPostedEvents();
            w->layout()->activate();
            QList<QRect> r;
            for (const QString& t : titulos) {
                QWidget* b = botao(w, t);
                // A button that is not found becomes a null rectangle, which the check on the
                // first measurement turns into a failure. Without it, missing buttons would
                // compare equal each time.
                r << (b ? QRect(b->mapTo(w, QPoint(0, 0)), b->size()) : QRect());
            }
            return r;
        };
        const QList<QRect> vazio = posicoes();
        QVERIFY(!vazio.contains(QRect()));
        const QSize tamanho = w->size();
        // Every message the window shows fits the line without being cut.
        const QStringList mensagens{
            dicaGravando, CaixaTecla::textoRecusa, QStringLiteral("Essa pasta não dá para usar. Escolha outra."),
            QStringLiteral("Padrões restaurados (também cor, tamanho do texto e espessuras). Clique em Salvar para "
                           "valer."),
            Guarda::mensagem(Guarda::Falha::ambosSemPermissao), Guarda::mensagem(Guarda::Falha::ocupado),
            Guarda::mensagem(Guarda::Falha::ilegivel), Guarda::mensagem(Guarda::Falha::outra)};
        for (const QString& m : mensagens) {
            cfg->aviso->setText(m);
            QCOMPARE(posicoes(), vazio);
            QCOMPARE(w->size(), tamanho);
            // The label wraps, so the height its text needs at the current width must not exceed
            // the height reserved for it.
            QVERIFY2(cfg->aviso->heightForWidth(cfg->aviso->width()) <= cfg->aviso->height(), qPrintable(m));
        }
        cfg->aviso->clear();
        QCOMPARE(posicoes(), vazio);

        // As the user meets it: the hint while recording, then the line empties on a recorded key.
        gravar(cfg->t1);
        QCOMPARE(posicoes(), vazio);
        xdotool({"key", "ctrl+alt+p"});
        QTRY_VERIFY(!cfg->t1->ativa());
        QCOMPARE(cfg->aviso->text(), QString());
        QCOMPARE(posicoes(), vazio);
    }

    // Each place where the user changes a setting, with the settings folder read-only: the failure is
    // told there, once, nothing takes effect or claims success, and once the folder is writable again
    // the same action goes through.
    void gravacaoRecusada_data()
    {
        QTest::addColumn<QString>("lugar");  // "janela" or the tray entry's title
        // This flag matters for the window alone. The tray entries have nothing to cancel and pass
        // false.
        QTest::addColumn<bool>("cancelar"); // the window: "Cancelar" after the failure
        QTest::newRow("janela, Salvar de novo") << "janela" << false;
        QTest::newRow("janela, Cancelar") << "janela" << true;
        QTest::newRow("menu, Mostrar avisos") << "Mostrar avisos" << false;
        QTest::newRow("menu, Abrir a print no navegador") << "Abrir a print no navegador depois de enviar" << false;
        QTest::newRow("menu, Abrir junto com o sistema") << "Abrir junto com o sistema" << false;
    }
    void gravacaoRecusada()
    {
        QFETCH(QString, lugar);
        QFETCH(bool, cancelar);
        cfg.reset();
        // A copy outside the build folder counts as installed, so the login item is offered.
        QTemporaryDir dir;
        const QString exe = dir.filePath(QStringLiteral("retratito"));
        // Each run gets its own copy in a temporary folder, which is deleted with dir at the end.
        QVERIFY(QFile::copy(QStringLiteral(RETRATITO_EXE), exe));
        App::executavel = exe;
        // The path is static and would carry over into later tests. The guard clears it even when
        // a failed check leaves the function early.
        auto volta = qScopeGuard([] { App::executavel.clear(); });
        QFile::remove(App::arquivoAutostart());
        // Writes a file with the default settings first, so a refused save has known contents to
        // leave untouched. An empty result means it was written.
        QCOMPARE(Ajustes().salvar(), std::nullopt);
        Aviso::esconder();

        App app;
        app.atalhos = std::make_unique<Atalhos>([] {}, std::nullopt, std::nullopt);
        app.menu = new QMenu;
        const bool janela = lugar == QLatin1String("janela");
        // Picks the value in memory that the chosen place changes. The window and "Mostrar avisos"
        // both act on the notices setting, so they share the last case.
        auto emVigor = [&] {
            if (lugar == QLatin1String("Abrir junto com o sistema"))
                return app.iniciarLigado;
            return lugar.startsWith(QLatin1String("Abrir a print")) ? app.ajustes.abrirLink : app.ajustes.avisos;
        };
        auto marcado = [&] {
            // The menu is built again before it is read, so the tick shows the App's current state
            // and not the one Qt toggled by itself on the click.
            app.montarMenu();
            for (QAction* a : app.menu->actions())
                if (a->text() == lugar)
                    return a->isChecked();
            qFatal("sem a entrada %s", qPrintable(lugar));
        };
        auto agir = [&] {
            if (janela) {
                // After a refused save the window is still open and is used again, with the user's
                // choice in it. After Cancelar it is gone, so the second attempt opens a new one.
                if (!app.janelaConfig)
                    app.abrirConfig();
                QVERIFY(QTest::qWaitForWindowExposed(app.janelaConfig->janela.get()));
                app.janelaConfig->cbAvisos->setChecked(false);
                botao(app.janelaConfig->janela.get(), QStringLiteral("Salvar"))->click();
            } else {
                app.montarMenu();
                for (QAction* a : app.menu->actions())
                    if (a->text() == lugar)
                        a->trigger();
            }
        };
        const bool antes = emVigor();
        const bool autostartAntes = QFile::exists(App::arquivoAutostart());
        const QByteArray arquivoAntes = lerConfig();

        {
            SemGravar trava(Guarda::pasta());
            // Confirms that writing is really refused. If the lock had no effect, the save would
            // succeed and the checks below would blame the wrong code.
            QVERIFY2(trava.recusa(), "a pasta das configurações ou o arquivo ainda aceitam gravar");
            agir();
            // Memory, file and login entry are compared separately, as a failed save could leave
            // one changed and the others not.
            QCOMPARE(emVigor(), antes);
            QCOMPARE(lerConfig(), arquivoAntes);
            QCOMPARE(QFile::exists(App::arquivoAutostart()), autostartAntes);
            if (janela) {
                QVERIFY(app.janelaConfig);
                QVERIFY(app.janelaConfig->janela->isVisible());
                QCOMPARE(app.janelaConfig->aviso->text(),
                         QStringLiteral("Não deu para gravar as configurações: a pasta e o arquivo não deixam gravar."));
                QVERIFY(!app.janelaConfig->cbAvisos->isChecked()); // the user's choice waits for another try
                QCOMPARE(Aviso::atual(), nullptr);                 // said in the window only
                if (cancelar) {
                    botao(app.janelaConfig->janela.get(), QStringLiteral("Cancelar"))->click();
                    QVERIFY(!app.janelaConfig);
                    QCOMPARE(emVigor(), antes);
                    QCOMPARE(lerConfig(), arquivoAntes);
                }
            } else {
                const QPair<QString, QString> esperado{QStringLiteral("Não deu para gravar as configurações"),
                                                       QStringLiteral("A pasta e o arquivo não deixam gravar.\n") + Guarda::pasta()};
                QCOMPARE(avisoAtual(), esperado);
                QCOMPARE(marcado(), antes);
            }
            // Hides the failure notice, so the later check for no notice speaks of the second
            // attempt alone. The lock ends with this block.
            Aviso::esconder();
        }

        // The folder writable again: the same action saves, and says nothing more.
        agir();
        QCOMPARE(emVigor(), !antes);
        QCOMPARE(Aviso::atual(), nullptr);
        // Read again from the file, because the value in memory would not show whether anything
        // was written.
        const Ajustes lido = Ajustes::ler();
        if (lugar == QLatin1String("Abrir junto com o sistema")) {
            QCOMPARE(Guarda::config().value(QStringLiteral("iniciar")), QStringLiteral("1"));
            QCOMPARE(QFile::exists(App::arquivoAutostart()), !autostartAntes);
        } else {
            QCOMPARE(lugar.startsWith(QLatin1String("Abrir a print")) ? lido.abrirLink : lido.avisos, !antes);
        }
        if (janela)
            QVERIFY(!app.janelaConfig);
        else
            QCOMPARE(marcado(), !antes);
        QFile::remove(App::arquivoAutostart());
    }

    // The login item with the autostart folder read-only, from the tray and from the window: the
    // message names the item and its folder, not the settings folder; the window's other settings
    // are written and in force, the "iniciar" key and the entry stay as they were; once the folder
    // is writable the same action goes through.
    void inicioRecusado_data()
    {
        QTest::addColumn<bool>("janela");
        QTest::addColumn<bool>("ligar");
        QTest::newRow("menu, ligar") << false << true;
        QTest::newRow("menu, desligar") << false << false;
        QTest::newRow("janela, ligar") << true << true;
        QTest::newRow("janela, desligar") << true << false;
    }
    void inicioRecusado()
    {
        QFETCH(bool, janela);
        QFETCH(bool, ligar);
        cfg.reset();
        QTemporaryDir dir;
        const QString exe = dir.filePath(QStringLiteral("retratito"));
        QVERIFY(QFile::copy(QStringLiteral(RETRATITO_EXE), exe));
        App::executavel = exe;
        const QString entrada = App::arquivoAutostart();
        const QString pastaEntrada = QFileInfo(entrada).path();
        // The guard is declared before the App, so it runs after the App is destroyed. It uses
        // entrada by reference, which is safe in that order because entrada is declared earlier
        // still.
        auto volta = qScopeGuard([&] {
            App::executavel.clear();
            QFile::remove(entrada);
        });
        QFile::remove(entrada);
        // The folder has to exist before it can be made read-only.
        QVERIFY(QDir().mkpath(pastaEntrada));
        QCOMPARE(Ajustes().salvar(), std::nullopt);
        Aviso::esconder();

        App app;
        app.atalhos = std::make_unique<Atalhos>([] {}, std::nullopt, std::nullopt);
        app.menu = new QMenu;
        // Switching off needs an entry to remove, so it is created while the folder is still
        // writable. The starting state is therefore the opposite of ligar in all four rows.
        if (!ligar)
            QCOMPARE(app.iniciarComSistema(true), std::nullopt);
        auto marcado = [&] {
            app.montarMenu();
            for (QAction* a : app.menu->actions())
                if (a->text() == QLatin1String("Abrir junto com o sistema"))
                    return a->isChecked();
            qFatal("sem a entrada");
        };
        auto agir = [&] {
            if (janela) {
                if (!app.janelaConfig)
                    app.abrirConfig();
                QVERIFY(QTest::qWaitForWindowExposed(app.janelaConfig->janela.get()));
                app.janelaConfig->cbIniciar->setChecked(ligar);
                // A second, unrelated change in the same save. It shows that a refused login entry
                // does not take the other settings down with it.
                app.janelaConfig->cbAvisos->setChecked(false);
                botao(app.janelaConfig->janela.get(), QStringLiteral("Salvar"))->click();
            } else {
                app.montarMenu();
                for (QAction* a : app.menu->actions())
                    if (a->text() == QLatin1String("Abrir junto com o sistema"))
                        a->trigger();
            }
        };
        const QByteArray configAntes = lerConfig();
        const QString chaveAntes = Guarda::config().value(QStringLiteral("iniciar"));

        {
            // Just the autostart folder is locked. The settings folder stays writable, which is
            // what separates this case from gravacaoRecusada().
            SemGravar trava(pastaEntrada, SemGravar::Trava::pasta);
            QVERIFY2(trava.recusa(), "a pasta de inicialização automática ainda aceita gravar");
            agir();
            QCOMPARE(app.iniciarLigado, !ligar);
            QCOMPARE(QFile::exists(entrada), !ligar);
            // The key must keep agreeing with the entry on disk. In the window case the file is
            // written, but without this change.
            QCOMPARE(Guarda::config().value(QStringLiteral("iniciar")), chaveAntes);
            if (janela) {
                QVERIFY(app.janelaConfig);
                QVERIFY(app.janelaConfig->janela->isVisible());
                QCOMPARE(app.janelaConfig->aviso->text(),
                         QStringLiteral("Configurações gravadas, mas \"Abrir junto com o sistema\" ficou como "
                                        "estava: a pasta de inicialização automática não deixa gravar."));
                QCOMPARE(Aviso::atual(), nullptr);
                QVERIFY(!app.ajustes.avisos); // the rest of the save is in force, in memory and in the file
                QVERIFY(!Ajustes::ler().avisos);
                QCOMPARE(app.janelaConfig->cbIniciar->isChecked(), ligar); // waits for another try
            } else {
                const QPair<QString, QString> esperado{
                    QStringLiteral("Não deu para mudar \"Abrir junto com o sistema\""),
                    QStringLiteral("A pasta de inicialização automática não deixa gravar.\n") + pastaEntrada};
                QCOMPARE(avisoAtual(), esperado);
                // From the tray nothing else was being changed, so the whole file must be the
                // same, unlike the window case, where the notices setting is saved.
                QCOMPARE(lerConfig(), configAntes);
                QCOMPARE(marcado(), !ligar);
            }
            Aviso::esconder();
        }

        // The lock is gone and the same steps are repeated. State, entry and key must now all
        // agree with ligar, with no notice shown.
        agir();
        QCOMPARE(app.iniciarLigado, ligar);
        QCOMPARE(QFile::exists(entrada), ligar);
        QCOMPARE(Guarda::config().value(QStringLiteral("iniciar")), ligar ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(Aviso::atual(), nullptr);
        if (janela)
            QVERIFY(!app.janelaConfig);
        else
            QCOMPARE(marcado(), ligar);
    }

    // Opening leaves the keyboard with no control: typing records nothing and edits nothing.
    void semFocoAoAbrir()
    {
        // The folder field is the likely victim of stray typing, so its text is kept for
        // comparison at the end.
        const QString antes = cfg->pasta->text();
        xdotool({"type", "ab"});
        xdotool({"key", "ctrl+alt+p"});
        // These first comparisons can run before the keys have been handled, so they are repeated
        // after the recording below.
        QCOMPARE(cfg->t1->valor, std::optional<Tecla>(superShiftX));
        QCOMPARE(cfg->t2->valor, std::optional<Tecla>(print));
        QCOMPARE(cfg->aviso->text(), QString());
        // A key typed into a recording comes after the ones above, so they have all arrived by then.
        gravar(cfg->t2);
        xdotool({"key", "a"});
        QTRY_COMPARE(cfg->aviso->text(), CaixaTecla::textoRecusa);
        QCOMPARE(cfg->t1->valor, std::optional<Tecla>(superShiftX));
        QCOMPARE(cfg->t2->valor, std::optional<Tecla>(print));
        QCOMPARE(cfg->pasta->text(), antes);
    }
};

QTEST_MAIN(TstConfiguracoes)
#include "tst_configuracoes.moc"
