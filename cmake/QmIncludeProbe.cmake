# Compiles one-line files, each including one header, with a library's own include directories,
# and checks that each compiles or fails as CASES says: a header another library keeps to itself
# must not be found, and a header it exports must compile (so that the check can't pass because
# nothing compiles at all). A failure must be the header not found, not any other error.
# Usage: cmake -DCASES=<file> -DCXX=<compiler> -DBUILD=<build folder> -DWORK=<folder>
#              -DIMPLICIT=<the compiler's own include folders, ","-separated> -P QmIncludeProbe.cmake
# CASES sets qm_dirs_<target> (the target's include directories) and qm_cases, a list of
# "<target>|<header>|ok" or "<target>|<header>|fails"; a header written <...> is included so.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" IMPLICIT "${IMPLICIT}")
include(${CASES})
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(bad)
set(n 0)
foreach(c IN LISTS qm_cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 target)
  list(GET parts 1 header)
  list(GET parts 2 expected)
  math(EXPR n "${n} + 1")
  set(src ${WORK}/probe${n}.cpp)
  if(header MATCHES "^<")
    set(line "#include ${header}")
  else()
    set(line "#include \"${header}\"")
  endif()
  string(REGEX REPLACE "^<(.*)>$" "\\1" header "${header}")
  file(WRITE ${src} "${line}\n")
  set(flags)
  list(REMOVE_DUPLICATES qm_dirs_${target})
  foreach(d IN LISTS qm_dirs_${target})
    if(d IN_LIST IMPLICIT)
      continue() # the compiler's own, as in the build
    endif()
    # The tree's own roots as the build gives them; the rest as the system's (so that the
    # compiler's own headers keep their order).
    if(d MATCHES "^${BUILD}/")
      list(APPEND flags -I${d})
    else()
      list(APPEND flags -isystem ${d})
    endif()
  endforeach()
  execute_process(COMMAND ${CXX} -std=c++20 -fPIC -fsyntax-only ${flags} ${src}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expected STREQUAL "ok")
    if(NOT rc EQUAL 0)
      list(APPEND bad "${target}: ${line} should compile, but:\n${out}")
    endif()
  elseif(rc EQUAL 0)
    list(APPEND bad "${target}: ${line} compiles, though the header is not the target's to see")
  elseif(NOT out MATCHES "${header}' file not found|${header}: No such file")
    list(APPEND bad "${target}: ${line} fails, but not for want of the header:\n${out}")
  else()
    message(STATUS "${target}: ${line}: not found, as it should be")
  endif()
endforeach()
if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "${n} includes compiled or failed as they should")
