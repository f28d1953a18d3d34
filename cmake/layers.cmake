# layered_folders(target ROOT folder LAYERS "name:below,below:outside,outside" ...):
# the subfolders of ROOT are layers, each including only from itself, the
# layers named after its first colon, which must be declared before it, so
# the includes run one way, and, outside ROOT, the folders or files named
# after its second colon (none if it has none): a layer that reaches into
# the core or the program says so where it is declared.  Files directly in ROOT sit on top and may include
# any layer; a subfolder that is not declared fails the check, so a new
# folder says where it stands.  Checked at every build (check_layers.cmake)
# before target compiles.
function(layered_folders target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ROOT" "LAYERS")
  set(root ${PROJECT_SOURCE_DIR}/${arg_ROOT})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${root}/*.h ${root}/*.cpp)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_layers.checked)
  string(REPLACE ";" "|" layers "${arg_LAYERS}")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${arg_ROOT} -DSOURCE=${PROJECT_SOURCE_DIR}
            "-DLAYERS=${layers}" "-DFILES=${files}" -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
    COMMENT "Checking that the includes of ${arg_ROOT} run one way between its folders"
    VERBATIM)
  add_custom_target(${target}_layers DEPENDS ${stamp})
  add_dependencies(${target} ${target}_layers)
endfunction()
