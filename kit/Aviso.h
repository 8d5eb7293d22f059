#pragma once
// The toast that carries every notice: top-right of the primary screen's available area,
// above everything, never taking the focus; one at a time, gone after 6 s or on a click.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QTimer;
namespace Guarda {
enum class Falha;
}

class Aviso {
public:
    // What a click on the toast opens: a web address (the default, and the only kind a link that
    // came from the network may be), or one of the program's own folders.
    enum class Abre { web, pasta };

    // Builds the toast's window without showing it; the text is cut to 400 characters
    // (user-perceived), the title is never cut.
    Aviso(const QString& titulo, const QString& texto, const std::optional<QString>& link = std::nullopt,
          Abre abre = Abre::web);
    ~Aviso();
    Aviso(const Aviso&) = delete;
    Aviso& operator=(const Aviso&) = delete;

    // Closes the toast on screen at once, if any, and shows a new one.
    static void mostrar(const QString& titulo, const QString& texto,
                        const std::optional<QString>& link = std::nullopt, Abre abre = Abre::web);
    // A settings write the user asked for failed: says so, why, and which folder.
    static void configNaoGravada(Guarda::Falha f);
    // Takes the toast on screen, if any, off it at once (before a photo of the screens).
    static void esconder();
    // The toast on screen now, if any.
    static Aviso* atual() { return atual_; }

    // The toast's window (override-redirect, frameless, rounded).
    QWidget* painel() const { return painel_; }
    // The 6-second life timer; running only while the toast is shown.
    QTimer* relogio() const { return relogio_; }

    static constexpr int limiteTexto = 400;
    static constexpr int vida = 6000;

private:
    void abrir();
    void fechar();

    QPointer<QWidget> painel_;
    QPointer<QTimer> relogio_;
    bool comCompositor = false;
    // Closures on the window reach the toast only while it exists.
    std::shared_ptr<Aviso*> eu;
    static inline Aviso* atual_ = nullptr;
};
