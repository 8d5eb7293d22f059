#pragma once
// The stand-in's state and its answers: identity and token, documents, objects, web site and
// the control port that tests use to seed, read and bend it.
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

using Cabecalhos = QList<QPair<QByteArray, QByteArray>>;

struct Pedido {
    QString metodo;
    QByteArray caminho;  // as sent, percent escapes kept
    QByteArray consulta; // after "?", as sent
    Cabecalhos cabecalhos;
    QByteArray corpo;
    std::optional<QByteArray> cabecalho(const QByteArray& nome) const;
};

struct Resposta {
    int status = 200;
    Cabecalhos cabecalhos;
    QByteArray corpo;
    bool fechar = false; // close the connection without answering
    QByteArray cru;      // when set: these bytes instead of an HTTP answer, then close
};

struct Opcoes {
    QString chave, projeto, balde;
};

class NuvemLocal {
public:
    explicit NuvemLocal(Opcoes o);
    enum class Servico { Identidade, Documentos, Objetos, Site, Controle };
    Resposta atender(Servico s, const Pedido& p);

private:
    struct Usuario {
        QString uid, refresh, email, nome;
        bool visitante = true;
        QString recusa; // one of the four refusal words, or empty
    };
    struct Token {
        QString uid;
        qint64 expiraMs = 0;
    };
    struct Documento {
        QString caminho; // "colecao/id"
        QJsonObject campos;
        QString criado, atualizado;
    };
    struct Objeto {
        QString nome, tipo, dono, criado;
        QByteArray bytes;
        QJsonObject metadados;
    };
    struct Falha {
        QString metodo;
        QByteArray prefixo;
        QString modo; // "status", "fechar", "lixo", "nao-utf8", "nao-json"
        int status = 500;
        int vezes = 1;
        int depois = 0; // matching requests let through before the first failure
        QByteArray corpo, tipo;
    };
    struct Manias {
        bool ativas = false;
        bool temExpira = false;
        QJsonValue expira; // absent when temExpira and this is null
        bool semRefresh = false, girar = false, semLocalId = false;
        QString idToken; // "sem-pontos", "base64-ruim", "nao-json"
    };
    struct Arquivo {
        int status = 200;
        QByteArray corpo, tipo;
    };

    Resposta identidade(const Pedido& p);
    Resposta documentos(const Pedido& p);
    Resposta objetos(const Pedido& p);
    Resposta site(const Pedido& p);
    Resposta controle(const Pedido& p);

    Resposta emitir(Usuario& u, bool cadastro);
    std::optional<QString> autorizado(const Pedido& p, const QByteArray& esquema);
    Usuario* usuarioPorUid(const QString& uid);
    Usuario* usuarioPorRefresh(const QString& refresh);
    Documento* documento(const QString& caminho);
    Objeto* objeto(const QString& nome);
    QJsonObject docJson(const Documento& d) const;
    QJsonObject objJson(const Objeto& o) const;
    Resposta commit(const QString& uid, const QJsonObject& corpo);
    Resposta consulta(const QString& uid, const QJsonObject& corpo);
    qint64 agoraUs() const; // the shifted clock, for the times written into documents
    void zerar();

    Opcoes op;
    QList<Usuario> usuarios;
    QHash<QString, Token> tokens;
    QList<Documento> docs; // insertion order: queries list matches in it
    QList<Objeto> objs;
    QList<Falha> falhas;
    Manias manias;
    QJsonArray registro;
    QHash<QString, Arquivo> arquivos;
    qint64 deslocamentoUs = 0;
    bool proximoVisitante = false;
    bool negarDocs = false, negarObjs = false, leituraPublica = true, regraDono = true;
};
