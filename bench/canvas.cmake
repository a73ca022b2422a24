# Drawing layer: a page of music glyphs and text runs drawn to an image.
qk_add_benchmark(canvas_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/canvas_bench.cpp LIBS qkcanvas)
if(TARGET canvas_bench)
  add_dependencies(canvas_bench qkfonts)
endif()
