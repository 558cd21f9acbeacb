#!/usr/bin/env bash
# Tests scripts/install-deps.sh against stand-ins for apt-get and dpkg-query
# put first on PATH: what it asks for, how it waits while another package
# run holds the package lock, and what it says when the lock stays held.
# Nothing is installed. Run by ctest (install_deps).
set -euo pipefail
script=$(realpath "$(dirname "$0")/install-deps.sh")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# dpkg-query: every package is missing except those listed in $scratch/have
# ("*" there: every package is installed).
# apt-get: records its arguments in $scratch/calls; fails with a lock
# message as long as $scratch/locked-tries holds a number above 0 (counted
# down per call), or always with "forever"; with $scratch/broken it fails
# with another error.
mkdir "$scratch/bin"
cat >"$scratch/bin/dpkg-query" <<'STUB'
#!/bin/sh
pkg=$(eval echo \${$#})
if grep -qxF -e "$pkg" -e '*' "$STUB_DIR/have" 2>/dev/null; then printf 'install ok installed'; exit 0; fi
exit 1
STUB
cat >"$scratch/bin/apt-get" <<'STUB'
#!/bin/sh
echo "$*" >>"$STUB_DIR/calls"
if [ -f "$STUB_DIR/broken" ]; then echo "E: Unable to locate package nosuchpackage"; exit 100; fi
tries=$(cat "$STUB_DIR/locked-tries" 2>/dev/null || echo 0)
if [ "$tries" = forever ] || [ "$tries" -gt 0 ]; then
  [ "$tries" = forever ] || echo $((tries - 1)) >"$STUB_DIR/locked-tries"
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)"
  echo "E: Unable to lock directory /var/lib/apt/lists/"
  exit 100
fi
exit 0
STUB
chmod +x "$scratch/bin/"*
export STUB_DIR=$scratch PATH="$scratch/bin:$PATH"

reset() { rm -f "$scratch/calls" "$scratch/locked-tries" "$scratch/broken" "$scratch/have"; }

# 1. Packages of two groups are asked for once each, in group order.
reset
out=$(bash "$script" windows package 2>&1) || fail "two groups: exit code $?"
[ "$(grep -c '^Installing:' <<<"$out")" = 1 ] || fail "two groups: not one Installing line: $out"
[ "$(grep '^Installing:' <<<"$out" | tr ' ' '\n' | grep -cx mandoc)" = 1 ] ||
  fail "two groups: mandoc not named exactly once: $(grep '^Installing:' <<<"$out")"
grep -q '^-o DPkg::Lock::Timeout=[0-9]* update -qq$' "$scratch/calls" || fail "two groups: no update: $(cat "$scratch/calls")"
[ "$(grep -c ' install ' "$scratch/calls")" = 1 ] || fail "two groups: not one install call"
[ "$(grep ' install ' "$scratch/calls" | tr ' ' '\n' | grep -cx cmake)" = 1 ] ||
  fail "two groups: cmake asked for other than once"

# 2. Nothing missing: apt-get is not run.
reset
echo '*' >"$scratch/have"
out=$(bash "$script" test 2>&1) || fail "nothing missing: exit code $?"
[ ! -f "$scratch/calls" ] || fail "nothing missing: apt-get ran: $(cat "$scratch/calls")"
[ -z "$out" ] || fail "nothing missing: said $out"

# 3. A lock held for two tries: it waits, says for what, and installs.
reset
echo 2 >"$scratch/locked-tries"
start=$SECONDS
out=$(TOOLKIT_DEPS_LOCK_WAIT=60 bash "$script" test 2>&1) || fail "held lock: exit code $? after: $out"
grep -q '^install-deps: waiting up to 60s for the package lock: E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)$' <<<"$out" ||
  fail "held lock: no waiting line: $out"
[ "$(grep -c 'waiting up to' <<<"$out")" = 1 ] || fail "held lock: the waiting line said more than once"
[ "$(wc -l <"$scratch/calls")" = 4 ] || fail "held lock: $(wc -l <"$scratch/calls") apt-get calls, not 4 (two refused, update, install)"
[ $((SECONDS - start)) -ge 10 ] || fail "held lock: tried again without waiting"

# 4. A lock that stays held: it gives up after the wait and says what to do.
reset
echo forever >"$scratch/locked-tries"
rc=0
out=$(TOOLKIT_DEPS_LOCK_WAIT=3 bash "$script" test 2>&1) || rc=$?
[ "$rc" = 1 ] || fail "lock held on: exit code $rc, not 1"
grep -q '^install-deps: another package run still holds the package lock after 3s\.$' <<<"$out" ||
  fail "lock held on: no message: $out"
grep -q '^install-deps: let it finish (see the holder named above), then run this again;$' <<<"$out" ||
  fail "lock held on: does not say what to do: $out"
[ "$(wc -l <"$scratch/calls")" = 2 ] || fail "lock held on: $(wc -l <"$scratch/calls") tries in 3s, not 2"

# 5. Any other failure stops at once with apt-get's own message and code.
reset
touch "$scratch/broken"
rc=0
out=$(TOOLKIT_DEPS_LOCK_WAIT=60 bash "$script" test 2>&1) || rc=$?
[ "$rc" = 100 ] || fail "apt-get failing: exit code $rc, not 100"
grep -q '^E: Unable to locate package nosuchpackage$' <<<"$out" || fail "apt-get failing: its message is not shown: $out"
[ "$(wc -l <"$scratch/calls")" = 1 ] || fail "apt-get failing: tried again"

# 6. A group that does not exist.
reset
rc=0
out=$(bash "$script" nosuchgroup 2>&1) || rc=$?
[ "$rc" = 2 ] && [ "$out" = "unknown group: nosuchgroup" ] || fail "unknown group: $rc, $out"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "install-deps.sh: all cases passed"
