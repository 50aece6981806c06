# Optimisation and hardening of the builds that are shipped: -O2 rather than
# CMake's -O3 for Release, and, outside the sanitizer and fuzzing builds,
# _FORTIFY_SOURCE, the stack protector, position-independent executables and
# full RELRO, stack clash protection and control-flow protection (what
# Debian's hardening-check looks for).
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")

if(WK_SANITIZE OR WK_TSAN OR WK_FUZZ)
  return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fstack-protector-strong -fstack-clash-protection
  "$<$<STREQUAL:${CMAKE_SYSTEM_PROCESSOR},x86_64>:-fcf-protection=full>"
  # Fortification needs the optimiser, so a Debug build goes without.
  "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
add_link_options(-Wl,-z,relro -Wl,-z,now)
