#!/usr/bin/env bash
# The manual pages render without a warning, as man would render them (tbl, groff -ww), and
# through man itself. Run in the folder of the built pages. Usage: man_test.sh PAGE...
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
  for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS"; do
    grep -q "^$section" <<<"$text" || { echo "$page.1: no section $section"; status=1; }
  done
done
[ "$status" -eq 0 ] && echo "manual pages: $* render cleanly"
exit "$status"
