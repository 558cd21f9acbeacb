#!/usr/bin/env bash
# Installs what is missing, builds the tools, then runs the main job on an
# example: an HDF file with compressed blocks is made from two raw block
# images, listed and unpacked again in a scratch directory, and the listing
# report is shown.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOOLKIT_BUILD_TESTS=OFF
cmake --build build-demo -j"$(nproc)"

tool=$PWD/build-demo/bin/Tarnpack
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
