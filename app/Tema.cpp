/*
 * Supplies the dark palette and style for chosen widgets, converts colours to and from hex text,
 * and implements a menu action that runs a stored closure. The palette and the style object are
 * each built on first use and then shared by all the widgets given to aplicarEscuro. Hex output
 * and lightness both go through rgb, so a colour made in another space, such as HSV, is converted
 * before its components are used.
 */
#include "app/Tema.h"

#include <QApplication>
#include <QColorSpace>
#include <QStyleFactory>
#include <QWidget>
#include <cmath>

namespace Tema {
const QPalette& escuro()
{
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
        // The two-argument setColor fills every colour group, so the Disabled overrides have to
        // come after it.
        p.setColor(QPalette::Disabled, QPalette::Text, nota);
        p.setColor(QPalette::Disabled, QPalette::WindowText, nota);
        p.setColor(QPalette::Disabled, QPalette::ButtonText, nota);
        return p;
    }();
    return paleta;
}

void aplicarEscuro(QWidget* w)
{
    // setStyle does not take ownership, so one Fusion object serves every widget and is kept until
    // exit. If Fusion is unavailable, the widget keeps its style and gets just the palette.
    static QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    if (fusion)
        w->setStyle(fusion);
    w->setPalette(escuro());
}
} // namespace Tema

Rgb rgb(const QColor& cor)
{
    QColor c = cor;
    // Extended RGB is left as it is, because converting it to plain RGB would clamp components
    // outside 0 to 1.
    if (c.spec() != QColor::Rgb && c.spec() != QColor::ExtendedRgb)
        c = c.toRgb();
    return {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

QString hex(const QColor& cor)
{
    const Rgb v = rgb(cor);
    auto byte = [](double x) { return static_cast<int>(std::round(x * 255.0)); };
    return QString::asprintf("%02X%02X%02X", byte(v.r), byte(v.g), byte(v.b));
}

std::optional<QColor> corDeHex(const QString& texto)
{
    auto apara = [](QChar c) { return c == u'#' || c == u' '; };
    qsizetype i = 0, j = texto.size();
    while (i < j && apara(texto[i])) ++i;
    while (j > i && apara(texto[j - 1])) --j;
    const QString s = texto.mid(i, j - i);
    // The length check counts a sign as a character: "+12345" passes with five digits and reads as
    // 01 23 45, opaque.
    if (s.size() != 6 && s.size() != 8)
        return std::nullopt;
    // The standard unsigned reading: one optional sign, then hex digits only.
    // A "-" is accepted only when the value is zero; "0x" is not a digit.
    qsizetype k = 0;
    bool negativo = false;
    if (s[0] == u'+' || s[0] == u'-') {
        negativo = s[0] == u'-';
        k = 1;
    }
    if (k == s.size())
        return std::nullopt;
    quint64 valor = 0;
    for (; k < s.size(); ++k) {
        const int d = (s[k] >= u'0' && s[k] <= u'9') ? s[k].unicode() - '0'
                    : (s[k] >= u'a' && s[k] <= u'f') ? s[k].unicode() - 'a' + 10
                    : (s[k] >= u'A' && s[k] <= u'F') ? s[k].unicode() - 'A' + 10
                    : -1;
        if (d < 0)
            return std::nullopt;
        valor = valor * 16 + quint64(d);
    }
    if (negativo && valor != 0)
        return std::nullopt;
    // Appends a full alpha byte so both lengths share one RRGGBBAA layout: "FF8000" becomes
    // FF8000FF, that is 255, 128, 0, 255.
    if (s.size() == 6)
        valor = (valor << 8) + 255;
    const quint32 v = quint32(valor & 0xFFFFFFFFu);
    QColor c;
    c.setRgb(int((v >> 24) & 0xFF), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
    return c;
}

// Ranges from 0 for black to 1 for white; for 216, 40, 248 it is (248 + 40) / 2 / 255, about 0.56.
double clareza(const QColor& cor)
{
    const Rgb v = rgb(cor);
    const double maior = std::max({v.r, v.g, v.b});
    const double menor = std::min({v.r, v.g, v.b});
    return (maior + menor) * 0.5;
}

ItemMenu::ItemMenu(const QString& titulo, bool marcado, const QIcon& imagem,
                   std::function<void()> bloco_, QObject* pai)
    : QAction(titulo, pai), bloco(std::move(bloco_))
{
    connect(this, &QAction::triggered, this, &ItemMenu::escolhido);
    // Only an item that starts out marked is checkable, so the others show no check mark.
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
