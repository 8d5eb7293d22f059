#pragma once
// Drives one editor view as a user would, with synthetic events sent straight to it, and records what
// it shows. Shared by the self-test scenarios and the editor's tests.
#include <QByteArray>
#include <QKeyEvent>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class VistaCaptura;
class QWidget;

class Dirigir {
public:
    // Bound to the view, its window (the frozen photo with the view over it) and the output folder.
    explicit Dirigir(VistaCaptura* vista, QString pasta = {});

    // PNG of the selection as it would be delivered (photo, marks and labels); nothing unless editing a
    // selection with an area. Two pictures are the same when these bytes are equal.
    std::optional<QByteArray> foto() const;
    // A left-button drag through the points (view points): a press at the first, a drag event at every
    // later one, a release at the last. One point: a press and a release.
    void arrastar(const QList<QPointF>& pontos) const;
    // What a user does to choose `area` (view points) while nothing is selected: a drag from its top-left
    // corner through its centre to its bottom-right corner; the release commits it.
    void selecionar(const QRectF& area) const;
    // The single events of a drag, for scripts that look between them.
    void pressionar(const QPointF& p) const;
    void mover(const QPointF& p) const;
    void soltar(const QPointF& p) const;
    // A key-press event for the product's key code (Escape 53, Backspace 51, Delete 117, Return 36,
    // keypad Enter 76, letters by their codes), with Ctrl when `comando`. Not sent: see `enviar`.
    std::unique_ptr<QKeyEvent> tecla(quint16 codigo, const QString& caracteres, bool comando) const;
    // Sends a key event to the view; true when the view accepted it.
    bool enviar(QKeyEvent& evento) const;
    // Writes a PNG of the window (photo and editor view as on screen) to the folder + "/" + nome: nothing
    // when written, else why not.
    std::optional<QString> gravar(const QString& nome) const;
    // The same picture of another window, `w` as it would show on screen.
    std::optional<QString> gravar(const QString& nome, QWidget* w) const;

    QPointer<VistaCaptura> vista;
    QPointer<QWidget> janela;
    QString pasta;

private:
    void mouse(QEvent::Type tipo, const QPointF& p, Qt::MouseButtons botoes) const;
};
