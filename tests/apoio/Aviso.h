#pragma once
// The title and text of the toast on screen, empty when none shows.
#include "kit/Aviso.h"
#include "kit/UI.h"

#include <QPair>
#include <QString>

inline QPair<QString, QString> avisoAtual()
{
    Aviso* a = Aviso::atual();
    if (!a || !a->painel())
        return {};
    auto* t = a->painel()->findChild<UI::Rotulo*>(QStringLiteral("titulo"));
    auto* x = a->painel()->findChild<UI::Rotulo*>(QStringLiteral("texto"));
    return {t ? t->texto() : QString(), x ? x->texto() : QString()};
}
