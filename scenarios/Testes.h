#pragma once
// Self-test harness: the scenarios started by the self-test flags and their shared routines.
#include <QImage>
#include <QRectF>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

enum class Acao;

class QTemporaryFile;

// Called before the application exists. The editor scenario's checks are measured on one offscreen
// 1440×900-point screen at ratio 2, so it sets the platform to that screen whatever the session has;
// gives the screen's file, which must live until the application is built. Nothing for the others.
std::unique_ptr<QTemporaryFile> telaDoCenario(const QStringList& args);

// Runs one scenario on the GUI thread inside the event loop and ends the process with its status.
[[noreturn]] void rodarTeste(std::function<QCoro::Task<int>()> cenario);

// One whole line on standard output, flushed at once.
void linha(const QString& texto);

// Writes `dados` to the file: nothing when it holds them, else why not (a full disk included).
std::optional<QString> gravarArquivo(const QString& caminho, const QByteArray& dados);

// Named checks of one scenario: "ok    name" or "FALHA name", counting failures.
class Conferencia {
public:
    void conferir(const QString& nome, bool passou);
    // "N conferência(s) falharam" when any failed.
    void fechar() const;
    int falhas = 0;
};

namespace Testes {
QCoro::Task<int> nuvem();
QCoro::Task<int> login();
QCoro::Task<int> captura(QString caminho);
QCoro::Task<int> janela();
QCoro::Task<int> janelas(QString pasta);
QCoro::Task<int> desenho(QString pasta);
QCoro::Task<int> atualizar(QString endereco);
QCoro::Task<int> fixar();
int embaralhar(const QString& pasta);

// The synthetic screen picture: a gradient with twelve lines of sample text.
QImage imagemDeTeste(int largura, int altura);
// How the scenarios print a capture's end: the action's name, and true or false.
QString nomeAcao(Acao a);
QString booleano(bool b);
// Text of a number as the scenarios print it: the shortest form that reads back, always with a
// fraction ("1440.0", "29.9").
QString numero(double v);
// "(x, y, width, height)", each number as numero writes it.
QString retangulo(const QRectF& r);
} // namespace Testes
