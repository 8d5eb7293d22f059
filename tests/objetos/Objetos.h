#pragma once
// What the suites of labels, pieces and pointer shapes share, over the editor suites' support.
#include "tests/apoio/Editor.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

// One mouse event at a view point, with modifiers (the drivers send none).
inline void rato(VistaCaptura* v, QEvent::Type tipo, const QPointF& p, Qt::MouseButtons botoes,
                 Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QPointF local = v->paraWidget(p);
    const Qt::MouseButton botao = tipo == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(tipo, local, local, v->mapToGlobal(local), botao, botoes, mods);
    QApplication::sendEvent(v, &e);
}

// A drag through the points with the modifiers held on every event.
inline void arrastarCom(VistaCaptura* v, const QList<QPointF>& pontos, Qt::KeyboardModifiers mods)
{
    rato(v, QEvent::MouseButtonPress, pontos.first(), Qt::LeftButton, mods);
    for (qsizetype i = 1; i < pontos.size(); ++i)
        rato(v, QEvent::MouseMove, pontos[i], Qt::LeftButton, mods);
    rato(v, QEvent::MouseButtonRelease, pontos.last(), Qt::NoButton, mods);
}

// The pointer passing over a point with no button held.
inline void passar(VistaCaptura* v, const QPointF& p)
{
    rato(v, QEvent::MouseMove, p, Qt::NoButton);
}

inline void duploClique(VistaCaptura* v, const QPointF& p)
{
    rato(v, QEvent::MouseButtonPress, p, Qt::LeftButton);
    rato(v, QEvent::MouseButtonRelease, p, Qt::NoButton);
    rato(v, QEvent::MouseButtonDblClick, p, Qt::LeftButton);
    rato(v, QEvent::MouseButtonRelease, p, Qt::NoButton);
}

// One wheel notch per step (negative: down) at a view point.
inline void rodar(VistaCaptura* v, int passos, const QPointF& p)
{
    const QPointF local = v->paraWidget(p);
    QWheelEvent e(local, v->mapToGlobal(local), QPoint(), QPoint(0, 120 * passos), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(v, &e);
}

inline constexpr quint16 teclaZ = 6, teclaD = 2, teclaS = 1, teclaF = 3;
inline constexpr quint16 teclaEsc = 53, teclaBackspace = 51, teclaDelete = 117, teclaReturn = 36, teclaEnter = 76;
