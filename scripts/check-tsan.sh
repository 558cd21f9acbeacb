#!/usr/bin/env bash
# Runs Tarnpack's threads under ThreadSanitizer: builds build-tsan/ with
# -DTOOLKIT_SANITIZE_THREAD=ON, runs the tests of the threads and of
# interrupted jobs there, then runs list, unpack and compress on 1 to 4
# threads over the hostile files of the benchmark corpus
# (scripts/make_corpus.sh: files that expand far beyond their size or hold
# very many runs or blocks), and checks that every thread count writes the
# same files. Any ThreadSanitizer report, from a test or from any program a
# test starts, fails the script with exit code 1 and is printed.
#
#   bash scripts/check-tsan.sh
#
# Takes about fifteen minutes on two busy cores; the build is kept in build-tsan/, the corpus in
# build-tsan/corpus/, the reports (when there are any) in build-tsan/reports/.
set -euo pipefail
cd "$(dirname "$0")/.."
REPO=$(pwd)

bash scripts/install-deps.sh build test bench
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOOLKIT_BUILD_TESTS=ON \
  -DTOOLKIT_BUILD_LAUNCHER=OFF -DTOOLKIT_SANITIZE_THREAD=ON >/dev/null
cmake --build build-tsan -j"$(nproc)" \
  --target Tarnpack Quiltor hdf_tests tarnpack_tests tarnpack_bad_input_tests quiltor_tests
BIN=$REPO/build-tsan/bin

# ThreadSanitizer needs the address-space layout it was built for; where the
# kernel randomises mappings more widely than that, the programs run without
# randomisation. (Tarnpack without arguments shows its usage: exit code 255.)
run=()
code=0
env -u TSAN_OPTIONS "$BIN/Tarnpack" >/dev/null 2>&1 || code=$?
if [ "$code" -ne 255 ]; then
  run=(setarch "$(uname -m)" -R)
fi

# Every report goes to a file of its own (one per process), so that none is
# lost among a test's captured output; a report also ends the process that
# made it with exit code 66.
REPORTS=$REPO/build-tsan/reports
rm -rf "$REPORTS"
mkdir -p "$REPORTS"
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 log_path=$REPORTS/tsan"

failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

# The threads that expand and compress blocks, the thread policy, and jobs
# stopped by a signal (the handlers and the workers they leave behind).
"${run[@]}" "$BIN/hdf_tests" --gtest_brief=1 --gtest_filter='DecodeAhead.*' || fail "hdf_tests"
"${run[@]}" "$BIN/tarnpack_tests" --gtest_brief=1 --gtest_filter='JobThreads.*' || fail "tarnpack_tests"
"${run[@]}" "$BIN/tarnpack_bad_input_tests" --gtest_brief=1 \
  --gtest_filter='TarnpackThreads.*:TarnpackBounded.InterruptedJobRemovesItsTemporaryFiles-TarnpackThreads.TheNumberOfThreadsNeverDecidesWhetherAJobSucceeds' ||
  fail "tarnpack_bad_input_tests"
"${run[@]}" "$BIN/quiltor_tests" --gtest_brief=1 --gtest_filter='QuiltorSignals.*' ||
  fail "quiltor_tests"

# The hostile files on 1 to 4 threads: list, unpack, then compress of the
# images unpack wrote on one thread, each cut to its first 4 MiB (the bomb
# expands to 628 MiB, which would keep the encoder busy for long under the
# sanitizer without reaching any more of the threads' code).
CORPUS=$REPO/build-tsan/corpus
[ -f "$CORPUS/SHA256SUMS" ] || bash scripts/make_corpus.sh "$CORPUS" >/dev/null
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Runs Tarnpack in directory $1 with TARNPACK_THREADS=$2 and the arguments
# after them, then keeps the SHA-256 of every file the directory holds in
# $1.sums and removes the directory; a failed job fails the script.
tarnpack_in() {
  local dir=$1 threads=$2
  shift 2
  if ! (cd "$dir" && TARNPACK_THREADS=$threads "${run[@]}" "$BIN/Tarnpack" "$@" \
          >"$WORK/out" 2>"$WORK/err"); then
    fail "Tarnpack $* on $threads threads in $(basename "$dir")"
    cat "$WORK/out" "$WORK/err"
  fi
  (cd "$dir" && sha256sum -- * | sort -k2) >"$dir.sums"
}

for hdf in "$CORPUS"/hostile/*.hdf; do
  name=$(basename "$hdf" .hdf)
  start=$SECONDS
  for threads in 1 2 3 4; do
    for command in l u; do
      dir=$WORK/$name-$command-$threads
      mkdir -p "$dir"
      cp "$hdf" "$dir/"
      tarnpack_in "$dir" "$threads" "$command" "$name"
    done
    if [ "$threads" = 1 ]; then
      mkdir -p "$WORK/$name-images"
      for raw in "$WORK/$name-u-1"/*.raw; do
        [ -e "$raw" ] && head -c $((4 << 20)) "$raw" >"$WORK/$name-images/$(basename "$raw")"
      done
    fi
    rm -rf "$WORK/$name-l-$threads" "$WORK/$name-u-$threads"
    dir=$WORK/$name-c-$threads
    cp -r "$WORK/$name-images" "$dir"
    tarnpack_in "$dir" "$threads" c new
    rm -rf "$dir"
    for command in l u c; do
      if [ "$threads" != 1 ] && ! cmp -s "$WORK/$name-$command-1.sums" "$WORK/$name-$command-$threads.sums"; then
        fail "$command of $name on $threads threads wrote other files than on one"
      fi
    done
  done
  rm -rf "$WORK"/"$name"-*
  echo "== $name.hdf: l, u and c on 1 to 4 threads took $((SECONDS - start))s"
done

if compgen -G "$REPORTS/tsan*" >/dev/null; then
  fail "ThreadSanitizer reports:"
  cat "$REPORTS"/tsan*
fi
if [ "$failed" != 0 ]; then
  exit 1
fi
echo "== ThreadSanitizer: no report"
