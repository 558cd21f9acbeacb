#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each of them for a bounded time, as
# many at once as the machine has cores, starting from the generated seed
# corpus.
#
#   scripts/fuzz.sh [seconds] [target...]
#
# seconds defaults to 60 per target; without target names every target runs.
# Inputs that add coverage are kept in corpus/<target>/ and reused by the next
# run; a crash, hang or failed check stops the script with its input saved as
# corpus/crashes/<target>-<kind>-<hash> and a non-zero exit code. Logs land in
# build-fuzz/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true

bash scripts/install-deps.sh fuzz
# The project is C++ only: a C compiler given here would be reported as an
# unused variable. Any warning of the configure step fails the run.
configure_log=$(cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 \
  -DTOOLKIT_BUILD_FUZZERS=ON -DTOOLKIT_BUILD_TESTS=OFF -DTOOLKIT_BUILD_LAUNCHER=OFF 2>&1) ||
  { echo "$configure_log"; exit 1; }
if grep -q 'CMake Warning' <<<"$configure_log"; then
  echo "$configure_log"
  echo "the fuzz build's configure step warns" >&2
  exit 1
fi
cmake --build build-fuzz -j"$(nproc)" --target fuzzers

rm -rf build-fuzz/seeds
build-fuzz/bin/make_seeds build-fuzz/seeds

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in build-fuzz/bin/*_fuzzer; do targets+=("$(basename "$f")"); done
fi

# Longest input per target: enough for every structure the target describes.
max_len_of() {
  case "$1" in
    hdf_reader_fuzzer) echo 70000 ;;
    decompress_block_fuzzer) echo 20000 ;;
    compress_roundtrip_fuzzer) echo 40000 ;;
    tarnpack_args_fuzzer) echo 1024 ;;
    *) echo 4096 ;;
  esac
}

mkdir -p corpus/crashes build-fuzz/logs
# Each target runs on one core; as many run at once as the machine has
# cores (FUZZ_JOBS), so every target still gets its seconds of a whole core.
fuzz_jobs=${FUZZ_JOBS:-$(nproc)}
fuzz_one() {
  local t=$1 log=build-fuzz/logs/$1.log rc=0
  "build-fuzz/bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$(max_len_of "$t")" -print_final_stats=1 \
    -artifact_prefix="corpus/crashes/$t-" "corpus/$t" "build-fuzz/seeds/$t" >"$log" 2>&1 || rc=$?
  echo "$rc" >"build-fuzz/logs/$t.rc"
}
running=0
for t in "${targets[@]}"; do
  mkdir -p "corpus/$t"
  rm -f "build-fuzz/logs/$t.rc"
  if [ "$running" -ge "$fuzz_jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  echo "--- fuzzing $t for ${seconds}s"
  fuzz_one "$t" &
  running=$((running + 1))
done
wait

status=0
summary=()
for t in "${targets[@]}"; do
  log=build-fuzz/logs/$t.log
  rc=$(cat "build-fuzz/logs/$t.rc" 2>/dev/null || echo "none")
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
  execs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}' || true)
  if [ "$rc" != 0 ]; then
    status=1
    summary+=("$t: FAILED (exit $rc), see $log")
    grep -E 'ERROR|fuzz check failed|Test unit written|SUMMARY' "$log" | head -20 || true
  else
    summary+=("$t: ${execs:-?} executions; ${done_line:-no final line}; crashes: 0")
  fi
done

echo "--- fuzzing summary (${seconds}s per target)"
printf '%s\n' "${summary[@]}"
exit "$status"
