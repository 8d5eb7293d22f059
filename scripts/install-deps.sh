#!/bin/sh
# Installs the Debian 12 packages Retratito needs to build, run and test: every program a test,
# benchmark or script starts comes from one of these. Only what dpkg reports missing is installed,
# so once everything is there no network (and no sudo) is needed.
set -e
pacotes="
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-image-formats-plugins qt6-translations-l10n qcoro-qt6-dev qt6-httpserver-dev
  libpng-dev libxcb1-dev libxcb-keysyms1-dev libxcb-ewmh-dev libxcb-xtest0-dev x11proto-dev
  qtkeychain-qt6-dev libsecret-1-0
  libtesseract-dev tesseract-ocr-por tesseract-ocr-eng
  libhunspell-dev hunspell-pt-br hunspell-en-us libicu-dev libssl-dev
  xvfb xauth openbox xdotool xclip x11-utils x11-xserver-utils x11-xkb-utils
  gnome-keyring dbus-daemon dbus-x11 dbus fonts-dejavu-core trayer util-linux python3"
faltam=""
for p in $pacotes; do
  dpkg-query -W -f '${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^ii' || faltam="$faltam $p"
done
[ -n "$faltam" ] || exit 0
echo "Instalando:$faltam"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
# Another install running at the same time (a second test run) is waited for, not failed.
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends $faltam >/dev/null
