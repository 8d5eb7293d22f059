#pragma once
// Shared by the benchmarks: medians and the raw X grab every capture is compared with.
#include <QGuiApplication>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QRect>
#include <algorithm>
#include <cstdlib>
#include <xcb/xcb.h>

#include "scenarios/Testes.h"

inline double mediana(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// The same requests a capture makes, on a fresh connection, with nothing around them.
inline void grabCru(const QList<QRect>& areas)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* raiz = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    QList<xcb_get_image_cookie_t> pedidos;
    for (const QRect& a : areas)
        pedidos.append(xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, raiz->root, qint16(a.x()), qint16(a.y()),
                                     quint16(a.width()), quint16(a.height()), ~0u));
    for (auto p : pedidos)
        std::free(xcb_get_image_reply(c, p, nullptr));
    xcb_disconnect(c);
}

// Realistic content under the capture: the sample text picture on every screen.
inline QList<QLabel*> mostrarFundos()
{
    QList<QLabel*> fundos;
    for (QScreen* s : QGuiApplication::screens()) {
        auto* l = new QLabel;
        l->setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        l->setPixmap(QPixmap::fromImage(Testes::imagemDeTeste(s->geometry().width(), s->geometry().height())));
        l->setGeometry(s->geometry());
        l->show();
        fundos.append(l);
    }
    QTest::qWait(500);
    return fundos;
}
