#!/bin/sh
# Dependencies run one way: a folder may include its own headers and those of folders below it.
# Fails on every include that reaches up. tools/ stands aside: a tool may include the libraries below the
# window kit (platform, cloud, scrambler, updater, nucleo) and nothing above them; nothing includes tools/.
#   camadas.sh SOURCE_DIR
set -u
cd "${1:-.}" || exit 2
nivel() {
  case "$1" in
    app/main.cpp) echo 7 ;; # the executable: above the shell and the scenarios
    platform/*) echo 0 ;;
    cloud/*|scrambler/*|updater/*) echo 1 ;;
    nucleo/*) echo 2 ;;
    kit/*) echo 3 ;;
    editor/*) echo 4 ;;
    app/*) echo 5 ;;
    scenarios/*) echo 6 ;;
    *) echo "" ;;
  esac
}
for f in $(find platform cloud scrambler updater nucleo kit editor app scenarios tools -name '*.h' -o -name '*.cpp' | sort); do
  de=$(nivel "$f")
  grep -o '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"' "$f" | sed 's/.*"\(.*\)"/\1/' | while read -r inc; do
    case "$inc" in */*) alvo="$inc" ;; *) alvo="$(dirname "$f")/$inc" ;; esac
    para=$(nivel "$alvo")
    if [ "${alvo%%/*}" = tools ]; then
      if [ "${f%%/*}" != tools ]; then
        echo "$f inclui $inc, atravessando a borda de tools/"
        echo x
      fi
      continue
    fi
    if [ "${f%%/*}" = tools ]; then
      if [ -n "$para" ] && [ "$para" -gt 2 ]; then
        echo "$f inclui $inc, acima das bibliotecas que uma ferramenta pode usar"
        echo x
      fi
      continue
    fi
    [ -z "$para" ] && continue
    # Sideways between cloud, scrambler and updater is as bad as upwards.
    if [ "$para" -gt "$de" ] || { [ "$para" = 1 ] && [ "$de" = 1 ] && [ "${alvo%%/*}" != "${f%%/*}" ]; }; then
      echo "$f inclui $inc, de uma camada acima"
      echo x
    fi
  done
done | { n=0; while read -r l; do if [ "$l" = x ]; then n=$((n + 1)); else echo "$l"; fi; done; [ "$n" -eq 0 ]; }
