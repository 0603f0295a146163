# tessaro_library(name): a static library of every .cpp under src/<name>/.
function(tessaro_library name)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  if(NOT _sources)
    set(_sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(tessaro_${name} STATIC ${_sources})
  target_include_directories(tessaro_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
endfunction()
