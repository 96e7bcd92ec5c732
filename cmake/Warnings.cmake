# The warnings of this project's code, in one place. zob_warnings(TARGET)
# gives them to one target; zob_warnings_on_every_target() to every target
# of the current directory, which the top-level CMakeLists.txt calls after
# the last one is defined, so that none is built without them. With
# ZOB_WERROR a warning fails the build.
function(zob_warnings target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
    return()  # nothing compiled
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 at -O3 reports -Wrestrict inside std::string's own copies (a
    # known false positive of the compiler, not of this code).
    target_compile_options(${target} PRIVATE -Wno-restrict)
    if(ZOB_HARDEN)
      # Fortified glibc marks calls such as fchown and ftruncate
      # warn_unused_result, and GCC warns even when the result is cast to
      # void, this code's way of saying that a result is not wanted.
      target_compile_options(${target} PRIVATE -Wno-unused-result)
    endif()
  endif()
  if(ZOB_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

function(zob_warnings_on_every_target)
  get_property(targets DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    zob_warnings(${t})
  endforeach()
endfunction()
