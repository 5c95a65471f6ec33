# Compiles through ccache when it is installed, unless a compiler launcher was chosen already
# (-DCMAKE_CXX_COMPILER_LAUNCHER=...) or TARN_CCACHE is OFF.
option(TARN_CCACHE "Compile through ccache when it is installed" ON)
if(TARN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(TARN_CCACHE_PROGRAM ccache)
  if(TARN_CCACHE_PROGRAM)
    # ccache caches compiles that use a precompiled header only with this sloppiness (the
    # macros the header defines are in the .gch, which ccache hashes whole).
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
                                    CCACHE_SLOPPINESS=pch_defines,time_macros ${TARN_CCACHE_PROGRAM})
    message(STATUS "tarn: compiling through ${TARN_CCACHE_PROGRAM}")
  endif()
endif()
