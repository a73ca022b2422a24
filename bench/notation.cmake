# Notation engine: a long melody laid out and drawn in both notations.
qk_add_benchmark(notation_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/notation_bench.cpp LIBS qknotation)
