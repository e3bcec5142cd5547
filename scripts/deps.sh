#!/usr/bin/env bash
# Installs the Debian packages the project needs and are missing. Quiet and quick when all are
# present. For the tests it also unpacks (never installs: it conflicts with pulseaudio) PipeWire's
# ALSA plugin into $pipewire_alsa_dir, so that a test can make it ALSA's default device as a
# PipeWire desktop without pipewire-pulse has it. Usage: scripts/deps.sh build|test
set -euo pipefail

pipewire_alsa_dir=/usr/local/lib/varnel-tone-tests/pipewire-alsa

build_packages=(cmake g++ make pkg-config qt6-base-dev portaudio19-dev libpulse-dev libsndfile1-dev libgtest-dev libgmock-dev
                libbenchmark-dev dpkg-dev file libkissfft-dev)
test_packages=(pulseaudio pulseaudio-utils pipewire wireplumber pipewire-pulse dbus xvfb xdotool x11-utils openbox
               qt6ct tesseract-ocr tesseract-ocr-eng python3 python3-numpy locales
               desktop-file-utils appstream groff-base man-db bash-completion bsdutils lintian binutils
               shared-mime-info xdg-utils libfile-mimeinfo-perl weston qt6-wayland)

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
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ "${1:-build}" = test ] && [ ! -e "$pipewire_alsa_dir/usr/share/alsa/alsa.conf.d/50-pipewire.conf" ]; then
  echo "Unpacking pipewire-alsa into $pipewire_alsa_dir"
  download=$(mktemp -d)
  trap 'rm -rf "$download"' EXIT
  # The plugin must match the installed pipewire: the version apt would install beside it.
  (cd "$download" && { apt-get download -qq pipewire-alsa 2>/dev/null ||
    { "${sudo_cmd[@]}" apt-get update -qq && apt-get download -qq pipewire-alsa; }; })
  "${sudo_cmd[@]}" mkdir -p "$pipewire_alsa_dir"
  "${sudo_cmd[@]}" dpkg-deb -x "$download"/pipewire-alsa_*.deb "$pipewire_alsa_dir"
fi
