# tessaro_library(name [EXCLUDE file...]): a static library of every .cpp under src/<name>/
# but the files named (paths under src/<name>/).
function(tessaro_library name)
  cmake_parse_arguments(PARSE_ARGV 1 _arg "" "" "EXCLUDE")
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  foreach(_file IN LISTS _arg_EXCLUDE)
    list(REMOVE_ITEM _sources ${CMAKE_SOURCE_DIR}/src/${name}/${_file})
  endforeach()
  if(NOT _sources)
    set(_sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(tessaro_${name} STATIC ${_sources})
  target_include_directories(tessaro_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
endfunction()
