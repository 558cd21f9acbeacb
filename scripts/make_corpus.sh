#!/usr/bin/env bash
# Makes the benchmark corpus in DIR and checks every file of it against the
# SHA-256 recorded below; any difference ends the script with exit code 1.
#
# Usage: bash scripts/make_corpus.sh DIR && bash scripts/bench.sh DIR
#
# What it holds (scripts/corpus_gen.py writes it and says how each file is
# built):
#   fw.bin      16 MiB receiver flash image: partition table, machine code
#               and read-only tables of installed x86 and x86-64 programs,
#               menu strings, fonts, a palette picture, channel records in a
#               zero-filled settings area, 0xFF padding to 64 KiB sectors and
#               an erased 0xFF tail
#   split-fw/   fw.bin in pieces of 32758 bytes (p000 to p512)
#   text.bin    8 MiB of manual pages and reference pages
#   random.bin  16 MiB of SHAKE-256 output of a fixed seed
#   hostile/    bomb.hdf, runs.hdf, empty-10k.hdf, empty-100k.hdf: HDF files
#               that expand far beyond their size or hold very many runs or
#               blocks; reach-back*.hdf: files whose compressed streams
#               reach back into the blocks before them, and a plain rebuild
#   SHA256SUMS  the SHA-256 of every file above, written once all matched;
#               scripts/bench.sh checks the corpus against it
#
# Nothing is downloaded: every byte comes from files of Debian 12 packages
# that `bash scripts/install-deps.sh build bench` installs, and from fixed
# seeds. The hashes below were recorded with these package versions:
#   valgrind 1:3.19.0-1, cmake 3.25.1-1, cmake-data 3.25.1-1, gdb 13.1-3,
#   hyperfine 1.15.0-2, fp-compiler-3.2.2 3.2.2+dfsg-20,
#   libtcl8.6 8.6.13+dfsg-2, libregina3 3.6-2.4, manpages 6.03-2,
#   manpages-dev 6.03-2
# If one of them has changed, a file differs and the script says which; the
# benchmark's goals are ratios within one run and would still compare, but
# figures from runs on different corpora do not.
# Needs: python3, dpkg-query, sha256sum. Takes a few seconds.
set -euo pipefail
export LC_ALL=C

if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
REPO=$(cd "$(dirname "$0")/.." && pwd)
SOURCES=(valgrind cmake cmake-data gdb hyperfine fp-compiler-3.2.2 libtcl8.6 libregina3
         manpages manpages-dev)

command -v python3 >/dev/null || {
  echo "missing python3: run bash scripts/install-deps.sh build bench" >&2; exit 2; }
for p in "${SOURCES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || {
    echo "missing package $p: run bash scripts/install-deps.sh build bench" >&2; exit 2; }
done

mkdir -p "$1"
OUT=$(cd "$1" && pwd)
rm -f "$OUT/SHA256SUMS"
python3 "$REPO/scripts/corpus_gen.py" "$OUT"

# The recorded hashes. split-fw/ is recorded as the SHA-256 of the listing
# that `sha256sum p*` prints inside it, which covers every piece.
EXPECTED="e01264649111f8ef83fe13425e48b0f5d52a68bc625948abd50a76a3b24a301d  fw.bin
1734f7ca6cffb378d57d25afed5062fcf674955598d40288bc5ed35b23fc4bd9  text.bin
fca4c03e3cd27036991a8e08513e9224d59032ea9247f50a646fb824a94c2aea  random.bin
8e938eaf21db2945a01569b90cb5a950762b7b248559beab64deda3ec01eba87  hostile/bomb.hdf
454bf2704e79767f2b9e9c192698cc62649ee266fb8fac7d5038cf068bd0d35b  hostile/runs.hdf
e1576ad966aba2711e6a46018959f440fe6b0cd536eaf796a76196a77cc8dedf  hostile/empty-10k.hdf
58348ba41e4b17b00e5cf88198a3d67fdbb652e07fcd8ab9f1ed563874213420  hostile/empty-100k.hdf
adedbe8e2af4d336564047065465e213d53f172728de58ce7218c4ca5af9f3e8  hostile/reach-back.hdf
b8dc5fbc2fa0ed7497a5af366f92453deaebf8529d40ee59b36778c6e9d31f94  hostile/reach-back-down.hdf
a15b81cfe38a53ce32da44bf11a184dd95c534d8ab60cce2f1a1ee9a0837cd91  hostile/reach-back-plain.hdf
5926f1fa2fe93e6b158f342f8acb33451ccd97e0b315a446eba243d1f40779db  hostile/reach-back-small.hdf
236464ef843b50441759f1daaf6646d8086ed70f330841edb1e3a49ad074d990  split-fw/"

cd "$OUT"
bad=0
while read -r want name; do
  if [ "$name" = split-fw/ ]; then
    have=$(cd split-fw && sha256sum p* | sha256sum | cut -d' ' -f1)
  else
    have=$(sha256sum "$name" | cut -d' ' -f1)
  fi
  if [ "$have" != "$want" ]; then
    echo "MISMATCH: $name has SHA-256 $have, recorded $want" >&2
    bad=1
  fi
done <<<"$EXPECTED"
if [ "$bad" != 0 ]; then
  echo "The corpus in $OUT differs from the recorded one. Installed versions of its sources:" >&2
  for p in "${SOURCES[@]}"; do
    echo "  $p $(dpkg-query -W -f='${Version}' "$p")" >&2
  done
  echo "Compare them with the versions in the header of $0." >&2
  exit 1
fi

sha256sum fw.bin text.bin random.bin hostile/*.hdf split-fw/p* >"$OUT/.SHA256SUMS.tmp"
mv .SHA256SUMS.tmp SHA256SUMS
echo "corpus in $OUT: every file matches its recorded SHA-256"
