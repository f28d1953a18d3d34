# Run after a cross build makes its files: together they must fit in LIMIT
# bytes.  When they do not, they are removed, so the next build tries again
# instead of taking them as up to date.
#
#   cmake -DNAME=what -DLIMIT=bytes [-DSTAMP=file] -P check_size.cmake -- files...
set(files "")
set(listing OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(listing)
    list(APPEND files "${CMAKE_ARGV${i}}")
  elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
    set(listing ON)
  endif()
endforeach()
if(NOT files)
  message(FATAL_ERROR "check_size.cmake: no files to measure for ${NAME}")
endif()

set(total 0)
foreach(file IN LISTS files)
  file(SIZE "${file}" size)
  math(EXPR total "${total} + ${size}")
endforeach()
if(total GREATER LIMIT)
  file(REMOVE ${files})
  message(FATAL_ERROR "${NAME} is ${total} bytes, more than its limit of ${LIMIT}")
endif()
message(STATUS "${NAME}: ${total} bytes (limit ${LIMIT})")
if(STAMP)
  file(WRITE "${STAMP}" "")
endif()
