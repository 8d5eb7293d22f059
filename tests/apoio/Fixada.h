#pragma once
// A pinned print made the way a user makes one: an area chosen in a capture over the synthetic screen
// picture, pinned with Ctrl+F. Its deliveries and its closing are recorded.
#include "nucleo/Ajustes.h"
#include "editor/Fixada.h"
#include "scenarios/Dirigir.h"
#include "scenarios/Testes.h"

#include <QGuiApplication>
#include <QScreen>
#include <memory>

struct Pedido {
    Acao acao;
    QImage imagem;
    std::optional<QString> legenda;
};

class Pinada {
public:
    explicit Pinada(const QRectF& area = QRectF(300, 200, 200, 140))
    {
        QScreen* tela = QGuiApplication::primaryScreen();
        const qreal s = tela->devicePixelRatio();
        const QImage foto = Testes::imagemDeTeste(int(tela->geometry().width() * s), int(tela->geometry().height() * s));
        controlador = std::make_unique<CapturaControlador>(QList<FotoTela>{FotoTela{tela, foto, s}}, aj,
                                                           [](Acao, std::optional<QImage>, std::optional<QString>) {});
        controlador->aoFixar = [this](VistaCaptura* v, QRectF a) {
            f = std::make_unique<Fixada>(
                v, a, [this](Acao acao, QImage i, std::optional<QString> l) { pedidos.append({acao, i, l}); },
                [this](Fixada*) { ++fechou; });
        };
        vista = controlador->vistas.value(0);
        const Dirigir d(vista);
        d.selecionar(area);
        d.enviar(*d.tecla(3, QStringLiteral("f"), true));
    }

    Ajustes aj;
    std::unique_ptr<CapturaControlador> controlador;
    QPointer<VistaCaptura> vista;
    std::unique_ptr<Fixada> f;
    QList<Pedido> pedidos;
    int fechou = 0;
};
