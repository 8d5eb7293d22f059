#!/bin/bash
# The editor scenario where two of its pictures cannot be written: one on a full disk, one whose name a
# folder takes. The run goes to its end, writes the other pictures, says which two failed and exits 1.
#   sem-gravar.sh PROGRAMA PASTA
set -u
programa="$1" pasta="$2"
[ -n "$pasta" ] || { echo "sem-gravar.sh: falta a pasta"; exit 2; }

rm -rf "$pasta"
mkdir -p "$pasta"
ln -s /dev/full "$pasta/0-inicio.png"
mkdir "$pasta/resultado.png"
saida=$("$programa" --teste-desenho "$pasta")
status=$?
printf '%s\n' "$saida"
echo "--- status $status"

erros=0
erro() {
  echo "sem-gravar.sh: $*"
  erros=$((erros + 1))
}
[ "$status" = 1 ] || erro "saiu com $status"
falhas=$(printf '%s\n' "$saida" | grep '^FALHOU: ' | sort)
esperadas=$(printf 'FALHOU: %s/%s: \n' "$pasta" 0-inicio.png "$pasta" resultado.png)
# Each failure names its file and says why.
[ "$(printf '%s\n' "$falhas" | sed 's/\(\.png: \).*/\1/')" = "$esperadas" ] || erro "falhas: $falhas"
printf '%s\n' "$falhas" | grep -q '\.png: $' && erro "uma falha não diz por quê"
[ "$(printf '%s\n' "$saida" | tail -n 1)" = "fim: enviar imagem=true legenda=nil" ] || erro "não foi até o fim"
for a in 1-marcado.png 2-movido.png 10-runas.png 15-campo-senha.png; do
  [ -s "$pasta/$a" ] || erro "falta $a"
done
[ "$erros" = 0 ]
