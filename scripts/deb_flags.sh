# Sourced by the scripts that build what goes into the Debian package
# (scripts/package.sh, and scripts/check.sh, whose one build is tested and
# then packaged): the compiler and linker flags of Debian's hardening, as
# CMake arguments in the array deb_cmake_flags. Stack protector, fortified
# functions, full RELRO with immediate binding. Needs dpkg-buildflags
# (dpkg-dev, `install-deps.sh package`).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
deb_cmake_flags=(
  "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
)
