# What the cross builds (VELDRAN.COM, the web page) have in common: a check
# at configure time that their tools work, custom commands that run the
# cross compiler, and a size limit on what they produce.
#
# The compiler runs from custom commands, not as CMake targets: the flags a
# build passes are the whole of what it gets, so nothing meant for the host
# (the sanitizers, PIE, CMAKE_CXX_FLAGS) reaches the image.
#
# The check is a list of steps that share one variable, named by the caller:
# empty while every step has passed, else the first thing found missing.
# cross_build_find_tools comes first and starts it afresh; a step after a
# failed one does nothing, so the message names the first cause.  A test of
# the caller's own may set the variable too.
#
#   cross_build_find_tools(problem VELDRAN_WASM_CXX VELDRAN_WASM_LD)
#   cross_build_probe(problem "missing a clang that compiles for wasm32" COMMAND ...)
#   cross_build_skip_or_fail(problem NAME "Web page" OPTION VELDRAN_WEB ...)
#   if(problem)
#     return()
#   endif()

# cross_build_find_tools(<problem> <tool-variable>...): each variable holds
# a path found by find_program; the ones that hold none are named, by their
# variable, since that is what the user sets to point at another tool.
function(cross_build_find_tools problem)
  set(${problem} "" PARENT_SCOPE)
  unset(${problem}_output PARENT_SCOPE)
  set(missing "")
  foreach(tool IN LISTS ARGN)
    if(NOT ${tool})
      list(APPEND missing ${tool})
    endif()
  endforeach()
  set(${problem}_tools ${ARGN} PARENT_SCOPE)
  if(missing)
    list(JOIN missing ", " missing_text)
    set(${problem} "missing ${missing_text}" PARENT_SCOPE)
  endif()
endfunction()

# cross_build_probe(<problem> <what> [OUTPUT_VARIABLE var] COMMAND args...):
# runs the command when nothing is missing yet; when it fails, <what> (a
# phrase saying what is missing or what cannot be done) becomes the problem
# and what the command printed is kept for the failure's message.  With
# OUTPUT_VARIABLE, a command that succeeds leaves its standard output there,
# without the trailing newline.
function(cross_build_probe problem what)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "OUTPUT_VARIABLE" "COMMAND")
  if(${problem})
    return()
  endif()
  execute_process(
    COMMAND ${arg_COMMAND}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_VARIABLE errors ERROR_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    list(JOIN arg_COMMAND " " said)
    string(APPEND said "\nended with ${result}")
    foreach(text IN ITEMS "${output}" "${errors}")
      if(NOT text STREQUAL "")
        string(APPEND said ":\n${text}")
      endif()
    endforeach()
    set(${problem} "${what}" PARENT_SCOPE)
    set(${problem}_output "${said}" PARENT_SCOPE)
  elseif(arg_OUTPUT_VARIABLE)
    set(${arg_OUTPUT_VARIABLE} "${output}" PARENT_SCOPE)
  endif()
endfunction()

# cross_build_skip_or_fail(<problem> NAME name OPTION variable NEEDS text
#                          PACKAGES debian-packages...):
# with a problem, AUTO in the option says in one line that NAME is skipped,
# why, and which packages bring the tools; any other value stops the
# configuration with the same and what else can be done.  The caller
# returns from its directory when <problem> is set.
function(cross_build_skip_or_fail problem)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;OPTION;NEEDS" "PACKAGES")
  if(NOT ${problem})
    return()
  endif()
  list(JOIN arg_PACKAGES " " packages)
  # Where there is no sudo (a Debian machine set up without it) the line
  # says to run apt-get as root, as the scripts do.
  find_program(VELDRAN_SUDO sudo)
  if(VELDRAN_SUDO)
    set(install "sudo apt-get install ${packages} adds it")
  else()
    set(install "apt-get install ${packages}, as root, adds it")
  endif()
  if("${${arg_OPTION}}" STREQUAL "AUTO")
    message(STATUS "${arg_NAME} skipped: ${${problem}}; ${install}")
    return()
  endif()
  set(tools ${${problem}_tools})
  list(TRANSFORM tools PREPEND -D)
  list(POP_BACK tools last_tool)
  list(JOIN tools ", " tools_text)
  if(tools_text)
    string(APPEND tools_text " or ")
  endif()
  string(APPEND tools_text ${last_tool})
  set(details "")
  if(DEFINED ${problem}_output)
    set(details "\n${${problem}_output}\n")
  endif()
  message(FATAL_ERROR
    "${arg_NAME} needs ${arg_NEEDS}: ${${problem}}.${details}\n"
    "Install them (apt-get install ${packages}), point ${tools_text} at tools that can, "
    "or configure with -D${arg_OPTION}=OFF to build veldran without it.")
endfunction()

# cross_build_compile(<outputs> COMPILER program FLAGS flags... MODE -S|-c
#                     SUFFIX .s|.o INTO directory FOR phrase SOURCES files...):
# one custom command per source, the compiler given FLAGS and MODE, its
# header dependencies followed through a depfile.  Each output is
# INTO/path.SUFFIX, path being the source's place under the build directory
# when it is generated there, else under the source tree, so two sources of
# one name never meet.  <outputs> gets the outputs, in the sources' order.
function(cross_build_compile outputs)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMPILER;MODE;SUFFIX;INTO;FOR" "FLAGS;SOURCES")
  set(compiled)
  foreach(source IN LISTS arg_SOURCES)
    file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR} ${source})
    if(relative MATCHES "^\\.\\./")
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    endif()
    set(output ${arg_INTO}/${relative}${arg_SUFFIX})
    get_filename_component(output_dir ${output} DIRECTORY)
    file(MAKE_DIRECTORY ${output_dir})
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${arg_COMPILER} ${arg_FLAGS} -MD -MF ${output}.d ${arg_MODE} ${source} -o ${output}
      DEPENDS ${source}
      DEPFILE ${output}.d
      COMMENT "Compiling ${relative} for ${arg_FOR}"
      VERBATIM)
    list(APPEND compiled ${output})
  endforeach()
  set(${outputs} ${compiled} PARENT_SCOPE)
endfunction()

# cross_build_size_check(<command> NAME name LIMIT bytes FILES files...
#                        [STAMP file]): in <command>, a COMMAND for
# add_custom_command that fails the build when the files together are above
# LIMIT bytes, and removes them then, so that the next build makes them
# again instead of taking them as up to date.  It prints "NAME: N bytes
# (limit LIMIT)" when they fit, and then writes STAMP if given.  The custom
# command should depend on the script, named in <command>_script.
function(cross_build_size_check command)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;LIMIT;STAMP" "FILES")
  set(stamp)
  if(arg_STAMP)
    set(stamp -DSTAMP=${arg_STAMP})
  endif()
  # The files follow "--", one argument each: a list in a -D value would
  # not survive being passed back through a variable.
  set(${command}
    COMMAND ${CMAKE_COMMAND} -DNAME=${arg_NAME} -DLIMIT=${arg_LIMIT} ${stamp}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_size.cmake -- ${arg_FILES}
    PARENT_SCOPE)
  set(${command}_script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_size.cmake PARENT_SCOPE)
endfunction()
