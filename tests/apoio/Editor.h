#pragma once
// What the editor suites share: a capture over the synthetic screen picture, its completions, and
// pixel helpers. The suites run on the offscreen platform with one 1440×900 screen at ratio 2.
#include "nucleo/Ajustes.h"
#include "editor/Captura.h"
#include "editor/vista/Vista.h"
#include "nucleo/Paleta.h"
#include "scenarios/Dirigir.h"
#include "scenarios/Testes.h"

#include <QColorSpace>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>
#include <cmath>
#include <memory>

struct Fim {
    Acao acao;
    std::optional<QImage> imagem;
    std::optional<QString> legenda;
};

// The synthetic picture of a screen at its pixel size, made once per screen size.
inline const QImage& retratoDe(QScreen* tela)
{
    static QMap<QString, QImage> feitos;
    const QSize px = (QSizeF(tela->geometry().size()) * tela->devicePixelRatio()).toSize();
    const QString chave = QStringLiteral("%1x%2").arg(px.width()).arg(px.height());
    if (!feitos.contains(chave)) {
        QImage i = Testes::imagemDeTeste(px.width(), px.height());
        i.setColorSpace(QColorSpace::SRgb);
        feitos.insert(chave, i);
    }
    return feitos[chave];
}

// One capture over every screen, with its completions recorded.
class Editor {
public:
    explicit Editor(Ajustes ajustes = Ajustes()) : aj(std::move(ajustes))
    {
        QList<FotoTela> fotos;
        for (QScreen* t : QGuiApplication::screens())
            fotos.append(FotoTela{t, retratoDe(t), t->devicePixelRatio()});
        controlador = std::make_unique<CapturaControlador>(fotos, aj, [this](Acao a, std::optional<QImage> i,
                                                                             std::optional<QString> l) {
            fins.append(Fim{a, std::move(i), std::move(l)});
        });
        v = controlador->vistas.value(0);
        d = Dirigir(v, QStringLiteral(RETRATITO_EDITOR_SAIDA));
    }

    // A selection dragged out with the move tool, then tool f.
    void selecionar(const QRectF& r, Ferramenta f = Ferramenta::mover)
    {
        d.selecionar(r);
        v->escolher(f, false);
    }

    bool teclar(quint16 codigo, const QString& caracteres = {}, bool comando = false)
    {
        return d.enviar(*d.tecla(codigo, caracteres, comando));
    }

    Ajustes aj;
    QList<Fim> fins;
    std::unique_ptr<CapturaControlador> controlador;
    QPointer<VistaCaptura> v;
    Dirigir d{nullptr};
};

// Pixel of an image of the selection at a view point.
inline QColor pixelEm(const QImage& img, const QRectF& sel, const QPointF& p, qreal escala = 2)
{
    return QColor(img.pixel(int(std::floor((p.x() - sel.x()) * escala)), int(std::floor((p.y() - sel.y()) * escala))));
}

// Colours equal within a tolerance on each channel.
inline bool perto(const QColor& a, const QColor& b, int tolerancia = 2)
{
    return std::abs(a.red() - b.red()) <= tolerancia && std::abs(a.green() - b.green()) <= tolerancia
           && std::abs(a.blue() - b.blue()) <= tolerancia;
}

// `cor` at alpha a (0-255) over `fundo`.
inline QColor sobre(const QColor& cor, int a, const QColor& fundo)
{
    auto mistura = [&](int c, int f) { return int(std::lround((c * a + f * (255 - a)) / 255.0)); };
    return QColor(mistura(cor.red(), fundo.red()), mistura(cor.green(), fundo.green()), mistura(cor.blue(), fundo.blue()));
}

inline QImage fotoDaTela()
{
    return retratoDe(QGuiApplication::primaryScreen());
}
