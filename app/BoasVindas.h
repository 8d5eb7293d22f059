#pragma once
// The first-run chooser: sign in with Google, use as a guest, or neither (closing the window).
// At most one is on screen; a second request brings it to the front and gets `nada` at once.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QWidget>
#include <memory>

class BoasVindas : public QObject {
    Q_OBJECT
public:
    enum class Opcao { nada, google, visitante };

    // `tecla` is the capture instruction ("Aperte …"); `paraEnviar` picks the upload wording.
    static QCoro::Task<Opcao> perguntar(QString tecla, bool paraEnviar);
    // The chooser on screen, if any.
    static BoasVindas* atual() { return atual_.get(); }

    // Builds the window; shown only with `mostrar` (the self-test renders it without).
    void montar(const QString& tecla, bool paraEnviar, bool mostrar);
    // Only the first answer counts; it closes the window.
    void responder(Opcao o);

    QWidget* janela() const { return janela_.get(); }

signals:
    void respondeu(BoasVindas::Opcao o);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    std::unique_ptr<QWidget> janela_;
    bool esperando = false;
    static inline std::shared_ptr<BoasVindas> atual_;
};
