/*
 * One QPushButton subclass with three looks, selected by tipo_. The static factories build and
 * style each kind; sizing, painting and hit testing then branch on the kind: push buttons defer to
 * QPushButton, checkboxes ask the widget style using the options from opcaoMarca, and links
 * measure and draw their own text. A click on any kind arrives through the clicked signal at
 * clicou, which runs the closure.
 */
#include "kit/BotaoAcao.h"

#include "kit/Tema.h"

#include <QPainter>
#include <QStyleOptionButton>

BotaoAcao::BotaoAcao(QWidget* pai) : BotaoAcao(Tipo::botao, QString(), {}, pai) {}

BotaoAcao::BotaoAcao(Tipo tipo, const QString& titulo, std::function<void()> bloco_, QWidget* pai)
    : QPushButton(titulo, pai), tipo_(tipo), bloco(std::move(bloco_))
{
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &BotaoAcao::clicou);
}

BotaoAcao* BotaoAcao::botao(const QString& titulo, bool principal, std::function<void()> bloco,
                            QWidget* pai)
{
    auto* b = new BotaoAcao(Tipo::botao, titulo, std::move(bloco), pai);
    b->principal_ = principal;
    if (principal) {
        QPalette p = b->palette();
        p.setColor(QPalette::Button, Tema::roxo);
        p.setColor(QPalette::ButtonText, Qt::white);
        b->setPalette(p);
    }
    return b;
}

BotaoAcao* BotaoAcao::marca(const QString& titulo, bool ligado, std::function<void()> bloco,
                            QWidget* pai)
{
    auto* b = new BotaoAcao(Tipo::marca, titulo, std::move(bloco), pai);
    b->setCheckable(true);
    b->setChecked(ligado);
    // Only push buttons answer Return in a dialog.
    b->setAutoDefault(false);
    // Makes Qt repaint when the pointer enters or leaves, so the style can show its hover state.
    b->setAttribute(Qt::WA_Hover);
    return b;
}

BotaoAcao* BotaoAcao::link(const QString& titulo, std::function<void()> bloco, QWidget* pai)
{
    auto* b = new BotaoAcao(Tipo::link, titulo, std::move(bloco), pai);
    b->setFlat(true);
    b->setAutoDefault(false);
    QFont f = b->font();
    f.setPixelSize(12);
    f.setUnderline(true);
    b->setFont(f);
    QPalette p = b->palette();
    // paintEvent reads the link's colour back from this palette role.
    p.setColor(QPalette::ButtonText, Tema::magenta);
    b->setPalette(p);
    return b;
}

// The closure may be empty, as with a checkbox that is only read later; the click then has no
// further effect.
void BotaoAcao::clicou()
{
    if (bloco)
        bloco();
}

// Sizing, painting and hit testing all take their options from here, so the three agree on the
// checkbox's geometry and state.
void BotaoAcao::opcaoMarca(QStyleOptionButton* opt) const
{
    opt->initFrom(this);
    opt->text = text();
    opt->icon = icon();
    opt->iconSize = iconSize();
    opt->state |= isChecked() ? QStyle::State_On : QStyle::State_Off;
    if (isDown())
        opt->state |= QStyle::State_Sunken;
}

QSize BotaoAcao::sizeHint() const
{
    switch (tipo_) {
    case Tipo::botao:
        return QPushButton::sizeHint();
    case Tipo::marca: {
        QStyleOptionButton opt;
        opcaoMarca(&opt);
        const QSize texto =
            style()->itemTextRect(fontMetrics(), QRect(), Qt::TextShowMnemonic, false, text()).size();
        return style()->sizeFromContents(QStyle::CT_CheckBox, &opt, texto, this);
    }
    case Tipo::link:
        // The 2 extra pixels pay for the 1 px inset on each side in paintEvent: text of 80x15 asks
        // for 82x17 and is drawn in 80x15.
        return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(2, 2);
    }
    return QPushButton::sizeHint();
}

// Checkboxes and links may not shrink below their full hint, so a tight layout cannot clip their
// text.
QSize BotaoAcao::minimumSizeHint() const
{
    return tipo_ == Tipo::botao ? QPushButton::minimumSizeHint() : sizeHint();
}

void BotaoAcao::paintEvent(QPaintEvent* e)
{
    switch (tipo_) {
    case Tipo::botao:
        QPushButton::paintEvent(e);
        return;
    case Tipo::marca: {
        QPainter p(this);
        QStyleOptionButton opt;
        opcaoMarca(&opt);
        style()->drawControl(QStyle::CE_CheckBox, &opt, &p, this);
        return;
    }
    case Tipo::link: {
        QPainter p(this);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(rect().adjusted(1, 1, -1, -1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   text());
        return;
    }
    }
}

// For a checkbox the style decides which area takes clicks, which may be smaller than the widget.
bool BotaoAcao::hitButton(const QPoint& pos) const
{
    if (tipo_ != Tipo::marca)
        return QPushButton::hitButton(pos);
    QStyleOptionButton opt;
    opcaoMarca(&opt);
    return style()->subElementRect(QStyle::SE_CheckBoxClickRect, &opt, this).contains(pos);
}
