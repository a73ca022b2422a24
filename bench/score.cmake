# Printed score: layout of a long two-voice song, and counting and drawing its
# pages on a recording canvas.
qk_add_benchmark(score_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/score_bench.cpp LIBS lucimbercore)
