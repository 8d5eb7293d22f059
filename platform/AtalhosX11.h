#pragma once
// System-wide key combinations on X11: passive grabs on the root window, taken on Qt's own
// xcb connection, and the presses they catch, read through a native event filter.
//
// Qt's connection rather than one of our own: the presses then arrive on the GUI thread
// through Qt's event loop, with no socket of ours to watch, and the keyboard-mapping
// notifications Qt asks the server for reach us as well.
#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>
#include <QObject>
#include <functional>

struct xcb_connection_t;

class GrabX11 final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Installs the event filter; without an xcb platform nothing can ever be grabbed.
    GrabX11();
    // Removes the filter and releases every grab still held.
    ~GrabX11() override;

    bool disponivel() const { return conexao != nullptr; }

    // Grabs the combination (product key code, product modifier mask) under `id` on every
    // keycode that carries its key symbol, each with the modifiers alone and with CapsLock,
    // NumLock and both added. All or nothing: a key on two keycodes grabbed on only one of
    // them never receives a press, so on any refusal the grabs already taken are released.
    bool registrar(int id, quint32 codigo, quint32 mods);
    // Releases exactly what registrar took under `id`, even if the mapping changed since.
    void soltar(int id);

    // A press of a grabbed combination, on the GUI thread, with the id it was taken under.
    std::function<void(int id)> aoApertar;
    // The keyboard mapping changed: keycodes or modifier bits may have moved. Called once per
    // burst of notifications, from the event loop.
    std::function<void()> aoMudarTeclado;

    bool nativeEventFilter(const QByteArray& tipo, void* mensagem, qintptr* resultado) override;

    struct Chave {
        quint8 keycode;
        quint16 mods; // without CapsLock and NumLock
        friend bool operator==(const Chave&, const Chave&) = default;
    };

private:
    struct Mascaras {
        quint16 super = 0, alt = 0, numLock = 0;
    };
    Mascaras lerMascaras() const;
    void mapeamentoMudou();
    void sincronizar();

    xcb_connection_t* conexao = nullptr;
    quint32 raiz = 0;
    quint8 primeiroEventoXkb = 0; // 0: no XKEYBOARD extension
    bool remapeando = false;
    struct Registro {
        QList<Chave> chaves;   // what a press is matched against
        QList<Chave> tomadas;  // every grab taken, lock variants included
        quint16 travas = 0;    // CapsLock and NumLock bits, ignored when matching
    };
    QHash<int, Registro> registros;
};
