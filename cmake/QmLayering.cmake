# Fails when a file under DIR includes a header under one of the FORBIDDEN folders (","- or
# ";"-separated, relative to the source root), so that a lower layer never starts to depend on a higher one.
# Both spellings count ("..." and <...>). Between libraries the compiler enforces the rule (each
# library sees only what the others export); these rules hold the folders inside a library apart.
# With WORDS (a regular expression), also fails when a file under DIR names a matching identifier
# (the record types of a file format that belong beside it).
# With NO_CLIMB, DIR may name several folders, and the rule fails on any include whose path has a
# ".." in it: a relative path that climbs out of its folder reaches any header of the source tree,
# past the include roots.
# Usage: cmake -DDIR=<folder>[,<folder>...] [-DFORBIDDEN=<folder;folder>] [-DWORDS=<regex>] [-DNO_CLIMB=ON]
#              -P QmLayering.cmake
cmake_policy(SET CMP0007 NEW)
string(REPLACE "," ";" FORBIDDEN "${FORBIDDEN}")
string(REPLACE "," ";" DIR "${DIR}")
set(files)
foreach(d IN LISTS DIR)
  file(GLOB_RECURSE f "${d}/*.h" "${d}/*.cpp" "${d}/*.inc")
  list(APPEND files ${f})
endforeach()
set(bad "")
foreach(f IN LISTS files)
  file(STRINGS "${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS includes)
    foreach(folder IN LISTS FORBIDDEN)
      if(line MATCHES "[\"<]${folder}/")
        list(APPEND bad "${f}: ${line}")
      endif()
    endforeach()
    if(NO_CLIMB AND line MATCHES "[\"</]\\.\\.[/\">]")
      list(APPEND bad "${f}: ${line}")
    endif()
  endforeach()
  if(WORDS)
    file(STRINGS "${f}" named REGEX "${WORDS}")
    foreach(line IN LISTS named)
      list(APPEND bad "${f}: ${line}")
    endforeach()
  endif()
endforeach()
if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "includes across the layers:\n${text}")
endif()
