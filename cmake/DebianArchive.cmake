# Run by CPack after it has made the Debian package. CPack gives the
# members of the package's ar archive the mode that the umask left them,
# so the same package would differ by who built it. This writes the
# archive again, members in the same order and bytes, in ar's
# deterministic mode: mode 0644, owner 0 and time 0 for every member.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(work "${deb}.members")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  execute_process(COMMAND "${CPACK_ZORVES_AR}" t "${deb}"
    OUTPUT_VARIABLE members OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" members "${members}")
  execute_process(COMMAND "${CPACK_ZORVES_AR}" x "${deb}"
    WORKING_DIRECTORY "${work}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${deb}")
  execute_process(COMMAND "${CPACK_ZORVES_AR}" rcSD "${deb}" ${members}
    WORKING_DIRECTORY "${work}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${work}")
endforeach()
