# Packages made by cpack from the install rules: a Debian package on Linux,
# a zip archive of the Windows executables in the cross build. The one
# command that makes both is scripts/package.sh (docs/building.md).
set(CPACK_PACKAGE_NAME tarnpack)
set(CPACK_PACKAGE_VENDOR "Tarnpack contributors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "unpack, pack, list, map and compare HDF firmware download files")
set(CPACK_PACKAGE_DESCRIPTION
  "Tarnpack takes apart and rebuilds the HDF download files that update\n"
  "satellite receivers: it unpacks them into raw block image files, packs or\n"
  "compresses such files into a new HDF file and writes a report of a file;\n"
  "it draws a file's memory map as a web page and compares two files by what\n"
  "they put into memory.\n"
  "Quiltor joins address-named segment files into one raw image. Knobset is\n"
  "a small window whose six buttons start the user's scripts 1.bat to 6.bat.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Installed programs without their debug information.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tarnpack-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarnpack contributors <tarnpack@example.org>")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Dependencies from the libraries the programs link (dpkg-shlibdeps).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The fonts that Knobset's label and buttons are drawn in, and the bash
  # completion that loads the package's completion files.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-core, fonts-dejavu-core, bash-completion")
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

include(CPack)
