# cmake --build build --target uninstall: removes what the last cmake
# --install put in, as its record (ZORVES_INSTALL_RECORD, written by
# InstallDirectories.cmake) lists it, under the DESTDIR that install
# used, and then the directories that install made, if they are empty.
#
# It refuses, before it removes anything, a record that names a path
# outside its prefix, and a DESTDIR other than the install's. A file
# whose bytes are no longer those installed is another's now: it stays,
# and the uninstall fails. So does an uninstall that removes nothing.

cmake_minimum_required(VERSION 3.25)

set(record "${ZORVES_INSTALL_RECORD}")
if(NOT EXISTS "${record}")
  message(FATAL_ERROR "zorves-setup: "
    "nothing to uninstall: there is no record of an install "
    "(${record}); cmake --install writes it.")
endif()

file(STRINGS "${record}" lines)
set(destdir "")
set(prefix "")
set(files "")
set(sums "")
set(dirs "")
foreach(line IN LISTS lines)
  if(line MATCHES "^destdir (.*)$")
    set(destdir "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^prefix (/.*)$")
    set(prefix "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^file ([0-9a-f]+) (.+)$")
    list(APPEND sums "${CMAKE_MATCH_1}")
    list(APPEND files "${CMAKE_MATCH_2}")
  elseif(line MATCHES "^directory (.+)$")
    list(APPEND dirs "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(prefix STREQUAL "" OR files STREQUAL "")
  message(FATAL_ERROR "zorves-setup: "
    "${record} is not an install record; I removed nothing.")
endif()

# The DESTDIR given now, if any, must be the one the install used. A
# relative one cannot be taken from the caller's folder here (the build
# tool runs this in the build tree), so it must be given as the install
# was given it, and the install's absolute one is used.
set(given "$ENV{DESTDIR}")
if(NOT given STREQUAL "")
  set(same FALSE)
  if(IS_ABSOLUTE "${given}")
    cmake_path(NORMAL_PATH given)
    string(REGEX REPLACE "(.)/$" "\\1" given "${given}")
    if(given STREQUAL destdir OR (given STREQUAL "/" AND destdir STREQUAL ""))
      set(same TRUE)
    endif()
  else()
    set(path "/${given}")
    cmake_path(NORMAL_PATH path)
    string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
    string(LENGTH "${path}" tail)
    string(LENGTH "${destdir}" length)
    if(NOT path STREQUAL "/" AND length GREATER_EQUAL tail)
      math(EXPR from "${length} - ${tail}")
      string(SUBSTRING "${destdir}" ${from} -1 end)
      if(end STREQUAL path)
        set(same TRUE)
      endif()
    endif()
  endif()
  if(NOT same)
    if(destdir STREQUAL "")
      set(used "no DESTDIR")
    else()
      set(used "DESTDIR ${destdir}")
    endif()
    message(FATAL_ERROR "zorves-setup: "
      "the install used ${used}, not DESTDIR ${given}; "
      "I removed nothing.")
  endif()
endif()

# Every path must lie inside the prefix, with no .. to climb out of it.
foreach(path IN LISTS files dirs)
  set(normal "${path}")
  cmake_path(NORMAL_PATH normal)
  string(FIND "${path}/" "/../" climbs)
  string(FIND "${normal}/" "${prefix}/" at)
  if(NOT normal STREQUAL path OR NOT climbs EQUAL -1 OR NOT at EQUAL 0
      OR NOT IS_ABSOLUTE "${path}")
    message(FATAL_ERROR "zorves-setup: "
      "${path} lies outside the prefix ${prefix} of the install; "
      "I removed nothing.")
  endif()
endforeach()

set(removed 0)
set(kept 0)
foreach(path sum IN ZIP_LISTS files sums)
  set(path "${destdir}${path}")
  if(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
    message(STATUS "Not there: ${path}")
    continue()
  endif()
  if(IS_SYMLINK "${path}" OR IS_DIRECTORY "${path}")
    set(now "")
  else()
    file(SHA256 "${path}" now)
  endif()
  if(NOT now STREQUAL sum)
    message(NOTICE "zorves-setup: ${path} is not the file installed; I left it.")
    math(EXPR kept "${kept} + 1")
    continue()
  endif()
  file(REMOVE "${path}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(FATAL_ERROR "zorves-setup: "
    "could not remove ${path}.")
  endif()
  message(STATUS "Removed: ${path}")
  math(EXPR removed "${removed} + 1")
endforeach()

# The directories the install made, deepest first, if nothing else is in
# them now.
list(SORT dirs ORDER DESCENDING)
foreach(dir IN LISTS dirs)
  set(path "${destdir}${dir}")
  if(NOT IS_DIRECTORY "${path}" OR IS_SYMLINK "${path}")
    continue()
  endif()
  file(GLOB entries LIST_DIRECTORIES true "${path}/*" "${path}/.*")
  if(entries STREQUAL "")
    file(REMOVE_RECURSE "${path}")
    message(STATUS "Removed: ${path}/")
  endif()
endforeach()

if(removed EQUAL 0)
  message(FATAL_ERROR "zorves-setup: "
    "I removed nothing: none of the files of the install "
    "recorded in ${record} is there as installed.")
endif()
if(kept GREATER 0)
  message(FATAL_ERROR "zorves-setup: "
    "${kept} file(s) changed since the install stayed in place.")
endif()
file(REMOVE "${record}")
