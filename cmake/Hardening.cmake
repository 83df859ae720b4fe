# Builds everything the way Debian hardens its packages: stack protector,
# fortified libc calls in optimised builds, full RELRO with immediate
# binding, and a position-independent executable. What a builder passes
# (CXXFLAGS, CPPFLAGS, LDFLAGS, as dpkg-buildflags gives them) wins: a
# kind of flag that the builder's flags already carry is not added again,
# whatever its level, and ZORVES_HARDENING=OFF leaves it all to them.

option(ZORVES_HARDENING
  "Add the hardening flags that the builder's own flags lack" ON)
if(NOT ZORVES_HARDENING)
  return()
endif()

if(NOT CMAKE_CXX_FLAGS MATCHES "-f(no-)?stack-protector")
  add_compile_options(-fstack-protector-strong)
endif()

# glibc warns about _FORTIFY_SOURCE without optimisation, so a Debug
# build (the sanitizers') goes without it.
if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  add_compile_definitions(
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()

if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "relro")
  add_link_options(-Wl,-z,relro)
endif()
if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "(-z,|-z )now")
  add_link_options(-Wl,-z,now)
endif()

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
