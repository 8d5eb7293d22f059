#pragma once
// A button that runs a closure when clicked: push button, checkbox or underlined link.
// Every kind shows the pointing-hand cursor.
#include <QPushButton>
#include <functional>

class BotaoAcao : public QPushButton {
    Q_OBJECT
public:
    enum class Tipo { botao, marca, link };

    // Push button; `principal` gives it the accent colour (the window's main action).
    static BotaoAcao* botao(const QString& titulo, bool principal, std::function<void()> bloco,
                            QWidget* pai = nullptr);
    // Checkbox starting on when `ligado`; its state has already changed when the closure runs.
    static BotaoAcao* marca(const QString& titulo, bool ligado, std::function<void()> bloco = {},
                            QWidget* pai = nullptr);
    // Borderless title, 12 px, Tema::magenta, underlined.
    static BotaoAcao* link(const QString& titulo, std::function<void()> bloco, QWidget* pai = nullptr);

    explicit BotaoAcao(QWidget* pai = nullptr);

    Tipo tipo() const { return tipo_; }
    bool principal() const { return principal_; }
    void clicou();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool hitButton(const QPoint& pos) const override;

private:
    BotaoAcao(Tipo tipo, const QString& titulo, std::function<void()> bloco, QWidget* pai);
    void opcaoMarca(class QStyleOptionButton* opt) const;

    Tipo tipo_ = Tipo::botao;
    bool principal_ = false;
    std::function<void()> bloco;
};
