# Opening the running program's lyrics frame on long songs, measured from the
# outside (XTest input, the screen read back).
if(TARGET quintalark AND TARGET Gallidor)
  find_package(X11 REQUIRED)
  if(X11_XTest_FOUND)
    qk_add_benchmark(lyricsframe_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/lyricsframe_bench.cpp
      LIBS X11::X11 X11::Xtst qkviewframecore)
    if(TARGET lyricsframe_bench)
      add_dependencies(lyricsframe_bench quintalark Gallidor)
      target_compile_definitions(lyricsframe_bench PRIVATE QK_PROGRAM="$<TARGET_FILE:quintalark>")
    endif()
  endif()
endif()
