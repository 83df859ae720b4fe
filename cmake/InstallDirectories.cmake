# Run first at install time. Notes which of the directories that the
# install puts files in (ZORVES_INSTALL_DIRS, relative to the prefix or
# absolute), and of those above them, do not exist yet; once the files
# are in, zorves_open_created_directories() gives those, and only those,
# mode 0755, whatever the umask was, and zorves_record_install() writes
# the record that the uninstall target reads (ZORVES_INSTALL_RECORD).
# Directories that were there before keep their modes.
#
# A relative DESTDIR or prefix is taken from the caller's folder, as
# CMake's own file(INSTALL) takes it; in script mode that folder is
# CMAKE_CURRENT_SOURCE_DIR.

cmake_policy(VERSION 3.25)

# zorves_absolute(VAR PATH): PATH made absolute from the caller's folder,
# with . and .. and doubled slashes gone, and no slash at its end.
function(zorves_absolute var path)
  if(NOT IS_ABSOLUTE "${path}")
    set(base "${CMAKE_CURRENT_SOURCE_DIR}")
    if(base STREQUAL "")
      set(base "$ENV{PWD}")
    endif()
    set(path "${base}/${path}")
  endif()
  cmake_path(NORMAL_PATH path)
  string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
  set(${var} "${path}" PARENT_SCOPE)
endfunction()

# The DESTDIR as the install uses it: absolute, or "" when there is none.
set(zorves_destdir "")
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  zorves_absolute(zorves_destdir "$ENV{DESTDIR}")
  if(zorves_destdir STREQUAL "/")
    set(zorves_destdir "")
  endif()
endif()
zorves_absolute(zorves_prefix "${CMAKE_INSTALL_PREFIX}")

set(zorves_created_directories "")
foreach(dir IN LISTS ZORVES_INSTALL_DIRS)
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${zorves_prefix}/${dir}")
  endif()
  zorves_absolute(dir "${dir}")
  set(dir "${zorves_destdir}${dir}")
  # The walk ends at the first directory that exists; / always does, and
  # a path that is its own parent ends it too.
  while(NOT EXISTS "${dir}")
    list(APPEND zorves_created_directories "${dir}")
    get_filename_component(parent "${dir}" DIRECTORY)
    if(parent STREQUAL dir OR parent STREQUAL "")
      break()
    endif()
    set(dir "${parent}")
  endwhile()
endforeach()
list(REMOVE_DUPLICATES zorves_created_directories)

function(zorves_open_created_directories)
  foreach(dir IN LISTS zorves_created_directories)
    if(IS_DIRECTORY "${dir}")
      file(CHMOD "${dir}" DIRECTORY_PERMISSIONS
        OWNER_READ OWNER_WRITE OWNER_EXECUTE
        GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
endfunction()

# zorves_record_install(): writes ZORVES_INSTALL_RECORD, this project's
# own list of what this install put in: the absolute DESTDIR and prefix,
# each file (as installed, without DESTDIR) with its SHA-256, and each
# directory the install made. CMake's install_manifest.txt will not do:
# cpack rewrites it with its staging paths. cpack's own installs
# (ZORVES_CPACK_STAGING, set by CPackProject.cmake) leave the record
# alone. A record of an earlier install to the same place keeps the
# directories that install made, so that they go in the end too.
function(zorves_record_install)
  if(DEFINED ENV{ZORVES_CPACK_STAGING})
    return()
  endif()
  set(record "${ZORVES_INSTALL_RECORD}")
  set(made "")
  if(EXISTS "${record}")
    file(STRINGS "${record}" old)
    if("destdir ${zorves_destdir}" IN_LIST old AND
        "prefix ${zorves_prefix}" IN_LIST old)
      foreach(line IN LISTS old)
        if(line MATCHES "^directory (.+)$")
          list(APPEND made "${CMAKE_MATCH_1}")
        endif()
      endforeach()
    endif()
  endif()
  # Of the directories made, those in the prefix: above it they are not
  # this project's to take away.
  string(LENGTH "${zorves_destdir}" skip)
  foreach(dir IN LISTS zorves_created_directories)
    string(SUBSTRING "${dir}" ${skip} -1 dir)
    string(FIND "${dir}/" "${zorves_prefix}/" at)
    if(at EQUAL 0)
      list(APPEND made "${dir}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES made)

  set(text "zorves-setup install record\n")
  string(APPEND text "destdir ${zorves_destdir}\nprefix ${zorves_prefix}\n")
  # CMake lists each file as installed, without the DESTDIR.
  foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    zorves_absolute(file "${file}")
    file(SHA256 "${zorves_destdir}${file}" sum)
    string(APPEND text "file ${sum} ${file}\n")
  endforeach()
  foreach(dir IN LISTS made)
    string(APPEND text "directory ${dir}\n")
  endforeach()
  # Written whole beside, then renamed: a cut-off record is never read.
  file(WRITE "${record}.new" "${text}")
  file(RENAME "${record}.new" "${record}")
endfunction()
