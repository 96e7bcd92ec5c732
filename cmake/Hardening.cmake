# Every build type hardened as the Debian package is (dpkg-buildflags with
# hardening=+all), plus stack clash and control-flow protection: a position
# independent program, a strong stack protector, fortified library calls
# where the code is optimised (the checks need it), and relocations bound
# at start and read-only after. Flags the package's build adds again change
# nothing. The one place the flags are set; check_hardening.cmake checks
# the programs built.
option(ZOB_HARDEN "Build with the hardening flags" ON)
if(ZOB_HARDEN)
  include(CheckCXXCompilerFlag)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "ZOB_HAS${flag}" var)
    check_cxx_compiler_flag(${flag} ${var})
    if(${var})
      add_compile_options(${flag})
    endif()
  endforeach()
  # -O0 (Debug) has nothing to fortify with, and glibc warns of it.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(-Wl,-z,relro -Wl,-z,now)
  # (The warning fortified calls bring is turned off in cmake/Warnings.cmake.)
endif()
