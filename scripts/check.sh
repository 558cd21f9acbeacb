#!/usr/bin/env bash
# Runs every check of the project, in stages, and prints each stage's time:
#
#   scripts/check.sh            every stage, in order (what CI runs)
#   scripts/check.sh STAGE...   only the named stages (a partial run, says so)
#
# The stages are the list below, in the order they run: the quick ones that
# catch most faults first, the slowest to fail last. A run stops at the first
# stage that fails. Every stage runs on every run: TOOLKIT_SKIP_STAGES="a b"
# leaves stages out for a quicker look, but such a run fails at its end, and
# so does a stage whose tools are missing; nothing is skipped while the run
# still passes. Each stage is bounded by its time limit (seconds), so a hung
# stage fails instead of holding the run.
set -euo pipefail
cd "$(dirname "$0")/.."

# name | time limit in seconds | what the stage does. One line adds a stage;
# its commands are the function stage_<name> below.
stages=(
  "deps     | 1800 | install what is missing (scripts/install-deps.sh)"
  "build    | 2400 | build everything into build/"
  "test     | 1800 | every test of build/ (ctest)"
  "browser  | 600  | the memory map pages in headless Chromium, loaded from disk"
  "manpages | 120  | lint the manual pages"
  "examples | 300  | the manual pages' EXAMPLES, run as written"
  "demo     | 900  | the demo, then the README's Workflow block as written"
  "package  | 1500 | the Debian package: lintian, contents, programs, an installed copy left alone"
  "windows  | 2700 | the Windows executables under wine, the zip and its guide under wine's cmd"
  "fuzz     | 1500 | every fuzz target for FUZZ_SECONDS (30) from its seeds"
  "asan     | 3000 | AddressSanitizer and UndefinedBehaviorSanitizer build and tests"
  "tsan     | 1800 | ThreadSanitizer: Tarnpack's threads and interrupted jobs"
)

jobs=$(nproc)

# Every build of the run goes through ccache where it is there (the deps
# stage installs it): a later run on the same machine, from any clone,
# compiles only what changed. CMake takes the launcher from this variable
# when it first configures a build folder.
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
fi

# Every package any stage needs, so that no later stage installs anything.
stage_deps() {
  bash scripts/install-deps.sh all
}

# The one Linux build: what the tests test is what the demo runs and what
# the Debian package holds, so it has the package's hardening flags
# (scripts/deb_flags.sh).
stage_build() {
  # shellcheck source=scripts/deb_flags.sh
  source scripts/deb_flags.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOOLKIT_BUILD_TESTS=ON "${deb_cmake_flags[@]}"
  cmake --build build -j"$jobs"
}

# ctest counts a test that skips itself as passed; here it fails the stage.
run_ctest() {
  local dir=$1 log
  shift
  log=$(mktemp)
  local rc=0
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" 2>&1 | tee "$log" || rc=$?
  if grep -q 'tests did not run' "$log"; then
    echo "== tests in $dir were skipped (see above): a skipped test fails the run"
    rc=1
  fi
  rm -f "$log"
  return "$rc"
}

stage_test() {
  run_ctest build
}

# The pages that Tarnpack map writes, in a real browser (screenshots stay in
# build/browser-check/).
stage_browser() {
  bash scripts/check-browser.sh build
}

stage_manpages() {
  bash scripts/check-manpages.sh
}

stage_examples() {
  bash scripts/check-manpage-examples.sh build/bin
}

# The demo with the programs of build/ (its example in build/example/).
stage_demo() {
  bash scripts/demo.sh build
  bash scripts/check-readme-workflow.sh build/bin
}

# The package of build/, checked on the demo's example.
stage_package() {
  bash scripts/package.sh deb --from build
  local deb
  deb=$(ls build/packages/tarnpack_*.deb)
  bash scripts/check-package.sh "$deb" build/example
  bash scripts/check-package-keeps-install.sh "$deb" build/example
}

# The Windows build, tested under wine, then packed as the zip.
stage_windows() {
  # The Linux programs of build/ are the reference the Windows ones are
  # compared with.
  TOOLKIT_LINUX_BIN=$PWD/build/bin bash scripts/test-windows.sh
  bash scripts/package.sh zip --from build-win
  bash scripts/check-windows-guide.sh build-win/packages/tarnpack-*-win64.zip
}

stage_fuzz() {
  bash scripts/fuzz.sh "${FUZZ_SECONDS:-30}"
}

# The sanitizers check memory and arithmetic, so their build holds what
# reads, writes and computes on outside bytes: the codec, the container, the
# file layer and Quiltor with their tests and the fuzz targets' seed replays.
# The launcher's window tests and the launcher are left to build/ (Qt's own
# code is not instrumented, and its start of scripts is the plain build's
# job); -O1 compiles and runs faster than -O2 under the sanitizers and still
# inlines what makes the checks cheap.
# At -O1 with the sanitizers, g++ 12 warns of "maybe uninitialized" members
# inside libstdc++'s own std::regex and std::function code, which the tests
# use; the plain build keeps that warning for the project's code.
# The tests that cap a program's address space are left to build/: the
# sanitizers reserve terabytes of it, so those tests cannot run here.
asan_not_run='TarnpackBounded.ExpandingBlocksStayWithinASmallAddressSpace|TarnpackBounded.MemoryExhaustionIsAMessageNeverACrash|TarnpackThreads.TheNumberOfThreadsNeverDecidesWhetherAJobSucceeds|QuiltorMemory.ImageThatCannotBeAllocatedIsReported'
stage_asan() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOOLKIT_BUILD_TESTS=ON \
    -DTOOLKIT_SANITIZE=ON -DTOOLKIT_BUILD_LAUNCHER=OFF \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG -Wno-maybe-uninitialized"
  cmake --build build-asan -j"$jobs"
  run_ctest build-asan -E "^($asan_not_run)\$"
}

# Tarnpack's threads under ThreadSanitizer, in build-tsan/: the thread and
# interrupt tests, and list, unpack and compress on 1 to 4 threads over the
# benchmark corpus's hostile files; any report fails (scripts/check-tsan.sh).
stage_tsan() {
  bash scripts/check-tsan.sh
}

# --stage NAME runs one stage's commands; the loop below starts each stage
# this way, under its time limit.
if [ "${1:-}" = --stage ]; then
  "stage_$2"
  exit
fi

trim() {
  local s=$1
  s=${s#"${s%%[![:space:]]*}"}
  printf '%s' "${s%"${s##*[![:space:]]}"}"
}

names=()
for line in "${stages[@]}"; do
  IFS='|' read -r name _ <<<"$line"
  names+=("$(trim "$name")")
done
for name in "$@" ${TOOLKIT_SKIP_STAGES:-}; do
  case " ${names[*]} " in
    *" $name "*) ;;
    *) echo "no stage $name (stages: ${names[*]})" >&2; exit 2 ;;
  esac
done

summary=()
skipped=()
failed=
run_start=$SECONDS
for line in "${stages[@]}"; do
  IFS='|' read -r name limit what <<<"$line"
  name=$(trim "$name")
  limit=$(trim "$limit")
  what=$(trim "$what")
  if [ $# -gt 0 ]; then
    case " $* " in *" $name "*) ;; *) continue ;; esac
  fi
  case " ${TOOLKIT_SKIP_STAGES:-} " in
    *" $name "*)
      echo "=== stage $name: SKIPPED (TOOLKIT_SKIP_STAGES)"
      skipped+=("$name")
      summary+=("$(printf '%-9s skipped' "$name")")
      continue
      ;;
  esac
  if [ -n "$failed" ]; then
    summary+=("$(printf '%-9s not run (stage %s failed)' "$name" "$failed")")
    continue
  fi
  echo "=== stage $name: $what (limit ${limit}s)"
  start=$SECONDS
  rc=0
  timeout -k 60 "$limit" bash "$0" --stage "$name" || rc=$?
  took=$((SECONDS - start))
  if [ "$rc" = 0 ]; then
    echo "=== stage $name passed in ${took}s"
    summary+=("$(printf '%-9s %5ds  passed' "$name" "$took")")
  else
    [ "$rc" = 124 ] && why="over its limit of ${limit}s" || why="exit code $rc"
    echo "=== stage $name FAILED in ${took}s ($why)"
    summary+=("$(printf '%-9s %5ds  FAILED (%s)' "$name" "$took" "$why")")
    failed=$name
  fi
done

echo "=== stage times"
printf '%s\n' "${summary[@]}"
echo "=== total $((SECONDS - run_start))s"
if [ -n "$failed" ]; then
  echo "=== FAILED: stage $failed"
  exit 1
fi
if [ ${#skipped[@]} -gt 0 ]; then
  echo "=== FAILED: stages skipped: ${skipped[*]} (a run that leaves out a stage does not pass)"
  exit 1
fi
if [ $# -gt 0 ]; then
  echo "=== partial run passed: only the stages $*"
else
  echo "=== every stage passed"
fi
