#!/usr/bin/env bash
# Loads the memory map pages that `Tarnpack map` writes into headless
# Chromium from disk and checks what it shows (scripts/check_browser.py):
# no console error, no network request, one drawn run per run at its
# position with its tooltip, the table's rows equal to the blocks, the folds,
# the marker of a damaged file. Screenshots are kept as artefacts.
#
# Usage: bash scripts/check-browser.sh [BUILD_DIR]
#
# BUILD_DIR (default build) holds bin/Tarnpack; it is built there when
# missing. The pages, their JSON files and the screenshots go to
# BUILD_DIR/browser-check/:
#   typical.html   a firmware of three block types, one far up in memory
#   damaged.html   the same with a checksum error, cut short in a block
#   compared.html  a rebuild of it drawn against it (map new old)
#   blocks1000.html  1,000 small blocks
#   blocks100000.html  100,000 blocks: its runs drawn and listed
#   "><img src=x onerror=alert(1)>.html  a name that is markup
# Needs: bash scripts/install-deps.sh build browser
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
TARNPACK=$BUILD_DIR/bin/Tarnpack
if [ ! -x "$TARNPACK" ]; then
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD_DIR" -j2 --target Tarnpack >/dev/null
fi
TARNPACK=$(cd "$(dirname "$TARNPACK")" && pwd)/Tarnpack
CHROMIUM=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$CHROMIUM" ]; then
  echo "chromium not found: bash scripts/install-deps.sh browser" >&2
  exit 2
fi
OUT=$BUILD_DIR/browser-check
rm -rf "$OUT"
mkdir -p "$OUT/raw" "$OUT/rebuilt" "$OUT/small" "$OUT/many"
OUT=$(cd "$OUT" && pwd)

# The raw images: text and noise, so that blocks compress unevenly.
/usr/bin/env python3 - "$OUT" <<'EOF'
import os, random, sys
out = sys.argv[1]
rng = random.Random(19)
def image(size, noise):
    words = b"receiver memory block type position flash loader table "
    data = bytearray()
    while len(data) < size:
        if rng.random() < noise:
            data += bytes(rng.randrange(256) for _ in range(64))
        else:
            data += words[rng.randrange(40):]
    return bytes(data[:size])
files = {"hdfbin-1-000000.raw": image(300000, 0.15), "hdfbin-1-100000.raw": image(16000, 0.9),
         "hdfbin-2-400000.raw": image(40000, 0.02), "hdfbin-3-80000000.raw": image(2000, 0.5)}
for name, data in files.items():
    open(os.path.join(out, "raw", name), "wb").write(data)
    changed = bytearray(data)
    if name == "hdfbin-1-000000.raw":
        changed[120000:120010] = b"0123456789"
    if name != "hdfbin-3-80000000.raw":
        open(os.path.join(out, "rebuilt", name), "wb").write(changed)
open(os.path.join(out, "rebuilt", "hdfbin-2-500000.raw"), "wb").write(image(3000, 0.5))
open(os.path.join(out, "small", "hdfbin-1-000000.raw"), "wb").write(image(1000 * 200, 0.3))
open(os.path.join(out, "many", "hdfbin-1-000000.raw"), "wb").write(image(100000 * 100, 0.3))
EOF

(cd "$OUT/raw" && "$TARNPACK" c -t=1#0,1#100000,2,3 ../typical.hdf >/dev/null)
(cd "$OUT/rebuilt" && "$TARNPACK" c -t=1#0,1#100000,2#400000,2#500000 ../rebuilt.hdf >/dev/null)
(cd "$OUT/small" && "$TARNPACK" c -s=200 -t=1 ../blocks1000.hdf >/dev/null)
(cd "$OUT/many" && "$TARNPACK" p -s=100 -t=1 ../blocks100000.hdf >/dev/null)
# Damaged: a byte of the third block's payload changed, and the file cut
# short in its last block.
/usr/bin/env python3 - "$OUT" <<'EOF'
import os, sys
out = sys.argv[1]
data = bytearray(open(os.path.join(out, "typical.hdf"), "rb").read())
position, number = 20, 1
while number < 3:
    position += (data[position] << 8 | data[position + 1]) + 2
    number += 1
data[position + 40] ^= 0x55
open(os.path.join(out, "damaged.hdf"), "wb").write(bytes(data[:len(data) - 500]))
open(os.path.join(out, '"><img src=x onerror=alert(1)>.hdf'), "wb").write(
    open(os.path.join(out, "typical.hdf"), "rb").read())
EOF
cp "$OUT/rebuilt.hdf" "$OUT/compared.hdf"
pages=()
for name in typical damaged compared blocks1000 blocks100000 '"><img src=x onerror=alert(1)>'; do
  other=()
  [ "$name" = compared ] && other=(typical.hdf)
  for json in "" -j; do
    rc=0
    (cd "$OUT" && "$TARNPACK" map $json "$name.hdf" "${other[@]}" >/dev/null) || rc=$?
    want=0
    [ "$name" = damaged ] && want=251
    if [ "$rc" -ne "$want" ]; then
      echo "Tarnpack map $json $name.hdf: exit code $rc, expected $want" >&2
      exit 1
    fi
  done
  pages+=("$OUT/$name.html:$OUT/$name.json")
done
ls -l "$OUT"/*.html | awk '{print "page " $NF ": " $5 " bytes"}'
timeout 300 /usr/bin/env python3 scripts/check_browser.py "$CHROMIUM" "$OUT" "${pages[@]}"
echo "screenshots: $OUT/*.png"
