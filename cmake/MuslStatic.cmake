# Toolchain file for one static binary against musl (Debian's musl-dev,
# musl-tools), which runs on any Linux of its architecture with no loader
# and no shared library: a system without glibc, a rescue shell, a machine
# where nothing can be installed.
#
# The tool uses nothing of the C++ runtime (no exceptions, no RTTI, no
# library calls), so g++ compiles it with its own C++ headers over musl's
# C headers and links it with musl's libc alone. Use it through the
# static preset: cmake --workflow --preset static.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER g++)

set(zorves_musl_triple ${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-musl)
set(zorves_musl_include /usr/include/${zorves_musl_triple})
set(zorves_musl_lib /usr/lib/${zorves_musl_triple})

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpversion
  OUTPUT_VARIABLE zorves_gcc_version OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-multiarch
  OUTPUT_VARIABLE zorves_gcc_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
  OUTPUT_VARIABLE zorves_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(zorves_gcc_dir "${zorves_libgcc}" DIRECTORY)
set(zorves_cxx_include /usr/include/c++/${zorves_gcc_version})
set(zorves_cxx_target_include
  /usr/include/${zorves_gcc_multiarch}/c++/${zorves_gcc_version})

foreach(needed IN ITEMS ${zorves_musl_include}/stdio.h
    ${zorves_musl_lib}/libc.a ${zorves_musl_lib}/crt1.o
    ${zorves_cxx_include}/cstdio ${zorves_gcc_dir}/crtbeginT.o)
  if(NOT EXISTS ${needed})
    message(FATAL_ERROR "The static build needs ${needed}: apt-get install "
      "musl-dev musl-tools g++")
  endif()
endforeach()

# The kernel's own headers (linux/, asm/: Debian's linux-libc-dev) belong
# to no C library; the tool asks the kernel a few things directly (the
# file's attributes). They go in by a folder of links, without the rest
# of /usr/include, which is glibc's.
set(zorves_kernel_include ${CMAKE_BINARY_DIR}/kernel-include)
file(MAKE_DIRECTORY ${zorves_kernel_include})
foreach(pair IN ITEMS linux:/usr/include/linux
    asm-generic:/usr/include/asm-generic
    asm:/usr/include/${zorves_gcc_multiarch}/asm)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 target)
  if(NOT EXISTS ${target}/.)
    message(FATAL_ERROR "The static build needs ${target}: apt-get install "
      "linux-libc-dev")
  endif()
  file(CREATE_LINK ${target} ${zorves_kernel_include}/${name} SYMBOLIC)
endforeach()

# Only musl's headers, the kernel's and the compiler's own. libstdc++'s configuration
# header asks glibc its version; musl answers no such question.
string(JOIN " " CMAKE_CXX_FLAGS_INIT
  -nostdinc
  -isystem ${zorves_cxx_include}
  -isystem ${zorves_cxx_target_include}
  -isystem ${zorves_musl_include}
  -isystem ${zorves_kernel_include}
  -isystem ${zorves_gcc_dir}/include
  "'-D__GLIBC_PREREQ(major,minor)=0'"
  -fno-exceptions -fno-rtti
  -fstack-protector-strong
  -ffunction-sections -fdata-sections)

# musl's start files and libc, libgcc for what the compiler may call,
# and nothing of libstdc++.
set(CMAKE_CXX_LINK_EXECUTABLE
  "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> -static -nostdlib -Wl,--gc-sections -Wl,-z,relro,-z,now ${zorves_musl_lib}/crt1.o ${zorves_musl_lib}/crti.o ${zorves_gcc_dir}/crtbeginT.o <OBJECTS> -o <TARGET> <LINK_LIBRARIES> ${zorves_musl_lib}/libc.a ${zorves_libgcc} ${zorves_gcc_dir}/crtend.o ${zorves_musl_lib}/crtn.o")
