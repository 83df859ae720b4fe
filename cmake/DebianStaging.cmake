# Run by CPack in its staging tree, before the package is made: gives a
# Debian package what policy asks of it, without changing what a plain
# cmake --install lays down. The manual page and the changelog are
# compressed with gzip -9n (no name or time stamp, so the bytes repeat),
# and the licence becomes the copyright file.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(staging "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(GLOB_RECURSE pages "${staging}/*.1")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(docdir
  "${staging}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${docdir}")
file(COPY_FILE "${CPACK_ZORVES_SOURCE_DIR}/LICENSE" "${docdir}/copyright")
file(COPY_FILE "${CPACK_ZORVES_SOURCE_DIR}/doc/changelog" "${docdir}/changelog")
execute_process(COMMAND gzip -9nf "${docdir}/changelog"
  COMMAND_ERROR_IS_FATAL ANY)
