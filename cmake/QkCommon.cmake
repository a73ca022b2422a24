# Shared build helpers for every subsystem.
include_guard(GLOBAL)

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(QK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QK_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QK_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(QK_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# The test data that several subsystems' tests read (public MIDI files and
# the like), kept in the repository: no test reads anything outside it.
set(QK_TESTDATA ${CMAKE_SOURCE_DIR}/testdata)
# Where tests leave images and other artefacts for people to look at.
set(QK_TEST_OUTPUT ${CMAKE_BINARY_DIR}/test-output)
# The soundfont every test plays through: the one scripts/packages.txt installs,
# so that the tests give the same result on every machine whatever other
# soundfonts it has. The program itself keeps its list of known places.
set(QK_TEST_SOUNDFONT /usr/share/sounds/sf2/FluidR3_GM.sf2 CACHE FILEPATH "soundfont of the test run")
file(MAKE_DIRECTORY ${QK_TEST_OUTPUT})

# qk_shared_library(name SOURCES ...): a library shared by several deliverables
# (model, platform, notation engine, view frame). Default visibility: its classes
# are the interface.
function(qk_shared_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# qk_deliverable_library(name SOURCES ... LIBS ...): a deliverable shared library
# that exports only what its public header marks with its export macro.
# The same objects are available as the static library ${name}_impl, which the
# unit tests link so they can reach the internals.
function(qk_deliverable_library name)
  cmake_parse_arguments(A "" "SUFFIX;OUTDIR" "SOURCES;LIBS" ${ARGN})
  add_library(${name}_impl STATIC ${A_SOURCES})
  set_target_properties(${name}_impl PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name}_impl PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name}_impl PUBLIC ${A_LIBS})
  string(TOUPPER ${name} upper)
  target_compile_definitions(${name}_impl PUBLIC QK_BUILDING_${upper}=1)
  add_library(${name} SHARED ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_link_libraries(${name} PRIVATE -Wl,--whole-archive ${name}_impl -Wl,--no-whole-archive)
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden)
  if(A_SUFFIX)
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "${A_SUFFIX}")
  endif()
  if(A_OUTDIR)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${A_OUTDIR})
  endif()
endfunction()

# qk_add_tests(name SOURCES ... LIBS ... [DISPLAY [SLOW filter]]): one GoogleTest
# program of a subsystem, registered with CTest. DISPLAY marks tests that need an
# X display (each such test starts an Xvfb of its own); they start before the
# rest, and the tests the GoogleTest filter SLOW names (the longest) first of
# all, so that the longest are not the last to start.
function(qk_add_tests name)
  if(NOT QK_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "DISPLAY" "SLOW" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    QK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QK_TESTDATA="${QK_TESTDATA}"
    QK_TEST_OUTPUT="${QK_TEST_OUTPUT}"
    QK_APP_DIR="${QK_APP_DIR}")
  if(A_DISPLAY)
    # Each test runs on an X server of its own (screenshots read what it shows,
    # typed keys go to whichever window has the focus there), so display tests
    # run side by side. The desktop libraries keep caches until exit that
    # LeakSanitizer would report. (A list in one property does not survive the
    # test discovery: the soundfont is set through its own property.)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/owndisplay.sh)
    # A display test runs its X server and often the program beside itself:
    # it counts for two processors.
    set(props LABELS "${name}" PROCESSORS 2
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan-display.supp"
      ENVIRONMENT_MODIFICATION "QK_SOUNDFONT=set:${QK_TEST_SOUNDFONT}")
    if(A_SLOW)
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${A_SLOW}" PROPERTIES ${props} COST 1000)
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${A_SLOW}" PROPERTIES ${props} COST 100)
    else()
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props} COST 100)
    endif()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${name}"
      ENVIRONMENT_MODIFICATION "QK_SOUNDFONT=set:${QK_TEST_SOUNDFONT}")
  endif()
endfunction()

# qk_add_benchmark(name SOURCES ... LIBS ...)
function(qk_add_benchmark name)
  if(NOT QK_BENCH OR QK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_compile_definitions(${name} PRIVATE QK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QK_TESTDATA="${QK_TESTDATA}" QK_APP_DIR="${QK_APP_DIR}")
endfunction()

# qk_add_fuzzer(name SOURCES ... LIBS ... CORPUS dir): a libFuzzer target, built only
# with QK_FUZZ (clang). The test command runs it over its corpus for a short time.
function(qk_add_fuzzer name)
  if(NOT QK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${name}\t${A_CORPUS}\n")
endfunction()

# qk_check_no_wx(target): a core target (no display) must not link wxWidgets,
# directly or through the libraries it links. Checked when the build is
# generated.
function(qk_check_no_wx target)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    if(t MATCHES "wx_|wxWidgets|libwx|^qkui$|^qkcanvaswx$|_wx$")
      message(FATAL_ERROR "${target} is a core target and must not link wxWidgets (through ${t})")
    endif()
    if(TARGET ${t})
      get_target_property(libs ${t} LINK_LIBRARIES)
      get_target_property(ilibs ${t} INTERFACE_LINK_LIBRARIES)
      foreach(l ${libs} ${ilibs})
        if(l MATCHES "wx_|libwx")
          message(FATAL_ERROR "${target} is a core target and must not link wxWidgets (${t} links ${l})")
        endif()
        if(l AND NOT l MATCHES "NOTFOUND$" AND NOT l MATCHES "^-")
          list(APPEND todo ${l})
        endif()
      endforeach()
    endif()
  endwhile()
endfunction()
