# Standard MIDI File import of a large generated file. The benchmark leaves the
# file it imports in the build's bench folder, where
# bench/ratios.sh times Debian's midicsv on the same file.
qk_add_benchmark(midiimport_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/midiimport_bench.cpp LIBS qkmodel)
if(TARGET midiimport_bench)
  target_compile_definitions(midiimport_bench PRIVATE QK_BENCH_OUTPUT="${CMAKE_BINARY_DIR}/bench")
endif()
