#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then runs
# the whole suite again in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, and gives every fuzz target a short run.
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
