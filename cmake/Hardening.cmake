# Builds everything the way Debian hardens its packages: stack protector,
# fortified libc calls in optimised builds, full RELRO with immediate
# binding, and a position-independent executable. What a builder passes
# (CXXFLAGS, CPPFLAGS, LDFLAGS, as dpkg-buildflags gives them) comes on
# top; where it sets _FORTIFY_SOURCE itself, its level holds.

add_compile_options(-fstack-protector-strong)
add_link_options(-Wl,-z,relro,-z,now)

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# glibc warns about _FORTIFY_SOURCE without optimisation, so a Debug
# build (the sanitizers') goes without it.
if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  add_compile_definitions(
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
