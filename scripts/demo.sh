#!/usr/bin/env bash
# Installs what is missing, builds the tools, then runs the main job on an
# example: an HDF file with compressed blocks is made from two raw block
# images, listed and unpacked again, and the listing report is shown. The
# example stays in build-demo/example/ (made afresh on every run) for the
# user to try the tools on.
#
#   scripts/demo.sh [BUILDDIR]
#
# BUILDDIR (default build-demo) is the build folder: configured here when it
# is new, otherwise brought up to date as it is configured (CI runs the demo
# with its one build, build/). The example goes into BUILDDIR/example/.
set -euo pipefail
cd "$(dirname "$0")/.."

builddir=${1:-build-demo}
bash scripts/install-deps.sh build
if [ ! -f "$builddir/CMakeCache.txt" ]; then
  cmake -S . -B "$builddir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOOLKIT_BUILD_TESTS=OFF
fi
cmake --build "$builddir" -j"$(nproc)"

builddir=$(realpath "$builddir")
tool=$builddir/bin/Tarnpack
work=$builddir/example
rm -rf "$work"
mkdir -p "$work"
cd "$work"
mkdir images && cd images
# Two raw block images: type 1 at 0x010000 (4 bytes) and type 3 at 0x200000
# (the GPL text that every Debian system carries, about 35 KB).
printf '\xde\xad\xbe\xef' > hdfbin-1-010000.raw
cp /usr/share/common-licenses/GPL-3 hdfbin-3-200000.raw
echo "--- compress the raw images into example.hdf"
"$tool" c ../example.hdf
cd ..
echo "--- list example.hdf"
"$tool" l example.hdf
cat example.nfo; echo
mkdir out && cd out
echo "--- unpack example.hdf"
"$tool" u ../example.hdf
ls -l
cmp hdfbin-1-010000.raw ../images/hdfbin-1-010000.raw && cmp hdfbin-3-200000.raw ../images/hdfbin-3-200000.raw \
  && echo "unpacked images match the originals byte for byte"
echo "--- the example stays in $work:"
echo "    example.hdf, its report example.nfo, the raw images in images/ and"
echo "    the unpacked ones in out/; the programs are in ${tool%/*}/"
