# The style player stepped through a long chord progression over the built-in
# styles, as the sequencer steps it: one song tick at a time.
if(TARGET vantorelcore)
  qk_add_benchmark(styleplayer_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/styleplayer_bench.cpp LIBS vantorelcore)
  if(TARGET styleplayer_bench AND TARGET styleres)
    add_dependencies(styleplayer_bench styleres)
  endif()
endif()
