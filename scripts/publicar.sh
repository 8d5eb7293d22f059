#!/bin/sh
# Packs a release: the application folder laid out by the install rules, its tarball
# "Retratito-<versao>-linux-<arq>.tar.gz" and the signed version notice "versao-linux.json", both in SAIDA.
#   publicar.sh --chave PRIVADA --url-base URL [--build DIR | --pasta DIR] [--arq ARQ] [--assinar EXE] SAIDA
# --build: the build folder whose install rules lay out the folder (default build); --pasta: an application
# folder laid out already (the tests'), packed under its own name. --url-base: where the site serves the
# tarball (the notice's "url" is it + "/" + the file name). --arq: the machine the build is for, as the
# program names it (default from uname -m). --assinar: retratito-assinar (default the build's).
set -eu
build=build pasta="" chave="" base="" arq="" assinar=""
while [ $# -gt 1 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --pasta) pasta=$2; shift 2 ;;
    --chave) chave=$2; shift 2 ;;
    --url-base) base=$2; shift 2 ;;
    --arq) arq=$2; shift 2 ;;
    --assinar) assinar=$2; shift 2 ;;
    *) echo "publicar.sh: opção desconhecida $1" >&2; exit 2 ;;
  esac
done
[ $# -eq 1 ] && [ -n "$chave" ] && [ -n "$base" ] || {
  echo "uso: publicar.sh --chave PRIVADA --url-base URL [--build DIR | --pasta DIR] [--arq ARQ] [--assinar EXE] SAIDA" >&2
  exit 2
}
saida=$1
[ -n "$assinar" ] || assinar="$build/tools/assinar/retratito-assinar"
for p in tar gzip sha256sum "$assinar"; do
  command -v "$p" >/dev/null 2>&1 || { echo "publicar.sh: falta o programa $p" >&2; exit 1; }
done
if [ -z "$arq" ]; then
  case "$(uname -m)" in
    aarch64) arq=arm64 ;;
    i?86) arq=i386 ;;
    armv*) arq=arm ;;
    *) arq=$(uname -m) ;;
  esac
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ -z "$pasta" ]; then
  cmake --install "$build" --prefix "$tmp/Retratito" >/dev/null
  pasta="$tmp/Retratito"
fi
[ -f "$pasta/retratito.info" ] || { echo "publicar.sh: $pasta não tem retratito.info" >&2; exit 1; }
# As the program reads it: the last line of a key wins.
valor() { sed -n "s/^$1=//p" "$pasta/retratito.info" | tail -n 1; }
id=$(valor id)
versao=$(valor versao)
[ -n "$versao" ] || { echo "publicar.sh: retratito.info sem versao" >&2; exit 1; }

mkdir -p "$saida"
nome="Retratito-$versao-linux-$arq.tar.gz"
tar --owner=0 --group=0 --numeric-owner --sort=name -czf "$saida/$nome" \
  -C "$(dirname "$pasta")" "$(basename "$pasta")"
soma=$(sha256sum "$saida/$nome" | cut -d ' ' -f 1)
tamanho=$(stat -c %s "$saida/$nome")
# The statement the program checks: exact bytes, LF line ends.
assinatura=$(printf 'retratito-atualizacao-v1\nid=%s\narq=%s\nversao=%s\nsha256=%s\n' "$id" "$arq" "$versao" "$soma" \
  | "$assinar" assinar "$chave")
# "tamanho" lets the program stop a download that runs past it.
printf '{"versao":"%s","url":"%s/%s","sha256":"%s","tamanho":%s,"assinatura":"%s"}\n' \
  "$versao" "$base" "$nome" "$soma" "$tamanho" "$assinatura" > "$saida/versao-linux.json"
echo "$saida/$nome"
