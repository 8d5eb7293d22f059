// The editor's scramble tool with a reader the test controls (no recogniser): hints, outline, snapshots,
// the padlock, the password panel and a finish that waits for readings.
#include "tests/apoio/Editor.h"
#include "tests/apoio/Fixada.h"
#include "tests/apoio/X11.h"

#include "editor/Barra.h"
#include "editor/Icones.h"
#include "editor/Menus.h"
#include "editor/PainelSenha.h"
#include "kit/Tema.h"
#include "scrambler/Embaralhar.h"

#include <QApplication>
#include <QMenu>
#include <QPromise>
#include <QSet>

using Embaralhar::Leitura;

namespace {
// What a reading of a region gives back.
enum class Resposta {
    nada,        // the recogniser failed
    vazia,       // no lines
    texto,       // plain words
    embaralhado, // words scrambled with the fixed table
};

// The words the stand-in dictionary knows; the fixed table reads "otas rmys" back as "mesa bola".
void dicionario()
{
    static const QSet<QString> palavras{u"mesa"_qs, u"bola"_qs, u"casa"_qs, u"nova"_qs};
    Embaralhar::usarDicionario([](const QString& w, const QString&) { return palavras.contains(w); });
}

std::optional<Leitura> leituraDe(Resposta resposta, const QRectF& r, bool d)
{
    if (resposta == Resposta::nada)
        return std::nullopt;
    Leitura l;
    l.r = r;
    l.descriptografar = d;
    const QRect px = QRectF(r.topLeft() * 2, r.size() * 2).toAlignedRect();
    l.px = *Embaralhar::Pixels::de(fotoDaTela().copy(px));
    if (resposta == Resposta::vazia)
        return l;
    const QString texto = resposta == Resposta::texto ? u"mesa bola"_qs : u"otas rmys"_qs;
    const QRectF caixa(r.x() + 4, r.y() + 4, 90, 16);
    QList<std::optional<QRectF>> caixas;
    const qsizetype n = texto.size();
    for (qsizetype k = 0; k < n; ++k)
        caixas.append(QRectF(caixa.left() + k * caixa.width() / n, caixa.top(), caixa.width() / n, caixa.height()));
    l.linhas = {{texto, caixa, d ? Embaralhar::palavrasDe(texto, caixa, caixas) : QList<Embaralhar::Palavra>()}};
    return l;
}

// The reader the view calls: it notes every request and answers when the test says so, or at once.
struct Leitor {
    struct Pedido {
        QRectF r;
        bool d = false;
        QString senha;
        std::shared_ptr<QPromise<std::optional<Leitura>>> promessa;
    };
    Leitor()
    {
        VistaCaptura::leitor = [this](const QImage&, const QRectF& r, bool d, const QString& senha) {
            auto p = std::make_shared<QPromise<std::optional<Leitura>>>();
            p->start();
            pedidos.append({r, d, senha, p});
            if (imediata) {
                p->addResult(leituraDe(*imediata, r, d));
                p->finish();
            }
            return p->future();
        };
    }
    ~Leitor() { VistaCaptura::leitor = &Embaralhar::lerDepois; }

    // Answers request i and lets the view handle it.
    void soltar(qsizetype i, Resposta resposta)
    {
        const Pedido& p = pedidos.at(i);
        p.promessa->addResult(leituraDe(resposta, p.r, p.d));
        p.promessa->finish();
        QCoreApplication::processEvents();
    }

    QList<Pedido> pedidos;
    std::optional<Resposta> imediata;
};

using Pares = QList<QPair<QString, QString>>;

const QRectF selecao(40, 120, 800, 500);
const QRectF regiao(100, 200, 300, 60);
const QRectF outra(100, 400, 300, 60);

// A scramble drag over `r` (the tool must be chosen).
void arrastar(Editor& e, const QRectF& r)
{
    e.d.arrastar({r.topLeft(), r.bottomRight()});
}

QString dica(const Editor& e)
{
    return e.v->dicaTamanho() ? e.v->dicaTamanho()->texto : QString();
}

const Marcas::Embaralho* embaralho(const MarcaItem& m)
{
    return std::get_if<Marcas::Embaralho>(&m.marca);
}

// The capture window shown, so the padlock can anchor the panel.
void mostrar(Editor& e)
{
    e.controlador->mostrar();
    QVERIFY(QTest::qWaitForWindowActive(e.v->window()));
}

// A click on the picture, away from the panel: on an X server a real one through the window manager (which
// ignores activation requests older than the latest real input), offscreen the activation it brings.
void clicarFora(Editor& e)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        e.v->window()->activateWindow();
        return;
    }
    const QPoint fora = e.v->mapToGlobal(QPoint(900, 300));
    QCOMPARE(X11Teste::xdotool({u"mousemove"_qs, QString::number(fora.x()), QString::number(fora.y())}), 0);
    QCOMPARE(X11Teste::xdotool({u"click"_qs, u"1"_qs}), 0);
}

// The keyboard is back on the capture window. On an X server ask the server: Qt forgets its focus window
// when the panel's window is destroyed and may hear of no change afterwards.
void esperarFocoNaCaptura(Editor& e)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QTRY_COMPARE(QApplication::activeWindow(), e.v->window());
        return;
    }
    auto foco = [] {
        xcb_connection_t* c = X11Teste::conexao();
        xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t w = r ? r->focus : XCB_NONE;
        free(r);
        return w;
    };
    QTRY_COMPARE(foco(), xcb_window_t(e.v->window()->winId()));
}

QString dicaDoCadeado(bool d, bool comSenha)
{
    return (d ? u"Descriptografar: arraste sobre um texto embaralhado pelo Retratito e ele volta ao normal (botão "
                u"direito: embaralhar)"_qs
              : u"Embaralhar: arraste sobre um texto e as letras viram outras (botão direito: descriptografar)"_qs)
           + (comSenha ? u" · COM SENHA (clique no cadeado para trocar)"_qs
                       : u" · clique no cadeado para pôr uma senha"_qs);
}
} // namespace

Q_DECLARE_METATYPE(Resposta)
Q_DECLARE_METATYPE(Acao)

class TstFerramenta : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        Embaralhar::senha().clear();
        dicionario();
    }
    void cleanup()
    {
        if (PainelSenha::aberto)
            delete PainelSenha::aberto.data();
        Embaralhar::senha().clear();
        Embaralhar::usarDicionario({});
    }

    // ---- reading a region

    void dicas_data()
    {
        QTest::addColumn<bool>("d");
        QTest::addColumn<QString>("senha");
        QTest::addColumn<Resposta>("resposta");
        QTest::addColumn<QString>("esperada");
        QTest::addColumn<bool>("marca");
        const QString nenhum = u"nenhum texto aqui"_qs;
        QTest::newRow("embaralha") << false << "" << Resposta::texto << "embaralhado" << true;
        QTest::newRow("embaralha com senha") << false << "casa nova 42" << Resposta::texto << "embaralhado" << true;
        QTest::newRow("sem linhas") << false << "" << Resposta::vazia << nenhum << false;
        QTest::newRow("leitura falhou") << false << "" << Resposta::nada << nenhum << false;
        QTest::newRow("descriptografa") << true << "" << Resposta::embaralhado << "descriptografado" << true;
        QTest::newRow("descriptografar sem linhas") << true << "" << Resposta::vazia << nenhum << false;
        QTest::newRow("descriptografar, leitura falhou") << true << "" << Resposta::nada << nenhum << false;
        QTest::newRow("nada embaralhado") << true << "" << Resposta::texto << "nada embaralhado aqui" << false;
        QTest::newRow("nada embaralhado com a senha")
            << true << "casa nova 42" << Resposta::texto << "nada embaralhado com essa senha" << false;
    }
    // Each reading outlines its region, says "lendo o texto…" and ends in one hint at the region's right edge.
    void dicas()
    {
        QFETCH(bool, d);
        QFETCH(QString, senha);
        QFETCH(Resposta, resposta);
        QFETCH(QString, esperada);
        QFETCH(bool, marca);
        Leitor leitor;
        Editor e;
        e.selecionar(selecao, Ferramenta::embaralhar);
        e.v->mudarModo(d);
        Embaralhar::senha() = senha;
        const qsizetype marcas = e.v->marcas.size(), desfazer = e.v->desfazer.size();

        arrastar(e, regiao);
        QCOMPARE(leitor.pedidos.size(), 1);
        QCOMPARE(leitor.pedidos[0].r, regiao);
        QCOMPARE(leitor.pedidos[0].d, d);
        QCOMPARE(leitor.pedidos[0].senha, senha);
        QCOMPARE(e.v->lendoRet(), std::optional<QRectF>(regiao));
        QCOMPARE(dica(e), u"lendo o texto…"_qs);
        QCOMPARE(e.v->dicaTamanho()->bola, 0.0);
        QCOMPARE(e.v->dicaTamanho()->ponto, QPointF(regiao.right(), regiao.center().y()));
        QCOMPARE(e.v->marcas.size(), marcas);

        leitor.soltar(0, resposta);
        QCOMPARE(e.v->leiturasPendentes(), 0);
        QVERIFY(!e.v->lendoRet());
        QCOMPARE(dica(e), esperada);
        QCOMPARE(e.v->dicaTamanho()->ponto, QPointF(regiao.right(), regiao.center().y()));
        QCOMPARE(e.v->marcas.size(), marcas + (marca ? 1 : 0));
        QCOMPARE(e.v->desfazer.size(), desfazer + (marca ? 1 : 0));
        if (marca) {
            const Marcas::Embaralho* m = embaralho(e.v->marcas.last());
            QVERIFY(m);
            QCOMPARE(m->r, regiao);
            QCOMPARE(m->mono, !d);
            QCOMPARE(e.v->marcas.last().clip, selecao);
            QVERIFY(m->linhas && !m->linhas->isEmpty());
            e.v->desfazerUltimo(); // one undo entry takes it away
            QCOMPARE(e.v->marcas.size(), marcas);
        }
    }

    // The first of two readings to end leaves the second region's outline alone.
    void duasLeiturasGuardamOSegundoContorno_data()
    {
        QTest::addColumn<bool>("primeiraAntes");
        QTest::newRow("a primeira acaba antes") << true;
        QTest::newRow("a segunda acaba antes") << false;
    }
    void duasLeiturasGuardamOSegundoContorno()
    {
        QFETCH(bool, primeiraAntes);
        Leitor leitor;
        Editor e;
        e.selecionar(selecao, Ferramenta::embaralhar);
        arrastar(e, regiao);
        arrastar(e, outra);
        QCOMPARE(leitor.pedidos.size(), 2);
        QCOMPARE(e.v->lendoRet(), std::optional<QRectF>(outra));
        QCOMPARE(e.v->leiturasPendentes(), 2);
        leitor.soltar(primeiraAntes ? 0 : 1, Resposta::texto);
        QCOMPARE(e.v->lendoRet(), primeiraAntes ? std::optional<QRectF>(outra) : std::nullopt);
        leitor.soltar(primeiraAntes ? 1 : 0, Resposta::texto);
        QVERIFY(!e.v->lendoRet());
        QCOMPARE(e.v->marcas.size(), 2);
    }

    // What is read, how it is applied and the hint follow the mode and password of the drag's start.
    void mudarDuranteALeitura_data()
    {
        QTest::addColumn<bool>("d");
        QTest::addColumn<QString>("senha");
        QTest::addColumn<bool>("novoD");
        QTest::addColumn<QString>("novaSenha");
        QTest::addColumn<Resposta>("resposta");
        QTest::addColumn<QString>("esperada");
        QTest::newRow("modo trocado") << false << "" << true << "" << Resposta::texto << "embaralhado";
        QTest::newRow("senha posta") << true << "" << true << "casa nova 42" << Resposta::texto
                                     << "nada embaralhado aqui";
        QTest::newRow("senha tirada") << true << "casa nova 42" << true << "" << Resposta::texto
                                      << "nada embaralhado com essa senha";
        QTest::newRow("os dois") << true << "" << false << "sol amarelo" << Resposta::embaralhado
                                 << "descriptografado";
    }
    void mudarDuranteALeitura()
    {
        QFETCH(bool, d);
        QFETCH(QString, senha);
        QFETCH(bool, novoD);
        QFETCH(QString, novaSenha);
        QFETCH(Resposta, resposta);
        QFETCH(QString, esperada);
        Leitor leitor;
        Editor e;
        e.selecionar(selecao, Ferramenta::embaralhar);
        e.v->mudarModo(d);
        Embaralhar::senha() = senha;
        const qsizetype marcas = e.v->marcas.size();
        arrastar(e, regiao);
        e.v->mudarModo(novoD);
        Embaralhar::senha() = novaSenha;
        leitor.soltar(0, resposta);
        QCOMPARE(leitor.pedidos[0].d, d);
        QCOMPARE(leitor.pedidos[0].senha, senha);
        QCOMPARE(dica(e), esperada);
        if (e.v->marcas.size() > marcas) {
            QVERIFY(embaralho(e.v->marcas.last()));
            QCOMPARE(embaralho(e.v->marcas.last())->mono, !d);
        }
    }

    // A reading that ends once the capture is over leaves nothing behind.
    void leituraDepoisDoFim()
    {
        Leitor leitor;
        Editor e;
        e.selecionar(selecao, Ferramenta::embaralhar);
        arrastar(e, regiao);
        e.v->recomecar(); // no longer editing
        const qsizetype marcas = e.v->marcas.size();
        leitor.soltar(0, Resposta::texto);
        QCOMPARE(e.v->marcas.size(), marcas);
        QVERIFY(!e.v->lendoRet());
        QCOMPARE(dica(e), u"lendo o texto…"_qs); // no hint of its own
        QVERIFY(!e.v->fimAdiado());
    }

    // ---- the self-test hook

    void testeEmbaralhar_data()
    {
        QTest::addColumn<QRectF>("r");
        QTest::addColumn<bool>("d");
        QTest::addColumn<Resposta>("resposta");
        QTest::addColumn<bool>("lido"); // the reader was asked
        QTest::addColumn<Pares>("pares");
        QTest::newRow("região sem texto") << regiao << false << Resposta::vazia << true << Pares{};
        QTest::newRow("leitura falhou") << regiao << false << Resposta::nada << true << Pares{};
        QTest::newRow("região sem área") << QRectF(100, 200, 0, 60) << false << Resposta::texto << false << Pares{};
        QTest::newRow("embaralha") << regiao << false << Resposta::texto << true
                                   << Pares{{u"mesa bola"_qs, u"otas rmys"_qs}};
        QTest::newRow("descriptografa") << regiao << true << Resposta::embaralhado << true
                                        << Pares{{u"otas rmys"_qs, u"mesa bola"_qs}};
        QTest::newRow("nada embaralhado") << regiao << true << Resposta::texto << true << Pares{};
    }
    void testeEmbaralhar()
    {
        QFETCH(QRectF, r);
        QFETCH(bool, d);
        QFETCH(Resposta, resposta);
        QFETCH(bool, lido);
        QFETCH(Pares, pares);
        Leitor leitor;
        leitor.imediata = resposta;
        Editor e;
        e.selecionar(selecao, Ferramenta::embaralhar);
        e.v->recomecar(); // not editing: the hook does not look
        e.v->testeSelecao(selecao, true);
        const qsizetype marcas = e.v->marcas.size(), desfazer = e.v->desfazer.size();
        const auto dadas = e.v->testeEmbaralhar(r, d);
        QCOMPARE(leitor.pedidos.size(), lido ? 1 : 0);
        QCOMPARE(dadas.size(), pares.size());
        for (qsizetype i = 0; i < pares.size(); ++i) {
            QCOMPARE(dadas[i].first, pares[i].first);
            QCOMPARE(dadas[i].second.trimmed(), pares[i].second); // edge spaces pad the painted line
        }
        QCOMPARE(e.v->marcas.size(), marcas + (pares.isEmpty() ? 0 : 1));
        QCOMPARE(e.v->desfazer.size(), desfazer + (pares.isEmpty() ? 0 : 1));
        if (!pares.isEmpty())
            QCOMPARE(embaralho(e.v->marcas.last())->mono, !d);
        QVERIFY(!e.v->lendoRet());
        QVERIFY(!e.v->dicaTamanho());
    }

    // ---- finishing while a reading is pending

    void terminarEsperaALeitura_data()
    {
        QTest::addColumn<int>("como"); // 0 Return, 1 Ctrl+C, 2 the toolbar's copy
        QTest::addColumn<Resposta>("resposta");
        QTest::addColumn<Acao>("acao");
        QTest::addColumn<bool>("muda"); // the image differs from the plain one
        QTest::newRow("Return") << 0 << Resposta::texto << Acao::enviar << true;
        QTest::newRow("Ctrl+C") << 1 << Resposta::texto << Acao::copiar << true;
        QTest::newRow("botão copiar") << 2 << Resposta::texto << Acao::copiar << true;
        QTest::newRow("leitura sem nada") << 0 << Resposta::vazia << Acao::enviar << false;
    }
    void terminarEsperaALeitura()
    {
        QFETCH(int, como);
        QFETCH(Resposta, resposta);
        QFETCH(Acao, acao);
        QFETCH(bool, muda);
        Leitor leitor;
        Editor e, limpo;
        e.selecionar(selecao, Ferramenta::embaralhar);
        limpo.selecionar(selecao);
        arrastar(e, regiao);
        if (como == 0)
            e.teclar(36);
        else if (como == 1)
            e.teclar(8, {}, true);
        else
            e.v->terminar(Acao::copiar);
        QVERIFY(e.fins.isEmpty());
        QCOMPARE(e.v->fimAdiado(), std::optional<Acao>(acao));
        QCOMPARE(dica(e), u"lendo o texto…"_qs);

        // Meanwhile the view takes no input: no new reading, no undo.
        const qsizetype desfazer = e.v->desfazer.size();
        arrastar(e, outra);
        e.teclar(6, {}, true); // Ctrl+Z
        IconeBotao* caneta = e.v->botaoDe(Ferramenta::caneta);
        QTest::mouseClick(caneta, Qt::LeftButton, {}, QPoint(17, 17));
        QCOMPARE(e.v->ferramenta, Ferramenta::embaralhar);
        QCOMPARE(leitor.pedidos.size(), 1);
        QCOMPARE(e.v->desfazer.size(), desfazer);
        QVERIFY(e.fins.isEmpty());

        leitor.soltar(0, resposta);
        QCOMPARE(e.fins.size(), 1);
        QCOMPARE(e.fins[0].acao, acao);
        QVERIFY(e.fins[0].imagem);
        const std::optional<QImage> simples = limpo.v->resultado();
        QVERIFY(simples);
        QCOMPARE(e.fins[0].imagem->size(), simples->size());
        QCOMPARE(*e.fins[0].imagem != *simples, muda);
    }

    // Every pending reading is applied before the image leaves.
    void terminarEsperaTodas()
    {
        Leitor leitor;
        Editor e, limpo;
        e.selecionar(selecao, Ferramenta::embaralhar);
        limpo.selecionar(selecao);
        arrastar(e, regiao);
        arrastar(e, outra);
        e.teclar(36);
        leitor.soltar(1, Resposta::texto);
        QVERIFY(e.fins.isEmpty());
        QCOMPARE(dica(e), u"lendo o texto…"_qs);
        leitor.soltar(0, Resposta::texto);
        QCOMPARE(e.fins.size(), 1);
        QVERIFY(e.fins[0].imagem);
        // Both regions changed.
        const QImage& img = *e.fins[0].imagem;
        const QImage simples = *limpo.v->resultado();
        for (const QRectF& r : {regiao, outra}) {
            const QRect px = QRectF((r.topLeft() - selecao.topLeft()) * 2, r.size() * 2).toAlignedRect();
            QVERIFY(img.copy(px) != simples.copy(px));
        }
    }

    // A pinned print's copy waits too, and gets the scrambled picture.
    void fixadaEsperaALeitura()
    {
        Leitor leitor;
        const QRectF area(80, 180, 500, 140);
        Pinada p(area);
        QVERIFY(p.f && p.vista);
        p.f->ativar();
        QVERIFY(p.vista->editando());
        p.vista->escolher(Ferramenta::embaralhar, false);
        const std::optional<QImage> simples = p.vista->contexto(p.vista->sel(), true);
        QVERIFY(simples);
        const QRectF r(area.x() + 20, area.y() + 20, 300, 60);
        Dirigir(p.vista).arrastar({r.topLeft(), r.bottomRight()});
        QCOMPARE(leitor.pedidos.size(), 1);
        p.vista->terminar(Acao::copiar);
        QVERIFY(p.pedidos.isEmpty());
        leitor.soltar(0, Resposta::texto);
        QCOMPARE(p.pedidos.size(), 1);
        QCOMPARE(p.pedidos[0].acao, Acao::copiar);
        QCOMPARE(p.pedidos[0].imagem.size(), simples->size());
        QVERIFY(p.pedidos[0].imagem != *simples);
    }

    // Esc is never held back; the reading that ends later changes nothing.
    void escCancelaNaEspera()
    {
        Leitor leitor;
        Editor e;
        e.selecionar(selecao, Ferramenta::embaralhar);
        arrastar(e, regiao);
        e.teclar(36);
        QVERIFY(e.fins.isEmpty());
        e.teclar(53);
        QCOMPARE(e.fins.size(), 1);
        QCOMPARE(e.fins[0].acao, Acao::cancelar);
        QVERIFY(!e.fins[0].imagem);
        if (e.v)
            QVERIFY(!e.v->fimAdiado());
        leitor.soltar(0, Resposta::texto);
        QCOMPARE(e.fins.size(), 1);
    }

    // The quit cannot wait any longer for a held finish: it goes at once, each region still being scrambled
    // covered in black, a region still being unscrambled left as the photo shows it (scrambled), a reading
    // already applied kept; the readings that end afterwards change nothing.
    void concluirSemEsperar_data()
    {
        QTest::addColumn<bool>("d");              // the pending reading unscrambles
        QTest::addColumn<bool>("primeiraAplicada"); // the first of two readings ended before
        QTest::addColumn<Acao>("acao");
        QTest::newRow("Return, uma pendente") << false << false << Acao::enviar;
        QTest::newRow("Ctrl+S, uma aplicada e uma pendente") << false << true << Acao::salvar;
        QTest::newRow("Ctrl+C, descriptografando") << true << false << Acao::copiar;
    }
    void concluirSemEsperar()
    {
        QFETCH(bool, d);
        QFETCH(bool, primeiraAplicada);
        QFETCH(Acao, acao);
        Leitor leitor;
        Editor e, limpo;
        e.selecionar(selecao, Ferramenta::embaralhar);
        limpo.selecionar(selecao);
        const QImage simples = *limpo.v->resultado();
        if (primeiraAplicada)
            arrastar(e, outra);
        e.v->mudarModo(d);
        arrastar(e, regiao);
        if (primeiraAplicada)
            leitor.soltar(0, Resposta::texto);
        e.v->terminar(acao);
        QVERIFY(e.fins.isEmpty());
        const qsizetype pendente = leitor.pedidos.size() - 1;

        e.v->concluirSemEsperar();
        QCOMPARE(e.fins.size(), 1);
        QCOMPARE(e.fins[0].acao, acao);
        QVERIFY(e.fins[0].imagem);
        const QImage& img = *e.fins[0].imagem;
        auto px = [](const QRectF& r) { return QRectF((r.topLeft() - selecao.topLeft()) * 2, r.size() * 2).toAlignedRect(); };
        QImage preto(px(regiao).size(), img.format());
        preto.fill(Qt::black);
        preto.setColorSpace(img.colorSpace());
        QCOMPARE(img.copy(px(regiao)) == preto, !d);
        QCOMPARE(img.copy(px(regiao)) == simples.copy(px(regiao)), d);
        if (primeiraAplicada)
            QVERIFY(img.copy(px(outra)) != simples.copy(px(outra)) && img.copy(px(outra)) != preto);

        QVERIFY(e.v);
        const qsizetype marcas = e.v->marcas.size();
        leitor.soltar(pendente, Resposta::texto);
        if (e.v) {
            QCOMPARE(e.v->marcas.size(), marcas);
            QVERIFY(!e.v->fimAdiado());
        }
        QCOMPARE(e.fins.size(), 1);
    }

    // Without a held finish there is nothing to hurry: the readings go on.
    void concluirSemEsperarSemFim()
    {
        Leitor leitor;
        Editor e;
        e.selecionar(selecao, Ferramenta::embaralhar);
        arrastar(e, regiao);
        e.v->concluirSemEsperar();
        QVERIFY(e.fins.isEmpty());
        QCOMPARE(e.v->leiturasPendentes(), 1);
        QCOMPARE(e.v->marcas.size(), 0);
        leitor.soltar(0, Resposta::texto);
        QCOMPARE(e.v->marcas.size(), 1);
    }

    // ---- padlock

    void cadeado_data()
    {
        QTest::addColumn<bool>("d");
        QTest::addColumn<QString>("senha");
        QTest::newRow("embaralhar") << false << "";
        QTest::newRow("embaralhar com senha") << false << "casa nova 42";
        QTest::newRow("descriptografar") << true << "";
        QTest::newRow("descriptografar com senha") << true << "casa nova 42";
    }
    // The mode chosen in the command menu and the password confirmed in the panel show on the padlock.
    void cadeado()
    {
        QFETCH(bool, d);
        QFETCH(QString, senha);
        Editor e;
        mostrar(e);
        e.selecionar(selecao, Ferramenta::embaralhar);
        IconeBotao* b = e.v->botaoDe(Ferramenta::embaralhar);
        QVERIFY(b);
        QCOMPARE(b->toolTip(), dicaDoCadeado(false, false));

        QStringList titulos;
        Menus::interceptar() = [&](QMenu& m, QPoint) {
            const QString alvo = d ? u"Descriptografar: voltar ao texto original"_qs
                                   : u"Criptografar: embaralhar as letras"_qs;
            for (QAction* a : m.actions()) {
                titulos << a->text();
                if (a->text() == alvo)
                    a->trigger();
            }
        };
        b->cliqueDireito();
        Menus::interceptar() = nullptr;
        QVERIFY(titulos.contains(u"Senha…  (agora: sem senha)"_qs));
        QCOMPARE(e.v->modoDescriptografar(), d);

        e.v->abrirSenha();
        QVERIFY(PainelSenha::aberto);
        PainelSenha::aberto->testeConfirmar(senha);
        QCOMPARE(Embaralhar::senha(), senha);
        QCOMPARE(b->icone, d ? Icone::desembaralhar : Icone::embaralhar);
        QCOMPARE(b->toolTip(), dicaDoCadeado(d, !senha.isEmpty()));
        QCOMPARE(dica(e), senha.isEmpty() ? u"sem senha"_qs : u"senha guardada"_qs);

        // The menu tells whether a password is set, and its entry opens the panel again.
        titulos.clear();
        Menus::interceptar() = [&](QMenu& m, QPoint) {
            for (QAction* a : m.actions()) {
                titulos << a->text();
                if (a->text().startsWith(u"Senha…"_qs))
                    a->trigger();
            }
        };
        b->cliqueDireito();
        Menus::interceptar() = nullptr;
        QVERIFY(titulos.contains(senha.isEmpty() ? u"Senha…  (agora: sem senha)"_qs : u"Senha…  (agora: com senha)"_qs));
        QVERIFY(PainelSenha::aberto);
        QCOMPARE(PainelSenha::aberto->campo()->text(), senha);
    }

    // ---- password panel

    void painelNoLugar_data()
    {
        QTest::addColumn<QPoint>("ancora"); // top-left of a 34 × 34 anchor on the 1440 × 900 screen
        QTest::addColumn<QRect>("painel");
        QTest::newRow("no meio: em cima, centrado") << QPoint(700, 500) << QRect(582, 408, 270, 86);
        QTest::newRow("no alto: embaixo") << QPoint(700, 40) << QRect(582, 80, 270, 86);
        QTest::newRow("4 pontos abaixo do alto: em cima") << QPoint(700, 96) << QRect(582, 4, 270, 86);
        QTest::newRow("a 2 pontos do alto: embaixo") << QPoint(700, 94) << QRect(582, 134, 270, 86);
        QTest::newRow("na esquerda") << QPoint(20, 500) << QRect(4, 408, 270, 86);
        QTest::newRow("na direita") << QPoint(1400, 500) << QRect(1166, 408, 270, 86);
        QTest::newRow("no canto de cima à direita") << QPoint(1400, 6) << QRect(1166, 46, 270, 86);
    }
    void painelNoLugar()
    {
        QFETCH(QPoint, ancora);
        QFETCH(QRect, painel);
        QWidget janela;
        janela.setWindowFlags(Qt::FramelessWindowHint);
        janela.setGeometry(0, 0, 1440, 900);
        auto* sobre = new QWidget(&janela);
        sobre->setGeometry(QRect(ancora, QSize(34, 34)));
        janela.show();
        QVERIFY(QTest::qWaitForWindowExposed(&janela));
        PainelSenha::abrir(sobre, QStringLiteral("velha"), [](std::optional<QString>) {});
        QVERIFY(PainelSenha::aberto);
        QCOMPARE(PainelSenha::aberto->geometry(), painel);
        QCOMPARE(PainelSenha::aberto->parentWidget(), &janela);
        QVERIFY(PainelSenha::aberto->isVisible());
        QCOMPARE(PainelSenha::aberto->campo()->echoMode(), QLineEdit::Password);
        QCOMPARE(PainelSenha::aberto->campo()->text(), u"velha"_qs);
        QCOMPARE(PainelSenha::aberto->campo()->selectedText(), u"velha"_qs);
    }

    // One panel at a time: opening another cancels the first; an anchor in no window opens nothing.
    void umPainelPorVez()
    {
        QWidget janela;
        janela.setGeometry(0, 0, 600, 400);
        auto* sobre = new QWidget(&janela);
        sobre->setGeometry(300, 300, 34, 34);
        janela.show();
        QVERIFY(QTest::qWaitForWindowExposed(&janela));
        QList<std::optional<QString>> primeiro, segundo;
        PainelSenha::abrir(sobre, {}, [&](std::optional<QString> t) { primeiro << t; });
        const QPointer<PainelSenha> a = PainelSenha::aberto;
        PainelSenha::abrir(sobre, {}, [&](std::optional<QString> t) { segundo << t; });
        QCOMPARE(primeiro, QList<std::optional<QString>>{std::nullopt});
        QVERIFY(PainelSenha::aberto && PainelSenha::aberto != a);
        QVERIFY(!a || !a->isVisible());
        PainelSenha::aberto->testeConfirmar(u"x"_qs);
        PainelSenha::aberto.clear();
        QCOMPARE(segundo, QList<std::optional<QString>>{u"x"_qs});
        QCOMPARE(primeiro.size(), 1);

        // A loose widget is a window of its own, not inside one.
        QWidget solto;
        bool chamado = false;
        PainelSenha::abrir(&solto, {}, [&](std::optional<QString>) { chamado = true; });
        QVERIFY(!PainelSenha::aberto);
        QVERIFY(!chamado);
    }

    void fecharOPainel_data()
    {
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<int>("como"); // 0 Return, 1 Esc, 2 a click elsewhere
        QTest::addColumn<QString>("senha");
        QTest::addColumn<QString>("esperada"); // the hint; empty: none
        QTest::newRow("Return") << "casa nova 42" << 0 << "casa nova 42" << "senha guardada";
        QTest::newRow("Return vazio") << "" << 0 << "" << "sem senha";
        QTest::newRow("Esc") << "casa nova 42" << 1 << "antiga" << "";
        QTest::newRow("clique fora") << "casa nova 42" << 2 << "casa nova 42" << "senha guardada";
    }
    // Typing replaces the old password; Return or a click elsewhere keeps what was typed, Esc the old one;
    // typing goes back to the editor.
    void fecharOPainel()
    {
        QFETCH(QString, digitado);
        QFETCH(int, como);
        QFETCH(QString, senha);
        QFETCH(QString, esperada);
        Embaralhar::senha() = u"antiga"_qs;
        Editor e;
        mostrar(e);
        e.selecionar(selecao, Ferramenta::embaralhar);
        e.v->abrirSenha();
        const QPointer<PainelSenha> p = PainelSenha::aberto;
        QVERIFY(p);
        // Typing goes to the panel (a transient window counts as active with its parent: ask the application).
        QTRY_COMPARE(QApplication::activeWindow(), p.data());
        QCOMPARE(QApplication::focusWidget(), p->campo());
        if (digitado.isEmpty())
            QTest::keyClick(p->campo(), Qt::Key_Backspace);
        else
            QTest::keyClicks(p->campo(), digitado);
        QCOMPARE(p->campo()->text(), digitado);
        QCOMPARE(Embaralhar::senha(), u"antiga"_qs);
        if (como == 0)
            QTest::keyClick(p->campo(), Qt::Key_Return);
        else if (como == 1)
            QTest::keyClick(p->campo(), Qt::Key_Escape);
        else
            clicarFora(e);
        QTRY_VERIFY(!p || !p->isVisible());
        QVERIFY(!PainelSenha::aberto);
        QCOMPARE(Embaralhar::senha(), senha);
        QCOMPARE(dica(e), esperada);
        QCOMPARE(e.v->window()->focusWidget(), e.v.data());
        esperarFocoNaCaptura(e);
    }

    // ---- on an X server: the panel as it shows

    void painelNaTela()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        Embaralhar::senha() = u"casa nova 42"_qs;
        Editor e;
        mostrar(e);
        e.selecionar(QRectF(260, 180, 820, 460), Ferramenta::embaralhar);
        e.v->abrirSenha();
        const QPointer<PainelSenha> p = PainelSenha::aberto;
        QVERIFY(p);
        QVERIFY(QTest::qWaitForWindowExposed(p));
        QTRY_COMPARE(QApplication::activeWindow(), p.data());
        p->repaint();
        QCoreApplication::processEvents();
        const QImage tela = X11Teste::fotografarTelas(QStringLiteral(RETRATITO_EDITOR_SAIDA "/painel-senha.png"));
        QVERIFY(!tela.isNull());
        const qreal s = p->devicePixelRatioF();
        tela.copy(QRectF(QRectF(p->geometry().adjusted(-20, -20, 20, 60)).topLeft() * s,
                         QSizeF(p->geometry().adjusted(-20, -20, 20, 60).size()) * s)
                      .toAlignedRect())
            .save(QStringLiteral(RETRATITO_EDITOR_SAIDA "/painel-senha-perto.png"));
        // Dark inside, the magenta border on its edge, and it sits just above the padlock.
        const QRect g = p->geometry();
        const QColor dentro = tela.pixelColor((g.topLeft() + QPoint(264, 44)) * s);
        QVERIFY2(dentro.value() < 40, qPrintable(dentro.name()));
        const QColor borda = tela.pixelColor(QPointF((g.left() + 135) * s, g.top() * s + 1).toPoint());
        QVERIFY2(perto(borda, Tema::magenta, 60), qPrintable(borda.name()));
        const QRect cadeado(e.v->botaoDe(Ferramenta::embaralhar)->mapToGlobal(QPoint(0, 0)), QSize(34, 34));
        QCOMPARE(g.bottom() + 1 + 6, cadeado.top());
        QCOMPARE(g.center().x(), cadeado.center().x());

        // A real click on the picture: the window manager takes the panel's focus, and what was typed stays.
        QTest::keyClicks(p->campo(), u"sol amarelo"_qs);
        clicarFora(e);
        QTRY_VERIFY(!PainelSenha::aberto);
        QCOMPARE(Embaralhar::senha(), u"sol amarelo"_qs);
        esperarFocoNaCaptura(e);
    }
};

QTEST_MAIN(TstFerramenta)
#include "tst_ferramenta.moc"
