# Native song format benchmarks.
qk_add_benchmark(songformat_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/songformat_bench.cpp LIBS qkmodel)
