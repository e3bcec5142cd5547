#!/usr/bin/env bash
# The Debian package as a packager checks it: made by CPack from the build, named
# NAME_VERSION_ARCH.deb, holding both programs, the desktop entry, every icon the build drew
# (hicolor), both manual pages, the bash completion and the AppStream metainfo, with
# dependencies found by dpkg-shlibdeps; and both packaged programs answer --version.
# Usage: deb_test.sh BUILD_DIR NAME VERSION
set -u
build=$1
name=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$build" && cpack -G DEB -B "$work" --config CPackConfig.cmake >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  exit 1
}
arch=$(dpkg --print-architecture)
deb="$work/${name}_${version}_${arch}.deb"
[ -f "$deb" ] || { ls "$work"; fail "no $deb"; exit 1; }

files=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|')
wanted=(/usr/bin/varnel-tone /usr/bin/varnel-tone-generator
  /usr/share/applications/varnel-tone-generator.desktop
  /usr/share/man/man1/varnel-tone.1.gz /usr/share/man/man1/varnel-tone-generator.1.gz
  /usr/share/bash-completion/completions/varnel-tone
  /usr/share/metainfo/org.varnel.tonegenerator.metainfo.xml)
sizes=0
for png in "$build"/app/icons/*/varnel-tone-generator.png; do
  size=$(basename "$(dirname "$png")")
  wanted+=("/usr/share/icons/hicolor/${size}x${size}/apps/varnel-tone-generator.png")
  sizes=$((sizes + 1))
done
[ "$sizes" -ge 2 ] || fail "the build drew $sizes icon sizes"
for f in "${wanted[@]}"; do
  grep -qxF "$f" <<<"$files" || fail "$f is not in the package"
done

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libportaudio2 libsndfile1 libqt6widgets6 libkissfft-float libc6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = "$name" ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"

dpkg-deb -x "$deb" "$work/root"
for program in varnel-tone varnel-tone-generator; do
  out=$("$work/root/usr/bin/$program" --version 2>&1)
  rc=$?
  [ "$rc" -eq 0 ] && [ "$out" = "$program $version" ] || fail "$program --version: exit $rc, '$out'"
done

[ "$failures" -eq 0 ] && echo "package: $(basename "$deb") holds ${#wanted[@]} checked files; Depends: $depends"
[ "$failures" -eq 0 ]
