# Run first at install time. Notes which of the directories that the
# install puts files in (ZORVES_INSTALL_DIRS, relative to the prefix or
# absolute), and of those above them, do not exist yet; once the files
# are in, zorves_open_created_directories() gives those, and only those,
# mode 0755, whatever the umask was. Directories that were there before
# keep their modes.

set(zorves_created_directories "")
foreach(dir IN LISTS ZORVES_INSTALL_DIRS)
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  set(dir "$ENV{DESTDIR}${dir}")
  while(NOT EXISTS "${dir}")
    list(APPEND zorves_created_directories "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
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
