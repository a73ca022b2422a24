# Loading the style resource file: a generated file of 200 styles, the most a
# style file may hold, read from memory and from disk.
if(TARGET vantorelcore AND TARGET bravmoncore)
  qk_add_benchmark(style_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/style_bench.cpp
                   LIBS vantorelcore bravmoncore)
endif()
