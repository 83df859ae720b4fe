# Packaging. In the build tree, cpack -G DEB makes the Debian package, and
# the dist target the source tarball, zorves-setup-VERSION.tar.gz.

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
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The staging script strips the binary, compresses the documentation,
# fixes every permission and sets the time stamps (DebianStaging.cmake);
# the archive script takes the umask out of the package's ar archive
# (DebianArchive.cmake).
# The changelog, installed as the upstream one, signed by the contact.
configure_file(doc/changelog.in changelog @ONLY)

# Both run for the Debian package only (CPackProject.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackProject.cmake)
set(CPACK_ZORVES_STAGING_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/DebianStaging.cmake)
set(CPACK_ZORVES_ARCHIVE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/DebianArchive.cmake)
set(CPACK_ZORVES_AR ${CMAKE_AR})
set(CPACK_ZORVES_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_ZORVES_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
set(CPACK_ZORVES_STRIP ${CMAKE_STRIP})

# The source tarball is the dist target's: git archive of HEAD. CPack's
# own source package (package_source) would take the work tree as it is,
# build trees and all, so its configuration is written where nothing
# looks for it, and that target is not made.
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE
  ${PROJECT_BINARY_DIR}/CPackSourceConfig.unused.cmake)
add_custom_target(dist
  COMMAND ${CMAKE_COMMAND}
    -D ZORVES_SOURCE_DIR=${PROJECT_SOURCE_DIR}
    -D ZORVES_NAME=${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}
    -D ZORVES_TARBALL=${PROJECT_BINARY_DIR}/${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}.tar.gz
    -P ${PROJECT_SOURCE_DIR}/cmake/Dist.cmake
  VERBATIM)

include(CPack)
