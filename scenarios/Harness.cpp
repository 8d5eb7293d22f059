/*
 * Gives the scenarios line output, file writing, a failure counter, a simulated screen and the
 * event loop they run in. telaDoCenario sets an environment variable that Qt reads when the
 * application object is built, so it has to run before that, while rodarTeste needs the object to
 * exist already. A scenario's result leaves as the exit status of the process, and its report goes
 * to stdout. The helpers in Testes turn values into text and paint a synthetic picture.
 */
#include "scenarios/Testes.h"
#include "app/Entrada.h"
#include "editor/Captura.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QTemporaryFile>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

void linha(const QString& texto)
{
    const QByteArray b = texto.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fputc('\n', stdout);
    // Flushed line by line, so what was already reported survives a crash and shows at once
    // through a pipe.
    std::fflush(stdout);
}

// The optional carries the error: empty means written, a value is the reason it was not.
std::optional<QString> gravarArquivo(const QString& caminho, const QByteArray& dados)
{
    // The write only fills Qt's buffer: a full disk shows at the flush, or at the close.
    // The close flushes again and would overwrite the first reason.
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly) || f.write(dados) != dados.size() || !f.flush())
        return f.errorString();
    f.close();
    if (f.error() != QFileDevice::NoError)
        return f.errorString();
    return std::nullopt;
}

// A failed check is only counted and the scenario goes on; whoever runs the checks reads `falhas`
// at the end.
void Conferencia::conferir(const QString& nome, bool passou)
{
    linha((passou ? QStringLiteral("ok    ") : QStringLiteral("FALHA ")) + nome);
    if (!passou)
        ++falhas;
}

void Conferencia::fechar() const
{
    if (falhas > 0)
        linha(QString::number(falhas) + QStringLiteral(" conferência(s) falharam"));
}

// Null for anything but `desenho`, which leaves the platform as it was. The caller must hold the
// file until Qt has read it, because destroying a QTemporaryFile deletes it.
std::unique_ptr<QTemporaryFile> telaDoCenario(const QStringList& args)
{
    const auto escolha = escolherCenario(args);
    if (!escolha || escolha->cenario != Cenario::desenho)
        return nullptr;
    auto arquivo = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/retratito-tela-XXXXXX.json"));
    const QByteArray tela = R"({"screens":[{"name":"S0","x":0,"y":0,"width":1440,"height":900,)"
                            R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":2}]})";
    // Flushed because the platform plugin opens the file by name and would not see bytes still in
    // this object's buffer.
    if (!arquivo->open() || arquivo->write(tela) != tela.size() || !arquivo->flush()) {
        linha(QStringLiteral("FALHOU: sem a tela do cenário (") + arquivo->errorString() + u')');
        std::exit(1);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(arquivo->fileName()));
    return arquivo;
}

[[noreturn]] void rodarTeste(std::function<QCoro::Task<int>()> cenario)
{
    // Queued, so the scenario starts inside the running loop, which its timed waits need in order
    // to resume.
    QTimer::singleShot(0, qApp, [cenario = std::move(cenario)]() {
        // The task outlives this lambda: it ends the process itself.
        [](std::function<QCoro::Task<int>()> c) -> QCoro::Task<> {
            // `c` is a parameter and lives in the coroutine's frame; a capture would die with the
            // lambda while the scenario is suspended.
            const int status = co_await c();
            std::fflush(stdout);
            std::exit(status);
        }(cenario);
    });
    QApplication::exec();
    // Reached when something quits the loop before the scenario has given a status.
    linha(QStringLiteral("FALHOU: o laço de eventos terminou antes do cenário"));
    std::exit(1);
}

namespace Testes {
QString nomeAcao(Acao a)
{
    switch (a) {
    case Acao::cancelar: return QStringLiteral("cancelar");
    case Acao::enviar: return QStringLiteral("enviar");
    case Acao::copiar: return QStringLiteral("copiar");
    case Acao::salvar: return QStringLiteral("salvar");
    case Acao::fixar: return QStringLiteral("fixar");
    }
    return QStringLiteral("nil");
}

QString booleano(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// Shortest text that reads back as the same double, with a decimal part added to whole numbers:
// 200 gives "200.0", while 0.5, exponents, inf and nan stay as they are.
QString numero(double v)
{
    QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(u'.') && !s.contains(u'e') && !s.contains(u'n') && !s.contains(u'i'))
        s += QStringLiteral(".0");
    return s;
}

QString retangulo(const QRectF& r)
{
    return u'(' + numero(r.x()) + QStringLiteral(", ") + numero(r.y()) + QStringLiteral(", ") + numero(r.width())
           + QStringLiteral(", ") + numero(r.height()) + u')';
}

QImage imagemDeTeste(int largura, int altura)
{
    if (largura <= 0 || altura <= 0)
        return {};
    QImage img(largura, altura, QImage::Format_RGB32);
    if (img.isNull())
        return {};
    QPainter p(&img);
    // From the bottom-left corner to the top-right one, as drawn in a y-up context.
    QLinearGradient g(0, altura, largura, 0);
    g.setColorAt(0, QColor::fromRgbF(0.93f, 0.95f, 0.98f));
    g.setColorAt(1, QColor::fromRgbF(0.55f, 0.70f, 0.95f));
    g.setSpread(QGradient::PadSpread);
    p.fillRect(img.rect(), g);
    QFont fonte = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    fonte.setPixelSize(34);
    p.setFont(fonte);
    p.setPen(Qt::black);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Baselines run from 220 to 1210 in steps of 90, so a shorter image holds fewer lines.
    for (int n = 1; n <= 12; ++n)
        p.drawText(QPointF(120, 220 + 90 * (n - 1)),
                   QStringLiteral("Linha %1: texto de exemplo para conferir o Borrar e o Marca-texto 0123456789").arg(n));
    return img;
}
} // namespace Testes
