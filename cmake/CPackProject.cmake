# Read by cpack for each generator it runs: the staging and archive
# scripts belong to the Debian package, and the source tarball neither
# runs nor mentions them.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PRE_BUILD_SCRIPTS "${CPACK_ZORVES_STAGING_SCRIPT}")
  set(CPACK_POST_BUILD_SCRIPTS "${CPACK_ZORVES_ARCHIVE_SCRIPT}")
endif()

# cpack installs into a staging tree of its own: that install is no
# user's, and must not replace the record of the real one, which the
# uninstall target reads (InstallDirectories.cmake).
set(ENV{ZORVES_CPACK_STAGING} 1)
