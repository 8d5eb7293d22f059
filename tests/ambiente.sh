#!/bin/bash
# Runs one test in a throw-away home: HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR and the
# pictures folder live in a temporary folder, so no test touches the user's files.
#   ambiente.sh [--portas] [--xvfb WxH] [--profundidade N] [--branca] [--escala S] [--duas-telas] [--wm]
#               [--chaveiro] [--usa PROGRAMA]... [--nuvem EXE | --nuvem-site EXE] -- command...
# --branca gives Xvfb a white root window (it is black otherwise): for tests that measure brightness.
# --profundidade sets Xvfb's colour depth (24 bits otherwise).
# --usa names a program the test itself starts; like the ones started here, it must be installed
# (scripts/install-deps.sh) or the test fails saying which one is missing.
# --nuvem starts the local cloud stand-in EXE (retratito-nuvem-local) on its fixed ports, waits for its
# readiness line and exports RETRATITO_SITE and RETRATITO_NUVEM_CONTROLE; the test must hold
# RESOURCE_LOCK nuvem-local. --nuvem-site opens only its site and control ports, which need no lock.
# --portas holds a machine-wide lock for the test's whole life: the stand-in's fixed ports are one per
# machine, so the tests that open them take turns across test runs in other build folders too (ctest's
# RESOURCE_LOCK only orders the tests of one run).
set -u
if [ "${1:-}" = --portas ]; then
  shift
  if [ -z "${RETRATITO_PORTAS_TRAVADAS:-}" ]; then
    # flock keeps the lock itself (-o), so a stray child of the test cannot hold it after the test.
    # One place whatever TMPDIR says. A folder: where /tmp is protected (fs.protected_regular), flock
    # cannot open another user's file there, even as root, but any user can open a folder.
    trava=/tmp/retratito-portas-nuvem.lock
    [ -e "$trava" ] || mkdir -m 0755 "$trava" 2>/dev/null
    exec env RETRATITO_PORTAS_TRAVADAS=1 flock -o "$trava" "$0" "$@"
  fi
fi
tamanho="" profundidade=24 branca=() escala="" duas=0 wm=0 chaveiro=0 usa=() nuvem="" nuvemArgs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --xvfb) tamanho="$2"; shift 2 ;;
    --profundidade) profundidade="$2"; shift 2 ;;
    --branca) branca=(-wr); shift ;;
    --escala) escala="$2"; shift 2 ;;
    --duas-telas) duas=1; shift ;;
    --wm) wm=1; shift ;;
    --chaveiro) chaveiro=1; shift ;;
    --usa) usa+=("$2"); shift 2 ;;
    --nuvem) nuvem="$2"; nuvemArgs=(); shift 2 ;;
    --nuvem-site) nuvem="$2"; nuvemArgs=(--so-site); shift 2 ;;
    --) shift; break ;;
    *) echo "ambiente.sh: opção desconhecida $1" >&2; exit 2 ;;
  esac
done

# Every program started here or by the test, with the Debian package that brings it.
precisa=(dbus-run-session "${usa[@]}")
[ -n "$tamanho" ] && precisa+=(Xvfb)
[ "$duas" = 1 ] && precisa+=(xrandr)
[ "$wm" = 1 ] && precisa+=(openbox xprop)
[ "$chaveiro" = 1 ] && precisa+=(gnome-keyring-daemon)
faltam=0
for p in "${precisa[@]}"; do
  command -v "$p" >/dev/null 2>&1 && continue
  case "$p" in
    dbus-run-session) pacote=dbus-daemon ;;
    Xvfb) pacote=xvfb ;;
    xrandr|xmodmap) pacote=x11-xserver-utils ;;
    xprop|xdpyinfo|xkill) pacote=x11-utils ;;
    setxkbmap) pacote=x11-xkb-utils ;;
    gnome-keyring-daemon) pacote=gnome-keyring ;;
    /usr/bin/python3) pacote=python3 ;;
    *) pacote=$p ;;
  esac
  echo "ambiente.sh: falta o programa $p (pacote $pacote; instale com scripts/install-deps.sh)" >&2
  faltam=1
done
[ "$faltam" = 0 ] || exit 1

raiz=$(mktemp -d /tmp/retratito-teste.XXXXXX)
pids=()
limpar() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$raiz"
}
trap limpar EXIT

export HOME="$raiz/home" XDG_CONFIG_HOME="$raiz/home/.config" XDG_DATA_HOME="$raiz/home/.local/share"
export XDG_CACHE_HOME="$raiz/home/.cache" XDG_RUNTIME_DIR="$raiz/run" RETRATITO_TESTE_RAIZ="$raiz"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$HOME/Imagens"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
echo 'XDG_PICTURES_DIR="$HOME/Imagens"' > "$XDG_CONFIG_HOME/user-dirs.dirs"
unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

if [ -n "$tamanho" ]; then
  # Xvfb picks a free display number itself and writes it once it accepts connections, so runs
  # side by side (ctest -j, two builds at once) never meet on one display.
  mkfifo "$raiz/tela"
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${tamanho}x${profundidade}" +extension RANDR "${branca[@]}" \
    3>"$raiz/tela" >"$raiz/xvfb.log" 2>&1 &
  pids+=($!)
  tela=""
  read -r -t 60 tela <"$raiz/tela"
  if [ -z "$tela" ] || ! kill -0 "${pids[0]}" 2>/dev/null; then
    echo "Xvfb não subiu" >&2; cat "$raiz/xvfb.log" >&2; exit 1
  fi
  export DISPLAY=":$tela" QT_QPA_PLATFORM=xcb
  if [ "$duas" = 1 ]; then
    largura=${tamanho%x*}; altura=${tamanho#*x}; metade=$((largura / 2))
    xrandr --setmonitor E "${metade}/338x${altura}/381+0+0" screen >/dev/null || exit 1
    xrandr --setmonitor D "${metade}/338x${altura}/381+${metade}+0" none >/dev/null || exit 1
  fi
  if [ "$wm" = 1 ]; then
    # Debian's openbox binds Print and Super keys; our shortcuts must be free.
    mkdir -p "$raiz/openbox"
    sed -e '/<keybind key="Print">/,/<\/keybind>/d' -e '/<keybind key="A-Print">/,/<\/keybind>/d' \
        -e '/<keybind key="W-[^"]*">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml > "$raiz/openbox/rc.xml"
    openbox --config-file "$raiz/openbox/rc.xml" >"$raiz/openbox.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 400); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.05; done
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || { echo "openbox não subiu" >&2; cat "$raiz/openbox.log" >&2; exit 1; }
    # openbox announces itself a moment before it manages new windows.
    sleep 0.3
  fi
fi
[ -n "$escala" ] && export QT_SCALE_FACTOR="$escala"

if [ -n "$nuvem" ]; then
  # The stand-in prints one line once every port listens; it is stopped by its PID on the way out.
  mkfifo "$raiz/nuvem"
  "$nuvem" "${nuvemArgs[@]}" >"$raiz/nuvem" 2>"$raiz/nuvem.log" &
  pids+=($!)
  pronto=""
  read -r -t 60 pronto <"$raiz/nuvem"
  case "$pronto" in
    "PRONTO site="*" controle="*) ;;
    *) echo "retratito-nuvem-local não subiu ($nuvem)" >&2; cat "$raiz/nuvem.log" >&2; exit 1 ;;
  esac
  site=${pronto#PRONTO site=}
  export RETRATITO_SITE="http://127.0.0.1:${site%% *}" RETRATITO_NUVEM_CONTROLE="http://127.0.0.1:${pronto##*controle=}"
fi

if [ "$chaveiro" = 1 ]; then
  dbus-run-session -- sh -c 'printf %s teste | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"' sh "$@"
else
  dbus-run-session -- "$@"
fi
