# Fails the build when a file of an OS-free library includes a header that
# is not on its list: the emulated PCjr and the terminal protocol are reused
# whole by every front end, so nothing in them may reach the operating
# system, SDL or stdio.
#
#   cmake -DLIBRARY=name -DALLOWED="regex" -DFILES="a;b;..." -DSTAMP=file -P check_includes.cmake
#
# ALLOWED matches the part inside <...>; quoted includes must name a file
# of the project's OS-free folders.
set(problems "")
foreach(file IN LISTS FILES)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "<([^>]+)>")
      set(header "${CMAKE_MATCH_1}")
      if(NOT header MATCHES "^(${ALLOWED})$")
        string(APPEND problems "\n  ${file}: <${header}>")
      endif()
    elseif(line MATCHES "\"([^\"]+)\"")
      set(header "${CMAKE_MATCH_1}")
      if(NOT header MATCHES "^(pcjr|terminal|takes|midi)/|^platform/platform\\.h$")
        string(APPEND problems "\n  ${file}: \"${header}\"")
      endif()
    endif()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "${LIBRARY} must stay free of operating-system headers; these are not allowed:${problems}")
endif()
file(WRITE "${STAMP}" "")
