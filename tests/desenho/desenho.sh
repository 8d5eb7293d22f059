#!/bin/bash
# Runs the editor scenario as a user would and judges its whole output:
#   desenho.sh PROGRAMA PASTA PENDENTES
# PROGRAMA --teste-desenho PASTA must print 48 checks, end with "fim: enviar imagem=true legenda=nil",
# write its 17 pictures and exit 0 with no failed check. While the text reader is unfinished, exit 1 is
# accepted when every failed check is one of the reading checks listed in PENDENTES (a check number at
# the start of each line; # starts a comment).
set -u
programa="$1" pasta="$2" pendentes="$3"
[ -n "$pasta" ] || { echo "desenho.sh: falta a pasta"; exit 2; }

# Only these checks depend on reading text from the picture.
leitura=" 5 6 8 16 17 18 "
arquivos=(0-inicio.png 1-marcado.png 11-embaralhado.png 12-descriptografado.png 13-escolhendo-embaralhar.png
  15-campo-senha.png 14-embaralhado-com-senha.png 3-recorte-escolhido.png 4-recorte-mexido.png
  6-contorno-do-recorte.png 5-recorte-apagado.png 7-duplicado.png 8-rolagem.png 9-borrando.png 10-runas.png
  2-movido.png resultado.png)

erros=0
erro() {
  echo "desenho.sh: $*"
  erros=$((erros + 1))
}

permitidas=" "
if [ -e "$pendentes" ]; then
  while read -r n _; do
    case "$n" in '' | '#'*) continue ;; esac
    if [[ "$leitura" != *" $n "* ]]; then
      erro "$pendentes lista a conferência $n, que não depende da leitura (só 5, 6, 8, 16, 17 e 18 podem)"
    fi
    permitidas+="$n "
  done <"$pendentes"
fi

# Pictures of an earlier run must not count for this one.
rm -rf "$pasta"
saida=$("$programa" --teste-desenho "$pasta")
status=$?
printf '%s\n' "$saida"
echo "--- status $status"

total=0 falhas=0 fora=() passaram=" "
while IFS= read -r l; do
  case "$l" in
    "ok    "*) total=$((total + 1)) passaram+="$total " ;;
    "FALHA "*)
      total=$((total + 1)) falhas=$((falhas + 1))
      [[ "$permitidas" == *" $total "* ]] || fora+=("$total: ${l#FALHA }")
      ;;
  esac
done <<<"$saida"

[ "$total" = 48 ] || erro "$total conferências em vez de 48"
ultima=$(printf '%s\n' "$saida" | tail -n 1)
[ "$ultima" = "fim: enviar imagem=true legenda=nil" ] || erro "a última linha é \"$ultima\""
contagem=$(printf '%s\n' "$saida" | grep -c ' conferência(s) falharam$')
if [ "$falhas" = 0 ]; then
  [ "$status" = 0 ] || erro "nenhuma conferência falhou e mesmo assim saiu com $status"
  [ "$contagem" = 0 ] || erro "contou falhas sem nenhuma FALHA"
else
  [ "$status" = 1 ] || erro "$falhas conferência(s) falharam e saiu com $status"
  printf '%s\n' "$saida" | grep -qx "$falhas conferência(s) falharam" || erro "não disse que $falhas falharam"
  for f in "${fora[@]}"; do erro "falhou fora da lista de leitura pendente: $f"; done
fi

# The header of a PNG: its signature, then the width and height of its IHDR chunk.
tamanho() {
  local cab
  cab=$(od -An -tx1 -N24 "$1" | tr -d ' \n')
  [ "${cab:0:16}" = 89504e470d0a1a0a ] || return 1
  echo "$((16#${cab:32:8}))x$((16#${cab:40:8}))"
}
for a in "${arquivos[@]}"; do
  c="$pasta/$a"
  if [ ! -s "$c" ]; then
    erro "falta $a"
    continue
  fi
  t=$(tamanho "$c") || { erro "$a não é PNG"; continue; }
  case "$a" in
    # The 800 × 500 point selection at ratio 2.
    resultado.png) esperado=1600x1000 ;;
    # The password panel has its own size.
    15-campo-senha.png) esperado=$t ;;
    # The whole 1440 × 900 screen at ratio 2.
    *) esperado=2880x1800 ;;
  esac
  [ "$t" = "$esperado" ] || erro "$a tem $t pixels em vez de $esperado"
done
n=$(find "$pasta" -maxdepth 1 -type f | wc -l)
[ "$n" = 17 ] || erro "$n arquivos na pasta em vez de 17"

for n in $permitidas; do
  [[ "$passaram" == *" $n "* ]] && echo "desenho.sh: a conferência $n já passa; tire-a de $pendentes"
done
[ "$erros" = 0 ]
