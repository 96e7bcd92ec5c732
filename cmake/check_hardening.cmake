# Checks that the programs are built hardened (cmake/Hardening.cmake):
#   cmake -DPROGRAMS="zob;zob-tape" -DFORTIFIED=ON|OFF -P check_hardening.cmake
# Each must be position independent, bind its relocations at start, keep
# them read-only (GNU_RELRO), call the stack protector, and, when FORTIFIED,
# call fortified library functions.
find_program(READELF readelf REQUIRED)
set(failures "")
foreach(program ${PROGRAMS})
  execute_process(COMMAND ${READELF} -W -h -l -d --dyn-syms ${program}
                  OUTPUT_VARIABLE elf RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(APPEND failures "${program}: readelf failed\n")
    continue()
  endif()
  if(NOT elf MATCHES "Type: +DYN")
    string(APPEND failures "${program}: not position independent\n")
  endif()
  if(NOT elf MATCHES "BIND_NOW|Flags:[^\n]* NOW")
    string(APPEND failures "${program}: relocations not bound at start (-z now)\n")
  endif()
  if(NOT elf MATCHES "GNU_RELRO")
    string(APPEND failures "${program}: no read-only relocations (-z relro)\n")
  endif()
  if(NOT elf MATCHES "__stack_chk_fail")
    string(APPEND failures "${program}: no stack protector\n")
  endif()
  if(FORTIFIED AND NOT elf MATCHES "__[a-z_]+_chk@")
    string(APPEND failures "${program}: no fortified library calls\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "Not hardened:\n${failures}")
endif()
message(STATUS "hardened: ${PROGRAMS}")
