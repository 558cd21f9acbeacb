#!/usr/bin/env bash
# Measures Tarnpack against the tools a user would otherwise reach for, side by
# side on one corpus, and writes the figures to BENCHMARKS.md.
#
# Usage: scripts/bench.sh CORPUSDIR [ROUNDS]
#
# CORPUSDIR holds fw.bin and split-fw/ (its 32758-byte pieces), as made by the
# corpus script. ROUNDS (default 7) interleaved rounds are run: each round runs
# every command below once, in turn, starting one command later than the
# round before, so that noise on this shared machine hits all of them alike.
# Every figure is a median over the rounds; goals are ratios within this run.
#
#   tarnpack_c   Tarnpack c of fw.bin as one raw image (hdfbin-1-000000.raw)
#   tarnpack_l   Tarnpack l of the resulting HDF file
#   tarnpack_u   Tarnpack u of it
#   tarnpack_p   Tarnpack p of the raw image
#   lhasa_pq     lhasa pq of an -lh5- archive of the 32758-byte pieces
#   7zz_e        7zz e -so of the same archive
#   jlha_a       jlha a1o5 of the pieces (makes that archive)
#   gzip_6       gzip -6 of fw.bin
#   gzip_d       gzip -d of the result
#   cat          cat of the raw image
#
# Decoders that write to standard output write to /dev/null; every other
# command writes its file into a scratch directory, as a user's run would.
# Before the rounds, every result is checked once: the unpacked raw image, the
# archive decoded by both archivers and the gzip round trip must equal fw.bin.
#
# Also runs the micro-benchmarks (codec_bench, checksum_bench) for the CRC
# ratios. Builds everything in build-bench/ (RelWithDebInfo: -O2 -g, no tests,
# no launcher) unless BUILD_DIR names another build directory.
# Output: BENCHMARKS.md at the top of the repository (or $BENCH_OUT); a
# "## Notes" section already in that file and everything after it is kept.
# Needs: bash scripts/install-deps.sh build bench
set -euo pipefail
export LC_ALL=C

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 CORPUSDIR [ROUNDS]" >&2
  exit 2
fi
CORPUS=$(cd "$1" && pwd)
ROUNDS=${2:-7}
REPO=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$REPO/build-bench}
OUT_MD=${BENCH_OUT:-$REPO/BENCHMARKS.md}

[ -f "$CORPUS/fw.bin" ] && [ -d "$CORPUS/split-fw" ] || {
  echo "$CORPUS does not hold fw.bin and split-fw/" >&2; exit 2; }
for tool in lhasa 7zz jlha gzip cmake g++; do
  command -v "$tool" >/dev/null || {
    echo "missing $tool: run bash scripts/install-deps.sh build bench" >&2; exit 2; }
done

# ---------- build ----------
cmake -S "$REPO" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOOLKIT_BUILD_BENCHMARKS=ON -DTOOLKIT_BUILD_TESTS=OFF \
  -DTOOLKIT_BUILD_LAUNCHER=OFF >/dev/null
cmake --build "$BUILD_DIR" -j2 >/dev/null
TARNPACK=${TARNPACK:-$BUILD_DIR/bin/Tarnpack}
MEASURE=$BUILD_DIR/bench_measure
g++ -O2 -std=c++17 -Wall -Wextra -o "$MEASURE" "$REPO/scripts/bench_measure.cpp"

S=$(mktemp -d)
trap 'rm -rf "$S"' EXIT
RAW=hdfbin-1-000000.raw

# ---------- set up the inputs, once ----------
mkdir -p "$S/c" "$S/p" "$S/l" "$S/u" "$S/pieces" "$S/g" "$S/out"
cp "$CORPUS/fw.bin" "$S/c/$RAW"
cp "$CORPUS/fw.bin" "$S/p/$RAW"
cp "$CORPUS"/split-fw/* "$S/pieces/"
PIECES=()
while IFS= read -r f; do PIECES+=("$f"); done < <(cd "$S/pieces" && ls)

(cd "$S/c" && "$TARNPACK" c fw >"$S/c.log")
grep -q 'Info: hdf file successfully created!' "$S/c.log" || {
  echo "Tarnpack c failed:" >&2; cat "$S/c.log" >&2; exit 1; }
cp "$S/c/fw.hdf" "$S/l/fw.hdf"
cp "$S/c/fw.hdf" "$S/u/fw.hdf"
(cd "$S/pieces" && jlha a1o5 "$S/fw.lzh" "${PIECES[@]}" >/dev/null 2>&1)
gzip -6 -c "$CORPUS/fw.bin" >"$S/fw.gz"

# Every result once against the source.
(cd "$S/u" && "$TARNPACK" u fw >/dev/null)
cmp -s "$S/u/$RAW" "$CORPUS/fw.bin" || { echo "Tarnpack u does not give fw.bin back" >&2; exit 1; }
lhasa pq "$S/fw.lzh" | cmp -s - "$CORPUS/fw.bin" || { echo "lhasa pq does not give fw.bin" >&2; exit 1; }
7zz e -so "$S/fw.lzh" 2>/dev/null | cmp -s - "$CORPUS/fw.bin" || { echo "7zz e does not give fw.bin" >&2; exit 1; }
gzip -dc "$S/fw.gz" | cmp -s - "$CORPUS/fw.bin" || { echo "gzip round trip failed" >&2; exit 1; }
(cd "$S/p" && "$TARNPACK" p fwp >/dev/null && [ -f fwp.hdf ]) || { echo "Tarnpack p failed" >&2; exit 1; }
P_HDF_SIZE=$(stat -c %s "$S/p/fwp.hdf")
P_NFO_SIZE=$(stat -c %s "$S/p/fwp.nfo")

FW_SIZE=$(stat -c %s "$CORPUS/fw.bin")
HDF_SIZE=$(stat -c %s "$S/c/fw.hdf")
NFO_SIZE=$(stat -c %s "$S/c/fw.nfo")
LZH_SIZE=$(stat -c %s "$S/fw.lzh")
GZ_SIZE=$(stat -c %s "$S/fw.gz")

# ---------- the commands ----------
COMMANDS=(tarnpack_c tarnpack_l tarnpack_u tarnpack_p lhasa_pq 7zz_e jlha_a gzip_6 gzip_d cat)

# run_one NAME: removes the outputs of an earlier round (untimed), then runs
# the command once under bench_measure and appends "NAME figures" to results.
run_one() {
  local line
  case "$1" in
    tarnpack_c) rm -f "$S/c/fw.hdf" "$S/c/fw.nfo"
                line=$("$MEASURE" "$S/c" /dev/null "$TARNPACK" c fw) ;;
    tarnpack_l) rm -f "$S/l/fw.nfo"
                line=$("$MEASURE" "$S/l" /dev/null "$TARNPACK" l fw) ;;
    tarnpack_u) rm -f "$S/u"/*.raw "$S/u/fw.nfo"
                line=$("$MEASURE" "$S/u" /dev/null "$TARNPACK" u fw) ;;
    tarnpack_p) rm -f "$S/p/fwp.hdf" "$S/p/fwp.nfo"
                line=$("$MEASURE" "$S/p" /dev/null "$TARNPACK" p fwp) ;;
    lhasa_pq)   line=$("$MEASURE" "$S" /dev/null lhasa pq "$S/fw.lzh") ;;
    7zz_e)      line=$("$MEASURE" "$S" /dev/null 7zz e -so "$S/fw.lzh") ;;
    jlha_a)     rm -f "$S/j.lzh"
                line=$("$MEASURE" "$S/pieces" /dev/null jlha a1o5 "$S/j.lzh" "${PIECES[@]}") ;;
    gzip_6)     line=$("$MEASURE" "$S" "$S/g/fw.gz" gzip -6 -c "$CORPUS/fw.bin") ;;
    gzip_d)     line=$("$MEASURE" "$S" "$S/g/fw.out" gzip -d -c "$S/fw.gz") ;;
    cat)        line=$("$MEASURE" "$S" "$S/out/cat.out" cat "$S/p/$RAW") ;;
  esac
  set -- "$1" $line
  if [ "$6" != 0 ]; then
    echo "$1 ended with exit code $6" >&2
    exit 1
  fi
  echo "$1 $2 $3 $4 $5" >>"$S/results"
}

: >"$S/results"
n=${#COMMANDS[@]}
for ((r = 0; r < ROUNDS; r++)); do
  printf 'round %d/%d\n' $((r + 1)) "$ROUNDS" >&2
  for ((i = 0; i < n; i++)); do
    run_one "${COMMANDS[$(((i + r) % n))]}"
  done
done

# median NAME FIELD: FIELD 2 wall, 3 user+sys, 4 peak RSS KiB
median() {
  awk -v name="$1" -v f="$2" '$1 == name { v = (f == 3) ? $3 + $4 : (f == 4 ? $5 : $2); print v }' \
    "$S/results" | sort -g |
    awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}
declare -A WALL CPU RSS
for c in "${COMMANDS[@]}"; do
  WALL[$c]=$(median "$c" 2)
  CPU[$c]=$(median "$c" 3)
  RSS[$c]=$(median "$c" 4)
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }
met() { awk -v v="$1" -v g="$2" -v op="$3" 'BEGIN {
  ok = (op == ">=") ? (v >= g) : (v <= g); print ok ? "met" : "NOT met" }'; }

# ---------- micro-benchmarks ----------
# Runs a benchmark binary with interleaved repetitions and prints
# "name bytes_per_second" of the medians.
micro() {
  "$@" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 ~ /_median"?$/ { n = $1; gsub(/"/, "", n); sub(/_median$/, "", n); print n, $6 }'
}
MICRO=$S/micro
: >"$MICRO"
if [ -x "$BUILD_DIR/bin/checksum_bench" ]; then
  echo "checksum_bench" >&2
  micro "$BUILD_DIR/bin/checksum_bench" "--corpus=$CORPUS" >>"$MICRO"
fi
if [ -x "$BUILD_DIR/bin/codec_bench" ]; then
  echo "codec_bench" >&2
  micro "$BUILD_DIR/bin/codec_bench" "--corpus=$CORPUS" >>"$MICRO"
fi
bps() { awk -v n="$1" '$1 == n { print $2 }' "$MICRO"; }

# ---------- report ----------
MIB=1048576
mem_limit() {  # mem_limit INPUT OUTPUT (bytes) -> KiB
  awk -v i="$1" -v o="$2" -v m="$MIB" 'BEGIN { printf "%d", (i + 2 * o + 4 * m) / 1024 }'
}
LIM_C=$(mem_limit "$FW_SIZE" $((HDF_SIZE + NFO_SIZE)))
LIM_P=$(mem_limit "$FW_SIZE" $((P_HDF_SIZE + P_NFO_SIZE)))
LIM_U=$(mem_limit "$HDF_SIZE" $((FW_SIZE + NFO_SIZE)))
# List writes only the report, but it holds every expanded block in memory
# for it, so its output is counted as the expanded bytes plus the report.
LIM_L=$(mem_limit "$HDF_SIZE" $((FW_SIZE + NFO_SIZE)))

R_L_LHASA=$(ratio "${WALL[lhasa_pq]}" "${WALL[tarnpack_l]}")
R_L_7ZZ=$(ratio "${WALL[7zz_e]}" "${WALL[tarnpack_l]}")
R_C_GZIP=$(ratio "${WALL[gzip_6]}" "${WALL[tarnpack_c]}")
R_C_JLHA=$(ratio "${CPU[jlha_a]}" "${CPU[tarnpack_c]}")
R_P_CAT=$(ratio "${WALL[tarnpack_p]}" "${WALL[cat]}")
CRC32_FAST=$(bps crc32_update/fw); CRC32_REF=$(bps crc32_bytewise/fw)
CRC16_FAST=$(bps crc16_update/fw); CRC16_REF=$(bps crc16_bytewise/fw)
R_CRC32=$(ratio "${CRC32_FAST:-0}" "${CRC32_REF:-0}")
R_CRC16=$(ratio "${CRC16_FAST:-0}" "${CRC16_REF:-0}")
# goal_row TEXT VALUE TARGET OP: one line of the goals table; a figure that
# was not measured is shown as such, never as met.
goal_row() {
  if [ "$2" = "0.00" ] || [ -z "$2" ]; then
    echo "| $1 | not measured | $4 $3 | NOT met |"
  else
    echo "| $1 | $2 | $4 $3 | $(met "$2" "$3" "$4") |"
  fi
}

NOTES=""
if [ -f "$OUT_MD" ]; then
  NOTES=$(awk '/^## Notes/ { keep = 1 } keep' "$OUT_MD")
fi

{
  echo "# Benchmarks"
  echo
  echo "Made by \`scripts/bench.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC')."
  echo
  echo "- Machine: $(nproc) cores, $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)"
  echo "- Build: RelWithDebInfo (-O2), commit $(git -C "$REPO" rev-parse --short HEAD 2>/dev/null || echo unknown)"
  echo "- Corpus: fw.bin, $FW_SIZE bytes, $(cd "$CORPUS" && sha256sum fw.bin | cut -c1-16)...;" \
       "$ROUNDS interleaved rounds, one thread per command; figures are medians"
  echo "- Sizes: fw.hdf (Tarnpack c) $HDF_SIZE bytes, -lh5- archive of the pieces (jlha a1o5)" \
       "$LZH_SIZE bytes, gzip -6 $GZ_SIZE bytes"
  echo
  echo "| Command | Wall (s) | CPU user+sys (s) | Peak RSS (KiB) |"
  echo "|---|---:|---:|---:|"
  for c in "${COMMANDS[@]}"; do
    printf '| %s | %.4f | %.4f | %d |\n' "$c" "${WALL[$c]}" "${CPU[$c]}" "${RSS[$c]}"
  done
  echo
  echo "## Goals"
  echo
  echo "| Goal | Measured | Target | |"
  echo "|---|---:|---:|---|"
  goal_row "lhasa pq / Tarnpack l (wall)" "$R_L_LHASA" 6 '>='
  goal_row "7zz e / Tarnpack l (wall)" "$R_L_7ZZ" 3 '>='
  goal_row "gzip -6 / Tarnpack c (wall)" "$R_C_GZIP" 1.3 '>='
  goal_row "jlha a1o5 / Tarnpack c (CPU)" "$R_C_JLHA" 5 '>='
  goal_row "Tarnpack p / cat (wall)" "$R_P_CAT" 2 '<='
  goal_row "CRC-32 / byte-per-step table loop" "$R_CRC32" 4.5 '>='
  goal_row "CRC-16 / byte-per-step table loop" "$R_CRC16" 4 '>='
  for pair in "tarnpack_c $LIM_C" "tarnpack_p $LIM_P" "tarnpack_u $LIM_U" "tarnpack_l $LIM_L"; do
    set -- $pair
    echo "| Peak RSS of $1 (KiB) | ${RSS[$1]} | <= $2 | $(met "${RSS[$1]}" "$2" '<=') |"
  done
  echo
  echo "Memory limits are input + 2 x output + 4 MiB. For Tarnpack l the output"
  echo "counted is the expanded block data it holds for the report plus the report."
  echo
  echo "## Micro-benchmarks (medians of 5 interleaved repetitions)"
  echo
  echo "| Benchmark | MiB/s |"
  echo "|---|---:|"
  awk -v m="$MIB" '{ printf "| %s | %.1f |\n", $1, $2 / m }' "$MICRO"
  if [ -n "$NOTES" ]; then
    echo
    echo "$NOTES"
  fi
} >"$OUT_MD"

cat "$OUT_MD"
