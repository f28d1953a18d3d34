# The build's check for include circles (cmake/check_include_circles.cmake),
# run on small trees of its own: each case is a few files and what each
# includes, and the modules the check must name as a circle (none: it must
# let the tree through).
#
#   cmake -DSOURCE=repository -DSCRATCH=dir -P include_circles_test.cmake
cmake_minimum_required(VERSION 3.20)
# name | files, each "path>include+include" ("<...>" a system include) |
# the circles as the check names them (a comma between two), or none | an
# include it must name as a step of one | a module it must not name
set(cases
  "header_and_source_are_one_module|a/x.h>a/y.h a/y.h a/y.cpp>a/y.h+a/x.h|a/x -> a/y -> a/x|a/y.cpp includes \"a/x.h\"|"
  "three_folders|a/x.h>b/y.h b/y.h b/y.cpp>c/z.h c/z.h>a/x.h|a/x -> b/y -> c/z -> a/x|c/z.h includes \"a/x.h\"|"
  "include_from_the_own_folder|a/x.cpp>y.h a/y.h>a/x.h a/x.h|a/x -> a/y -> a/x|a/x.cpp includes \"y.h\"|"
  "a_module_leading_into_a_circle_is_not_on_it|e/top.cpp>a/x.h a/x.h>a/y.h a/y.h>a/x.h|a/x -> a/y -> a/x||e/top"
  "two_circles_are_both_named|a/x.h>a/y.h a/y.h>a/x.h b/p.h>b/q.h b/q.cpp>b/p.h b/q.h|a/x -> a/y -> a/x,b/p -> b/q -> b/p||"
  "diamond|a/top.cpp>a/l.h+a/r.h a/l.h>a/base.h a/r.h>a/base.h a/base.h|none||"
  "own_header|a/x.cpp>a/x.h a/x.h|none||"
  "system_and_missing_headers_are_not_modules|a/x.h><a/y.h>+gone/z.h a/y.h>a/x.h|none||")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 spec)
  list(GET fields 2 circle)
  list(GET fields 3 step)
  list(GET fields 4 absent)
  set(tree ${SCRATCH}/include_circles/${name})
  file(REMOVE_RECURSE ${tree})
  set(files "")
  string(REPLACE " " ";" entries "${spec}")
  foreach(entry IN LISTS entries)
    string(REPLACE ">" ";" parts "${entry}")
    list(POP_FRONT parts path)
    set(text "// ${path}\n")
    if(parts)
      string(REPLACE "+" ";" includes "${parts}")
      foreach(include IN LISTS includes)
        if(include MATCHES "^<")
          string(APPEND text "#include ${include}>\n")
        else()
          string(APPEND text "#include \"${include}\"\n")
        endif()
      endforeach()
    endif()
    file(WRITE ${tree}/${path} "${text}")
    list(APPEND files ${tree}/${path})
  endforeach()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${tree} "-DFILES=${files}" -DSTAMP=${tree}/stamp
            -P ${SOURCE}/cmake/check_include_circles.cmake
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # CMake wraps long messages; the names are compared on one line.
  string(REGEX REPLACE "[ \n]+" " " flat "${out}")
  if(circle STREQUAL "none")
    if(NOT status EQUAL 0)
      string(APPEND failures "\n  ${name}: a tree without a circle was refused:\n${out}")
    endif()
  elseif(status EQUAL 0)
    string(APPEND failures "\n  ${name}: the circle ${circle} was let through")
  else()
    # A circle may be named from any of its modules.
    string(REPLACE "," ";" expected "${circle}")
    foreach(one IN LISTS expected)
      string(REPLACE " -> " ";" ring "${one}")
      list(POP_BACK ring)
      list(LENGTH ring size)
      set(named FALSE)
      foreach(turn RANGE 1 ${size})
        list(JOIN ring " -> " names)
        list(GET ring 0 first)
        if(flat MATCHES " ${names} -> ${first} ")
          set(named TRUE)
        endif()
        list(POP_FRONT ring head)
        list(APPEND ring ${head})
      endforeach()
      if(NOT named)
        string(APPEND failures "\n  ${name}: refused without naming ${one}:\n${out}")
      endif()
    endforeach()
    string(FIND "${out}" "${step}" at)
    if(at EQUAL -1)
      string(APPEND failures "\n  ${name}: refused without naming the step ${step}:\n${out}")
    endif()
    if(absent AND flat MATCHES "${absent}")
      string(APPEND failures "\n  ${name}: ${absent}, which is on no circle, was named:\n${out}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH}/include_circles)
if(failures)
  message(FATAL_ERROR "the include circles check is wrong:${failures}")
endif()
