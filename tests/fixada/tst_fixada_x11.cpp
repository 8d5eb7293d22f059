// Pinned prints on a real X server with a window manager: what the server says about the windows, and
// the self-test scenario run as a user would run it.
#include "tests/apoio/Fixada.h"
#include "tests/apoio/X11.h"
#include "platform/ListaJanelas.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <xcb/xcb.h>

namespace {
using X11Teste::propriedade;

bool temEstado(QWidget* janela, const char* estado)
{
    return X11Teste::temEstado(xcb_window_t(janela->winId()), estado);
}

bool naTela(const QSizeF& tam)
{
    for (const auto& j : ListaJanelas::minhas())
        if (j.tam == tam && j.camada == ListaJanelas::camadaFlutuante)
            return true;
    return false;
}

struct Rodada {
    int status = -1;
    QStringList linhas;
};

Rodada rodarCenario(const QProcessEnvironment& ambiente)
{
    QProcess p;
    p.setProcessEnvironment(ambiente);
    p.start(QStringLiteral(RETRATITO_EXE), {QStringLiteral("--teste-fixar")});
    Rodada r;
    if (!p.waitForFinished(60000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.linhas = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return r;
}
} // namespace

class TstFixadaX11 : public QObject {
    Q_OBJECT

private slots:
    void janelasNoServidor()
    {
        Pinada p(QRectF(300, 200, 200, 140));
        QVERIFY(p.f);
        p.f->janela->show();
        p.f->janela->raise();
        p.f->ativar();
        QTRY_VERIFY(naTela(QSizeF(200, 140)));
        for (QWidget* w : {static_cast<QWidget*>(p.f->janela), static_cast<QWidget*>(p.f->painel)}) {
            QVERIFY(temEstado(w, "_NET_WM_STATE_ABOVE"));
            QVERIFY(temEstado(w, "_NET_WM_STATE_SKIP_TASKBAR"));
            QVERIFY(temEstado(w, "_NET_WM_STATE_SKIP_PAGER"));
            // On every desktop (openbox keeps no sticky state: the desktop number says it).
            QCOMPARE(propriedade(xcb_window_t(w->winId()), "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL),
                     QList<quint32>{0xFFFFFFFFu});
        }
        // The image window takes the keyboard: Escape reaches the view.
        QTRY_VERIFY(p.f->janela->isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), p.vista.data());

        p.f->escalar(2);
        QTRY_VERIFY(naTela(QSizeF(400, 280)));
        p.f->fechar();
        QTRY_VERIFY(!naTela(QSizeF(400, 280)));
        QVERIFY(!p.f->painel->isVisible());
    }

    void cenario()
    {
        QTemporaryDir pasta;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("RETRATITO_FOTO"), pasta.path());
        const Rodada r = rodarCenario(ambiente);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.linhas.size(), 12);
        for (const QString& l : r.linhas)
            QVERIFY2(l.startsWith(QStringLiteral("ok    ")), qPrintable(l));

        // The print and its toolbar with 24 points around them, at the screen's pixels, as placed when
        // the photo was taken (the area at 100 %, the toolbar shown).
        Pinada p(QRectF(300, 200, 200, 140));
        p.f->mostrarBarra();
        QScreen* tela = QGuiApplication::primaryScreen();
        const QRectF regiao = QRectF(p.f->janela->geometry())
                                  .united(QRectF(p.f->painel->geometry()))
                                  .adjusted(-24, -24, 24, 24)
                                  .intersected(QRectF(tela->geometry()));
        const QImage foto(pasta.filePath(QStringLiteral("fixada.png")));
        QVERIFY(!foto.isNull());
        QCOMPARE(foto.size(), (regiao.size() * tela->devicePixelRatio()).toSize());
    }

    // The picture asked for that cannot be written (a full disk, its name taken by a folder) fails the run
    // and says why; the checks still run.
    void cenarioSemGravar_data()
    {
        QTest::addColumn<bool>("pastaNoNome");
        QTest::newRow("disco cheio") << false;
        QTest::newRow("nome tomado por uma pasta") << true;
    }
    void cenarioSemGravar()
    {
        QFETCH(bool, pastaNoNome);
        QTemporaryDir pasta;
        const QString arquivo = pasta.filePath(QStringLiteral("fixada.png"));
        QVERIFY(pastaNoNome ? QDir().mkdir(arquivo) : QFile::link(QStringLiteral("/dev/full"), arquivo));
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("RETRATITO_FOTO"), pasta.path());
        const Rodada r = rodarCenario(ambiente);
        QCOMPARE(r.status, 1);
        QCOMPARE(r.linhas.size(), 13);
        QStringList falhas;
        for (const QString& l : r.linhas)
            if (!l.startsWith(QStringLiteral("ok    ")))
                falhas.append(l);
        QCOMPARE(falhas.size(), 1);
        QVERIFY2(falhas[0].startsWith(QStringLiteral("FALHOU: ") + arquivo + QStringLiteral(": ")), qPrintable(falhas[0]));
    }

    void pastaVaziaNaoGrava()
    {
        if (QFileInfo::exists(QStringLiteral("/fixada.png")))
            QSKIP("a /fixada.png from elsewhere is already there");
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("RETRATITO_FOTO"), QString());
        const Rodada r = rodarCenario(ambiente);
        QCOMPARE(r.status, 0);
        QVERIFY(!QFileInfo::exists(QStringLiteral("/fixada.png")));
    }
};

QTEST_MAIN(TstFixadaX11)
#include "tst_fixada_x11.moc"
