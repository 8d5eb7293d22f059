#pragma once
// The application delegate: one per process in normal mode.
#include "app/Ajustes.h"

#include <QObject>

class App : public QObject {
    Q_OBJECT
public:
    App();

    Ajustes ajustes;
};
