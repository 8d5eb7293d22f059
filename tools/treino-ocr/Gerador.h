#pragma once
// Training lines for the recogniser the descrambler reads with: texts, and pictures of them drawn the way the
// scrambler paints and the reader later sees them.
#include <QColor>
#include <QImage>
#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace Embaralhar {
class Chave;
}

namespace TreinoOcr {

// Texts the training must never hold: each line whole, and every piece of 20 characters of it.
class Proibidos {
public:
    static constexpr int pedaco = 20;
    void adicionar(const QString& linha);
    bool contem(const QString& texto) const;
    bool vazio() const { return linhas.isEmpty(); }

private:
    QStringList linhas;
    QSet<QString> pedacos;
};

// Every character a training line may hold, space aside: the recogniser's whole alphabet.
const QString& alfabeto();

// Random texts: Portuguese-looking lines from a word list, and lines of random letters.
class Textos {
public:
    Textos(QStringList palavras, QRandomGenerator& rng) : palavras(std::move(palavras)), rng(rng) {}
    // The words of a Hunspell .dic file, affix flags stripped, those with characters outside the alphabet left
    // out; empty when it cannot be read.
    static QStringList lerDicionario(const QString& caminho);
    QString portugues(int minimo, int maximo);
    QString letras(int minimo, int maximo);
    QString senha();

private:
    QString palavra();
    QString numero();
    QString email();
    QString token();
    const QStringList palavras;
    QRandomGenerator& rng;
};

struct Estilo {
    double pt = 13;      // font size in points
    double escala = 2;   // pixels per point of the rendering
    double encolher = 1; // scale of the picture before it is read back; 1: kept
    double jpeg = 0;     // JPEG quality from 0 to 1; 0: none
    QColor tinta = Qt::black, fundo = Qt::white;
};
Estilo sortearEstilo(QRandomGenerator& rng);

struct Amostra {
    QImage imagem;
    QString texto; // what is drawn, without the spaces around it
    QRect linha;   // the line's box in the picture, as the recogniser cuts it
};

// Draws `claro` as a sample line in the desktop font. With `embaralhar`, reads it back as one line box and
// paints over it what the scrambler paints (the fixed table without a key); `texto` is then the painted line.
// Then shrinks and compresses as a messaging app would, and, with `adaptar`, prepares it as the reader does.
// The line box is jittered by up to half a pixel per edge, as the reader's boxes are.
std::optional<Amostra> desenhar(const QString& claro, bool embaralhar, const std::shared_ptr<Embaralhar::Chave>& chave,
                                const Estilo& e, bool adaptar, QRandomGenerator& rng);

// The recogniser cuts a line from its lowest descender to its highest ascender, whatever letters it holds:
// the ink's box grown to the band from `topo` to `base` (picture rows). The picture is cut to that box
// with a margin; `linha` is then the box inside the cut picture. The whole picture when it has no ink.
Amostra recortar(const QImage& cinza, int topo, int base);
// A box file with one line of text whose box is `caixa` (top-left pixels) in a picture `altura` high.
QString caixaWordStr(const QString& texto, const QRect& caixa, int altura);

} // namespace TreinoOcr
