# Sources, tests and fuzz targets of a subsystem folder, picked up by name:
#   <dir>/*.cpp                  the subsystem's sources
#   <dir>/tests/*_test.cpp       one GoogleTest program, <prefix>_tests
#   <dir>/fuzz/<name>_fuzz.cpp   a libFuzzer target with its corpus in <dir>/fuzz/<name>_corpus/
include_guard(GLOBAL)

function(qk_glob_sources out)
  file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(${out} ${s} PARENT_SCOPE)
endfunction()

function(qk_glob_tests prefix)
  cmake_parse_arguments(A "DISPLAY" "" "LIBS" ${ARGN})
  file(GLOB t CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(t)
    if(A_DISPLAY)
      qk_add_tests(${prefix}_tests SOURCES ${t} LIBS ${A_LIBS} DISPLAY)
    else()
      qk_add_tests(${prefix}_tests SOURCES ${t} LIBS ${A_LIBS})
    endif()
  endif()
endfunction()

function(qk_glob_fuzzers)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB f CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(src ${f})
    get_filename_component(n ${src} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" base ${n})
    qk_add_fuzzer(${n} SOURCES ${src} LIBS ${A_LIBS} CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${base}_corpus)
  endforeach()
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt.
function(qk_add_subfolders)
  file(GLOB kids LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(k ${kids})
    if(IS_DIRECTORY ${k} AND EXISTS ${k}/CMakeLists.txt)
      add_subdirectory(${k})
    endif()
  endforeach()
endfunction()
