# Time from starting the program on a song to the main window's first paint.
if(TARGET quintalark)
  find_package(X11 REQUIRED)
  qk_add_benchmark(program_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_bench.cpp LIBS X11::X11 qkmidiport)
  if(TARGET program_bench)
    add_dependencies(program_bench quintalark)
    target_compile_definitions(program_bench PRIVATE QK_PROGRAM="$<TARGET_FILE:quintalark>")
  endif()
endif()
