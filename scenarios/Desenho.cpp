// The editor scenario: the real capture editor of the main screen over the synthetic picture, driven as a
// user would, stage after stage on one view: tools and labels, the scrambler with and without a password,
// cut-out pieces, Delete and duplicate, the wheel, both blurs, undo, and the end with Return.
// Nothing is reset between stages: every baseline is taken from what the earlier stages left.
#include "nucleo/Ajustes.h"
#include "nucleo/Paleta.h"
#include "nucleo/Tela.h"
#include "editor/Captura.h"
#include "editor/PainelSenha.h"
#include "editor/vista/Vista.h"
#include "scenarios/Dirigir.h"
#include "scenarios/Testes.h"
#include "scrambler/Embaralhar.h"

#include <QCoroTimer>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>

using namespace std::chrono_literals;

namespace Testes {
namespace {
// The test password is the scrambler quality suite's too; it moves to scenarios/Senhas.h beside that suite.
QString senhaEmbaralhar()
{
    return QStringLiteral("casa nova 42");
}
// Twelve characters like the right one, so only its letters differ.
const QString outraSenha = QStringLiteral("porta aberta");

// Line 11 of the synthetic picture at ratio 2: its text holds "exemplo".
const QRectF R(112, 538, 578, 36);
// The seven well-kept accented letters and their capitals: what every badly-kept one must turn into.
const QString acentosPreferidos = QStringLiteral("áâêóôúçÁÂÊÓÔÚÇ");
// Accented letters, digits, spaces and punctuation together exercise both halves of the swap
// check: what has to change and what has to stay.
const QString amostra1 = QStringLiteral("Ação 12: Olá, Retratito! zz");
const QString amostra2 = QStringLiteral("Ação 12: Olá, Retratito! Senha 4821, CPF 123.456.789-00, João à noite");

// What the capture's completion received.
struct Fim {
    Acao acao = Acao::cancelar;
    std::optional<QImage> imagem;
    std::optional<QString> legenda;
};

using Foto = std::optional<QByteArray>;
using Leitura = QList<QPair<QString, QString>>;

// A missing picture never matches anything: a broken snapshot must not pass for "unchanged" nor "changed".
bool iguais(const Foto& a, const Foto& b)
{
    return a && b && *a == *b;
}
bool diferentes(const Foto& a, const Foto& b)
{
    return a && b && *a != *b;
}

// The first code point's Unicode class decides, as for the scrambler's runs.
bool letraOuNumero(const QString& c)
{
    // Going through UCS-4 keeps a character outside the basic plane whole, where its first QChar
    // would be half a surrogate pair. An empty string counts as neither letter nor number.
    const QList<uint> u = c.toUcs4();
    return !u.isEmpty() && QChar::isLetterOrNumber(char32_t(u.first()));
}

// Composing first lets a letter followed by a combining accent match its single-character form. An
// empty list passes, so callers feed it text that is known to hold letters.
bool todosPreferidos(const QStringList& cs)
{
    for (const QString& c : cs)
        if (!acentosPreferidos.contains(c.normalized(QString::NormalizationForm_C)))
            return false;
    return true;
}

// In each pair `first` is the text that was read and `second` the text written in its place;
// `escritos` chooses the side.
QString juntar(const Leitura& l, bool escritos)
{
    QStringList partes;
    for (const auto& par : l)
        partes.append(escritos ? par.second : par.first);
    return partes.join(QStringLiteral(" | "));
}

// Looks at the first line alone, so a check that expects exactly one line tests the size as well.
std::optional<QString> lido(const Leitura& l)
{
    return l.isEmpty() ? std::nullopt : std::optional<QString>(l.first().first);
}
std::optional<QString> escrito(const Leitura& l)
{
    return l.isEmpty() ? std::nullopt : std::optional<QString>(l.first().second);
}

// Sizes, centres and rectangles are compared exactly (Qt's own == forgives small differences).
bool mesmo(const QPointF& a, const QPointF& b)
{
    return a.x() == b.x() && a.y() == b.y();
}
bool mesmo(const QSizeF& a, const QSizeF& b)
{
    return a.width() == b.width() && a.height() == b.height();
}
bool mesmo(const std::optional<QRectF>& a, const QRectF& b)
{
    return a && mesmo(a->topLeft(), b.topLeft()) && mesmo(a->size(), b.size());
}

// The point at offset (dx, dy) of a piece's own frame, turned with the piece.
QPointF pontoDoPedaco(const RecorteObj& r, qreal dx, qreal dy)
{
    // With y growing downwards a positive angle turns clockwise: at 90° the offset (10, 0) lands
    // at (0, 10), right below the centre.
    const qreal c = std::cos(r.ang), s = std::sin(r.ang);
    return {r.centro.x() + dx * c - dy * s, r.centro.y() + dx * s + dy * c};
}

// Holds what the stages share: the driven view, the tally of checks, and the snapshots that a
// later stage compares against. The stages must run in the order desenho() calls them, because
// their coordinates and baselines count on the marks already made.
class Roteiro {
public:
    explicit Roteiro(QString p) : pasta(std::move(p)) {}

    // Stage 0. Nothing when the run cannot start; then the status is 1.
    bool preparar();
    void ferramentasETextos();
    void unidadesDoEmbaralhar();
    void embaralharPeloGancho();
    QCoro::Task<> embaralharPeloMouse();
    void unidadesComSenha();
    void senhaNoEditor();
    void pedacos();
    void apagarEDuplicar();
    void rolagem();
    void borrar();
    int terminar();
    // The QPointer turns null by itself when the view is destroyed.
    bool vivo() const { return !vista.isNull(); }

private:
    Foto foto() const { return d.foto(); }
    void arrastar(const QList<QPointF>& pontos) const { d.arrastar(pontos); }
    void escolher(Ferramenta f) const { vista->escolher(f, false); }
    // The key numbers agree with the table in platform/TeclasX11.cpp: 6 is z, 2 is d, 53 Escape,
    // 51 BackSpace and 36 Return.
    void comando(quint16 codigo, const QString& letra) const { d.enviar(*d.tecla(codigo, letra, true)); }
    void desfazer() const { comando(6, QStringLiteral("z")); }
    void desfazerSe(bool marcou) const
    {
        if (marcou)
            desfazer();
    }
    void duplicar() const { comando(2, QStringLiteral("d")); }
    void tecla(quint16 codigo, const QString& caracteres) const { d.enviar(*d.tecla(codigo, caracteres, false)); }
    void esc() const { tecla(53, {}); }
    void apagar() const { tecla(51, {}); }
    void gravar(const QString& nome, QWidget* w = nullptr);
    void conferir(const QString& nome, bool passou) { c.conferir(nome, passou); }
    // The scramble tool's direction, with the padlock redrawn for it.
    void descriptografar(bool sim) const { vista->mudarModo(sim); }
    QString estado() const;
    std::shared_ptr<RecorteObj> escolhido() const { return vista->recorteSel; }
    bool semFim() const { return !fim->has_value(); }

    const QString pasta;
    Ajustes* aj = nullptr;
    QPointer<VistaCaptura> vista;
    // Tied to no view until preparar() replaces it, so no stage may run before that.
    Dirigir d{nullptr};
    Conferencia c;
    int semImagem = 0; // pictures not written
    // Shared with the completion callback, which keeps its own reference: the capture session
    // outlives this object and may still call back after it is gone.
    std::shared_ptr<std::optional<Fim>> fim = std::make_shared<std::optional<Fim>>();

    // baseEmbaralhar is the picture before any scrambling. The hook stage takes it, and the mouse
    // and password stages must both return to it after their undos.
    Foto baseEmbaralhar, imagemComSenha;
    Leitura primeira, terceira;
    // basePedaco is the picture before any piece is cut; imagemCortada is the one with a cut that
    // has to survive Escape.
    Foto basePedaco, imagemCortada;
};

bool Roteiro::preparar()
{
    QScreen* tela = QGuiApplication::primaryScreen();
    if (!tela) {
        linha(QStringLiteral("sem tela"));
        return false;
    }
    const qreal escala = tela->devicePixelRatio();
    // The photo is in device pixels while the screen's geometry is in points: 1440 by 900 at ratio
    // 2 needs an image of 2880 by 1800.
    const QImage imagem = imagemDeTeste(int(tela->geometry().width() * escala), int(tela->geometry().height() * escala));
    if (imagem.isNull())
        return false;
    // The views and the session live until the process ends.
    aj = new Ajustes();
    auto* controlador = new CapturaControlador({FotoTela{tela, imagem, escala}}, *aj,
                                               [f = fim](Acao a, std::optional<QImage> i, std::optional<QString> l) {
                                                   // The first outcome wins; a second call cannot
                                                   // overwrite what terminar() will judge.
                                                   if (!f->has_value())
                                                       *f = Fim{a, std::move(i), std::move(l)};
                                               });
    // value(0) gives null for an empty list, which the next test turns into a failed start.
    vista = controlador->vistas.value(0);
    if (!vista || !vista->window())
        return false;
    d = Dirigir(vista, pasta);
    QDir().mkpath(pasta);
    return true;
}

// A picture that could not be written fails the run, and says which and why.
void Roteiro::gravar(const QString& nome, QWidget* w)
{
    // A failed picture is counted instead of stopping the run, so the remaining checks still
    // report; terminar() turns the count into status 1.
    if (const std::optional<QString> erro = w ? d.gravar(nome, w) : d.gravar(nome)) {
        linha(QStringLiteral("FALHOU: ") + pasta + u'/' + nome + QStringLiteral(": ") + *erro);
        ++semImagem;
    }
}

// Makes no checks of its own: it selects the area and leaves one mark after another, which the
// later stages use as their starting picture and, for the first text, as something to pick up.
void Roteiro::ferramentasETextos()
{
    const auto& paleta = Menus::paleta();
    gravar(QStringLiteral("0-inicio.png"));
    // Selects from (100, 120) to (900, 620), 800 by 500 points. The fixed points where later drags
    // start lie inside this rectangle.
    arrastar({{100, 120}, {400, 300}, {900, 620}});
    linha(QStringLiteral("área ") + retangulo(vista->sel()) + QStringLiteral(" editando=") + booleano(vista->editando()));

    escolher(Ferramenta::caneta);
    arrastar({{150, 170}, {200, 150}, {260, 190}, {320, 160}, {380, 200}});
    escolher(Ferramenta::marcaTexto);
    arrastar({{125, 245}, {500, 245}});
    escolher(Ferramenta::linha);
    arrastar({{450, 150}, {600, 200}});
    escolher(Ferramenta::seta);
    arrastar({{620, 330}, {760, 200}});
    escolher(Ferramenta::retangulo);
    arrastar({{640, 140}, {860, 190}});

    aj->cor = paleta[6];
    escolher(Ferramenta::retanguloCheio);
    arrastar({{780, 500}, {880, 580}});
    vista->testeCorRetangulo(paleta[4]);
    arrastar({{700, 520}, {760, 600}});

    escolher(Ferramenta::borrar);
    arrastar({{130, 300}, {560, 390}});

    aj->cor = paleta[0];
    escolher(Ferramenta::texto);
    // A press places the text and the hook then supplies its content, so no typing has to be
    // simulated. The position matters later: apagarEDuplicar() clicks near it to select this text.
    d.pressionar({150, 430});
    vista->testeTexto(QStringLiteral("Texto com contorno"));
    aj->fundoTexto = paleta[12];
    aj->cor = paleta[3];
    d.pressionar({150, 500});
    vista->testeTexto(QStringLiteral("Texto com fundo"));
    d.pressionar({620, 560});
    gravar(QStringLiteral("1-marcado.png"));
    vista->testeTexto(QString());
    desfazer();
}

// Calls the scrambler's functions directly, without the editor, so a failure here points at the
// substitution rules and not at reading or drawing.
void Roteiro::unidadesDoEmbaralhar()
{
    using namespace Embaralhar;
    {
        const QString t = trocar(amostra1);
        const QStringList a = caracteres(amostra1), b = caracteres(t);
        // The sizes are compared first and the flag is also the loop's condition: with different
        // lengths the loop does not start, so `b` is not indexed past its end. Letters and numbers
        // must differ at their position, everything else must be equal.
        bool posicoes = a.size() == b.size();
        for (qsizetype i = 0; posicoes && i < a.size(); ++i)
            posicoes = letraOuNumero(a[i]) ? a[i] != b[i] : a[i] == b[i];
        conferir(QStringLiteral("Embaralhar: a troca é de mão dupla e nenhuma letra fica igual (") + amostra1
                     + QStringLiteral(" → ") + t + u')',
                 trocar(t) == amostra1 && posicoes);
    }
    // The fixed pairs a–s, b–r, c–g, d–p, e–t: every image scrambled without a password depends on them.
    const QString abcde = QStringLiteral("srgpt");
    conferir(QStringLiteral("Embaralhar: abcde vira ") + abcde, trocar(QStringLiteral("abcde")) == abcde);

    // Group by group: I between lower-case letters, l among capitals, 1 and O among digits, 0 and 1 among
    // lower-case letters, a Cyrillic a after a capital, an accent Portuguese does not use.
    const QString entrada = QStringLiteral("xIx AlTC 1O5 x0x a1b H\u0430 \u00e8");
    const QString esperado = QStringLiteral("xlx AITC 105 xox alb Ha \u00e9");
    conferir(QStringLiteral("Descriptografar: acerta l/I/1 e o/0 pelo que está em volta"),
             corrigirLeitura(entrada, false) == esperado);

    conferir(QStringLiteral("Embaralhar: ã, é e õ viram á, â, ê, ó, ô, ú ou ç (o JPEG não estraga)"),
             todosPreferidos(caracteres(trocar(QStringLiteral("ãéõÃÉÕ")))));
}

// The hook returns the lines directly, so this stage needs no wait, unlike the mouse stage that
// follows. Its second argument is the direction: false scrambles, true restores.
void Roteiro::embaralharPeloGancho()
{
    escolher(Ferramenta::embaralhar);
    baseEmbaralhar = foto();

    primeira = vista->testeEmbaralhar(R, false);
    linha(QStringLiteral("      lido:             ") + juntar(primeira, false));
    linha(QStringLiteral("      embaralhado:      ") + juntar(primeira, true));
    // Three things have to hold together: one line was read, it contains the expected word, and
    // both the text and the picture changed. A reading that draws nothing fails, and so does a
    // mark over the wrong line.
    conferir(QStringLiteral("Embaralhar: leu a linha e trocou as letras"),
             primeira.size() == 1 && primeira[0].first.contains(QStringLiteral("exemplo"))
                 && primeira[0].second != primeira[0].first && diferentes(foto(), baseEmbaralhar));
    gravar(QStringLiteral("11-embaralhado.png"));

    descriptografar(true);
    const Leitura segunda = vista->testeEmbaralhar(R, true);
    linha(QStringLiteral("      lido de novo:     ") + juntar(segunda, false));
    linha(QStringLiteral("      descriptografado: ") + juntar(segunda, true));
    // The restored text is compared with what the first reading gave, not with the text drawn in
    // the picture. A letter misread at the start therefore does not fail the round trip.
    conferir(QStringLiteral("Descriptografar: leu o embaralhado e voltou ao texto original"),
             segunda.size() == 1 && lido(primeira) && escrito(segunda) == lido(primeira));
    gravar(QStringLiteral("12-descriptografado.png"));
    // Only a reading that gave lines left a mark: undoing more would take earlier stages' marks and fail
    // checks that do not read at all.
    desfazerSe(!primeira.isEmpty());
    desfazerSe(!segunda.isEmpty());
    conferir(QStringLiteral("desfazer tira o embaralhado e o descriptografado"), iguais(foto(), baseEmbaralhar));
}

// The one stage that suspends. It repeats the scramble as a real drag, where the reading is
// asynchronous, and ends on the picture it started from.
QCoro::Task<> Roteiro::embaralharPeloMouse()
{
    descriptografar(false);
    // The drag goes from one corner of `R` to the opposite one: 112 + 578 = 690 and 538 + 36 =
    // 574, so the same line is covered as with the hook.
    d.pressionar({112, 538});
    d.mover({400, 560});
    d.mover({690, 574});
    gravar(QStringLiteral("13-escolhendo-embaralhar.png"));
    d.soltar({690, 574});

    // The reading runs on the scrambler's thread; its mark arrives through the event loop. A reading that
    // gave nothing is handled too: waiting longer would not bring a mark.
    int n = 0;
    // Stops when the picture changes, when no reading is pending, or after 50 waits of 100 ms,
    // about five seconds. The time printed below is the number of waits times 100, so 3 waits show
    // as 300 ms even if the mark came earlier.
    while (iguais(foto(), baseEmbaralhar) && vista->leiturasPendentes() > 0 && n < 50) {
        co_await QCoro::sleepFor(100ms);
        ++n;
    }
    const bool apareceu = diferentes(foto(), baseEmbaralhar);
    conferir(QStringLiteral("Embaralhar pelo mouse: aparece depois da leitura (%1 ms)").arg(n * 100), apareceu);
    desfazerSe(apareceu);
    conferir(QStringLiteral("desfazer tira o embaralhado feito pelo mouse"), iguais(foto(), baseEmbaralhar));
}

// The counterpart of unidadesDoEmbaralhar() for a key made from the password, again without the
// editor. The second argument of aplicar() is the direction: false scrambles, true restores.
void Roteiro::unidadesComSenha()
{
    using namespace Embaralhar;
    const std::shared_ptr<Chave> chave = Chave::criar(senhaEmbaralhar());
    // Without a key the checks below have nothing to run on, so one failure is recorded for them
    // all.
    if (!chave) {
        conferir(QStringLiteral("com senha: a chave sai da senha"), false);
        return;
    }
    {
        // Ten equal letters leave position as the only difference between them. Some results may
        // coincide, so five distinct ones are enough, but no position may give back the a itself.
        const QString e = chave->aplicar(QString(10, u'a'), false);
        const QStringList cs = caracteres(e);
        const QSet<QString> diferentesEntreSi(cs.begin(), cs.end());
        conferir(QStringLiteral("com senha: o mesmo \"a\" muda conforme a posição e nunca fica \"a\" (") + e + u')',
                 diferentesEntreSi.size() >= 5 && !cs.contains(QStringLiteral("a")));
    }
    {
        const QString e2 = chave->aplicar(amostra2, false);
        // Both sides are composed before comparing, since the same accented letter can be written
        // in two ways. The second condition rules out a key that merely falls back to the fixed
        // swap, which would also pass the round trip.
        conferir(QStringLiteral("com senha: embaralha e desembaralha de volta (") + e2 + u')',
                 chave->aplicar(e2, true) == amostra2.normalized(QString::NormalizationForm_C)
                     && e2 != trocar(amostra2).normalized(QString::NormalizationForm_C));
    }
    {
        const QString ruins = QStringLiteral("ãàéíõ");
        bool todas = true;
        // A growing prefix shifts the five letters through the key: with k = 0 the first stands at
        // position 0, with k = 7 at position 7, and the last covers positions 4 to 11. mid(k)
        // drops the scrambled prefix, which is not under test.
        for (int k = 0; k <= 7; ++k)
            todas = todas && todosPreferidos(caracteres(chave->aplicar(QString(k, u'x') + ruins, false)).mid(k));
        conferir(QStringLiteral("com senha: ã, à, é, í, õ viram á, â, ê, ó, ô, ú ou ç em qualquer posição"),
                 todas);
    }
    conferir(QStringLiteral("senha vazia = sem senha (troca fixa)"), !Chave::criar(QString()));
}

// Takes the password through the panel once and afterwards sets it directly. Embaralhar::senha()
// is shared state outside this object, so the stage has to empty it again before it ends.
void Roteiro::senhaNoEditor()
{
    vista->abrirSenha();
    conferir(QStringLiteral("clicar no cadeado abre o campo da senha"), !PainelSenha::aberto.isNull());
    // If the panel did not open, the check above has already failed; the test avoids a null access
    // and lets the next check fail too.
    if (PainelSenha::aberto) {
        gravar(QStringLiteral("15-campo-senha.png"), PainelSenha::aberto);
        PainelSenha::aberto->testeConfirmar(senhaEmbaralhar());
    }
    conferir(QStringLiteral("Enter no campo guarda a senha"),
             Embaralhar::senha() == senhaEmbaralhar() && PainelSenha::aberto.isNull());

    descriptografar(false);
    terceira = vista->testeEmbaralhar(R, false);
    linha(QStringLiteral("      com senha, embaralhado: ") + juntar(terceira, true));
    // The fixed swap of the very text that was read is the yardstick: a result equal to it would
    // mean that the password was not used.
    conferir(QStringLiteral("com senha: embaralha diferente da troca sem senha"),
             terceira.size() == 1 && terceira[0].second != Embaralhar::trocar(terceira[0].first)
                 && diferentes(foto(), baseEmbaralhar));
    gravar(QStringLiteral("14-embaralhado-com-senha.png"));
    // Baseline for the wrong password, which must leave exactly this picture.
    imagemComSenha = foto();

    Embaralhar::senha() = outraSenha;
    descriptografar(true);
    const Leitura quarta = vista->testeEmbaralhar(R, true);
    // An empty reading means no mark was made, so `quarta` gets no undo at the end of the stage,
    // where `terceira` and `quinta` each get one.
    conferir(QStringLiteral("senha errada: o Descriptografar não mexe em nada"),
             quarta.isEmpty() && iguais(foto(), imagemComSenha));

    Embaralhar::senha() = senhaEmbaralhar();
    const Leitura quinta = vista->testeEmbaralhar(R, true);
    linha(QStringLiteral("      com senha, descriptografado: ") + juntar(quinta, true));
    conferir(QStringLiteral("senha certa: volta ao texto original"),
             quinta.size() == 1 && lido(terceira) && escrito(quinta) == lido(terceira));
    desfazerSe(!terceira.isEmpty());
    desfazerSe(!quinta.isEmpty());
    conferir(QStringLiteral("desfazer tira os dois"), iguais(foto(), baseEmbaralhar));

    // Later stages, and anything else that scrambles in this process, start without a password and
    // in the scrambling direction again.
    Embaralhar::senha() = QString();
    descriptografar(false);
}

QString Roteiro::estado() const
{
    const std::shared_ptr<RecorteObj> r = vista->recorteSel;
    if (!r)
        return QStringLiteral("nenhum escolhido");
    // Rounds to a tenth of a degree: 0.5236 rad times 1800 / π is about 300, and divided by 10
    // shows 30.
    const double graus = std::round(r->ang * 1800 / std::numbers::pi) / 10;
    return QStringLiteral("centro=(") + numero(r->centro.x()) + u',' + numero(r->centro.y()) + QStringLiteral(") tam=")
           + QString::number(qint64(r->tam.width())) + u'x' + QString::number(qint64(r->tam.height()))
           + QStringLiteral(" giro=") + numero(graus) + QStringLiteral("° cortado=") + booleano(r->img.has_value())
           + QStringLiteral(" apagado=") + booleano(r->apagado);
}

// Follows a piece through its life: selected, cut, moved, stretched, turned, let go and picked up
// again. Selecting leaves `img` empty; the piece gets an image of its own when it is first
// dragged, which is what the checks on `img` tell apart.
void Roteiro::pedacos()
{
    escolher(Ferramenta::recortar);
    basePedaco = foto();
    // Selects 170 by 70 points centred on (525, 175); the sizes and positions expected below
    // follow from these numbers.
    arrastar({{440, 140}, {610, 210}});
    conferir(QStringLiteral("escolher o pedaço não muda a imagem"),
             escolhido() && !escolhido()->img && iguais(foto(), basePedaco));
    // Moves away and returns to the starting point in a single drag, so the piece is cut but lies
    // exactly over its own hole.
    arrastar({{520, 175}, {560, 240}, {520, 175}});
    conferir(QStringLiteral("pedaço cortado e devolvido ao lugar: imagem idêntica"),
             escolhido() && escolhido()->img && iguais(foto(), basePedaco));
    desfazer();
    conferir(QStringLiteral("desfazer o corte: sem recorte e imagem idêntica"), !escolhido() && iguais(foto(), basePedaco));

    arrastar({{440, 140}, {610, 210}});
    gravar(QStringLiteral("3-recorte-escolhido.png"));
    arrastar({{520, 175}, {560, 300}, {600, 440}});
    linha(QStringLiteral("movido:   ") + estado());
    // The drag from (520, 175) to (600, 440) moves by (80, 265), which takes the centre from (525,
    // 175) to (605, 440).
    conferir(QStringLiteral("mover leva o centro junto"), escolhido() && mesmo(escolhido()->centro, QPointF(605, 440)));

    if (const auto r = escolhido()) {
        const QPointF canto = pontoDoPedaco(*r, r->tam.width() / 2, r->tam.height() / 2);
        // Pulling the corner 85 to the right makes the width 170 + 85 = 255, a factor of 1.5, and
        // the height has to follow to 70 × 1.5 = 105. The 20 points downwards alone would give 90,
        // so a stretch that ignores the proportion is caught.
        arrastar({canto, canto + QPointF(85, 20)});
    }
    linha(QStringLiteral("esticado: ") + estado());
    conferir(QStringLiteral("canto estica mantendo a proporção (170x70 → 255x105)"),
             escolhido() && mesmo(escolhido()->tam, QSizeF(255, 105)));

    if (const auto r = escolhido()) {
        // The middle of the right side, found in the piece's own frame; 45 points outwards take
        // 255 to 300 and must leave the height alone.
        const QPointF lado = pontoDoPedaco(*r, r->tam.width() / 2, 0);
        arrastar({lado, lado + QPointF(45, 0)});
    }
    conferir(QStringLiteral("lado estica só a largura (→ 300x105)"), escolhido() && mesmo(escolhido()->tam, QSizeF(300, 105)));

    if (const auto r = escolhido()) {
        const QPointF k = r->pontoGiro();
        const qreal raio = r->centro.y() - k.y();
        // Sine and cosine of 30°. The handle starts straight above the centre at distance `raio`,
        // so the target is the same distance away, turned 30° clockwise: to the right by the sine
        // and up by the cosine.
        const qreal seno = 0.49999999999999994, cosseno = 0.8660254037844387;
        arrastar({k, {r->centro.x() + raio * seno, r->centro.y() - raio * cosseno}});
    }
    linha(QStringLiteral("girado:   ") + estado());
    // The expected angle is 30° in radians; the margin of 0.01 is a little over half a degree.
    conferir(QStringLiteral("girar pela bolinha (perto de 30°)"),
             escolhido() && std::abs(escolhido()->ang - 0.5235987755982988) < 0.01);

    gravar(QStringLiteral("4-recorte-mexido.png"));
    escolher(Ferramenta::caneta);
    conferir(QStringLiteral("trocar de ferramenta solta o recorte"), !escolhido());

    // The stroke is drawn over the piece and passes close to the next press, so that press must
    // reach the piece with a newer mark lying nearby.
    arrastar({{560, 420}, {600, 440}, {650, 430}});
    escolher(Ferramenta::mover);
    arrastar({{600, 450}, {480, 470}});
    linha(QStringLiteral("depois:   ") + estado());
    conferir(QStringLiteral("com Mover, clicar no pedaço pega ele de novo"), escolhido() && escolhido()->img);

    esc();
    // Escape has two possible effects here, and semFim() proves that the capture itself was not
    // ended.
    conferir(QStringLiteral("Esc solta o recorte e não cancela a print"), !escolhido() && semFim());

    escolher(Ferramenta::recortar);
    arrastar({{200, 560}, {260, 600}});
    // Moving the selected piece up by 40 points is what cuts it. Without this step there would be
    // no cut for Escape to preserve.
    arrastar({{230, 580}, {230, 540}});
    imagemCortada = foto();
    gravar(QStringLiteral("6-contorno-do-recorte.png"));
    esc();
    conferir(QStringLiteral("Esc na tesoura: volta para o Mover, solta o pedaço e mantém o corte"),
             vista->ferramenta == Ferramenta::mover && !escolhido() && semFim()
                 && diferentes(imagemCortada, basePedaco) && iguais(foto(), imagemCortada));

    escolher(Ferramenta::recortar);
    // This one is selected but not moved, so leaving the tool must give back exactly the picture
    // of the previous cut.
    arrastar({{300, 560}, {340, 600}});
    esc();
    conferir(QStringLiteral("Esc na tesoura com pedaço só escolhido: sai da tesoura sem mudar a imagem"),
             vista->ferramenta == Ferramenta::mover && !escolhido() && semFim() && iguais(foto(), imagemCortada));
}

// Deletes and duplicates, first with pieces and then with a text. Each action is undone and
// compared with the snapshot taken just before it, not with a baseline of an earlier stage.
void Roteiro::apagarEDuplicar()
{
    escolher(Ferramenta::recortar);
    arrastar({{640, 130}, {720, 200}});
    const Foto antesDeApagar = foto();
    apagar();
    conferir(QStringLiteral("Delete apaga o pedaço (a imagem muda)"), !escolhido() && diferentes(foto(), antesDeApagar));
    desfazer();
    conferir(QStringLiteral("desfazer o Delete devolve a imagem"), iguais(foto(), antesDeApagar));

    // Done a second time and kept: the stages that follow work on a picture with this piece
    // deleted.
    arrastar({{640, 130}, {720, 200}});
    apagar();
    gravar(QStringLiteral("5-recorte-apagado.png"));

    arrastar({{420, 560}, {480, 600}});
    const Foto antesDeDuplicar = foto();
    duplicar();
    // The copy must have an image of its own but no hole, which shows that the original stayed
    // whole although it was merely selected.
    conferir(QStringLiteral("Ctrl+D num pedaço só escolhido: copia sem cortar o original"),
             escolhido() && escolhido()->img && !escolhido()->buraco && diferentes(foto(), antesDeDuplicar));
    // Worked out before the second copy, which replaces the selection. If nothing is selected the
    // sum is meaningless, but the check fails anyway because it asks for a selected piece first.
    const QPointF esperado = (escolhido() ? escolhido()->centro : QPointF()) + QPointF(16, 16);
    duplicar();
    conferir(QStringLiteral("Ctrl+D de novo: cópia da cópia, mais 16 pontos para o lado"),
             escolhido() && mesmo(escolhido()->centro, esperado));
    gravar(QStringLiteral("7-duplicado.png"));
    // One undo for each copy; both must be gone before the comparison with the snapshot.
    desfazer();
    desfazer();
    conferir(QStringLiteral("desfazer as duas cópias devolve a imagem"), !escolhido() && iguais(foto(), antesDeDuplicar));

    escolher(Ferramenta::mover);
    // A single point makes this a click, and it falls on the text that the first stage placed at
    // (150, 430).
    arrastar({{200, 445}});
    const Foto antesDoTexto = foto();
    duplicar();
    conferir(QStringLiteral("Ctrl+D num texto escolhido: aparece a cópia"), diferentes(foto(), antesDoTexto));
    desfazer();
    conferir(QStringLiteral("desfazer a cópia do texto devolve a imagem"), iguais(foto(), antesDoTexto));
}

void Roteiro::rolagem()
{
    escolher(Ferramenta::linha);
    // A thickness not stored yet counts as 0. The check below also asks that the entry exists
    // afterwards, so a wheel turn that stores nothing fails.
    const qint64 antes = aj->espessuras.value(Ferramenta::linha, 0);
    vista->mudarTamanho(3, {500, 300});
    const auto depois = aj->espessuras.constFind(Ferramenta::linha);
    conferir(QStringLiteral("rolagem com a Linha escolhida engrossa o traço (+3)"),
             depois != aj->espessuras.constEnd() && *depois == antes + 3);
    gravar(QStringLiteral("8-rolagem.png"));
    // Turned back by the same three steps, not with an undo.
    vista->mudarTamanho(-3, {500, 300});

    escolher(Ferramenta::recortar);
    arrastar({{420, 560}, {480, 600}});
    const Foto antes2 = foto();
    // Two turns in a row, then one undo further down: they have to be grouped as a single step.
    // The point (0, 0) is outside the piece, so the selected piece must grow wherever the pointer
    // is. It starts 60 wide, from 420 to 480.
    vista->mudarTamanho(2, {0, 0});
    vista->mudarTamanho(1, {0, 0});
    conferir(QStringLiteral("rolagem com um pedaço escolhido aumenta o pedaço"),
             vista->recorteSel && vista->recorteSel->tam.width() > 60 && diferentes(foto(), antes2));
    desfazer();
    conferir(QStringLiteral("um desfazer volta todas as rolagens seguidas"),
             !vista->recorteSel && iguais(foto(), antes2));
}

// Runs press, move and release separately so the preview can be examined while the button is still
// down, first in the default style and then with runes.
void Roteiro::borrar()
{
    // Checks a newly made Ajustes as well as the one in use, because the first half of this stage
    // counts on the blocks style.
    conferir(QStringLiteral("Borrar: o padrão é quadradinhos (runas só pelo botão direito)"),
             Ajustes().borrar == EstiloBorrar::blocos && aj->borrar == EstiloBorrar::blocos);
    escolher(Ferramenta::borrar);
    const Foto antes = foto();
    d.pressionar({600, 420});
    d.mover({700, 480});
    // The preview must span exactly from the press to the pointer: (600, 420) to (700, 480) is 100
    // by 60. The next move to (760, 520) makes it 160 by 100.
    conferir(QStringLiteral("Borrar: já aparece borrado enquanto arrasta"),
             mesmo(vista->previaBorrar(), QRectF(600, 420, 100, 60)));
    gravar(QStringLiteral("9-borrando.png"));
    d.mover({760, 520});
    conferir(QStringLiteral("Borrar: o borrado acompanha o mouse"),
             mesmo(vista->previaBorrar(), QRectF(600, 420, 160, 100)));
    d.soltar({760, 520});
    // After the release the preview has to be gone, so the change in the picture comes from a
    // finished mark.
    conferir(QStringLiteral("Borrar: ao soltar, o borrão fica na imagem"),
             !vista->previaBorrar() && diferentes(foto(), antes));
    desfazer();
    conferir(QStringLiteral("desfazer tira o borrão"), iguais(foto(), antes));

    aj->borrar = EstiloBorrar::runas;
    d.pressionar({600, 420});
    d.mover({700, 480});
    conferir(QStringLiteral("Borrar com runas: também aparece enquanto arrasta"),
             mesmo(vista->previaBorrar(), QRectF(600, 420, 100, 60)));
    d.soltar({700, 480});
    conferir(QStringLiteral("Borrar com runas: fica na imagem"), diferentes(foto(), antes));
    gravar(QStringLiteral("10-runas.png"));
    desfazer();
    // The style lives in the shared settings and is no part of the undo above, so it is put back
    // by hand.
    aj->borrar = EstiloBorrar::blocos;
}

// Moves the area, writes the final image and ends the capture with Return. The status is 0 if
// every check passed, every picture was written and the capture ended by sending an image.
int Roteiro::terminar()
{
    c.fechar();
    escolher(Ferramenta::mover);
    arrastar({{350, 560}, {390, 590}});
    linha(QStringLiteral("área depois de mover ") + retangulo(vista->sel()));
    gravar(QStringLiteral("2-movido.png"));
    const QString resultado = pasta + QStringLiteral("/resultado.png");
    // Rendered while the capture is still open, because the Return below ends it.
    const std::optional<QImage> img = vista->resultado();
    const std::optional<QByteArray> png = img ? Imagem::dados(*img, Imagem::Tipo::png) : std::nullopt;
    // The first thing that failed supplies the reason, and the file is written if both the image
    // and its encoding exist. An empty `erro` therefore also guarantees that `img` and `png` can
    // be read in the branch that prints the sizes.
    const std::optional<QString> erro = !img ? QStringLiteral("a edição não deu imagem")
                                        : !png ? QStringLiteral("não deu para codificar a imagem")
                                               : gravarArquivo(resultado, *png);
    if (erro) {
        linha(QStringLiteral("FALHOU: ") + resultado + QStringLiteral(": ") + *erro);
        ++semImagem;
    } else {
        linha(QStringLiteral("resultado %1x%2 %3 bytes").arg(img->width()).arg(img->height()).arg(png->size()));
    }
    tecla(36, QStringLiteral("\r"));
    // Read right after the key without going back to the event loop, so the completion has to be
    // called while the key is being handled; one that comes later counts as not finished.
    if (!fim->has_value()) {
        linha(QStringLiteral("fim: não terminou"));
        return 1;
    }
    const Fim& f = **fim;
    linha(QStringLiteral("fim: ") + nomeAcao(f.acao) + QStringLiteral(" imagem=") + booleano(f.imagem.has_value())
          + QStringLiteral(" legenda=") + f.legenda.value_or(QStringLiteral("nil")));
    // Sending without a picture would deliver nothing: that is a failed run too.
    return c.falhas == 0 && semImagem == 0 && f.acao == Acao::enviar && f.imagem ? 0 : 1;
}
} // namespace

// Runs the stages in their fixed order. The object lives in the coroutine's frame, so it and the
// folder name, taken by value, survive the wait in the mouse stage. A failed check does not stop
// the run; the ways to end early are a start that fails and a view that is gone.
QCoro::Task<int> desenho(QString pasta)
{
    Roteiro r(std::move(pasta));
    if (!r.preparar())
        co_return 1;
    r.ferramentasETextos();
    r.unidadesDoEmbaralhar();
    r.embaralharPeloGancho();
    co_await r.embaralharPeloMouse();
    // The wait let the event loop run: a capture that ended early has taken its view with it.
    if (!r.vivo()) {
        linha(QStringLiteral("FALHOU: a tela de edição fechou antes do fim"));
        co_return 1;
    }
    r.unidadesComSenha();
    r.senhaNoEditor();
    r.pedacos();
    r.apagarEDuplicar();
    r.rolagem();
    r.borrar();
    co_return r.terminar();
}
} // namespace Testes
