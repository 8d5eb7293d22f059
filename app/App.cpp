#include "app/App.h"

App::App() : ajustes(Ajustes::ler()) {}
