// retratito-treino-ocr: draws text lines for training and checking the recogniser the descrambler reads with.
// Each line is a PNG, a WordStr .box file and a .gt.txt with the text drawn. A seed makes a run reproducible.
#include "scrambler/Embaralhar.h"
#include "tools/treino-ocr/Gerador.h"
#include "tools/treino-ocr/Teto.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>

using namespace TreinoOcr;

namespace {
bool gravar(const QString& caminho, const QString& texto)
{
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(texto.toUtf8()) >= 0;
}

// An unreadable file and one with only blank lines both come back empty, which is what the callers
// that insist on texts test for. Lines are returned untrimmed, with the TABs the callers split
// them at.
QStringList lerLinhas(const QString& caminho)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList saida;
    for (const QString& l : QString::fromUtf8(f.readAll()).split(u'\n'))
        if (!l.trimmed().isEmpty())
            saida.append(l);
    return saida;
}

// The box is written against the height of the cut picture, because a.linha is measured inside it.
// The chain stops at the first failure, leaving behind the files already written.
bool salvar(const QString& base, const Amostra& a)
{
    return a.imagem.save(base + QStringLiteral(".png"))
           && gravar(base + QStringLiteral(".box"), caixaWordStr(a.texto, a.linha, a.imagem.height()))
           && gravar(base + QStringLiteral(".gt.txt"), a.texto + u'\n');
}
// Whole lines, as the quality suite counts them (K without a password, L with it, M: the wrong password must
// change nothing), but read back without a single error: what the judgement alone allows. Of a line with a TAB
// (a partial line of the suite) the whole line before it.
int medirTeto(const QStringList& arquivos, const QString& senha, const QString& senhaErrada)
{
    // Equal passwords would make M meaningless, since its wrong key would then be the right one.
    if (senha.isEmpty() || senhaErrada.isEmpty() || senha == senhaErrada) {
        std::fprintf(stderr, "--teto pede --senha e uma --senha-errada diferente\n");
        return 2;
    }
    const auto certa = Embaralhar::Chave::criar(senha), outra = Embaralhar::Chave::criar(senhaErrada);
    int k = 0, l = 0, m = 0, n = 0;
    // Counts a success silently and prints a failure with the phrase and what came back, so the
    // totals at the end can be traced to their lines.
    const auto conferir = [](bool ok, int& conta, const char* tipo, const QString& frase, const QString& volta) {
        if (ok)
            ++conta;
        else
            std::printf("FALHA %s %s  →  %s\n", tipo, qPrintable(frase), qPrintable(volta));
    };
    for (const QString& arquivo : arquivos) {
        const QStringList ls = lerLinhas(arquivo);
        if (ls.isEmpty()) {
            std::fprintf(stderr, "sem textos em %s\n", qPrintable(arquivo));
            return 2;
        }
        for (const QString& linha : ls) {
            const QString frase = linha.section(u'\t', 0, 0).trimmed();
            ++n;
            QString volta = voltaPerfeita(frase, {}, nullptr, nullptr);
            conferir(volta == frase, k, "K", frase, volta);
            volta = voltaPerfeita(frase, {}, certa, certa);
            conferir(volta == frase, l, "L", frase, volta);
            bool mudou = false;
            volta = voltaPerfeita(frase, {}, certa, outra, &mudou);
            // Judged by whether a segment was made, not by the text: when the wrong key rightly
            // changes nothing, volta is still the scrambled line and would not match frase.
            conferir(!mudou, m, "M", frase, volta);
        }
    }
    std::printf("teto: K %d/%d L %d/%d M %d/%d\n", k, n, l, n, m, n);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Has to be set before the QGuiApplication is built, which picks its platform there. Fonts and
    // images then work without a display; a value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser cl;
    cl.setApplicationDescription(QStringLiteral("Desenha linhas de texto para treinar o reconhecedor."));
    cl.addHelpOption();
    const QCommandLineOption saida(QStringLiteral("saida"), QStringLiteral("Pasta das linhas."), QStringLiteral("pasta"));
    const QCommandLineOption linhas(QStringLiteral("linhas"), QStringLiteral("Quantas linhas de treino."), QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption semente(QStringLiteral("semente"), QStringLiteral("Semente do sorteio."), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption parte(QStringLiteral("parte"), QStringLiteral("Parte deste processo (nomes e sorteio próprios)."), QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption dicionario(QStringLiteral("dicionario"), QStringLiteral("Lista de palavras Hunspell."), QStringLiteral("arquivo"),
                                        QStringLiteral("/usr/share/hunspell/pt_BR.dic"));
    const QCommandLineOption proibidas(QStringLiteral("proibidas"), QStringLiteral("Textos que o treino não pode conter (um por linha; o que vem antes de um TAB e depois dele)."),
                                       QStringLiteral("arquivo"));
    const QCommandLineOption frases(QStringLiteral("frases"), QStringLiteral("Em vez de treino: desenha estas frases (claras, tabela fixa e com a senha)."),
                                    QStringLiteral("arquivo"));
    const QCommandLineOption senha(QStringLiteral("senha"), QStringLiteral("Senha das frases embaralhadas com chave."), QStringLiteral("texto"));
    const QCommandLineOption teto(QStringLiteral("teto"),
                                  QStringLiteral("Em vez de treino: o que o julgamento devolve destas frases lidas sem erro nenhum (K, L e M)."),
                                  QStringLiteral("arquivo"));
    const QCommandLineOption errada(QStringLiteral("senha-errada"), QStringLiteral("Senha errada do --teto."), QStringLiteral("texto"));
    const QCommandLineOption letras(QStringLiteral("alfabeto"), QStringLiteral("Escreve o alfabeto do reconhecedor e sai."));
    const QCommandLineOption cru(QStringLiteral("cru"), QStringLiteral("Sem o preparo do leitor (tamanho, cinza, contraste)."));
    cl.addOptions({saida, linhas, semente, parte, dicionario, proibidas, frases, senha, letras, cru, teto, errada});
    cl.process(app);
    // This option and --teto write no pictures, so they are handled before --saida is demanded.
    if (cl.isSet(letras)) {
        std::printf("%s\n", alfabeto().toUtf8().constData());
        return 0;
    }
    if (cl.isSet(teto))
        return medirTeto(cl.values(teto), cl.value(senha), cl.value(errada));
    if (!cl.isSet(saida)) {
        std::fprintf(stderr, "falta --saida\n");
        return 2;
    }
    const QString pasta = cl.value(saida);
    QDir().mkpath(pasta);
    const int nParte = cl.value(parte).toInt();
    // Seed and part make one number, wrapping at 32 bits: seed 1 starts at 1000003 for part 0 and
    // at 1000004 for part 1, seed 2 at 2000006 for part 0. Parallel processes with the same seed
    // need different parts, or they would draw the same lines.
    QRandomGenerator rng(quint32(cl.value(semente).toUInt() * 1000003u + quint32(nParte)));
    const bool adaptar = !cl.isSet(cru);
    // Part 3 gives "p03-", which keeps the files of several parts apart in one folder.
    const QString prefixo = pasta + QStringLiteral("/p%1-").arg(nParte, 2, 10, QChar(u'0'));

    if (cl.isSet(frases)) {
        const std::shared_ptr<Embaralhar::Chave> chave = Embaralhar::Chave::criar(cl.value(senha));
        int n = 0, falhas = 0, frase = 0;
        for (const QString& arquivo : cl.values(frases))
            for (const QString& l : lerLinhas(arquivo))
                for (const QString& pedaco : l.split(u'\t')) {
                    const QString texto = pedaco.trimmed();
                    // Mode 0 is the plain text, 1 the fixed table and 2 the key, left out when
                    // there is none. n counts failed pictures too, hence the n - falhas in the
                    // summary.
                    for (int modo = 0; modo < (chave ? 3 : 2); ++modo, ++n) {
                        const auto a = desenhar(texto, modo > 0, modo == 2 ? chave : nullptr, sortearEstilo(rng), adaptar, rng);
                        static const char* const nomes[] = {"clara", "fixa", "senha"};
                        // The pictures of one phrase share its number and differ in the ending, as
                        // in "p00-e00003-fixa"; the number runs on across files and TAB pieces.
                        const QString base = prefixo + QStringLiteral("e%1-%2").arg(frase, 5, 10, QChar(u'0')).arg(QLatin1String(nomes[modo]));
                        if (!a || !salvar(base, *a))
                            ++falhas;
                    }
                    ++frase;
                }
        std::printf("%d linhas de avaliação, %d falharam\n", n - falhas, falhas);
        return falhas ? 1 : 0;
    }

    Proibidos fora;
    for (const QString& arquivo : cl.values(proibidas)) {
        const QStringList ls = lerLinhas(arquivo);
        // A list without texts stops the run: going on would let the lines meant to be kept out
        // into the training.
        if (ls.isEmpty()) {
            std::fprintf(stderr, "sem textos em %s\n", qPrintable(arquivo));
            return 2;
        }
        for (const QString& l : ls)
            for (const QString& pedaco : l.split(u'\t')) {
                fora.adicionar(pedaco);
                // The piece is kept out in its fixed-table form as well, because a line painted
                // with that table carries this form as its label.
                fora.adicionar(Embaralhar::trocar(pedaco));
            }
    }
    const QStringList palavras = Textos::lerDicionario(cl.value(dicionario));
    if (palavras.isEmpty()) {
        std::fprintf(stderr, "sem palavras em %s\n", qPrintable(cl.value(dicionario)));
        return 2;
    }
    Textos textos(palavras, rng);
    // Deriving a key is slow on purpose: a small pool of random passwords serves every keyed line.
    QList<std::shared_ptr<Embaralhar::Chave>> chaves;
    // The passwords come from the same generator as the lines, so a change in the size of the pool
    // shifts the draws that follow for a given seed.
    for (int i = 0; i < 24; ++i)
        if (auto c = Embaralhar::Chave::criar(textos.senha()))
            chaves.append(c);
    const int total = cl.value(linhas).toInt();
    int rejeitadas = 0;
    // n moves only after a save, so a refused line is replaced under the same number: the names
    // run without gaps until total is reached.
    for (int n = 0; n < total;) {
        // Draws 0 to 9 give random letters under the fixed table, 10 to 39 Portuguese with a key,
        // 40 to 74 Portuguese under the fixed table and 75 to 99 Portuguese left plain.
        const int tipo = rng.bounded(100);
        const QString claro = tipo < 10 ? textos.letras(8, 50) : textos.portugues(12, 64);
        const bool embaralhar = tipo < 75;
        const auto chave = tipo >= 10 && tipo < 40 ? chaves[rng.bounded(int(chaves.size()))] : nullptr;
        const auto a = desenhar(claro, embaralhar, chave, sortearEstilo(rng), adaptar, rng);
        if (!a || a->texto.isEmpty())
            continue;
        // Tested after drawing, since the painted text is known only then. The plain text is
        // checked too, because the label of a keyed line does not show it.
        if (fora.contem(claro) || fora.contem(a->texto)) {
            ++rejeitadas;
            continue;
        }
        if (!salvar(prefixo + QStringLiteral("%1").arg(n, 6, 10, QChar(u'0')), *a)) {
            std::fprintf(stderr, "não gravou em %s\n", qPrintable(pasta));
            return 1;
        }
        ++n;
    }
    std::printf("%d linhas, %d recusadas por conter textos guardados\n", total, rejeitadas);
    return 0;
}
