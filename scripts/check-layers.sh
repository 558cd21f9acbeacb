#!/usr/bin/env bash
# Checks that every folder includes only what lies below it:
#
#   codec/                      the block codec: nothing of the project
#   hdf/                        the format library: codec/codec.h alone
#   fileio/                     the system layer: nothing of the project
#   tarnpack/                   hdf/, codec/, fileio/
#   quiltor/                    fileio/
#   knobset/                    nothing of the project
#   testsupport/                nothing of the project
#
# Tests, benchmarks and test helpers may also include testsupport/ and the
# codec's test headers. The format library and the codec also print
# nothing and open no file by name (the codec's "17" diagnostic in
# huffman.cpp is its one line of output). Prints each break of a rule and
# exits 1 if there is one.
#
#   scripts/check-layers.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

status=0
broken() {
  echo "$1"
  status=1
}

is_test_file() {
  case "$(basename "$1")" in
    *_test.cpp | *_test_*.h | *_test.h | *_bench.cpp | *test_support* | *_test_builder.h | \
      *_test_streams.h | hdf_image.* | sample_data.h | damaged_headers.h | lzh_oracle.*) return 0 ;;
  esac
  return 1
}

# folder | what its program and library files may include | what its tests may add
rules=(
  "codec       | codec/                                    | testsupport/"
  "hdf         | hdf/ codec/codec.h                        | codec/ testsupport/"
  "fileio      | fileio/                                   | testsupport/"
  "tarnpack    | tarnpack/ hdf/ codec/codec.h fileio/      | codec/ testsupport/"
  "quiltor     | quiltor/ fileio/                          | testsupport/"
  "knobset     | knobset/                                  | testsupport/"
  "testsupport | testsupport/                              | "
)

for rule in "${rules[@]}"; do
  IFS='|' read -r folder allowed test_allowed <<<"$rule"
  folder=$(echo "$folder" | tr -d ' ')
  for file in "$folder"/*.h "$folder"/*.cpp; do
    [ -e "$file" ] || continue
    permitted=$allowed
    is_test_file "$file" && permitted="$allowed $test_allowed"
    while IFS= read -r line; do
      target=${line#*\"}
      target=${target%\"*}
      ok=0
      for p in $permitted; do
        case "$p" in
          */) [[ "$target" == "$p"* ]] && ok=1 ;;
          *) [[ "$target" == "$p" ]] && ok=1 ;;
        esac
      done
      [ "$ok" = 1 ] || broken "$file: includes \"$target\", which $folder/ may not"
    done < <(grep -h '^#include "' "$file" || true)
  done
done

# The libraries word nothing and open nothing by name.
for file in hdf/*.h hdf/*.cpp codec/*.h codec/*.cpp; do
  is_test_file "$file" && continue
  [ "$file" = codec/huffman.cpp ] && continue
  if grep -vE '^\s*//' "$file" |
    grep -nE '\b(printf|fprintf|puts|fputs|fwrite|fopen|getenv|open)\(|std::(cout|cerr)|\b(stdout|stderr)\b'; then
    broken "$file: prints, opens a file by name or reads the environment"
  fi
done

[ "$status" = 0 ] && echo "layers: every include runs downward"
exit "$status"
