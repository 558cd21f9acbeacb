#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then runs
# the whole suite again in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, Tarnpack's threads under ThreadSanitizer
# (about fifteen minutes), and gives every fuzz target a short run.
# Then the user's side: the manual pages are linted, the demo runs and the
# README's Workflow block runs after it as written, and the Debian package is
# built, checked by lintian, installed, run from PATH and removed again
# (together about three minutes).
# Then, on CI or with TOOLKIT_WINDOWS_TESTS=1, cross-builds the Windows
# executables and tests them under wine (scripts/test-windows.sh), as long as
# the Linux part left enough of the run's time; TOOLKIT_WINDOWS_TESTS=0
# leaves them out.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build test package
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOOLKIT_BUILD_TESTS=ON
cmake --build build -j"$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$(nproc)"

# The same tests with every read and write checked and undefined behaviour
# made fatal.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOOLKIT_BUILD_TESTS=ON -DTOOLKIT_SANITIZE=ON
cmake --build build-asan -j"$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir build-asan --output-on-failure -j"$(nproc)"

# ---- ThreadSanitizer: Tarnpack's threads (scripts/check-tsan.sh) ----------
# The thread and interrupt tests, and list, unpack and compress on 1 to 4
# threads over the benchmark corpus's hostile files; any report fails.
start=$SECONDS
timeout -k 30 1800 bash scripts/check-tsan.sh
echo "== ThreadSanitizer stage took $((SECONDS - start))s"
# ---------------------------------------------------------------------------

# A short bounded run of every fuzz target from its seed corpus.
bash scripts/fuzz.sh "${FUZZ_SECONDS:-30}"

# The user's side, each step bounded.
start=$SECONDS
timeout 120 bash scripts/check-manpages.sh
timeout -k 30 900 bash scripts/demo.sh
timeout 120 bash scripts/check-readme-workflow.sh build-demo/bin
timeout -k 30 900 bash scripts/package.sh deb
timeout 300 bash scripts/check-package.sh build-package/packages/tarnpack_*.deb
echo "== manual pages, demo, README Workflow and Debian package took $((SECONDS - start))s"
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
    # The Windows archive: a cross build of the three programs alone.
    timeout -k 60 $((15 * 60)) bash scripts/package.sh zip
    echo "== Windows part took $((SECONDS - start))s"
  else
    echo "== Windows executables not tested: the Linux part took ${SECONDS}s"
  fi
fi
