# Run by CPack in its staging tree, before the Debian package is made:
# gives the package what Debian policy asks of it, and makes it the same
# bytes whoever builds it, wherever and whenever, under any umask. A plain
# cmake --install is not touched.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# Time stamps from the release, unless the builder has set its own.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_ZORVES_SOURCE_DATE_EPOCH}")
endif()

set(staging "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
set(usr "${staging}/usr")

# Stripped as dh_strip does it: no symbols, no .comment or .note.
file(GLOB programs "${usr}/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_ZORVES_STRIP}" --remove-section=.comment
    --remove-section=.note --strip-unneeded "${program}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# The manual page and the installed changelog are compressed with gzip
# -9n (no name or time stamp, so the bytes repeat); the licence is the
# copyright file.
set(docdir "${usr}/share/doc/${CPACK_PACKAGE_NAME}")
file(GLOB_RECURSE pages "${staging}/*.1")
foreach(file IN LISTS pages ITEMS "${docdir}/changelog")
  execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(COPY_FILE "${CPACK_ZORVES_LICENSE}" "${docdir}/copyright")

# Permissions as Debian wants them, whatever the umask was: directories
# and programs 0755, everything else 0644.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${staging}/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${entry}" OR entry MATCHES "^${usr}/bin/")
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
      GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
      WORLD_READ)
  endif()
endforeach()
