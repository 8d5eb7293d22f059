#!/bin/bash
# bench/memoria.sh [BUILD_DIR]: resident memory of the real program on a two-screen 2560x1440 Xvfb
# with openbox: idle after start, after 30 captures cancelled, after 30 copied, and its peak.
# Run by hand; it prints the figures and touches nothing of the user's (a throw-away home).
# MALLOC_ARENA_MAX and other glibc tunables in the environment reach the program, for comparisons.
set -u
build=$(realpath "${1:-build}")
exe="$build/retratito"
[ -x "$exe" ] || { echo "memoria.sh: $exe não existe (compile antes)" >&2; exit 1; }
# The same throw-away home, X server, window manager and D-Bus session as the tests.
if [ -z "${RETRATITO_TESTE_RAIZ:-}" ]; then
  exec "$(dirname "$0")/../tests/ambiente.sh" --xvfb 2560x1440 --duas-telas --wm --usa xdotool --usa xclip \
    -- bash "$0" "$build"
fi

"$exe" --bandeja >"$RETRATITO_TESTE_RAIZ/retratito.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null' EXIT

kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
mb() { awk -v v="$1" 'BEGIN { printf "%.1f MB", v / 1024 }'; }
# Of the resident memory: shared (X shared-memory areas and buffers) and the heap's.
partes() { echo "(compartilhada $(mb "$(kb "$pid" RssShmem)"), anônima $(mb "$(kb "$pid" RssAnon)"))"; }

# Editor windows on screen: the full-screen ones of the program.
editores() {
  local n=0 w
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    xdotool getwindowgeometry "$w" 2>/dev/null | grep -q "Geometry: 1280x1440" && n=$((n + 1))
  done
  echo "$n"
}
esperar() { # esperar N: until N editor windows are up (or 10 s)
  for _ in $(seq 200); do [ "$(editores)" = "$1" ] && return 0; sleep 0.05; done
  echo "memoria.sh: esperava $1 janelas do editor" >&2; exit 1
}
quieto() { # lets the program settle: toasts gone, deferred deletions done
  sleep "${1:-7}"
}

quieto 4
inicio=$(kb "$pid" VmRSS)
echo "parado depois de abrir:        $(mb "$inicio") $(partes)"

# The first press also waits for the program to hold its shortcut.
for _ in $(seq 50); do
  xdotool key super+shift+x
  sleep 0.2
  [ "$(editores)" = 2 ] && break
done
esperar 2
xdotool key Escape; esperar 0
for _ in $(seq 29); do
  xdotool key super+shift+x; esperar 2
  xdotool key Escape; esperar 0
done
quieto
canceladas=$(kb "$pid" VmRSS)
echo "depois de 30 canceladas:       $(mb "$canceladas") $(partes)"

for _ in $(seq 30); do
  xdotool key super+shift+x; esperar 2
  # A click takes the whole screen under the pointer; Ctrl+C copies it.
  xdotool mousemove 640 720 click 1
  sleep 0.1
  xdotool key ctrl+c; esperar 0
  sleep 0.3
done
quieto
copiadas=$(kb "$pid" VmRSS)
pico=$(kb "$pid" VmHWM)
png=$(xclip -selection clipboard -t image/png -o 2>/dev/null | wc -c)
tiff=$(xclip -selection clipboard -t image/tiff -o 2>/dev/null | wc -c)
area=$(( (png + tiff) / 1024 ))
echo "depois de 30 copiadas:         $(mb "$copiadas") $(partes)"
echo "pico (VmHWM):                  $(mb "$pico")"
echo "na área de transferência:      $(mb "$area") (PNG $((png / 1024)) kB + TIFF $((tiff / 1024)) kB)"
# Goal: within 40 MB of the first idle figure, plus what the clipboard holds after the copies.
meta=$(( inicio + 40 * 1024 ))
echo "meta: canceladas até $(mb "$meta"), copiadas até $(mb $(( meta + area )))"
if [ "$canceladas" -le "$meta" ] && [ "$copiadas" -le $(( meta + area )) ]; then
  echo "dentro da meta"
else
  echo "fora da meta"; exit 2
fi
