#!/usr/bin/env bash
# Unpacks every HDF file given (files, or folders searched for *.hdf and
# for fuzz seeds of hdf_reader_fuzzer, whose first byte is a mode byte)
# and repacks it like itself on 1 and 2 threads: every file that list
# accepts must come back byte for byte, unless list shows a checksum error
# or a block count other than the blocks it holds (those are mended).
#
# Usage: bash scripts/check-repack-roundtrip.sh TARNPACK PATH...
set -euo pipefail
export LC_ALL=C
if [ $# -lt 2 ]; then
  echo "usage: $0 TARNPACK PATH..." >&2
  exit 2
fi
tarnpack=$(realpath "$1")
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

same=0 mended=0 refused=0 failed=0
try() {  # try FILE LABEL
  local dir="$work/run"
  rm -rf "$dir" && mkdir "$dir"
  cp "$1" "$dir/old.hdf"
  if ! (cd "$dir" && "$tarnpack" l old >/dev/null); then
    refused=$((refused + 1))
    (cd "$dir" && "$tarnpack" repack old new >"$work/out" || true)
    if ! grep -q 'Error: illegal file format' "$work/out" || [ -e "$dir/new.hdf" ]; then
      echo "FAIL $2: list refuses it, repack did not refuse it as illegal"; failed=$((failed + 1))
    fi
    return
  fi
  (cd "$dir" && "$tarnpack" u old >/dev/null 2>&1)
  local as_made=1
  if grep -q 'crc error' "$dir/old.nfo"; then as_made=0; fi
  local stated held
  stated=$(sed -n 's/^Number of Blocks : \([0-9]*\).*/\1/p' "$dir/old.nfo")
  held=$(grep -c '^Block (' "$dir/old.nfo" || true)
  [ "$stated" = "$((held % 65536))" ] || as_made=0
  for threads in 1 2; do
    rm -f "$dir/new.hdf" "$dir/new.nfo"
    if ! (cd "$dir" && TARNPACK_THREADS=$threads "$tarnpack" repack old new >"$work/out"); then
      echo "FAIL $2: repack on $threads thread(s) failed:"; cat "$work/out"; failed=$((failed + 1)); return
    fi
    if [ $as_made = 1 ]; then
      if ! cmp -s "$dir/old.hdf" "$dir/new.hdf"; then
        echo "FAIL $2: not byte for byte on $threads thread(s)"; failed=$((failed + 1)); return
      fi
    elif ! (cd "$dir" && "$tarnpack" l new >/dev/null); then
      echo "FAIL $2: list refuses the mended file"; failed=$((failed + 1)); return
    fi
  done
  if [ $as_made = 1 ]; then same=$((same + 1)); else mended=$((mended + 1)); fi
}

for path in "$@"; do
  if [ -d "$path" ]; then
    while IFS= read -r -d '' f; do try "$f" "$f"; done < <(find "$path" -name '*.hdf' -type f -print0 | sort -z)
    if [ -d "$path/hdf_reader_fuzzer" ]; then
      while IFS= read -r -d '' f; do
        tail -c +2 "$f" >"$work/seed.hdf"
        try "$work/seed.hdf" "$f"
      done < <(find "$path/hdf_reader_fuzzer" -type f -print0 | sort -z)
    fi
  else
    try "$path" "$path"
  fi
done
echo "repack round trip: $same byte for byte, $mended mended, $refused refused as list refuses them"
echo "$((same + mended + refused)) passed, $failed failed"
[ $failed = 0 ]
