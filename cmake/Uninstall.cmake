# cmake --build build --target uninstall: removes each file that the last
# cmake --install listed in install_manifest.txt, under $DESTDIR when it is
# set, as the install put them there, and says what it removed. The
# directories stay: others may share them.

if(NOT EXISTS "${ZORVES_MANIFEST}")
  message(FATAL_ERROR
    "Nothing to uninstall: ${ZORVES_MANIFEST} is missing (it is made by "
    "cmake --install).")
endif()

file(STRINGS "${ZORVES_MANIFEST}" installed)
foreach(file IN LISTS installed)
  set(path "$ENV{DESTDIR}${file}")
  if(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
    message(STATUS "Not there: ${path}")
    continue()
  endif()
  file(REMOVE "${path}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(FATAL_ERROR "Could not remove ${path}")
  endif()
  message(STATUS "Removed: ${path}")
endforeach()
