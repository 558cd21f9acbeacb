#!/usr/bin/env bash
# Runs the Windows executables under wine and compares them with the Linux
# programs:
#   1. every cross-built test executable (ctest in build-win/, through wine),
#      the Knobset.exe check among them: its window, tab order, a script
#      start, the missing-script message box, its resources;
#   2. Tarnpack.exe and Quiltor.exe against build/bin/Tarnpack and Quiltor on
#      the same inputs: standard output byte for byte, exit code, and every
#      file they leave behind. The cases are one table (`cases` below), run
#      by one loop; a case's setup that fails ends the run as a failure.
# Wine runs headless (its null graphics driver, no X server) in a fresh
# prefix in a scratch directory, with one persistent wineserver that is
# ended at the end; every wine call is bounded by `timeout`.
# Builds what is missing: build-win/ with scripts/build-windows.sh, build/
# with the Linux programs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

win_bin=$root/build-win/bin
linux_bin=${TOOLKIT_LINUX_BIN:-$root/build/bin}
limit=${TOOLKIT_WINE_TIMEOUT:-1200}

if [ "${TOOLKIT_SKIP_WINDOWS_BUILD:-0}" != 1 ] || [ ! -x "$win_bin/Tarnpack.exe" ]; then
  bash scripts/build-windows.sh
fi
if [ ! -x "$linux_bin/Tarnpack" ] || [ ! -x "$linux_bin/Quiltor" ]; then
  bash scripts/install-deps.sh build
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j"$(nproc)" --target Tarnpack Quiltor
fi

# shellcheck source=scripts/wine_prefix.sh
source "$root/scripts/wine_prefix.sh"
wine_fresh_prefix

echo "== wine: cross-built test executables"
ctest --test-dir build-win --output-on-failure --timeout "$limit"

echo "== wine: Tarnpack.exe and Quiltor.exe against the Linux programs"
failures=0
passes=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run_case NAME PROGRAM STDIN ARGS...: runs the Linux program and the Windows
# one in two copies of $scratch/cases/NAME/in and compares them.
run_case() {
  local name=$1 program=$2 input=$3
  shift 3
  local base=$scratch/cases/$name
  local ok=1
  for side in linux windows; do
    rm -rf "${base:?}/$side"
    mkdir -p "$base/$side"
    cp -a "$base/in/." "$base/$side/"
  done
  local rc_linux=0 rc_windows=0
  (cd "$base/linux" && "$linux_bin/$program" "$@") <"$input" \
    >"$base/linux.out" 2>"$base/linux.err" || rc_linux=$?
  (cd "$base/windows" && bounded "$wine_cmd" "$win_bin/$program.exe" "$@") <"$input" \
    >"$base/windows.out" 2>"$base/windows.err" || rc_windows=$?
  if [ "$rc_linux" != "$rc_windows" ]; then
    fail "$name: exit code $rc_linux on Linux, $rc_windows on Windows"
    ok=0
  fi
  if ! cmp -s "$base/linux.out" "$base/windows.out"; then
    fail "$name: standard output differs"
    diff <(od -c "$base/linux.out") <(od -c "$base/windows.out") | head -20 || true
    ok=0
  fi
  # The error report's first line names the program file; the rest must agree.
  if ! cmp -s <(tail -n +2 "$base/linux.err") <(tail -n +2 "$base/windows.err"); then
    fail "$name: standard error differs"
    diff "$base/linux.err" "$base/windows.err" | head -10 || true
    ok=0
  fi
  if ! diff -r "$base/linux" "$base/windows" >"$base/files.diff" 2>&1; then
    fail "$name: files differ"
    head -20 "$base/files.diff"
    ok=0
  fi
  if [ "$ok" = 1 ]; then
    passes=$((passes + 1))
    echo "ok: $name (exit code $rc_linux, $(find "$base/linux" -type f | wc -l) files)"
  fi
}

# A setup that does not work ends the run: a case without its inputs would
# compare the two programs on something else than it says.
setup_failed() {
  echo "FAIL: setup: $*"
  exit 1
}

# Standard input of a case: none, or one empty line (Quiltor waits for one
# after its usage text).
no_input=$scratch/no-input
: >"$no_input"
enter=$scratch/enter
printf '\r\n' >"$enter"

# Hardly compressible bytes, the same on every run: the launcher's PNG
# pictures, repeated as needed.
pool=$scratch/pool
for _ in 1 2 3 4 5 6 7 8; do cat "$root/knobset/art/background.png" "$root/knobset/art/button.png"; done >"$pool"
binary() {
  head -c "$1" "$pool" &&
    [ "$(wc -c <"$pool")" -ge "$1" ] || { echo "the byte pool is shorter than $1 bytes" >&2; return 1; }
}

# Inputs: raw block images of several types, compressible text and
# hardly compressible bytes, more than one block long.
raws=$scratch/raws
mkdir -p "$raws"
printf '\xde\xad\xbe\xef' >"$raws/hdfbin-1-010000.raw"
head -c 40000 /usr/share/common-licenses/GPL-3 >"$raws/hdfbin-3-200000.raw"
binary 70000 >"$raws/hdfbin-3-240000.raw"
head -c 5000 /usr/share/common-licenses/Apache-2.0 >"$raws/hdfbin-0-000000.raw"
printf 'not a raw image' >"$raws/notes.raw"

# HDF files made by the Linux program, as input for list and unpack.
hdfs=$scratch/hdfs
mkdir -p "$hdfs"
cp "$raws"/* "$hdfs/"
(cd "$hdfs" && "$linux_bin/Tarnpack" p plain -t=3,1,0 >/dev/null &&
  "$linux_bin/Tarnpack" c packed >/dev/null) || setup_failed "the Linux Tarnpack could not pack"
for hdf in plain packed; do
  [ -f "$hdfs/$hdf.hdf" ] || setup_failed "the Linux Tarnpack made no $hdf.hdf"
done

# Setup steps, run in the case's input directory; each returns non-zero
# when it cannot do its part.
#   raws                  the raw block images above (four, and notes.raw)
#   hdf NAME FILE         the HDF file NAME (plain or packed) above, as FILE
#   bytes COUNT FILE      COUNT hardly compressible bytes
#   fill OCTAL COUNT FILE COUNT bytes of the value OCTAL
#   license NAME COUNT FILE  the first COUNT bytes of the license text NAME
#   text TEXT FILE        TEXT, without a line end
#   dir DIRECTORY         a directory (with its parents)
#   unpacked FILE         the raw block images of the HDF file FILE, as the
#                         Linux Tarnpack unpacks them
#   patch OFFSET OCTAL FILE  the byte OCTAL written at OFFSET of FILE
#   append COUNT FILE     COUNT hardly compressible bytes added to FILE
#   remove FILE           FILE deleted
step_raws() { cp "$raws"/* .; }
step_hdf() { cp "$hdfs/$1.hdf" "$2"; }
step_bytes() { binary "$1" >"$2"; }
step_fill() { head -c "$2" /dev/zero | tr '\0' "\\$1" >"$3"; }
step_license() { head -c "$2" "/usr/share/common-licenses/$1" >"$3"; }
step_text() { printf '%s' "$1" >"$2"; }
step_dir() { mkdir -p "$1"; }
step_unpacked() { "$linux_bin/Tarnpack" u "$1" >/dev/null; }
step_patch() { printf "\\$2" | dd of="$3" bs=1 seek="$1" conv=notrunc status=none; }
step_append() { binary "$1" >>"$2"; }
step_remove() { rm "$1"; }

# The cases, one a line: name | program | standard input (none or enter) |
# setup steps, separated by ";" | arguments. Steps and arguments are read as
# shell words (quotes group, nothing is expanded); a case name is also the
# name of its scratch directory. Lines that begin with "#" are comments.
cases=$(cat <<'CASES'
t-no-arguments              | Tarnpack | none  |  |
t-unknown-command           | Tarnpack | none  |  | UNP fw
t-illegal-option            | Tarnpack | none  |  | p fw -m=9
t-no-file-name              | Tarnpack | none  |  | l -t=1
t-missing-file              | Tarnpack | none  |  | l missing
t-pack                      | Tarnpack | none  | raws | p new
t-pack-selected             | Tarnpack | none  | raws | pack new.hdf -f=7 -s=4096 -t=3#240000,0 -f=* -t=1
t-compress                  | Tarnpack | none  | raws | c new
t-compress-model-1          | Tarnpack | none  | raws | compress new -m=1 -id=1234 -s=1000 -t=3
t-pack-existing             | Tarnpack | none  | raws; hdf plain new.hdf | p new
t-pack-nothing              | Tarnpack | none  |  | c new
t-list-plain                | Tarnpack | none  | hdf plain fw.hdf | LIST fw
t-unpack-plain              | Tarnpack | none  | hdf plain fw.hdf | u fw
t-list-packed               | Tarnpack | none  | hdf packed fw.hdf | LIST fw
t-unpack-packed             | Tarnpack | none  | hdf packed fw.hdf | u fw
t-unpack-over-earlier-files | Tarnpack | none  | hdf packed fw.hdf; text older hdfbin-3-200000.raw; text older hdfbin-1-010000.raw | u fw -t=3,1
t-unpack-selection-missing  | Tarnpack | none  | hdf packed fw.hdf | unpack fw -t=9
t-illegal-format            | Tarnpack | none  | bytes 300 bad.hdf | l bad
t-repack-unchanged          | Tarnpack | none  | hdf packed fw.hdf; unpacked fw.hdf | repack fw new
t-repack-patched            | Tarnpack | none  | hdf packed fw.hdf; unpacked fw.hdf; patch 1000 101 hdfbin-3-200000.raw | REPACK fw.hdf new.hdf
t-repack-plain-grown        | Tarnpack | none  | hdf plain fw.hdf; unpacked fw.hdf; append 50000 hdfbin-3-200000.raw | repack fw new
t-repack-missing            | Tarnpack | none  | hdf packed fw.hdf; unpacked fw.hdf; remove hdfbin-1-010000.raw | repack fw new
t-repack-existing           | Tarnpack | none  | hdf packed fw.hdf; unpacked fw.hdf; hdf plain new.hdf | repack fw new
t-compress-unicode-name     | Tarnpack | none  | raws | c 日本
t-list-unicode-name         | Tarnpack | none  | hdf packed 日本.hdf | l 日本.hdf
t-missing-unicode-name      | Tarnpack | none  |  | l 日本
q-no-arguments              | Quiltor  | enter |  |
q-join                      | Quiltor  | none  | fill 021 32 93000000.bin; fill 042 32 93000010.bin; bytes 4096 93000100.bin; bytes 16 93001100.bin; bytes 256 94000000.bin | '93*.bin' hdfbin-3-010000.raw extra
q-spanning                  | Quiltor  | none  | bytes 256 93000000.bin; license GPL-3 16 93000010.bin; license GPL-2 16 93000020.bin | '9300*.bin' out.raw
q-directory-with-blank      | Quiltor  | none  | dir 'my segments'; dir 'out dir'; bytes 64 'my segments/93000000.bin'; license GPL-3 32 93000000.bin | 'my segments/93*.bin' 'out dir/image.raw'
q-no-match                  | Quiltor  | none  |  | '93*.bin' out.raw
q-missing-counterpart       | Quiltor  | none  | bytes 16 93000000.dat | '93*.*' out.raw
q-not-hexadecimal           | Quiltor  | none  | bytes 16 image.bin | '*.bin' out.raw
q-unicode-output            | Quiltor  | none  | bytes 64 93000000.bin | '93*.bin' 日本.raw
CASES
)

trim() {
  local s=$1
  s=${s#"${s%%[![:space:]]*}"}
  printf '%s' "${s%"${s##*[![:space:]]}"}"
}

# Shell words of the text $2 into the array named by $1: quotes group,
# wildcards stay as written. A text that could expand or run something is
# refused.
words() {
  local -n into=$1
  case $2 in
    *[\$\`\;\&\<\>\(\)]*) setup_failed "a case line holds one of \$ \` ; & < > ( ): $2" ;;
  esac
  set -f
  eval "into=($2)"
  set +f
}

seen=" "
count=0
while IFS='|' read -r name program input setup arguments; do
  name=$(trim "$name")
  if [ -z "$name" ] || [ "${name:0:1}" = "#" ]; then continue; fi
  program=$(trim "$program")
  input=$(trim "$input")
  case $seen in *" $name "*) setup_failed "$name: two cases of this name" ;; esac
  seen="$seen$name "
  case $program in Tarnpack | Quiltor) ;; *) setup_failed "$name: no program $program" ;; esac
  case $input in
    none) input=$no_input ;;
    enter) input=$enter ;;
    *) setup_failed "$name: standard input $input" ;;
  esac
  dir=$scratch/cases/$name/in
  mkdir -p "$dir"
  IFS=';' read -r -a steps <<<"$setup"
  for step in "${steps[@]}"; do
    words step_words "$step"
    [ "${#step_words[@]}" = 0 ] && continue
    declare -F "step_${step_words[0]}" >/dev/null || setup_failed "$name: no step ${step_words[0]}"
    (cd "$dir" && "step_${step_words[@]}") || setup_failed "$name: $(trim "$step")"
  done
  words args "$arguments"
  run_case "$name" "$program" "$input" "${args[@]}"
  count=$((count + 1))
done <<<"$cases"

echo "$passes passed, $failures failed, of $count cases"
[ "$failures" = 0 ] && [ "$passes" = "$count" ]
