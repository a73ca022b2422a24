# The sequencer and the MIDI file writer: a five-minute song rendered with its
# accompaniment from the built-in styles to a Standard MIDI File, and a song of
# 99 busy tracks stepped through.
if(TARGET vantorelcore)
  qk_add_benchmark(sequencer_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/sequencer_bench.cpp LIBS vantorelcore)
  if(TARGET sequencer_bench AND TARGET styleres)
    add_dependencies(sequencer_bench styleres)
  endif()
endif()
