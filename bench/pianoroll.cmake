# Piano roll: the note pane repainted and scrolled over a long song of 16 tracks.
if(TARGET qkpianorollcore)
  qk_add_benchmark(pianoroll_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/pianoroll_bench.cpp LIBS qkpianorollcore)
endif()
