# Run after linking VELDRAN.COM: the image must fit in LIMIT bytes.  A file
# that does not fit is removed, so the next build tries again instead of
# taking it as up to date.
file(SIZE "${FILE}" size)
if(size GREATER LIMIT)
  file(REMOVE "${FILE}")
  message(FATAL_ERROR "VELDRAN.COM is ${size} bytes, more than its limit of ${LIMIT}")
endif()
message(STATUS "VELDRAN.COM: ${size} bytes (limit ${LIMIT})")
