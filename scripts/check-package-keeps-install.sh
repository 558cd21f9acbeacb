#!/usr/bin/env bash
# Tests that the package check leaves an installed package alone: with DEB
# installed (installed here when it was not), scripts/check-package.sh runs,
# and the package's status and every file it installed must be the same
# before and after. A copy installed here is purged again at the end, also
# when the test fails, so the machine ends as it began. Run as root.
#   check-package-keeps-install.sh DEB [EXAMPLE]   (EXAMPLE as for check-package.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

deb=$(realpath "${1:?usage: check-package-keeps-install.sh DEB [EXAMPLE]}")
example=${2:-build-demo/example}
scratch=$(mktemp -d)
installed_here=0
# dpkg waits for nobody: while another package run holds its lock, try again
# for up to five minutes.
dpkg_retrying() {
  local try
  for try in $(seq 60); do
    if dpkg "$@" >"$scratch/dpkg.log" 2>&1; then return 0; fi
    grep -q 'lock' "$scratch/dpkg.log" || break
    sleep 5
  done
  cat "$scratch/dpkg.log" >&2
  return 1
}
cleanup() {
  if [ "$installed_here" = 1 ]; then dpkg_retrying --purge tarnpack || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "package check and an installed copy: $*" >&2; exit 1; }

if ! dpkg-query -W -f='${Status}' tarnpack 2>/dev/null | grep -q 'install ok installed'; then
  installed_here=1
  dpkg_retrying -i "$deb" || fail "the package does not install"
fi

# Status, and kind, mode, owner, size, time and bytes of every installed file.
snapshot() {
  dpkg-query -W -f='${Status} ${Version}\n' tarnpack 2>/dev/null || echo "not installed"
  [ -f /var/lib/dpkg/info/tarnpack.list ] || { echo "no file list"; return 0; }
  while IFS= read -r path; do
    # A folder's size and time change with other packages' files in it.
    if [ -d "$path" ] && [ ! -L "$path" ]; then
      stat -c '%n %F %a %U %G' "$path"
    else
      stat -c '%n %F %a %U %G %s %Y' "$path" 2>/dev/null || echo "missing $path"
    fi
    if [ -f "$path" ] && [ ! -L "$path" ]; then sha256sum "$path"; fi
  done </var/lib/dpkg/info/tarnpack.list
}
snapshot >"$scratch/before"
grep -q '^/usr/bin/Tarnpack ' "$scratch/before" || fail "the installed copy has no /usr/bin/Tarnpack"

bash scripts/check-package.sh "$deb" "$example" || fail "the package check failed"

snapshot >"$scratch/after"
if ! cmp -s "$scratch/before" "$scratch/after"; then
  diff "$scratch/before" "$scratch/after" >&2 || true
  fail "the installed copy changed"
fi
echo "== package check left the installed copy as it was ($(wc -l <"$scratch/before") lines of state compared)"
