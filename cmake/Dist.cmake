# cmake --build build --target dist: the source tarball of the commit
# checked out, NAME-VERSION.tar.gz in the build tree. It is git archive
# of HEAD, so it holds exactly what the commit holds and is the same to
# the byte from any clone of it; an uncommitted change is not in it, and
# is named in one line. Run with -D ZORVES_SOURCE_DIR, ZORVES_NAME and
# ZORVES_TARBALL.

find_program(GIT git)
if(NOT GIT)
  message(FATAL_ERROR "zorves-setup: dist needs git: apt-get install git.")
endif()
execute_process(COMMAND "${GIT}" -C "${ZORVES_SOURCE_DIR}" rev-parse --verify
    --quiet HEAD
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR
    "zorves-setup: dist needs a git checkout: the tarball is a commit's.")
endif()
execute_process(COMMAND "${GIT}" -C "${ZORVES_SOURCE_DIR}" diff-index --quiet
    HEAD --
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(NOTICE
    "zorves-setup: the work tree has uncommitted changes; the tarball holds "
    "the commit, not them.")
endif()
execute_process(COMMAND "${GIT}" -C "${ZORVES_SOURCE_DIR}" archive
    --format=tar.gz --prefix=${ZORVES_NAME}/ --output=${ZORVES_TARBALL} HEAD
  COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Made ${ZORVES_TARBALL}")
