/*
 * Converts colours to and from their text form and measures lightness. Output and lightness both
 * go through rgb(), so a colour made in another model, such as HSV, gives the same kind of
 * components.
 */
#include "nucleo/Cores.h"

#include <algorithm>
#include <cmath>

Rgb rgb(const QColor& cor)
{
    QColor c = cor;
    if (c.spec() != QColor::Rgb && c.spec() != QColor::ExtendedRgb)
        c = c.toRgb();
    return {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

QString hex(const QColor& cor)
{
    const Rgb v = rgb(cor);
    // Rounds to the nearest step: 0.5 gives 127.5, then 128, written as 80.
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
    if (s.size() != 6 && s.size() != 8)
        return std::nullopt;
    // The standard unsigned reading: one optional sign, then hex digits only.
    // A "-" is accepted only when the value is zero; "0x" is not a digit.
    qsizetype k = 0;
    // The sign counts towards the length: "+12345" has six characters and reads as 012345, while
    // "-00000" passes as black.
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
        // Cannot overflow: eight digits at most fill 32 bits.
        valor = valor * 16 + quint64(d);
    }
    if (negativo && valor != 0)
        return std::nullopt;
    // Appends a full alpha byte, so both lengths share the RRGGBBAA unpacking below.
    if (s.size() == 6)
        valor = (valor << 8) + 255;
    const quint32 v = quint32(valor & 0xFFFFFFFFu);
    QColor c;
    c.setRgb(int((v >> 24) & 0xFF), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
    return c;
}

double clareza(const QColor& cor)
{
    const Rgb v = rgb(cor);
    const double maior = std::max({v.r, v.g, v.b});
    const double menor = std::min({v.r, v.g, v.b});
    // For 216, 40, 248 this is (248 + 40) / 2 / 255, about 0.56.
    return (maior + menor) * 0.5;
}
