# The sequencer and the MIDI file writer: a five-minute song rendered with its
# accompaniment from the built-in styles to a Standard MIDI File, and a song of
# 99 busy tracks stepped through. It also writes a song document as a MIDI
# file for the start-up comparison with a peer.
if(TARGET vantorelcore)
  qk_add_benchmark(sequencer_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/sequencer_bench.cpp
    LIBS vantorelcore qkviewframecore)
  if(TARGET sequencer_bench AND TARGET styleres)
    add_dependencies(sequencer_bench styleres qk_samples)
  endif()
endif()
