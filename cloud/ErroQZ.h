#pragma once
// The cloud client's error: a code the callers branch on and the final message for the user.
#include <QString>
#include <exception>

struct ErroQZ : std::exception {
    ErroQZ(QString codigo, QString mensagem)
        : codigo(std::move(codigo)), mensagem(std::move(mensagem)), utf8(this->mensagem.toUtf8()) {}
    const char* what() const noexcept override { return utf8.constData(); }

    QString codigo; // "rede", "sessao", "negado", "limite-dia", "grande-demais", "tela"
    QString mensagem;

private:
    QByteArray utf8;
};
