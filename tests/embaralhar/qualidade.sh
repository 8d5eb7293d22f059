#!/bin/bash
# Runs the scrambler quality suite and holds it to the best figures recorded so far:
#   qualidade.sh RETRATITO MELHORES PASTA
# Fails on a crash, a missing section or a figure below MELHORES ("K 90" lines); passes otherwise, whatever the
# suite's own exit status, which says whether every quality threshold holds.
set -u
exe="$1" melhores="$2" pasta="$3"
saida=$(mktemp)
trap 'rm -f "$saida"' EXIT

"$exe" --teste-embaralhar "$pasta" | tee "$saida"
rc=${PIPESTATUS[0]}
if [ "$rc" -gt 1 ]; then
  echo "qualidade: o programa terminou com $rc (caiu?)"
  exit 1
fi

secoes=(
  "-- linhas misturadas: só um pedaço embaralhado; o Descriptografar escolhe a linha toda"
  "-- 7 casos com as imagens gravadas"
  "-- 200 casos (40 frases × 5 jeitos); FALHA = a linha não voltou idêntica"
  "-- os mesmos 200 casos COM SENHA"
  "-- linhas misturadas COM SENHA"
  "-- SENHA ERRADA: o Descriptografar não pode trocar nada (FALHA = trocou alguma coisa)"
)
faltou=0
for s in "${secoes[@]}"; do
  if ! grep -qxF -- "$s" "$saida"; then
    echo "qualidade: falta a seção \"$s\""
    faltou=1
  fi
done

# The figures, in the order the suite prints them.
misturadas=() porcentos=() nomeados=""
secao=""
while IFS= read -r l; do
  case "$l" in
    "-- 7 casos"*) secao=nomeados ;;
    "-- "*) secao=outra ;;
  esac
  if [[ "$l" =~ ^([0-9]+)\ de\ ([0-9]+)\ linhas\ misturadas\ voltaram\ certas ]]; then
    misturadas+=("${BASH_REMATCH[1]}")
  elif [[ "$l" =~ ^([0-9]+)%\ das\ linhas\ voltaram\ idênticas ]]; then
    porcentos+=("${BASH_REMATCH[1]}")
  elif [ "$secao" = nomeados ]; then
    if [[ "$l" =~ ^tudo\ certo\ \(([0-9]+)\ casos\)$ ]]; then
      nomeados="${BASH_REMATCH[1]}"
    elif [[ "$l" =~ ^([0-9]+)\ de\ ([0-9]+)\ casos\ falharam$ ]]; then
      nomeados=$(( BASH_REMATCH[2] - BASH_REMATCH[1] ))
    fi
  fi
done < "$saida"
if [ "${#misturadas[@]}" != 2 ] || [ "${#porcentos[@]}" != 3 ] || [ -z "$nomeados" ]; then
  echo "qualidade: faltam números na saída"
  exit 1
fi
[ "$faltou" = 0 ] || exit 1

declare -A medido=(
  [J]="${misturadas[0]}" [F]="${misturadas[1]}" [I]="$nomeados"
  [K]="${porcentos[0]}" [L]="${porcentos[1]}" [M]="${porcentos[2]}"
)
echo "qualidade: K ${medido[K]}% L ${medido[L]}% M ${medido[M]}% J ${medido[J]} de 12 F ${medido[F]} de 12 I ${medido[I]} de 7"

pior=0
while read -r nome valor _; do
  case "$nome" in ''|'#'*) continue ;; esac
  if [ -z "${medido[$nome]:-}" ]; then
    echo "qualidade: $melhores fala de \"$nome\", que a saída não tem"
    pior=1
  elif [ "${medido[$nome]}" -lt "$valor" ]; then
    echo "qualidade: $nome caiu de $valor para ${medido[$nome]}"
    pior=1
  fi
done < "$melhores"

if [ "$rc" = 0 ]; then
  echo "veredito: todos os limiares valem (K ≥ 92, L ≥ 88, M ≥ 98, J e F ≥ 10 de 12, os 7 casos nomeados)"
else
  echo "veredito: ainda abaixo dos limiares (K ≥ 92, L ≥ 88, M ≥ 98, J e F ≥ 10 de 12, os 7 casos nomeados)"
fi
exit "$pior"
