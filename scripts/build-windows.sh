#!/usr/bin/env bash
# Cross-builds the Windows executables with the mingw-w64 compilers into
# build-win/: Tarnpack.exe, Quiltor.exe, Knobset.exe and the test
# executables, all in build-win/bin/, static (nothing to copy beside them).
# Installs what is missing first. scripts/test-windows.sh runs them under wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh windows

# ctest runs the cross-built test executables through wine, each run bounded:
# a bound against a hang, not a speed limit (the largest, tarnpack_tests, is
# one run of all its tests and took 421 s on a machine loaded 15-18).
wine_limit=${TOOLKIT_WINE_TIMEOUT:-1200}
wine_cmd=wine
[ -x /usr/lib/wine/wine64 ] && wine_cmd=/usr/lib/wine/wine64
cmake -S . -B build-win \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=timeout;-k;10;${wine_limit};$wine_cmd"
cmake --build build-win -j"$(nproc)"
