#!/usr/bin/env bash
# Installs the Debian 12 packages that the build and the tests need, skipping
# those already present. Run as root (apt-get). Groups:
#   build    compiler, CMake, Qt 6 Widgets, fonts for the launcher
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
# Without arguments: build and test.
set -euo pipefail

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(build test)

pkgs=()
for g in "${groups[@]}"; do
  case "$g" in
    build) pkgs+=(g++ cmake make qt6-base-dev fonts-noto-core fonts-dejavu-core) ;;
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

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
