# Run after the site is built: everything the page loads must fit in LIMIT
# bytes together.  When it does not, the files are removed, so the next
# build tries again instead of taking them as up to date.
set(total 0)
foreach(file IN LISTS FILES)
  file(SIZE "${file}" size)
  math(EXPR total "${total} + ${size}")
endforeach()
if(total GREATER LIMIT)
  file(REMOVE ${FILES})
  message(FATAL_ERROR "The web page is ${total} bytes, more than its limit of ${LIMIT}")
endif()
message(STATUS "Web page: ${total} bytes (limit ${LIMIT})")
file(WRITE "${STAMP}" "")
