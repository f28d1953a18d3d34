# os_free_library(name ALLOWED regex SOURCES files...): a static library that
# must not depend on the operating system.  Its headers and sources are
# checked at every build (see check_includes.cmake), and it links nothing.
function(os_free_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ALLOWED" "SOURCES")
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(files ${arg_SOURCES} ${headers})
  list(TRANSFORM files PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}_includes.checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=${name} "-DALLOWED=${arg_ALLOWED}" "-DFILES=${files}"
            -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking that ${name} includes no operating-system header"
    VERBATIM)
  add_custom_target(${name}_includes DEPENDS ${stamp})
  add_library(${name} STATIC ${arg_SOURCES})
  add_dependencies(${name} ${name}_includes)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
