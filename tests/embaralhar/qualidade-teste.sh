#!/bin/bash
# The quality driver (qualidade.sh) against stand-in programs that print a suite's output and exit as told:
# each case is an output, an exit status and whether the driver must pass.
set -u
driver="$(dirname "$0")/qualidade.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'K 80\nL 50\nM 90\nJ 9\nF 7\nI 6\n' > "$tmp/melhores.txt"

# A whole run: J, I, K, L, F, M.
saida() {
  cat <<FIM
-- linhas misturadas: só um pedaço embaralhado; o Descriptografar escolhe a linha toda
$1 de 12 linhas misturadas voltaram certas (fora a limitação do número sozinho)
-- 7 casos com as imagens gravadas
$2
-- 200 casos (40 frases × 5 jeitos); FALHA = a linha não voltou idêntica
3 de 200 casos falharam
$3% das linhas voltaram idênticas; 9 letra(s) errada(s) no total
-- os mesmos 200 casos COM SENHA
$4% das linhas voltaram idênticas; 9 letra(s) errada(s) no total
-- linhas misturadas COM SENHA
$5 de 12 linhas misturadas voltaram certas (fora a limitação do número sozinho)
-- SENHA ERRADA: o Descriptografar não pode trocar nada (FALHA = trocou alguma coisa)
$6% das linhas voltaram idênticas; 9 letra(s) errada(s) no total
FIM
}

falhas=0
caso() { # name, expected (passa|falha), exit status, output
  local nome="$1" espera="$2" rc="$3"
  printf '%s\n' "$4" > "$tmp/saida.txt"
  printf '#!/bin/bash\ncat "%s"\nexit %s\n' "$tmp/saida.txt" "$rc" > "$tmp/retratito"
  chmod +x "$tmp/retratito"
  local r=0
  "$driver" "$tmp/retratito" "$tmp/melhores.txt" "$tmp/pasta" > "$tmp/log.txt" 2>&1 || r=$?
  if { [ "$espera" = passa ] && [ "$r" != 0 ]; } || { [ "$espera" = falha ] && [ "$r" = 0 ]; }; then
    echo "FALHA $nome: esperava $espera, o driver saiu com $r"
    cat "$tmp/log.txt"
    falhas=$((falhas + 1))
  else
    echo "ok    $nome"
  fi
}

caso "igual ao recorde, abaixo dos limiares" passa 1 "$(saida 9 '1 de 7 casos falharam' 80 50 7 90)"
caso "acima do recorde" passa 1 "$(saida 11 'tudo certo (7 casos)' 85 60 10 95)"
caso "todos os limiares" passa 0 "$(saida 12 'tudo certo (7 casos)' 95 90 12 100)"
caso "K abaixo" falha 1 "$(saida 9 '1 de 7 casos falharam' 79 50 7 90)"
caso "M abaixo" falha 1 "$(saida 9 '1 de 7 casos falharam' 80 50 7 89)"
caso "F abaixo" falha 1 "$(saida 9 '1 de 7 casos falharam' 80 50 6 90)"
caso "um caso nomeado a mais falhou" falha 1 "$(saida 9 '2 de 7 casos falharam' 80 50 7 90)"
caso "caiu" falha 139 "$(saida 12 'tudo certo (7 casos)' 95 90 12 100)"
caso "sem o número da senha errada" falha 1 "$(saida 9 '1 de 7 casos falharam' 80 50 7 90 | head -n 12)"
caso "sem o título da senha errada" falha 1 "$(saida 9 '1 de 7 casos falharam' 80 50 7 90 | sed '/^-- SENHA ERRADA/d')"
caso "seção com outro título" falha 1 "$(saida 9 '1 de 7 casos falharam' 80 50 7 90 | sed 's/COM SENHA/com senha/')"
caso "saída vazia" falha 1 ""
[ "$falhas" = 0 ]
