# Loaded by project() (CMAKE_USER_MAKE_RULES_OVERRIDE_CXX) before the flags of each build type
# go into the cache, so a value given with -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=... still wins.
#
# RelWithDebInfo, the default build, carries line tables only (-g1): backtraces and sanitizer
# reports still name every function, inlined ones included, with its file and line, and the
# compiler spends markedly less time than on full debug information (-g), which only an
# interactive debugger needs. Debug (the dev preset) keeps -g.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO_INIT "-O2 -g1 -DNDEBUG")
endif()
