# The song document file: opening and saving.
qk_add_benchmark(document_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/document_bench.cpp LIBS qkviewframecore)
if(TARGET document_bench AND TARGET qk_samples)
  add_dependencies(document_bench qk_samples)
endif()
