#pragma once
// What the descrambler's judgement alone allows: a line read back without a single recogniser error.
#include <QString>
#include <memory>

namespace Embaralhar {
class Chave;
}

namespace TreinoOcr {

// `claro` with `pedaco` (all of it when empty) scrambled by `cifra` (the fixed table when null), read back
// perfectly and repaired as the reader repairs what it reads, each character boxed where the painting font puts
// it (the font's own spacing, not the stretch a painted piece gets), then descrambled with `chave` (the fixed
// table when null) through the scrambler's own judgement. `mudou` says whether any segment was made.
QString voltaPerfeita(const QString& claro, const QString& pedaco, const std::shared_ptr<Embaralhar::Chave>& cifra,
                      const std::shared_ptr<Embaralhar::Chave>& chave, bool* mudou = nullptr);

} // namespace TreinoOcr
