/*
 * Exercises Guarda against the real keychain: a session is saved, read back and erased through it,
 * while two coroutines reach the same item directly to seed it or to see its exact bytes. The item
 * is shared by the cases, so init() erases it before each function and each data row.
 * QCoro::waitFor runs an event loop until a task ends, which lets the slots stay ordinary
 * functions. Config::emu() splits the suite: with it on, the cases that use Guarda normally skip,
 * and with it off the last one does, so covering both takes two runs.
 */
#include "nucleo/Guarda.h"
#include "cloud/Config.h"
#include "cloud/Sessao.h"

#include <QCoroSignal>
#include <QtTest>
#include <qt6keychain/keychain.h>

namespace {
using Par = std::optional<std::pair<QString, bool>>;

// Direct access to the item, bypassing Guarda, to see what it really holds.
QCoro::Task<QByteArray> bruto()
{
    // The job frees itself by a deferred delete after it finishes. Its error and data must
    // therefore be read as soon as the coroutine resumes, with no other await in between.
    auto* job = new QKeychain::ReadPasswordJob(Guarda::servico);
    job->setAutoDelete(true);
    job->setKey(QStringLiteral("sessao"));
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    // The marker keeps a failed read apart from an item that exists but is empty, so a comparison
    // with the seeded bytes fails clearly.
    co_return job->error() == QKeychain::NoError ? job->binaryData() : QByteArray("<nada>");
}

// The bytes are taken by value because a coroutine copies its parameters into its frame; a
// reference could outlive the caller's temporary while the job is awaited.
QCoro::Task<bool> gravarBruto(QByteArray dados)
{
    auto* job = new QKeychain::WritePasswordJob(Guarda::servico);
    job->setAutoDelete(true);
    job->setKey(QStringLiteral("sessao"));
    job->setBinaryData(dados);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job->error() == QKeychain::NoError;
}
} // namespace

class TstChaveiro : public QObject {
    Q_OBJECT
private slots:
    // The variable is cleared before the erase: while it is "1", apagarSessao leaves the item
    // alone and the next row would start with old data.
    void init()
    {
        qunsetenv("RETRATITO_SEM_CHAVEIRO");
        if (!Config::emu())
            QCoro::waitFor(Guarda::apagarSessao());
    }

    void idaEVolta()
    {
        if (Config::emu())
            QSKIP("emulator run");
        // An absent item reads as an empty optional, not as a pair with an empty token.
        QCOMPARE(QCoro::waitFor(Guarda::lerRefresh()), Par());
        QCoro::waitFor(Guarda::salvar(Sessao(QStringLiteral("tok-1"), true)));
        QCOMPARE(QCoro::waitFor(Guarda::lerRefresh()), Par(std::pair(QStringLiteral("tok-1"), true)));
        // Storing again replaces the data.
        QCoro::waitFor(Guarda::salvar(Sessao(QStringLiteral("tok-2"), false)));
        QCOMPARE(QCoro::waitFor(Guarda::lerRefresh()), Par(std::pair(QStringLiteral("tok-2"), false)));
        const QJsonObject o = QJsonDocument::fromJson(QCoro::waitFor(bruto())).object();
        QCOMPARE(o.value("refresh").toString(), QStringLiteral("tok-2"));
        // The default is true on purpose: a missing or non-boolean field would give true and fail,
        // instead of passing as false.
        QCOMPARE(o.value("visitante").toBool(true), false);
        // Just the token and the guest flag may be stored; a further field would make this fail.
        QCOMPARE(o.size(), 2);
        QCoro::waitFor(Guarda::apagarSessao());
        QCOMPARE(QCoro::waitFor(Guarda::lerRefresh()), Par());
        QCoro::waitFor(Guarda::apagarSessao()); // deleting a missing item is harmless
    }

    // The quit waits on this count: every job counts from its start to its end, whatever its outcome.
    void trabalhosContados()
    {
        if (Config::emu())
            QSKIP("emulator run");
        QCOMPARE(Guarda::trabalhosEmCurso(), 0);
        // A QCoro task starts running when it is called, not when it is awaited, so both jobs are
        // already counted at the check for 2 although no event loop has run yet.
        QCoro::Task<> gravando = Guarda::salvar(Sessao(QStringLiteral("tok-1"), false));
        QCoro::Task<> apagando = Guarda::apagarSessao();
        QCOMPARE(Guarda::trabalhosEmCurso(), 2);
        QCoro::waitFor(gravando);
        QCoro::waitFor(apagando);
        QCOMPARE(Guarda::trabalhosEmCurso(), 0);
        QCoro::waitFor(Guarda::apagarSessao()); // a missing item: a failed job still ends
        QCOMPARE(Guarda::trabalhosEmCurso(), 0);
    }

    void itemEstranho_data()
    {
        QTest::addColumn<QByteArray>("dados");
        QTest::addColumn<QString>("refresh"); // empty: absent
        QTest::addColumn<bool>("visitante");
        QTest::newRow("sem visitante") << QByteArray(R"({"refresh":"r"})") << "r" << false;
        QTest::newRow("visitante texto") << QByteArray(R"({"refresh":"r","visitante":"true"})") << "r" << false;
        QTest::newRow("visitante verdadeiro") << QByteArray(R"({"refresh":"r","visitante":true})") << "r" << true;
        // A token of the wrong type voids the whole item, even though the flag beside it is valid.
        QTest::newRow("refresh numero") << QByteArray(R"({"refresh":5,"visitante":true})") << "" << false;
        QTest::newRow("lista") << QByteArray(R"(["r"])") << "" << false;
        QTest::newRow("nao json") << QByteArray("r") << "" << false;
    }
    void itemEstranho()
    {
        if (Config::emu())
            QSKIP("emulator run");
        QFETCH(QByteArray, dados);
        QFETCH(QString, refresh);
        QFETCH(bool, visitante);
        QVERIFY(QCoro::waitFor(gravarBruto(dados)));
        const Par p = QCoro::waitFor(Guarda::lerRefresh());
        // An empty expected token stands for "no result", and then the flag column is not
        // compared.
        QCOMPARE(p.has_value(), !refresh.isEmpty());
        if (p) {
            QCOMPARE(p->first, refresh);
            QCOMPARE(p->second, visitante);
        }
    }

    void semChaveiro_data()
    {
        QTest::addColumn<QByteArray>("valor");
        QTest::addColumn<bool>("desligado");
        // The variable is consulted again on each use: after the "1" row, the "true" row in the
        // same process must find the keychain on.
        QTest::newRow("1 desliga") << QByteArray("1") << true;
        QTest::newRow("true nao desliga") << QByteArray("true") << false;
    }
    void semChaveiro()
    {
        if (Config::emu())
            QSKIP("emulator run");
        QFETCH(QByteArray, valor);
        QFETCH(bool, desligado);
        // The seeded token differs from the one saved below, so the bytes show whether the save
        // went through.
        const QByteArray guardado = R"({"refresh":"antigo","visitante":false})";
        QVERIFY(QCoro::waitFor(gravarBruto(guardado)));
        qputenv("RETRATITO_SEM_CHAVEIRO", valor);
        QCOMPARE(Guarda::semChaveiro(), desligado);
        QCOMPARE(QCoro::waitFor(Guarda::lerRefresh()).has_value(), !desligado);
        QCoro::waitFor(Guarda::salvar(Sessao(QStringLiteral("novo"), true)));
        if (desligado) {
            // With the keychain off, saving and erasing both finish normally but leave the item
            // byte for byte as it was.
            QCOMPARE(QCoro::waitFor(bruto()), guardado);
            QCoro::waitFor(Guarda::apagarSessao());
            QCOMPARE(QCoro::waitFor(bruto()), guardado);
        } else {
            QVERIFY(QCoro::waitFor(bruto()).contains("novo"));
        }
    }

    // Run with RETRATITO_EMU=1 in the environment from the start.
    void emuDeixaIntacto()
    {
        if (!Config::emu())
            QSKIP("needs RETRATITO_EMU=1 at start");
        const QByteArray guardado = R"({"refresh":"antigo","visitante":true})";
        QVERIFY(QCoro::waitFor(gravarBruto(guardado)));
        // Emulator mode alone turns the keychain off: init() has just cleared the other variable.
        QVERIFY(Guarda::semChaveiro());
        QVERIFY(!QCoro::waitFor(Guarda::lerRefresh()));
        QCoro::waitFor(Guarda::salvar(Sessao(QStringLiteral("novo"), false)));
        QCoro::waitFor(Guarda::apagarSessao());
        QCOMPARE(QCoro::waitFor(bruto()), guardado);
        // Changing the variable later does not turn the switch off: it was read once.
        qputenv("RETRATITO_EMU", "0");
        QVERIFY(Config::emu());
    }
};

QTEST_MAIN(TstChaveiro)
#include "tst_chaveiro.moc"
