/*
 * Checks colour text in both directions, the lightness measure and the menu item, mostly through
 * tables whose rows spell out the accepted input. Reading strips spaces and # from the ends,
 * demands six or eight characters and then parses them as one hexadecimal number, which is why
 * some signed texts pass. Writing gives six upper-case digits without alpha, so a round trip is
 * exact just for opaque colours.
 */
#include "kit/Tema.h"
#include "nucleo/Paleta.h"

#include <QtTest>

class TstCores : public QObject {
    Q_OBJECT
private slots:
    void leitura_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("valida");
        QTest::addColumn<QColor>("cor");
        const QColor laranja(255, 136, 0);
        QTest::newRow("minusculas com #") << "#ff8800" << true << laranja;
        QTest::newRow("maiusculas") << "FF8800" << true << laranja;
        QTest::newRow("espacos e # nas pontas") << "  ##FF8800 " << true << laranja;
        // The alpha pair comes last, RRGGBBAA: 0x80 gives 128.
        QTest::newRow("com alfa") << "FF880080" << true << QColor(255, 136, 0, 128);
        QTest::newRow("curta") << "FF88" << false << QColor();
        QTest::newRow("sete") << "FF8800F" << false << QColor();
        QTest::newRow("espaco no meio") << "FF 8800" << false << QColor();
        QTest::newRow("nao hexa") << "GG0000" << false << QColor();
        QTest::newRow("vazia") << "" << false << QColor();
        QTest::newRow("so #") << "###" << false << QColor();
        // A tab is not stripped like a space, so it stays in the text and spoils it.
        QTest::newRow("tab antes") << "\tFF8800" << false << QColor();
        QTest::newRow("prefixo 0x") << "0xFF8800" << false << QColor();
        // Six characters long, so the length passes; it is the 0x prefix that is refused.
        QTest::newRow("0x de seis") << "0xFF88" << false << QColor();
        // The sign takes one of the six places, leaving 0xFF880, which is read as 0F F8 80.
        QTest::newRow("mais conta no tamanho") << "+FF880" << true << QColor(0x0F, 0xF8, 0x80, 255);
        QTest::newRow("menos zero seis") << "-00000" << true << QColor(0, 0, 0, 255);
        // With eight characters the low byte is alpha, so zero means transparent black here but
        // opaque black in the six-character row.
        QTest::newRow("menos zero oito") << "-0000000" << true << QColor(0, 0, 0, 0);
        QTest::newRow("menos nao zero") << "-00001" << false << QColor();
        QTest::newRow("sinal sozinho com #") << "#+#" << false << QColor();
    }
    void leitura()
    {
        QFETCH(QString, texto);
        QFETCH(bool, valida);
        QFETCH(QColor, cor);
        const auto c = corDeHex(texto);
        QCOMPARE(c.has_value(), valida);
        // The packed 32-bit values are compared because QColor's own equality also looks at the
        // colour model and at 16-bit components.
        if (valida)
            QCOMPARE(c->rgba(), cor.rgba());
    }

    void escrita_data()
    {
        QTest::addColumn<QColor>("cor");
        QTest::addColumn<QString>("texto");
        QTest::newRow("vermelho") << QColor(255, 0, 0) << "FF0000";
        QTest::newRow("alfa some") << QColor(1, 2, 3, 7) << "010203";
        // Half of 255 is 127.5 and must come out as 128, which is 0x80.
        QTest::newRow("meio arredonda para cima") << QColor::fromRgbF(0.5f, 0.5f, 0.5f) << "808080";
        QTest::newRow("hsv convertido") << QColor::fromHsv(120, 255, 255) << "00FF00";
        QTest::newRow("paleta 0") << Menus::paleta()[0] << "E51C23";
    }
    void escrita()
    {
        QFETCH(QColor, cor);
        QFETCH(QString, texto);
        QCOMPARE(hex(cor), texto);
    }

    void idaEVolta()
    {
        for (int v = 0; v < 256; v += 5) {
            // The channels move differently, so swapped ones would show: v = 5 gives 05, FA and
            // 23. Small values also prove that the leading zero is written.
            const QColor c(v, 255 - v, (v * 7) % 256);
            QCOMPARE(corDeHex(hex(c))->rgba(), c.rgba());
        }
    }

    void clareza_data()
    {
        QTest::addColumn<QColor>("cor");
        QTest::addColumn<double>("esperada");
        QTest::newRow("branco") << QColor(Qt::white) << 1.0;
        QTest::newRow("preto") << QColor(Qt::black) << 0.0;
        // Lightness is the mean of the largest and smallest channels: (255 + 0) / 2 / 255 = 0.5.
        QTest::newRow("vermelho puro") << QColor(255, 0, 0) << 0.5;
        QTest::newRow("alfa nao conta") << QColor(255, 0, 0, 10) << 0.5;
        QTest::newRow("magenta do tema") << Tema::magenta << (248 + 40) / 255.0 / 2;
    }
    void clareza()
    {
        QFETCH(QColor, cor);
        QFETCH(double, esperada);
        // The :: is needed because this slot has the same name and hides the free function.
        QVERIFY(qAbs(::clareza(cor) - esperada) < 1e-6);
    }

    void itemMenu()
    {
        int vezes = 0;
        ItemMenu com(QStringLiteral("a"), true, {}, [&] { ++vezes; });
        QVERIFY(com.isChecked());
        com.trigger();
        QCOMPARE(vezes, 1);
        // A false second argument gives a plain item, not an unchecked checkable one.
        ItemMenu sem(QStringLiteral("b"), false, {}, {});
        QVERIFY(!sem.isCheckable());
        sem.trigger(); // no closure: nothing happens
    }
};

QTEST_MAIN(TstCores)
#include "tst_cores.moc"
