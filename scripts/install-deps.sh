#!/bin/sh
# Installs the Debian 12 packages Retratito needs to build, run and test.
set -e
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config \
  qt6-base-dev qt6-image-formats-plugins qt6-translations-l10n qcoro-qt6-dev \
  libxcb1-dev libxcb-keysyms1-dev libxcb-ewmh-dev libxcb-xtest0-dev x11proto-dev \
  qtkeychain-qt6-dev libsecret-1-0 \
  libtesseract-dev tesseract-ocr-por tesseract-ocr-eng \
  libhunspell-dev hunspell-pt-br hunspell-en-us libicu-dev libssl-dev \
  xvfb xauth openbox xdotool xclip x11-utils x11-xserver-utils \
  gnome-keyring dbus-x11 dbus fonts-dejavu-core trayer >/dev/null
