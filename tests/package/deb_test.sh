#!/usr/bin/env bash
# The Debian package as a packager checks it: made by CPack from the build, named
# NAME_VERSION_ARCH.deb, holding both programs, the desktop entry, every icon the build drew
# (hicolor), both manual pages, the bash completion, the AppStream metainfo, the settings files'
# MIME type and every preset settings file the build made, with
# dependencies found by dpkg-shlibdeps, the licence and the changelog where Debian keeps them
# (changelog.gz: the package is native); both packaged programs answer --version and carry
# Debian's hardening (PIE, full RELRO, stack protector, fortified functions); lintian, pedantic,
# finds no error or warning and no informational tag beyond the ones listed below with their
# reasons.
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

# The name is what follows the five fields before it (it may hold spaces).
files=$(dpkg-deb -c "$deb" | sed -E 's|^([^ ]+ +){5}\./|/|')
wanted=(/usr/bin/varnel-tone /usr/bin/varnel-tone-generator
  /usr/share/applications/varnel-tone-generator.desktop
  /usr/share/man/man1/varnel-tone.1.gz /usr/share/man/man1/varnel-tone-generator.1.gz
  /usr/share/bash-completion/completions/varnel-tone
  /usr/share/metainfo/org.varnel.tonegenerator.metainfo.xml
  /usr/share/doc/varnel-tone-generator/copyright /usr/share/doc/varnel-tone-generator/changelog.gz
  /usr/share/mime/packages/varnel-tone-generator.xml)
sizes=0
for png in "$build"/app/icons/*/varnel-tone-generator.png; do
  size=$(basename "$(dirname "$png")")
  wanted+=("/usr/share/icons/hicolor/${size}x${size}/apps/varnel-tone-generator.png")
  sizes=$((sizes + 1))
done
[ "$sizes" -ge 2 ] || fail "the build drew $sizes icon sizes"
presets=0
for preset in "$build"/share/varnel-tone-generator/presets/*.tdf; do
  [ -f "$preset" ] || continue
  wanted+=("/usr/share/varnel-tone-generator/presets/$(basename "$preset")")
  presets=$((presets + 1))
done
[ "$presets" -gt 0 ] || fail "the build made no presets"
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

for program in varnel-tone varnel-tone-generator; do
  binary="$work/root/usr/bin/$program"
  [ "$(readelf -h "$binary" | sed -n 's/^ *Type: *\([A-Z]*\).*/\1/p')" = DYN ] || fail "$program is not PIE"
  readelf -lW "$binary" | grep -q GNU_RELRO || fail "$program has no RELRO segment"
  readelf -dW "$binary" | grep -Eq 'BIND_NOW|FLAGS_1.*NOW' || fail "$program is not linked with -z now"
  symbols=$(readelf --dyn-syms -W "$binary")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
  grep -Eq '__[a-z_]+_chk\b' <<<"$(grep -v __stack_chk_fail <<<"$symbols")" || fail "$program calls no fortified function"
done

# Informational tags that stay, each with its reason; anything else lintian says fails.
allowed_info=(
  # The optimiser builds texts such as "locked by another program" from pieces stored as
  # immediate data, so strings(1) sees a fragment "anothe"; no text of the programs is misspelled.
  spelling-error-in-binary
)
lintian_out=$(lintian -I --pedantic --tag-display-limit 0 "$deb" 2>"$work/lintian.err")
# Its notes on stderr count too, except the one about running as root (as the tests may).
lintian_out+=$'\n'$(grep -v 'running with root privileges' "$work/lintian.err")
while IFS= read -r line; do
  [ -n "$line" ] || continue
  tag=$(awk '{print $3}' <<<"$line")
  case $line in
    I:* | P:*)
      printf '%s\n' "${allowed_info[@]}" | grep -qx "$tag" || fail "lintian: $line" ;;
    *) fail "lintian: $line" ;;
  esac
done <<<"$lintian_out"

[ "$failures" -eq 0 ] && echo "package: $(basename "$deb") holds ${#wanted[@]} checked files; Depends: $depends"
[ "$failures" -eq 0 ]
