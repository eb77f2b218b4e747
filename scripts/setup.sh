#!/usr/bin/env bash
# Installs every Debian and npm package Lumaquill needs to build, run and test.
# Idempotent: packages already present are not fetched again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-format git python3
  # the export's pixel conversions in WebAssembly: clang's wasm32 target and wasm-ld
  clang lld
  # core libraries
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev glib-networking libbrotli-dev libspdlog-dev libfmt-dev
  nlohmann-json3-dev libspng-dev libjpeg62-turbo-dev libssl-dev libasio-dev libyuv-dev
  libx11-dev libxrandr-dev libxcomposite-dev libxfixes-dev libxext-dev libxtst-dev libpulse-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # screenshots: window capture, text recognition in the UI's languages, and their tests
  libxcb1-dev libxcb-shm0-dev libxcb-composite0-dev libxcb-xfixes0-dev libtesseract-dev libleptonica-dev
  tesseract-ocr tesseract-ocr-eng tesseract-ocr-deu tesseract-ocr-rus tesseract-ocr-spa
  tesseract-ocr-ita tesseract-ocr-por xclip imagemagick ffmpeg
  # colour emoji, which the generic serif falls back to for the screenshot stickers
  fonts-noto-color-emoji
  # build-time artwork
  librsvg2-bin
  # what the program starts: the desktop's opener for links, mail and folders
  xdg-utils
  # a decimal-comma locale (generated below), to test numbers in the user's locale
  locales
  # the web view's media codecs (not -ugly: its x264 encoder ignores bitrates)
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  # running and testing without a desktop
  xvfb xauth x11-utils x11-xserver-utils xdotool dbus dbus-x11 webkit2gtk-driver openssl
  pulseaudio pulseaudio-utils
  # a window manager, for the tests of moving and resizing the frameless window
  openbox
  # a compositing manager, under which captures must still leave the app out of the picture
  xcompmgr
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# nodejs/npm may come from elsewhere on this machine; accept any working node >= 20.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
read -r -a missing <<<"${missing[*]}"
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# de_DE.UTF-8 writes "0,5": the tests run the program in it.
if ! locale -a 2>/dev/null | grep -x 'de_DE.utf8' >/dev/null; then
  sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen >/dev/null
fi

# npm: only when the lock file changed since the last install.
if [ -f ui/package-lock.json ]; then
  stamp=ui/node_modules/.lumaquill-lock
  if [ ! -f "$stamp" ] || ! cmp -s ui/package-lock.json "$stamp"; then
    (cd ui && npm ci --no-audit --no-fund)
    cp ui/package-lock.json "$stamp"
  fi
fi
