#!/usr/bin/env bash
# Installs the Debian packages the project needs and are missing. Quiet and quick when all are
# present. Usage: scripts/deps.sh build|test
set -euo pipefail

build_packages=(cmake g++ make pkg-config qt6-base-dev portaudio19-dev libpulse-dev libsndfile1-dev libgtest-dev libgmock-dev
                libbenchmark-dev dpkg-dev file libkissfft-dev)
test_packages=(pulseaudio pulseaudio-utils pipewire wireplumber pipewire-pulse dbus xvfb xdotool x11-utils openbox
               qt6ct tesseract-ocr tesseract-ocr-eng python3 locales
               desktop-file-utils appstream groff-base man-db bash-completion bsdutils lintian binutils
               shared-mime-info xdg-utils libfile-mimeinfo-perl)

case "${1:-build}" in
  build) wanted=("${build_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 build|test" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  if [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" != "installed" ]; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
