#pragma once
// The user's settings: defaults overlaid with config.txt, written back only by salvar().
#include "nucleo/Tecla.h"
#include "nucleo/Ferramenta.h"
#include "nucleo/Guarda.h"

#include <QColor>
#include <QMap>
#include <QString>
#include <optional>

class Ajustes {
public:
    Ajustes(); // every default; creates the prints folder
    static Ajustes ler();
    // Nothing when the file now holds every field; else why it was left as it was.
    Guarda::Gravacao salvar() const;
    void restaurarDesenho();
    static QMap<Ferramenta, qint64> padraoEspessuras();
    // Every entry salvar() writes, in the file's text forms.
    QMap<QString, QString> entradas() const;

    std::optional<Tecla> atalho1 = Tecla{7, 4608};
    std::optional<Tecla> atalho2 = Tecla{105, 0};
    bool avisos = true;
    bool abrirLink = false;
    bool salvarCopia = true;
    bool atualizar = true;
    bool legenda = false;
    qint64 tamFonte = 20;
    QColor cor;
    std::optional<QColor> fundoTexto;
    EstiloBorrar borrar = EstiloBorrar::blocos;
    QMap<Ferramenta, qint64> espessuras;
    QString pasta;
};
