# Music data model benchmarks.
qk_add_benchmark(measure_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/measure_bench.cpp LIBS qkmodel)
