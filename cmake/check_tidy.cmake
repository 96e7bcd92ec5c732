# clang-tidy with the checks of .clang-tidy over the sources of FOLDER (src
# or tests), with the compile commands of the build in BUILD_DIR, JOBS at a
# time. Run as the tests clang_tidy_finds_nothing (src) and
# clang_tidy_finds_nothing_in_tests; says "skipped" (and the test is
# skipped) where clang-tidy is not installed.
#
# A source is checked again only when what clang-tidy would read of it
# changed since it last passed in this build: its compile command, the
# bytes of the source and of every header the build's dependency file
# lists for it, .clang-tidy and clang-tidy itself. Those passed are kept in
# BUILD_DIR/tidy-passed-FOLDER.txt (remove it to check everything again).
# A source without a dependency file (another generator) is always checked.
cmake_minimum_required(VERSION 3.20)
find_program(RUN_TIDY NAMES run-clang-tidy run-clang-tidy-14 run-clang-tidy-15 run-clang-tidy-16)
if(NOT RUN_TIDY)
  message("clang-tidy is not installed: skipped")
  return()
endif()
if(NOT EXISTS ${BUILD_DIR}/compile_commands.json)
  message(FATAL_ERROR "no ${BUILD_DIR}/compile_commands.json")
endif()
find_program(TIDY NAMES clang-tidy clang-tidy-14 clang-tidy-15 clang-tidy-16)
execute_process(COMMAND ${TIDY} --version OUTPUT_VARIABLE tidy_version ERROR_QUIET)
file(SHA256 ${SOURCE_DIR}/.clang-tidy tidy_config)

# The SHA-256 of a file, each file hashed once however many sources include it.
function(hash_of path out)
  string(MD5 slot "${path}")
  if(NOT DEFINED hash_${slot})
    set(h missing)
    if(EXISTS "${path}")
      file(SHA256 "${path}" h)
    endif()
    set(hash_${slot} ${h} PARENT_SCOPE)
    set(${out} ${h} PARENT_SCOPE)
  else()
    set(${out} ${hash_${slot}} PARENT_SCOPE)
  endif()
endfunction()

# What a source's check depends on, as one hash; empty when the build left
# no dependency file for it.
function(key_of command source out)
  set(${out} "" PARENT_SCOPE)
  if(NOT command MATCHES " -o ([^ ]+) ")
    return()
  endif()
  set(depfile ${BUILD_DIR}/${CMAKE_MATCH_1}.d)
  if(NOT EXISTS ${depfile})
    return()
  endif()
  file(READ ${depfile} deps)
  string(REPLACE "\\\n" " " deps "${deps}")
  string(REGEX REPLACE "^[^:]*: " "" deps "${deps}")
  string(REGEX REPLACE "[ \t\n]+" ";" deps "${deps}")
  set(all "${tidy_version}|${tidy_config}|${command}")
  foreach(d ${source} ${deps})
    hash_of("${d}" h)
    string(APPEND all "|${d}=${h}")
  endforeach()
  string(SHA256 key "${all}")
  set(${out} ${key} PARENT_SCOPE)
endfunction()

set(passed_file ${BUILD_DIR}/tidy-passed-${FOLDER}.txt)
set(passed)
if(EXISTS ${passed_file})
  file(STRINGS ${passed_file} passed)
endif()
file(READ ${BUILD_DIR}/compile_commands.json commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(stale)
set(keys)
set(checked 0)
set(unchanged 0)
foreach(i RANGE ${last})
  string(JSON source GET "${commands}" ${i} file)
  if(NOT source MATCHES "^${SOURCE_DIR}/${FOLDER}/")
    continue()
  endif()
  string(JSON command GET "${commands}" ${i} command)
  key_of("${command}" "${source}" key)
  if(key AND key IN_LIST passed)
    math(EXPR unchanged "${unchanged} + 1")
  else()
    string(JSON entry GET "${commands}" ${i})
    list(APPEND stale "${entry}")
    math(EXPR checked "${checked} + 1")
  endif()
  if(key)
    list(APPEND keys ${key})
  endif()
endforeach()
message("${checked} sources of ${FOLDER}/ to check, ${unchanged} unchanged since they passed")
if(checked GREATER 0)
  # The commands of the sources to check, where run-clang-tidy reads them.
  set(todo ${BUILD_DIR}/tidy-${FOLDER})
  file(MAKE_DIRECTORY ${todo})
  string(JOIN ",\n" entries ${stale})
  file(WRITE ${todo}/compile_commands.json "[\n${entries}\n]\n")
  # -Wno-unknown-warning-option: the commands may be GCC's, with warnings
  # clang does not know.
  execute_process(
    COMMAND ${RUN_TIDY} -p ${todo} -j ${JOBS} -quiet -extra-arg=-Wno-unknown-warning-option "${SOURCE_DIR}/${FOLDER}/"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${out}\n${err}\nclang-tidy found the above (.clang-tidy says which checks run)")
  endif()
endif()
# Every source passed: each one's key is kept (replacing the list whole).
string(JOIN "\n" text ${keys})
file(WRITE ${passed_file}.new "${text}\n")
file(RENAME ${passed_file}.new ${passed_file})
