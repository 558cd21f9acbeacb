#!/usr/bin/env bash
# Runs the README's Workflow block exactly as written, in a scratch folder,
# with the programs of BINDIR (default: build-demo/bin, which the demo
# builds) first on PATH, so that the README cannot drift from the tools.
# The block is the first ```sh block after the "<!-- workflow" marker.
set -euo pipefail
cd "$(dirname "$0")/.."

bindir=$(realpath "${1:-build-demo/bin}")
block=$(awk '/^<!-- workflow/ { marked = 1; next }
             marked && /^```sh$/ { inside = 1; next }
             inside && /^```$/ { exit }
             inside { print }' README.md)
[ -n "$block" ] || { echo "README.md has no Workflow block" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
# The block runs as a user pastes it; -e stops at the first failing command.
output=$(PATH="$bindir:$PATH" bash -euo pipefail -c "$block" 2>&1) || {
  echo "$output"
  echo "README Workflow block failed" >&2
  exit 1
}
echo "$output"

# What the block promises: a warning for the patch, the patched bytes in the
# image that the new HDF file gives back, and the files it names.
fail() { echo "README Workflow: $*" >&2; exit 1; }
grep -q $'^WARNING: 00200100.bin overlapping 00200000.bin\r$' <<<"$output" \
  || fail "no overlap warning from Quiltor"
[ "$(tail -n 1 <<<"$output")" = 'PATCHED!' ] || fail "the patched bytes are not in new.hdf"
for f in fw.hdf fw.nfo new.hdf new.nfo work/hdfbin-1-010000.raw check/hdfbin-3-200000.raw; do
  [ -f "tarnpack-try/$f" ] || fail "tarnpack-try/$f missing"
done
echo "== README Workflow block ran as written"
