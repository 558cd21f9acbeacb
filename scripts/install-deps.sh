#!/usr/bin/env bash
# Installs the Debian 12 packages that the build and the tests need, skipping
# those already present. Run as root (apt-get). Groups:
#   build    compiler, CMake, Qt 6 Widgets, fonts for the launcher, and
#            ccache, which scripts/check.sh's builds use
#   test     GoogleTest, the strict JSON parser the tests read the programs'
#            JSON files with (header-only), and the independent -lh5-
#            archivers used as oracles
#   fuzz     clang with its sanitizer and fuzzer runtime, and the JSON
#            parser (a fuzz target checks the JSON files it makes)
#   bench    Google Benchmark, the tools the benchmark compares against, the
#            profilers, python3 for the corpus script, and the packages whose
#            files the benchmark corpus is made of (scripts/make_corpus.sh)
#   windows  mingw-w64 cross compiler, GoogleTest sources, the JSON parser
#            and wine, for the Windows executables and their test run; mandoc
#            for the manual pages as HTML
#   browser  headless Chromium and fonts, for scripts/check-browser.sh (the
#            map page loaded from disk)
#   package  what the packages and the manual-page checks need: dpkg-dev
#            (dpkg-shlibdeps, dpkg-buildflags), lintian, mandoc (lint, HTML
#            pages), man-db and groff (man --warnings), unzip, jq (an example
#            of the manual page pipes JSON into it), bash-completion (whose
#            loader must find the package's completion files)
#   all      every group above (what CI's deps stage installs, so that no
#            later stage installs anything)
# Without arguments: build and test.
#
# When another package run holds the package lock (as right after a machine
# starts, when its own updates run), the install waits for it, up to
# TOOLKIT_DEPS_LOCK_WAIT seconds (default 900), saying what it waits for;
# then it stops and says what to do.
set -euo pipefail

every_group=(build test fuzz bench windows browser package)
groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(build test)
if [ "${groups[*]}" = all ]; then groups=("${every_group[@]}"); fi

pkgs=()
for g in "${groups[@]}"; do
  case "$g" in
    build) pkgs+=(g++ cmake make qt6-base-dev fonts-noto-core fonts-dejavu-core ccache) ;;
    test)  pkgs+=(libgtest-dev libgmock-dev nlohmann-json3-dev jlha-utils lhasa) ;;
    fuzz)  pkgs+=(clang-14 libclang-rt-14-dev nlohmann-json3-dev) ;;
    bench) pkgs+=(libbenchmark-dev hyperfine jlha-utils lhasa 7zip gzip binutils openssl
                  linux-perf valgrind python3 util-linux coreutils
                  cmake cmake-data gdb fp-compiler-3.2.2 libtcl8.6 libregina3
                  manpages manpages-dev) ;;
    windows) pkgs+=(cmake make g++-mingw-w64-x86-64-posix googletest nlohmann-json3-dev wine wine64 fonts-wine mandoc) ;;
    browser) pkgs+=(chromium fonts-dejavu-core python3) ;;
    package) pkgs+=(dpkg-dev lintian mandoc man-db groff-base file binutils unzip jq bash-completion) ;;
    *) echo "unknown group: $g" >&2; exit 2 ;;
  esac
done

# A package named by two groups is asked for once.
missing=()
for p in "${pkgs[@]}"; do
  case " ${missing[*]} " in *" $p "*) continue ;; esac
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

lock_wait=${TOOLKIT_DEPS_LOCK_WAIT:-900}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Runs apt-get with the arguments given. While another package run holds
# one of the package locks, apt-get itself waits for the dpkg lock
# (DPkg::Lock::Timeout); a lock it does not wait for (the package lists',
# the download cache's) makes it fail at once, and it is run again every 5
# seconds, until lock_wait seconds have passed since the first try.
apt_waiting() {
  local start=$SECONDS said=0 rc left
  while :; do
    left=$((lock_wait - (SECONDS - start)))
    [ "$left" -lt 0 ] && left=0
    rc=0
    apt-get -o DPkg::Lock::Timeout="$left" "$@" 2>&1 | tee "$log" || rc=$?
    [ "$rc" = 0 ] && return 0
    grep -qE 'Could not get lock|Unable to lock|Unable to acquire the dpkg frontend lock' "$log" ||
      return "$rc"
    if [ $((SECONDS - start)) -ge "$lock_wait" ]; then
      echo "install-deps: another package run still holds the package lock after ${lock_wait}s." >&2
      echo "install-deps: let it finish (see the holder named above), then run this again;" >&2
      echo "install-deps: TOOLKIT_DEPS_LOCK_WAIT=SECONDS waits longer." >&2
      return 1
    fi
    if [ "$said" = 0 ]; then
      echo "install-deps: waiting up to ${lock_wait}s for the package lock: $(grep -m1 -E 'lock' "$log")"
      said=1
    fi
    sleep 5
  done
}

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt_waiting update -qq
apt_waiting install -y -qq --no-install-recommends "${missing[@]}"
