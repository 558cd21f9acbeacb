#!/usr/bin/env bash
# Builds the packages for users, stripped and with their manual pages:
#   deb  build-package/packages/tarnpack_<version>_<arch>.deb, checked with
#        lintian (which must find no error)
#   zip  build-win-package/packages/tarnpack-<version>-win64.zip: the three
#        Windows executables, README, licence and the manual pages as HTML
# Without arguments both. Installs what is missing first (run as root).
#
#   scripts/package.sh [deb] [zip]
#   scripts/package.sh deb --from BUILDDIR   the package of a build that is
#        there: BUILDDIR/packages/...; the build must have been configured
#        with the package's flags (scripts/deb_flags.sh), as CI's build/ is
#   scripts/package.sh zip --from BUILDDIR   the zip of a Windows cross build
#        that is there (a Release build with cmake/mingw-w64-x86_64.cmake,
#        such as build-win/ of scripts/build-windows.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: package.sh [deb] [zip] | package.sh deb|zip --from BUILDDIR" >&2
  exit 2
}
kinds=()
from=
while [ $# -gt 0 ]; do
  case "$1" in
    deb | zip) kinds+=("$1") ;;
    --from)
      [ $# -ge 2 ] || usage
      from=$2
      shift
      ;;
    *) echo "unknown package kind: $1 (deb, zip)" >&2; usage ;;
  esac
  shift
done
[ ${#kinds[@]} -eq 0 ] && kinds=(deb zip)
if [ -n "$from" ] && [ ${#kinds[@]} -ne 1 ]; then
  echo "--from takes one package kind: deb or zip" >&2
  usage
fi
jobs=$(nproc)

# The value of VARIABLE in the CMake cache of build folder DIR.
cache_value() {
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

# Builds DIR and packs it with cpack's GENERATOR into DIR/packages.
build_and_pack() {
  local dir=$1 generator=$2
  cmake --build "$dir" -j"$jobs"
  rm -rf "$dir/packages"
  (cd "$dir" && cpack -G "$generator")
}

make_deb() {
  bash scripts/install-deps.sh build package
  # shellcheck source=scripts/deb_flags.sh
  source scripts/deb_flags.sh
  local dir=${from:-build-package}
  if [ -n "$from" ]; then
    [ -f "$dir/CMakeCache.txt" ] || { echo "$dir is no build folder (no CMakeCache.txt)" >&2; exit 1; }
    local want have
    want=${deb_cmake_flags[0]#-DCMAKE_CXX_FLAGS=}
    have=$(cache_value "$dir" CMAKE_CXX_FLAGS)
    if [ "$have" != "$want" ]; then
      echo "$dir was not built with the package's compiler flags:" >&2
      echo "  it has:  $have" >&2
      echo "  package: $want" >&2
      echo "configure it with scripts/deb_flags.sh (as scripts/check.sh does), or run: bash scripts/package.sh deb" >&2
      exit 1
    fi
  else
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOOLKIT_BUILD_TESTS=OFF "${deb_cmake_flags[@]}"
  fi
  build_and_pack "$dir" DEB
  deb=$(ls "$dir"/packages/tarnpack_*.deb)
  echo "== lintian $deb"
  # Suppressed, with the reason: initial-upload-closes-no-bugs (the package
  # is not uploaded to Debian, so there is no bug for its first upload).
  lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs "$deb"
  echo "== package: $deb"
}

make_zip() {
  bash scripts/install-deps.sh windows package
  local dir=${from:-build-win-package}
  if [ -n "$from" ]; then
    [ -f "$dir/CMakeCache.txt" ] || { echo "$dir is no build folder (no CMakeCache.txt)" >&2; exit 1; }
    case "$(cache_value "$dir" CMAKE_TOOLCHAIN_FILE)" in
      *cmake/mingw-w64-x86_64.cmake) ;;
      *) echo "$dir is no Windows cross build (cmake/mingw-w64-x86_64.cmake)" >&2; exit 1 ;;
    esac
    [ "$(cache_value "$dir" CMAKE_BUILD_TYPE)" = Release ] ||
      { echo "$dir is no Release build; the zip holds Release programs" >&2; exit 1; }
  else
    cmake -S . -B "$dir" \
      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
      -DCMAKE_BUILD_TYPE=Release -DTOOLKIT_BUILD_TESTS=OFF
  fi
  build_and_pack "$dir" ZIP
  zip=$(ls "$dir"/packages/tarnpack-*-win64.zip)
  # Every program carries its version information.
  check=$(mktemp -d)
  trap 'rm -rf "$check"' RETURN
  unzip -q "$zip" -d "$check"
  for exe in Tarnpack Quiltor Knobset; do
    strings -el "$check"/*/"$exe.exe" | grep -qx "$exe.exe" \
      || { echo "$exe.exe has no version information" >&2; exit 1; }
  done
  echo "== package: $zip"
  unzip -l "$zip"
}

for kind in "${kinds[@]}"; do
  case "$kind" in
    deb) make_deb ;;
    zip) make_zip ;;
  esac
done
