# cpack -G DEB, run in the build tree, makes the Debian package.
set(CPACK_PACKAGE_NAME zorves-setup)
set(CPACK_PACKAGE_VENDOR "zorves-setup developers")
set(CPACK_PACKAGE_CONTACT "zorves-setup developers <setup@zorves.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "text-mode writer of the zorves key grabber's configuration")
# CPack puts the summary above this and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "zorves-setup asks, round after round, for a key to grab, a modifier and
an action, and writes the answers as key-grab lines to ~/.zorvesrc,
replacing the file whole.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianStaging.cmake)
set(CPACK_ZORVES_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)
