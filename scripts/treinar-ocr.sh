#!/bin/bash
# Trains the recogniser the descrambler reads with (scrambler/modelo/retratito.traineddata): draws training lines
# with retratito-treino-ocr, trains a small LSTM network for a bounded time, continuing from the committed
# checkpoint when there is one, writes the model and the checkpoint, and measures the model on held-out lines.
#
#   treinar-ocr.sh [--minutos N] [--linhas N] [--semente N] [--taxa R] [--amostras PASTA] [--do-zero] [--so-avaliar]
#
# --taxa R continues at learning rate R (lstmtraining otherwise keeps the rate stored in the checkpoint).
#
# Work folder (generated lines, checkpoints, logs; never in git): $RETRATITO_TREINO, else build/treino-ocr.
# The texts of the quality suite and the held-out sentences (tests/embaralhar/amostras) are kept out of the
# training lines and are what the model is measured on.
set -euo pipefail

RAIZ=$(cd "$(dirname "$0")/.." && pwd)
TRABALHO=${RETRATITO_TREINO:-$RAIZ/build/treino-ocr}
MODELO=$RAIZ/scrambler/modelo
AMOSTRAS=$RAIZ/tests/embaralhar/amostras
MINUTOS=60
LINHAS=20000
SEMENTE=20261217
DO_ZERO=0
SO_AVALIAR=0
# Small on purpose: one font, a short alphabet. One bidirectional layer leaves the all-blank start within
# a few thousand lines; three stacked ones stayed there for over ten thousand.
REDE='[1,36,0,1 Ct3,3,16 Mp3,3 Lfys64 Lbx128 O1c1]'
TAXA=0.002
NOVA_TAXA=
# The password the quality suite scrambles with; the held-out keyed lines use it too.
SENHA_AVALIACAO='casa nova 42'
PARTES=8

while [ $# -gt 0 ]; do
  case "$1" in
    --minutos) MINUTOS=$2; shift 2 ;;
    --linhas) LINHAS=$2; shift 2 ;;
    --semente) SEMENTE=$2; shift 2 ;;
    --taxa) NOVA_TAXA=$2; shift 2 ;;
    --amostras) AMOSTRAS=$(cd "$2" && pwd); shift 2 ;;
    --do-zero) DO_ZERO=1; shift ;;
    --so-avaliar) SO_AVALIAR=1; shift ;;
    *) echo "opção desconhecida: $1" >&2; exit 2 ;;
  esac
done

diz() { echo "[$(date -u +%H:%M:%S)] $*"; }

# ---- tools
if ! command -v lstmtraining >/dev/null || ! command -v combine_lang_model >/dev/null; then
  diz "instalando as ferramentas de treino (tesseract-ocr)"
  apt-get install -y tesseract-ocr
fi
for t in tesseract lstmtraining lstmeval unicharset_extractor combine_lang_model; do
  command -v "$t" >/dev/null || { echo "falta $t (pacote tesseract-ocr)" >&2; exit 1; }
done

CONSTRUCAO=$RAIZ/build
[ -f "$CONSTRUCAO/build.ninja" ] || cmake -S "$RAIZ" -B "$CONSTRUCAO" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$CONSTRUCAO" -j8 --target retratito-treino-ocr
GERADOR=$CONSTRUCAO/tools/treino-ocr/retratito-treino-ocr

TEXTOS_SUITE=("$AMOSTRAS/frases.txt" "$AMOSTRAS/duas-linhas.txt" "$AMOSTRAS/misturadas.txt")
TEXTOS_RESERVADOS=("$AMOSTRAS/reservadas.txt")
for f in "${TEXTOS_SUITE[@]}" "${TEXTOS_RESERVADOS[@]}"; do
  [ -s "$f" ] || { echo "faltam os textos guardados: $f (use --amostras PASTA)" >&2; exit 1; }
done

mkdir -p "$TRABALHO" "$MODELO"
export QT_QPA_PLATFORM=offscreen

# ---- the starter: our alphabet, a pass-through recoder, no dictionaries
LINGUA=$TRABALHO/lingua
if [ ! -f "$LINGUA/retratito/retratito.traineddata" ]; then
  diz "montando o traineddata inicial"
  rm -rf "$LINGUA"; mkdir -p "$LINGUA/scripts" "$LINGUA/retratito"
  "$GERADOR" --alfabeto >"$LINGUA/alfabeto.txt"
  unicharset_extractor --output_unicharset "$LINGUA/unicharset" --norm_mode 1 "$LINGUA/alfabeto.txt" >/dev/null 2>&1
  # combine_lang_model wants a radical-stroke table even for a pass-through recoder; no Latin text needs one.
  echo >"$LINGUA/scripts/radical-stroke.txt"
  combine_lang_model --input_unicharset "$LINGUA/unicharset" --script_dir "$LINGUA/scripts" --output_dir "$LINGUA" \
    --lang retratito --pass_through_recoder >"$LINGUA/combine.log" 2>&1
fi
INICIAL=$LINGUA/retratito/retratito.traineddata

# lines → .lstmf, several at a time
para_lstmf() {
  find "$1" -name '*.png' | sort | sed 's/\.png$//' |
    xargs -P "$PARTES" -I{} sh -c 'tesseract "{}.png" "{}" --psm 6 lstm.train >/dev/null 2>&1 || echo "falhou: {}" >&2'
  find "$1" -name '*.lstmf' | sort >"$1.lista"
}

# ---- held-out lines: the suite's texts and the reserved sentences, plain, fixed table and keyed
AVALIACAO=$TRABALHO/avaliacao
RECEITA_AV="semente=$SEMENTE $(cat "$GERADOR" "${TEXTOS_SUITE[@]}" "${TEXTOS_RESERVADOS[@]}" | md5sum | cut -c1-12)"
if [ "$(cat "$AVALIACAO/receita" 2>/dev/null)" != "$RECEITA_AV" ]; then
  diz "desenhando as linhas de avaliação"
  rm -rf "$AVALIACAO"; mkdir -p "$AVALIACAO"
  args=()
  for f in "${TEXTOS_SUITE[@]}"; do args+=(--frases "$f"); done
  "$GERADOR" --saida "$AVALIACAO/suite" --semente "$SEMENTE" --senha "$SENHA_AVALIACAO" "${args[@]}"
  "$GERADOR" --saida "$AVALIACAO/reservadas" --semente "$SEMENTE" --senha "$SENHA_AVALIACAO" --frases "${TEXTOS_RESERVADOS[@]}"
  para_lstmf "$AVALIACAO/suite"
  para_lstmf "$AVALIACAO/reservadas"
  for c in suite reservadas; do
    for k in clara fixa senha; do grep -- "-$k.lstmf\$" "$AVALIACAO/$c.lista" >"$AVALIACAO/$c-$k.lista"; done
  done
  echo "$RECEITA_AV" >"$AVALIACAO/receita"
fi

avaliar() {
  diz "avaliação de $1 (erro por letra)"
  for c in suite reservadas; do
    for k in clara fixa senha; do
      printf '  %-11s %-7s ' "$c" "$k"
      lstmeval --model "$1" --eval_listfile "$AVALIACAO/$c-$k.lista" 2>&1 | grep -o 'BCER eval=[0-9.]*, BWER eval=[0-9.]*' || echo "?"
    done
  done
}

if [ "$SO_AVALIAR" = 1 ]; then
  avaliar "$MODELO/retratito.traineddata"
  exit 0
fi

# ---- training lines
DADOS=$TRABALHO/dados
RECEITA="linhas=$LINHAS partes=$PARTES $RECEITA_AV"
if [ "$(cat "$DADOS/receita" 2>/dev/null)" != "$RECEITA" ]; then
  diz "desenhando $LINHAS linhas de treino"
  rm -rf "$DADOS"; mkdir -p "$DADOS"
  proibidas=()
  for f in "${TEXTOS_SUITE[@]}" "${TEXTOS_RESERVADOS[@]}"; do proibidas+=(--proibidas "$f"); done
  pids=()
  for p in $(seq 0 $((PARTES - 1))); do
    "$GERADOR" --saida "$DADOS/l" --linhas $((LINHAS / PARTES)) --semente "$SEMENTE" --parte "$p" "${proibidas[@]}" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p"; done
  diz "fazendo os .lstmf"
  para_lstmf "$DADOS/l"
  echo "$RECEITA" >"$DADOS/receita"
fi
diz "$(wc -l <"$DADOS/l.lista") linhas de treino"

# ---- training, bounded in time
CK=$TRABALHO/ck
mkdir -p "$CK"
SALVO=$CK/salvo.checkpoint
partida=()
if [ "$DO_ZERO" = 0 ] && [ -s "$MODELO/retratito.checkpoint" ]; then
  cp "$MODELO/retratito.checkpoint" "$SALVO"
  partida=(--continue_from "$SALVO")
  [ -z "$NOVA_TAXA" ] || partida+=(--reset_learning_rate --learning_rate "$NOVA_TAXA")
  diz "continuando de scrambler/modelo/retratito.checkpoint${NOVA_TAXA:+, taxa $NOVA_TAXA}"
else
  rm -f "$SALVO"
  partida=(--net_spec "$REDE" --learning_rate "$TAXA")
  diz "do zero: $REDE"
fi
rm -f "$CK"/retratito_checkpoint
REGISTRO=$TRABALHO/treino-$(date -u +%Y%m%d-%H%M%S).log
diz "treinando por $MINUTOS minutos; registro em $REGISTRO"
OMP_THREAD_LIMIT=${OMP_THREAD_LIMIT:-4} lstmtraining "${partida[@]}" --traineddata "$INICIAL" \
  --model_output "$CK/retratito" --train_listfile "$DADOS/l.lista" --max_iterations 100000000 \
  --debug_interval 0 >"$REGISTRO" 2>&1 &
treino=$!

# A checkpoint is only copied once a later one has been announced, so a copy is never caught half written;
# the copy goes into scrambler/modelo/ as well, so a cut session loses little.
guardar() {
  local n
  n=$(grep -c 'wrote checkpoint' "$REGISTRO" || true)
  if [ "$n" -gt "${ultimo:-0}" ] && [ -s "$CK/retratito_checkpoint" ]; then
    cp "$CK/retratito_checkpoint" "$SALVO.novo" && cmp -s "$CK/retratito_checkpoint" "$SALVO.novo" || return 0
    mv "$SALVO.novo" "$SALVO"
    cp "$SALVO" "$MODELO/retratito.checkpoint.novo" && mv "$MODELO/retratito.checkpoint.novo" "$MODELO/retratito.checkpoint"
    ultimo=$n
  fi
}
fim=$(($(date +%s) + MINUTOS * 60))
ultimo=0
parar=0
trap 'parar=1' INT TERM
while kill -0 "$treino" 2>/dev/null && [ "$(date +%s)" -lt "$fim" ] && [ "$parar" = 0 ]; do
  sleep 20 &
  wait $! || true
  # Copy right after a new checkpoint line, while the next one is far off.
  guardar
done
kill -TERM "$treino" 2>/dev/null || true
wait "$treino" 2>/dev/null || true
grep 'At iteration' "$REGISTRO" | tail -3

# The last checkpoint on disk may have been cut by the stop: keep it only when it makes a model.
if [ -s "$CK/retratito_checkpoint" ] &&
  lstmtraining --stop_training --continue_from "$CK/retratito_checkpoint" --traineddata "$INICIAL" \
    --model_output "$CK/teste.traineddata" >/dev/null 2>&1; then
  cp "$CK/retratito_checkpoint" "$SALVO"
fi
[ -s "$SALVO" ] || { echo "nenhum checkpoint: o treino não chegou a gravar" >&2; exit 1; }
cp "$SALVO" "$MODELO/retratito.checkpoint"
lstmtraining --stop_training --continue_from "$SALVO" --traineddata "$INICIAL" \
  --model_output "$MODELO/retratito.traineddata"
diz "modelo em scrambler/modelo/retratito.traineddata"
avaliar "$MODELO/retratito.traineddata"
