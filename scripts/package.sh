#!/usr/bin/env bash
# Builds the packages for users, stripped and with their manual pages:
#   deb  build-package/packages/tarnpack_<version>_<arch>.deb, checked with
#        lintian (which must find no error)
#   zip  build-win-package/packages/tarnpack-<version>-win64.zip: the three
#        Windows executables, README, licence and the manual pages as HTML
# Without arguments both. Installs what is missing first (run as root).
set -euo pipefail
cd "$(dirname "$0")/.."

kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(deb zip)
jobs=$(nproc)

make_deb() {
  bash scripts/install-deps.sh build package
  # Debian's hardening flags: stack protector, fortified functions, full
  # RELRO with immediate binding.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cmake -S . -B build-package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOOLKIT_BUILD_TESTS=OFF \
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
  cmake --build build-package -j"$jobs"
  rm -rf build-package/packages
  (cd build-package && cpack -G DEB)
  deb=$(ls build-package/packages/tarnpack_*.deb)
  echo "== lintian $deb"
  # Suppressed, with the reason: initial-upload-closes-no-bugs (the package
  # is not uploaded to Debian, so there is no bug for its first upload).
  lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs "$deb"
  echo "== package: $deb"
}

make_zip() {
  bash scripts/install-deps.sh windows package
  cmake -S . -B build-win-package \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DTOOLKIT_BUILD_TESTS=OFF
  cmake --build build-win-package -j"$jobs"
  rm -rf build-win-package/packages
  (cd build-win-package && cpack -G ZIP)
  zip=$(ls build-win-package/packages/tarnpack-*-win64.zip)
  # Every program carries its version information.
  check=$(mktemp -d)
  trap 'rm -rf "$check"' RETURN
  unzip -q "$zip" -d "$check"
  for exe in Tarnpack Quiltor Knobset; do
    strings -el "$check"/*/"$exe.exe" | grep -qx "$exe.exe" \
      || { echo "$exe.exe has no version information" >&2; exit 1; }
  done
  echo "== package: $zip"
  unzip -l "$zip"
}

for kind in "${kinds[@]}"; do
  case "$kind" in
    deb) make_deb ;;
    zip) make_zip ;;
    *) echo "unknown package kind: $kind (deb, zip)" >&2; exit 2 ;;
  esac
done
