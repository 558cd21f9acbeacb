#!/usr/bin/env bash
# Measures Tarnpack against the tools a user would otherwise reach for, side by
# side on one corpus, runs it on hostile inputs, and writes the figures to
# BENCHMARKS.md.
#
# Usage: bash scripts/make_corpus.sh DIR && bash scripts/bench.sh DIR [ROUNDS]
#
# DIR is the corpus that scripts/make_corpus.sh made (it is checked against
# its SHA256SUMS first). ROUNDS (default 7) interleaved rounds are run: each
# round runs every command below once, in turn, starting one command later
# than the round before, so that noise on this shared machine hits all of
# them alike. Every figure is a median over the rounds; a speed goal is the
# median over the rounds of the ratio of two commands' figures in one round.
# Each command is measured for wall time, CPU time (user + system, its own
# and that of the processes it waited for) and peak resident memory (KiB).
#
#   tarnpack_c     Tarnpack c of fw.bin as one raw image (hdfbin-1-000000.raw)
#   tarnpack_c_t1  the same with TARNPACK_THREADS=1
#   tarnpack_l     Tarnpack l of the resulting HDF file
#   tarnpack_l_t1  the same with TARNPACK_THREADS=1
#   tarnpack_u     Tarnpack u of it
#   tarnpack_u_t1  the same with TARNPACK_THREADS=1
#   tarnpack_p     Tarnpack p of the raw image
#   lhasa_pq       lhasa pq of an -lh5- archive of the 32758-byte pieces
#   7zz_e          7zz e -so of the same archive
#   jlha_a         jlha a1o5 of the pieces (makes that archive)
#   gzip_6         gzip -6 of fw.bin
#   gzip_d         gzip -d of the result
#   cat            cat of the raw image
#   tarnpack_map   Tarnpack map of the HDF file (the page; no expansion)
#   tarnpack_diff  Tarnpack diff of it against it unpacked and compressed
#                  again (fw2.hdf)
#   tarnpack_l2    Tarnpack l of fw2.hdf, for the CPU time of l on both files
#   tarnpack_start Tarnpack without arguments (it prints its usage and ends
#                  with 255): what starting the program costs, which every
#                  command pays; map's goal is also shown beyond it
#   tarnpack_repack Tarnpack repack of fw.hdf from its unpacked raw image,
#                  nothing changed (the result is fw.hdf byte for byte)
#   tarnpack_repack_t1 the same with TARNPACK_THREADS=1
#   tarnpack_repack1 the same with one byte of the raw image changed: one
#                  compressed block stored again
#   tarnpack_repack1_t1 the same with TARNPACK_THREADS=1
#   tarnpack_l_t1_pair two tarnpack_l_t1 at the same time in two folders
#                  (each one's CPU time, their mean): what a second busy core
#                  costs each process on this machine, the floor under the
#                  default's CPU against one thread
#
# Threads: every Tarnpack command runs with the caller's TARNPACK_THREADS,
# or, when the caller set none, without it: with Tarnpack's own default
# (which keeps l and u on one thread where a second cannot pay, for
# instance when no core is free); the *_t1 commands run with 1. The check
# that many threads write what one writes runs with the caller's number or
# nproc. The report records nproc and the setting, and shows CPU / wall
# beside each command.
#
# Decoders that write to standard output write to /dev/null; every other
# command writes its file into a scratch directory, as a user's run would.
# Before the rounds, every result is checked once: the unpacked raw image, the
# archive decoded by both archivers and the gzip round trip must equal fw.bin,
# and Tarnpack c and u must write the same files with one thread as with many.
#
# Hostile inputs, after the rounds, each its own row, HOSTILE_ROUNDS times
# (default 3, interleaved; a case that ran into its time limit is not run
# again). Each runs under `timeout` and with its address space limited to
# HOSTILE_MEM_LIMIT bytes (default 4 GiB), so that a reader that never stops
# cannot take the shared machine's memory; exit code, wall, CPU, peak RSS and
# Tarnpack's last console line are recorded (wall and CPU include the start of
# timeout and prlimit, about a millisecond; peak RSS is Tarnpack's, the
# largest of the processes):
#   sparse_l       Tarnpack l of a 100 GiB sparse file (10 s limit)
#   devzero_l      Tarnpack l of a symbolic link to /dev/zero (10 s)
#   fifo_l         Tarnpack l of a FIFO that no one writes to (10 s)
#   bomb_l, bomb_u Tarnpack l and u of hostile/bomb.hdf (HOSTILE_TIMEOUT s,
#                  default 30)
#   runs_u         Tarnpack u of hostile/runs.hdf (3,000 runs at one position)
#   empty10k_u, empty100k_u  Tarnpack u of 10,000 and 100,000 empty blocks
#   sparse_map, devzero_map, fifo_map, bomb_map, runs_map, empty100k_map
#                  Tarnpack map of the same files
#   bomb_diff, runs_diff, empty100k_diff  Tarnpack diff of each file against
#                  itself (every byte of both expanded and compared)
#   reachback_l, reachback_diff  Tarnpack l of hostile/reach-back.hdf (100
#                  blocks whose streams reach back into the block before),
#                  and diff of it against its copy: the goal is diff's CPU
#                  at most 2 times that of l on both files
#   reachdown_diff Tarnpack diff of reach-back-down.hdf (the same, blocks in
#                  descending memory order) against its plain rebuild
#   reachsmall_diff Tarnpack diff of reach-back-small.hdf with itself
#
# Instructions: after the rounds, the commands in CALLGRIND_COMMANDS (default:
# Tarnpack l, u and c on one thread and the reference tools) run once each
# under valgrind's callgrind, which counts the instructions they execute:
# the same count on an idle and on a loaded machine, so the effect of a
# change shows where CPU ratios swing by 20%. Reported per byte of fw.bin,
# for the whole process and for Tarnpack's decoder or encoder call alone,
# with the goals on the codec's own count and the instruction ratios to the
# reference tools beside the CPU ratios. jlha (a Java program) takes several
# minutes under callgrind; CALLGRIND_COMMANDS="..." chooses fewer.
#
# Also runs the micro-benchmarks (codec_bench, checksum_bench) for the CRC
# ratios. Builds everything in build-bench/ (RelWithDebInfo: -O2 -g, no tests,
# no launcher) unless BUILD_DIR names another build directory; TARNPACK names
# another Tarnpack binary.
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
HOSTILE_ROUNDS=${HOSTILE_ROUNDS:-3}
HOSTILE_TIMEOUT=${HOSTILE_TIMEOUT:-30}
HOSTILE_MEM_LIMIT=${HOSTILE_MEM_LIMIT:-4294967296}
REPO=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$REPO/build-bench}
OUT_MD=${BENCH_OUT:-$REPO/BENCHMARKS.md}

for f in fw.bin text.bin random.bin SHA256SUMS hostile/bomb.hdf hostile/runs.hdf \
         hostile/empty-10k.hdf hostile/empty-100k.hdf hostile/reach-back.hdf \
         hostile/reach-back-down.hdf hostile/reach-back-plain.hdf hostile/reach-back-small.hdf; do
  [ -f "$CORPUS/$f" ] || {
    echo "$CORPUS lacks $f: make the corpus with bash scripts/make_corpus.sh $1" >&2; exit 2; }
done
[ -d "$CORPUS/split-fw" ] || { echo "$CORPUS lacks split-fw/" >&2; exit 2; }
for tool in lhasa 7zz jlha gzip cmake g++ timeout prlimit truncate mkfifo sha256sum valgrind \
            callgrind_annotate; do
  command -v "$tool" >/dev/null || {
    echo "missing $tool: run bash scripts/install-deps.sh build bench" >&2; exit 2; }
done
echo "checking the corpus against its SHA256SUMS" >&2
(cd "$CORPUS" && sha256sum --check --quiet SHA256SUMS) || {
  echo "the corpus in $CORPUS has changed: make it anew with scripts/make_corpus.sh" >&2; exit 1; }

NPROC=$(nproc)
if [ -n "${TARNPACK_THREADS:-}" ]; then
  THREADS=$TARNPACK_THREADS
  DEFAULT_THREADS=$TARNPACK_THREADS
  THREADS_FROM="TARNPACK_THREADS=$THREADS for every Tarnpack command, set by the caller"
else
  THREADS=$NPROC
  DEFAULT_THREADS=
  THREADS_FROM="TARNPACK_THREADS unset: Tarnpack's own default; $NPROC (nproc) for the check of many threads against one"
fi
case "$THREADS" in
  '' | *[!0-9]* | 0) echo "TARNPACK_THREADS must be a positive whole number, not '$THREADS'" >&2; exit 2 ;;
esac
export TARNPACK_THREADS=$THREADS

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
mkdir -p "$S/c" "$S/c1" "$S/p" "$S/l" "$S/l1" "$S/l1b" "$S/u" "$S/u1" "$S/pieces" "$S/g" "$S/out" \
  "$S/m" "$S/d" "$S/d2" "$S/rebuild" "$S/r" "$S/r1" "$S/r1b"
cp "$CORPUS/fw.bin" "$S/c/$RAW"
cp "$CORPUS/fw.bin" "$S/c1/$RAW"
cp "$CORPUS/fw.bin" "$S/p/$RAW"
cp "$CORPUS"/split-fw/* "$S/pieces/"
PIECES=()
while IFS= read -r f; do PIECES+=("$f"); done < <(cd "$S/pieces" && ls)

(cd "$S/c" && "$TARNPACK" c fw >"$S/c.log")
grep -q 'Info: hdf file successfully created!' "$S/c.log" || {
  echo "Tarnpack c failed:" >&2; cat "$S/c.log" >&2; exit 1; }
(cd "$S/c1" && TARNPACK_THREADS=1 "$TARNPACK" c fw >/dev/null)
cmp -s "$S/c/fw.hdf" "$S/c1/fw.hdf" || {
  echo "Tarnpack c with $THREADS threads and with 1 thread write different files" >&2; exit 1; }
cp "$S/c/fw.hdf" "$S/l/fw.hdf"
cp "$S/c/fw.hdf" "$S/u/fw.hdf"
cp "$S/c/fw.hdf" "$S/l1/fw.hdf"
cp "$S/c/fw.hdf" "$S/l1b/fw.hdf"
cp "$S/c/fw.hdf" "$S/u1/fw.hdf"
(cd "$S/pieces" && jlha a1o5 "$S/fw.lzh" "${PIECES[@]}" >/dev/null 2>&1)
gzip -6 -c "$CORPUS/fw.bin" >"$S/fw.gz"

# Every result once against the source.
(cd "$S/u" && "$TARNPACK" u fw >/dev/null)
cmp -s "$S/u/$RAW" "$CORPUS/fw.bin" || { echo "Tarnpack u does not give fw.bin back" >&2; exit 1; }
(cd "$S/u1" && TARNPACK_THREADS=1 "$TARNPACK" u fw >/dev/null)
cmp -s "$S/u1/$RAW" "$CORPUS/fw.bin" && cmp -s "$S/u1/fw.nfo" "$S/u/fw.nfo" || {
  echo "Tarnpack u with $THREADS threads and with 1 thread write different files" >&2; exit 1; }
lhasa pq "$S/fw.lzh" | cmp -s - "$CORPUS/fw.bin" || { echo "lhasa pq does not give fw.bin" >&2; exit 1; }
7zz e -so "$S/fw.lzh" 2>/dev/null | cmp -s - "$CORPUS/fw.bin" || { echo "7zz e does not give fw.bin" >&2; exit 1; }
gzip -dc "$S/fw.gz" | cmp -s - "$CORPUS/fw.bin" || { echo "gzip round trip failed" >&2; exit 1; }
(cd "$S/p" && "$TARNPACK" p fwp >/dev/null && [ -f fwp.hdf ]) || { echo "Tarnpack p failed" >&2; exit 1; }
# map and diff: fw.hdf, and fw.hdf unpacked and compressed again.
cp "$S/c/fw.hdf" "$S/m/fw.hdf"
cp "$S/c/fw.hdf" "$S/d/fw.hdf"
(cd "$S/rebuild" && cp "$S/c/fw.hdf" . && "$TARNPACK" u fw >/dev/null && rm fw.hdf fw.nfo &&
  "$TARNPACK" c fw2 >/dev/null) || { echo "rebuilding fw.hdf failed" >&2; exit 1; }
cp "$S/rebuild/fw2.hdf" "$S/d/fw2.hdf"
cp "$S/rebuild/fw2.hdf" "$S/d2/fw2.hdf"
(cd "$S/m" && "$TARNPACK" map fw >/dev/null && [ -f fw.html ]) || { echo "Tarnpack map failed" >&2; exit 1; }
(cd "$S/d" && "$TARNPACK" diff fw fw2 | grep -q 'Info: same memory content.') || {
  echo "Tarnpack diff does not find fw.hdf and its rebuild the same" >&2; exit 1; }
# repack: fw.hdf unpacked, as is and with one byte changed (in the middle
# of a compressed block).
for d in r r1 r1b; do
  (cd "$S/$d" && cp "$S/c/fw.hdf" . && "$TARNPACK" u fw >/dev/null && rm fw.nfo) ||
    { echo "unpacking fw.hdf for repack failed" >&2; exit 1; }
done
for d in r1 r1b; do
  printf 'X' | dd of="$S/$d/$RAW" bs=1 seek=8000000 conv=notrunc status=none
done
(cd "$S/r" && "$TARNPACK" repack fw new >/dev/null && cmp -s fw.hdf new.hdf) ||
  { echo "Tarnpack repack does not give fw.hdf back" >&2; exit 1; }
(cd "$S/r1" && "$TARNPACK" repack fw new >"$S/r1.log" &&
  grep -q 'kept byte for byte, 1 stored again' "$S/r1.log") ||
  { echo "Tarnpack repack of one changed byte stores other than one block again" >&2; exit 1; }
(cd "$S/r1b" && TARNPACK_THREADS=1 "$TARNPACK" repack fw new >/dev/null) &&
  cmp -s "$S/r1/new.hdf" "$S/r1b/new.hdf" || {
  echo "Tarnpack repack with $THREADS threads and with 1 thread write different files" >&2; exit 1; }
REBUILD_SAME=$(cmp -s "$S/c/fw.hdf" "$S/d/fw2.hdf" && echo "the same bytes as fw.hdf" || echo "other bytes than fw.hdf")

FW_SIZE=$(stat -c %s "$CORPUS/fw.bin")
HDF_SIZE=$(stat -c %s "$S/c/fw.hdf")
LZH_SIZE=$(stat -c %s "$S/fw.lzh")
GZ_SIZE=$(stat -c %s "$S/fw.gz")

# ---------- the commands ----------
COMMANDS=(tarnpack_c tarnpack_c_t1 tarnpack_l tarnpack_l_t1 tarnpack_u tarnpack_u_t1 tarnpack_p
          lhasa_pq 7zz_e jlha_a gzip_6 gzip_d cat tarnpack_map tarnpack_diff tarnpack_l2
          tarnpack_start tarnpack_l_t1_pair tarnpack_repack tarnpack_repack_t1 tarnpack_repack1
          tarnpack_repack1_t1)

# command_setup NAME: removes the outputs of an earlier run of NAME and sets
# CMD (its argument vector), CMD_DIR (where it runs), CMD_OUT (where its
# standard output goes), CMD_THREADS (its TARNPACK_THREADS; empty: unset) and CMD_EXIT
# (the exit code it must end with); CMD_DIR2, when set, is where a second
# copy runs at the same time (both are measured).
command_setup() {
  CMD_DIR=$S
  CMD_DIR2=
  CMD_OUT=/dev/null
  CMD_THREADS=$DEFAULT_THREADS
  CMD_EXIT=0
  case "$1" in
    tarnpack_c) rm -f "$S/c/fw.hdf" "$S/c/fw.nfo"
                CMD_DIR=$S/c; CMD=("$TARNPACK" c fw) ;;
    tarnpack_c_t1) rm -f "$S/c1/fw.hdf" "$S/c1/fw.nfo"
                CMD_DIR=$S/c1; CMD_THREADS=1; CMD=("$TARNPACK" c fw) ;;
    tarnpack_l) rm -f "$S/l/fw.nfo"
                CMD_DIR=$S/l; CMD=("$TARNPACK" l fw) ;;
    tarnpack_l_t1) rm -f "$S/l1/fw.nfo"
                CMD_DIR=$S/l1; CMD_THREADS=1; CMD=("$TARNPACK" l fw) ;;
    tarnpack_u) rm -f "$S/u"/*.raw "$S/u/fw.nfo"
                CMD_DIR=$S/u; CMD=("$TARNPACK" u fw) ;;
    tarnpack_u_t1) rm -f "$S/u1"/*.raw "$S/u1/fw.nfo"
                CMD_DIR=$S/u1; CMD_THREADS=1; CMD=("$TARNPACK" u fw) ;;
    tarnpack_p) rm -f "$S/p/fwp.hdf" "$S/p/fwp.nfo"
                CMD_DIR=$S/p; CMD=("$TARNPACK" p fwp) ;;
    lhasa_pq)   CMD=(lhasa pq "$S/fw.lzh") ;;
    7zz_e)      CMD=(7zz e -so "$S/fw.lzh") ;;
    jlha_a)     rm -f "$S/j.lzh"
                CMD_DIR=$S/pieces; CMD=(jlha a1o5 "$S/j.lzh" "${PIECES[@]}") ;;
    gzip_6)     CMD_OUT=$S/g/fw.gz; CMD=(gzip -6 -c "$CORPUS/fw.bin") ;;
    gzip_d)     CMD_OUT=$S/g/fw.out; CMD=(gzip -d -c "$S/fw.gz") ;;
    cat)        CMD_OUT=$S/out/cat.out; CMD=(cat "$S/p/$RAW") ;;
    tarnpack_map) rm -f "$S/m/fw.html"
                CMD_DIR=$S/m; CMD=("$TARNPACK" map fw) ;;
    tarnpack_diff) CMD_DIR=$S/d; CMD=("$TARNPACK" diff fw fw2) ;;
    tarnpack_l2) rm -f "$S/d2/fw2.nfo"
                CMD_DIR=$S/d2; CMD=("$TARNPACK" l fw2) ;;
    tarnpack_start) CMD_EXIT=255; CMD=("$TARNPACK") ;;
    tarnpack_repack) rm -f "$S/r/new.hdf" "$S/r/new.nfo"
                CMD_DIR=$S/r; CMD=("$TARNPACK" repack fw new) ;;
    tarnpack_repack_t1) rm -f "$S/r/new.hdf" "$S/r/new.nfo"
                CMD_DIR=$S/r; CMD_THREADS=1; CMD=("$TARNPACK" repack fw new) ;;
    tarnpack_repack1) rm -f "$S/r1/new.hdf" "$S/r1/new.nfo"
                CMD_DIR=$S/r1; CMD=("$TARNPACK" repack fw new) ;;
    tarnpack_repack1_t1) rm -f "$S/r1/new.hdf" "$S/r1/new.nfo"
                CMD_DIR=$S/r1; CMD_THREADS=1; CMD=("$TARNPACK" repack fw new) ;;
    # Two one-thread lists side by side: what a second busy core costs each
    # process on this machine, whoever runs there.
    tarnpack_l_t1_pair) rm -f "$S/l1/fw.nfo" "$S/l1b/fw.nfo"
                CMD_DIR=$S/l1; CMD_DIR2=$S/l1b; CMD_THREADS=1; CMD=("$TARNPACK" l fw) ;;
  esac
}

# with_threads COMMAND...: runs it with TARNPACK_THREADS=$CMD_THREADS, or
# without TARNPACK_THREADS when that is empty.
with_threads() {
  if [ -n "$CMD_THREADS" ]; then
    TARNPACK_THREADS=$CMD_THREADS "$@"
  else
    env -u TARNPACK_THREADS "$@"
  fi
}

# run_one NAME: removes the outputs of an earlier round (untimed), then runs
# the command once under bench_measure and appends "NAME figures" to results.
run_one() {
  local line second=
  command_setup "$1"
  if [ -n "$CMD_DIR2" ]; then
    with_threads "$MEASURE" "$CMD_DIR2" "$CMD_OUT" "${CMD[@]}" >"$S/second" &
    second=$!
  fi
  line=$(with_threads "$MEASURE" "$CMD_DIR" "$CMD_OUT" "${CMD[@]}")
  if [ -n "$second" ]; then
    wait "$second"
    # One result for the two: the later end, each one's mean CPU time and
    # the larger peak; an exit code other than the expected one stands.
    line=$(echo "$line $(cat "$S/second")" | awk -v want="$CMD_EXIT" '{
      exit_code = ($5 != want) ? $5 : $10
      printf "%s %.6f %.6f %s %s\n", ($1 > $6 ? $1 : $6), ($2 + $7) / 2, ($3 + $8) / 2,
             ($4 > $9 ? $4 : $9), exit_code }')
  fi
  # shellcheck disable=SC2086  # the figures are words
  set -- "$1" $line
  if [ "$6" != "$CMD_EXIT" ]; then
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

# median FILE NAME FIELD: the median of one figure of NAME's lines in FILE;
# FIELD 2 wall, 3 user+sys, 4 peak RSS KiB (lines: NAME wall user sys rss ...)
median() {
  awk -v name="$2" -v f="$3" '$1 == name { v = (f == 3) ? $3 + $4 : (f == 4 ? $5 : $2); print v }' \
    "$1" | sort -g |
    awk '{ a[NR] = $1 } END { if (NR == 0) print 0; else if (NR % 2) print a[(NR + 1) / 2];
                              else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}
declare -A WALL CPU RSS
for c in "${COMMANDS[@]}"; do
  WALL[$c]=$(median "$S/results" "$c" 2)
  CPU[$c]=$(median "$S/results" "$c" 3)
  RSS[$c]=$(median "$S/results" "$c" 4)
done

# ---------- instructions ----------
# Each command of CALLGRIND_COMMANDS once under callgrind: instruction counts
# do not depend on the load of the machine, so a change's effect can be read
# from them when CPU ratios swing. Counted are all the instructions of the
# process and the processes it starts (jlha starts java); for Tarnpack also
# the codec's own share, the inclusive count of its decoder or encoder call.
# Per byte means per byte of fw.bin: output bytes for the decoders, input
# bytes for the encoders. Valgrind counts a string instruction (rep stosb,
# rep movsb) once per repetition. A command that exceeds CALLGRIND_TIMEOUT
# seconds (default 1800) is shown as not measured.
CALLGRIND_COMMANDS=(${CALLGRIND_COMMANDS:-tarnpack_l_t1 tarnpack_u_t1 tarnpack_c_t1 tarnpack_map
                    lhasa_pq 7zz_e jlha_a gzip_6 gzip_d})
CALLGRIND_TIMEOUT=${CALLGRIND_TIMEOUT:-1800}
declare -A INSNS CODEC_INSNS
# callgrind_one NAME: runs NAME once under callgrind and sets INSNS[NAME]
# and, for Tarnpack, CODEC_INSNS[NAME] (empty when not measured).
callgrind_one() {
  local out=$S/callgrind.$1
  rm -f "$out".*
  command_setup "$1"
  if (cd "$CMD_DIR" && with_threads timeout "$CALLGRIND_TIMEOUT" \
        valgrind --tool=callgrind --trace-children=yes --dump-instr=no \
        --callgrind-out-file="$out.%p" "${CMD[@]}" >"$CMD_OUT" 2>/dev/null); then
    INSNS[$1]=$(cat "$out".* | awk '/^summary:/ { s += $2 } END { printf "%.0f\n", s }')
    CODEC_INSNS[$1]=$(for f in "$out".*; do callgrind_annotate --inclusive=yes "$f" 2>/dev/null; done |
      awk '!found && /codec\/(decoder_fast|encoder)\.cpp:(decompress|compress)_block_with\(/ && /\[/ {
             gsub(",", "", $1); print $1; found = 1 }')
  else
    INSNS[$1]=
    CODEC_INSNS[$1]=
  fi
}
for c in "${CALLGRIND_COMMANDS[@]}"; do
  echo "callgrind: $c" >&2
  callgrind_one "$c"
done
per_byte() { [ -n "$1" ] && awk -v v="$1" -v n="$FW_SIZE" 'BEGIN { printf "%.2f", v / n }'; }

# ---------- hostile inputs ----------
H=$S/h
mkdir -p "$H/sparse" "$H/devzero" "$H/fifo" "$H/bomb" "$H/runs" "$H/empty10k" "$H/empty100k" \
  "$H/reachback" "$H/reachdown" "$H/reachsmall"
truncate -s 100G "$H/sparse/big.hdf"
ln -s /dev/zero "$H/devzero/zero.hdf"
mkfifo "$H/fifo/fifo.hdf"
cp "$CORPUS/hostile/bomb.hdf" "$H/bomb/"
cp "$CORPUS/hostile/runs.hdf" "$H/runs/"
cp "$CORPUS/hostile/empty-10k.hdf" "$H/empty10k/empty.hdf"
cp "$CORPUS/hostile/empty-100k.hdf" "$H/empty100k/empty.hdf"
cp "$CORPUS/hostile/reach-back.hdf" "$H/reachback/rb.hdf"
cp "$CORPUS/hostile/reach-back.hdf" "$H/reachback/rb2.hdf"
cp "$CORPUS/hostile/reach-back-down.hdf" "$H/reachdown/down.hdf"
cp "$CORPUS/hostile/reach-back-plain.hdf" "$H/reachdown/plain.hdf"
cp "$CORPUS/hostile/reach-back-small.hdf" "$H/reachsmall/small.hdf"

# repack: each file unpacked in a folder of its own, which keeps its raw files.
for f in bomb runs empty100k; do
  mkdir -p "$H/${f}r"
  cp "$H/$f/"*.hdf "$H/${f}r/"
  (cd "$H/${f}r" && "$TARNPACK" u ./*.hdf >/dev/null && rm -f ./*.nfo) ||
    { echo "unpacking $f for repack failed" >&2; exit 1; }
done

HOSTILE=(sparse_l devzero_l fifo_l bomb_l bomb_u runs_u empty10k_u empty100k_u
         sparse_map devzero_map fifo_map bomb_map runs_map empty100k_map
         bomb_diff runs_diff empty100k_diff bomb_repack runs_repack empty100k_repack
         reachback_l reachback_l2 reachback_diff reachdown_diff reachsmall_diff)
declare -A H_DIR H_LIMIT H_ARGS H_TEXT
H_DIR=([sparse_l]=sparse [devzero_l]=devzero [fifo_l]=fifo [bomb_l]=bomb [bomb_u]=bomb
       [runs_u]=runs [empty10k_u]=empty10k [empty100k_u]=empty100k
       [sparse_map]=sparse [devzero_map]=devzero [fifo_map]=fifo [bomb_map]=bomb [runs_map]=runs
       [empty100k_map]=empty100k [bomb_diff]=bomb [runs_diff]=runs [empty100k_diff]=empty100k
       [bomb_repack]=bombr [runs_repack]=runsr [empty100k_repack]=empty100kr
       [reachback_l]=reachback [reachback_l2]=reachback [reachback_diff]=reachback
       [reachdown_diff]=reachdown [reachsmall_diff]=reachsmall)
H_LIMIT=([sparse_l]=10 [devzero_l]=10 [fifo_l]=10 [bomb_l]=$HOSTILE_TIMEOUT
         [bomb_u]=$HOSTILE_TIMEOUT [runs_u]=$HOSTILE_TIMEOUT [empty10k_u]=$HOSTILE_TIMEOUT
         [empty100k_u]=$HOSTILE_TIMEOUT [sparse_map]=10 [devzero_map]=10 [fifo_map]=10
         [bomb_map]=$HOSTILE_TIMEOUT [runs_map]=$HOSTILE_TIMEOUT [empty100k_map]=$HOSTILE_TIMEOUT
         [bomb_diff]=$HOSTILE_TIMEOUT [runs_diff]=$HOSTILE_TIMEOUT [empty100k_diff]=$HOSTILE_TIMEOUT
         [bomb_repack]=$HOSTILE_TIMEOUT [runs_repack]=$HOSTILE_TIMEOUT
         [empty100k_repack]=$HOSTILE_TIMEOUT
         [reachback_l]=$HOSTILE_TIMEOUT [reachback_l2]=$HOSTILE_TIMEOUT
         [reachback_diff]=$HOSTILE_TIMEOUT [reachdown_diff]=$HOSTILE_TIMEOUT
         [reachsmall_diff]=$HOSTILE_TIMEOUT)
H_ARGS=([sparse_l]="l big" [devzero_l]="l zero" [fifo_l]="l fifo" [bomb_l]="l bomb"
        [bomb_u]="u bomb" [runs_u]="u runs" [empty10k_u]="u empty" [empty100k_u]="u empty"
        [sparse_map]="map big" [devzero_map]="map zero" [fifo_map]="map fifo" [bomb_map]="map bomb"
        [runs_map]="map runs" [empty100k_map]="map empty" [bomb_diff]="diff bomb bomb"
        [runs_diff]="diff runs runs" [empty100k_diff]="diff empty empty"
        [bomb_repack]="repack bomb new" [runs_repack]="repack runs new"
        [empty100k_repack]="repack empty new"
        [reachback_l]="l rb" [reachback_l2]="l rb2" [reachback_diff]="diff rb rb2"
        [reachdown_diff]="diff down plain" [reachsmall_diff]="diff small small")
H_TEXT=([sparse_l]="l of a 100 GiB sparse file" [devzero_l]="l of a symbolic link to /dev/zero"
        [fifo_l]="l of a FIFO" [bomb_l]="l of bomb.hdf" [bomb_u]="u of bomb.hdf"
        [runs_u]="u of runs.hdf (3,000 runs at one position)"
        [empty10k_u]="u of 10,000 empty blocks" [empty100k_u]="u of 100,000 empty blocks"
        [sparse_map]="map of a 100 GiB sparse file" [devzero_map]="map of a symbolic link to /dev/zero"
        [fifo_map]="map of a FIFO" [bomb_map]="map of bomb.hdf" [runs_map]="map of runs.hdf"
        [empty100k_map]="map of 100,000 empty blocks" [bomb_diff]="diff of bomb.hdf with itself"
        [runs_diff]="diff of runs.hdf with itself" [empty100k_diff]="diff of 100,000 empty blocks with itself"
        [bomb_repack]="repack of bomb.hdf from its 655 MB raw file"
        [runs_repack]="repack of runs.hdf from its 3,000 raw files"
        [empty100k_repack]="repack of 100,000 empty blocks"
        [reachback_l]="l of reach-back.hdf" [reachback_l2]="l of its copy"
        [reachback_diff]="diff of reach-back.hdf with its copy"
        [reachdown_diff]="diff of reach-back-down.hdf with its plain rebuild"
        [reachsmall_diff]="diff of reach-back-small.hdf with itself")
declare -A H_SKIP H_EXITS H_OUTCOME

# run_hostile CASE: runs one hostile case once, bounded by its time limit and
# the address-space limit, and appends "CASE wall user sys rss exit" to the
# hostile results. Its outputs (report, raw files) are counted, then removed,
# outside the timing.
run_hostile() {
  local c=$1 d="$H/${H_DIR[$1]}" line outcome files bytes reports
  # shellcheck disable=SC2086  # H_ARGS holds words
  line=$("$MEASURE" "$d" "$H/$c.out" timeout -k 2 "${H_LIMIT[$c]}" \
    prlimit --as="$HOSTILE_MEM_LIMIT" -- "$TARNPACK" ${H_ARGS[$c]})
  # shellcheck disable=SC2086  # the figures are words
  set -- "$c" $line
  echo "$1 $2 $3 $4 $5 $6" >>"$S/hostile_results"
  case " ${H_EXITS[$c]:-} " in *" $6 "*) ;; *) H_EXITS[$c]="${H_EXITS[$c]:-}${H_EXITS[$c]:+ }$6" ;; esac
  if [ "$6" = 124 ]; then
    outcome="timed out after ${H_LIMIT[$c]} s"
    H_SKIP[$c]=1
  else
    outcome=$(tr -d '\r' <"$H/$c.out" | awk 'NF { last = $0 } END { print last }')
    # 251 to 255 are Tarnpack's own exit codes (-5 to -1), not signals.
    if [ "$6" -ge 128 ] && [ "$6" -lt 251 ]; then
      outcome="killed by signal $(($6 - 128))${outcome:+ after: $outcome}"
    fi
  fi
  reports=$(find "$d" -maxdepth 1 -name '*.nfo' -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
  [ "$reports" != 0 ] && outcome="$outcome; report of $reports bytes"
  if [ "${c%_u}" != "$c" ]; then
    files=$(find "$d" -maxdepth 1 -name '*.raw' | wc -l)
    bytes=$(find "$d" -maxdepth 1 -name '*.raw' -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
    outcome="$outcome; $files raw file(s), $bytes bytes"
  fi
  case $c in
    *_map) outcome="$outcome; page of $(find "$d" -maxdepth 1 -name '*.html' -printf '%s\n' |
                     awk '{ s += $1 } END { print s + 0 }') bytes" ;;
  esac
  case $c in
    *_repack) cmp -s "$d/new.hdf" "$d"/[!n]*.hdf && outcome="$outcome; the old file byte for byte" ;;
  esac
  H_OUTCOME[$c]=$outcome
  if [ "${c%_repack}" != "$c" ]; then
    rm -f "$d/new.hdf" "$d/new.nfo"  # the raw files stay for the next round
  else
    find "$d" -maxdepth 1 \( -name '*.raw' -o -name '*.nfo' -o -name '*.html' \) -delete
  fi
}

: >"$S/hostile_results"
hn=${#HOSTILE[@]}
for ((r = 0; r < HOSTILE_ROUNDS; r++)); do
  printf 'hostile inputs, round %d/%d\n' $((r + 1)) "$HOSTILE_ROUNDS" >&2
  for ((i = 0; i < hn; i++)); do
    c=${HOSTILE[$(((i + r) % hn))]}
    [ -n "${H_SKIP[$c]:-}" ] || run_hostile "$c"
  done
done
declare -A H_WALL H_CPU H_RSS H_RUNS
for c in "${HOSTILE[@]}"; do
  H_WALL[$c]=$(median "$S/hostile_results" "$c" 2)
  H_CPU[$c]=$(median "$S/hostile_results" "$c" 3)
  H_RSS[$c]=$(median "$S/hostile_results" "$c" 4)
  H_RUNS[$c]=$(awk -v n="$c" '$1 == n' "$S/hostile_results" | wc -l)
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }
met() { awk -v v="$1" -v g="$2" -v op="$3" 'BEGIN {
  ok = (op == ">=") ? (v >= g) : (v <= g); print ok ? "met" : "NOT met" }'; }

# ---------- micro-benchmarks ----------
# Runs a benchmark binary with interleaved repetitions and prints
# "name bytes_per_second" of the medians.
micro() {
  # JSON, since the benchmarks do not all carry the same counters.
  "$@" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null |
    python3 -c '
import json, sys
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("aggregate_name") == "median" and "bytes_per_second" in b:
        print(b["run_name"], b["bytes_per_second"])'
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
MIB_KIB=1024
LIM_L=$((4 * MIB_KIB))
LIM_U=$((16 * MIB_KIB))
LIM_P=$((16 * MIB_KIB))
LIM_C=$(((16 + THREADS) * MIB_KIB))
LIM_C1=$(((16 + 1) * MIB_KIB))
LIM_BOMB_L=$((8 * MIB_KIB))
LIM_BOMB_U=$((16 * MIB_KIB))
LIM_MAP=$((16 * MIB_KIB))
LIM_DIFF=$((64 * MIB_KIB))
# The largest peak of the map and diff cases on hostile files.
max_rss() { local m=0 c; for c in "$@"; do m=$(awk -v a="$m" -v b="${H_RSS[$c]}" 'BEGIN { print (b > a) ? b : a }'); done; echo "$m"; }
H_MAP_RSS=$(max_rss bomb_map runs_map empty100k_map sparse_map devzero_map fifo_map)
H_DIFF_RSS=$(max_rss bomb_diff runs_diff empty100k_diff reachback_diff reachdown_diff reachsmall_diff)
H_REPACK_RSS=$(max_rss bomb_repack runs_repack empty100k_repack)
LIM_REPACK=$((16 * MIB_KIB))
REACH_L_BOTH=$(awk -v a="${H_CPU[reachback_l]}" -v b="${H_CPU[reachback_l2]}" 'BEGIN { print a + b }')
R_REACH=$(ratio "${H_CPU[reachback_diff]}" "$REACH_L_BOTH")
L_BOTH_CPU=$(awk -v a="${CPU[tarnpack_l]}" -v b="${CPU[tarnpack_l2]}" 'BEGIN { print a + b }')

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
# round_ratio FIELD SLOW FAST [BASE]: the median over the rounds of SLOW's
# figure divided by FAST's of the same round (FIELD 2 wall, 3 user+sys), so
# that the load of a round weighs on both alike; with BASE, that command's
# figure of the same round is taken from both first.
round_ratio() {
  awk -v f="$1" -v a="$2" -v b="$3" -v base="${4:-}" '
    { v = (f == 3) ? $3 + $4 : $2; n[$1]++; x[$1, n[$1]] = v }
    END {
      k = 0
      for (r = 1; r <= n[a] && r <= n[b]; r++) {
        sa = x[a, r]; sb = x[b, r]
        if (base != "") { sa -= x[base, r]; sb -= x[base, r] }
        if (sb > 0) q[++k] = sa / sb
      }
      for (i = 2; i <= k; i++) {
        t = q[i]
        for (j = i - 1; j >= 1 && q[j] > t; j--) q[j + 1] = q[j]
        q[j + 1] = t
      }
      if (k == 0) printf "0.00"
      else if (k % 2) printf "%.2f", q[(k + 1) / 2]
      else printf "%.2f", (q[k / 2] + q[k / 2 + 1]) / 2
    }' "$S/results"
}
# speed_rows TEXT SLOW FAST TARGET [BASES]: goal rows for how many times
# faster FAST is than SLOW (medians of per-round ratios), in wall time, CPU
# time or both.
speed_rows() {
  local bases=${5:-"wall CPU"} b
  for b in $bases; do
    if [ "$b" = wall ]; then
      goal_row "$1 ($b)" "$(round_ratio 2 "$2" "$3")" "$4" '>='
    else
      goal_row "$1 ($b)" "$(round_ratio 3 "$2" "$3")" "$4" '>='
    fi
  done
}
# insns_row TEXT COMMAND LIMIT: the codec's instructions per byte against
# an upper limit.
insns_row() {
  goal_row "$1" "$(per_byte "${CODEC_INSNS[$2]:-}" || true)" "$3" '<='
}
# insns_ratio_row TEXT SLOW FAST: the ratio of two commands' instruction
# counts, shown beside the CPU ratios (no goal of its own).
insns_ratio_row() {
  if [ -n "${INSNS[$2]:-}" ] && [ -n "${INSNS[$3]:-}" ]; then
    echo "| $1 | $(ratio "${INSNS[$2]}" "${INSNS[$3]}") | | for reading |"
  else
    echo "| $1 | not measured | | |"
  fi
}
rss_row() {  # rss_row COMMAND LIMIT_KIB
  echo "| Peak RSS of $1 (KiB) | ${RSS[$1]} | <= $2 | $(met "${RSS[$1]}" "$2" '<=') |"
}
# hostile_row TEXT CASE MEASURED OK TARGET: OK is 1 when every run of the
# case met the target.
hostile_row() {
  if [ "${H_RUNS[$2]}" = 0 ]; then
    echo "| $1 | not measured | $5 | NOT met |"
  else
    echo "| $1 | $3 | $5 | $([ "$4" = 1 ] && echo met || echo "NOT met") |"
  fi
}
exits_all() {  # exits_all CASE CODE: 1 if every run of CASE ended with CODE
  [ "${H_EXITS[$1]:-}" = "$2" ] && echo 1 || echo 0
}
within() {  # within VALUE LIMIT: 1 if VALUE <= LIMIT
  awk -v v="$1" -v g="$2" 'BEGIN { print (v <= g) ? 1 : 0 }'
}
secs() { awk -v v="$1" 'BEGIN { printf "%.3f", v }'; }
both() { [ "$1" = 1 ] && [ "$2" = 1 ] && echo 1 || echo 0; }
opened_error() {  # 1 if CASE ended with the open error line, exit code 254
  case "${H_OUTCOME[$1]:-}" in
    "Error: unable to open HDF file ("*"). check filename! exiting...") exits_all "$1" 254 ;;
    *) echo 0 ;;
  esac
}
R_EMPTY=$(ratio "${H_CPU[empty100k_u]}" "${H_CPU[empty10k_u]}")

NOTES=""
if [ -f "$OUT_MD" ]; then
  NOTES=$(awk '/^## Notes/ { keep = 1 } keep' "$OUT_MD")
fi

{
  echo "# Benchmarks"
  echo
  echo "Made by \`bash scripts/make_corpus.sh DIR && bash scripts/bench.sh DIR\` on" \
       "$(date -u '+%Y-%m-%d %H:%M UTC')."
  echo
  echo "- Machine: $NPROC cores (nproc), $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)"
  echo "- Threads: $THREADS_FROM; 1 for the *_t1 commands"
  echo "- Build: RelWithDebInfo (-O2), commit $(git -C "$REPO" rev-parse --short HEAD 2>/dev/null || echo unknown)"
  echo "- Corpus: fw.bin, $FW_SIZE bytes, $(cd "$CORPUS" && sha256sum fw.bin | cut -c1-16)...;" \
       "$ROUNDS interleaved rounds; figures are medians, speed goals medians of per-round ratios"
  echo "- Sizes: fw.hdf (Tarnpack c) $HDF_SIZE bytes, -lh5- archive of the pieces (jlha a1o5)" \
       "$LZH_SIZE bytes, gzip -6 $GZ_SIZE bytes"
  echo
  echo "| Command | Wall (s) | CPU user+sys (s) | CPU / wall | Peak RSS (KiB) |"
  echo "|---|---:|---:|---:|---:|"
  for c in "${COMMANDS[@]}"; do
    printf '| %s | %.4f | %.4f | %s | %.0f |\n' "$c" "${WALL[$c]}" "${CPU[$c]}" \
      "$(ratio "${CPU[$c]}" "${WALL[$c]}")" "${RSS[$c]}"
  done
  echo
  echo "## Instructions (callgrind, one run each, stable under load)"
  echo
  echo "Per byte of fw.bin ($FW_SIZE bytes): output bytes for l, u and the decoders, input"
  echo "bytes for c and the encoders; Tarnpack on one thread. The codec column is the"
  echo "decoder's or encoder's own share (inclusive count of decompress_block_with or"
  echo "compress_block_with). Valgrind counts rep stosb and rep movsb once per repetition."
  echo
  echo "| Command | Instructions | Per byte | Codec per byte |"
  echo "|---|---:|---:|---:|"
  for c in "${CALLGRIND_COMMANDS[@]}"; do
    if [ -n "${INSNS[$c]:-}" ]; then
      printf '| %s | %s | %s | %s |\n' "$c" "${INSNS[$c]}" "$(per_byte "${INSNS[$c]}")" \
        "$(per_byte "${CODEC_INSNS[$c]:-}" || echo -)"
    else
      echo "| $c | not measured | | |"
    fi
  done
  echo
  echo "## Hostile inputs"
  echo
  echo "Each case ran up to $HOSTILE_ROUNDS times under \`timeout\` (limit in the table) with an"
  echo "address space of at most $((HOSTILE_MEM_LIMIT / 1048576)) MiB; a case that reached its"
  echo "time limit was not run again. Figures are medians; the outcome is Tarnpack's last console"
  echo "line of the last run, the size of the report it wrote and, for u, the raw block image"
  echo "files it left. Exit code 124: stopped by the time limit; 128 + n below 251: killed by signal n; 251 to 255: Tarnpack's own codes -5 to -1."
  echo
  echo "| Case | Runs | Limit (s) | Exit codes | Wall (s) | CPU user+sys (s) | Peak RSS (KiB) | Outcome |"
  echo "|---|---:|---:|---|---:|---:|---:|---|"
  for c in "${HOSTILE[@]}"; do
    printf '| %s: %s | %d | %s | %s | %.4f | %.4f | %.0f | %s |\n' "$c" "${H_TEXT[$c]}" \
      "${H_RUNS[$c]}" "${H_LIMIT[$c]}" "${H_EXITS[$c]:-}" "${H_WALL[$c]}" "${H_CPU[$c]}" \
      "${H_RSS[$c]}" "${H_OUTCOME[$c]:-}"
  done
  echo
  echo "## Goals"
  echo
  echo "| Goal | Measured | Target | |"
  echo "|---|---:|---:|---|"
  speed_rows "lhasa pq / Tarnpack l" lhasa_pq tarnpack_l 6
  speed_rows "7zz e -so / Tarnpack l" 7zz_e tarnpack_l 3
  speed_rows "lhasa pq / Tarnpack u" lhasa_pq tarnpack_u 5
  speed_rows "7zz e -so / Tarnpack u" 7zz_e tarnpack_u 2.5
  speed_rows "lhasa pq / Tarnpack l, 1 thread" lhasa_pq tarnpack_l_t1 6.8
  speed_rows "7zz e -so / Tarnpack l, 1 thread" 7zz_e tarnpack_l_t1 3.3
  speed_rows "lhasa pq / Tarnpack u, 1 thread" lhasa_pq tarnpack_u_t1 5.2
  speed_rows "7zz e -so / Tarnpack u, 1 thread" 7zz_e tarnpack_u_t1 2.6
  goal_row "Tarnpack l, default / 1 thread (CPU)" "$(round_ratio 3 tarnpack_l tarnpack_l_t1)" 1.03 '<='
  speed_rows "Tarnpack l, 1 thread / default" tarnpack_l_t1 tarnpack_l 1.35 wall
  goal_row "Tarnpack u, default / 1 thread (CPU)" "$(round_ratio 3 tarnpack_u tarnpack_u_t1)" 1.03 '<='
  speed_rows "Tarnpack u, 1 thread / default" tarnpack_u_t1 tarnpack_u 1.35 wall
  echo "| Tarnpack l, 1 thread, two runs side by side / one alone (CPU) | $(round_ratio 3 tarnpack_l_t1_pair tarnpack_l_t1) | | for reading |"
  speed_rows "gzip -6 / Tarnpack c, ${DEFAULT_THREADS:-default} threads on $NPROC cores" gzip_6 tarnpack_c 1.7 wall
  speed_rows "gzip -6 / Tarnpack c, 1 thread" gzip_6 tarnpack_c_t1 1.05 CPU
  speed_rows "jlha a1o5 / Tarnpack c, 1 thread" jlha_a tarnpack_c_t1 4.7 CPU
  insns_row "Decoder instructions per output byte (l, 1 thread)" tarnpack_l_t1 13.5
  insns_row "Encoder instructions per input byte (c, 1 thread)" tarnpack_c_t1 188
  insns_ratio_row "lhasa pq / Tarnpack l, 1 thread (instructions)" lhasa_pq tarnpack_l_t1
  insns_ratio_row "7zz e -so / Tarnpack l, 1 thread (instructions)" 7zz_e tarnpack_l_t1
  insns_ratio_row "lhasa pq / Tarnpack u, 1 thread (instructions)" lhasa_pq tarnpack_u_t1
  insns_ratio_row "7zz e -so / Tarnpack u, 1 thread (instructions)" 7zz_e tarnpack_u_t1
  insns_ratio_row "jlha a1o5 / Tarnpack c, 1 thread (instructions)" jlha_a tarnpack_c_t1
  insns_ratio_row "gzip -6 / Tarnpack c, 1 thread (instructions)" gzip_6 tarnpack_c_t1
  speed_rows "jlha a1o5 / Tarnpack c" jlha_a tarnpack_c 4.3 CPU
  goal_row "Tarnpack p / cat (wall)" "$(ratio "${WALL[tarnpack_p]}" "${WALL[cat]}")" 2 '<='
  goal_row "CRC-32 / byte-per-step table loop" "$R_CRC32" 4.5 '>='
  goal_row "CRC-16 / byte-per-step table loop" "$R_CRC16" 4 '>='
  rss_row tarnpack_l "$LIM_L"
  rss_row tarnpack_l_t1 "$LIM_L"
  rss_row tarnpack_u "$LIM_U"
  rss_row tarnpack_u_t1 "$LIM_U"
  rss_row tarnpack_p "$LIM_P"
  rss_row tarnpack_c "$LIM_C"
  rss_row tarnpack_c_t1 "$LIM_C1"
  speed_rows "Tarnpack l / Tarnpack map" tarnpack_l tarnpack_map 5
  goal_row "Tarnpack l / Tarnpack map, CPU beyond the program's start (tarnpack_start's taken from both)" \
    "$(round_ratio 3 tarnpack_l tarnpack_map tarnpack_start)" 5 '>='
  insns_ratio_row "Tarnpack l / Tarnpack map, 1 thread (instructions)" tarnpack_l_t1 tarnpack_map
  goal_row "Tarnpack diff of fw.hdf and its rebuild / l of both (CPU)" \
    "$(ratio "${CPU[tarnpack_diff]}" "$L_BOTH_CPU")" 1.5 '<='
  speed_rows "Tarnpack c / repack, nothing changed" tarnpack_c tarnpack_repack 10 CPU
  speed_rows "Tarnpack c / repack, one compressed block changed" tarnpack_c tarnpack_repack1 10 CPU
  speed_rows "Tarnpack c / repack, nothing changed, 1 thread" tarnpack_c_t1 tarnpack_repack_t1 10 CPU
  speed_rows "Tarnpack c / repack, one compressed block changed, 1 thread" tarnpack_c_t1 \
    tarnpack_repack1_t1 10 CPU
  rss_row tarnpack_repack "$LIM_REPACK"
  rss_row tarnpack_repack1 "$LIM_REPACK"
  hostile_row "Peak RSS of repack of the hostile files (KiB)" bomb_repack "$H_REPACK_RSS" \
    "$(within "$H_REPACK_RSS" "$LIM_REPACK")" "<= $LIM_REPACK"
  rss_row tarnpack_map "$LIM_MAP"
  rss_row tarnpack_diff "$LIM_DIFF"
  hostile_row "Peak RSS of map of the hostile files (KiB)" bomb_map "$H_MAP_RSS" \
    "$(within "$H_MAP_RSS" "$LIM_MAP")" "<= $LIM_MAP"
  hostile_row "Peak RSS of diff of the hostile files (KiB)" bomb_diff "$H_DIFF_RSS" \
    "$(within "$H_DIFF_RSS" "$LIM_DIFF")" "<= $LIM_DIFF"
  hostile_row "100 GiB sparse file: l rejects it at once" sparse_l \
    "exit ${H_EXITS[sparse_l]:-}, $(secs "${H_WALL[sparse_l]}") s" \
    "$(both "$(exits_all sparse_l 251)" "$(within "${H_WALL[sparse_l]}" 0.1)")" \
    "exit 251 (illegal file format), <= 0.1 s"
  hostile_row "Link to /dev/zero: l gives the open error" devzero_l \
    "exit ${H_EXITS[devzero_l]:-}" "$(opened_error devzero_l)" "exit 254, open error, no hang"
  hostile_row "FIFO: l gives the open error" fifo_l \
    "exit ${H_EXITS[fifo_l]:-}" "$(opened_error fifo_l)" "exit 254, open error, no hang"
  hostile_row "Peak RSS of l of bomb.hdf (KiB)" bomb_l "${H_RSS[bomb_l]} (exit ${H_EXITS[bomb_l]:-})" \
    "$(both "$(exits_all bomb_l 0)" "$(within "${H_RSS[bomb_l]}" "$LIM_BOMB_L")")" \
    "<= $LIM_BOMB_L, exit 0"
  hostile_row "Peak RSS of u of bomb.hdf (KiB)" bomb_u "${H_RSS[bomb_u]} (exit ${H_EXITS[bomb_u]:-})" \
    "$(both "$(exits_all bomb_u 0)" "$(within "${H_RSS[bomb_u]}" "$LIM_BOMB_U")")" \
    "<= $LIM_BOMB_U, exit 0"
  hostile_row "u of 3,000 runs at one position (wall s)" runs_u \
    "$(secs "${H_WALL[runs_u]}") (exit ${H_EXITS[runs_u]:-})" \
    "$(both "$(exits_all runs_u 0)" "$(within "${H_WALL[runs_u]}" 0.5)")" "<= 0.5, exit 0"
  hostile_row "diff of reach-back.hdf and its copy / l of both (CPU)" reachback_diff \
    "$R_REACH (exit ${H_EXITS[reachback_diff]:-})" \
    "$(both "$(exits_all reachback_diff 0)" "$(within "$R_REACH" 2)")" "<= 2, exit 0"
  hostile_row "u of 100,000 / 10,000 empty blocks (CPU)" empty100k_u \
    "$R_EMPTY (exit ${H_EXITS[empty100k_u]:-} / ${H_EXITS[empty10k_u]:-})" \
    "$(both "$(both "$(exits_all empty100k_u 0)" "$(exits_all empty10k_u 0)")" \
            "$(within "$R_EMPTY" 15)")" "<= 15 (linear: 10), exit 0"
  echo
  echo "Speed goals hold for wall and CPU time alike where both are listed. Peak memory goals:"
  echo "l <= 4 MiB, u and p <= 16 MiB, c <= 16 MiB + 1 MiB per thread on fw.bin;"
  echo "bomb.hdf (10,000 blocks of 12 stored bytes, each expanding to 65,535 bytes):"
  echo "l <= 8 MiB, u <= 16 MiB. map <= 16 MiB and diff <= 64 MiB on every file; repack <= 16 MiB."
  echo "fw2.hdf (fw.hdf unpacked and compressed again) holds $REBUILD_SAME."
  echo
  echo "## Micro-benchmarks (medians of 5 interleaved repetitions)"
  echo
  echo "| Benchmark | MiB/s |"
  echo "|---|---:|"
  awk '{ printf "| %s | %.1f |\n", $1, $2 / 1048576 }' "$MICRO"
  if [ -n "$NOTES" ]; then
    echo
    echo "$NOTES"
  fi
} >"$OUT_MD"

cat "$OUT_MD"
