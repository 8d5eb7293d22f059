#pragma once
// The editor view of one screen (VistaCaptura): selection, tools, marks, labels, pieces, undo, its toolbar
// and, once pinned, its side of the pinned print. Its bodies live in one file per concern beside this one.
//
// View points are Qt logical pixels with a top-left origin. A view's `bounds()` is its rectangle, or its
// selection once pinned; `deWidget`/`paraWidget` convert between the two.
#include "nucleo/Ajustes.h"
#include "nucleo/Tela.h"
#include "nucleo/Ferramenta.h"
#include "editor/Borrar.h"
#include "editor/Captura.h"
#include "editor/Marca.h"
#include "scrambler/Embaralhar.h"

#include <QCursor>
#include <QFuture>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QTransform>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class Fixada;
class IconeBotao;
class QCheckBox;

// What the current mouse press is doing.
enum class Arraste {
    nada,             // no press in progress
    selecionando,     // a new selection is dragged out from `inicio`
    movendo,          // the whole selection moves; `ancora` = press point − selection origin
    redimensionando,  // the handle `alcaAtiva` is dragged; `selOriginal` = the selection at the press
    desenhando,       // the current tool draws
    movendoTexto,     // `textoSel` moves
    movendoRecorte,   // `recorteSel` moves
    esticandoRecorte, // `recorteSel` is stretched by the handle `recorteAlca`
    girandoRecorte,   // `recorteSel` is rotated by its knob
};

// A handle of the selection rectangle (compass points on the screen: `l` east, `o` west).
enum class Alca { nenhuma, no, n, ne, l, se, s, so, o };

// The editor's drawn cursors.
namespace Cruz {
const QCursor& cursor(); // crosshair: choosing an area
const QCursor& girar();  // rotate arrow: a piece's knob
} // namespace Cruz

// Draws a photo into `alvo` (view points): without interpolation unless `suave`; at 1:1 it copies pixels.
void desenharFoto(QPainter& p, const QImage& foto, const QRectF& alvo, bool suave);
// The dim the view lays over the photo outside the selection (over all of it while there is none).
QColor corDoEscurecer();
// The bold system font of `pontos` view points (a pixel size: it scales with the painter, never with dpi).
QFont fonteNegrito(int pontos);

// The editor of one screen: selection, tools, marks, labels, pieces, undo. Everything runs on the GUI thread.
class VistaCaptura : public QWidget {
    Q_OBJECT
public:
    // A view of `quadro` (its geometry in the parent) over `foto`, sharing the application's settings,
    // which must outlive it. No selection, the tool `mover`; the toolbar exists and is hidden.
    VistaCaptura(const QRect& quadro, const FotoTela& foto, Ajustes& ajustes, QWidget* pai = nullptr);

    // ---- session ----
    // Drops the selection state (text box, drag, live mark, piece, toolbar, tool back to `mover`);
    // marks, labels and undo entries stay.
    void recomecar();
    // The selection rendered with photo, marks and labels at the screen's pixel scale; nothing unless
    // editing a selection with an area.
    std::optional<QImage> resultado() const;
    // The caption to deliver: nothing unless the caption checkbox is on, else its trimmed text.
    std::optional<QString> legenda() const;
    // The one entry through which toolbar, menus, caption field and keys finish the capture.
    void terminar(Acao acao);
    // The whole screen becomes the selection.
    void telaInteira();
    // Turns the view into the pinned view hosted by `f`: only the selected part of the photo is kept, the
    // toolbar is rebuilt for a pinned print, and the strip and caption field move into f's toolbar window.
    QPair<QWidget*, QWidget*> virarFixada(Fixada* f);
    // Makes `f` the current tool; with `abrirOpcoes`, choosing the current tool again opens its options.
    void escolher(Ferramenta f, bool abrirOpcoes);

    // ---- rendering ----
    // A new opaque image of the region `r` (view points) at round(w × s) × round(h × s) pixels
    // (s = the photo's scale), in the photo's colour space: photo and marks (not the live one), and the
    // labels when `comTextos`. Nothing when the region has no pixels or the image cannot be made.
    std::optional<QImage> contexto(const QRectF& r, bool comTextos) const;
    // Draws one mark; the painter's state is left as it was.
    void desenhar(const MarcaItem& item, QPainter& p) const;
    // A label's text box: at `pos`, the measured size of its text rounded up.
    QRectF caixaDoTexto(const TextoObj& t) const;
    // The box grown by the text margin max(tam / 3, 4) + 2: a label's hit area.
    QRectF margemDoTexto(const TextoObj& t) const;
    // Draws one label.
    void pintarTexto(const TextoObj& t, QPainter& p) const;
    // The selection's handles with their 9 × 9 squares, corners first.
    QList<QPair<Alca, QRectF>> alcas() const;
    // The size label over the selection: its text and the rectangle it fills.
    QPair<QString, QRectF> rotuloDeTamanho(const QRectF& s) const;

    // ---- geometry ----
    // The view's rectangle; the selection in a pinned view.
    QRectF bounds() const;
    // Widget coordinates ↔ view points (the identity unless pinned).
    QTransform mapa() const;
    QPointF deWidget(const QPointF& p) const;
    QPointF paraWidget(const QPointF& p) const;
    QRectF paraWidget(const QRectF& r) const;
    // An event position (widget coordinates) as a view point: rounded, clamped into the bounds; the last
    // pixel row and column give the far edges.
    QPointF ponto(const QPointF& posicao) const;
    // The selection handle under p while editing; `nenhuma` otherwise.
    Alca alcaEm(const QPointF& p) const;
    // A press at p would move the selection.
    bool podeMover(const QPointF& p) const;
    // The topmost label whose margin box holds p.
    std::shared_ptr<TextoObj> textoEm(const QPointF& p) const;
    // The topmost piece of the marks, not deleted, that holds p.
    std::shared_ptr<RecorteObj> recorteEm(const QPointF& p) const;

    // ---- marks ----
    // Rebuild the live mark of the pen or highlighter from `pontos`.
    void atualizarTraco();
    // Rebuild the live mark of a line, arrow or rectangle from a to b.
    void atualizarForma(const QPointF& a, const QPointF& b);
    // Commits a finished mark with its undo entry.
    void adicionar(const MarcaItem& m);
    // The stroke width the tool draws with: its setting within the wheel's range, 4 without one.
    qreal espessura(Ferramenta f) const;

    // ---- undo, wheel, hints ----
    // Pushes an undo entry (at most 60 are kept, the oldest dropped). An entry holds the view weakly.
    void empilhar(std::function<void()> entrada);
    // Undo: closes an open text box, else drops an uncut piece selection, else runs the newest entry.
    void desfazerUltimo();
    // True when a change of `objeto` starts a new burst (changes less than 0.8 s apart form one).
    bool novaRajada(const std::shared_ptr<void>& objeto);
    // The wheel's sizing of n steps: the selected piece, the selected label, the text size or the tool's
    // width; a hint is shown near q.
    void mudarTamanho(qint64 n, const QPointF& q);
    // Shows (or replaces) the hint bubble near q for 0.9 s; `bola` is the dot's diameter (0: no dot).
    void mostrarDica(const QString& texto, qreal bola, const QPointF& q);
    void desenharDica(QPainter& p) const;
    // Where the hint bubble is drawn (nothing when none): beside the pointer, inside the view and off the
    // toolbar and the caption field, which would cover it.
    std::optional<QRectF> lugarDaDica() const;
    // What the burst and hint timers do when they fire; tests call them instead of waiting.
    void fimDaRajada();
    void fimDaDica();
    // Ranges of the wheel: text sizes 8-120, widths 1-40 (highlighter 4-80).
    static qint64 tamanhoPermitido(qint64 tam);

    // ---- blur ----
    // The blur mark being dragged (blocks or runes): its rectangle; nothing otherwise.
    std::optional<QRectF> previaBorrar() const;

    // ---- text boxes, pieces, toolbar, menus (their bodies come with that work) ----
    void abrirTexto(const QPointF& p, const std::shared_ptr<TextoObj>& t);
    void confirmarTexto();
    void fecharTexto();
    void remover(const std::shared_ptr<TextoObj>& t);
    void duplicarTexto(const std::shared_ptr<TextoObj>& t);
    void testeTexto(const QString& s);
    void sairDaEdicao();
    // The open box's font and frame, fitted to its text; its text and background colours.
    void ajustarCaixa();
    void pintarCaixa(const QColor& cor, const std::optional<QColor>& fundo);
    // Changes one label, redraws it and (unless `empilha` is false) pushes the entry that restores it.
    void mudarTexto(const std::shared_ptr<TextoObj>& t, const std::function<void(TextoObj&)>& mudanca,
                    bool empilha = true);
    // The colour action: the drawing colour, and the open box or the selected label. `continua`: a step
    // of a drag in the colour dialog; such steps on one label form one undo entry (bursts of 0.8 s).
    void escolherCor(const QColor& cor, bool continua = false);
    void fimDaRajadaCor(); // what the colour burst timer does when it fires; tests call it
    void duplicarRecorte(const std::shared_ptr<RecorteObj>& r);
    void apagarRecorte(const std::shared_ptr<RecorteObj>& r);
    void escalarRecorte(const std::shared_ptr<RecorteObj>& r, qint64 n);
    // Pointer shapes: a selection handle's resize arrow; a piece handle's, by its direction on screen.
    static QCursor cursorDa(Alca a);
    static QCursor cursorAlcaRecorte(const RecorteObj& r, const QPointF& direcao);
    // Scrambles (or unscrambles) the text of region r: read in the background, applied here as one mark.
    void embaralhar(const QRectF& r);
    // Self-test hook: reads and scrambles (or descrambles) region r at once; the pairs read and written.
    QList<QPair<QString, QString>> testeEmbaralhar(const QRectF& r, bool descriptografar);
    // What reads a region off the GUI thread: the scrambler's reader unless a test put its own.
    using Leitor = std::function<QFuture<std::optional<Embaralhar::Leitura>>(
        const QImage& imagem, const QRectF& r, bool descriptografar, const QString& senha)>;
    static Leitor leitor;
    // The region being read (outlined), readings not applied yet, and a finish waiting for them.
    const std::optional<QRectF>& lendoRet() const { return leituras.lendoRet; }
    int leiturasPendentes() const { return int(leituras.lendo.size()); }
    std::optional<Acao> fimAdiado() const { return leituras.fimAdiado; }
    // The quit cannot wait any longer: a held finish goes now, each region still being scrambled covered in
    // black (its text was meant to leave scrambled, never plain); those readings, when they end, are dropped.
    void concluirSemEsperar();
    // The scramble tool's direction, as the command menu sets it.
    bool modoDescriptografar() const { return descriptografar; }
    // A tool's toolbar button (the padlock is the scramble tool's), if the strip has one.
    IconeBotao* botaoDe(Ferramenta f) const { return botoes.value(f); }
    void mudarModo(bool d);
    void posicionarBarra();
    // Toolbar: the caption field under (or above) the strip; the caption checkbox's action; the filled
    // rectangle's colour with its button redrawn (a test hook).
    void posicionarLegenda();
    void mudouLegenda();
    void testeCorRetangulo(const QColor& c);
    // The colour button: commits the open text box and opens the palette under the button.
    void abrirPaleta();
    // The text tool's size and background choices (a box open: the box; a label selected: the label).
    void escolherTamanhoTexto(qint64 n);
    void escolherFundoTexto(const std::optional<QColor>& f);
    // The scramble password panel over the padlock button, and the padlock's icon and tooltip.
    void abrirSenha();
    void atualizarCadeado();
    // Test setup, for states no user action reaches quickly; only the tests call it. The selection `s` as
    // given (fractions of a point included), committed or not; the toolbar is left as it is.
    void testeSelecao(const QRectF& s, bool editando);
    // Also test setup: a committed label or mark put in place as given, without an undo entry; the selected
    // label or piece (none: nullptr) as a click on it would leave it, set without the click's other effects.
    void testeColocarTexto(std::shared_ptr<TextoObj> t);
    void testeColocarMarca(const MarcaItem& m);
    void testeSelecionarTexto(std::shared_ptr<TextoObj> t);
    void testeSelecionarRecorte(std::shared_ptr<RecorteObj> r);
    // Choices of the options menus, in points.
    static const QList<qint64> espessuras;      // pen, line, arrow, rectangle
    static const QList<qint64> espessurasMarca; // highlighter
    static const QList<qint64> tamanhosFonte;   // text

    // ---- state ----
    // The document and the tool, read by the session, the pinned print, the toolbar's tests and the
    // scenarios; only the view changes them, except `controlador`, which the session sets when it builds
    // the view and clears when the view is pinned.
    FotoTela foto;                              // this screen's photo
    QRectF areaFoto;                            // where the photo lies in view points
    Ajustes& aj;                                // the application's settings, changed in place
    QPointer<CapturaControlador> controlador;   // the session; cleared when the view is pinned
    bool modoFixada = false;                    // the view lives in a pinned print
    QList<std::function<void()>> desfazer;      // undo stack, oldest first, at most 60
    QList<MarcaItem> marcas;                    // committed marks in drawing order
    QList<std::shared_ptr<TextoObj>> textos;    // committed labels in drawing order
    std::shared_ptr<TextoObj> textoSel;         // the selected label
    Ferramenta ferramenta = Ferramenta::mover;  // the current tool
    QColor corRet = Qt::white;                  // filled-rectangle colour, also a new piece's hole
    std::shared_ptr<RecorteObj> recorteSel;     // the selected piece
    QWidget* const barra;                       // the toolbar strip (hidden until a selection)
    QPointer<IconeBotao> botaoCor;              // the colour button
    QCheckBox* const cbLegenda;                 // the caption checkbox "Legenda"
    QLineEdit* const caixaLegenda;              // the caption field
    QCursor cursorAtual;                        // the cursor shown over the view

    struct Dica {
        QString texto;
        qreal bola = 0; // dot diameter, 0 for none
        QPointF ponto;  // the pointer position the bubble keeps away from
    };

    // The grouped state below is the view's own; these read it.
    const QRectF& sel() const { return selecao.sel; }
    bool editando() const { return selecao.editando; }
    Alca alcaAtiva() const { return selecao.alcaAtiva; }
    Arraste arraste() const { return selecao.arraste; }
    QLineEdit* caixaTexto() const { return caixa.caixaTexto; }
    qint64 caixaTam() const { return caixa.caixaTam; }
    const QColor& caixaCor() const { return caixa.caixaCor; }
    const std::optional<QColor>& caixaFundo() const { return caixa.caixaFundo; }
    const std::shared_ptr<TextoObj>& textoEditado() const { return caixa.textoEditado; }
    const QTimer& rajada() const { return rajadas.rajada; }
    const std::optional<Dica>& dicaTamanho() const { return rajadas.dicaTamanho; }
    const QTimer& relogioDica() const { return rajadas.relogioDica; }
    qreal rolagem() const { return rajadas.rolagem; }
    bool recorteEraNovo() const { return pedaco.recorteEraNovo; }
    const QPointF& recorteAlca() const { return pedaco.recorteAlca; }
    const QList<QPointF>& pontos() const { return traco.pontos; }
    const QRectF& borrarRet() const { return traco.borrarRet; }
    const std::optional<BlocosBorrar>& baseBorrar() const { return traco.baseBorrar; }
    quint64 sementeBorrar() const { return traco.sementeBorrar; }
    const std::optional<MarcaItem>& marcaAtual() const { return traco.marcaAtual; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* objeto, QEvent* e) override;

private:
    // The selection and the drag of the current press.
    struct Selecao {
        QRectF sel;                       // the selection; no width or height = none
        bool editando = false;            // a selection is committed and the tools act on it
        QPointF inicio;                   // press point of the current drag
        QPointF ancora;                   // press point − selection origin while moving it
        Alca alcaAtiva = Alca::nenhuma;   // selection handle being dragged
        QRectF selOriginal;               // the selection when a resize began
        Arraste arraste = Arraste::nada;  // kind of drag in progress
    };
    // The open text box, and a label's move.
    struct Caixa {
        QPointer<QLineEdit> caixaTexto;          // the open text box
        QPointF caixaPos;                        // top-left of the label written in the open box
        qint64 caixaTam = 20;                    // nominal text size of the open box
        QColor caixaCor = Qt::red;               // text colour of the open box
        std::optional<QColor> caixaFundo;        // background colour of the open box
        std::shared_ptr<TextoObj> textoEditado;  // the label being re-edited in the open box
        QPointF ancoraTexto;                     // press point − label position while moving it
        QPointF posAntesTexto;                   // the label's position before that move
    };
    // The running bursts of wheel and colour changes, and the hint bubble.
    struct Rajadas {
        QTimer rajada;                     // running while a burst of size changes lasts
        std::shared_ptr<void> rajadaDe;    // the object of the latest burst
        QTimer rajadaCor;                  // running while a burst of colour-dialog changes lasts
        std::shared_ptr<void> rajadaCorDe; // the label of that burst
        std::optional<Dica> dicaTamanho;   // the hint bubble on screen
        QTimer relogioDica;                // hides the hint
        qreal rolagem = 0;                 // unspent fraction of wheel steps
    };
    // The piece being dragged.
    struct Pedaco {
        std::optional<RecorteObj::Estado> recorteAntes; // the piece's state when the current drag began
        bool recorteEraNovo = false; // the piece was uncut when the current press began
        QPointF recorteAncora;       // press point − piece centre
        QPointF recorteAlca;         // unit offset of the piece handle being dragged
    };
    // Readings running in the background.
    struct Leituras {
        struct Lendo {
            quint64 id = 0;
            QRectF r, clip;
            bool descriptografar = false;
        };
        std::optional<QRectF> lendoRet;  // region whose text is being read
        QList<Lendo> lendo;              // readings started and not handled yet
        quint64 ultima = 0;              // the id of the latest reading started
        std::optional<Acao> fimAdiado;   // the finish asked for while readings were pending
        QPointF pontoDica;               // where the latest reading shows its hints
        QPointer<QObject> espera;        // swallows input while the finish waits
    };
    // The stroke or rectangle being drawn.
    struct Traco {
        QList<QPointF> pontos;                  // points of the pen or highlighter stroke
        QRectF borrarRet;                       // rectangle dragged by the blur, scramble and scissors
        std::optional<BlocosBorrar> baseBorrar; // block averages taken at the press of a blur drag
        quint64 sementeBorrar = 0;              // seed of the rune blur being dragged
        QPointF ultimoQ;                        // last point of a line, arrow or rectangle drag
        std::optional<MarcaItem> marcaAtual;    // the live mark of the current drag
    };

    Selecao selecao;
    Caixa caixa;
    Rajadas rajadas;
    Pedaco pedaco;
    Leituras leituras;
    Traco traco;
    QPointer<Fixada> dona;                // the pinned print hosting the view
    bool descriptografar = false;         // the scramble tool unscrambles
    QMap<Ferramenta, IconeBotao*> botoes; // the tool buttons

    // Pieces: which of the selected piece's handles is under p (giro: the knob), and their operations.
    struct AlcaRecorte {
        bool giro = false;
        QPointF direcao;
    };

    void pressionar(QMouseEvent& e, int cliques);
    void arrastar(QMouseEvent& e);
    void soltar(QMouseEvent& e);
    bool comando(int tecla);
    void redesenhar(const QRectF& r, qreal margem = 60);
    void redesenharTudo() { update(); }
    void esconderBarra();
    void mudarCursor(const QCursor& c);
    void soltarRecorte();
    void soltarTexto();
    // What the selection's drawing reaches: the rectangle grown by 60 and its size label.
    QRectF alcanceDaSelecao(const QRectF& s) const;
    void desenharTraco(const Marcas::Traco& m, QPainter& p) const;
    void desenharLinha(const Marcas::Linha& m, QPainter& p) const;
    void desenharRecorte(const MarcaItem& item, const RecorteObj& r, QPainter& p) const;

    std::optional<BlocosBorrar> blocos(const QRectF& r) const;
    std::optional<MarcaItem> borrao(const QRectF& r) const;

    std::optional<AlcaRecorte> alcaRecorteEm(const QPointF& p) const;
    void cortar(const std::shared_ptr<RecorteObj>& r);
    void esticar(const std::shared_ptr<RecorteObj>& r, const RecorteObj::Estado& antes, const QPointF& q, bool livre);
    void girar(const std::shared_ptr<RecorteObj>& r, const QPointF& q, bool passos);
    void registrarRecorte(const std::shared_ptr<RecorteObj>& r, const RecorteObj::Estado& antes, bool eraNovo);
    void desenharAlcasRecorte(const RecorteObj& r, QPainter& p) const;
    void desenharEmbaralho(const Marcas::Embaralho& m, QPainter& p) const;
    // Scrambling: applies one finished reading; holds a finish back while readings are pending (true when
    // it did); runs the held finish once none is left.
    void aplicarLeitura(quint64 id, const std::optional<Embaralhar::Leitura>& leitura, const QRectF& r, bool d,
                        const QString& s, const QRectF& clip, const QPointF& ponto);
    bool adiarFim(Acao acao);
    void concluirAdiado();
    void esperar(bool sim);
    void montarBarra();
    void montarLegenda();
    void realcarBotoes();
    void menuDeContexto(const QPointF& global);
    bool temOpcoesProprias(Ferramenta f) const;
    void opcoes(Ferramenta f);
    void menuDeComandos(QWidget* botao, bool estiloBorrar, bool embaralhar);
    QCursor cursorPara(const QPointF& p) const;
    void moverPonteiro(const QPointF& posicao);
    void mostrarBarraDaFixada();
    void prepararTextos();
    void limitarLegenda();
    void empilharTiraTexto(const std::shared_ptr<TextoObj>& t);
    bool novaRajadaCor(const std::shared_ptr<void>& objeto);
    void ativarFixada();
    void arrastarJanelaFixada(QMouseEvent& e);
    void escalarFixada(qreal fator);
    void pedirAFixada(Acao acao);
    void sairDaFixada();

    friend class TstBarra; // the toolbar's and menus' tests reach the menus behind the buttons
};
