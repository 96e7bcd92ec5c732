# Checks the include graph of src/ against the layers the build declares.
# Every #include "folder/file.h" in src/<folder>/ must name the folder itself
# or a folder it declares to use (a folder may be an inner one, such as
# tape/io: a file's layer is the folder it is in, not the one above it),
# every used folder must come earlier in the order of the layers (no upward
# edge, hence no cycle), and no include may climb out of its folder with
# "..". Lists every offending include.
#
#   cmake -DSOURCE_DIR=... -DLAYER_FILE=... -P check_layers.cmake
# LAYER_FILE sets ZOB_LAYERS (lowest first) and ZOB_USES_<folder>.

include(${LAYER_FILE})
set(faults "")

foreach(layer ${ZOB_LAYERS})
  list(FIND ZOB_LAYERS ${layer} rank)
  foreach(used ${ZOB_USES_${layer}})
    list(FIND ZOB_LAYERS ${used} usedRank)
    if(usedRank LESS 0 OR NOT usedRank LESS rank)
      string(APPEND faults "  layer ${layer} uses ${used}, which is not below it\n")
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}/src
  ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.in)
foreach(source ${sources})
  get_filename_component(folder ${source} DIRECTORY)
  if(folder STREQUAL "")
    continue()  # src/main.cpp: the program on top of every layer
  endif()
  list(FIND ZOB_LAYERS ${folder} known)
  if(known LESS 0)
    string(APPEND faults "  src/${source}: folder ${folder} is no declared layer\n")
    continue()
  endif()
  set(allowed ${folder} ${ZOB_USES_${folder}})
  file(STRINGS ${SOURCE_DIR}/src/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" target "${line}")
    if(target MATCHES "\\.\\.")
      string(APPEND faults "  src/${source}: #include \"${target}\" climbs out of its folder\n")
    elseif(target MATCHES "^(.+)/[^/]+$")
      set(to ${CMAKE_MATCH_1})
      list(FIND allowed ${to} ok)
      if(ok LESS 0)
        string(APPEND faults "  src/${source}: #include \"${target}\" (layer ${folder} may use: ${allowed})\n")
      endif()
    else()
      string(APPEND faults "  src/${source}: #include \"${target}\" names no folder\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "The include graph breaks the layers:\n${faults}")
endif()
list(LENGTH sources count)
message(STATUS "Layers ${ZOB_LAYERS}: ${count} files, no upward or undeclared include")
