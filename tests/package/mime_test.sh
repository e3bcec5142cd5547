#!/usr/bin/env bash
# The settings files' MIME type as a desktop sees it: the package's shared-mime-info file compiled
# by update-mime-database (without a word of complaint) into a private data folder, where
# xdg-mime gives a .tdf file that type whatever its content, leaves other files alone, and names
# the desktop entry as the program that opens it (MimeType=, and %f in Exec).
# Usage: mime_test.sh MIME_XML DESKTOP_ENTRY
set -u
xml=$1
entry=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
type=application/x-varnel-tone-settings

mkdir -p "$work/data/mime/packages" "$work/data/applications" "$work/files"
cp "$xml" "$work/data/mime/packages/varnel-tone-generator.xml"
out=$(XDG_DATA_HOME="$work/data" update-mime-database "$work/data/mime" 2>&1) || fail "update-mime-database: exit $?"
[ -z "$out" ] || fail "update-mime-database says: $out"
cp "$entry" "$work/data/applications/varnel-tone-generator.desktop"
out=$(update-desktop-database "$work/data/applications" 2>&1) || fail "update-desktop-database: exit $?"
[ -z "$out" ] || fail "update-desktop-database says: $out"
grep -qx "Exec=varnel-tone-generator %f" "$entry" || fail "the desktop entry's Exec does not take a file"

# A generic desktop, with only the private folder and the system's database to look in.
query() {
  env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
    XDG_DATA_HOME="$work/data" XDG_DATA_DIRS="$work/data:/usr/share" XDG_CONFIG_HOME="$work/config" \
    xdg-mime query "$@" 2>&1
}
head -c 536 /dev/zero >"$work/files/Speaker check.tdf"
printf '\x08\x00' >"$work/files/short.tdf"
for f in "Speaker check.tdf" short.tdf; do
  got=$(query filetype "$work/files/$f")
  [ "$got" = "$type" ] || fail "$f: '$got', not $type"
done
printf 'RIFF\x24\x00\x00\x00WAVEfmt ' >"$work/files/tone.wav"
got=$(query filetype "$work/files/tone.wav")
[ "$got" != "$type" ] || fail "tone.wav is taken for a settings file"
got=$(query default "$type")
[ "$got" = "varnel-tone-generator.desktop" ] || fail "the default program for $type: '$got'"

[ "$failures" -eq 0 ] && echo "mime: .tdf files are $type, opened by varnel-tone-generator.desktop"
[ "$failures" -eq 0 ]
