# MIDI input recorder: a message from the input to the output port (pass-through
# and storing), and merging a full block of messages into a song.
if(TARGET vantorelcore AND TARGET qkmidiport)
  qk_add_benchmark(recorder_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/recorder_bench.cpp
                   LIBS vantorelcore qkmidiport)
endif()
