#include "app/App.h"
#include "nucleo/Atalhos.h"
#include "app/Entrada.h"
#include "nucleo/Guarda.h"
#include "kit/Icone.h"
#include "editor/Icones.h" // with the application icon: the two names must not clash
#include "cloud/Sessao.h"
#include "editor/vista/Vista.h"
#include "scrambler/Embaralhar.h"
#include "tests/app/apoio.h"
#include "tests/apoio/SemGravar.h"

#include <QClipboard>
#include <QColorDialog>
#include <QColorSpace>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPainter>
#include <QPromise>
#include <QPushButton>
#include <QStandardPaths>
#include <QDesktopServices>
#include <QCoroTimer>
#include <QMenu>
#include <QMimeData>
#include <QSystemTrayIcon>
#include <QtTest>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {
QImage amostra()
{
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(QColor(20, 120, 220));
    return img;
}

// Large enough that its encoding is still running when a quit comes right after a copy began.
QImage grandeVariada()
{
    QImage imagem(3000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < imagem.height(); ++y)
        for (int x = 0; x < imagem.width(); ++x)
            imagem.setPixel(x, y, qRgb(x % 256, y % 256, (x / 7 + y / 5) % 256));
    return imagem;
}

QByteArray ler(const QString& caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An upload that answers as told, optionally changing the delegate's account meanwhile.
struct NuvemFalsa {
    std::optional<Resultado> resultado;
    std::optional<ErroQZ> erro;
    std::function<void()> durante;
    int chamadas = 0;

    auto funcao()
    {
        return [this](Sessao&, QByteArray, QString, int, int, std::optional<QString>) -> QCoro::Task<Resultado> {
            ++chamadas;
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            if (durante)
                durante();
            if (erro)
                throw *erro;
            co_return *resultado;
        };
    }
};
// Puts the pictures folder, and with it the default prints folder, under a regular file, where
// nothing can be created, even by root; the user-dirs file comes back as it was.
struct SemPastaDePrints {
    QTemporaryDir dir;
    QString dirs = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                   + QStringLiteral("/user-dirs.dirs");
    QByteArray antes = ler(dirs);
    SemPastaDePrints()
    {
        QFile arquivo(dir.filePath(QStringLiteral("arquivo")));
        arquivo.open(QIODevice::WriteOnly);
        QFile f(dirs);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("XDG_PICTURES_DIR=\"" + dir.filePath(QStringLiteral("arquivo/Imagens")).toUtf8() + "\"\n");
    }
    ~SemPastaDePrints()
    {
        QFile f(dirs);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(antes);
    }
};

// The prints in the folder the delegate writes them to.
QStringList copiasEm(const App& a)
{
    return QDir(a.ajustes.pasta).entryList({QStringLiteral("Retratito_*")}, QDir::Files);
}

// The pixels alone, whatever colour space each image names.
bool mesmosPixels(const QImage& a, const QImage& b)
{
    QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    x.setColorSpace(y.colorSpace());
    return x == y;
}

bool todaPreta(const QImage& img)
{
    QImage preta(img.size(), QImage::Format_RGB32);
    preta.fill(Qt::black);
    return mesmosPixels(img, preta);
}

// The clipboard holds the print as a copy leaves it, or still the text the test put there.
void verificarAreaDeTransferencia(bool comImagem)
{
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    QVERIFY(m);
    if (!comImagem) {
        QCOMPARE(m->text(), QStringLiteral("antes"));
        return;
    }
    QImage png, tiff;
    QVERIFY(png.loadFromData(m->data(QStringLiteral("image/png")), "png"));
    QVERIFY(tiff.loadFromData(m->data(QStringLiteral("image/tiff")), "tiff"));
    QCOMPARE(png.convertToFormat(QImage::Format_RGB32), amostra());
    QCOMPARE(tiff.convertToFormat(QImage::Format_RGB32), amostra());
}
} // namespace

class TstApp : public QObject {
    Q_OBJECT
public:
    QList<QUrl> abertos;

public slots:
    // Nothing real is opened: every URL lands here.
    void abriu(const QUrl& url) { abertos << url; }

private slots:
    void initTestCase()
    {
        for (const char* esquema : {"http", "https", "file", "javascript", "smb"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(esquema), this, "abriu");
    }

    void cleanupTestCase()
    {
        for (const char* esquema : {"http", "https", "file", "javascript", "smb"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(esquema));
    }

    void init()
    {
        abertos.clear();
        QFile::remove(Guarda::pasta() + QStringLiteral("/config.txt"));
        QDir(Guarda::pastaPrints()).removeRecursively();
        Guarda::pastaPrints();
    }

    void menuPorConta_data()
    {
        QTest::addColumn<int>("conta"); // 0 none, 1 guest, 2 Google
        QTest::addColumn<QStringList>("itens");
        QTest::newRow("sem conta") << 0
            << QStringList{"Tirar print", "Minhas prints (site)", "Pasta das prints no computador", "-",
                           "Sem conta (você escolhe ao enviar a primeira print)", "Entrar com Google", "-",
                           "Mostrar avisos", "Abrir a print no navegador depois de enviar", "-",
                           "Procurar atualização (versão 1.0.0)", "Configurações…", "Fechar o Retratito"};
        QTest::newRow("visitante") << 1
            << QStringList{"Tirar print", "Minhas prints (site)", "Pasta das prints no computador", "-",
                           "Visitante: os links somem em 30 dias", "Entrar com Google", "Sair do modo visitante", "-",
                           "Mostrar avisos", "Abrir a print no navegador depois de enviar", "-",
                           "Procurar atualização (versão 1.0.0)", "Configurações…", "Fechar o Retratito"};
        QTest::newRow("google") << 2
            << QStringList{"Tirar print", "Minhas prints (site)", "Pasta das prints no computador", "-",
                           "Conectado como ana@exemplo.com", "Sair da conta (deslogar)", "-",
                           "Mostrar avisos", "Abrir a print no navegador depois de enviar", "-",
                           "Procurar atualização (versão 1.0.0)", "Configurações…", "Fechar o Retratito"};
    }
    void menuPorConta()
    {
        QFETCH(int, conta);
        QFETCH(QStringList, itens);
        App a;
        a.menu = new QMenu;
        if (conta) {
            a.sessao = std::make_shared<Sessao>(QStringLiteral("r"), conta == 1);
            if (conta == 2)
                a.sessao->email = QStringLiteral("ana@exemplo.com");
        }
        a.montarMenu();
        QStringList titulos;
        for (QAction* x : a.menu->actions())
            titulos << (x->isSeparator() ? QStringLiteral("-") : x->text());
        QCOMPARE(titulos, itens);
        QVERIFY(!a.menu->actions()[4]->isEnabled()); // the account line
        QVERIFY(a.menu->actions()[0]->font().bold());
        QVERIFY(a.menu->actions()[conta == 1 ? 8 : 7]->isChecked()); // avisos on by default
    }

    // Qt's own dialogs speak Portuguese once the start-up installed its translation.
    void dialogosDoQtEmPortugues()
    {
        QVERIFY(traduzirQt(*qApp));
        QFileDialog arquivo;
        arquivo.setOption(QFileDialog::DontUseNativeDialog);
        arquivo.setAcceptMode(QFileDialog::AcceptSave);
        auto* botoes = arquivo.findChild<QDialogButtonBox*>();
        QVERIFY(botoes);
        QCOMPARE(botoes->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancelar"));
        QCOMPARE(botoes->button(QDialogButtonBox::Save)->text().remove(u'&'), QStringLiteral("Salvar"));
        QColorDialog cor;
        cor.setOption(QColorDialog::DontUseNativeDialog);
        QCOMPARE(cor.windowTitle(), QStringLiteral("Selecionar cor"));
    }

    void descContaSemEmail()
    {
        App a;
        a.sessao = std::make_shared<Sessao>(QStringLiteral("r"), false);
        QCOMPARE(a.descConta(), QStringLiteral("Conectado como Google"));
        a.sessao->nome = QStringLiteral("Ana");
        QCOMPARE(a.descConta(), QStringLiteral("Conectado como Ana"));
    }

    void gatilhos()
    {
        App a;
        a.capturando = true;
        a.capturar(0.15);
        QVERIFY(!a.relogioCaptura.isActive()); // dropped, not queued
        a.capturando = false;
        a.capturar(0.15);
        QVERIFY(a.capturando);
        QVERIFY(a.relogioCaptura.isActive());
        QCOMPARE(a.relogioCaptura.interval(), 150);
        a.capturar(0.3); // a second trigger during the delay leaves no trace
        QCOMPARE(a.relogioCaptura.interval(), 150);
        a.relogioCaptura.stop();
    }

    // Every left click on the icon captures, the second of two quick ones too.
    void cliquesNoIcone_data()
    {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("razao");
        QTest::addColumn<bool>("captura");
        QTest::newRow("clique") << QSystemTrayIcon::Trigger << true;
        QTest::newRow("segundo clique rapido") << QSystemTrayIcon::DoubleClick << true;
        QTest::newRow("botao do meio") << QSystemTrayIcon::MiddleClick << false;
        QTest::newRow("botao direito") << QSystemTrayIcon::Context << false;
    }
    void cliquesNoIcone()
    {
        QFETCH(QSystemTrayIcon::ActivationReason, razao);
        QFETCH(bool, captura);
        App a;
        a.ativado(razao);
        QCOMPARE(a.capturando, captura);
        QCOMPARE(a.relogioCaptura.isActive(), captura);
        a.relogioCaptura.stop();
    }

    // A shown toast leaves the screen before the photos, which wait for it as for pinned toolbars;
    // a delegate that goes meanwhile takes the waiting capture with it (nothing left suspended).
    void avisoSaiAntesDaFoto()
    {
        RespondeAlertas alertas; // offscreen photos may fail with an alert
        Aviso::mostrar(QStringLiteral("Imagem copiada"), QStringLiteral("É só colar (Ctrl+V)."));
        QPointer<QWidget> painel = Aviso::atual()->painel();
        auto a = std::make_unique<App>();
        a->capturar(0);
        QCOMPARE(Aviso::atual(), nullptr);
        QVERIFY(!painel || !painel->isVisible());
        QVERIFY(a->esperaBarras.isActive());
        QVERIFY(!a->controlador);
        a.reset();
        QTest::qWait(0);
        QCOMPARE(alertas.visto.vezes, 0); // the capture ended with its delegate: no photos, no alert
    }

    void sessaoWayland()
    {
        // X11 grabs cannot see other programs here: the capture is refused with the explanation.
        qputenv("XDG_SESSION_TYPE", "wayland");
        App a;
        RespondeAlertas alertas;
        a.capturar(0);
        QTRY_COMPARE(alertas.visto.vezes, 1);
        QCOMPARE(alertas.visto.titulo, QStringLiteral("O Retratito não consegue ver a tela nesta sessão"));
        QVERIFY(!a.capturando);
        QVERIFY(!a.controlador);
        QVERIFY(!Guarda::config().contains(QStringLiteral("pediuTela")));
        qputenv("XDG_SESSION_TYPE", "x11");
    }

    // With a stored account the launch greets and asks for screen access before it renews the
    // account.
    void inicioSaudaEPedeAntesDaConta()
    {
        qputenv("XDG_SESSION_TYPE", "wayland"); // no screen access: the launch asks
        auto volta = qScopeGuard([] { qputenv("XDG_SESSION_TYPE", "x11"); });
        QCoro::waitFor(Guarda::salvar(Sessao(QStringLiteral("guardado"), false)));
        App a;
        // Offline: the stored account is kept as stored.
        a.renovar = [](Sessao&) -> QCoro::Task<> {
            throw ErroQZ(QStringLiteral("rede"), QStringLiteral("Sem conexão."));
            co_return;
        };
        RespondeAlertas alertas;
        QString avisoNaPergunta;
        bool contaNaPergunta = true;
        alertas.aoVer = [&] {
            avisoNaPergunta = avisoAtual().first;
            contaNaPergunta = a.sessao != nullptr;
        };
        a.iniciar();
        QTRY_VERIFY(a.sessao);
        QCOMPARE(alertas.visto.vezes, 1);
        QCOMPARE(alertas.visto.titulo, QStringLiteral("O Retratito não consegue ver a tela nesta sessão"));
        QCOMPARE(avisoNaPergunta, QStringLiteral("Retratito aberto"));
        QVERIFY(!contaNaPergunta);
        QCOMPARE(a.sessao->refreshToken, QStringLiteral("guardado"));
        QCoro::waitFor(Guarda::apagarSessao());
    }

    // The launch that follows an update (the relaunch starts without arguments) says which version is
    // running now; the greeting of an ordinary launch must not take that toast's place.
    void inicioDepoisDeAtualizar_data()
    {
        QTest::addColumn<QString>("atualizou");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("texto");
        QTest::newRow("esta versao") << "1.0.0" << "Retratito atualizado" << "Agora você está na versão 1.0.0.";
        QTest::newRow("outra versao") << "0.9.0" << "Retratito aberto" << "";
    }
    void inicioDepoisDeAtualizar()
    {
        QFETCH(QString, atualizou);
        QFETCH(QString, titulo);
        QFETCH(QString, texto);
        Guarda::config(Guarda::Mapa{{QStringLiteral("atualizou"), atualizou}});
        QCoro::waitFor(Guarda::salvar(Sessao(QStringLiteral("guardado"), false)));
        auto apagar = qScopeGuard([] { QCoro::waitFor(Guarda::apagarSessao()); });
        App a;
        a.renovar = [](Sessao&) -> QCoro::Task<> {
            throw ErroQZ(QStringLiteral("rede"), QStringLiteral("Sem conexão."));
            co_return;
        };
        a.iniciar();
        QTRY_VERIFY(a.sessao);
        QCOMPARE(avisoAtual().first, titulo);
        if (!texto.isEmpty())
            QCOMPARE(avisoAtual().second, texto);
        QVERIFY(!Guarda::config().contains(QStringLiteral("atualizou")));
    }

    void copiaLocalNomes()
    {
        App a;
        for (int tentativa = 0; tentativa < 5; ++tentativa) {
            const QString antes = App::dataHora();
            const auto p1 = a.salvarLocal("um", QStringLiteral("image/png"));
            const auto p2 = a.salvarLocal("dois", QStringLiteral("image/png"));
            const auto p3 = a.salvarLocal("tres", QStringLiteral("image/png"));
            const auto j = a.salvarLocal("jpg", QStringLiteral("image/jpeg"));
            if (App::dataHora() != antes)
                continue; // the second turned over: names differ by date
            const QString base = QDir(a.ajustes.pasta).filePath(QStringLiteral("Retratito_") + antes);
            QCOMPARE(p1, std::optional(base + QStringLiteral(".png")));
            QCOMPARE(p2, std::optional(base + QStringLiteral("_2.png")));
            QCOMPARE(p3, std::optional(base + QStringLiteral("_3.png")));
            QCOMPARE(j, std::optional(base + QStringLiteral(".jpg")));
            QCOMPARE(ler(*p1), QByteArray("um"));
            QCOMPARE(ler(*p3), QByteArray("tres"));
            return;
        }
        QFAIL("the clock kept turning over");
    }

    void copiaLocalNuncaSobrescreve()
    {
        App a;
        // An existing print of this second and the next one stays as it is.
        const QDateTime agora = QDateTime::currentDateTime();
        QStringList feitos;
        for (int s = 0; s < 3; ++s) {
            const QString c = QDir(a.ajustes.pasta).filePath(
                QStringLiteral("Retratito_") + agora.addSecs(s).toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))
                + QStringLiteral(".png"));
            QFile f(c);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("antigo");
            feitos << c;
        }
        const auto p = a.salvarLocal("novo", QStringLiteral("image/png"));
        QVERIFY(p && p->endsWith(QStringLiteral("_2.png")));
        for (const QString& c : feitos)
            QCOMPARE(ler(c), QByteArray("antigo"));
    }

    // A prints folder from the settings that cannot take the print, because it cannot be made or because it
    // refuses files, sends it to the default prints folder; only when neither takes it is there nothing.
    void copiaLocalPastas_data()
    {
        QTest::addColumn<QString>("pasta"); // "<arquivo>": a folder under a regular file
        QTest::addColumn<bool>("padraoBom"); // the default prints folder takes files
        QTest::newRow("pasta que nao se cria") << "<arquivo>" << true;
        QTest::newRow("pasta que recusa") << "/proc/self" << true; // exists, takes no files, even for root
        QTest::newRow("nenhuma aceita") << "/proc/self" << false;
    }
    void copiaLocalPastas()
    {
        QFETCH(QString, pasta);
        QFETCH(bool, padraoBom);
        std::optional<SemPastaDePrints> semPasta;
        if (!padraoBom)
            semPasta.emplace();
        App a;
        QTemporaryDir dir;
        QFile arquivo(dir.filePath(QStringLiteral("arquivo")));
        QVERIFY(arquivo.open(QIODevice::WriteOnly));
        arquivo.close();
        a.ajustes.pasta = pasta == QLatin1String("<arquivo>") ? dir.filePath(QStringLiteral("arquivo/sub")) : pasta;
        const auto p = a.salvarLocal("x", QStringLiteral("image/png"));
        if (!padraoBom) {
            QVERIFY(!p);
            return;
        }
        QVERIFY(p && p->startsWith(Guarda::pastaPrints() + u'/'));
        QCOMPARE(ler(*p), QByteArray("x"));
    }

    // Texts when the print could or could not be kept on this computer.
    // Texts when the print could or could not be kept on this computer; with no copy anywhere the
    // clipboard keeps it, as a copy would.
    void envioSemConta_data()
    {
        QTest::addColumn<bool>("pastaBoa");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("texto"); // "<caminho>": the copy's path
        QTest::newRow("copia feita") << true << "Print salva no computador" << "<caminho>";
        QTest::newRow("copia falhou") << false << "Não deu para guardar a print"
            << "Confira a pasta das prints nas configurações.\nA print ficou na área de transferência.";
    }
    void envioSemConta()
    {
        QFETCH(bool, pastaBoa);
        QFETCH(QString, titulo);
        QFETCH(QString, texto);
        std::optional<SemPastaDePrints> semPasta;
        if (!pastaBoa)
            semPasta.emplace();
        QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
        App a;
        a.ajustes.avisos = false; // shown anyway
        FechaEscolha escolha;
        QCoro::waitFor(a.prepararEnvio(amostra(), std::nullopt));
        QCOMPARE(escolha.vezes, 1);
        const auto [t, x] = avisoAtual();
        QCOMPARE(t, titulo);
        if (texto == QLatin1String("<caminho>")) {
            QVERIFY(x.startsWith(a.ajustes.pasta + QStringLiteral("/Retratito_")));
            QImage volta(x);
            QCOMPARE(volta.size(), QSize(40, 30));
        } else {
            QCOMPARE(x, texto);
        }
        verificarAreaDeTransferencia(!pastaBoa);
    }

    void envioFalha_data()
    {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<bool>("pastaBoa");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("contaFica");
        QTest::newRow("rede com copia") << "rede" << true << "Não deu para enviar"
            << "Sem conexão.\nA print ficou salva no computador." << true;
        QTest::newRow("rede sem copia") << "rede" << false << "Não deu para enviar"
            << "Sem conexão.\nNão deu para guardar a print no computador.\nA print ficou na área de transferência."
            << true;
        QTest::newRow("sessao com copia") << "sessao" << true << "Entre de novo"
            << "Sua sessão venceu. A print ficou salva no computador: <caminho>" << false;
        QTest::newRow("sessao sem copia") << "sessao" << false << "Entre de novo"
            << "Sua sessão venceu. Não deu para guardar a print no computador.\nA print ficou na área de transferência."
            << false;
    }
    // The quit does not wait for an upload under way: the print is in the prints folder once the quit
    // has begun, with or without the copy the settings ask for, whatever the upload then answers; a
    // renewed session that upload brings is still stored, and nothing is told or put on the clipboard.
    // The session manager's end comes as the application's quit request, and goes through the same quit.
    void fecharDuranteEnvio_data()
    {
        QTest::addColumn<bool>("salvarCopia");
        QTest::addColumn<bool>("enviou");
        QTest::addColumn<bool>("deNovo"); // a second quit (a second signal) while the first waits: no change
        QTest::addColumn<bool>("pedidoDeFim"); // the quit request instead of the menu's call
        QTest::newRow("sem copia, envio termina") << false << true << false << false;
        QTest::newRow("sem copia, envio falha") << false << false << false << false;
        QTest::newRow("com copia, envio termina") << true << true << false << false;
        QTest::newRow("com copia, envio falha") << true << false << false << false;
        QTest::newRow("sem copia, fechar de novo") << false << true << true << false;
        QTest::newRow("sem copia, fim da sessao") << false << true << false << true;
        QTest::newRow("sem copia, fim da sessao depois de um sinal") << false << true << true << true;
    }
    void fecharDuranteEnvio()
    {
        QFETCH(bool, salvarCopia);
        QFETCH(bool, enviou);
        QFETCH(bool, deNovo);
        QFETCH(bool, pedidoDeFim);
        Aviso::esconder();
        QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
        App a;
        int terminou = 0;
        a.terminar = [&terminou] { ++terminou; };
        a.ajustes.salvarCopia = salvarCopia;
        a.sessao = std::make_shared<Sessao>(QStringLiteral("r"), false);
        int guardadas = 0;
        a.guardarSessao = [&guardadas](const Sessao&) -> QCoro::Task<> {
            ++guardadas;
            co_return;
        };
        bool liberado = false, chamado = false;
        a.enviarNuvem = [&](Sessao&, QByteArray, QString, int, int, std::optional<QString>) -> QCoro::Task<Resultado> {
            chamado = true;
            while (!liberado)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            if (!enviou)
                throw ErroQZ(QStringLiteral("rede"), QStringLiteral("Sem conexão."));
            co_return Resultado{QStringLiteral("1"), QStringLiteral("https://exemplo/p/1"), std::nullopt};
        };
        ++a.enviando; // as the editor's delivery counts it
        QCoro::Task<> envio = a.prepararEnvio(amostra(), std::nullopt);
        QTRY_VERIFY(chamado);
        auto copias = [&a] { return QDir(a.ajustes.pasta).entryList({QStringLiteral("Retratito_*")}); };
        QCOMPARE(copias().size(), salvarCopia ? 1 : 0);
        auto pedir = [&a, pedidoDeFim] {
            if (pedidoDeFim) {
                QEvent fim(QEvent::Quit);
                QCoreApplication::sendEvent(QCoreApplication::instance(), &fim);
            } else {
                a.fechar();
            }
        };
        if (deNovo && pedidoDeFim)
            a.fechar(); // the signal first; the request below is the second call
        else
            pedir();
        QVERIFY(a.saindo);
        QCOMPARE(copias().size(), 1);
        QCOMPARE(QImage(QDir(a.ajustes.pasta).filePath(copias().first())).size(), QSize(40, 30));
        QCoreApplication::processEvents();
        QCOMPARE(terminou, 0); // the upload may still finish
        if (deNovo) {
            pedir();
            QCoreApplication::processEvents();
            QCOMPARE(terminou, 0); // the first quit's wait goes on
        }
        liberado = true;
        QCoro::waitFor(envio);
        --a.enviando;
        QTRY_COMPARE(terminou, 1);
        QCOMPARE(copias().size(), 1);
        QCOMPARE(guardadas, enviou ? 1 : 0);
        QCOMPARE(avisoAtual().first, QString());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("antes"));
        QVERIFY(a.entregas.isEmpty());
    }

    // A finish asked for while its scramble reading runs is a delivery under way, from a capture or from a
    // pinned print: the quit takes the windows off the screen and waits for the reading within its bound,
    // then the print leaves scrambled; past the bound the region still being read is covered. Either way the
    // print is in the prints folder, never plain there, and nothing else is delivered.
    void fecharComLeituraPendente_data()
    {
        QTest::addColumn<bool>("fixada"); // the finish comes from a pinned print
        QTest::addColumn<Acao>("acao");
        QTest::addColumn<bool>("noPrazo"); // the reading ends within the quit's bound
        QTest::addColumn<bool>("semServidor"); // the X server went: no event loop turns again
        const QList<std::tuple<const char*, bool, Acao>> fins{
            {"Return", false, Acao::enviar},       {"Ctrl+C", false, Acao::copiar},
            {"Ctrl+S", false, Acao::salvar},       {"Ctrl+F", false, Acao::fixar},
            {"fixada, Ctrl+C", true, Acao::copiar}};
        for (const auto& [nome, fixada, acao] : fins) {
            QTest::addRow("%s, leitura no prazo", nome) << fixada << acao << true << false;
            QTest::addRow("%s, prazo acabou", nome) << fixada << acao << false << false;
        }
        for (const auto& [nome, fixada, acao] : fins) {
            if (acao != Acao::enviar && !fixada)
                continue;
            QTest::addRow("%s, sem servidor X, leitura no prazo", nome) << fixada << acao << true << true;
            QTest::addRow("%s, sem servidor X, prazo acabou", nome) << fixada << acao << false << true;
        }
    }
    void fecharComLeituraPendente()
    {
        QFETCH(bool, fixada);
        QFETCH(Acao, acao);
        QFETCH(bool, noPrazo);
        QFETCH(bool, semServidor);
        Aviso::esconder();
        QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
        using Promessa = QPromise<std::optional<Embaralhar::Leitura>>;
        std::shared_ptr<Promessa> promessa;
        VistaCaptura::leitor = [&promessa](const QImage&, const QRectF&, bool, const QString&) {
            promessa = std::make_shared<Promessa>();
            promessa->start();
            return promessa->future();
        };
        const auto volta = qScopeGuard([] { VistaCaptura::leitor = &Embaralhar::lerDepois; });
        App a;
        int terminou = 0;
        a.terminar = [&terminou] { ++terminou; };
        a.prazoSaida = noPrazo ? 60000 : 0;
        bool escolheu = false;
        a.escolherArquivo = [&escolheu](const QString&, const QString&) {
            escolheu = true;
            return std::optional<QString>();
        };

        // A screen with a line of "text" inside the region the scrambler reads.
        QScreen* tela = QGuiApplication::primaryScreen();
        QImage foto(tela->geometry().size(), QImage::Format_RGB32);
        foto.fill(Qt::white);
        QPainter(&foto).fillRect(QRect(110, 112, 200, 12), Qt::black);
        const QRectF sel(100, 100, 400, 200), regiao(105, 105, 300, 40);
        auto* c = new CapturaControlador({FotoTela{tela, foto, 1}}, a.ajustes,
                                         [&a](Acao x, std::optional<QImage> i, std::optional<QString> l) {
                                             a.terminouCaptura(x, std::move(i), std::move(l));
                                         },
                                         &a.reservaCaptura);
        c->aoFixar = [&a](VistaCaptura* v, QRectF area) { a.fixar(v, area); };
        a.controlador = c;
        a.capturando = true;
        QPointer<VistaCaptura> v = c->vistas.first();
        v->testeSelecao(sel, true);
        QList<QWidget*> janelas{c->janelas.first()};
        if (fixada) {
            v->terminar(Acao::fixar);
            QCOMPARE(a.fixadas.size(), 1);
            QCOMPARE(a.fixadas.first()->vista, v.data());
            janelas = {a.fixadas.first()->janela};
        }
        v->escolher(Ferramenta::embaralhar, false);
        v->embaralhar(regiao);
        QVERIFY(promessa);
        v->terminar(acao);
        QCOMPARE(v->fimAdiado(), std::optional<Acao>(acao));

        Embaralhar::Leitura leitura;
        leitura.r = regiao;
        leitura.px = *Embaralhar::Pixels::de(foto.copy(regiao.toRect()));
        leitura.linhas = {{QStringLiteral("mesa bola"), QRectF(110, 110, 200, 16), {}}};
        if (semServidor) {
            // The reading thread answers while the quit waits without an event loop.
            std::thread leitor([&] {
                if (!noPrazo)
                    return;
                QThread::msleep(100);
                promessa->addResult(leitura);
                promessa->finish();
            });
            a.fecharSemServidor();
            leitor.join();
            QCOMPARE(terminou, 1);
        } else {
            a.fechar();
        }
        if (noPrazo && !semServidor) {
            for (QWidget* j : janelas)
                QVERIFY(!j->isVisible());
            QCOMPARE(copiasEm(a), QStringList{});
            QCoreApplication::processEvents();
            QCOMPARE(terminou, 0); // the reading may still end
            promessa->addResult(leitura);
            promessa->finish();
        }
        QTRY_COMPARE(terminou, 1);
        QCOMPARE(copiasEm(a).size(), 1);
        const QImage print(QDir(a.ajustes.pasta).filePath(copiasEm(a).first()));
        QCOMPARE(print.size(), sel.size().toSize());
        const QRect lida = regiao.translated(-sel.topLeft()).toRect();
        QVERIFY2(!mesmosPixels(print.copy(lida), foto.copy(regiao.toRect())), "the region is not left plain");
        QCOMPARE(todaPreta(print.copy(lida)), !noPrazo); // covered, or scrambled
        QVERIFY(mesmosPixels(print.copy(0, 0, 400, 4), foto.copy(100, 100, 400, 4))); // the rest as it was
        QVERIFY(!escolheu);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("antes"));
        QCOMPARE(avisoAtual().first, QString());
        QVERIFY(a.fixadas.isEmpty());
    }

    // The print of an open save dialog and one whose copy is still being encoded are deliveries under way too:
    // the quit writes them to the prints folder, as it does for an upload under way.
    void fecharDuranteSalvarOuCopiar_data()
    {
        QTest::addColumn<bool>("salvar");
        QTest::newRow("Salvar como aberto") << true;
        QTest::newRow("cópia codificando") << false;
    }
    void fecharDuranteSalvarOuCopiar()
    {
        QFETCH(bool, salvar);
        const QImage imagem = grandeVariada();
        App a;
        int terminou = 0;
        a.terminar = [&terminou] { ++terminou; };
        if (salvar) {
            a.escolherArquivo = [&a](const QString&, const QString&) {
                a.fechar(); // while the dialog is open; the quit closes it unanswered
                return std::optional<QString>();
            };
            QCoro::waitFor(a.salvarComo(imagem));
        } else {
            QCoro::Task<> copia = a.copiarEAvisar(imagem, false);
            QCOMPARE(a.entregas.size(), 1); // still encoding
            a.fechar();
            QCoro::waitFor(copia);
        }
        QCOMPARE(terminou, 1);
        QCOMPARE(copiasEm(a).size(), 1);
        QVERIFY(mesmosPixels(QImage(QDir(a.ajustes.pasta).filePath(copiasEm(a).first())), imagem));
        QVERIFY(a.entregas.isEmpty());
    }

    // A print the quit keeps goes to the default prints folder when the settings' one refuses it; when neither
    // takes it, the loss is written on standard error, the only place left to tell it.
    void fecharSemPastaBoa_data()
    {
        QTest::addColumn<bool>("padraoBom"); // the default prints folder takes files
        QTest::newRow("pasta das configuracoes recusa") << true;
        QTest::newRow("nenhuma aceita") << false;
    }
    void fecharSemPastaBoa()
    {
        QFETCH(bool, padraoBom);
        std::optional<SemPastaDePrints> semPasta;
        if (!padraoBom)
            semPasta.emplace();
        const QImage imagem = grandeVariada();
        App a;
        int terminou = 0;
        a.terminar = [&terminou] { ++terminou; };
        a.ajustes.pasta = QStringLiteral("/proc/self"); // exists, takes no files, even for root
        QCoro::Task<> copia = a.copiarEAvisar(imagem, false);
        QCOMPARE(a.entregas.size(), 1); // still encoding
        QTemporaryFile erros;
        QVERIFY(erros.open());
        const int antes = ::dup(STDERR_FILENO);
        ::dup2(erros.handle(), STDERR_FILENO);
        a.fechar();
        std::fflush(stderr);
        ::dup2(antes, STDERR_FILENO);
        ::close(antes);
        QCoro::waitFor(copia);
        QTRY_COMPARE(terminou, 1);
        const QString dito = QString::fromUtf8(ler(erros.fileName()));
        const QStringList feitas = QDir(Guarda::pastaPrints()).entryList({QStringLiteral("Retratito_*")}, QDir::Files);
        if (padraoBom) {
            QCOMPARE(feitas.size(), 1);
            QVERIFY(mesmosPixels(QImage(QDir(Guarda::pastaPrints()).filePath(feitas.first())), imagem));
            QCOMPARE(dito, QString());
            QDir(Guarda::pastaPrints()).removeRecursively();
        } else {
            QVERIFY2(dito.contains(QStringLiteral("uma print ficou sem guardar")) && dito.contains(u"/proc/self")
                         && dito.contains(Guarda::pastaPrints()),
                     qPrintable(dito));
        }
    }

    // A quit while one of the editor's menus runs its own loop (a right click, then a signal or the session's
    // end, with an upload waiting so that the quit waits): the menu closes, its loop returns to the press
    // that opened it, and only then does the editor go. Freed inside the menu's loop, the editor was gone
    // under the press when it resumed.
    void fecharComMenuAberto_data()
    {
        QTest::addColumn<bool>("pedidoDeFim"); // the session manager's quit request instead of a signal's call
        QTest::newRow("sinal") << false;
        QTest::newRow("fim da sessao") << true;
    }
    void fecharComMenuAberto()
    {
        QFETCH(bool, pedidoDeFim);
        Aviso::esconder();
        App a;
        int terminou = 0;
        a.terminar = [&terminou] { ++terminou; };
        a.prazoSaida = 300;
        a.sessao = std::make_shared<Sessao>(QStringLiteral("r"), false);
        a.guardarSessao = [](const Sessao&) -> QCoro::Task<> { co_return; };
        bool liberado = false, chamado = false;
        a.enviarNuvem = [&](Sessao&, QByteArray, QString, int, int, std::optional<QString>) -> QCoro::Task<Resultado> {
            chamado = true;
            while (!liberado)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            throw ErroQZ(QStringLiteral("rede"), QStringLiteral("Sem conexão."));
        };
        ++a.enviando;
        QCoro::Task<> envio = a.prepararEnvio(amostra(), std::nullopt);
        QTRY_VERIFY(chamado);

        QScreen* tela = QGuiApplication::primaryScreen();
        QImage foto(tela->geometry().size(), QImage::Format_RGB32);
        foto.fill(Qt::white);
        auto* c = new CapturaControlador({FotoTela{tela, foto, 1}}, a.ajustes,
                                         [&a](Acao x, std::optional<QImage> i, std::optional<QString> l) {
                                             a.terminouCaptura(x, std::move(i), std::move(l));
                                         },
                                         &a.reservaCaptura);
        a.controlador = c;
        a.capturando = true;
        QPointer<VistaCaptura> v = c->vistas.first();
        v->testeSelecao(QRectF(100, 100, 400, 200), true);

        const int fora = QThread::currentThread()->loopLevel();
        int nivelAoSair = -1;
        connect(v, &QObject::destroyed, this, [&nivelAoSair] { nivelAoSair = QThread::currentThread()->loopLevel(); });
        bool menuAberto = false;
        QTimer::singleShot(0, this, [&] { // inside the menu's loop
            menuAberto = QApplication::activePopupWidget() != nullptr;
            if (pedidoDeFim) {
                QEvent fim(QEvent::Quit);
                QCoreApplication::sendEvent(QCoreApplication::instance(), &fim);
            } else {
                a.fechar();
            }
        });
        // Once the quit has ended, a menu still open is closed as a user would close it.
        QTimer usuario;
        connect(&usuario, &QTimer::timeout, this, [&terminou] {
            if (terminou)
                if (QWidget* p = QApplication::activePopupWidget())
                    p->close();
        });
        usuario.start(10);
        QTest::mousePress(v, Qt::RightButton, {}, QPoint(300, 200)); // returns once the menu's loop has
        QVERIFY(menuAberto);
        QTRY_COMPARE(terminou, 1);
        QTRY_VERIFY(!v);
        QCOMPARE(nivelAoSair, fora); // not inside the menu's loop
        QCOMPARE(copiasEm(a).size(), 1); // the upload's print
        liberado = true;
        QCoro::waitFor(envio);
        --a.enviando;
    }

    void envioFalha()
    {
        QFETCH(QString, codigo);
        QFETCH(bool, pastaBoa);
        QFETCH(QString, titulo);
        QFETCH(QString, texto);
        QFETCH(bool, contaFica);
        std::optional<SemPastaDePrints> semPasta;
        if (!pastaBoa)
            semPasta.emplace();
        QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
        App a;
        NuvemFalsa nuvem;
        nuvem.erro = ErroQZ(codigo, QStringLiteral("Sem conexão."));
        a.enviarNuvem = nuvem.funcao();
        a.sessao = std::make_shared<Sessao>(QStringLiteral("r"), false);
        QCoro::waitFor(a.prepararEnvio(amostra(), QStringLiteral("legenda")));
        QCOMPARE(nuvem.chamadas, 1);
        const auto [t, x] = avisoAtual();
        QCOMPARE(t, titulo);
        const QStringList copias = QDir(a.ajustes.pasta).entryList({QStringLiteral("Retratito_*")});
        if (pastaBoa) {
            QCOMPARE(copias.size(), 1); // salvarCopia made it; no second copy after the failure
            texto.replace(QStringLiteral("<caminho>"), QDir(a.ajustes.pasta).filePath(copias.first()));
        } else {
            QCOMPARE(copias, QStringList{});
        }
        QCOMPARE(x, texto);
        QCOMPARE(a.sessao != nullptr, contaFica);
        verificarAreaDeTransferencia(!pastaBoa);
    }

    // An upload that ends after a sign-out or another sign-in leaves the newer state alone.
    void envioDepoisDeTrocarDeConta_data()
    {
        QTest::addColumn<bool>("sucesso");
        QTest::addColumn<bool>("outraConta"); // else: signed out meanwhile
        QTest::newRow("sucesso, saiu") << true << false;
        QTest::newRow("sucesso, outra conta") << true << true;
        QTest::newRow("sessao vencida, outra conta") << false << true;
    }
    void envioDepoisDeTrocarDeConta()
    {
        QFETCH(bool, sucesso);
        QFETCH(bool, outraConta);
        App a;
        NuvemFalsa nuvem;
        if (sucesso)
            nuvem.resultado = Resultado{QStringLiteral("id1"), QStringLiteral("https://retratito.app/p/id1"), {}};
        else
            nuvem.erro = ErroQZ(QStringLiteral("sessao"), QStringLiteral("Sessão vencida. Entre de novo."));
        auto nova = std::make_shared<Sessao>(QStringLiteral("nova"), true);
        // What the sign-out or the new sign-in left in the secret store meanwhile.
        QCoro::waitFor(Guarda::apagarSessao());
        nuvem.durante = [&] {
            a.sessao = outraConta ? nova : nullptr;
            if (outraConta)
                QCoro::waitFor(Guarda::salvar(*nova));
        };
        a.enviarNuvem = nuvem.funcao();
        a.sessao = std::make_shared<Sessao>(QStringLiteral("velha"), true);
        QCoro::waitFor(a.prepararEnvio(amostra(), std::nullopt));
        QCOMPARE(a.sessao, outraConta ? nova : nullptr);
        const auto guardada = QCoro::waitFor(Guarda::lerRefresh());
        QCOMPARE(guardada.has_value(), outraConta);
        if (guardada)
            QCOMPARE(guardada->first, QStringLiteral("nova"));
        if (sucesso) {
            QCOMPARE(avisoAtual().first, QStringLiteral("Link copiado!"));
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://retratito.app/p/id1"));
        } else {
            QCOMPARE(avisoAtual().first, QStringLiteral("Entre de novo"));
        }
    }

    void envioSucessoVisitante()
    {
        App a;
        a.ajustes.avisos = false;
        a.ajustes.salvarCopia = false;
        NuvemFalsa nuvem;
        nuvem.resultado = Resultado{QStringLiteral("x"), QStringLiteral("https://retratito.app/p/x"), {}};
        a.enviarNuvem = nuvem.funcao();
        a.sessao = std::make_shared<Sessao>(QStringLiteral("r"), true);
        QCoro::waitFor(a.prepararEnvio(amostra(), std::nullopt));
        // Guests always keep a copy and always see the toast with the 30-day note.
        QCOMPARE(QDir(a.ajustes.pasta).entryList({QStringLiteral("Retratito_*")}).size(), 1);
        QCOMPARE(avisoAtual(), (QPair<QString, QString>(QStringLiteral("Link copiado!"),
            QStringLiteral("https://retratito.app/p/x\nVisitante: este link é apagado depois de 30 dias."))));
    }

    // The link an upload answers with comes from the network: it may open a web page, never a
    // local file or folder, both when opened after the upload and from the toast.
    void linkDaRedeSoNoNavegador_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("abre");
        QTest::newRow("https") << "https://retratito.app/p/x" << true;
        QTest::newRow("pasta local") << "/tmp" << false;
        QTest::newRow("pasta das prints") << "<prints>" << false;
        QTest::newRow("url de arquivo") << "file:///tmp" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("http remoto") << "http://retratito.app/p/x" << false;
        QTest::newRow("relativo") << "../../tmp" << false;
    }
    void linkDaRedeSoNoNavegador()
    {
        QFETCH(QString, link);
        QFETCH(bool, abre);
        link.replace(QStringLiteral("<prints>"), Guarda::pastaPrints());
        App a;
        a.ajustes.abrirLink = true;
        NuvemFalsa nuvem;
        nuvem.resultado = Resultado{QStringLiteral("x"), link, {}};
        a.enviarNuvem = nuvem.funcao();
        a.sessao = std::make_shared<Sessao>(QStringLiteral("r"), false);
        QCoro::waitFor(a.prepararEnvio(amostra(), std::nullopt));
        QCOMPARE(avisoAtual().first, QStringLiteral("Link copiado!"));
        const QList<QUrl> esperado = abre ? QList<QUrl>{QUrl(link)} : QList<QUrl>{};
        QCOMPARE(abertos, esperado);
        QTest::mouseClick(Aviso::atual()->painel(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(abertos, esperado + esperado);
    }

    void copiar()
    {
        App a;
        QCoro::waitFor(a.copiarImagem(amostra()));
        const QMimeData* m = QGuiApplication::clipboard()->mimeData();
        QVERIFY(m);
        QVERIFY(m->hasFormat(QStringLiteral("image/png")));
        QVERIFY(m->hasFormat(QStringLiteral("image/tiff")));
        QImage png, tiff;
        QVERIFY(png.loadFromData(m->data(QStringLiteral("image/png")), "png"));
        QVERIFY(tiff.loadFromData(m->data(QStringLiteral("image/tiff")), "tiff"));
        QCOMPARE(png.convertToFormat(QImage::Format_RGB32), amostra());
        QCOMPARE(tiff.convertToFormat(QImage::Format_RGB32), amostra());
    }

    void salvarComo_data()
    {
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QByteArray>("inicio");
        QTest::newRow("png") << "a.png" << QByteArray("\x89PNG");
        QTest::newRow("JPEG maiusculo") << "a.JPEG" << QByteArray("\xff\xd8");
        QTest::newRow("jpg") << "b.jpg" << QByteArray("\xff\xd8");
        QTest::newRow("tiff vira png") << "a.tiff" << QByteArray("\x89PNG");
    }
    void salvarComo()
    {
        QFETCH(QString, nome);
        QFETCH(QByteArray, inicio);
        App a;
        QTemporaryDir dir;
        QString proposto;
        a.escolherArquivo = [&](const QString& p, const QString&) {
            proposto = p;
            return std::optional(dir.filePath(nome));
        };
        QCoro::waitFor(a.salvarComo(amostra()));
        QVERIFY(proposto.startsWith(QStringLiteral("Retratito_")) && proposto.endsWith(QStringLiteral(".png")));
        QVERIFY(ler(dir.filePath(nome)).startsWith(inicio));
        QCOMPARE(avisoAtual(), (QPair<QString, QString>(QStringLiteral("Print salva"), dir.filePath(nome))));
    }

    void salvarComoFalhaGuardaOAntigo()
    {
        App a;
        RespondeAlertas alertas;
        // A target whose folder takes no temporary file: it must be left as it was.
        const QString alvo = QStringLiteral("/proc/self/comm");
        const QByteArray antes = ler(alvo);
        QList<std::optional<QString>> respostas{alvo, std::nullopt};
        a.escolherArquivo = [&](const QString&, const QString&) { return respostas.takeFirst(); };
        QCoro::waitFor(a.salvarComo(amostra()));
        QCOMPARE(ler(alvo), antes);
        QCOMPARE(alertas.visto.vezes, 1);
        QCOMPARE(alertas.visto.titulo, QStringLiteral("Não deu para salvar a print nesse lugar."));
        if (geteuid() == 0)
            return; // root writes anywhere: the folder-permission case needs an ordinary user
        QTemporaryDir dir;
        const QString arquivo = dir.filePath(QStringLiteral("velho.png"));
        QFile f(arquivo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("bytes antigos");
        f.close();
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        respostas = {arquivo, std::nullopt};
        QCoro::waitFor(a.salvarComo(amostra()));
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(ler(arquivo), QByteArray("bytes antigos"));
        QCOMPARE(alertas.visto.vezes, 2);
    }

    // After a failed write the save dialog opens again for the same image, proposing the name
    // that failed; only Cancel drops the print.
    void salvarComoDeNovoDepoisDaFalha_data()
    {
        QTest::addColumn<QStringList>("respostas"); // "": Cancel; "ruim/...": under a regular file
        QTest::addColumn<QString>("gravado");       // the file that ends up written, "" for none
        QTest::newRow("cancelar depois") << QStringList{"ruim/a.png", ""} << "";
        QTest::newRow("outro lugar depois") << QStringList{"ruim/a.png", "bom/b.png"} << "bom/b.png";
        QTest::newRow("duas falhas") << QStringList{"ruim/a.png", "ruim/c.jpg", "bom/d.jpg"} << "bom/d.jpg";
        QTest::newRow("cancelar de cara") << QStringList{""} << "";
    }
    void salvarComoDeNovoDepoisDaFalha()
    {
        QFETCH(QStringList, respostas);
        QFETCH(QString, gravado);
        QTemporaryDir dir;
        QFile ruim(dir.filePath(QStringLiteral("ruim"))); // a regular file: nothing goes under it, even for root
        QVERIFY(ruim.open(QIODevice::WriteOnly));
        ruim.close();
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("bom")));
        App a;
        RespondeAlertas alertas;
        QStringList propostos;
        const QStringList todas = respostas;
        a.escolherArquivo = [&](const QString& proposto, const QString&) -> std::optional<QString> {
            propostos << proposto;
            const QString r = respostas.takeFirst();
            return r.isEmpty() ? std::nullopt : std::optional(dir.filePath(r));
        };
        QCoro::waitFor(a.salvarComo(amostra()));
        QVERIFY(respostas.isEmpty()); // asked once per answer, never more
        const int falhas = int(todas.filter(QStringLiteral("ruim/")).size());
        QCOMPARE(alertas.visto.vezes, falhas);
        for (int i = 1; i < propostos.size(); ++i)
            QCOMPARE(propostos[i], QFileInfo(todas[i - 1]).fileName());
        QStringList escritos = QDir(dir.filePath(QStringLiteral("bom"))).entryList(QDir::Files);
        if (gravado.isEmpty()) {
            QCOMPARE(escritos, QStringList{});
        } else {
            QCOMPARE(escritos, QStringList{QFileInfo(gravado).fileName()});
            QImage volta(dir.filePath(gravado));
            QCOMPARE(volta.size(), amostra().size());
            QCOMPARE(avisoAtual().first, QStringLiteral("Print salva"));
        }
    }

    void gravarSeguroCriaNovo()
    {
        QTemporaryDir dir;
        QVERIFY(App::gravarSeguro(dir.filePath(QStringLiteral("n.png")), "abc"));
        QCOMPARE(ler(dir.filePath(QStringLiteral("n.png"))), QByteArray("abc"));
        QVERIFY(App::gravarSeguro(dir.filePath(QStringLiteral("n.png")), "xyz"));
        QCOMPARE(ler(dir.filePath(QStringLiteral("n.png"))), QByteArray("xyz"));
        QVERIFY(!App::gravarSeguro(dir.filePath(QStringLiteral("nao/existe.png")), "abc"));
    }

    // The Exec line quotes the path as desktop entries require: inside double quotes " ` $ \ take
    // a backslash, every backslash of the value is then doubled, and % is written %%.
    void autostart_data()
    {
        QTest::addColumn<QString>("pasta");  // the folder that holds the executable
        QTest::addColumn<QString>("exec");   // what follows the temporary folder on the Exec line
        QTest::newRow("espaco") << "pasta com espaço" << "/pasta com espaço/retratito\" --bandeja";
        QTest::newRow("aspas") << "a\"b" << "/a\\\\\"b/retratito\" --bandeja";
        QTest::newRow("dolar") << "a$HOME" << "/a\\\\$HOME/retratito\" --bandeja";
        QTest::newRow("barra invertida") << "a\\b" << "/a\\\\\\\\b/retratito\" --bandeja";
        QTest::newRow("porcento") << "a%fb" << "/a%%fb/retratito\" --bandeja";
        QTest::newRow("crase") << "a`b" << "/a\\\\`b/retratito\" --bandeja";
    }
    void autostart()
    {
        QFETCH(QString, pasta);
        QFETCH(QString, exec);
        QTemporaryDir dir;
        const QString exe = dir.filePath(pasta + QStringLiteral("/retratito"));
        QVERIFY(QDir().mkpath(QFileInfo(exe).path()));
        QVERIFY(QFile::copy(QStringLiteral(RETRATITO_EXE), exe));
        auto volta = qScopeGuard([] { App::executavel.clear(); });
        App a;
        a.iniciarComSistema(true);
        QVERIFY(!QFile::exists(App::arquivoAutostart())); // the build's own copy is not installed
        App::executavel = exe;
        QVERIFY(App::instalado());
        a.iniciarComSistema(true);
        const QByteArray texto = ler(App::arquivoAutostart());
        const QByteArray linha = "\nExec=\"" + QFileInfo(dir.path()).canonicalFilePath().toUtf8() + exec.toUtf8() + '\n';
        QVERIFY2(texto.contains(linha), texto);
        QVERIFY(a.iniciarLigado);
        QCOMPARE(Guarda::config().value(QStringLiteral("iniciar")), QStringLiteral("1"));
        a.iniciarComSistema(false);
        QVERIFY(!QFile::exists(App::arquivoAutostart()));
        QVERIFY(!a.iniciarLigado);
        QCOMPARE(Guarda::config().value(QStringLiteral("iniciar")), QStringLiteral("0"));
    }

    // config.txt refuses the "iniciar" key: the entry in the autostart folder stays as it was, one
    // that cannot be read included (once removed or replaced, it could not be put back).
    void inicioSemChave_data()
    {
        QTest::addColumn<bool>("ligar");
        QTest::newRow("desligar") << false;
        QTest::newRow("ligar") << true;
    }
    void inicioSemChave()
    {
        QFETCH(bool, ligar);
        QTemporaryDir dir;
        App::executavel = dir.filePath(QStringLiteral("retratito"));
        QVERIFY(QFile::copy(QStringLiteral(RETRATITO_EXE), App::executavel));
        const QString entrada = App::arquivoAutostart();
        auto volta = qScopeGuard([&] {
            App::executavel.clear();
            QFile::remove(entrada);
        });
        const QByteArray antes = "[Desktop Entry]\nType=Application\nName=Retratito\nExec=/opt/outro/retratito\n";
        QVERIFY(QDir().mkpath(QFileInfo(entrada).path()));
        QVERIFY(App::gravarSeguro(entrada, antes));
        QCOMPARE(Guarda::config({{QStringLiteral("iniciar"), ligar ? QStringLiteral("0") : QStringLiteral("1")}}),
                 std::nullopt);
        const QByteArray configAntes = ler(Guarda::pasta() + QStringLiteral("/config.txt"));
        App a;
        a.iniciarLigado = !ligar;
        {
            QVERIFY(QFile::setPermissions(entrada, {}));
            SemGravar trava(Guarda::pasta(), SemGravar::Trava::arquivos);
            QVERIFY2(trava.recusa(), "config.txt ainda aceita gravar");
            QVERIFY2(!QFile(entrada).open(QIODevice::ReadOnly), "a entrada ainda se deixa ler");
            const App::FalhaInicio esperada{App::FalhaInicio::Onde::config, Guarda::Falha::arquivoSemPermissao};
            QCOMPARE(a.iniciarComSistema(ligar), std::optional(esperada));
            QCOMPARE(a.iniciarLigado, !ligar);
        }
        QVERIFY2(QFile::exists(entrada), "a entrada sumiu");
        QVERIFY(QFile::setPermissions(entrada, QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(ler(entrada), antes);
        QCOMPARE(ler(Guarda::pasta() + QStringLiteral("/config.txt")), configAntes);
    }

    // The login item left as it was, or half changed, from the tray and in the settings window: the toast and
    // the window's line say what is true, name a folder that is there, and what sat in the way survives.
    // Rows: where the autostart folder goes is a file; the entry is too large to read; config.txt is just
    // under its bound, so the "iniciar" key, once written, cannot be read back to be put back; the config
    // folder or the autostart folder cannot be made in a read-only $XDG_CONFIG_HOME.
    void inicioRecusadoDiz_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<bool>("ligar");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("texto"); // %a: the autostart folder, %c: $XDG_CONFIG_HOME
        QTest::addColumn<QString>("linha");
        const QString mudar = QStringLiteral("Não deu para mudar \"Abrir junto com o sistema\"");
        const QString comoEstava = QStringLiteral("Configurações gravadas, mas \"Abrir junto com o sistema\" ficou como estava: ");
        const QString soNelas = QStringLiteral("Configurações gravadas, mas \"Abrir junto com o sistema\" mudou só nelas, "
                                               "não na inicialização automática: ");
        const QString naoMudou = QStringLiteral(" A escolha ficou gravada nas configurações, mas a entrada de "
                                                "inicialização automática não mudou.");
        const QString pastaOcupada = QStringLiteral("o lugar da pasta de inicialização automática está ocupado por outra coisa");
        QTest::newRow("pasta da entrada ocupada") << "pasta ocupada" << true << mudar
                                                  << "O" + pastaOcupada.mid(1) + ".\n%a" << comoEstava + pastaOcupada + '.';
        QTest::newRow("entrada acima do limite")
            << "entrada grande" << true << mudar << "O arquivo de inicialização automática não dá para ler.\n%a"
            << comoEstava + "o arquivo de inicialização automática não dá para ler.";
        QTest::newRow("ligar, a chave nao volta") << "pasta ocupada, chave presa" << true << mudar
                                                  << "O" + pastaOcupada.mid(1) + '.' + naoMudou + "\n%a"
                                                  << soNelas + pastaOcupada + '.';
        QTest::newRow("desligar, a chave nao volta")
            << "pasta sem gravar, chave presa" << false << mudar
            << "A pasta de inicialização automática não deixa gravar." + naoMudou + "\n%a"
            << soNelas + "a pasta de inicialização automática não deixa gravar.";
        QTest::newRow("pasta das configuracoes nao se cria")
            << "config sem pasta" << true << "Não deu para gravar as configurações" << "A pasta não deixa gravar.\n%c"
            << comoEstava + "a pasta não deixa gravar.";
        QTest::newRow("pasta da entrada nao se cria")
            << "entrada sem pasta" << true << mudar
            << "A pasta onde iria a de inicialização automática não deixa gravar.\n%c"
            << comoEstava + "a pasta onde iria a de inicialização automática não deixa gravar.";
    }
    void inicioRecusadoDiz()
    {
        QFETCH(QString, caso);
        QFETCH(bool, ligar);
        QFETCH(QString, titulo);
        QFETCH(QString, texto);
        QFETCH(QString, linha);
        const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        const QString entrada = App::arquivoAutostart();
        const QString pastaEntrada = QFileInfo(entrada).path();
        const QString config = Guarda::pasta() + QStringLiteral("/config.txt");
        // Any file outside the build folder stands for an installed copy.
        QTemporaryDir dir;
        App::executavel = dir.filePath(QStringLiteral("retratito"));
        QVERIFY(App::gravarSeguro(App::executavel, "#!/bin/sh\n"));
        auto volta = qScopeGuard([&] {
            App::executavel.clear();
            if (QFileInfo(pastaEntrada).isFile())
                QFile::remove(pastaEntrada);
            QDir(pastaEntrada).removeRecursively();
            QDir().mkpath(Guarda::pasta());
            QFile::remove(config);
            Aviso::esconder();
        });
        QDir(pastaEntrada).removeRecursively();
        QVERIFY(QDir().mkpath(Guarda::pasta()));
        QFile::remove(config);
        Aviso::esconder();

        // What sits in the way, as it must be found afterwards.
        QString lugar;
        QByteArray emCaminho;
        if (caso.startsWith(QLatin1String("pasta ocupada"))) {
            lugar = pastaEntrada;
            emCaminho = "não é uma pasta\n";
        } else if (caso == QLatin1String("entrada grande")) {
            lugar = entrada;
            emCaminho = "[Desktop Entry]\nType=Application\nName=Outro\nExec=/opt/outro\n";
            emCaminho += QByteArray(Guarda::limiteConfig + 1 - emCaminho.size(), '#');
        } else if (caso.startsWith(QLatin1String("pasta sem gravar"))) {
            lugar = entrada;
            emCaminho = "[Desktop Entry]\nType=Application\nName=Retratito\nExec=/opt/outro/retratito\n";
        }
        if (!lugar.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(lugar).path()));
            QVERIFY(App::gravarSeguro(lugar, emCaminho));
        }
        QByteArray configAntes;
        if (caso.endsWith(QLatin1String("chave presa"))) {
            // One entry short of the bound: with "iniciar=…" added it reads as unreadable.
            configAntes = "z=" + QByteArray(Guarda::limiteConfig - 4, 'z') + '\n';
            QVERIFY(App::gravarSeguro(config, configAntes));
            QCOMPARE(Guarda::config().size(), 1);
        }
        if (caso == QLatin1String("config sem pasta"))
            QVERIFY(QDir(Guarda::pasta()).removeRecursively());

        App a;
        a.iniciarLigado = !ligar;
        std::optional<App::FalhaInicio> falha;
        {
            std::optional<SemGravar> trava;
            if (caso.startsWith(QLatin1String("pasta sem gravar")))
                trava.emplace(pastaEntrada, SemGravar::Trava::pasta);
            else if (caso.endsWith(QLatin1String("sem pasta")))
                trava.emplace(home, SemGravar::Trava::pasta);
            QVERIFY2(!trava || trava->recusa(), "a pasta ainda aceita gravar");
            falha = a.iniciarComSistema(ligar);
            QVERIFY(falha);
            App::avisarInicio(*falha);
            QCOMPARE(App::mensagemInicio(*falha), linha);
        }
        QCOMPARE(a.iniciarLigado, !ligar);
        texto.replace(QLatin1String("%a"), pastaEntrada).replace(QLatin1String("%c"), home);
        QCOMPARE(avisoAtual(), qMakePair(titulo, texto));

        if (!lugar.isEmpty())
            QVERIFY2(ler(lugar) == emCaminho, "o que estava no caminho mudou");
        if (caso.endsWith(QLatin1String("chave presa")))
            QCOMPARE(ler(config), (ligar ? "iniciar=1\n" : "iniciar=0\n") + configAntes);
        else
            QVERIFY(!Guarda::config().contains(QStringLiteral("iniciar")));
    }
};

QTEST_MAIN(TstApp)
#include "tst_app.moc"
