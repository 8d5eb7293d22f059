#pragma once
// Shared helpers of the shell's tests: answering modal alerts and reading the toast.
#include "app/BoasVindas.h"
#include "kit/Aviso.h"
#include "tests/apoio/Aviso.h"
#include "kit/UI.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <functional>

struct AlertaVisto {
    QString titulo, detalhe;
    int vezes = 0;
};

// Answers every alert that opens while it lives with the given button, remembering the last one.
class RespondeAlertas : public QObject {
public:
    explicit RespondeAlertas(int botao = 0) : botao(botao)
    {
        relogio.setInterval(10);
        connect(&relogio, &QTimer::timeout, this, [this] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            auto* t = d->findChild<UI::Rotulo*>(QStringLiteral("titulo"));
            auto* x = d->findChild<UI::Rotulo*>(QStringLiteral("detalhe"));
            visto.titulo = t ? t->texto() : QString();
            visto.detalhe = x ? x->texto() : QString();
            ++visto.vezes;
            if (aoVer)
                aoVer();
            d->done(this->botao);
        });
        relogio.start();
    }
    AlertaVisto visto;
    std::function<void()> aoVer; // runs while the alert is open

private:
    int botao;
    QTimer relogio;
};

// Closes the first-run chooser whenever it opens while this lives, as a user who skips it.
class FechaEscolha : public QObject {
public:
    FechaEscolha()
    {
        relogio.setInterval(10);
        connect(&relogio, &QTimer::timeout, this, [this] {
            if (BoasVindas* b = BoasVindas::atual()) {
                ++vezes;
                b->janela()->close();
            }
        });
        relogio.start();
    }
    int vezes = 0;

private:
    QTimer relogio;
};

