/*
 * Puts exact bytes in config.txt, reads them through Ajustes::ler(), writes back through salvar(),
 * Guarda::config() or Guarda::configTirar(), and compares the resulting settings or the bytes on
 * disk. The tests share that one file under Guarda::pasta(), so init() deletes it before each test
 * and data row. A test that puts a directory in its place or locks the folder has to undo that
 * itself, because init() only removes a file. The later tests hinder the writers, with refused
 * permissions or something else in the file's place, and check both the failure reported and what
 * is left on disk.
 */
#include "nucleo/Ajustes.h"
#include "nucleo/Guarda.h"
#include "kit/Tema.h"
#include "tests/apoio/SemGravar.h"

#include <QtTest>
#include <sys/stat.h>

namespace {
QString arquivo() { return Guarda::pasta() + QStringLiteral("/config.txt"); }

// Replaces the whole file with raw bytes, so a test can store line ends and invalid UTF-8 exactly.
// QVERIFY returns from the function it stands in, so on a failed open it leaves this helper, not
// the calling test.
void escrever(const QByteArray& bytes)
{
    QDir().mkpath(Guarda::pasta());
    QFile f(arquivo());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened gives a marker instead of empty bytes, so a comparison can tell it
// from an empty file.
QByteArray conteudo()
{
    QFile f(arquivo());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<sem arquivo>");
}
} // namespace

// Qt Test runs the private slots as tests; one ending in _data fills the table for the slot of the
// same name, which then runs once per row.
class TstAjustes : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row, so no row sees the file of
    // the one before.
    void init() { QFile::remove(arquivo()); }

    void pastasIsoladas()
    {
        // The harness must never let a test near the real home.
        QVERIFY(Guarda::pasta().startsWith(qEnvironmentVariable("RETRATITO_TESTE_RAIZ")));
        QVERIFY(Guarda::pastaPrints().startsWith(qEnvironmentVariable("RETRATITO_TESTE_RAIZ")));
        QVERIFY(Guarda::pastaPrints().endsWith(QStringLiteral("/Imagens/Retratito")));
        // Asking for the path is not enough: the pictures folder must already exist as a
        // directory.
        QVERIFY(QFileInfo(Guarda::pastaPrints()).isDir());
    }

    // With no file, ler() gives the defaults, and salvar() must write them all out, not just those
    // that were changed.
    void primeiraGravacao()
    {
        const Ajustes a = Ajustes::ler();
        a.salvar();
        // The keys come out sorted, the unset fundoTexto as an empty value. The pasta value is
        // taken from Guarda because it depends on the test root.
        const QByteArray esperado = "abrirLink=0\natalho1=7:4608\natalho2=105:0\natualizar=1\navisos=1\n"
                                    "borrar=blocos\ncor=E51C23\nesp.caneta=4\nesp.linha=4\nesp.marcaTexto=18\n"
                                    "esp.retangulo=4\nesp.seta=4\nfonte=20\nfundoTexto=\nlegenda=0\npasta="
                                    + Guarda::pastaPrints().toUtf8() + "\nsalvarCopia=1\n";
        QCOMPARE(conteudo(), esperado);
    }

    // One file line, and the text form salvar() then writes for that key.
    void leitura_data()
    {
        QTest::addColumn<QByteArray>("arquivo");
        QTest::addColumn<QString>("chave");
        // "<padrao>" stands for the folder Guarda::pastaPrints() gives; leitura() swaps it in.
        QTest::addColumn<QString>("esperado");
        QTest::newRow("espacos em volta") << QByteArray("   fonte  =  24   \n") << "fonte" << "24";
        // Sizes are not limited to positive numbers on reading; a sign is accepted, and a plus is
        // lost when the value is written again.
        QTest::newRow("fonte negativa") << QByteArray("fonte=-3\n") << "fonte" << "-3";
        QTest::newRow("fonte com mais") << QByteArray("fonte=+7\n") << "fonte" << "7";
        // The whole value has to be a number: the leading 12 is not used, and the size falls back
        // to 20.
        QTest::newRow("fonte 12pt") << QByteArray("fonte=12pt\n") << "fonte" << "20";
        // This is 2^63, one more than a signed 64-bit integer holds, so it gives the default and
        // neither wraps nor clamps. The next row, 2^63 - 1, is kept as it is.
        QTest::newRow("fonte estouro") << QByteArray("fonte=9223372036854775808\n") << "fonte" << "20";
        QTest::newRow("fonte maxima") << QByteArray("fonte=9223372036854775807\n") << "fonte" << "9223372036854775807";
        QTest::newRow("segunda fonte vence") << QByteArray("fonte=30\nfonte=31\n") << "fonte" << "31";
        // "nenhum" is a valid value, a shortcut switched off; unreadable text such as "abc" brings
        // the default shortcut back instead.
        QTest::newRow("atalho nenhum") << QByteArray("atalho2=nenhum\n") << "atalho2" << "nenhum";
        QTest::newRow("atalho abc") << QByteArray("atalho1=abc\n") << "atalho1" << "7:4608";
        QTest::newRow("atalho lido") << QByteArray("atalho1=122:256\n") << "atalho1" << "122:256";
        // A flag that is present with text such as "true", or with nothing, reads as off even
        // though the default is on. The default applies when the key is absent, as two rows below.
        QTest::newRow("avisos true") << QByteArray("avisos=true\n") << "avisos" << "0";
        QTest::newRow("avisos vazio") << QByteArray("avisos=\n") << "avisos" << "0";
        QTest::newRow("avisos ausente") << QByteArray("") << "avisos" << "1";
        QTest::newRow("abrirLink 1") << QByteArray("abrirLink=1\n") << "abrirLink" << "1";
        // Style names are matched with their case: "Runas" is unknown and gives the default
        // blocos.
        QTest::newRow("borrar Runas") << QByteArray("borrar=Runas\n") << "borrar" << "blocos";
        QTest::newRow("borrar runas") << QByteArray("borrar=runas\n") << "borrar" << "runas";
        QTest::newRow("pasta vazia") << QByteArray("pasta=\n") << "pasta" << "<padrao>";
        QTest::newRow("pasta de espacos") << QByteArray("pasta=   \n") << "pasta" << "<padrao>";
        // The line is split at the first equals sign; later ones belong to the value.
        QTest::newRow("pasta com =") << QByteArray("pasta=/tmp/a=b\n") << "pasta" << "/tmp/a=b";
        QTest::newRow("cor com #") << QByteArray("cor=#00FF00\n") << "cor" << "00FF00";
        QTest::newRow("cor ruim") << QByteArray("cor=zzz\n") << "cor" << "E51C23";
        // A bad background colour means no background, written as an empty value, while a bad cor
        // goes back to E51C23.
        QTest::newRow("fundo zzz") << QByteArray("fundoTexto=zzz\n") << "fundoTexto" << "";
        QTest::newRow("fundo lido") << QByteArray("fundoTexto=112233\n") << "fundoTexto" << "112233";
        QTest::newRow("espessura") << QByteArray("esp.caneta=9\n") << "esp.caneta" << "9";
        QTest::newRow("espessura ruim") << QByteArray("esp.seta=x\n") << "esp.seta" << "4";
        QTest::newRow("linhas windows") << QByteArray("fonte=22\r\navisos=0\r\n") << "fonte" << "22";
        // This row and the next five each use another separator that must end a line as LF does.
        // If one did not, avisos would swallow the rest and fonte would stay 20 instead of 23.
        QTest::newRow("separador VT") << QByteArray("avisos=0\vfonte=23") << "fonte" << "23";
        QTest::newRow("separador FF") << QByteArray("avisos=0\ffonte=23") << "fonte" << "23";
        QTest::newRow("separador CR") << QByteArray("avisos=0\rfonte=23") << "fonte" << "23";
        // The literal is split because a hex escape takes every hex digit that follows, and the f
        // of fonte is one.
        QTest::newRow("separador NEL") << QByteArray("avisos=0\xc2\x85" "fonte=23") << "fonte" << "23";
        QTest::newRow("separador LS") << QByteArray("avisos=0\xe2\x80\xa8" "fonte=23") << "fonte" << "23";
        QTest::newRow("separador PS") << QByteArray("avisos=0\xe2\x80\xa9" "fonte=23") << "fonte" << "23";
        QTest::newRow("utf8 invalido em outra linha") << QByteArray("fonte=25\n\xff\xfe\n") << "fonte" << "25";
        // The second line is skipped as invalid, so the last-one-wins rule does not apply and the
        // earlier 25 stands.
        QTest::newRow("utf8 invalido na propria linha") << QByteArray("fonte=25\nfonte=3\xff\n") << "fonte" << "25";
        QTest::newRow("tab em volta") << QByteArray("\tfonte\t=\t26\t\n") << "fonte" << "26";
    }
    void leitura()
    {
        // Inside this test the name arquivo means the row's bytes and hides the path function;
        // escrever() still uses the function.
        QFETCH(QByteArray, arquivo);
        QFETCH(QString, chave);
        QFETCH(QString, esperado);
        escrever(arquivo);
        // entradas() turns the settings back into text, so one comparison covers both the reading
        // and the form to be written.
        const QString valor = Ajustes::ler().entradas().value(chave);
        QCOMPARE(valor, esperado == QLatin1String("<padrao>") ? Guarda::pastaPrints() : esperado);
    }

    void mesclaELixo()
    {
        // The second, third and fourth lines have an empty key, no equals sign and nothing but
        // blanks, so they give no entry. The last gives key alfa with value a=b, once split at the
        // first equals sign and trimmed.
        escrever("zeta=1\n=comeca com igual\nsem igual\n  \nfonte=30\nfonte=31\nalfa = a=b \r\n");
        Guarda::config({{QStringLiteral("fonte"), QStringLiteral("40")}, {QStringLiteral("Beta"), QStringLiteral("x")}});
        // Unknown keys stay, garbage and duplicates go, capitals sort first, one final newline.
        QCOMPARE(conteudo(), QByteArray("Beta=x\nalfa=a=b\nfonte=40\nzeta=1\n"));
        // Ajustes has no field for zeta or Beta, so its save must merge into the file and not
        // replace it with its own keys.
        Ajustes::ler().salvar();
        QVERIFY(conteudo().contains("zeta=1\n"));
        QVERIFY(conteudo().contains("Beta=x\n"));
    }

    // A stray byte costs only its own line: the launch and the end of a capture rewrite the
    // file, and every other line must come through, sorted, with the bad line kept as it was.
    void byteRuim_data()
    {
        QTest::addColumn<QByteArray>("arquivo");
        // ruim is the line expected back byte for byte at the end of the file; fica is a good line
        // that must survive beside it.
        QTest::addColumn<QByteArray>("ruim");
        QTest::addColumn<QByteArray>("fica");
        // In UTF-8 the byte E9 opens a three-byte sequence, and the r after it cannot continue
        // one, so the line is invalid.
        const QByteArray ruim = "pasta=/fotos/f\xe9rias";
        QTest::newRow("primeira linha") << ruim + "\nfonte=31\nzeta=1\n" << ruim << QByteArray("fonte=31\n");
        QTest::newRow("linha do meio") << "fonte=31\n" + ruim + "\nzeta=1\n" << ruim << QByteArray("fonte=31\n");
        // The bad line has no line end here, yet the rewritten file must end it with a newline.
        QTest::newRow("ultima linha sem fim") << "fonte=31\nzeta=1\n" + ruim << ruim << QByteArray("fonte=31\n");
        // E2 80 lacks its third byte. The newline after it must still end the line, or zeta=1
        // would be lost with it.
        QTest::newRow("sequencia cortada") << QByteArray("fonte=31\nx=\xe2\x80\nzeta=1\n") << QByteArray("x=\xe2\x80")
                                           << QByteArray("fonte=31\n");
        QTest::newRow("CR sozinho") << QByteArray("fonte=31\rzeta=1\r\xff\r") << QByteArray("\xff")
                                    << QByteArray("fonte=31\n");
        // The lengths are given because a NUL would otherwise end the literal: 9 + 9 + 7 + 3 = 28
        // bytes. NUL is valid UTF-8, so nulo stays an ordinary entry, while C0 AF is not valid and
        // is the kept line.
        QTest::newRow("NUL") << QByteArray("fonte=31\nnulo=a\0b\nzeta=1\n\xc0\xaf\n", 28)
                             << QByteArray("\xc0\xaf") << QByteArray("nulo=a\0b\n", 9);
    }
    // Rewrites the file through both writers in turn, since each must carry the invalid line
    // along.
    void byteRuim()
    {
        QFETCH(QByteArray, arquivo);
        QFETCH(QByteArray, ruim);
        QFETCH(QByteArray, fica);
        escrever(arquivo);
        QCOMPARE(Ajustes::ler().tamFonte, 31);
        Guarda::config({{QStringLiteral("iniciar"), QStringLiteral("0")}}); // the launch
        Ajustes::ler().salvar();                                           // the end of a capture
        const QByteArray depois = conteudo();
        QVERIFY2(depois.contains(fica), depois.constData());
        QVERIFY(depois.contains("zeta=1\n"));
        QVERIFY(depois.contains("iniciar=0\n"));
        QVERIFY(depois.endsWith(ruim + '\n'));
        // Two rewrites have happened by now; the kept line must not be added again by each.
        QCOMPARE(depois.count(ruim), 1);
        // Sorted keys, then the kept line; reading it back gives the same settings.
        QVERIFY(depois.indexOf("abrirLink=") < depois.indexOf("zeta=1"));
        QVERIFY(depois.indexOf("zeta=1") < depois.indexOf(ruim));
        QCOMPARE(Ajustes::ler().tamFonte, 31);
        Ajustes::ler().salvar();
        // A further save changes nothing: the sorted form with its kept line at the end is stable.
        QCOMPARE(conteudo(), depois);
    }

    // A settings file that exists but cannot be read is left alone: nothing replaces it.
    void arquivoIlegivel()
    {
        QDir().mkpath(arquivo()); // a folder where the file should be: open() fails
        Guarda::config({{QStringLiteral("fonte"), QStringLiteral("40")}});
        Ajustes::ler().salvar();
        Guarda::configTirar(QStringLiteral("fonte"));
        QVERIFY(QFileInfo(arquivo()).isDir());
        QCOMPARE(Ajustes::ler().tamFonte, 20);
        // init() uses QFile::remove, which does not delete a directory, so it has to go here.
        QDir(arquivo()).removeRecursively();
    }

    // Every writer answers whether the file now holds its entries, and why not: the old file stays
    // whole, and once the cause is gone the same write goes through.
    void gravacaoRecusada_data()
    {
        QTest::addColumn<QString>("caso");
        // Guarda::Falha is stored as an int and cast back in the test.
        QTest::addColumn<int>("falha");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("pasta só de leitura") << "pasta" << int(Guarda::Falha::semPermissao)
                                             << "a pasta não deixa gravar";
        QTest::newRow("arquivo só de leitura") << "arquivos" << int(Guarda::Falha::arquivoSemPermissao)
                                               << "o arquivo não deixa gravar";
        QTest::newRow("pasta e arquivo só de leitura") << "ambos" << int(Guarda::Falha::ambosSemPermissao)
                                                       << "a pasta e o arquivo não deixam gravar";
        QTest::newRow("arquivo sem leitura") << "ilegivel" << int(Guarda::Falha::ilegivel)
                                             << "o arquivo atual não dá para ler";
        QTest::newRow("pasta no lugar do arquivo") << "diretorio" << int(Guarda::Falha::ocupado)
                                                   << "o lugar do arquivo está ocupado por outra coisa";
        QTest::newRow("arquivo no lugar da pasta") << "arquivo" << int(Guarda::Falha::ocupado)
                                                   << "o lugar do arquivo está ocupado por outra coisa";
        QTest::newRow("pasta de cima só de leitura, sem a nossa") << "acima" << int(Guarda::Falha::semPermissao)
                                                                 << "a pasta não deixa gravar";
    }
    // Each row sets up one obstacle, checks that the writers report it, removes it and repeats the
    // same save. A writer returns std::nullopt on success and the failure otherwise.
    void gravacaoRecusada()
    {
        QFETCH(QString, caso);
        QFETCH(int, falha);
        QFETCH(QString, motivo);
        const QByteArray original = "avisos=1\nfonte=30\n";
        escrever(original);
        const bool soLeitura = caso == QLatin1String("pasta") || caso == QLatin1String("arquivos")
                               || caso == QLatin1String("ambos");
        // In these four cases the original file is still in place and must come through unchanged.
        // In the others it has been removed or replaced, and an empty value skips that comparison.
        const QByteArray antes = soLeitura || caso == QLatin1String("ilegivel") ? original : QByteArray();
        // Both locks are declared before the scope guard, so they still exist when the guard runs
        // and resets them.
        std::unique_ptr<SemGravar> trava;
        std::optional<SemPrivilegio> semPrivilegio;
        // A failed check returns early, so this guard lifts the locks and clears the obstacle for
        // the next row. The locks go first, because a locked folder would refuse the removals
        // after them.
        auto desfazer = qScopeGuard([&] {
            trava.reset();
            semPrivilegio.reset();
            QFile::setPermissions(arquivo(), QFile::ReadOwner | QFile::WriteOwner);
            if (QFileInfo(Guarda::pasta()).isFile())
                QFile::remove(Guarda::pasta());
            if (QFileInfo(arquivo()).isDir())
                QDir(arquivo()).removeRecursively();
            QDir().mkpath(Guarda::pasta());
        });
        if (soLeitura) {
            const auto qual = caso == QLatin1String("pasta")      ? SemGravar::Trava::pasta
                              : caso == QLatin1String("arquivos") ? SemGravar::Trava::arquivos
                                                                  : SemGravar::Trava::ambos;
            trava = std::make_unique<SemGravar>(Guarda::pasta(), qual);
            // If the lock did not hold, the results below would say nothing about refused writes.
            QVERIFY2(trava->recusa(), "a pasta ou o arquivo ainda aceitam gravar");
        } else if (caso == QLatin1String("ilegivel")) {
            // Only the file is closed; the folder takes new files.
            QFile::setPermissions(arquivo(), {});
            // Mode bits alone do not stop root from reading, so the check below confirms that the
            // file is really closed before the writers are tried.
            semPrivilegio.emplace();
            QVERIFY2(!QFile(arquivo()).open(QIODevice::ReadOnly), "o arquivo ainda se deixa ler");
        } else if (caso == QLatin1String("acima")) {
            // $XDG_CONFIG_HOME refuses and holds no Retratito/ yet: the folder cannot be made.
            QVERIFY(QDir(Guarda::pasta()).removeRecursively());
            // The lock is on the parent and comes after the removal of the settings folder, which
            // a locked parent would refuse.
            trava = std::make_unique<SemGravar>(QFileInfo(Guarda::pasta()).path(), SemGravar::Trava::pasta);
            QVERIFY2(trava->recusa(), "a pasta de configuração ainda aceita gravar");
        } else if (caso == QLatin1String("diretorio")) {
            // The file has to go first: mkpath cannot make a directory where a file stands.
            QFile::remove(arquivo());
            QVERIFY(QDir().mkpath(arquivo()));
        } else {
            // A plain file takes the settings folder's own path, so the folder can neither be used
            // nor created.
            QVERIFY(QDir(Guarda::pasta()).removeRecursively());
            QFile f(Guarda::pasta());
            QVERIFY(f.open(QIODevice::WriteOnly));
        }

        Ajustes a = Ajustes::ler();
        // The original has avisos=1, so reading false at the end shows that the repeated save
        // reached the file.
        a.avisos = false;
        QCOMPARE(a.salvar(), std::optional(Guarda::Falha(falha)));
        QCOMPARE(Guarda::config({{QStringLiteral("iniciar"), QStringLiteral("0")}}),
                 std::optional(Guarda::Falha(falha)));
        // Removing a key is tried where the original file with its fonte line is still there; the
        // three cases left out no longer have it.
        if (caso != QLatin1String("diretorio") && caso != QLatin1String("arquivo") && caso != QLatin1String("acima"))
            QCOMPARE(Guarda::configTirar(QStringLiteral("fonte")), std::optional(Guarda::Falha(falha)));
        QCOMPARE(Guarda::motivo(Guarda::Falha(falha)), motivo);
        QCOMPARE(Guarda::mensagem(Guarda::Falha(falha)),
                 QStringLiteral("Não deu para gravar as configurações: ") + motivo + u'.');
        // The undoing from here on is done in the open, with checks, so the guard must not do it a
        // second time.
        desfazer.dismiss();
        trava.reset();
        semPrivilegio.reset();
        QFile::setPermissions(arquivo(), QFile::ReadOwner | QFile::WriteOwner);
        if (!antes.isEmpty())
            QCOMPARE(conteudo(), antes);
        if (QFileInfo(Guarda::pasta()).isFile())
            QVERIFY(QFile::remove(Guarda::pasta()));
        if (QFileInfo(arquivo()).isDir())
            QVERIFY(QDir(arquivo()).removeRecursively());

        // The same object is saved again. In the "arquivo" and "acima" cases the settings folder
        // does not exist at this point, so the save has to create it too.
        QCOMPARE(a.salvar(), std::nullopt);
        QCOMPARE(Ajustes::ler().avisos, false);
    }

    // A config.txt that is not a regular file within the bound reads as empty at once and is never
    // replaced: a FIFO would hold the read until a writer came, an endless device would fill the memory.
    void naoRegular_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<int>("falha"); // -1: read and written as usual
        QTest::newRow("FIFO") << "fifo" << int(Guarda::Falha::ocupado);
        QTest::newRow("link para /dev/zero") << "zero" << int(Guarda::Falha::ocupado);
        QTest::newRow("um byte acima do limite") << "acima" << int(Guarda::Falha::ilegivel);
        // The limit itself is allowed: a file of exactly limiteConfig bytes is read, and one byte
        // more is refused.
        QTest::newRow("no limite") << "limite" << -1;
    }
    void naoRegular()
    {
        QFETCH(QString, caso);
        QFETCH(int, falha);
        QDir().mkpath(Guarda::pasta());
        // For the link this removes the link itself, not /dev/zero.
        auto tirar = qScopeGuard([] { QFile::remove(arquivo()); });
        // A setting that shows whether the file was read, padded with a line the reader skips.
        auto comTamanho = [](qint64 tamanho) {
            QByteArray b = "fonte=31\n";
            // The setting takes 9 bytes and the last newline 1, so for a size of 100 there are 90
            // # signs. The padding has no equals sign and gives no entry.
            return b + QByteArray(tamanho - b.size() - 1, '#') + '\n';
        };
        QByteArray antes;
        if (caso == QLatin1String("fifo")) {
            QCOMPARE(mkfifo(QFile::encodeName(arquivo()).constData(), 0600), 0);
        } else if (caso == QLatin1String("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), arquivo()));
        } else {
            antes = comTamanho(caso == QLatin1String("acima") ? Guarda::limiteConfig + 1 : Guarda::limiteConfig);
            escrever(antes);
        }
        // What is there now, as the tests below must find it again.
        auto igual = [&] {
            struct stat st {};
            // lstat describes the entry itself; stat would follow the link and report the device.
            if (lstat(QFile::encodeName(arquivo()).constData(), &st) != 0)
                return false;
            if (caso == QLatin1String("fifo"))
                return S_ISFIFO(st.st_mode);
            if (caso == QLatin1String("zero"))
                return S_ISLNK(st.st_mode) && QFileInfo(arquivo()).symLinkTarget() == QLatin1String("/dev/zero");
            // The contents are read just for a regular file, and after the type check: opening a
            // FIFO to read would wait for a writer.
            return S_ISREG(st.st_mode) && conteudo() == antes;
        };

        if (falha < 0) {
            QCOMPARE(Ajustes::ler().tamFonte, 31);
            QCOMPARE(Guarda::config({{QStringLiteral("iniciar"), QStringLiteral("0")}}), std::nullopt);
            // The padding line is valid text but no entry, so the rewrite drops it and the file
            // shrinks to two lines.
            QCOMPARE(conteudo(), QByteArray("fonte=31\niniciar=0\n"));
            return;
        }
        QCOMPARE(Guarda::config(), Guarda::Mapa());
        Ajustes a = Ajustes::ler();
        // In the oversized case the file does say fonte=31, so 20 shows that it was not read even
        // in part.
        QCOMPARE(a.tamFonte, 20);
        a.avisos = false;
        QCOMPARE(a.salvar(), std::optional(Guarda::Falha(falha)));
        QCOMPARE(Guarda::config({{QStringLiteral("iniciar"), QStringLiteral("0")}}),
                 std::optional(Guarda::Falha(falha)));
        // True here means that a failure came back, since success is an empty optional. Which
        // failure it is goes unchecked.
        QVERIFY(Guarda::configTirar(QStringLiteral("fonte")));
        QVERIFY(igual());
    }

    void mapaVazio()
    {
        // Passing a map, even an empty one, is a write: the missing file is created with just the
        // final newline.
        Guarda::config({});
        QCOMPARE(conteudo(), QByteArray("\n"));
    }

    void tirar()
    {
        const QByteArray original = "b=2\n  a = 1 \n";
        escrever(original);
        // Removing an absent key must not rewrite the file, or the blanks around a = 1 would be
        // trimmed away.
        Guarda::configTirar(QStringLiteral("nada"));
        QCOMPARE(conteudo(), original); // untouched, byte for byte
        Guarda::configTirar(QStringLiteral("a"));
        QCOMPARE(conteudo(), QByteArray("b=2\n"));
    }

    // Each value up to PS holds a line separator that the reader accepts. Written raw, the rest of
    // the value would come back as a line of its own and switch atalho1 off.
    void quebraInjetada_data()
    {
        QTest::addColumn<QString>("valor");
        QTest::newRow("LF") << "/tmp/x\natalho1=nenhum";
        QTest::newRow("CR") << "/tmp/x\ratalho1=nenhum";
        QTest::newRow("VT") << "/tmp/x\vatalho1=nenhum";
        QTest::newRow("FF") << "/tmp/x\fatalho1=nenhum";
        QTest::newRow("NEL") << QString::fromUtf8("/tmp/x\xc2\x85" "atalho1=nenhum");
        QTest::newRow("LS") << QString::fromUtf8("/tmp/x\xe2\x80\xa8" "atalho1=nenhum");
        QTest::newRow("PS") << QString::fromUtf8("/tmp/x\xe2\x80\xa9" "atalho1=nenhum");
        // The length covers six characters of path, the NUL and the y; without it the text would
        // stop at the NUL.
        QTest::newRow("NUL") << QString::fromUtf8("/tmp/x\0y", 8);
        QTest::newRow("C1") << QString::fromUtf8("/tmp/x\xc2\x9b" "y");
    }
    void quebraInjetada()
    {
        QFETCH(QString, valor);
        escrever("pasta=/tmp/antiga\n");
        Ajustes a = Ajustes::ler();
        a.pasta = valor;
        a.tamFonte = 33;
        a.salvar();
        const Ajustes b = Ajustes::ler();
        // The value is refused whole, not cut at the control character, and the entry already in
        // the file stays.
        QCOMPARE(b.pasta, QStringLiteral("/tmp/antiga")); // dropped entry, stored value kept
        // This is the default shortcut; an injected line would have left it empty.
        QCOMPARE(b.atalho1, (std::optional<Tecla>(Tecla{7, 4608})));
        // The refused entry does not stop the others in the same save.
        QCOMPARE(b.tamFonte, 33);
    }

    // The fields set here all differ from their defaults, so a key lost on the way would come back
    // as the default and fail the comparison.
    void idaEVolta()
    {
        Ajustes a;
        a.atalho1.reset();
        // 0x1200 is 4608, so this is written as 122:4608.
        a.atalho2 = Tecla{122, 0x1200};
        a.avisos = false;
        a.abrirLink = true;
        a.legenda = true;
        a.tamFonte = 31;
        a.cor = QColor(1, 2, 3);
        a.fundoTexto = QColor(250, 251, 252);
        a.borrar = EstiloBorrar::runas;
        a.espessuras[Ferramenta::seta] = 11;
        a.pasta = QStringLiteral("/tmp/prints com espaço");
        a.salvar();
        const Ajustes b = Ajustes::ler();
        QCOMPARE(b.entradas(), a.entradas());
    }

    void restaurarDesenho()
    {
        Ajustes a;
        a.tamFonte = 50;
        a.cor = Qt::blue;
        a.fundoTexto = Qt::white;
        a.espessuras[Ferramenta::caneta] = 30;
        a.avisos = false;
        a.restaurarDesenho();
        QCOMPARE(a.tamFonte, 20);
        QCOMPARE(hex(a.cor), QStringLiteral("E51C23"));
        QVERIFY(!a.fundoTexto);
        QCOMPARE(a.espessuras, Ajustes::padraoEspessuras());
        QVERIFY(!a.avisos); // untouched
        // init() removed the file, so its absence shows that restoring the drawing defaults
        // changes just the object, and keeping them takes a salvar().
        QVERIFY(!QFile::exists(arquivo())); // not saved
    }

    // Names must match whole and with their case; a prefix such as "marca" is refused.
    void enumeracoes()
    {
        QCOMPARE(ferramentaDeNome(QStringLiteral("marcaTexto")), std::optional(Ferramenta::marcaTexto));
        QVERIFY(!ferramentaDeNome(QStringLiteral("MarcaTexto")));
        QVERIFY(!ferramentaDeNome(QStringLiteral("marca")));
        QVERIFY(!estiloDeNome(QStringLiteral("Runas")));
        QCOMPARE(estiloDeNome(QStringLiteral("runas")), std::optional(EstiloBorrar::runas));
        // Each tool's raw name must lead back to the same tool, so a tool added to the list
        // without a matching name fails here.
        for (Ferramenta f : todasFerramentas)
            QCOMPARE(ferramentaDeNome(nomeBruto(f)), std::optional(f));
    }
};

QTEST_MAIN(TstAjustes)
#include "tst_ajustes.moc"
