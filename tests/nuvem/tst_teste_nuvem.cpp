// retratito --teste-nuvem as CI runs it, against the stand-in: the whole round trip on the
// emulators, and the refusal that keeps it off the real services when they were not chosen.
#include "apoio.h"

#include <QProcess>
#include <QTest>

namespace {
struct Rodada {
    int status = -1;
    QStringList linhas;
};

Rodada rodar(bool emuladores)
{
    QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
    amb.remove(QStringLiteral("RETRATITO_EMU"));
    if (emuladores)
        amb.insert(QStringLiteral("RETRATITO_EMU"), QStringLiteral("1"));
    QProcess p;
    p.setProcessEnvironment(amb);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(RETRATITO_EXE), {QStringLiteral("--teste-nuvem")});
    Rodada r;
    if (!p.waitForFinished(120000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.linhas = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return r;
}
} // namespace

class TstTesteNuvem : public QObject {
    Q_OBJECT

    Controle ctl;

private slots:
    void initTestCase() { QVERIFY2(ctl.existe(), "RETRATITO_NUVEM_CONTROLE ausente: rode por ambiente.sh --nuvem"); }

    void init()
    {
        ctl.pedir("POST", "/zerar");
    }

    void comEmuladores()
    {
        const Rodada r = rodar(true);
        QVERIFY2(r.status == 0, qPrintable(r.linhas.join(u'\n')));
        QCOMPARE(r.linhas.size(), 6);
        QVERIFY(r.linhas[0].startsWith(QStringLiteral("visitante ok uid=")));
        QVERIFY(r.linhas[0].endsWith(QChar(0x2026)));
        QVERIFY(r.linhas[1].startsWith(QStringLiteral("enviou https://")));
        QCOMPARE(r.linhas.mid(2), (QStringList{"total 1", "leitura pública 200", "apagou; total 0",
                                                "renovou sessão ok visitante=true mesmoUid=true"}));
        // The print is gone again; the guest account stays with nothing in it.
        QVERIFY(ctl.pedir("GET", "/objetos").toArray().isEmpty());
        const QJsonArray docs = ctl.pedir("GET", "/documentos").toArray();
        QCOMPARE(docs.size(), 1);
        QVERIFY(docs[0]["name"].toString().contains("/qz_contas/"));
        // The caption travelled with the upload.
        bool legenda = false;
        for (const QJsonValue p : ctl.registro())
            legenda = legenda || p["corpo"].toString().contains("teste do Retratito para Linux");
        QVERIFY(legenda);
    }

    // Without the emulators chosen it only says so: not one request leaves.
    void semEmuladores()
    {
        ctl.pedir("DELETE", "/registro");
        const Rodada r = rodar(false);
        QCOMPARE(r.status, 2);
        QCOMPARE(r.linhas, QStringList{"Este teste cria conta e print: rode com RETRATITO_EMU=1 (emuladores) ou --producao."});
        QCOMPARE(ctl.registro().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TstTesteNuvem)
#include "tst_teste_nuvem.moc"
