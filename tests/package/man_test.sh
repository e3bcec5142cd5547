#!/usr/bin/env bash
# The manual pages render without a warning, as man would render them (tbl, groff -ww), and
# through man itself, with no line wider than the 80 columns they are rendered for; their NAME
# line says what the programs make, for apropos. Run in the folder of the built pages.
# Usage: man_test.sh PAGE...
set -u
status=0
for page in "$@"; do
  warnings=$(groff -t -ww -z -man "$page.1" 2>&1)
  warnings+=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page.1" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page.1:"
    echo "$warnings"
    status=1
  fi
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page.1" 2>/dev/null)
  wide=$(python3 -c 'import sys
for n, l in enumerate(sys.stdin.read().splitlines(), 1):
    if len(l) > 80: print(f"line {n}: {len(l)} columns: {l}")' <<<"$text")
  [ -z "$wide" ] || { echo "$page.1: wider than 80 columns:"; echo "$wide"; status=1; }
  # The whatis line apropos searches.
  whatis=$(lexgrog "$page.1" 2>/dev/null)
  for word in tones sweeps noise; do
    grep -qw "$word" <<<"$whatis" || { echo "$page.1: the NAME line lacks '$word': $whatis"; status=1; }
  done
  for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" "SEE ALSO"; do
    grep -q "^$section" <<<"$text" || { echo "$page.1: no section $section"; status=1; }
  done
done
[ "$status" -eq 0 ] && echo "manual pages: $* render cleanly"
exit "$status"
