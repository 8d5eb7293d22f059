// Cut-out pieces: cut once at their first change, moved, stretched, turned, scaled, copied and deleted,
// each change undone to the exact picture before it.
#include "Objetos.h"

#include <QPainter>

namespace {
const QRectF area(100, 100, 600, 400);
const QRectF origem(200, 200, 170, 70); // centre (285, 235)
const QPointF deslocamento(100, 50);
const QPointF centroCortado = origem.center() + deslocamento; // (385, 285)

// A piece made with the scissors, not cut yet.
std::shared_ptr<RecorteObj> selecionado(Editor& e, const QRectF& r = origem)
{
    e.selecionar(area, Ferramenta::recortar);
    e.d.arrastar({r.topLeft(), r.center(), r.bottomRight()});
    return e.v->recorteSel;
}

// A piece cut out and moved away from its place.
std::shared_ptr<RecorteObj> cortado(Editor& e)
{
    const auto r = selecionado(e);
    if (!r)
        return nullptr;
    e.d.arrastar({origem.center(), origem.center() + deslocamento});
    return r;
}

// A piece's handle or knob in view points.
QPointF alca(const RecorteObj& r, qreal ux, qreal uy)
{
    return r.noQuadro(ux * r.tam.width() / 2, uy * r.tam.height() / 2);
}

bool quase(qreal a, qreal b)
{
    return std::abs(a - b) < 1e-9;
}
} // namespace

class TstRecortes : public QObject {
    Q_OBJECT
private slots:
    // Cut, moved away and put back: the very same picture; undo goes back to before the cut.
    void cortarEVoltar()
    {
        Editor e;
        e.selecionar(area, Ferramenta::caneta);
        e.d.arrastar({QPointF(150, 230), QPointF(400, 250), QPointF(600, 240)}); // a mark under the piece
        const auto antes = e.d.foto();
        e.v->escolher(Ferramenta::recortar, false);
        e.d.arrastar({origem.topLeft(), origem.bottomRight()});
        const auto r = e.v->recorteSel;
        QVERIFY(r && !r->img);
        QCOMPARE(e.d.foto(), antes); // choosing a piece changes nothing
        QCOMPARE(e.v->desfazer.size(), 1);

        e.d.arrastar({QPointF(250, 220), QPointF(400, 400)});
        QVERIFY(r->img);
        QCOMPARE(r->img->size(), QSize(340, 140));
        QCOMPARE(e.v->marcas.size(), 2);
        QCOMPARE(e.v->desfazer.size(), 2);
        const auto fora = e.d.foto();
        QVERIFY(fora != antes);
        const QImage img = e.v->resultado().value();
        QCOMPARE(pixelEm(img, area, origem.center()), QColor(Qt::white)); // the hole
        // The piece shows what lay under it, marks included.
        const QImage pedaco = *r->img;
        QCOMPARE(pixelEm(img, area, origem.center() + QPointF(150, 180)).rgb(), pedaco.pixel(170, 70));

        e.d.arrastar({QPointF(400, 400), QPointF(250, 220)});
        QVERIFY(r->noLugar());
        QCOMPARE(e.d.foto(), antes);
        QCOMPARE(e.v->desfazer.size(), 3);
        e.v->desfazerUltimo();
        QCOMPARE(e.d.foto(), fora);
        e.v->desfazerUltimo();
        QVERIFY(!r->img && !e.v->recorteSel);
        QCOMPARE(e.v->marcas.size(), 1);
        QCOMPARE(e.d.foto(), antes);
    }

    // Every change of a cut piece undoes to the exact picture before it.
    void cadaMudancaDesfaz_data()
    {
        QTest::addColumn<QString>("mudanca");
        for (const char* m : {"mover", "esticar canto", "esticar canto com Shift", "esticar borda", "girar com Shift",
                              "girar", "roda para cima", "roda para baixo", "duplicar", "apagar", "Backspace"})
            QTest::newRow(m) << QString::fromLatin1(m);
    }
    void cadaMudancaDesfaz()
    {
        QFETCH(QString, mudanca);
        Editor e;
        const auto r = cortado(e);
        QVERIFY(r && r->img);
        const auto antes = e.d.foto();
        const qsizetype entradas = e.v->desfazer.size();
        const RecorteObj::Estado estado = r->estado();
        const QPointF c = r->centro;
        if (mudanca == "mover")
            e.d.arrastar({c, c + QPointF(40, 30)});
        else if (mudanca == "esticar canto")
            e.d.arrastar({alca(*r, 1, 1), alca(*r, 1, 1) + QPointF(85, 20)});
        else if (mudanca == "esticar canto com Shift")
            arrastarCom(e.v, {alca(*r, 1, 1), alca(*r, 1, 1) + QPointF(85, 20)}, Qt::ShiftModifier);
        else if (mudanca == "esticar borda")
            e.d.arrastar({alca(*r, 0, 1), alca(*r, 0, 1) + QPointF(30, 25)});
        else if (mudanca == "girar com Shift")
            arrastarCom(e.v, {r->pontoGiro(), c + QPointF(50, -87)}, Qt::ShiftModifier);
        else if (mudanca == "girar")
            e.d.arrastar({r->pontoGiro(), c + QPointF(70, -60)});
        else if (mudanca == "roda para cima")
            rodar(e.v, 3, c);
        else if (mudanca == "roda para baixo")
            rodar(e.v, -3, c);
        else if (mudanca == "duplicar")
            QVERIFY(e.teclar(teclaD, QStringLiteral("d"), true));
        else if (mudanca == "apagar")
            QVERIFY(e.teclar(teclaDelete));
        else if (mudanca == "Backspace")
            QVERIFY(e.teclar(teclaBackspace));
        QCOMPARE(e.v->desfazer.size(), entradas + 1);
        QVERIFY(e.d.foto() != antes);
        QVERIFY(e.teclar(teclaZ, QStringLiteral("z"), true));
        QCOMPARE(e.d.foto(), antes);
        QCOMPARE(r->estado(), estado);
        QCOMPARE(e.v->desfazer.size(), entradas);
    }

    // Stretching by a handle: corners keep the aspect unless Shift is held, the opposite side stays put,
    // and no side goes below 8 points.
    void esticar_data()
    {
        QTest::addColumn<QPointF>("alca");
        QTest::addColumn<QPointF>("ate"); // pointer, relative to the anchor (the opposite handle)
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QSizeF>("tam");
        QTest::newRow("canto: o maior fator vence") << QPointF(1, 1) << QPointF(255, 90) << false << QSizeF(255, 105);
        QTest::newRow("canto com Shift: livre") << QPointF(1, 1) << QPointF(255, 90) << true << QSizeF(255, 90);
        QTest::newRow("borda direita") << QPointF(1, 0) << QPointF(300, 40) << false << QSizeF(300, 70);
        QTest::newRow("borda de cima") << QPointF(0, -1) << QPointF(10, -100) << false << QSizeF(170, 100);
        QTest::newRow("borda cruzando o lado oposto") << QPointF(1, 0) << QPointF(-50, 0) << false << QSizeF(8, 70);
        QTest::newRow("canto cruzando o oposto") << QPointF(-1, -1) << QPointF(40, 40) << false << QSizeF(19, 8);
    }
    void esticar()
    {
        QFETCH(QPointF, alca);
        QFETCH(QPointF, ate);
        QFETCH(bool, shift);
        QFETCH(QSizeF, tam);
        Editor e;
        const auto r = cortado(e);
        const QPointF ancora = ::alca(*r, -alca.x(), -alca.y());
        arrastarCom(e.v, {::alca(*r, alca.x(), alca.y()), ancora + ate * 0.5, ancora + ate},
                    shift ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(r->tam, tam);
        QCOMPARE(::alca(*r, -alca.x(), -alca.y()), ancora);
        QCOMPARE(e.v->recorteSel, r);
    }

    void esticarDepoisDeEsticar()
    {
        Editor e;
        const auto r = cortado(e);
        e.d.arrastar({alca(*r, 1, 1), alca(*r, -1, -1) + QPointF(255, 90)});
        QCOMPARE(r->tam, QSizeF(255, 105));
        const QPointF esquerda = alca(*r, -1, 0);
        e.d.arrastar({alca(*r, 1, 0), esquerda + QPointF(300, 0)});
        QCOMPARE(r->tam, QSizeF(300, 105));
        QCOMPARE(alca(*r, -1, 0), esquerda);
        QCOMPARE(e.v->desfazer.size(), 3);
    }

    // Turning by the knob: clockwise on screen, snapping to right angles within 3°, 15° steps with Shift.
    void girar_data()
    {
        QTest::addColumn<qreal>("graus"); // the pointer's direction from the centre, 0 = straight up
        QTest::addColumn<bool>("shift");
        QTest::addColumn<qreal>("ang");
        QTest::newRow("30° com Shift: π/6") << 30.0 << true << M_PI / 6;
        QTest::newRow("37° com Shift: 15° em 15°") << 37.0 << true << M_PI / 6;
        QTest::newRow("38° com Shift") << 38.0 << true << M_PI / 4;
        QTest::newRow("a 2° do ângulo reto: encaixa") << 92.0 << false << M_PI / 2;
        QTest::newRow("a 4° não encaixa") << 94.0 << false << qreal(-1);
        QTest::newRow("quase em pé: zero") << 1.0 << false << 0.0;
        QTest::newRow("de cabeça para baixo") << 180.0 << false << M_PI;
    }
    void girar()
    {
        QFETCH(qreal, graus);
        QFETCH(bool, shift);
        QFETCH(qreal, ang);
        Editor e;
        const auto r = cortado(e);
        const qreal a = qDegreesToRadians(graus);
        const QPointF alvo = r->centro + 200 * QPointF(std::sin(a), -std::cos(a));
        arrastarCom(e.v, {r->pontoGiro(), alvo}, shift ? Qt::ShiftModifier : Qt::NoModifier);
        const QPointF v = QPointF(std::round(alvo.x()), std::round(alvo.y())) - r->centro;
        const qreal esperado = ang >= 0 ? ang : std::atan2(v.y(), v.x()) + M_PI / 2;
        QVERIFY2(quase(r->ang, esperado), qPrintable(QString::number(r->ang)));
        QCOMPARE(r->tam, origem.size());
        if (ang == 0) {
            QCOMPARE(r->ang, 0.0);
            QCOMPARE(e.v->desfazer.size(), 1); // nothing changed: no entry
        }
    }

    // The turned piece is drawn clockwise: its top-right corner moves down.
    void giraNoSentidoHorario()
    {
        Editor e;
        const auto r = cortado(e);
        e.d.arrastar({r->pontoGiro(), r->centro + QPointF(200, 0)});
        QCOMPARE(r->ang, M_PI / 2);
        QVERIFY(r->contem(r->centro + QPointF(0, 80)));
        QVERIFY(!r->contem(r->centro + QPointF(80, 0)));
        QCOMPARE(e.v->recorteSel, r);
    }

    // The wheel scales by 1.06 a step, and still moves a small piece that would round back to its width.
    void roda_data()
    {
        QTest::addColumn<QRectF>("peca");
        QTest::addColumn<QList<int>>("passos");
        QTest::addColumn<QList<QSizeF>>("tamanhos");
        using T = QList<QSizeF>;
        QTest::newRow("170 × 70 para cima") << origem << QList<int>{1, 1} << T{{180, 74}, {191, 79}};
        QTest::newRow("170 × 70 para baixo") << origem << QList<int>{-1} << T{{160, 66}};
        QTest::newRow("8 × 8 sobe um ponto") << QRectF(200, 200, 8, 8) << QList<int>{1, 1, -1, -1, -1}
                                             << T{{9, 9}, {10, 10}, {9, 9}, {8, 8}, {8, 8}};
        QTest::newRow("8 × 20 não fica abaixo de 8") << QRectF(200, 200, 8, 20) << QList<int>{-1, 1}
                                                     << T{{8, 20}, {9, 23}};
    }
    void roda()
    {
        QFETCH(QRectF, peca);
        QFETCH(QList<int>, passos);
        QFETCH(QList<QSizeF>, tamanhos);
        Editor e;
        const auto r = selecionado(e, peca);
        QVERIFY(r);
        const auto antes = e.d.foto();
        for (qsizetype i = 0; i < passos.size(); ++i) {
            rodar(e.v, passos[i], r->centro);
            QCOMPARE(r->tam, tamanhos[i]);
            QCOMPARE(r->centro, peca.center());
            e.v->fimDaRajada(); // each step its own burst
        }
        const qsizetype entradas = e.v->desfazer.size();
        for (qsizetype i = 0; i < entradas; ++i)
            e.v->desfazerUltimo();
        QVERIFY(!r->img && !e.v->recorteSel); // the first step cut it: undone, it is uncut again
        QCOMPARE(r->tam, peca.size());
        QCOMPARE(e.d.foto(), antes);
    }

    // Steps less than 0.8 s apart make one entry; the width stops at three times the view's.
    void rodaEmRajada()
    {
        Editor e;
        const auto r = cortado(e);
        const qsizetype entradas = e.v->desfazer.size();
        const auto antes = e.d.foto();
        for (int i = 0; i < 5; ++i)
            rodar(e.v, 1, r->centro);
        QCOMPARE(e.v->desfazer.size(), entradas + 1);
        QVERIFY(r->tam.width() > 200);
        e.v->fimDaRajada();
        rodar(e.v, -1, r->centro);
        QCOMPARE(e.v->desfazer.size(), entradas + 2);
        e.v->desfazerUltimo();
        e.v->desfazerUltimo();
        QCOMPARE(r->tam, origem.size());
        QCOMPARE(e.d.foto(), antes);
        e.v->fimDaRajada();
        e.v->mudarTamanho(1000, r->centro);
        QCOMPARE(r->tam.width(), 3 * 1440.0);
        const qsizetype n = e.v->desfazer.size();
        e.v->mudarTamanho(1, r->centro);
        QCOMPARE(r->tam.width(), 3 * 1440.0);
        QCOMPARE(e.v->desfazer.size(), n);
    }

    // A step right after an undo is a change of its own: undone, it goes too.
    void rodaDepoisDeDesfazer()
    {
        Editor e;
        const auto r = cortado(e);
        const qsizetype entradas = e.v->desfazer.size();
        rodar(e.v, 2, r->centro);
        e.v->desfazerUltimo();
        QCOMPARE(r->tam, origem.size());
        rodar(e.v, 1, r->centro); // within 0.8 s of the first steps
        QCOMPARE(r->tam, QSizeF(180, 74));
        QCOMPARE(e.v->desfazer.size(), entradas + 1);
        e.v->desfazerUltimo();
        QCOMPARE(r->tam, origem.size());
    }

    // Copies lie 16 points right and down, selected, without a hole; an uncut source stays uncut.
    void duplicar()
    {
        Editor e;
        const auto r = selecionado(e);
        const auto antes = e.d.foto();
        QVERIFY(e.teclar(teclaD, QStringLiteral("d"), true));
        const auto copia = e.v->recorteSel;
        QVERIFY(copia && copia != r);
        QVERIFY(!r->img);
        QVERIFY(copia->img && !copia->buraco);
        QCOMPARE(copia->centro, origem.center() + QPointF(16, 16));
        QCOMPARE(copia->origem, origem);
        QVERIFY(e.teclar(teclaD, QStringLiteral("d"), true));
        QCOMPARE(e.v->recorteSel->centro, origem.center() + QPointF(32, 32));
        const QImage img = e.v->resultado().value();
        // No hole: the corner the copies leave uncovered still shows the photo.
        QCOMPARE(pixelEm(img, area, origem.topLeft() + QPointF(5, 5)),
                 pixelEm(fotoDaTela(), QRectF(0, 0, 1, 1), origem.topLeft() + QPointF(5, 5)));
        e.v->desfazerUltimo();
        e.v->desfazerUltimo();
        QVERIFY(e.v->marcas.isEmpty());
        QCOMPARE(e.d.foto(), antes);
    }

    // Delete: the hole stays, filled with the hole colour; a never changed piece goes back to uncut.
    void apagar()
    {
        Editor e;
        e.v->testeCorRetangulo(Qt::blue);
        const auto r = cortado(e);
        const auto antes = e.d.foto();
        QVERIFY(e.teclar(teclaDelete));
        QVERIFY(r->apagado && !e.v->recorteSel);
        const QImage img = e.v->resultado().value();
        QCOMPARE(pixelEm(img, area, origem.center()), QColor(Qt::blue));
        QVERIFY(pixelEm(img, area, centroCortado) != QColor(Qt::blue));
        e.v->desfazerUltimo();
        QVERIFY(!r->apagado);
        QCOMPARE(e.d.foto(), antes);

        Editor f;
        const auto s = selecionado(f);
        const auto intacta = f.d.foto();
        QVERIFY(f.teclar(teclaBackspace));
        QVERIFY(s->apagado && s->img);
        QCOMPARE(f.v->desfazer.size(), 1);
        f.v->desfazerUltimo();
        QVERIFY(!s->img && !s->apagado && !f.v->recorteSel && f.v->marcas.isEmpty());
        QCOMPARE(f.d.foto(), intacta);
    }

    // Esc with the scissors or a piece: it drops the piece and the scissors but never ends the capture;
    // once nothing is left to drop, it cancels.
    void escComPedaco()
    {
        Editor s; // the scissors alone
        s.selecionar(QRectF(100, 100, 400, 300), Ferramenta::recortar);
        QVERIFY(s.teclar(teclaEsc));
        QCOMPARE(s.v->ferramenta, Ferramenta::mover);
        QVERIFY(s.fins.isEmpty());

        Editor e;
        selecionado(e);
        const auto antes = e.d.foto();
        QVERIFY(e.teclar(teclaEsc));
        QVERIFY(!e.v->recorteSel);
        QCOMPARE(e.v->ferramenta, Ferramenta::mover);
        QVERIFY(e.fins.isEmpty());
        QVERIFY(e.v->desfazer.isEmpty());
        QCOMPARE(e.d.foto(), antes);

        // With the move tool, Esc only deselects; a press on the cut piece selects it again.
        Editor f;
        const auto r = cortado(f);
        f.v->escolher(Ferramenta::mover, false);
        QCOMPARE(f.v->recorteSel, r);
        QVERIFY(f.teclar(teclaEsc));
        QVERIFY(!f.v->recorteSel && f.fins.isEmpty());
        f.d.arrastar({centroCortado});
        QCOMPARE(f.v->recorteSel, r);
        QVERIFY(f.teclar(teclaEsc));
        QVERIFY(f.fins.isEmpty());
        QVERIFY(f.teclar(teclaEsc));
        QCOMPARE(f.fins.size(), 1);
        QCOMPARE(f.fins[0].acao, Acao::cancelar);
    }

    // Undo right after the scissors only drops the uncut piece.
    void desfazerSoSolta()
    {
        Editor e;
        e.v->empilhar([] {});
        const auto r = selecionado(e);
        e.v->desfazerUltimo();
        QVERIFY(!e.v->recorteSel);
        QCOMPARE(e.v->desfazer.size(), 1);
    }

    // The handle squares: half-size a fifth of the smaller side, within 3 ... 8; the knob wins within 9.
    void alcasDoPedaco_data()
    {
        QTest::addColumn<QRectF>("peca");
        QTest::addColumn<qreal>("meia");
        QTest::newRow("20 × 10: 3") << QRectF(300, 300, 20, 10) << 3.0;
        QTest::newRow("60 × 25: 5") << QRectF(300, 300, 60, 25) << 5.0;
        QTest::newRow("200 × 100: 8") << QRectF(300, 300, 200, 100) << 8.0;
    }
    void alcasDoPedaco()
    {
        QFETCH(QRectF, peca);
        QFETCH(qreal, meia);
        Editor e;
        const auto r = selecionado(e, peca);
        const QPointF direita = alca(*r, 1, 0);
        e.d.pressionar(direita + QPointF(meia, 0));
        QCOMPARE(e.v->arraste(), Arraste::esticandoRecorte);
        QCOMPARE(e.v->recorteAlca(), QPointF(1, 0));
        QVERIFY(e.v->recorteEraNovo());
        e.d.soltar(direita + QPointF(meia, 0));
        QVERIFY(!r->img); // a press without a change cuts nothing
        e.d.pressionar(direita + QPointF(meia + 1, 0));
        QVERIFY(e.v->arraste() != Arraste::esticandoRecorte);
        e.d.soltar(direita + QPointF(meia + 1, 0));
        e.v->testeSelecionarRecorte(r);
        e.d.pressionar(r->pontoGiro() + QPointF(9, 9));
        QCOMPARE(e.v->arraste(), Arraste::girandoRecorte);
        e.d.soltar(r->pontoGiro() + QPointF(9, 9));
    }

    // The selected piece's frame, handles and knob: drawn on screen, never into the delivered picture.
    void quadroDoPedaco()
    {
        Editor e;
        const auto r = cortado(e);
        QImage tela(e.v->size() * 2, QImage::Format_RGB32);
        tela.setDevicePixelRatio(2);
        tela.fill(Qt::black);
        e.v->render(&tela);
        const QPointF giro = r->pontoGiro();
        QCOMPARE(tela.pixelColor(int(giro.x() * 2), int(giro.y() * 2)), QColor(Qt::white));
        const QPointF canto = alca(*r, 1, 1);
        QCOMPARE(tela.pixelColor(int(canto.x() * 2), int(canto.y() * 2)), QColor(Qt::white));
        const QImage img = e.v->resultado().value();
        QCOMPARE(pixelEm(img, area, giro), pixelEm(fotoDaTela(), QRectF(0, 0, 1, 1), giro));
        e.d.gravar(QStringLiteral("pedaco-selecionado.png"));
    }
};

QTEST_MAIN(TstRecortes)
#include "tst_recortes.moc"
