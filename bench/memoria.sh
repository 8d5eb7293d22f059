#!/bin/bash
# bench/memoria.sh [BUILD_DIR]: resident memory of the real program on a two-screen 2560x1440 Xvfb
# with openbox: idle after start, after 30 captures cancelled, after 30 copied, and its peak.
# Run by hand; it prints the figures and touches nothing of the user's (a throw-away home).
# MALLOC_ARENA_MAX and other glibc tunables in the environment reach the program, for comparisons.
set -u
build=$(realpath "${1:-build}")
exe="$build/retratito"
[ -x "$exe" ] || { echo "memoria.sh: $exe não existe (compile antes)" >&2; exit 1; }
for p in Xvfb xrandr openbox xprop xdotool xclip dbus-run-session; do
  command -v "$p" >/dev/null || { echo "memoria.sh: falta o programa $p" >&2; exit 1; }
done

raiz=$(mktemp -d /tmp/retratito-memoria.XXXXXX)
pids=()
limpar() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$raiz"
}
trap limpar EXIT

export HOME="$raiz/home" XDG_CONFIG_HOME="$raiz/home/.config" XDG_DATA_HOME="$raiz/home/.local/share"
export XDG_CACHE_HOME="$raiz/home/.cache" XDG_RUNTIME_DIR="$raiz/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$HOME/Imagens"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
echo 'XDG_PICTURES_DIR="$HOME/Imagens"' > "$XDG_CONFIG_HOME/user-dirs.dirs"
unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS

# The server picks a free display number and writes it to fd 3.
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 2560x1440x24 +extension RANDR \
  3>"$raiz/tela" >"$raiz/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$raiz/tela" ] && break; sleep 0.05; done
[ -s "$raiz/tela" ] || { echo "Xvfb não subiu" >&2; cat "$raiz/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$raiz/tela")" QT_QPA_PLATFORM=xcb
xrandr --setmonitor E 1280/338x1440/381+0+0 screen >/dev/null
xrandr --setmonitor D 1280/338x1440/381+1280+0 none >/dev/null

# Debian's openbox binds Print and Super keys; the program's shortcuts must be free.
sed -e '/<keybind key="Print">/,/<\/keybind>/d' -e '/<keybind key="A-Print">/,/<\/keybind>/d' \
    -e '/<keybind key="W-[^"]*">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml > "$raiz/rc.xml"
openbox --config-file "$raiz/rc.xml" >"$raiz/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 400); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.05; done
sleep 0.3

# The shell writes its own id, then becomes the program: that id is the program's.
dbus-run-session -- sh -c 'echo $$ > "$1"; exec "$2" --bandeja' sh "$raiz/pid" "$exe" >"$raiz/retratito.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$raiz/pid" ] && break; sleep 0.05; done
pid=$(cat "$raiz/pid" 2>/dev/null)
[ -n "$pid" ] || { echo "o programa não subiu" >&2; cat "$raiz/retratito.log" >&2; exit 1; }

kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
mb() { awk -v v="$1" 'BEGIN { printf "%.1f MB", v / 1024 }'; }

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
echo "parado depois de abrir:        $(mb "$inicio")"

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
echo "depois de 30 canceladas:       $(mb "$canceladas")"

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
echo "depois de 30 copiadas:         $(mb "$copiadas")"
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
