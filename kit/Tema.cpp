/*
 * Supplies the dark palette, the style and the rounded shapes that widgets share, plus a menu
 * action that runs a closure when chosen.
 */
#include "kit/Tema.h"

#include <QApplication>
#include <QColorSpace>
#include <QStyleFactory>
#include <QRegion>
#include <QWidget>
#include <cmath>

namespace Tema {
const QPalette& escuro()
{
    // Built on the first call and kept for the life of the program, so callers may hold the
    // reference.
    static const QPalette paleta = [] {
        QPalette p;
        const QColor fundo(0x24, 0x1a, 0x2e);
        p.setColor(QPalette::Window, fundo);
        p.setColor(QPalette::WindowText, lilas);
        p.setColor(QPalette::Base, noite);
        p.setColor(QPalette::AlternateBase, sobre);
        p.setColor(QPalette::ToolTipBase, noite);
        p.setColor(QPalette::ToolTipText, lilas);
        p.setColor(QPalette::PlaceholderText, nota);
        p.setColor(QPalette::Text, lilas);
        p.setColor(QPalette::Button, sobre);
        p.setColor(QPalette::ButtonText, lilas);
        p.setColor(QPalette::BrightText, amarelo);
        p.setColor(QPalette::Highlight, roxo);
        p.setColor(QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::Link, magenta);
        p.setColor(QPalette::Light, QColor(0x4a, 0x2a, 0x6a));
        p.setColor(QPalette::Midlight, QColor(0x3a, 0x20, 0x58));
        p.setColor(QPalette::Mid, QColor(0x2a, 0x16, 0x40));
        p.setColor(QPalette::Dark, QColor(0x10, 0x06, 0x1c));
        p.setColor(QPalette::Shadow, Qt::black);
        // Setting a role without a group fills all groups, so the disabled colours must come after
        // the general ones.
        p.setColor(QPalette::Disabled, QPalette::Text, nota);
        p.setColor(QPalette::Disabled, QPalette::WindowText, nota);
        p.setColor(QPalette::Disabled, QPalette::ButtonText, nota);
        return p;
    }();
    return paleta;
}

void aplicarEscuro(QWidget* w)
{
    // setStyle does not take ownership, so one style object serves every widget and is never
    // deleted. If Fusion is unavailable, the widget keeps its style and still gets the palette.
    static QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    if (fusion)
        w->setStyle(fusion);
    w->setPalette(escuro());
}

QPainterPath contorno(const QRectF& r, qreal raio)
{
    QPainterPath p;
    p.addRoundedRect(r, raio, raio);
    return p;
}

// The mask is cut from the current size in whole pixels; it does not follow later resizing, so
// call this once the size is final.
void mascaraRedonda(QWidget* w, qreal raio)
{
    w->setMask(QRegion(contorno(QRectF(w->rect()), raio).toFillPolygon().toPolygon()));
}
} // namespace Tema

ItemMenu::ItemMenu(const QString& titulo, bool marcado, const QIcon& imagem,
                   std::function<void()> bloco_, QObject* pai)
    : QAction(titulo, pai), bloco(std::move(bloco_))
{
    connect(this, &QAction::triggered, this, &ItemMenu::escolhido);
    // An unmarked item is not even checkable. setChecked does not emit triggered, so the closure
    // does not run during construction.
    setCheckable(marcado);
    setChecked(marcado);
    if (!imagem.isNull())
        setIcon(imagem);
}

void ItemMenu::escolhido()
{
    if (bloco)
        bloco();
}
