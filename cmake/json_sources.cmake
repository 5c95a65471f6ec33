# tarn_split_json_sources(<json-var> <other-var> <source>...): splits the sources into the ones
# that include <nlohmann/json.hpp>, themselves or through the project's own headers, and the
# rest, so that each part can get a precompiled header of its own.
#
# The project's headers are followed through their "..." includes, looked up in src/, the
# project root and the including file's folder. The split is made when CMake configures (it
# reruns when a source file is added or removed); a file that starts or stops using nlohmann
# later still builds correctly, only without the precompiled header that suits it, until the
# next configure.
function(tarn_split_json_sources json_var other_var)
  set(json)
  set(other)
  foreach(source IN LISTS ARGN)
    _tarn_includes_json(uses ${source})
    if(uses)
      list(APPEND json ${source})
    else()
      list(APPEND other ${source})
    endif()
  endforeach()
  set(${json_var} ${json} PARENT_SCOPE)
  set(${other_var} ${other} PARENT_SCOPE)
endfunction()

# Sets <out> to TRUE when <file> includes nlohmann/json.hpp; answers are kept for the rest of the
# configure run, so every header is read once.
function(_tarn_includes_json out file)
  get_property(known GLOBAL PROPERTY "_tarn_json:${file}" SET)
  if(known)
    get_property(result GLOBAL PROPERTY "_tarn_json:${file}")
    set(${out} ${result} PARENT_SCOPE)
    return()
  endif()
  # A provisional answer, so that an include cycle ends.
  set_property(GLOBAL PROPERTY "_tarn_json:${file}" FALSE)
  set(result FALSE)
  get_filename_component(dir ${file} DIRECTORY)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "<nlohmann/json\\.hpp>")
      set(result TRUE)
      break()
    endif()
    if(NOT line MATCHES "\"([^\"]+)\"")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    foreach(base ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR} ${dir})
      if(EXISTS ${base}/${name})
        _tarn_includes_json(result ${base}/${name})
        break()
      endif()
    endforeach()
    if(result)
      break()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY "_tarn_json:${file}" ${result})
  set(${out} ${result} PARENT_SCOPE)
endfunction()
