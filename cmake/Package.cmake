# The Debian package: `cpack -G DEB` in the build folder, once the target
# `programs` is built, packs everything cmake --install puts in place under
# /usr. Its Depends come from dpkg-shlibdeps (dpkg-dev, with file(1)), so
# they name the shared libraries the programs load and nothing else.
set(CPACK_PACKAGE_NAME celorama)
set(CPACK_PACKAGE_VERSION 1.1)   # as the programs' --version and help screen say
set(CPACK_PACKAGE_VENDOR "celorama")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "frame-by-frame 256-colour animation in the FLI format")
# The long description, in lines as dpkg shows them.
set(CPACK_PACKAGE_DESCRIPTION [[
celorama is a paint-and-animate editor for 320 x 200 animations of 256
colours: paint tools, palette editing, frames shot into a delta-compressed
FLI file, cut-out objects moved along a path over many frames, PCX import
and export. celoview plays an FLI file in a loop, and flitool looks inside
FLI and FLC files, checks them, turns their frames into PNG pictures and
makes FLI files from PNG pictures.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CELO_MAINTAINER}")   # cmake/Install.cmake
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
