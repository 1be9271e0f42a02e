# Fails naming every function under the DIRS (","-separated, relative to ROOT) that spans more than
# MAX lines, from the line of its name to its closing brace, as universal ctags finds them. KNOWN
# (","-separated "file:function") are tolerated while they stay long; one that got short fails too,
# so that the list doesn't keep excusing a name after its function was split.
# Without ctags the test is skipped, and under CI (the CI variable set) it fails.
# Usage: cmake -DROOT=<source root> -DDIRS=<dir,dir> -DMAX=<lines> [-DKNOWN=<file:function,...>]
#        -P QmFunctionLength.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" DIRS "${DIRS}")
string(REPLACE "," ";" KNOWN "${KNOWN}")
find_program(ctags NAMES ctags-universal universal-ctags ctags)
if(NOT ctags)
  if(NOT "$ENV{CI}" STREQUAL "")
    message(FATAL_ERROR "ctags is not installed (Debian package universal-ctags)")
  endif()
  message("SKIPPED: ctags is not installed (Debian package universal-ctags)")
  return()
endif()
execute_process(
  COMMAND ${ctags} -R --languages=C++ --kinds-C++=f --fields=+ne -x "--_xformat=%{end} %{line} %{name} %{input}"
          ${DIRS}
  WORKING_DIRECTORY ${ROOT}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE tags
  ERROR_VARIABLE errors)
# Another ctags (without --_xformat) fails here rather than finding nothing.
if(NOT rc EQUAL 0 OR NOT tags)
  message(FATAL_ERROR "${ctags} is not universal ctags or failed (${rc}):\n${errors}")
endif()
string(REPLACE ";" "\\;" tags "${tags}")
string(REPLACE "\n" ";" tags "${tags}")
set(long "")
set(excused "")
foreach(t IN LISTS tags)
  # "end line name file"; an operator's name has spaces, a path has none.
  if(NOT t MATCHES "^([0-9]+) ([0-9]+) (.+) ([^ ]+)$")
    continue()
  endif()
  set(file "${CMAKE_MATCH_4}")
  set(name "${CMAKE_MATCH_3}")
  set(line "${CMAKE_MATCH_2}")
  math(EXPR lines "${CMAKE_MATCH_1} - ${line} + 1")
  if(lines LESS_EQUAL MAX)
    continue()
  endif()
  if("${file}:${name}" IN_LIST KNOWN)
    list(APPEND excused "${file}:${name}")
    continue()
  endif()
  if(name MATCHES "^__anon")
    set(name "a lambda")
  endif()
  list(APPEND long "${file}:${line} ${name}: ${lines} lines")
endforeach()
foreach(k IN LISTS KNOWN)
  if(NOT k IN_LIST excused)
    list(APPEND long "${k}: not over ${MAX} lines: take it off the list of known long functions")
  endif()
endforeach()
if(long)
  list(JOIN long "\n" text)
  message(FATAL_ERROR "functions over ${MAX} lines:\n${text}")
endif()
