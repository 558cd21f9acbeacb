#!/usr/bin/env bash
# Checks the manual pages: mandoc's linter and groff (through man
# --warnings) must say nothing about any of them, at the width of a common
# terminal and at a narrow one.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
for page in man/*.1; do
  if ! out=$(mandoc -T lint "$page" 2>&1) || [ -n "$out" ]; then
    echo "mandoc -T lint $page:"; echo "$out"; status=1
  fi
  for width in 80 60; do
    out=$(MANWIDTH=$width man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || true
    if [ -n "$out" ]; then
      echo "man --warnings $page (width $width):"; echo "$out"; status=1
    fi
  done
done
[ "$status" = 0 ] && echo "== manual pages: no warnings ($(ls man/*.1 | tr '\n' ' '))"
exit "$status"
