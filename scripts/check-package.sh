#!/usr/bin/env bash
# Checks the Debian package as a user gets it, without installing it: DEB is
# unpacked into a scratch root with dpkg-deb, its contents are checked
# against the list a user relies on, and the unpacked Tarnpack and Quiltor
# run from PATH on the demo's example (EXAMPLE, default build-demo/example,
# made by scripts/demo.sh).
#   check-package.sh DEB [EXAMPLE] The package system and any copy of the package that is
# installed on this machine are not touched: the script compares them before
# and after and fails if they changed. Needs no root.
set -euo pipefail
cd "$(dirname "$0")/.."

deb=$(realpath "${1:?usage: check-package.sh DEB [EXAMPLE]}")
example=$(realpath -m "${2:-build-demo/example}")
[ -f "$example/example.hdf" ] || { echo "no $example/example.hdf: run scripts/demo.sh first" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

# What is installed of the package now: its status and, for every file it
# installed, the file's kind, mode, owner, size, time and bytes.
installed_state() {
  dpkg-query -W -f='${Status} ${Version}\n' tarnpack 2>/dev/null || echo "not installed"
  local list=/var/lib/dpkg/info/tarnpack.list
  [ -f "$list" ] || return 0
  while IFS= read -r path; do
    [ -e "$path" ] || [ -L "$path" ] || { echo "missing $path"; continue; }
    # A folder's size and time change with other packages' files in it.
    if [ -d "$path" ] && [ ! -L "$path" ]; then
      stat -c '%n %F %a %U %G' "$path"
    else
      stat -c '%n %F %a %U %G %s %Y' "$path" 2>/dev/null || echo "missing $path"
    fi
    if [ -f "$path" ] && [ ! -L "$path" ]; then sha256sum "$path"; fi
  done <"$list"
}
installed_state >"$scratch/before"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
[ "$(dpkg-deb -f "$deb" Package)" = tarnpack ] || fail "the package is not named tarnpack"

# Every file a user or the package system looks for.
for path in usr/bin/Tarnpack usr/bin/Quiltor usr/bin/Knobset \
  usr/share/man/man1/Tarnpack.1.gz usr/share/man/man1/Quiltor.1.gz usr/share/man/man1/Knobset.1.gz \
  usr/share/doc/tarnpack/copyright usr/share/doc/tarnpack/changelog.gz \
  usr/share/doc/tarnpack/README.md usr/share/doc/tarnpack/map-and-diff.md \
  usr/share/applications/knobset.desktop \
  usr/share/bash-completion/completions/Tarnpack usr/share/bash-completion/completions/Quiltor \
  usr/share/bash-completion/completions/Knobset; do
  [ -f "$root/$path" ] || fail "no /$path"
done
# The completion files load only with bash-completion, which apt installs
# with the package unless told not to.
dpkg-deb -f "$deb" Recommends | tr ',' '\n' | grep -qx ' *bash-completion' ||
  fail "the package does not recommend bash-completion"
# bash-completion's own loader finds the package's completion files where
# the package puts them, and Tarnpack's completes the command words.
[ -f /usr/share/bash-completion/bash_completion ] ||
  fail "bash-completion is not installed (bash scripts/install-deps.sh package)"
words=$(BASH_COMPLETION_USER_DIR=$root/usr/share/bash-completion bash -c '
  . /usr/share/bash-completion/bash_completion
  for prog in Tarnpack Quiltor Knobset; do
    __load_completion "$prog" && complete -p "$prog" >/dev/null || { echo "no $prog"; exit; }
  done
  COMP_LINE="Tarnpack "; COMP_POINT=${#COMP_LINE}; COMP_WORDS=(Tarnpack ""); COMP_CWORD=1
  _Tarnpack
  echo "${COMPREPLY[*]}"')
for word in map diff; do
  [[ " $words " == *" $word "* ]] ||
    fail "bash-completion does not load the package's completion as it should: $words"
done
for prog in Tarnpack Quiltor Knobset; do
  file -L "$root/usr/bin/$prog" | grep -q ', stripped' || fail "/usr/bin/$prog is not stripped"
  if ldd "$root/usr/bin/$prog" | grep -q 'not found'; then fail "/usr/bin/$prog misses a library"; fi
done
for page in Tarnpack Quiltor Knobset; do
  out=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null) || true
  [ -z "$out" ] || fail "manual page $page: $out"
done

cd "$scratch"
# From PATH, as a user calls them; hash -r forgets any earlier lookup.
PATH="$root/usr/bin:$PATH"
hash -r
[ "$(command -v Tarnpack)" = "$root/usr/bin/Tarnpack" ] || fail "Tarnpack is not the package's"
[ "$(command -v Quiltor)" = "$root/usr/bin/Quiltor" ] || fail "Quiltor is not the package's"

cp "$example/example.hdf" .
Tarnpack l example.hdf
[ -s example.nfo ] || fail "list wrote no report"
mkdir out && cd out
Tarnpack u ../example.hdf
# The demo's last command was this same unpack, from its out/ folder.
cmp ../example.nfo "$example/example.nfo" || fail "the report differs from the demo's"
for raw in "$example"/out/*.raw; do
  cmp "$(basename "$raw")" "$raw" || fail "unpacked $(basename "$raw") differs"
done
# The type 3 image cut into two segments at 0x200000 and 0x2003E8 and joined
# again gives the same bytes.
head -c 1000 hdfbin-3-200000.raw > 00200000.bin
tail -c +1001 hdfbin-3-200000.raw > 002003E8.bin
Quiltor "00*.bin" joined.raw
cmp joined.raw hdfbin-3-200000.raw || fail "Quiltor's image differs"
Tarnpack c -t=3 ../new.hdf
[ -f ../new.hdf ] && [ -f ../new.nfo ] || fail "compress wrote no new.hdf and new.nfo"

cd "$scratch"
installed_state >"$scratch/after"
if ! cmp -s "$scratch/before" "$scratch/after"; then
  diff "$scratch/before" "$scratch/after" >&2 || true
  fail "the installed copy changed during the check"
fi
echo "== package: contents checked, programs run from a scratch root; installed copy unchanged ($(head -n 1 "$scratch/after"))"
