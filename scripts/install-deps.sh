#!/bin/sh
# Installs the Debian 12 packages Retratito needs to build, run and test: every program a test,
# benchmark or script starts comes from one of these. When everything is there already nothing is
# done, so later runs need no network (and no sudo).
set -e
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

# The one list. $1 runs it ("" or sudo); the rest are extra apt-get options ("-s" only simulates,
# which any user can do offline). Another install running at the same time is waited for.
instalar() {
  como=$1
  shift
  $como env DEBIAN_FRONTEND=noninteractive apt-get install -o DPkg::Lock::Timeout=600 "$@" -y -qq --no-install-recommends --no-upgrade \
    build-essential cmake ninja-build pkg-config \
    qt6-base-dev qt6-image-formats-plugins qt6-translations-l10n qcoro-qt6-dev qt6-httpserver-dev \
    libpng-dev libxcb1-dev libxcb-keysyms1-dev libxcb-ewmh-dev libxcb-xtest0-dev libxcb-shm0-dev libxcb-render0-dev libxcb-res0-dev libxcb-record0-dev x11proto-dev \
    qtkeychain-qt6-dev libsecret-1-0 \
    libtesseract-dev tesseract-ocr-por tesseract-ocr-eng \
    libhunspell-dev hunspell-pt-br hunspell-en-us libicu-dev libssl-dev \
    xvfb xauth openbox xdotool xclip trayer x11-utils x11-xserver-utils x11-xkb-utils \
    gnome-keyring dbus-daemon dbus-x11 dbus fonts-dejavu-core util-linux python3 \
    coreutils tar gzip
}

if plano=$(instalar "" -s 2>/dev/null) && ! printf '%s\n' "$plano" | grep -q '^Inst '; then
  exit 0
fi
echo "Instalando os pacotes que faltam"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -o DPkg::Lock::Timeout=600 -qq
instalar "$SUDO" >/dev/null
