# Debian's hardening flags (dpkg-buildflags with hardening=+all: format
# checks, stack protector, full RELRO with immediate binding, position-
# independent executables, _FORTIFY_SOURCE where the compiler optimises, which
# it needs) and stack clash and control-flow protection where the compiler has
# them. The sanitizer builds go without them.
if(NOT MORVU_HARDENING OR MORVU_SANITIZE OR MORVU_FUZZ)
  return()
endif()

include(CheckCCompilerFlag)
include(CheckPIESupported)

add_compile_options(-Wformat -Werror=format-security -fstack-protector-strong)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "MORVU_HAS${flag}" has_flag)
  check_c_compiler_flag(${flag} ${has_flag})
  if(${has_flag})
    add_compile_options(${flag})
  endif()
endforeach()
add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
add_link_options(LINKER:-z,relro LINKER:-z,now)

# Executables are linked with -pie (CMAKE_POSITION_INDEPENDENT_CODE is on).
check_pie_supported(LANGUAGES C CXX)
