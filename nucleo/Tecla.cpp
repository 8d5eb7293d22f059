/*
 * Turns a key combination, held as a key code plus a modifier mask, into stored text, a readable
 * label and a yes or no on its use as a shortcut. Combinations come from a key event or from
 * "code:mods" text, and texto() writes the form deTexto() reads back. The label and the acceptance
 * test both rest on the ordered list in funcoes().
 */
#include "nucleo/Tecla.h"

#include "platform/TeclasX11.h"

#include <QKeyEvent>

std::optional<Tecla> Tecla::deTexto(const QString& texto)
{
    // Empty parts are dropped before the count, so "0::256" reads like "0:256": code 0, mods 256.
    const QStringList partes = texto.split(u':', Qt::SkipEmptyParts);
    if (partes.size() != 2)
        return std::nullopt;
    quint32 v[2];
    for (int i = 0; i < 2; ++i) {
        const QString& p = partes[i];
        // Decimal digits only: no sign, no spaces, no overflow.
        if (p.isEmpty() || std::any_of(p.begin(), p.end(), [](QChar c) { return c < u'0' || c > u'9'; }))
            return std::nullopt;
        bool ok = false;
        const qulonglong n = p.toULongLong(&ok, 10);
        // ok turns false past 64 bits; the second test stops values such as 4294967296, which the
        // cast would wrap to 0.
        if (!ok || n > 0xFFFFFFFFull)
            return std::nullopt;
        v[i] = quint32(n);
    }
    return Tecla{v[0], v[1]};
}

std::optional<Tecla> Tecla::deEvento(const QKeyEvent& evento)
{
    // Code 0 is a real key (A), so an unknown key is told by the empty result, not by a zero.
    const auto codigo = TeclasX11::codigoDoKeycode(evento.nativeScanCode());
    if (!codigo)
        return std::nullopt;
    quint32 m = 0;
    const auto mods = evento.modifiers();
    if (mods & Qt::ControlModifier) m |= ctrl;
    if (mods & Qt::ShiftModifier) m |= shift;
    if (mods & Qt::AltModifier) m |= alt;
    if (mods & Qt::MetaModifier) m |= super;
    return Tecla{*codigo, m};
}

QString Tecla::texto() const
{
    return QString::number(codigo) + u':' + QString::number(mods);
}

QString Tecla::nome() const
{
    QString s;
    if (mods & super) s += QStringLiteral("Super+");
    if (mods & ctrl) s += QStringLiteral("Ctrl+");
    if (mods & alt) s += QStringLiteral("Alt+");
    if (mods & shift) s += QStringLiteral("Shift+");
    // A code without a name still gets a label: 200 gives "tecla 200".
    const auto it = nomes().constFind(codigo);
    s += it != nomes().cend() ? *it : QStringLiteral("tecla ") + QString::number(codigo);
    return s;
}

bool Tecla::aceitavel() const
{
    // Refused whatever the mask holds; nomes() has no entry for these codes either.
    static const quint32 modificadoras[] = {55, 54, 56, 60, 58, 61, 59, 62, 57, 63};
    for (quint32 c : modificadoras)
        if (codigo == c)
            return false;
    // Needs one of the bits 0x100, 0x800 or 0x1000, unless the key is in funcoes(): with mods 0,
    // code 122 passes and code 0 does not.
    return (mods & 0x1900) != 0 || funcoes().contains(codigo);
}

const QList<quint32>& Tecla::funcoes()
{
    // Order matters: nomes() labels index i as F(i + 1), so 122 is F1 and 90 is F20.
    static const QList<quint32> f{122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                  103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
    return f;
}

const QHash<quint32, QString>& Tecla::nomes()
{
    static const QHash<quint32, QString> tabela = [] {
        QHash<quint32, QString> t{
            {0, "A"}, {11, "B"}, {8, "C"}, {2, "D"}, {14, "E"}, {3, "F"}, {5, "G"}, {4, "H"},
            {34, "I"}, {38, "J"}, {40, "K"}, {37, "L"}, {46, "M"}, {45, "N"}, {31, "O"}, {35, "P"},
            {12, "Q"}, {15, "R"}, {1, "S"}, {17, "T"}, {32, "U"}, {9, "V"}, {13, "W"}, {7, "X"},
            {16, "Y"}, {6, "Z"}, {29, "0"}, {18, "1"}, {19, "2"}, {20, "3"}, {21, "4"}, {23, "5"},
            {22, "6"}, {26, "7"}, {28, "8"}, {25, "9"}, {27, "-"}, {24, "="}, {43, ","}, {47, "."},
            {44, "/"}, {41, ";"}, {39, "'"}, {33, "["}, {30, "]"}, {42, "\\"}, {50, "`"},
            {49, QString::fromUtf8("Espaço")}, {36, "Return"}, {48, "Tab"},
            // The key other systems call Delete is Backspace here.
            {51, "Backspace"}, {117, "Del"}, {53, "Esc"}, {115, "Home"}, {119, "End"},
            {116, "Page Up"}, {121, "Page Down"}, {123, QString::fromUtf8("←")},
            {124, QString::fromUtf8("→")}, {126, QString::fromUtf8("↑")},
            {125, QString::fromUtf8("↓")}, {114, "Insert"}};
        const auto& f = funcoes();
        for (int i = 0; i < f.size(); ++i)
            t[f[i]] = QStringLiteral("F") + QString::number(i + 1);
        // Must follow the loop, which has just labelled 105 (index 12) as F13.
        t[105] = QStringLiteral("Print Screen");
        return t;
    }();
    return tabela;
}
