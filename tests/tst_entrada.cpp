#include "app/Entrada.h"

#include <QtTest>

Q_DECLARE_METATYPE(Cenario)

class TstEntrada : public QObject {
    Q_OBJECT
private slots:
    void despacho_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("cenario"); // -1: the normal application
        QTest::addColumn<QString>("valor");
        auto c = [](Cenario x) { return int(x); };
        QTest::newRow("nada") << QStringList{"retratito"} << -1 << "";
        QTest::newRow("bandeja") << QStringList{"retratito", "--bandeja"} << -1 << "";
        QTest::newRow("captura por ultimo") << QStringList{"retratito", "--teste-captura"} << -1 << "";
        QTest::newRow("captura por ultimo, fixar depois na tabela")
            << QStringList{"retratito", "--teste-fixar", "--teste-captura"} << c(Cenario::fixar) << "";
        QTest::newRow("captura com valor") << QStringList{"retratito", "--teste-captura", "a.png"}
                                           << c(Cenario::captura) << "a.png";
        QTest::newRow("ordem da tabela vence") << QStringList{"retratito", "--teste-fixar", "--teste-nuvem"}
                                               << c(Cenario::nuvem) << "";
        QTest::newRow("janela nao casa janelas") << QStringList{"retratito", "--teste-janelas", "out"}
                                                 << c(Cenario::janelas) << "out";
        QTest::newRow("janela e janelas") << QStringList{"retratito", "--teste-janelas", "out", "--teste-janela"}
                                          << c(Cenario::janela) << "";
        QTest::newRow("janelas antes de desenho")
            << QStringList{"retratito", "--teste-desenho", "d", "--teste-janelas", "j"} << c(Cenario::janelas) << "j";
        QTest::newRow("primeira ocorrencia") << QStringList{"retratito", "--teste-desenho", "a", "--teste-desenho", "b"}
                                             << c(Cenario::desenho) << "a";
        QTest::newRow("valor que e flag") << QStringList{"retratito", "--teste-captura", "--producao"}
                                          << c(Cenario::captura) << "--producao";
        QTest::newRow("so comparacao inteira") << QStringList{"retratito", "--teste-fixar=1", "--teste-login2"}
                                               << -1 << "";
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
        QCOMPARE(e.has_value(), cenario >= 0);
        if (e) {
            QCOMPARE(int(e->cenario), cenario);
            QCOMPARE(e->valor, valor);
        }
    }

    void depoisUsaArgumentos()
    {
        argumentos = {"retratito", "--x", "1", "--x", "2", "--y"};
        QCOMPARE(depois(QStringLiteral("--x")), std::optional<QString>("1"));
        QVERIFY(!depois(QStringLiteral("--y")));
        QVERIFY(!depois(QStringLiteral("--z")));
    }
};

QTEST_MAIN(TstEntrada)
#include "tst_entrada.moc"
