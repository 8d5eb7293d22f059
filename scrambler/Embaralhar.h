#pragma once
// The reversible text scrambler: substitution tables and the password key, colour sampling, judging and
// repairing what was read, building the replacement segments and painting them.
// Text is handled as user-perceived characters (grapheme clusters) compared in normalisation form C.
// Geometry is in editor view points, top-left origin.
#include <QByteArray>
#include <QColor>
#include <QFuture>
#include <QFont>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QImage;
class QPainter;

namespace Embaralhar {
// The scramble password of this run: empty at start, kept in memory only, never stored.
// Empty means the fixed letter table; anything else keys the scrambling.
QString& senha();

// ---- substitution

// The characters of a text, one grapheme cluster each.
QStringList caracteres(const QString& texto);

// The fixed pairs (letters, digits, accented letters). Part of every scrambled image's format: never change.
const QStringList& pares();
// The fixed substitution built from the pairs: an involution without fixed points, keys in NFC.
const QHash<QString, QString>& tabela();
// Every character that is a key of `tabela` swapped; everything else kept.
QString trocar(const QString& texto);

// A password-derived key: each position in a run of letters or digits has its own permutation.
// Not thread-safe: its table cache has no lock.
class Chave {
public:
    // No key for an empty password or a failed derivation.
    static std::shared_ptr<Chave> criar(const QString& senha);
    // PBKDF2 with HMAC-SHA256, 32 bytes; empty on failure.
    static QByteArray derivar(const QByteArray& senha, const QByteArray& sal, int iteracoes);

    // Scrambles (volta false) or unscrambles (volta true); the result is in NFC.
    QString aplicar(const QString& texto, bool volta);

    // The keystream of one table: HMAC-SHA256 blocks of rotulo:n, read as big-endian 32-bit values.
    class Fluxo {
    public:
        Fluxo(QByteArray chave, QString rotulo);
        quint32 proximo();

    private:
        const QByteArray chave;
        const QString rotulo;
        qint64 n = 0;
        QByteArray buf;
        int i = 0;
    };
    struct Tabelas {
        QHash<QString, QString> ida, volta;
    };

    static const QByteArray& sal();
    static const QStringList& minusculas();
    static const QStringList& numeros();
    static const QStringList& acentosBons();
    static const QStringList& acentosRuins();

    // A keyed shuffle, retried (the stream going on) while a character sits where `proibido` has it.
    static QStringList sortear(const QStringList& lista, Fluxo& fluxo, const QStringList& proibido);
    // The pair of tables of a class ("letras", "numeros", "acentos") at a position, cached.
    const Tabelas& tabela(const QString& classe, int pos);
    const QByteArray& segredo() const { return segredo_; }

private:
    explicit Chave(QByteArray segredo) : segredo_(std::move(segredo)) {}
    QString trocar(const QString& c, int pos, bool volta);

    const QByteArray segredo_;
    QHash<QString, Tabelas> tabelas;
};

// ---- colours

// An RGBX copy of the region's pixels, for sampling colours.
struct Pixels {
    int w = 0, h = 0;
    QByteArray dados; // R, G, B, X per pixel, rows top to bottom

    // Nothing for an image without pixels.
    static std::optional<Pixels> de(const QImage& img);

    struct Cores {
        QColor fundo, tinta;
    };
    // Background and ink of a rectangle given in fractions (0 to 1) of the region.
    Cores cores(const QRectF& rel, int miolo) const;
};

// ---- reading (the recogniser-independent half)

struct Palavra {
    int de = 0, ate = 0;          // character positions, ate exclusive
    std::optional<QRectF> caixa;  // view points
    int grupo = 0;                // index of the space-separated word holding it
};
struct LinhaLida {
    QString texto;
    QRectF caixa;
    QList<Palavra> palavras; // only when descrambling
};
struct Leitura {
    QRectF r;
    bool descriptografar = false;
    std::shared_ptr<Chave> chave;
    QList<LinhaLida> linhas;
    Pixels px;
};

// Look-alike characters the recogniser puts in place of Latin and Portuguese ones.
const QHash<QString, QString>& parecidas();
// The fixed table sends capital I to a capital rare in Portuguese.
bool iRaro();
// Capitals drawn like their lower-case forms, only bigger.
const QString& mesmaForma();
// A line read is kept when its box is at least 4 points high and 2 wide and it holds a character of the
// fixed table (the keyed tables cover the same ones).
bool linhaServe(const QString& texto, const QRectF& caixa);
// Undoes the recogniser's usual confusions; keeps the number of characters.
QString corrigirLeitura(const QString& texto, bool comSenha);
// The pixels per point the recogniser reads a picture of `nativo` pixels per point at.
double pxPorPtLido(double nativo, bool descriptografar);
// The picture as the recogniser gets it: one smooth resample to that size; when descrambling, grey, dark
// pictures inverted, the 1st percentile stretched to black and the median to white.
QImage prepararLeitura(const QImage& imagem, double nativo, bool descriptografar);
// Reads the lines of text of region `r` (view points, top-left origin) from `imagem`, which holds exactly the
// region's pixels. Nothing when the image has no pixels or the recogniser fails; no lines is a normal answer.
// Runs on the scrambler's thread, where the recogniser's engines live, and waits for it.
std::optional<Leitura> ler(const QImage& imagem, const QRectF& r, bool descriptografar, const QString& senha);
// The same reading, handed back as a future instead of waited for.
QFuture<std::optional<Leitura>> lerDepois(const QImage& imagem, const QRectF& r, bool descriptografar,
                                          const QString& senha);
// Stops the reading thread for good; the quit calls it before the process exits, so that no thread of ours is
// inside the recogniser while its library tears down. The reading under way stops at its next word (an engine
// being made is waited for), the queued ones and any asked for later answer nothing, the engines go. Nothing
// to do when no reading ever started.
void encerrarLeituras();
// The runs of a line and their word groups. `caixas` has one optional box per character of `texto`
// (view points); a run's box is the union of its characters' boxes, dropped when it strays from the line.
QList<Palavra> palavrasDe(const QString& texto, const QRectF& linha, const QList<std::optional<QRectF>>& caixas);

// ---- judging what was read

using Destrocar = std::function<QString(const QString&)>;
// Answers whether a word is spelled right in a language ("pt_BR" or "en_US").
using Dicionario = std::function<bool(const QString& palavra, const QString& idioma)>;

// The spell check: pt_BR, and en_US unless soPortugues. GUI thread only.
bool existe(const QString& palavra, bool soPortugues);
// Puts another dictionary in place of Hunspell; an empty one brings Hunspell back.
void usarDicionario(Dicionario d);
// The letters and numbers tests of runs: on the first code point of a character.
bool letra(const QString& c);
bool numero(const QString& c);
double proporcaoVogais(const QString& palavra);
int voto(const QString& w, const Destrocar& destrocar, bool comSenha);

struct Trecho {
    QString texto;
    int grupo = 0;
    std::optional<QRectF> caixa;
};
QList<QList<bool>> decidir(const QList<QList<Trecho>>& linhas, const Destrocar& destrocar, bool comSenha);
std::optional<QString> consertar(const QString& w, const Destrocar& destrocar, bool comSenha);
const QHash<QString, QString>& alternativas();
const QHash<QString, QString>& parecidasDeDesenho();

// ---- segments and painting

// One painted replacement segment.
struct Linha {
    QRectF caixa, fundo;
    QColor corEsquerda, corDireita, tinta;
    QString lido, texto;
    int numero = 0;
    QString linhaFinal;
};
QList<Linha> montar(const Leitura& leitura);

// The font replacement text is painted in (DejaVu Sans, the desktop's when it is missing), at pixel size 100.
QFont fonte();
// Where one segment's text goes: font pixel size, start x, baseline y and horizontal scale.
struct Posicao {
    double tam = 0, x = 0, base = 0, sx = 1;
};
// Nothing when the text measures no width.
std::optional<Posicao> posicionar(const Linha& l, bool mono);
// Paints the segments inside region `r`; `mono`: the segments came from scrambling.
void desenhar(QPainter& p, const QRectF& r, const QList<Linha>& linhas, bool mono);
} // namespace Embaralhar
