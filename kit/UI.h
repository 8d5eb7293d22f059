#pragma once
// Window kit: the standard dark window, the modal alert, opening a web page or one of our
// folders, and the wrapping label the kit's windows share.
#include <QFont>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <optional>

namespace UI {
// A titled dark window (Fusion + Tema::escuro, background Tema::noite) around `conteudo`,
// `margem` pixels from every edge, sized to fit and centred on the primary screen; not shown.
// A window that is not `fechavel` has no close button and ignores the user's close requests.
std::unique_ptr<QWidget> janela(const QString& titulo, QWidget* conteudo, int margem, bool fechavel);

// Modal alert above other windows; gives the index of the pressed button, 0 for the first
// (the default, on Return). An empty list shows a single "OK". Escape or closing the window
// counts as the "Cancelar" button when there is one, else as the last button.
int alerta(const QString& titulo, const QString& detalhe, const QStringList& botoes,
           QWidget* pai = nullptr);

// Menus and dialogs that run an event loop of their own (exec) count themselves while it runs: the widget
// that opened one waits on the stack below it, so the quit closes them and goes on only once every such
// loop has returned.
class LacoProprio {
public:
    LacoProprio() { ++abertos_; }
    ~LacoProprio() { --abertos_; }
    LacoProprio(const LacoProprio&) = delete;
    LacoProprio& operator=(const LacoProprio&) = delete;
    static int abertos() { return abertos_; }

private:
    static inline int abertos_ = 0;
};
// Closes every open menu and rejects every open modal dialog, as Esc would: their loops return at the
// next turn of the event loop.
void fecharLacos();

// Opening is split in two so that text from the network (an upload's link, a toast's link) can
// only ever reach the browser, never a local file or another URL handler.
//
// Opens an https address with a host in the browser; in emulator mode also http to 127.0.0.1.
// Anything else opens nothing.
void abrirWeb(const QString& endereco);
// Opens one of the program's own folders (the prints folder, the folder a print was just saved
// in) in the file manager: an absolute path of an existing folder, else nothing.
void abrirPasta(const QString& caminho);
// What each of the two would hand to the desktop; `emu` is the emulator switch.
std::optional<QUrl> enderecoWeb(const QString& endereco, bool emu);
std::optional<QUrl> enderecoPasta(const QString& caminho);

// Plain text (never rich text) wrapping at word boundaries, or anywhere inside a word that
// is too long, within `larguraMax`; its size is fixed to the laid-out text. "\n" breaks lines.
class Rotulo : public QWidget {
    Q_OBJECT
public:
    Rotulo(const QString& texto, const QFont& fonte, const QColor& cor, int larguraMax,
           QWidget* pai = nullptr);
    QString texto() const { return texto_; }
    QColor cor() const { return cor_; }
    int linhas() const { return linhas_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString texto_;
    QColor cor_;
    int linhas_ = 0;
};
} // namespace UI
