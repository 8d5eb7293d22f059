// The update driver of the delegate: when it checks, what it announces, when it installs, and that a
// swap and the quit wait for a quiet moment. The installer is a fake, so nothing goes to the network.
#include "app/App.h"
#include "cloud/Config.h"
#include "nucleo/Guarda.h"
#include "scenarios/Dirigir.h"
#include "scenarios/Testes.h"
#include "tests/app/apoio.h"

#include <QCoroSignal>
#include <QDesktopServices>
#include <QScreen>
#include <QVersionNumber>
#include <QtTest>
#include <system_error>

namespace {
// The address the notice must come from: RETRATITO_SITE as the test's environment sets it.
const QString enderecoAviso = QStringLiteral("http://127.0.0.1:9/retratito/baixar/versao-linux.json");

// Holds a fake call until the test opens it.
class Portao : public QObject {
    Q_OBJECT
signals:
    void aberto();
};

// The installer as the driver sees it, answering as the test says and recording what it was asked.
struct Instalador {
    enum class Fim { troca, falha, erroDoSistema };
    std::optional<QString> anunciada; // nothing: the notice cannot be fetched
    QString rodando = QStringLiteral("1.4.0");
    bool trocavel = true;
    Fim fim = Fim::troca;
    Portao* segurarAviso = nullptr;
    std::function<void()> depoisDaTroca;

    QStringList enderecos;
    QStringList baixadas;     // the announced version of each installation asked for
    QStringList avisoAoBaixar; // the toast's title when each installation began
    bool noGancho = false;     // waiting in the before-swap hook
    bool trocou = false;
    QStringList ordem;         // relaunch (with the stored "atualizou") and quit, as they happen

    void ligar(App& a)
    {
        a.instalador.verificar = [this](QString e) { return verificar(e); };
        a.instalador.maior = [](const QString& x, const QString& y) {
            return QVersionNumber::fromString(x) > QVersionNumber::fromString(y);
        };
        a.instalador.versao = [this] { return rodando; };
        a.instalador.podeTrocar = [this] { return trocavel; };
        a.instalador.baixarETrocar = [this](Atualizador::Info i, std::function<QCoro::Task<>()> antes) {
            return baixar(i, antes);
        };
        a.instalador.reabrir = [this] {
            ordem << QStringLiteral("reabrir atualizou=") + Guarda::config().value(QStringLiteral("atualizou"));
        };
        a.sair = [this] { ordem << QStringLiteral("sair"); };
    }

    QCoro::Task<std::optional<Atualizador::Info>> verificar(QString endereco)
    {
        enderecos << endereco;
        if (segurarAviso)
            co_await qCoro(segurarAviso, &Portao::aberto);
        if (!anunciada)
            co_return std::nullopt;
        Atualizador::Info i;
        i.versao = *anunciada;
        i.url = QStringLiteral("http://127.0.0.1:9/Retratito.tar.gz");
        i.sha256 = QString(64, u'a');
        co_return i;
    }

    QCoro::Task<> baixar(Atualizador::Info info, std::function<QCoro::Task<>()> antes)
    {
        baixadas << info.versao;
        avisoAoBaixar << avisoAtual().first;
        if (fim == Fim::falha)
            throw Atualizador::Falha(QStringLiteral("o site não entregou o arquivo"));
        if (fim == Fim::erroDoSistema)
            throw std::system_error(ENOSPC, std::generic_category());
        noGancho = true;
        co_await antes();
        noGancho = false;
        trocou = true;
        if (depoisDaTroca)
            depoisDaTroca();
    }
};

void dispararRelogio(App& a) { QMetaObject::invokeMethod(&a.relogioUpdate, "timeout"); }
void sondarOcioso(App& a) { QMetaObject::invokeMethod(&a.relogioOcioso, "timeout"); }

QString produto() { return Config::siteRaiz() + QStringLiteral("/retratito"); }

// What keeps the application busy.
enum class Ocupacao { captura, envio, entrada, fixada };

// A pinned print made through the delegate, as a user makes one; closing it takes it off the delegate's list.
class FixadaNoApp {
public:
    explicit FixadaNoApp(App& a)
    {
        QScreen* tela = QGuiApplication::primaryScreen();
        const qreal s = tela->devicePixelRatio();
        const QImage foto =
            Testes::imagemDeTeste(int(tela->geometry().width() * s), int(tela->geometry().height() * s));
        controlador = std::make_unique<CapturaControlador>(QList<FotoTela>{FotoTela{tela, foto, s}}, a.ajustes,
                                                           [](Acao, std::optional<QImage>, std::optional<QString>) {});
        controlador->aoFixar = [&a](VistaCaptura* v, QRectF area) { a.fixar(v, area); };
        const Dirigir d(controlador->vistas.value(0));
        d.selecionar(QRectF(300, 200, 200, 140));
        d.enviar(*d.tecla(3, QStringLiteral("f"), true));
    }
    std::unique_ptr<CapturaControlador> controlador;
};

void ocupar(App& a, Ocupacao o, bool sim, std::unique_ptr<FixadaNoApp>& fixada)
{
    switch (o) {
    case Ocupacao::captura:
        a.capturando = sim;
        break;
    case Ocupacao::envio:
        a.enviando = sim ? 1 : 0;
        break;
    case Ocupacao::entrada:
        a.entrando = sim;
        break;
    case Ocupacao::fixada:
        if (sim) {
            fixada = std::make_unique<FixadaNoApp>(a);
        } else {
            QVERIFY(!a.fixadas.isEmpty());
            a.fixadas.first()->fechar();
        }
        break;
    }
}
} // namespace

Q_DECLARE_METATYPE(Instalador::Fim)
Q_DECLARE_METATYPE(Ocupacao)
Q_DECLARE_METATYPE(std::optional<QString>)

class TstDriver : public QObject {
    Q_OBJECT
public:
    QList<QUrl> abertos;

public slots:
    void abriu(const QUrl& url) { abertos << url; }

private slots:
    void initTestCase()
    {
        for (const char* esquema : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(esquema), this, "abriu");
        QCOMPARE(Config::siteBase(), QStringLiteral("http://127.0.0.1:9"));
    }

    void cleanupTestCase()
    {
        for (const char* esquema : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(esquema));
    }

    void init()
    {
        abertos.clear();
        Aviso::esconder();
        QFile::remove(Guarda::pasta() + QStringLiteral("/config.txt"));
    }

    // Nothing newer, or no notice at all, is the same thing: silence for the timers, "em dia" by hand,
    // with the running version.
    void nadaNovo_data()
    {
        QTest::addColumn<std::optional<QString>>("anunciada");
        QTest::addColumn<bool>("manual");
        const std::optional<QString> nenhuma;
        QTest::newRow("sem aviso, a pedido") << nenhuma << true;
        QTest::newRow("sem aviso, relogio") << nenhuma << false;
        QTest::newRow("mais velha, a pedido") << std::optional<QString>(QStringLiteral("1.3.9")) << true;
        QTest::newRow("a mesma, a pedido") << std::optional<QString>(QStringLiteral("1.4.0")) << true;
        QTest::newRow("a mesma, relogio") << std::optional<QString>(QStringLiteral("1.4.0")) << false;
    }
    void nadaNovo()
    {
        QFETCH(std::optional<QString>, anunciada);
        QFETCH(bool, manual);
        App a;
        Instalador f;
        f.anunciada = anunciada;
        f.ligar(a);
        if (manual)
            a.procurarAtualizacao(true);
        else
            dispararRelogio(a);
        QTRY_VERIFY(!a.atualizando);
        QCOMPARE(f.enderecos, QStringList{enderecoAviso});
        if (manual) {
            QCOMPARE(avisoAtual(), qMakePair(QStringLiteral("Retratito em dia"),
                                             QStringLiteral("Você já tem a versão mais nova (1.4.0).")));
        } else {
            QCOMPARE(Aviso::atual(), nullptr);
        }
        QVERIFY(f.baixadas.isEmpty());
        QVERIFY(abertos.isEmpty());
        QVERIFY(!Guarda::config().contains(QStringLiteral("avisouVersao")));
    }

    // A request while a check or an installation runs leaves no trace; the next one after it runs.
    void pedidoDuranteOutro_data()
    {
        QTest::addColumn<bool>("naInstalacao");
        QTest::newRow("durante o aviso") << false;
        QTest::newRow("durante a instalacao") << true;
    }
    void pedidoDuranteOutro()
    {
        QFETCH(bool, naInstalacao);
        App a;
        Instalador f;
        Portao portao;
        f.ligar(a);
        if (naInstalacao) {
            f.anunciada = QStringLiteral("2.0.0");
            a.capturando = true; // holds the swap
        } else {
            f.segurarAviso = &portao;
        }
        dispararRelogio(a);
        QTRY_VERIFY(naInstalacao ? f.noGancho : f.enderecos.size() == 1);
        a.procurarAtualizacao(true);
        dispararRelogio(a);
        QCOMPARE(f.enderecos.size(), 1);
        QCOMPARE(f.baixadas.size(), naInstalacao ? 1 : 0);
        QCOMPARE(Aviso::atual(), nullptr);
        QVERIFY(a.atualizando);

        if (naInstalacao) {
            a.capturando = false;
            sondarOcioso(a);
            QTRY_COMPARE(f.ordem, (QStringList{QStringLiteral("reabrir atualizou=2.0.0"), QStringLiteral("sair")}));
        } else {
            emit portao.aberto();
        }
        QTRY_VERIFY(!a.atualizando);
        f.segurarAviso = nullptr;
        f.anunciada.reset();
        a.procurarAtualizacao(true);
        QTRY_VERIFY(!a.atualizando);
        QCOMPARE(f.enderecos.size(), 2);
        QCOMPARE(avisoAtual().first, QStringLiteral("Retratito em dia"));
    }

    // The setting only gates the timers: they keep firing, and a change counts from the next firing.
    void relogioComAtualizarDesligado()
    {
        App a;
        Instalador f;
        f.ligar(a);
        a.ajustes.atualizar = false;
        a.relogioUpdate.start();
        QCOMPARE(a.relogioUpdate.interval(), 30000);
        QVERIFY(a.relogioUpdate.isSingleShot());
        dispararRelogio(a);
        QVERIFY(a.relogioUpdate.isActive());
        QVERIFY(!a.relogioUpdate.isSingleShot());
        QCOMPARE(a.relogioUpdate.interval(), 21600 * 1000);
        dispararRelogio(a);
        QVERIFY(f.enderecos.isEmpty());
        QVERIFY(!a.atualizando);

        a.procurarAtualizacao(true); // by hand it checks all the same
        QTRY_VERIFY(!a.atualizando);
        QCOMPARE(f.enderecos.size(), 1);

        a.ajustes.atualizar = true;
        dispararRelogio(a);
        QTRY_VERIFY(!a.atualizando);
        QCOMPARE(f.enderecos.size(), 2);
        QCOMPARE(a.relogioUpdate.interval(), 21600 * 1000);
    }

    // A copy that cannot replace itself announces: the timers once per version (remembered across
    // launches), a request by hand every time and with the product page.
    void anuncio()
    {
        struct Passo {
            const char* nome;
            bool manual;
            QString versao;
            bool novoApp; // a relaunch in between
            bool anuncia;
        };
        const Passo passos[] = {
            {"primeiro relogio", false, QStringLiteral("2.0.0"), false, true},
            {"segundo relogio", false, QStringLiteral("2.0.0"), false, false},
            {"depois de reabrir", false, QStringLiteral("2.0.0"), true, false},
            {"a pedido", true, QStringLiteral("2.0.0"), false, true},
            {"a pedido de novo", true, QStringLiteral("2.0.0"), false, true},
            {"outra versao", false, QStringLiteral("2.1.0"), false, true},
            {"a anterior de volta", false, QStringLiteral("2.0.0"), false, true},
        };
        auto a = std::make_unique<App>();
        Instalador f;
        f.trocavel = false;
        f.ligar(*a);
        for (const Passo& p : passos) {
            if (p.novoApp) {
                a = std::make_unique<App>();
                f.ligar(*a);
            }
            Aviso::esconder();
            abertos.clear();
            f.anunciada = p.versao;
            if (p.manual)
                a->procurarAtualizacao(true);
            else
                dispararRelogio(*a);
            QTRY_VERIFY2(!a->atualizando, p.nome);
            QVERIFY2(f.baixadas.isEmpty(), p.nome);
            if (!p.anuncia) {
                QVERIFY2(!Aviso::atual(), p.nome);
                continue;
            }
            QCOMPARE(avisoAtual(), qMakePair(QStringLiteral("Saiu o Retratito ") + p.versao,
                                             QStringLiteral("Clique aqui para baixar a versão nova.")));
            QCOMPARE(Guarda::config().value(QStringLiteral("avisouVersao")), p.versao);
            QCOMPARE(abertos, p.manual ? QList<QUrl>{QUrl(produto())} : QList<QUrl>{});
            // The toast leads to the product page, not to the notice's site.
            abertos.clear();
            QTest::mouseClick(Aviso::atual()->painel(), Qt::LeftButton, {}, QPoint(20, 20));
            QCOMPARE(abertos, QList<QUrl>{QUrl(produto())});
        }
    }

    // An installation that fails is announced instead; the timers do not try that version again while
    // the program runs, a request by hand does, and so does the next launch.
    void falhaNaInstalacao_data()
    {
        QTest::addColumn<Instalador::Fim>("fim");
        QTest::newRow("recusa do instalador") << Instalador::Fim::falha;
        QTest::newRow("erro do sistema") << Instalador::Fim::erroDoSistema;
    }
    void falhaNaInstalacao()
    {
        QFETCH(Instalador::Fim, fim);
        auto a = std::make_unique<App>();
        Instalador f;
        f.fim = fim;
        f.anunciada = QStringLiteral("2.0.0");
        f.ligar(*a);

        dispararRelogio(*a);
        QTRY_VERIFY(!a->atualizando);
        QCOMPARE(f.baixadas, QStringList{QStringLiteral("2.0.0")});
        QCOMPARE(f.avisoAoBaixar, QStringList{QString()}); // a timer installs without a word
        QCOMPARE(a->versaoQueFalhou, std::optional<QString>(QStringLiteral("2.0.0")));
        QCOMPARE(avisoAtual().first, QStringLiteral("Saiu o Retratito 2.0.0"));
        QVERIFY(abertos.isEmpty());

        Aviso::esconder();
        dispararRelogio(*a);
        QTRY_VERIFY(!a->atualizando);
        QCOMPARE(f.baixadas.size(), 1);
        QCOMPARE(Aviso::atual(), nullptr);

        a->procurarAtualizacao(true);
        QTRY_VERIFY(!a->atualizando);
        QCOMPARE(f.baixadas.size(), 2);
        QCOMPARE(f.avisoAoBaixar.last(), QStringLiteral("Atualizando o Retratito…"));
        QCOMPARE(avisoAtual().first, QStringLiteral("Saiu o Retratito 2.0.0"));
        QCOMPARE(abertos, QList<QUrl>{QUrl(produto())});

        // The failed version is not stored: a new launch's timer tries it again, silently.
        a = std::make_unique<App>();
        f.ligar(*a);
        Aviso::esconder();
        dispararRelogio(*a);
        QTRY_VERIFY(!a->atualizando);
        QCOMPARE(f.baixadas.size(), 3);
        QCOMPARE(Aviso::atual(), nullptr);
        QVERIFY(f.ordem.isEmpty());
    }

    // Asked by hand, the installation says so, and after the swap the version is stored before the
    // relaunch starts, then the program quits.
    void instalaAPedido()
    {
        App a;
        Instalador f;
        f.anunciada = QStringLiteral("2.0.0");
        f.ligar(a);
        a.procurarAtualizacao(true);
        QTRY_VERIFY(!a.atualizando);
        QCOMPARE(f.avisoAoBaixar, QStringList{QStringLiteral("Atualizando o Retratito…")});
        QCOMPARE(avisoAtual().second, QStringLiteral("Baixando a versão 2.0.0. Ele fecha e abre sozinho em instantes."));
        QVERIFY(f.trocou);
        QCOMPARE(f.ordem, (QStringList{QStringLiteral("reabrir atualizou=2.0.0"), QStringLiteral("sair")}));
        QVERIFY(!Guarda::config().contains(QStringLiteral("avisouVersao")));
        QVERIFY(abertos.isEmpty());
    }

    // A capture, an upload, a sign-in or a pinned print holds the swap until a poll sees none of them.
    void trocaEsperaOcioso_data()
    {
        QTest::addColumn<Ocupacao>("ocupacao");
        QTest::newRow("captura") << Ocupacao::captura;
        QTest::newRow("envio") << Ocupacao::envio;
        QTest::newRow("entrada") << Ocupacao::entrada;
        QTest::newRow("fixada") << Ocupacao::fixada;
    }
    void trocaEsperaOcioso()
    {
        QFETCH(Ocupacao, ocupacao);
        std::unique_ptr<FixadaNoApp> fixada; // outlives the delegate, as the capture outlives its pinned print
        App a;
        Instalador f;
        f.anunciada = QStringLiteral("2.0.0");
        f.ligar(a);
        ocupar(a, ocupacao, true, fixada);
        QVERIFY(!a.ocioso());

        dispararRelogio(a);
        QTRY_VERIFY(f.noGancho);
        QVERIFY(a.relogioOcioso.isActive());
        sondarOcioso(a); // still busy: keeps waiting
        QVERIFY(f.noGancho);
        QVERIFY(a.relogioOcioso.isActive());

        ocupar(a, ocupacao, false, fixada);
        QVERIFY(a.ocioso());
        QCoreApplication::processEvents();
        QVERIFY(f.noGancho); // nothing happens before the next poll
        QVERIFY(!f.trocou);
        sondarOcioso(a);
        QTRY_VERIFY(!a.atualizando);
        QVERIFY(f.trocou);
        QCOMPARE(f.ordem, (QStringList{QStringLiteral("reabrir atualizou=2.0.0"), QStringLiteral("sair")}));
    }

    // Work that starts while the copy is being swapped holds the quit, and "atualizou", until it ends.
    void depoisDaTrocaEsperaDeNovo()
    {
        App a;
        Instalador f;
        f.anunciada = QStringLiteral("2.0.0");
        f.depoisDaTroca = [&a] { a.enviando = 1; };
        f.ligar(a);
        dispararRelogio(a);
        QTRY_VERIFY(f.trocou);
        QVERIFY(a.relogioOcioso.isActive());
        QVERIFY(f.ordem.isEmpty());
        QVERIFY(!Guarda::config().contains(QStringLiteral("atualizou")));
        sondarOcioso(a);
        QVERIFY(f.ordem.isEmpty());
        a.enviando = 0;
        sondarOcioso(a);
        QTRY_VERIFY(!a.atualizando);
        QCOMPARE(f.ordem, (QStringList{QStringLiteral("reabrir atualizou=2.0.0"), QStringLiteral("sair")}));
        QCOMPARE(Aviso::atual(), nullptr);
    }

    // A delegate that goes while the swap waits lets the installer go on, and neither relaunches nor quits.
    void delegadoSaiDuranteAEspera()
    {
        auto a = std::make_unique<App>();
        Instalador f;
        f.anunciada = QStringLiteral("2.0.0");
        f.ligar(*a);
        a->capturando = true;
        a->procurarAtualizacao(true);
        QTRY_VERIFY(f.noGancho);
        a.reset();
        QTRY_VERIFY(f.trocou);
        QCoreApplication::processEvents();
        QVERIFY(f.ordem.isEmpty());
        QVERIFY(!Guarda::config().contains(QStringLiteral("atualizou")));
    }
};

QTEST_MAIN(TstDriver)
#include "tst_driver.moc"
