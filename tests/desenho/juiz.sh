#!/bin/bash
# The editor scenario's judge (desenho.sh) against a stand-in program whose run has one known fault per
# case: a judge that let any of them through would pass a broken editor.
#   juiz.sh DESENHO_SH
set -u
juiz="$1"
raiz=$(mktemp -d /tmp/retratito-juiz.XXXXXX)
trap 'rm -rf "$raiz"' EXIT

# The stand-in: 48 checks (FALHAM: the failing numbers), the 17 pictures, the end line, a status.
cat >"$raiz/falso.sh" <<'FIM'
#!/bin/bash
pasta="$2"
mkdir -p "$pasta"
png() { # name width height
  printf '\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR' >"$pasta/$1"
  printf "$(printf '\\x%02x' $(($2 >> 24 & 255)) $(($2 >> 16 & 255)) $(($2 >> 8 & 255)) $(($2 & 255)) \
    $(($3 >> 24 & 255)) $(($3 >> 16 & 255)) $(($3 >> 8 & 255)) $(($3 & 255)))" >>"$pasta/$1"
}
for f in 0-inicio 1-marcado 11-embaralhado 12-descriptografado 13-escolhendo-embaralhar 14-embaralhado-com-senha \
  3-recorte-escolhido 4-recorte-mexido 6-contorno-do-recorte 5-recorte-apagado 7-duplicado 8-rolagem 9-borrando \
  10-runas 2-movido; do
  png "$f.png" 2880 1800
done
png 15-campo-senha.png 560 120
png resultado.png ${RESULTADO:-1600 1000}
[ -n "${SEM:-}" ] && rm "$pasta/$SEM"
[ -n "${EXTRA:-}" ] && png "$EXTRA" 10 10
falhas=0
for ((n = 1; n <= ${TOTAL:-48}; n++)); do
  if [[ " ${FALHAM:-} " == *" $n "* ]]; then
    echo "FALHA conferência $n"
    falhas=$((falhas + 1))
  else
    echo "ok    conferência $n"
  fi
done
[ "$falhas" -gt 0 ] && [ -z "${CALADO:-}" ] && echo "$falhas conferência(s) falharam"
echo "resultado 1600x1000 1234 bytes"
echo "${FIM:-fim: enviar imagem=true legenda=nil}"
exit "${STATUS:-$([ "$falhas" = 0 ] && echo 0 || echo 1)}"
FIM
chmod +x "$raiz/falso.sh"

# name | the stand-in's fault (variables) | checks listed as pending | judge passes (1) or fails (0)
casos=(
  "tudo certo||  |1"
  "só leitura pendente falhou|FALHAM='5 16 18'|5 6 8 16 17 18|1"
  "pendente que passou não atrapalha||5 8|1"
  "falha fora da lista|FALHAM='5 7'|5 6 8 16 17 18|0"
  "falha de leitura não listada|FALHAM=6|5 8|0"
  "lista com conferência que não é de leitura||5 7|0"
  "saiu 0 com uma falha|FALHAM=5 STATUS=0|5|0"
  "saiu 1 sem falhas|STATUS=1||0"
  "não contou as falhas|FALHAM=5 CALADO=1|5|0"
  "47 conferências|TOTAL=47||0"
  "49 conferências|TOTAL=49||0"
  "terminou cancelando|FIM='fim: cancelar imagem=false legenda=nil'||0"
  "enviou sem imagem|FIM='fim: enviar imagem=false legenda=nil'||0"
  "não terminou|FIM='fim: não terminou' STATUS=1 FALHAM=||0"
  "sem o campo da senha|SEM=15-campo-senha.png||0"
  "sem o resultado|SEM=resultado.png||0"
  "resultado na escala errada|RESULTADO='800 500'||0"
  "retrato da tela no tamanho errado|SEM=2-movido.png EXTRA=2-movido.png||0"
  "arquivo a mais|EXTRA=sobra.png||0"
)

erros=0
for caso in "${casos[@]}"; do
  IFS='|' read -r nome falha pendentes espera <<<"$caso"
  printf '%s\n' $pendentes >"$raiz/pendentes.txt"
  ([ -n "$falha" ] && eval "export $falha"; bash "$juiz" "$raiz/falso.sh" "$raiz/saida" "$raiz/pendentes.txt") >"$raiz/log" 2>&1
  passou=$([ $? = 0 ] && echo 1 || echo 0)
  if [ "$passou" != "$espera" ]; then
    echo "FALHOU: $nome (o juiz $([ "$passou" = 1 ] && echo aceitou || echo recusou))"
    sed 's/^/    /' "$raiz/log"
    erros=$((erros + 1))
  else
    echo "ok: $nome"
  fi
done
[ "$erros" = 0 ]
