#!/usr/bin/env bash
# Checks the Debian package as a user gets it: installs DEB with dpkg -i,
# runs the installed Tarnpack and Quiltor from PATH on the demo's example
# (build-demo/example, made by scripts/demo.sh), checks the manual pages and
# the stripped programs, and removes the package again, also when a check
# fails. Run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

deb=$(realpath "${1:?usage: check-package.sh DEB}")
example=$(realpath build-demo/example)
[ -f "$example/example.hdf" ] || { echo "run scripts/demo.sh first" >&2; exit 1; }

scratch=$(mktemp -d)
cleanup() {
  rm -rf "$scratch"
  dpkg -r tarnpack > /dev/null 2>&1 || true
}
trap cleanup EXIT
fail() { echo "installed package: $*" >&2; exit 1; }

dpkg -i "$deb"
cd "$scratch"
# From PATH, as a user calls them; hash -r forgets any earlier lookup.
hash -r
[ "$(command -v Tarnpack)" = /usr/bin/Tarnpack ] || fail "Tarnpack is not /usr/bin/Tarnpack"
[ "$(command -v Quiltor)" = /usr/bin/Quiltor ] || fail "Quiltor is not /usr/bin/Quiltor"

cp "$example/example.hdf" .
Tarnpack l example.hdf
[ -s example.nfo ] || fail "list wrote no report"
mkdir out && cd out
Tarnpack u ../example.hdf
# The demo's last command was this same unpack, from its out/ folder.
cmp ../example.nfo "$example/example.nfo" || fail "the report differs from the demo's"
for raw in "$example"/out/*.raw; do
  cmp "$(basename "$raw")" "$raw" || fail "unpacked $(basename "$raw") differs"
done
# The type 3 image cut into two segments at 0x200000 and 0x2003E8 and joined
# again gives the same bytes.
head -c 1000 hdfbin-3-200000.raw > 00200000.bin
tail -c +1001 hdfbin-3-200000.raw > 002003E8.bin
Quiltor '00*.bin' joined.raw
cmp joined.raw hdfbin-3-200000.raw || fail "Quiltor's image differs"
Tarnpack c -t=3 ../new.hdf
[ -f ../new.hdf ] && [ -f ../new.nfo ] || fail "compress wrote no new.hdf and new.nfo"

for page in Tarnpack Quiltor Knobset; do
  [ "$(man -w "$page")" = "/usr/share/man/man1/$page.1.gz" ] || fail "no manual page $page"
done
for prog in Tarnpack Quiltor Knobset; do
  file -L "/usr/bin/$prog" | grep -q ', stripped' || fail "/usr/bin/$prog is not stripped"
done
[ -f /usr/share/doc/tarnpack/copyright ] || fail "no copyright file"

dpkg -r tarnpack
[ ! -e /usr/bin/Tarnpack ] || fail "Tarnpack left behind after removal"
echo "== installed package ran from PATH and was removed again"
