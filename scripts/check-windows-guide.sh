#!/usr/bin/env bash
# Checks the Windows archive as a Windows user reads it:
#   - WINDOWS.txt, the guide, and README.txt have Windows line ends and
#     speak of map and diff; doc/index.html links to every manual page,
#     whose headings are plain text and whose mentions of the other pages
#     link to them, to the guide, the README and map-and-diff.md;
#   - every example of the guide runs as typed under wine's cmd: the lines
#     after "> " are typed, in order, into one cmd, with the archive unpacked
#     as C:\tarnpack-<version>-win64 and the folder C:\firmware, as the guide
#     says; the guide makes fw.hdf there itself, in cmd; every line the
#     guide shows under a command must come out, in order; the files the
#     Workflow promises must be there, the patch in the new HDF file;
#   - a script the guide shows as a file ("NAME:" and lines that begin with
#     "| ") is saved beside Knobset.exe with fw.hdf and run with cmd /c.
# Wine runs headless in a fresh prefix in a scratch folder; every wine call
# is bounded by `timeout`.
#   check-windows-guide.sh ZIP
# The Linux Tarnpack of TOOLKIT_LINUX_BIN (default build/bin) reads back
# the files the guide makes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

zip=$(realpath "${1:?usage: check-windows-guide.sh ZIP}")
linux_bin=${TOOLKIT_LINUX_BIN:-$root/build/bin}
[ -x "$linux_bin/Tarnpack" ] || { echo "no $linux_bin/Tarnpack: build first" >&2; exit 1; }
limit=${TOOLKIT_WINE_TIMEOUT:-1200}

# shellcheck source=scripts/wine_prefix.sh
source "$root/scripts/wine_prefix.sh"
fail() { echo "Windows guide: $*" >&2; exit 1; }
wine_fresh_prefix

drive=$WINEPREFIX/drive_c
unzip -q "$zip" -d "$drive"
top=$(basename "$zip" .zip)
dir=$drive/$top
[ -x "$dir/Tarnpack.exe" ] || fail "no $top/Tarnpack.exe in the archive"
guide=$dir/WINDOWS.txt
for text in WINDOWS.txt README.txt; do
  [ -f "$dir/$text" ] || fail "no $text in the archive"
  if grep -q $'[^\r]$' "$dir/$text" || grep -q '^$' "$dir/$text"; then
    fail "$text has lines without a carriage return"
  fi
  for word in 'Tarnpack.exe map' 'Tarnpack.exe diff' 'map-and-diff.md'; do
    grep -qF "$word" "$dir/$text" || fail "$text does not mention $word"
  done
done
[ -f "$dir/map-and-diff.md" ] || fail "no map-and-diff.md in the archive"
[ ! -e "$dir/README.md" ] || fail "the archive holds README.md, written for the sources"
grep -qF "C:\\$top" "$guide" || fail "WINDOWS.txt does not name the folder C:\\$top"

# The manual pages: an index that links to each, plain headings, links
# between the pages.
index=$dir/doc/index.html
[ -f "$index" ] || fail "no doc/index.html"
for page in Tarnpack Quiltor Knobset; do
  html=$dir/doc/$page.html
  [ -f "$html" ] || fail "no doc/$page.html"
  grep -q "href=\"$page.html\"" "$index" || fail "doc/index.html does not link to $page.html"
  ! grep -q 'class="permalink"' "$html" || fail "doc/$page.html: headings are links"
  see_also=$(sed -n '/id="SEE_ALSO"/,$p' "$html")
  for other in Tarnpack Quiltor Knobset; do
    [ "$other" = "$page" ] && continue
    grep -q "<a href=\"$other.html\"><b>$other</b>(1)</a>" <<<"$see_also" ||
      fail "doc/$page.html: SEE ALSO does not link to $other.html"
  done
done
for linked in WINDOWS.txt README.txt map-and-diff.md; do
  grep -q "href=\"../$linked\"" "$index" || fail "doc/index.html does not link to $linked"
done

# The guide's parts: typed lines, the lines shown under them, files.
guide_text=$(tr -d '\r' <"$guide")
commands=$(sed -n 's/^    > //p' <<<"$guide_text")
expected=$(awk '/^    > / { shown = 1; next }
                shown && /^    [^|>]/ && !/^    [^ ]*:$/ { sub(/^    /, ""); print; next }
                { shown = 0 }' <<<"$guide_text")
[ -n "$commands" ] || fail "WINDOWS.txt holds no typed lines"

# The user's folder, empty: the guide makes fw.hdf in it.
mkdir -p "$drive/firmware"

echo "== wine cmd: the guide's $(wc -l <<<"$commands") typed lines"
typed=$scratch/typed.txt
{ sed 's/$/\r/' <<<"$commands"; printf 'exit\r\n'; } >"$typed"
output=$(cd "$scratch" && bounded "$wine_cmd" cmd <"$typed" 2>&1 | tr -d '\r') ||
  { echo "$output"; fail "wine cmd failed"; }
echo "$output"
# Each shown line, in order, somewhere after the one before it.
rest=$output
while IFS= read -r line; do
  [ -z "$line" ] && continue
  case $rest in
    *"$line"*) rest=${rest#*"$line"} ;;
    *) fail "the guide shows '$line', which cmd did not print (in this order)" ;;
  esac
done <<<"$expected"

for f in fw.hdf fw.nfo new.hdf new.nfo new.html work/hdfbin-1-010000.raw work/hdfbin-3-200000.raw; do
  [ -f "$drive/firmware/$f" ] || fail "C:\\firmware\\$f missing after the Workflow"
done
[ ! -e "$drive/firmware/work/00200000.bin" ] || fail "the segments were not deleted"
[ ! -e "$drive/firmware/orig" ] || fail "the folder of the test file's images was not removed"
# The test file made in cmd: the images as echo wrote them.
mkdir "$scratch/made"
(cd "$scratch/made" && "$linux_bin/Tarnpack" u "$drive/firmware/fw.hdf" >/dev/null) ||
  fail "fw.hdf made in cmd does not unpack"
[ "$(cat "$scratch/made/hdfbin-1-010000.raw")" = $'DEADBEEF\r' ] ||
  fail "the type 1 image of fw.hdf is not what echo wrote"
[ "$(seq 100000 101000 | sed 's/$/\r/')" = "$(cat "$scratch/made/hdfbin-3-200000.raw")" ] ||
  fail "the type 3 image of fw.hdf is not what the for loop wrote"
mkdir "$scratch/check"
(cd "$scratch/check" && "$linux_bin/Tarnpack" u "$drive/firmware/new.hdf" >/dev/null) ||
  fail "the new HDF file does not unpack"
[ "$(tail -c +257 "$scratch/check/hdfbin-3-200000.raw" | head -c 10)" = $'PATCHED!\r' ] ||
  fail "the patch is not at 0x200100 in new.hdf"

# The scripts the guide shows as files, run beside Knobset.exe.
awk '/^    [^ |>][^ ]*:$/ { name = $1; sub(/:$/, "", name); next }
     /^    \| / && name != "" { line = $0; sub(/^    \| /, "", line); print name "\t" line; next }
     { name = "" }' <<<"$guide_text" >"$scratch/files"
[ -s "$scratch/files" ] || fail "WINDOWS.txt shows no script"
cp "$drive/firmware/fw.hdf" "$dir/"
scripts=$(cut -f1 "$scratch/files" | sort -u)
for script in $scripts; do
  awk -F '\t' -v name="$script" '$1 == name { print $2 "\r" }' "$scratch/files" >"$dir/$script"
  echo "== wine cmd /c C:\\$top\\$script"
  rm -f "$dir/fw.nfo"
  out=$(cd "$scratch" && printf '\r\n' | bounded "$wine_cmd" cmd /c "C:\\$top\\$script" 2>&1) ||
    { echo "$out"; fail "$script failed"; }
  echo "$out" | tr -d '\r'
  [ -f "$dir/fw.nfo" ] || fail "$script wrote no fw.nfo beside it"
done
echo "== Windows guide: every example ran as typed under wine's cmd"
