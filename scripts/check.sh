#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then runs
# the whole suite again in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, and gives every fuzz target a short run.
# Then, on CI or with TOOLKIT_WINDOWS_TESTS=1, cross-builds the Windows
# executables and tests them under wine (scripts/test-windows.sh), as long as
# the Linux part left enough of the run's time; TOOLKIT_WINDOWS_TESTS=0
# leaves them out.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build test
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOOLKIT_BUILD_TESTS=ON
cmake --build build -j"$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$(nproc)"

# The same tests with every read and write checked and undefined behaviour
# made fatal.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOOLKIT_BUILD_TESTS=ON -DTOOLKIT_SANITIZE=ON
cmake --build build-asan -j"$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir build-asan --output-on-failure -j"$(nproc)"

# A short bounded run of every fuzz target from its seed corpus.
bash scripts/fuzz.sh "${FUZZ_SECONDS:-30}"
echo "== Linux part took ${SECONDS}s"

# The Windows part takes about four minutes on a fresh machine (packages
# about 1, cross-build about 2, wine run about 1). It starts only while the
# run is under 45 minutes and is stopped at 30, so a whole run stays well
# inside 90 minutes.
windows=${TOOLKIT_WINDOWS_TESTS:-}
[ -z "$windows" ] && { [ "${CI:-}" = true ] && windows=1 || windows=0; }
if [ "$windows" = 1 ]; then
  if [ "$SECONDS" -lt $((45 * 60)) ]; then
    echo "== Windows executables under wine (Linux part took ${SECONDS}s)"
    start=$SECONDS
    timeout -k 60 $((30 * 60)) bash scripts/test-windows.sh
    echo "== Windows part took $((SECONDS - start))s"
  else
    echo "== Windows executables not tested: the Linux part took ${SECONDS}s"
  fi
fi
