// The account flow against the local stand-in (RETRATITO_EMU=1, started by ambiente.sh --nuvem): the
// first-run chooser, the guest account, the Google sign-in after the browser, the launch renewal (and
// a late one that must not bring back or overwrite an account) and signing out. The browser part is a
// fake sign-in that hands over a refresh token the stand-in issued; the keychain is counted through
// the delegate's seams (emulator mode never touches it).
#include "app/App.h"
#include "app/BoasVindas.h"
#include "cloud/Config.h"
#include "cloud/LoginNavegador.h"
#include "cloud/Sessao.h"
#include "kit/BotaoAcao.h"
#include "tests/app/apoio.h"
#include "tests/nuvem/apoio.h"

#include <QClipboard>
#include <QCoroSignal>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

Q_DECLARE_METATYPE(BoasVindas::Opcao)

namespace {
// A browser sign-in that gives `token` at once, or (when `segurar`) only once it is released or
// cancelled; a cancelled one gives nothing.
class LoginFalso : public QObject, public App::Login {
    Q_OBJECT
public:
    std::optional<QString> token;
    bool segurar = false;
    int cancelados = 0;

    QCoro::Task<std::optional<QString>> entrar() override
    {
        if (segurar)
            co_await qCoro(this, &LoginFalso::solto);
        const std::optional<QString> r = token; // a copy: the test reads the token afterwards
        co_return r;
    }
    void cancelar() override
    {
        ++cancelados;
        token.reset();
        emit solto();
    }
    void soltar() { emit solto(); }

signals:
    void solto();
};

// The real listener, with a scripted browser in place of the user's: it submits the site's sign-in
// form for `email` and follows the site's redirect back to the listener.
class LoginPeloSite : public App::Login {
public:
    explicit LoginPeloSite(QString email) : email(std::move(email))
    {
        login.abrir = [this](const QUrl& u) {
            QUrl envio(u);
            envio.setPath(u.path() + QStringLiteral("/entrar"));
            QUrlQuery q(u);
            q.addQueryItem(QStringLiteral("email"), this->email);
            envio.setQuery(q);
            QNetworkRequest r(envio);
            r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
            QNetworkReply* resp = rede.get(r);
            QObject::connect(resp, &QNetworkReply::finished, resp, [this, resp] {
                pagina = resp->readAll();
                resp->deleteLater();
            });
        };
    }
    QCoro::Task<std::optional<QString>> entrar() override { return login.entrar(); }
    void cancelar() override { login.cancelar(); }

    QString email;
    LoginNavegador login;
    QNetworkAccessManager rede;
    QByteArray pagina;
};

// Holds renewals back until opened; the launch renewal waits here while the test signs in.
class Porta : public QObject {
    Q_OBJECT
public:
    bool fechada = false;
    QCoro::Task<> passar(Sessao& s)
    {
        if (fechada)
            co_await qCoro(this, &Porta::aberta);
        co_await s.renovar();
    }
    void abrir()
    {
        fechada = false;
        emit aberta();
    }
signals:
    void aberta();
};

template <class T> QCoro::Task<> guardarEm(QCoro::Task<T> t, std::optional<T>* r)
{
    r->emplace(co_await std::move(t));
}
inline QCoro::Task<> marcarFim(QCoro::Task<> t, bool* fim)
{
    co_await std::move(t);
    *fim = true;
}

// The delegate as the account flow uses it, with the stored item counted.
struct Delegado {
    App app;
    int salvos = 0;
    int apagados = 0;
    std::optional<QString> refreshSalvo;
    std::shared_ptr<LoginFalso> login = std::make_shared<LoginFalso>();
    Porta porta;

    Delegado()
    {
        app.guardarSessao = [this](const Sessao& s) -> QCoro::Task<> {
            ++salvos;
            refreshSalvo = s.refreshToken;
            co_return;
        };
        app.esquecerSessao = [this]() -> QCoro::Task<> {
            ++apagados;
            co_return;
        };
        app.novoLogin = [this] { return std::shared_ptr<App::Login>(login); };
        app.renovar = [this](Sessao& s) { return porta.passar(s); };
    }
};

QWidget* janelaEspera()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->findChild<UI::Rotulo*>(QStringLiteral("mensagem")))
            return w;
    return nullptr;
}

BotaoAcao* botao(QWidget* janela, const QString& titulo)
{
    if (!janela)
        return nullptr;
    for (BotaoAcao* b : janela->findChildren<BotaoAcao*>())
        if (b->text() == titulo)
            return b;
    return nullptr;
}
} // namespace

class TstConta : public QObject {
    Q_OBJECT

    Controle ctl;

    // A user in the stand-in; gives its refresh token.
    QString semear(const QJsonObject& u)
    {
        return ctl.pedir("POST", "/usuarios", u)["refreshToken"].toString();
    }
    QString ana() { return semear({{"email", "ana@exemplo.com.br"}, {"nome", "Ana Souza"}, {"visitante", false}}); }
    QString beto() { return semear({{"email", "beto@exemplo.com.br"}, {"visitante", false}}); }

private slots:
    void initTestCase() { QVERIFY2(ctl.existe(), "sem o controle do retratito-nuvem-local"); }
    void init()
    {
        // A chooser a failed case left open would answer the next one.
        if (BoasVindas* b = BoasVindas::atual())
            b->responder(BoasVindas::Opcao::nada);
        ctl.pedir("POST", "/zerar");
        Aviso::esconder();
    }

    // The chooser on its own: each way of answering, and the answer reaching its caller once.
    void chooser_data()
    {
        QTest::addColumn<QString>("acao");
        QTest::addColumn<BoasVindas::Opcao>("esperado");
        QTest::newRow("google") << "google" << BoasVindas::Opcao::google;
        QTest::newRow("Return") << "Return" << BoasVindas::Opcao::google;
        QTest::newRow("visitante") << "visitante" << BoasVindas::Opcao::visitante;
        QTest::newRow("fechar") << "fechar" << BoasVindas::Opcao::nada;
    }
    void chooser()
    {
        QFETCH(QString, acao);
        QFETCH(BoasVindas::Opcao, esperado);
        std::optional<BoasVindas::Opcao> r;
        guardarEm(BoasVindas::perguntar(QStringLiteral("Aperte Ctrl+Shift+X"), false), &r);
        BoasVindas* b = BoasVindas::atual();
        QVERIFY(b && b->janela() && b->janela()->isVisible());
        QVERIFY(!r);
        QWidget* j = b->janela();
        auto* texto = j->findChild<UI::Rotulo*>(QStringLiteral("texto"));
        QVERIFY(texto);
        QCOMPARE(texto->texto(), QStringLiteral("Aperte Ctrl+Shift+X para tirar print. Antes, escolha como usar:"));
        if (acao == QLatin1String("fechar"))
            j->close();
        else if (acao == QLatin1String("Return")) {
            QApplication::setActiveWindow(j);
            QTest::keyClick(j, Qt::Key_Return);
        }
        else
            j->findChild<BotaoAcao*>(acao)->click();
        QCoreApplication::processEvents();
        QVERIFY(r);
        QCOMPARE(*r, esperado);
        QVERIFY(!BoasVindas::atual());
        QVERIFY(!j->isVisible());
    }

    // A second request while the chooser is open gets `nada` at once; the first keeps waiting for
    // the user and alone gets the answer. The upload form has its own text.
    void chooserSegundoPedido()
    {
        std::optional<BoasVindas::Opcao> primeiro, segundo;
        guardarEm(BoasVindas::perguntar(QString(), true), &primeiro);
        BoasVindas* b = BoasVindas::atual();
        QVERIFY(b);
        QCOMPARE(b->janela()->findChild<UI::Rotulo*>(QStringLiteral("texto"))->texto(),
                 QStringLiteral("Para mandar a print pra nuvem, escolha como usar:"));
        guardarEm(BoasVindas::perguntar(QString(), true), &segundo);
        QVERIFY(segundo);
        QCOMPARE(*segundo, BoasVindas::Opcao::nada);
        QVERIFY(!primeiro);
        QCOMPARE(BoasVindas::atual(), b);
        QWidget* j = b->janela();
        j->findChild<BotaoAcao*>(QStringLiteral("visitante"))->click();
        j->close(); // a late close after the answer counts for nothing
        QCoreApplication::processEvents();
        QVERIFY(primeiro);
        QCOMPARE(*primeiro, BoasVindas::Opcao::visitante);
    }

    // The delegate's chooser: each answer leads to its account, or to none.
    void boasVindas_data()
    {
        QTest::addColumn<QString>("acao");
        QTest::addColumn<bool>("conta");
        QTest::addColumn<QString>("linha");
        QTest::newRow("google") << "google" << true << "Conectado como ana@exemplo.com.br";
        QTest::newRow("visitante") << "visitante" << true << "Visitante: os links somem em 30 dias";
        QTest::newRow("fechar") << "fechar" << false << "Sem conta (você escolhe ao enviar a primeira print)";
    }
    void boasVindas()
    {
        QFETCH(QString, acao);
        QFETCH(bool, conta);
        QFETCH(QString, linha);
        Delegado d;
        d.login->token = ana();
        std::optional<bool> r;
        guardarEm(d.app.boasVindas(false), &r);
        QVERIFY(BoasVindas::atual());
        QWidget* j = BoasVindas::atual()->janela();
        if (acao == QLatin1String("fechar"))
            j->close();
        else
            j->findChild<BotaoAcao*>(acao)->click();
        QTRY_VERIFY(r);
        QCOMPARE(*r, conta);
        QCOMPARE(d.app.descConta(), linha);
        QCOMPARE(d.salvos, conta ? 1 : 0);
        QVERIFY(!d.app.entrando);
    }

    void visitante()
    {
        Delegado d;
        const std::optional<bool> r = rodar(d.app.entrarVisitante()).valor;
        QVERIFY(r && *r);
        QVERIFY(d.app.sessao && d.app.sessao->visitante);
        QVERIFY(!d.app.sessao->refreshToken.isEmpty());
        QCOMPARE(d.salvos, 1);
        QCOMPARE(*d.refreshSalvo, d.app.sessao->refreshToken);
        QVERIFY(!Aviso::atual());
        QVERIFY(!janelaEspera());
        QVERIFY(!d.app.entrando);
    }

    // A failed sign-up: the alert, and the account that was there stays.
    void visitanteFalha()
    {
        Delegado d;
        const auto antes = std::make_shared<Sessao>(QStringLiteral("r-antes"), false);
        d.app.sessao = antes;
        ctl.pedir("POST", "/falhar", {{"prefixo", "/"}, {"vezes", 3}, {"status", 500}});
        RespondeAlertas alertas;
        const std::optional<bool> r = rodar(d.app.entrarVisitante()).valor;
        QVERIFY(r && !*r);
        QCOMPARE(alertas.visto.vezes, 1);
        QCOMPARE(alertas.visto.titulo, QStringLiteral("Não deu para criar a conta de visitante agora."));
        QVERIFY2(alertas.visto.detalhe.startsWith(QStringLiteral("Confira a internet e tente de novo.\n\n"))
                     && alertas.visto.detalhe.size() > 36,
                 qPrintable(alertas.visto.detalhe));
        QCOMPARE(d.app.sessao, antes);
        QCOMPARE(d.salvos, 0);
        QVERIFY(!d.app.entrando);
        QVERIFY(!janelaEspera());
    }

    // After the browser: the account the token renews into, the toast, the alert, what is stored.
    void google_data()
    {
        QTest::addColumn<QString>("usuario"); // "ana", "sem-email", "visitante", "recusado", "nada"
        QTest::addColumn<bool>("resultado");
        QTest::addColumn<QString>("linha");
        QTest::addColumn<QString>("aviso");
        QTest::addColumn<QString>("alerta");
        const QString guest = QStringLiteral("Visitante: os links somem em 30 dias");
        QTest::newRow("conta") << "ana" << true << "Conectado como ana@exemplo.com.br"
                               << "Suas prints vão para ana@exemplo.com.br." << "";
        QTest::newRow("sem e-mail") << "sem-email" << true << "Conectado como Zé" << "Suas prints vão para a sua conta."
                                    << "";
        QTest::newRow("identidade de visitante") << "visitante" << false << guest << "" << "";
        QTest::newRow("renovação recusada") << "recusado" << false << guest << ""
                                            << "Não deu para entrar agora. Tente de novo.";
        QTest::newRow("sem token") << "nada" << false << guest << "" << "";
    }
    void google()
    {
        QFETCH(QString, usuario);
        QFETCH(bool, resultado);
        QFETCH(QString, linha);
        QFETCH(QString, aviso);
        QFETCH(QString, alerta);
        Delegado d;
        // A guest from before: only a good sign-in replaces it.
        d.app.sessao = std::make_shared<Sessao>(QStringLiteral("r-visitante"), true);
        if (usuario == QLatin1String("ana"))
            d.login->token = ana();
        else if (usuario == QLatin1String("sem-email"))
            d.login->token = semear({{"nome", "Zé"}, {"visitante", false}});
        else if (usuario == QLatin1String("visitante"))
            d.login->token = semear({{"visitante", true}});
        else if (usuario == QLatin1String("recusado"))
            d.login->token = semear({{"email", "c@exemplo.com.br"}, {"recusa", "USER_DISABLED"}});
        RespondeAlertas alertas;
        const std::optional<bool> r = rodar(d.app.entrarGoogle()).valor;
        QVERIFY(r);
        QCOMPARE(*r, resultado);
        QCOMPARE(d.app.descConta(), linha);
        QCOMPARE(avisoAtual().first, aviso.isEmpty() ? QString() : QStringLiteral("Conta conectada"));
        QCOMPARE(avisoAtual().second, aviso);
        QCOMPARE(alertas.visto.titulo, alerta);
        if (!alerta.isEmpty()) // the renewal's own words, for the user to act on
            QCOMPARE(alertas.visto.detalhe, QStringLiteral("Não deu para renovar a sessão (400)"));
        const bool trocou = usuario == QLatin1String("ana") || usuario == QLatin1String("sem-email")
                            || usuario == QLatin1String("visitante");
        QCOMPARE(d.salvos, trocou ? 1 : 0);
        if (trocou)
            QCOMPARE(*d.refreshSalvo, *d.login->token);
        QVERIFY(!d.app.entrando);
        QVERIFY(!janelaEspera());
    }

    // The whole way: the listener, the stand-in's sign-in page and its redirect, the renewal.
    void googlePeloSite()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("RETRATITO_SITE"), "sem RETRATITO_SITE: rode com ambiente.sh --nuvem");
        Delegado d;
        const QString email = QStringLiteral("site@exemplo.com.br");
        auto login = std::make_shared<LoginPeloSite>(email);
        d.app.novoLogin = [login] { return login; };
        const std::optional<bool> r = rodar(d.app.entrarGoogle()).valor;
        QVERIFY(r && *r);
        QCOMPARE(d.app.descConta(), QStringLiteral("Conectado como ") + email);
        QCOMPARE(avisoAtual(), qMakePair(QStringLiteral("Conta conectada"),
                                         QStringLiteral("Suas prints vão para ") + email + QStringLiteral(".")));
        QCOMPARE(d.salvos, 1);
        QTRY_VERIFY(!login->pagina.isEmpty());
        QVERIFY(login->pagina.contains("Pronto!"));
    }

    // "Cancelar" in the waiting window ends the sign-in with nothing; while it waited, a second
    // sign-in and a guest request were refused at once; afterwards a new one may start.
    void googleCancelado()
    {
        Delegado d;
        d.login->token = ana();
        d.login->segurar = true;
        std::optional<bool> r;
        guardarEm(d.app.entrarGoogle(), &r);
        QVERIFY(!r);
        QVERIFY(d.app.entrando);
        QWidget* espera = janelaEspera();
        QVERIFY(espera);
        QCOMPARE(espera->findChild<UI::Rotulo*>(QStringLiteral("mensagem"))->texto(),
                 QStringLiteral("Termine de entrar no navegador que abriu.\nDepois clique em \"Conectar\"."));
        std::optional<bool> outro, visitante;
        guardarEm(d.app.entrarGoogle(), &outro);
        guardarEm(d.app.entrarVisitante(), &visitante);
        QVERIFY(outro && !*outro);
        QVERIFY(visitante && !*visitante);

        RespondeAlertas alertas;
        BotaoAcao* cancelar = botao(espera, QStringLiteral("Cancelar"));
        QVERIFY(cancelar);
        cancelar->click();
        QTRY_VERIFY(r);
        QVERIFY(!*r);
        QCOMPARE(d.login->cancelados, 1);
        QVERIFY(!d.app.sessao);
        QCOMPARE(alertas.visto.vezes, 0);
        QVERIFY(!janelaEspera());
        QVERIFY(!d.app.entrando);

        d.login->segurar = false;
        d.login->token = ana();
        const std::optional<bool> deNovo = rodar(d.app.entrarGoogle()).valor;
        QVERIFY(deNovo && *deNovo);
    }

    // The stored account at launch: renewed, forgotten when the service refuses it, kept as stored
    // when the service cannot be reached. Nothing is ever shown.
    void carregar_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<bool>("visitanteGuardado");
        QTest::addColumn<QString>("linha");
        QTest::addColumn<int>("salvos");
        QTest::addColumn<int>("apagados");
        QTest::newRow("renovada") << "ok" << false << "Conectado como ana@exemplo.com.br" << 1 << 0;
        // The renewal reads the flag from the identity: a stored guest flag that lies is corrected.
        QTest::newRow("renovada, bandeira errada") << "ok" << true << "Conectado como ana@exemplo.com.br" << 1 << 0;
        QTest::newRow("vencida") << "TOKEN_EXPIRED" << false << "Sem conta (você escolhe ao enviar a primeira print)"
                                 << 0 << 1;
        QTest::newRow("desativada") << "USER_DISABLED" << true
                                    << "Sem conta (você escolhe ao enviar a primeira print)" << 0 << 1;
        QTest::newRow("sem rede") << "rede" << false << "Conectado como Google" << 0 << 0;
        QTest::newRow("sem rede, visitante") << "rede" << true << "Visitante: os links somem em 30 dias" << 0 << 0;
    }
    void carregar()
    {
        QFETCH(QString, caso);
        QFETCH(bool, visitanteGuardado);
        QFETCH(QString, linha);
        QFETCH(int, salvos);
        QFETCH(int, apagados);
        Delegado d;
        QString refresh = ana();
        if (caso == QLatin1String("rede"))
            ctl.pedir("POST", "/falhar", {{"prefixo", "/"}, {"vezes", 3}, {"status", 503}});
        else if (caso != QLatin1String("ok"))
            refresh = semear({{"email", "x@exemplo.com.br"}, {"recusa", caso}});
        RespondeAlertas alertas;
        QVERIFY(!rodarVazio(d.app.carregarSessao(refresh, visitanteGuardado)));
        QCOMPARE(d.app.descConta(), linha);
        QCOMPARE(d.salvos, salvos);
        QCOMPARE(d.apagados, apagados);
        if (caso == QLatin1String("rede")) {
            QCOMPARE(d.app.sessao->refreshToken, refresh);
            QCOMPARE(d.app.sessao->visitante, visitanteGuardado);
            QVERIFY(!d.app.sessao->email);
        }
        QCOMPARE(alertas.visto.vezes, 0);
        QVERIFY(!Aviso::atual());
    }

    // A launch renewal that finishes after the account changed leaves the newer state alone: the
    // account, and the stored item.
    void carregarAtrasada_data()
    {
        QTest::addColumn<QString>("antes");  // what happens while the launch renewal waits
        QTest::addColumn<bool>("recusada"); // the launch renewal itself fails with "sessao"
        QTest::addColumn<QString>("linha");
        QTest::newRow("entrou") << "entrar" << false << "Conectado como beto@exemplo.com.br";
        QTest::newRow("entrou, renovação recusada") << "entrar" << true << "Conectado como beto@exemplo.com.br";
        QTest::newRow("entrou e saiu") << "entrar-sair" << false << "Sem conta (você escolhe ao enviar a primeira print)";
        QTest::newRow("visitante") << "visitante" << false << "Visitante: os links somem em 30 dias";
        QTest::newRow("envio com sessão vencida") << "queda" << false
                                                  << "Sem conta (você escolhe ao enviar a primeira print)";
    }
    void carregarAtrasada()
    {
        QFETCH(QString, antes);
        QFETCH(bool, recusada);
        QFETCH(QString, linha);
        Delegado d;
        const QString guardado = recusada ? semear({{"email", "x@exemplo.com.br"}, {"recusa", "TOKEN_EXPIRED"}}) : ana();
        d.porta.fechada = true;
        bool fim = false;
        marcarFim(d.app.carregarSessao(guardado, false), &fim);
        QVERIFY(!fim);
        d.porta.fechada = false; // the sign-in's own renewal goes through

        RespondeAlertas alertas(0);
        if (antes.startsWith(QLatin1String("entrar"))) {
            d.login->token = beto();
            QVERIFY(*rodar(d.app.entrarGoogle()).valor);
            if (antes == QLatin1String("entrar-sair"))
                d.app.sairDaConta();
        } else if (antes == QLatin1String("visitante")) {
            QVERIFY(*rodar(d.app.entrarVisitante()).valor);
        } else {
            // An upload whose account the cloud no longer accepts drops it.
            d.app.sessao = std::make_shared<Sessao>(QStringLiteral("r-velho"), false);
            d.app.enviarNuvem = [](Sessao&, QByteArray, QString, int, int,
                                   std::optional<QString>) -> QCoro::Task<Resultado> {
                throw ErroQZ(QStringLiteral("sessao"), QStringLiteral("Sua sessão venceu."));
                co_return Resultado{};
            };
            QImage img(4, 4, QImage::Format_RGB32);
            img.fill(Qt::white);
            rodarVazio(d.app.enviar(d.app.sessao, QByteArray("x"), QStringLiteral("png"), 4, 4, std::nullopt,
                                    QStringLiteral("/tmp/nao-importa.png"), img));
            QVERIFY(!d.app.sessao);
        }
        const QString linhaAntes = d.app.descConta();
        const int salvos = d.salvos, apagados = d.apagados;
        QCOMPARE(linhaAntes, linha);

        d.porta.abrir();
        QTRY_VERIFY(fim);
        QCOMPARE(d.app.descConta(), linha);
        QCOMPARE(d.salvos, salvos);
        QCOMPARE(d.apagados, apagados);
    }

    // Signing out asks first; only "Sair" forgets the account, and says so whatever the notices say.
    void sair_data()
    {
        QTest::addColumn<bool>("visitante");
        QTest::addColumn<QString>("email");
        QTest::addColumn<int>("botao");
        QTest::addColumn<QString>("titulo");
        QTest::newRow("conta") << false << "ana@exemplo.com.br" << 0
                               << "Sair da conta ana@exemplo.com.br neste computador?";
        QTest::newRow("sem e-mail") << false << "" << 0 << "Sair da conta  neste computador?";
        QTest::newRow("visitante") << true << "" << 0 << "Sair do modo visitante neste computador?";
        QTest::newRow("cancelado") << false << "ana@exemplo.com.br" << 1
                                   << "Sair da conta ana@exemplo.com.br neste computador?";
    }
    void sair()
    {
        QFETCH(bool, visitante);
        QFETCH(QString, email);
        QFETCH(int, botao);
        QFETCH(QString, titulo);
        Delegado d;
        d.app.ajustes.avisos = false;
        auto conta = std::make_shared<Sessao>(QStringLiteral("r"), visitante);
        if (!email.isEmpty())
            conta->email = email;
        d.app.sessao = conta;
        RespondeAlertas alertas(botao);
        d.app.sairDaConta();
        QCOMPARE(alertas.visto.vezes, 1);
        QCOMPARE(alertas.visto.titulo, titulo);
        QCOMPARE(alertas.visto.detalhe, visitante
                                            ? QStringLiteral("Os links já enviados continuam valendo até completar 30 dias.")
                                            : QStringLiteral("Suas prints continuam na nuvem."));
        if (botao == 0) {
            QVERIFY(!d.app.sessao);
            QCOMPARE(d.apagados, 1);
            QCOMPARE(avisoAtual().first, QStringLiteral("Você saiu"));
        } else {
            QCOMPARE(d.app.sessao, conta);
            QCOMPARE(d.apagados, 0);
            QVERIFY(!Aviso::atual());
        }
    }

    // An upload whose identity token the services refuse: one renewal carries it through and the
    // renewed account is stored; a refused renewal signs out and keeps the print on this computer.
    void envioComTokenVencido_data()
    {
        QTest::addColumn<QString>("recusa"); // the renewal's refusal word; empty: renewals work
        QTest::addColumn<QString>("titulo");
        QTest::newRow("renovada") << "" << "Link copiado!";
        QTest::newRow("renovação recusada") << "TOKEN_EXPIRED" << "Entre de novo";
    }
    void envioComTokenVencido()
    {
        QFETCH(QString, recusa);
        QFETCH(QString, titulo);
        Delegado d;
        d.app.ajustes.salvarCopia = false;
        d.app.ajustes.abrirLink = false;
        auto conta = std::make_shared<Sessao>(ana(), false);
        QVERIFY(!rodarVazio(conta->renovar()));
        d.app.sessao = conta;
        if (!recusa.isEmpty())
            ctl.pedir("POST", "/usuarios", {{"uid", conta->uid}, {"recusa", recusa}});
        ctl.pedir("POST", "/tokens/vencer");
        ctl.pedir("DELETE", "/registro");
        const QDir pasta(d.app.ajustes.pasta);
        const QStringList antes = pasta.entryList({QStringLiteral("Retratito_*")});
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);

        QCoro::waitFor(d.app.prepararEnvio(img, std::nullopt));
        int renovacoes = 0;
        for (const QJsonValue p : ctl.registro())
            renovacoes += p["alvo"].toString().section('?', 0, 0).endsWith(QLatin1String("/v1/token"));
        QCOMPARE(renovacoes, 1);
        const auto [t, x] = avisoAtual();
        QCOMPARE(t, titulo);
        QStringList copias = pasta.entryList({QStringLiteral("Retratito_*")});
        for (const QString& a : antes)
            copias.removeOne(a);
        const QJsonArray objetos = ctl.pedir("GET", "/objetos").toArray();
        if (recusa.isEmpty()) {
            QCOMPARE(d.app.sessao, conta);
            QCOMPARE(d.salvos, 1);
            QCOMPARE(d.apagados, 0);
            QCOMPARE(objetos.size(), 1);
            const QString link = Config::siteRaiz() + "/p/" + objetos[0]["name"].toString().section('/', -1);
            QCOMPARE(QGuiApplication::clipboard()->text(), link);
            QVERIFY2(x.startsWith(link), qPrintable(x));
            QCOMPARE(copias, QStringList());
        } else {
            QVERIFY(!d.app.sessao);
            QCOMPARE(d.salvos, 0);
            QCOMPARE(d.apagados, 1);
            QCOMPARE(objetos.size(), 0);
            QCOMPARE(copias.size(), 1);
            QCOMPARE(x, QStringLiteral("Sua sessão venceu. A print ficou salva no computador: ") + pasta.filePath(copias[0]));
            QCOMPARE(QImage(pasta.filePath(copias[0])).size(), img.size());
        }
    }
};

QTEST_MAIN(TstConta)
#include "tst_conta.moc"
