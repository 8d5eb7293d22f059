#include "tools/treino-ocr/Teto.h"

#include "scrambler/Embaralhar.h"

#include <QFontMetricsF>

namespace TreinoOcr {

QString voltaPerfeita(const QString& claro, const QString& pedaco, const std::shared_ptr<Embaralhar::Chave>& cifra,
                      const std::shared_ptr<Embaralhar::Chave>& chave, bool* mudou)
{
    using namespace Embaralhar;
    const QString alvo = pedaco.isEmpty() ? claro : pedaco;
    QString lida = claro;
    const qsizetype onde = lida.indexOf(alvo);
    if (onde >= 0)
        lida.replace(onde, alvo.size(), cifra ? cifra->aplicar(alvo, false) : trocar(alvo));
    // The reader repairs every line it reads back, a right one too.
    lida = corrigirLeitura(lida, chave != nullptr);

    // Boxes from the font's advances, so gaps between words are what a picture of the line would show.
    QFont f(fonte().family());
    f.setPixelSize(19);
    const QFontMetricsF fm(f);
    const QStringList cs = caracteres(lida);
    const QRectF linha(20, 11, fm.horizontalAdvance(lida), fm.height());
    QList<std::optional<QRectF>> caixas;
    double x = linha.left();
    for (const QString& c : cs) {
        const double w = fm.horizontalAdvance(c);
        if (c.trimmed().isEmpty())
            caixas.append(std::nullopt);
        else
            caixas.append(QRectF(x, linha.top(), w, linha.height()));
        x += w;
    }
    Leitura l;
    l.r = QRectF(0, 0, linha.right() + 20, linha.bottom() + 11);
    l.descriptografar = true;
    l.chave = chave;
    l.linhas = {{lida, linha, palavrasDe(lida, linha, caixas)}};
    const QList<Linha> segs = montar(l);
    if (mudou)
        *mudou = !segs.isEmpty();
    return segs.isEmpty() ? lida : segs.first().linhaFinal;
}

} // namespace TreinoOcr
