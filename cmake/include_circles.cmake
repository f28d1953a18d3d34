# no_include_circles(FOLDERS folder...): fails the build, naming the files,
# where modules under the folders include each other in a circle (see
# check_include_circles.cmake).  Checked at every build where a file
# changed, beside the layers (layers.cmake), which order the folders of one
# tree; this orders every module of the whole tree.
function(no_include_circles)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "FOLDERS")
  set(globs)
  foreach(folder IN LISTS arg_FOLDERS)
    list(APPEND globs ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  endforeach()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${globs})
  list(FILTER files EXCLUDE REGEX "/node_modules/")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/include_circles.checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} "-DFILES=${files}" -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_include_circles.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/check_include_circles.cmake
    COMMENT "Checking that no modules include each other in a circle"
    VERBATIM)
  add_custom_target(include_circles ALL DEPENDS ${stamp})
endfunction()
