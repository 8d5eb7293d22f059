/*
 * Table-driven checks of the key type and of its mapping to X11 keysyms. A test with a _data
 * partner runs once per row of it and reads the columns by name with QFETCH, so names and types
 * must agree in both methods. The first three pairs cover the text form, the display name and the
 * acceptance rule of Tecla. The rest go both ways between key codes and keysyms through TeclasX11,
 * and the last test ties the two together by walking the table of names.
 */
#include "nucleo/Tecla.h"
#include "platform/TeclasX11.h"

#include <QtTest>
#include <X11/keysym.h>

class TstTecla : public QObject {
    Q_OBJECT
private slots:
    void texto_data()
    {
        // Refused rows carry 0 in both number columns because a row must fill every column;
        // texto() does not compare them.
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("valida");
        QTest::addColumn<quint32>("codigo");
        QTest::addColumn<quint32>("mods");
        QTest::newRow("padrao") << "7:4608" << true << 7u << 4608u;
        QTest::newRow("print") << "105:0" << true << 105u << 0u;
        // Empty pieces around colons are dropped before counting, so this row still has two
        // numbers and passes, like the one after it.
        QTest::newRow("dois pontos dobrados") << "7::4608" << true << 7u << 4608u;
        QTest::newRow("dois pontos nas pontas") << ":7:4608:" << true << 7u << 4608u;
        // 4294967295 is 2^32 - 1, the largest quint32. The "estouro" row is one higher and must be
        // refused instead of wrapping to 0.
        QTest::newRow("maximo") << "4294967295:1" << true << 4294967295u << 1u;
        QTest::newRow("nenhum") << "nenhum" << false << 0u << 0u;
        QTest::newRow("um numero") << "7" << false << 0u << 0u;
        QTest::newRow("tres numeros") << "7:1:2" << false << 0u << 0u;
        QTest::newRow("letras") << "a:b" << false << 0u << 0u;
        QTest::newRow("estouro") << "4294967296:0" << false << 0u << 0u;
        // Signs and a leading space are refused, although common number parsers let some of them
        // through.
        QTest::newRow("negativo") << "-7:0" << false << 0u << 0u;
        QTest::newRow("mais") << "+7:0" << false << 0u << 0u;
        QTest::newRow("espaco") << " 7:0" << false << 0u << 0u;
    }
    void texto()
    {
        QFETCH(QString, texto);
        QFETCH(bool, valida);
        QFETCH(quint32, codigo);
        QFETCH(quint32, mods);
        const auto t = Tecla::deTexto(texto);
        QCOMPARE(t.has_value(), valida);
        if (valida) {
            QCOMPARE(t->codigo, codigo);
            QCOMPARE(t->mods, mods);
            // Round trip: the text written from a parsed key must parse back to an equal key, also
            // when the input had extra colons.
            QCOMPARE(Tecla::deTexto(t->texto()), t);
        }
    }

    void nome_data()
    {
        QTest::addColumn<quint32>("codigo");
        QTest::addColumn<quint32>("mods");
        QTest::addColumn<QString>("nome");
        // mods is a bit mask: 4608 is 0x1000 + 0x200, shown as Super and Shift.
        QTest::newRow("padrao") << 7u << 4608u << "Super+Shift+X";
        // 6912 is 0x1000 + 0x800 + 0x200 + 0x100. The name keeps the order Super, Ctrl, Alt,
        // Shift, which is not the order of the bits.
        QTest::newRow("todos") << 7u << 6912u << "Super+Ctrl+Alt+Shift+X";
        QTest::newRow("del") << 117u << 4096u << "Super+Del";
        // A code outside the name table falls back to "tecla" and its number, still after the
        // modifiers.
        QTest::newRow("sem nome") << 200u << 256u << "Ctrl+tecla 200";
        QTest::newRow("print") << 105u << 0u << "Print Screen";
        QTest::newRow("f1") << 122u << 0u << "F1";
        QTest::newRow("backspace") << 51u << 0u << "Backspace";
        QTest::newRow("f20") << 90u << 0u << "F20";
        QTest::newRow("espaco") << 49u << 0u << QString::fromUtf8("Espaço");
        QTest::newRow("seta") << 123u << 512u << QString::fromUtf8("Shift+←");
    }
    void nome()
    {
        QFETCH(quint32, codigo);
        QFETCH(quint32, mods);
        QFETCH(QString, nome);
        QCOMPARE((Tecla{codigo, mods}.nome()), nome);
    }

    void aceitavel_data()
    {
        QTest::addColumn<quint32>("codigo");
        QTest::addColumn<quint32>("mods");
        QTest::addColumn<bool>("aceita");
        // Shift alone does not make a letter acceptable, since the pair just types a capital;
        // Ctrl, Alt or Super does.
        QTest::newRow("shift+a") << 0u << 0x200u << false;
        QTest::newRow("ctrl+a") << 0u << 0x100u << true;
        QTest::newRow("alt+a") << 0u << 0x800u << true;
        QTest::newRow("super+a") << 0u << 0x1000u << true;
        // Function keys and Print need no modifier, unlike the bare letter in the last row.
        QTest::newRow("f5") << 96u << 0u << true;
        QTest::newRow("shift+f5") << 96u << 0x200u << true;
        QTest::newRow("print") << 105u << 0u << true;
        // Keys that are themselves modifiers or locks are refused even when a modifier bit is set.
        QTest::newRow("tecla ctrl com ctrl") << 55u << 0x100u << false;
        QTest::newRow("caps lock") << 57u << 0x100u << false;
        QTest::newRow("fn") << 63u << 0x1000u << false;
        QTest::newRow("a sozinho") << 0u << 0u << false;
    }
    void aceitavel()
    {
        QFETCH(quint32, codigo);
        QFETCH(quint32, mods);
        QFETCH(bool, aceita);
        QCOMPARE((Tecla{codigo, mods}.aceitavel()), aceita);
    }

    void simbolos_data()
    {
        QTest::addColumn<quint32>("codigo");
        QTest::addColumn<quint32>("simbolo");
        QTest::newRow("x") << 7u << quint32(XK_x);
        QTest::newRow("a") << 0u << quint32(XK_a);
        QTest::newRow("1") << 18u << quint32(XK_1);
        QTest::newRow("grave") << 50u << quint32(XK_grave);
        QTest::newRow("return") << 36u << quint32(XK_Return);
        QTest::newRow("kp enter") << 76u << quint32(XK_KP_Enter);
        QTest::newRow("backspace") << 51u << quint32(XK_BackSpace);
        QTest::newRow("delete") << 117u << quint32(XK_Delete);
        QTest::newRow("print") << 105u << quint32(XK_Print);
        QTest::newRow("f12") << 111u << quint32(XK_F12);
        QTest::newRow("f20") << 90u << quint32(XK_F20);
        QTest::newRow("super_l") << 59u << quint32(XK_Super_L);
        QTest::newRow("alt_r") << 61u << quint32(XK_Alt_R);
    }
    void simbolos()
    {
        QFETCH(quint32, codigo);
        QFETCH(quint32, simbolo);
        // The main keysym must come first in the list. value(0) gives 0 for an empty list, so an
        // unmapped code fails the comparison instead of reading out of range.
        QCOMPARE(TeclasX11::keysymsDoCodigo(codigo).value(0), simbolo);
        QCOMPARE(TeclasX11::codigoDoKeysym(simbolo), std::optional<quint32>(codigo));
    }

    void simbolosAlternativos_data()
    {
        QTest::addColumn<quint32>("simbolo");
        QTest::addColumn<quint32>("codigo");
        // Several keysyms may lead to one code: 105 also belongs to Print and 61 to Alt_R in
        // simbolos_data(). These are not the first entry, so the test asks for contains() and not
        // a position.
        QTest::newRow("sys_req") << quint32(XK_Sys_Req) << 105u;
        QTest::newRow("meta_l") << quint32(XK_Meta_L) << 58u;
        QTest::newRow("level3") << quint32(XK_ISO_Level3_Shift) << 61u;
        QTest::newRow("hyper_r") << quint32(XK_Hyper_R) << 62u;
    }
    void simbolosAlternativos()
    {
        QFETCH(quint32, simbolo);
        QFETCH(quint32, codigo);
        QCOMPARE(TeclasX11::codigoDoKeysym(simbolo), std::optional<quint32>(codigo));
        QVERIFY(TeclasX11::keysymsDoCodigo(codigo).contains(simbolo));
    }

    void semCodigo()
    {
        QVERIFY(!TeclasX11::codigoDoKeysym(XK_X).has_value()); // upper case is not level 0
        QVERIFY(!TeclasX11::codigoDoKeysym(XK_exclam).has_value());
        QVERIFY(!TeclasX11::codigoDoKeysym(0).has_value());
        // 63 is the code aceitavel_data() labels "fn". Having no keysym gives an empty list, not a
        // list holding 0.
        QVERIFY(TeclasX11::keysymsDoCodigo(63).isEmpty());
    }

    void todosOsNomesTemSimbolo()
    {
        // Every named key can be grabbed and recorded.
        for (auto it = Tecla::nomes().cbegin(); it != Tecla::nomes().cend(); ++it)
            QVERIFY2(!TeclasX11::keysymsDoCodigo(it.key()).isEmpty(), qPrintable(it.value()));
    }
};

QTEST_MAIN(TstTecla)
#include "tst_tecla.moc"
