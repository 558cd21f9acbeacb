#!/usr/bin/env bash
# Runs the EXAMPLES of every manual page as written: the lines of the
# section's example blocks (.EX ... .EE), in order, each page in a scratch
# folder of its own, with the programs of BINDIR (default build/bin) first on
# PATH and bash -e stopping at the first failing command. A page's examples
# start from what the page says they need: Tarnpack's and Quiltor's from
# fw.hdf, an HDF file with a type 1 image at 0x10000 and a type 3 image at
# 0x200000 (made here as in the README's Workflow), Knobset's from a home
# folder that holds firmware/fw.hdf. Each example line is also looked up in
# the page as the reader sees it (mandoc), so the text run here is the text
# shown there.
#   check-manpage-examples.sh [BINDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bindir=$(realpath "${1:-build/bin}")
for program in Tarnpack Quiltor; do
  [ -x "$bindir/$program" ] || { echo "no $bindir/$program: build first" >&2; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "manual page examples: $*" >&2; exit 1; }

# fw.hdf in the folder $1, made with the programs of BINDIR.
make_fw() {
  mkdir -p "$1/orig"
  (cd "$1/orig" &&
    printf '\336\255\276\357' >hdfbin-1-010000.raw &&
    seq 100000 120000 >hdfbin-3-200000.raw &&
    "$bindir/Tarnpack" c ../fw.hdf >/dev/null) || fail "could not make fw.hdf"
  rm -rf "$1/orig" "$1/fw.nfo"
}

# The example lines of the EXAMPLES section of page $1, as plain text.
examples_of() {
  awk '/^\.SH / { inside = ($2 == "EXAMPLES") ; next }
       inside && /^\.EX/ { block = 1; next }
       inside && /^\.EE/ { block = 0; next }
       inside && block { print }' "$1" |
    sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\(dq/"/g' -e 's/\\&//g' -e 's/\\e/\\/g'
}

count=0
for page in man/Tarnpack.1 man/Quiltor.1 man/Knobset.1; do
  name=$(basename "$page" .1)
  block=$(examples_of "$page")
  [ -n "$block" ] || fail "$page has no example block in EXAMPLES"
  shown=$(mandoc -T ascii -O width=200 "$page" | col -b)
  while IFS= read -r line; do
    trimmed=$(sed 's/^ *//; s/ *$//' <<<"$line")
    [ -z "$trimmed" ] && continue
    grep -qF -- "$trimmed" <<<"$shown" || fail "$page: '$trimmed' is not shown so in the page"
  done <<<"$block"

  work=$scratch/$name
  mkdir -p "$work"
  case $name in
    Tarnpack | Quiltor) make_fw "$work" ;;
    Knobset)
      # The example writes into ~/.config/knobset: a home folder of its own.
      mkdir -p "$work/home/firmware"
      make_fw "$work/home/firmware"
      ;;
  esac
  echo "--- $page EXAMPLES"
  output=$(cd "$work" && HOME=$work/home PATH="$bindir:$PATH" XDG_CONFIG_HOME='' \
    bash -euo pipefail -c "$block" 2>&1) || { echo "$output"; fail "$page: an example failed"; }
  echo "$output"
  count=$((count + 1))
done
echo "== manual page examples: the EXAMPLES of $count pages ran as written"
