/*
 * Hands out by reference the one static string holding the password, so a caller's assignment is
 * seen by later calls.
 */
#include "scrambler/Embaralhar.h"

QString& Embaralhar::senha()
{
    static QString valor;
    return valor;
}
