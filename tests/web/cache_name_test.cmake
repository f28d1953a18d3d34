# The service worker's cache is named by what it keeps: the same files give
# the same name, and one byte changed in any kept file gives another, so a
# new build is never served from an old build's cache.
#
#   cmake -DSCRIPT=service_worker.cmake -DTEMPLATE=sw.js -DWORK=DIRECTORY -P cache_name_test.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(cache_name result)
  execute_process(COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${TEMPLATE} -DSITE=${WORK}
                          "-DFILES=index.html;veldran.wasm" -P ${SCRIPT}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "service_worker.cmake failed: ${failed}")
  endif()
  file(READ "${WORK}/sw.js" worker)
  string(REGEX MATCH "'veldran-[0-9a-f]+'" name "${worker}")
  if(NOT name)
    message(FATAL_ERROR "sw.js names no cache 'veldran-HASH':\n${worker}")
  endif()
  foreach(kept 'index.html' 'veldran.wasm')
    string(FIND "${worker}" "${kept}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "sw.js does not keep ${kept}:\n${worker}")
    endif()
  endforeach()
  set(${result} "${name}" PARENT_SCOPE)
endfunction()

function(expect_name expected_same first second what)
  if(expected_same AND NOT first STREQUAL second)
    message(FATAL_ERROR "${what}: the cache name changed from ${first} to ${second}")
  elseif(NOT expected_same AND first STREQUAL second)
    message(FATAL_ERROR "${what}: the cache name stayed ${first}")
  endif()
endfunction()

file(WRITE "${WORK}/index.html" "<title>VELDRAN</title>\n")
file(WRITE "${WORK}/veldran.wasm" "a build's code\n")
cache_name(built)
cache_name(again)
expect_name(TRUE "${built}" "${again}" "the same files built again")

file(WRITE "${WORK}/veldran.wasm" "a build's codf\n")
cache_name(code_changed)
expect_name(FALSE "${built}" "${code_changed}" "one byte of veldran.wasm changed")

file(WRITE "${WORK}/veldran.wasm" "a build's code\n")
file(WRITE "${WORK}/index.html" "<title>VELDRAM</title>\n")
cache_name(page_changed)
expect_name(FALSE "${built}" "${page_changed}" "one byte of index.html changed")
expect_name(FALSE "${code_changed}" "${page_changed}" "another byte changed")
message(STATUS "cache names: ${built}, ${code_changed}, ${page_changed}")
