#!/usr/bin/env bash
# Installs every package the build, the program and the tests need. Idempotent:
# when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git python3
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins
  # photo location from EXIF data
  libexif-dev
  # attendance check-in terminals (Bluetooth LE central)
  qt6-connectivity-dev
  libqt6opengl6-dev libxkbcommon-dev libgl-dev
  qcoro-qt6-dev
  nlohmann-json3-dev
  libsqlite3-dev
  libhttp-parser-dev zlib1g-dev libssl-dev
  libgumbo-dev libbrotli-dev libzstd-dev
  # board attachments packed into one ZIP archive
  libzip-dev
  # the text reader: its web page and the Markdown parser
  qt6-webengine-dev libmd4c-dev
  qtkeychain-qt6-dev libsecret-1-0
  libgtest-dev libgmock-dev libbenchmark-dev
  # tests read the calendar files the program writes
  libical-dev
  clang libclang-rt-14-dev
  openssl ca-certificates
  dbus-daemon
  xvfb xauth
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  fonts-noto-core
  # UI kit: Korean text, colour emoji and the Material icon font
  fonts-noto-cjk fonts-noto-color-emoji fonts-material-design-icons-iconfont
  # English word list for scripts/gen_letter_pair_table.py (the token classifier's letter-pair table)
  wamerican
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
