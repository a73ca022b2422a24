# MIDI port layer: onset error of the real-time scheduler and render speed of
# the built-in synthesizer.
if(TARGET qkmidiport)
  qk_add_benchmark(midiport_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/midiport_bench.cpp LIBS qkmidiport)
endif()
