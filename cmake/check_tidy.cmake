# clang-tidy with the checks of .clang-tidy over the sources of FOLDER (src
# or tests), with the compile commands of the build in BUILD_DIR, JOBS at a
# time. Run as the tests clang_tidy_finds_nothing (src) and
# clang_tidy_finds_nothing_in_tests; says "skipped" (and the test is
# skipped) where clang-tidy is not installed.
find_program(RUN_TIDY NAMES run-clang-tidy run-clang-tidy-14 run-clang-tidy-15 run-clang-tidy-16)
if(NOT RUN_TIDY)
  message("clang-tidy is not installed: skipped")
  return()
endif()
if(NOT EXISTS ${BUILD_DIR}/compile_commands.json)
  message(FATAL_ERROR "no ${BUILD_DIR}/compile_commands.json")
endif()
# -Wno-unknown-warning-option: the commands may be GCC's, with warnings clang
# does not know.
execute_process(
  COMMAND ${RUN_TIDY} -p ${BUILD_DIR} -j ${JOBS} -quiet -extra-arg=-Wno-unknown-warning-option "${SOURCE_DIR}/${FOLDER}/"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${out}\n${err}\nclang-tidy found the above (.clang-tidy says which checks run)")
endif()
