# Notation module: the melody view painting and scrolling songs of different
# lengths at one window size.
if(TARGET gallidorcore)
  qk_add_benchmark(gallidor_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/gallidor_bench.cpp
    LIBS gallidorcore qkcanvas qkviewframecore)
endif()
