# The build's check that includes run one way between a folder's layers
# (cmake/check_layers.cmake), run on a small tree of its own: each case is
# one file with one include (or none), which the check must let through or
# refuse.
#
#   cmake -DSOURCE=repository -DSCRATCH=dir -P layers_check_test.cmake
cmake_minimum_required(VERSION 3.20)
set(root app)
set(layers "base:|tty:base:terminal,platform/version.h|files:base:pcjr")
# file | its include | 1 when the check lets it through
set(cases
  "tty/keys.cpp|app/base/clock.h|1"
  "base/clock.cpp|app/base/clock.h|1"
  "main.cpp|app/tty/keys.h|1"
  "files/trace.cpp|pcjr/machine.h|1"
  "tty/keys.cpp|terminal/key_decoder.h|1"
  "tty/keys.cpp|platform/version.h|1"
  "base/clock.cpp|pcjr/machine.h|0"
  "tty/keys.cpp|pcjr/machine.h|0"
  "tty/keys.cpp|platform/platform.h|0"
  "tty/keys.cpp|terminalia/keys.h|0"
  "base/clock.cpp|app/tty/keys.h|0"
  "tty/keys.cpp|app/files/trace.h|0"
  "base/clock.cpp|app/host.h|0"
  "tty/keys.cpp|clock.h|0"
  "extra/thing.cpp|app/base/clock.h|0"
  # A folder no layer declares is refused for what it is, whatever it includes.
  "extra/thing.cpp||0")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 header)
  list(GET fields 2 allowed)
  set(tree ${SCRATCH}/layers_check)
  file(REMOVE_RECURSE ${tree})
  if(header STREQUAL "")
    file(WRITE ${tree}/${root}/${file} "#include <stdio.h>\n")
  else()
    file(WRITE ${tree}/${root}/${file} "#include <stdio.h>\n#include \"${header}\"\n")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DSOURCE=${tree} "-DLAYERS=${layers}"
            -DFILES=${tree}/${root}/${file} -DSTAMP=${tree}/stamp
            -P ${SOURCE}/cmake/check_layers.cmake
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(allowed AND NOT status EQUAL 0)
    string(APPEND failures "\n  ${file} including \"${header}\" was refused:\n${out}")
  elseif(NOT allowed AND status EQUAL 0)
    string(APPEND failures "\n  ${file} including \"${header}\" was let through")
  elseif(NOT allowed AND NOT out MATCHES "${root}/${file}")
    string(APPEND failures "\n  ${file} including \"${header}\" was refused without naming it:\n${out}")
  endif()
endforeach()

# A layer may stand only on layers declared before it, so no two can
# include each other.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DSOURCE=${SCRATCH} "-DLAYERS=tty:base|base:"
          -DFILES= -DSTAMP=${SCRATCH}/layers_check/stamp -P ${SOURCE}/cmake/check_layers.cmake
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(status EQUAL 0)
  string(APPEND failures "\n  a layer standing on one declared after it was let through")
endif()
file(REMOVE_RECURSE ${SCRATCH}/layers_check)
if(failures)
  message(FATAL_ERROR "the layers check is wrong:${failures}")
endif()
