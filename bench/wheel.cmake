# Wheel steps in the running program's piano roll over long songs, measured
# from the outside (XTest input, XDamage repaints), ours and a peer's alike.
if(TARGET quintalark AND TARGET Tamblinor)
  find_package(X11 REQUIRED)
  if(X11_XTest_FOUND AND X11_Xdamage_FOUND)
    qk_add_benchmark(wheel_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/wheel_bench.cpp
      LIBS X11::X11 X11::Xtst X11::Xdamage qkviewframecore)
    if(TARGET wheel_bench)
      add_dependencies(wheel_bench quintalark Tamblinor)
      target_compile_definitions(wheel_bench PRIVATE QK_PROGRAM="$<TARGET_FILE:quintalark>")
    endif()
  endif()
endif()
