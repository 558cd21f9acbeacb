#!/usr/bin/env bash
# Runs the Windows executables under wine and compares them with the Linux
# programs:
#   1. every cross-built test executable (ctest in build-win/, through wine),
#      the Knobset.exe check among them: its window, tab order, a script
#      start, the missing-script message box, its resources;
#   2. Tarnpack.exe and Quiltor.exe against build/bin/Tarnpack and Quiltor on
#      the same inputs: standard output byte for byte, exit code, and every
#      file they leave behind.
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
limit=${TOOLKIT_WINE_TIMEOUT:-600}

if [ "${TOOLKIT_SKIP_WINDOWS_BUILD:-0}" != 1 ] || [ ! -x "$win_bin/Tarnpack.exe" ]; then
  bash scripts/build-windows.sh
fi
if [ ! -x "$linux_bin/Tarnpack" ] || [ ! -x "$linux_bin/Quiltor" ]; then
  bash scripts/install-deps.sh build
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j"$(nproc)" --target Tarnpack Quiltor
fi

wine_cmd=wine
[ -x /usr/lib/wine/wine64 ] && wine_cmd=/usr/lib/wine/wine64
wineserver_cmd=wineserver
[ -x /usr/lib/wine/wineserver ] && wineserver_cmd=/usr/lib/wine/wineserver

scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installers; no display: the null graphics driver.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

cleanup() {
  timeout -k 5 60 "$wineserver_cmd" -k >/dev/null 2>&1 || true
  timeout -k 5 60 "$wineserver_cmd" -w >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

bounded() { timeout -k 10 "$limit" "$@"; }

echo "== wine: fresh prefix in $WINEPREFIX"
# Wine's background processes (the server, services, the desktop) keep the
# standard handles of the wine call that started them; they get none of ours,
# or ctest would wait for them to close its pipes.
quiet() { "$@" </dev/null >>"$scratch/wine.log" 2>&1; }
mkdir -p "$WINEPREFIX"
quiet bounded "$wineserver_cmd" -p
if ! quiet bounded "$wine_cmd" wineboot --init ||
  ! quiet bounded "$wine_cmd" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f; then
  cat "$scratch/wine.log"
  exit 1
fi
# The desktop process took its graphics driver when the prefix booted; a new
# server, services and desktop, started here, take the null driver.
quiet bounded "$wineserver_cmd" -k
quiet bounded "$wineserver_cmd" -w
quiet bounded "$wineserver_cmd" -p
quiet bounded "$wine_cmd" wineboot || { cat "$scratch/wine.log"; exit 1; }

echo "== wine: cross-built test executables"
ctest --test-dir build-win --output-on-failure --timeout "$limit"

echo "== wine: Tarnpack.exe and Quiltor.exe against the Linux programs"
failures=0
passes=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run_case NAME PROGRAM STDIN -- ARGS...: runs the Linux program and the
# Windows one in two copies of $scratch/cases/NAME/in and compares them.
run_case() {
  local name=$1 program=$2 input=$3
  shift 4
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

new_case() {
  mkdir -p "$scratch/cases/$1/in"
  echo "$scratch/cases/$1/in"
}

no_input=$scratch/no-input
: >"$no_input"
enter=$scratch/enter
printf '\r\n' >"$enter"

# Hardly compressible bytes, the same on every run: the launcher's PNG
# pictures, repeated as needed.
pool=$scratch/pool
for _ in 1 2 3 4 5 6 7 8; do cat "$root/launcher/art/background.png" "$root/launcher/art/button.png"; done >"$pool"
binary() { head -c "$1" "$pool"; }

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
  "$linux_bin/Tarnpack" c packed >/dev/null) || true
for hdf in plain packed; do
  [ -f "$hdfs/$hdf.hdf" ] || fail "setup: the Linux Tarnpack made no $hdf.hdf"
done

d=$(new_case t-no-arguments)
run_case t-no-arguments Tarnpack "$no_input" --
d=$(new_case t-unknown-command)
run_case t-unknown-command Tarnpack "$no_input" -- UNP fw
d=$(new_case t-illegal-option)
run_case t-illegal-option Tarnpack "$no_input" -- p fw -m=9
d=$(new_case t-no-file-name)
run_case t-no-file-name Tarnpack "$no_input" -- l -t=1
d=$(new_case t-missing-file)
run_case t-missing-file Tarnpack "$no_input" -- l missing
d=$(new_case t-pack)
cp "$raws"/* "$d/"
run_case t-pack Tarnpack "$no_input" -- p new
d=$(new_case t-pack-selected)
cp "$raws"/* "$d/"
run_case t-pack-selected Tarnpack "$no_input" -- pack new.hdf -f=7 -s=4096 -t=3#240000,0 -f=* -t=1
d=$(new_case t-compress)
cp "$raws"/* "$d/"
run_case t-compress Tarnpack "$no_input" -- c new
d=$(new_case t-compress-model-1)
cp "$raws"/* "$d/"
run_case t-compress-model-1 Tarnpack "$no_input" -- compress new -m=1 -id=1234 -s=1000 -t=3
d=$(new_case t-pack-existing)
cp "$raws"/* "$d/"
cp "$hdfs/plain.hdf" "$d/new.hdf" 2>/dev/null || true
run_case t-pack-existing Tarnpack "$no_input" -- p new
d=$(new_case t-pack-nothing)
run_case t-pack-nothing Tarnpack "$no_input" -- c new
for hdf in plain packed; do
  d=$(new_case "t-list-$hdf")
  cp "$hdfs/$hdf.hdf" "$d/fw.hdf" 2>/dev/null || true
  run_case "t-list-$hdf" Tarnpack "$no_input" -- LIST fw
  d=$(new_case "t-unpack-$hdf")
  cp "$hdfs/$hdf.hdf" "$d/fw.hdf" 2>/dev/null || true
  run_case "t-unpack-$hdf" Tarnpack "$no_input" -- u fw
done
d=$(new_case t-unpack-over-earlier-files)
cp "$hdfs/packed.hdf" "$d/fw.hdf" 2>/dev/null || true
printf 'older' >"$d/hdfbin-3-200000.raw"
printf 'older' >"$d/hdfbin-1-010000.raw"
run_case t-unpack-over-earlier-files Tarnpack "$no_input" -- u fw -t=3,1
d=$(new_case t-unpack-selection-missing)
cp "$hdfs/packed.hdf" "$d/fw.hdf" 2>/dev/null || true
run_case t-unpack-selection-missing Tarnpack "$no_input" -- unpack fw -t=9
d=$(new_case t-illegal-format)
binary 300 >"$d/bad.hdf"
run_case t-illegal-format Tarnpack "$no_input" -- l bad

d=$(new_case q-no-arguments)
run_case q-no-arguments Quiltor "$enter" --
d=$(new_case q-join)
head -c 32 /dev/zero | tr '\0' '\021' >"$d/93000000.bin"
head -c 32 /dev/zero | tr '\0' '\042' >"$d/93000010.bin"
binary 4096 >"$d/93000100.bin"
binary 16 >"$d/93001100.bin"
binary 256 >"$d/94000000.bin"
run_case q-join Quiltor "$no_input" -- '93*.bin' hdfbin-3-010000.raw extra
d=$(new_case q-spanning)
binary 256 >"$d/93000000.bin"
head -c 16 /usr/share/common-licenses/GPL-3 >"$d/93000010.bin"
head -c 16 /usr/share/common-licenses/GPL-2 >"$d/93000020.bin"
run_case q-spanning Quiltor "$no_input" -- '9300*.bin' out.raw
d=$(new_case q-directory-with-blank)
mkdir -p "$d/my segments" "$d/out dir"
binary 64 >"$d/my segments/93000000.bin"
head -c 32 /usr/share/common-licenses/GPL-3 >"$d/93000000.bin"
run_case q-directory-with-blank Quiltor "$no_input" -- 'my segments/93*.bin' 'out dir/image.raw'
d=$(new_case q-no-match)
run_case q-no-match Quiltor "$no_input" -- '93*.bin' out.raw
d=$(new_case q-missing-counterpart)
binary 16 >"$d/93000000.dat"
run_case q-missing-counterpart Quiltor "$no_input" -- '93*.*' out.raw
d=$(new_case q-not-hexadecimal)
binary 16 >"$d/image.bin"
run_case q-not-hexadecimal Quiltor "$no_input" -- '*.bin' out.raw

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
