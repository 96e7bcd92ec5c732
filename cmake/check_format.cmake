# The C++ sources of src/, tests/, bench/ and fuzz/ against .clang-format:
# with FIX, clang-format rewrites them (scripts/format); without, it says
# which differ and fails (the test sources_are_formatted). The files named
# in cmake/format_pending.txt are left out. Says "skipped" (and the test is
# skipped) where clang-format is not installed.
find_program(CLANG_FORMAT NAMES clang-format clang-format-14 clang-format-15 clang-format-16)
if(NOT CLANG_FORMAT)
  message("clang-format is not installed: skipped")
  return()
endif()
set(files)
foreach(dir src tests bench fuzz)
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.h)
  list(APPEND files ${found})
endforeach()
# the small trees the layer check is tried on are its fixtures, kept as written
list(FILTER files EXCLUDE REGEX "^tests/layers/")
if(EXISTS ${SOURCE_DIR}/cmake/format_pending.txt)
  file(STRINGS ${SOURCE_DIR}/cmake/format_pending.txt pending)
  if(pending)
    list(REMOVE_ITEM files ${pending})
  endif()
endif()
list(SORT files)
if(FIX)
  # twice: a first pass may leave a line that a second lays out again (a
  # braced list with comments at its ends)
  foreach(pass 1 2)
    execute_process(COMMAND ${CLANG_FORMAT} -i ${files} WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE rc)
  endforeach()
else()
  execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files} WORKING_DIRECTORY ${SOURCE_DIR}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${err}\nNot as .clang-format has it: scripts/format puts them right")
endif()
