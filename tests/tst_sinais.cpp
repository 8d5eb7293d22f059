// The termination signals reach the event loop as calls, never inside the handler, the later ones too: a
// session's end sends a second one at once, which must not end the process during the first one's quit.
#include "platform/Sinais.h"

#include <QtTest>
#include <csignal>

namespace {
bool padrao(int sinal)
{
    struct sigaction atual {};
    sigaction(sinal, nullptr, &atual);
    return atual.sa_handler == SIG_DFL;
}
} // namespace

class TstSinais : public QObject {
    Q_OBJECT
private slots:
    void chegaPeloLaco_data()
    {
        QTest::addColumn<int>("sinal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void chegaPeloLaco()
    {
        QFETCH(int, sinal);
        QList<int> recebidos;
        Sinais s([&recebidos](int n) { recebidos << n; });
        QVERIFY(s.ativo());
        for (int outro : {SIGTERM, SIGINT, SIGHUP})
            QVERIFY(!padrao(outro));
        QCOMPARE(::raise(sinal), 0); // without the handler, this ends the test
        QVERIFY(recebidos.isEmpty()); // not from inside the handler
        QTRY_COMPARE(recebidos, QList<int>{sinal});
        for (int outro : {SIGTERM, SIGINT, SIGHUP}) {
            QVERIFY2(!padrao(outro), "a second signal would end the process");
            QCOMPARE(::raise(outro), 0);
        }
        QTRY_COMPARE(recebidos, (QList<int>{sinal, SIGTERM, SIGINT, SIGHUP}));
    }

    // Two signals before the loop runs: both reach it, in order.
    void doisSeguidos()
    {
        QList<int> recebidos;
        Sinais s([&recebidos](int n) { recebidos << n; });
        ::raise(SIGTERM);
        ::raise(SIGHUP);
        QTRY_COMPARE(recebidos, (QList<int>{SIGTERM, SIGHUP}));
    }

    void destruidoDevolveOPadrao()
    {
        {
            Sinais s([](int) {});
            QVERIFY(!padrao(SIGTERM));
        }
        for (int sinal : {SIGTERM, SIGINT, SIGHUP})
            QVERIFY(padrao(sinal));
    }
};

QTEST_GUILESS_MAIN(TstSinais)
#include "tst_sinais.moc"
