#pragma once
// The settings window: the two shortcuts, what follows an upload, the copies folder, the program
// and account actions. The shared settings change only on "Salvar".
#include "app/CaixaTecla.h"
#include "nucleo/Guarda.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class Ajustes;
class Atalhos;
class BotaoAcao;
class QLabel;
class QLineEdit;

class Configuracoes : public QObject {
    Q_OBJECT
public:
    Configuracoes(Ajustes& aj, bool iniciar, bool podeIniciar, Atalhos& atalhos,
                  std::function<QString()> descConta, std::function<bool()> logado,
                  std::function<bool()> visitante, QObject* pai = nullptr);
    ~Configuracoes() override;

    // Brings the window forward as the active one, with no control holding the keyboard.
    void mostrar();
    // Refreshes the account line and its buttons; the delegate calls it when the account changes.
    void atualizarConta();

    // The message line holds this many lines, empty or not, so nothing below it moves.
    static constexpr int linhasAviso = 2;
    // "~" or "~/…" at the start becomes the home folder, as the save stores it.
    static QString expandir(const QString& caminho);
    // The folder the save would store, or nothing when the text cannot name one we can use.
    static std::optional<QString> pastaValida(const QString& texto);

    std::unique_ptr<QWidget> janela;
    Ajustes& aj;
    Atalhos& atalhos;
    std::function<QString()> descConta;
    std::function<bool()> logado;
    std::function<bool()> visitante;
    CaixaTecla* t1 = nullptr;
    CaixaTecla* t2 = nullptr;
    QLabel* st1 = nullptr;
    QLabel* st2 = nullptr;
    QLabel* aviso = nullptr;
    QLabel* conta = nullptr;
    BotaoAcao* cbAvisos = nullptr;
    BotaoAcao* cbAbrirLink = nullptr;
    BotaoAcao* cbCopia = nullptr;
    BotaoAcao* cbIniciar = nullptr;
    BotaoAcao* cbAtualizar = nullptr;
    QLineEdit* pasta = nullptr;
    BotaoAcao* btConta = nullptr;
    BotaoAcao* btSairVisitante = nullptr;
    bool restaurarDesenho = false;

    // After the settings were written: the delegate's part of the save (the login item). A failure
    // answers the sentence that says what stayed as it was, and keeps the window open with it.
    std::function<std::optional<QString>()> salvo;
    std::function<void()> pedeEntrar, pedeSair, pedeAtualizar, pedeFechar, pedePrint, fechou;

    // The buttons' work, public for the tests. aplicar() answers whether everything was written;
    // when not, the window shows what failed and why. When config.txt refuses, the shared settings
    // stay as they were; when only the delegate's part fails, the settings are written and in force
    // and only that part (the login item) stayed as it was.
    bool aplicar();
    void restaurar();
    void escolherPasta();
    void mostrarEstado();
    // "Salvar" and "Cancelar".
    void salvarEFechar();
    void fechar();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void fechando();
    bool fechou_ = false;
};
