# Fails when a C++ file of the product, its tests or its benchmarks is not
# as clang-format writes it (.clang-format at the top), naming each one.
#
#   cmake -DSOURCE=repository -DCLANG_FORMAT=program -P check_format.cmake
cmake_minimum_required(VERSION 3.20)
set(folders player sound screen platform pcjr terminal midi takes tests bench)
set(files "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE found "${SOURCE}/${folder}/*.cpp" "${SOURCE}/${folder}/*.h")
  list(APPEND files ${found})
endforeach()
list(FILTER files EXCLUDE REGEX "/node_modules/")
list(SORT files)
set(differing "")
foreach(file IN LISTS files)
  execute_process(COMMAND "${CLANG_FORMAT}" --dry-run -Werror --style=file "${file}"
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    file(RELATIVE_PATH relative "${SOURCE}" "${file}")
    string(APPEND differing "\n  ${relative}")
  endif()
endforeach()
list(LENGTH files count)
if(differing)
  message(FATAL_ERROR "these files are not as clang-format writes them "
                      "(clang-format -i FILE puts them right):${differing}")
endif()
message(STATUS "all ${count} C++ files are as clang-format writes them")
