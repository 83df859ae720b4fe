# Packaging. In the build tree, cpack -G DEB makes the Debian package, and
# the package_source target (cpack --config CPackSourceConfig.cmake) the
# source tarball, zorves-setup-VERSION.tar.gz.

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

# The source tarball: the files that git tracks, made the same to the byte
# every time by a script of ours (SourceTarball.cmake), which CPack runs
# through its External generator.
set(CPACK_SOURCE_GENERATOR External)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION})
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/SourceTarball.cmake)
set(CPACK_ZORVES_SOURCE_DIR ${PROJECT_SOURCE_DIR})

include(CPack)
