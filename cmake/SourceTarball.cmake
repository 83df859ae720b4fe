# Run by CPack for the source tarball (cmake --build build --target
# package_source, or cpack --config CPackSourceConfig.cmake in the build
# tree). The tarball holds exactly the files that git tracks, as they are
# in the work tree, under NAME-VERSION/, and is the same to the byte
# wherever, whenever and by whomever it is made: names sorted, time
# stamps the release's (or SOURCE_DATE_EPOCH), owner and group 0, modes
# 0644 and 0755 whatever the umask, and gzip without name or time stamp.

set(source "${CPACK_ZORVES_SOURCE_DIR}")
set(name "${CPACK_PACKAGE_FILE_NAME}")
set(tarball "${CPACK_TOPLEVEL_DIRECTORY}/${name}.tar.gz")
set(list "${CPACK_TOPLEVEL_DIRECTORY}/tracked-files")

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(epoch "${CPACK_ZORVES_SOURCE_DATE_EPOCH}")
endif()

find_program(GIT git)
find_program(TAR tar)
find_program(GZIP gzip)
if(NOT GIT OR NOT TAR OR NOT GZIP)
  message(FATAL_ERROR "The source tarball needs git, tar and gzip.")
endif()
execute_process(COMMAND "${GIT}" -C "${source}" ls-files -z
  OUTPUT_FILE "${list}" RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR
    "The source tarball holds the files that git tracks, and ${source} "
    "is no git checkout.")
endif()

execute_process(
  COMMAND "${TAR}" --create --format=gnu --sort=name --null
    --files-from=${list} --mtime=@${epoch} --owner=0 --group=0
    --numeric-owner --mode=u+rw,go-w,a+rX --transform=s,^,${name}/,
  COMMAND "${GZIP}" -9 --no-name
  WORKING_DIRECTORY "${source}"
  OUTPUT_FILE "${tarball}"
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${list}")
set(CPACK_EXTERNAL_BUILT_PACKAGES "${tarball}")
