/*
 * Checks what is decided from the arguments and the environment before the application starts:
 * which test scenario to run, what value follows a flag, and whether a needed X11 session is
 * missing. Most cases call the functions directly with table rows; one starts the real executable
 * to see its exit status and error text. The process environment and the global argument list are
 * shared state, so the case that edits this process's environment puts it back after each row.
 */
#include "app/Entrada.h"

#include <QProcess>
#include <QtTest>

Q_DECLARE_METATYPE(Cenario)

namespace {
// A display number no X server holds on this machine (neither its socket nor its lock file is there).
QString telaSemServidor()
{
    // Either file is enough to reject a number, since a server may hold one without the other. The
    // first number with neither is returned in display form, such as ":900".
    for (int n = 900;; ++n)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
            && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
}
} // namespace

class TstEntrada : public QObject {
    Q_OBJECT
private slots:
    void despacho_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("cenario"); // -1: the normal application
        QTest::addColumn<QString>("valor");
        // The column holds a plain int so that -1 can stand for "no scenario", which the enum has
        // no value for.
        auto c = [](Cenario x) { return int(x); };
        QTest::newRow("nada") << QStringList{"retratito"} << -1 << "";
        QTest::newRow("bandeja") << QStringList{"retratito", "--bandeja"} << -1 << "";
        // This flag needs a value; as the last argument it has none, so it does not match and the
        // normal application starts.
        QTest::newRow("captura por ultimo") << QStringList{"retratito", "--teste-captura"} << -1 << "";
        // A flag lacking its value does not end the search: captura is passed over and fixar is
        // still found. Its value is empty although an argument follows, because fixar takes none.
        QTest::newRow("captura por ultimo, fixar depois na tabela")
            << QStringList{"retratito", "--teste-fixar", "--teste-captura"} << c(Cenario::fixar) << "";
        QTest::newRow("captura com valor") << QStringList{"retratito", "--teste-captura", "a.png"}
                                           << c(Cenario::captura) << "a.png";
        // The order of the scenario table decides, not the order on the command line: nuvem wins
        // though fixar was typed first.
        QTest::newRow("ordem da tabela vence") << QStringList{"retratito", "--teste-fixar", "--teste-nuvem"}
                                               << c(Cenario::nuvem) << "";
        QTest::newRow("janela nao casa janelas") << QStringList{"retratito", "--teste-janelas", "out"}
                                                 << c(Cenario::janelas) << "out";
        // janela takes no value and may come last; it also precedes janelas in the table, so "out"
        // is not returned.
        QTest::newRow("janela e janelas") << QStringList{"retratito", "--teste-janelas", "out", "--teste-janela"}
                                          << c(Cenario::janela) << "";
        QTest::newRow("janelas antes de desenho")
            << QStringList{"retratito", "--teste-desenho", "d", "--teste-janelas", "j"} << c(Cenario::janelas) << "j";
        QTest::newRow("primeira ocorrencia") << QStringList{"retratito", "--teste-desenho", "a", "--teste-desenho", "b"}
                                             << c(Cenario::desenho) << "a";
        // The argument after the flag is taken as it stands, even when it looks like a flag
        // itself.
        QTest::newRow("valor que e flag") << QStringList{"retratito", "--teste-captura", "--producao"}
                                          << c(Cenario::captura) << "--producao";
        QTest::newRow("so comparacao inteira") << QStringList{"retratito", "--teste-fixar=1", "--teste-login2"}
                                               << -1 << "";
        // Matching starts at the first argument, where the program's path usually is.
        QTest::newRow("caminho do executavel conta") << QStringList{"--teste-login"} << c(Cenario::login) << "";
        QTest::newRow("atualizar") << QStringList{"retratito", "--teste-atualizar", "http://127.0.0.1/v.json"}
                                   << c(Cenario::atualizar) << "http://127.0.0.1/v.json";
        QTest::newRow("embaralhar") << QStringList{"retratito", "--teste-embaralhar", "/tmp/e"}
                                    << c(Cenario::embaralhar) << "/tmp/e";
        QTest::newRow("desenho sem valor cai para o normal") << QStringList{"retratito", "--teste-desenho"} << -1 << "";
    }
    void despacho()
    {
        QFETCH(QStringList, args);
        QFETCH(int, cenario);
        QFETCH(QString, valor);
        const auto e = escolherCenario(args);
        // When no scenario is expected, the value column is not compared.
        QCOMPARE(e.has_value(), cenario >= 0);
        if (e) {
            QCOMPARE(int(e->cenario), cenario);
            QCOMPARE(e->valor, valor);
        }
    }

    // Whether the X11 session is missing, before Qt would abort: asked only when Qt will take X11 alone,
    // told for an unset DISPLAY and for a display that takes no connection. The suite runs under Xvfb,
    // so the DISPLAY it inherits answers.
    void sessaoX11_data()
    {
        QTest::addColumn<QString>("display"); // "-" leaves the inherited one, "" unsets it
        QTest::addColumn<QString>("plataforma"); // QT_QPA_PLATFORM, "" unset
        QTest::addColumn<QString>("sessao");     // XDG_SESSION_TYPE and XDG_CURRENT_DESKTOP, "" unset
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("falta");
        // The messages are compared in full, so rewording one in the program means changing it
        // here and in the executable's table further down.
        const QString semDisplay = QStringLiteral("O Retratito precisa de uma sessão X11 (DISPLAY não está definido).");
        auto naoAbre = [](const QString& tela) {
            return QStringLiteral("O Retratito precisa de uma sessão X11 (não deu para abrir a tela \"") + tela
                   + QStringLiteral("\").");
        };
        const QStringList nada{"retratito"};
        // Found once, so the display used by the rows and the one named in the expected message
        // are the same.
        const QString livre = telaSemServidor();
        QTest::newRow("sem DISPLAY") << "" << "" << "" << nada << semDisplay;
        QTest::newRow("DISPLAY vazio, xcb pedido") << "" << "xcb" << "" << nada << semDisplay;
        QTest::newRow("tela que atende") << "-" << "" << "" << nada << "";
        QTest::newRow("tela que nao atende") << livre << "" << "" << nada << naoAbre(livre);
        QTest::newRow("-display que nao atende") << "" << "" << "" << QStringList{"retratito", "-display", livre}
                                                 << naoAbre(livre);
        // The inherited display is read while the table is built, before a row has changed the
        // variable. It arrives through -display and must win over the dead one in DISPLAY.
        QTest::newRow("-display vence DISPLAY")
            << livre << "" << "" << QStringList{"retratito", "-display", QString::fromLocal8Bit(qgetenv("DISPLAY"))}
            << "";
        QTest::newRow("offscreen") << "" << "offscreen" << "" << nada << "";
        QTest::newRow("offscreen com opcoes") << "" << "offscreen:configfile=/tmp/t.json" << "" << nada << "";
        // A list lets Qt fall back to another platform, so a missing X11 session is not fatal and
        // nothing is reported.
        QTest::newRow("lista com offscreen") << "" << "xcb;offscreen" << "" << nada << "";
        QTest::newRow("-platform offscreen") << "" << "" << "" << QStringList{"retratito", "-platform", "offscreen"} << "";
        QTest::newRow("--platform offscreen") << "" << "" << "" << QStringList{"retratito", "--platform", "offscreen"} << "";
        QTest::newRow("-platform xcb vence o ambiente") << "" << "offscreen" << ""
                                                       << QStringList{"retratito", "-platform", "xcb"} << semDisplay;
        // Without a value the option is ignored and the default choice, which needs X11, applies.
        QTest::newRow("-platform sem valor") << "" << "" << "" << QStringList{"retratito", "-platform"} << semDisplay;
        // The text carries two variables: "wayland" is the session type and "KDE" the desktop. The
        // next row differs in the desktop alone and gets the opposite answer.
        QTest::newRow("sessao Wayland") << "" << "" << "wayland KDE" << nada << "";
        QTest::newRow("sessao Wayland do GNOME fica no X11") << "" << "" << "wayland GNOME" << nada << semDisplay;
        QTest::newRow("sessao X11") << "" << "" << "x11 KDE" << nada << semDisplay;
    }
    void sessaoX11()
    {
        QFETCH(QString, display);
        QFETCH(QString, plataforma);
        QFETCH(QString, sessao);
        QFETCH(QStringList, args);
        QFETCH(QString, falta);
        const char* nomes[] = {"DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP"};
        // The optional keeps an unset variable apart from one set to nothing, so each can be
        // restored exactly.
        QList<std::optional<QByteArray>> antes;
        for (const char* n : nomes)
            antes.append(qEnvironmentVariableIsSet(n) ? std::optional(qgetenv(n)) : std::nullopt);
        // A failed QCOMPARE returns from the function at once; the guard restores the environment
        // on that path too, or the following rows would inherit this one's settings.
        auto volta = qScopeGuard([&] {
            for (int i = 0; i < antes.size(); ++i)
                antes[i] ? qputenv(nomes[i], *antes[i]) : qunsetenv(nomes[i]);
        });
        // The rows that expect a working display rely on the inherited one, so its absence is
        // reported here instead of as a wrong answer.
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "a suíte roda sob o Xvfb");
        // An empty column removes the variable rather than setting it to an empty string.
        auto definir = [](const char* nome, const QString& valor) {
            valor.isEmpty() ? qunsetenv(nome) : qputenv(nome, valor.toLocal8Bit());
        };
        if (display != QLatin1String("-"))
            definir("DISPLAY", display);
        definir("QT_QPA_PLATFORM", plataforma);
        definir("XDG_SESSION_TYPE", sessao.section(u' ', 0, 0));
        definir("XDG_CURRENT_DESKTOP", sessao.section(u' ', 1, 1));
        // Cleared so that the desktop of the machine running the suite cannot sway the answer.
        qunsetenv("XDG_SESSION_DESKTOP");
        // "Nothing missing" is an empty optional, turned into the empty text the table uses.
        QCOMPARE(faltaSessaoX11(args).value_or(QString()), falta);
    }

    // The program itself, with no X11 session to open: one line on standard error and status 1, not
    // Qt's abort (a signal, a core file).
    void semSessaoX11_data()
    {
        QTest::addColumn<QString>("display"); // "" unset
        QTest::addColumn<QString>("erro");
        QTest::newRow("sem DISPLAY") << "" << "O Retratito precisa de uma sessão X11 (DISPLAY não está definido).\n";
        const QString livre = telaSemServidor();
        QTest::newRow("tela que nao atende")
            << livre << "O Retratito precisa de uma sessão X11 (não deu para abrir a tela \"" + livre + "\").\n";
    }
    void semSessaoX11()
    {
        QFETCH(QString, display);
        QFETCH(QString, erro);
        // The changes go into a copy meant for the child; this process keeps its own environment.
        // The Wayland variables go as well, so the child has no other session to turn to.
        QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
        for (const char* n : {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
            amb.remove(QString::fromLatin1(n));
        if (!display.isEmpty())
            amb.insert(QStringLiteral("DISPLAY"), display);
        QProcess p;
        p.setProcessEnvironment(amb);
        // The path is a string literal supplied when the test is built. --bandeja selects no
        // scenario, as the dispatch table shows, so this is the normal start.
        p.start(QStringLiteral(RETRATITO_EXE), {QStringLiteral("--bandeja")});
        QVERIFY(p.waitForStarted());
        // The limit keeps a program that did start from hanging the suite. After the kill, a
        // second wait collects the process before QProcess is destroyed.
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            QFAIL("o programa não terminou");
        }
        // Checked before the exit code, which means nothing if the process died from a signal.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        // The whole stream is compared, so one extra warning on standard error fails the row.
        QCOMPARE(QString::fromLocal8Bit(p.readAllStandardError()), erro);
    }

    void depoisUsaArgumentos()
    {
        // depois() reads this global list: the first --x gives "1", --y has nothing after it, and
        // --z is absent.
        argumentos = {"retratito", "--x", "1", "--x", "2", "--y"};
        QCOMPARE(depois(QStringLiteral("--x")), std::optional<QString>("1"));
        QVERIFY(!depois(QStringLiteral("--y")));
        QVERIFY(!depois(QStringLiteral("--z")));
    }
};

QTEST_MAIN(TstEntrada)
#include "tst_entrada.moc"
