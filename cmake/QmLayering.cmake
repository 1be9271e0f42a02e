# Fails when a file under DIR includes a header under one of the FORBIDDEN folders (","- or
# ";"-separated, relative to the source root), so that a lower layer never starts to depend on a higher one.
# Both spellings count ("..." and <...>). Between libraries the compiler enforces the rule (each
# library sees only what the others export); these rules hold the folders inside a library apart.
# With WORDS (a regular expression), also fails when a file under DIR names a matching identifier
# (the record types of a file format that belong beside it).
# With TYPES_OF (folders, as FORBIDDEN), also fails when a file under DIR names a type that a
# header under them defines (a class, struct, union or enum at namespace level): what
# is declared there is that layer's own, and a member, a forward declaration or a local of it
# below would tie the lower layer to it however the header was reached.
# With NO_CLIMB, DIR may name several folders, and the rule fails on any include whose path has a
# ".." in it: a relative path that climbs out of its folder reaches any header of the source tree,
# past the include roots.
# Usage: cmake -DDIR=<folder>[,<folder>...] [-DFORBIDDEN=<folder;folder>] [-DWORDS=<regex>]
#              [-DTYPES_OF=<folder;folder>] [-DNO_CLIMB=ON]
#              -P QmLayering.cmake
cmake_policy(SET CMP0007 NEW)
string(REPLACE "," ";" FORBIDDEN "${FORBIDDEN}")
string(REPLACE "," ";" DIR "${DIR}")
string(REPLACE "," ";" TYPES_OF "${TYPES_OF}")
# The types the TYPES_OF headers define: a declaration at namespace level starts its line; one
# that ends there (a forward or opaque declaration) defines nothing.
set(types)
foreach(d IN LISTS TYPES_OF)
  file(GLOB_RECURSE headers "${d}/*.h")
  foreach(h IN LISTS headers)
    file(STRINGS "${h}" defs REGEX "^(template[ \t]*<.*>[ \t]*)?(class|struct|union|enum class|enum struct|enum)[ \t]+[A-Za-z_][A-Za-z0-9_]*")
    foreach(line IN LISTS defs)
      if(line MATCHES ";[ \t]*(//.*)?$")
        continue()
      endif()
      string(REGEX REPLACE "^(template[ \t]*<.*>[ \t]*)?(class|struct|union|enum class|enum struct|enum)[ \t]+([A-Za-z_][A-Za-z0-9_]*).*" "\\3" name "${line}")
      list(APPEND types "${name}")
    endforeach()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES types)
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
  if(types)
    file(READ "${f}" content)
    foreach(name IN LISTS types)
      string(FIND "${content}" "${name}" at)
      if(at LESS 0)
        continue()
      endif()
      file(STRINGS "${f}" lines REGEX "(^|[^A-Za-z0-9_])${name}([^A-Za-z0-9_]|$)")
      foreach(line IN LISTS lines)
        if(NOT line MATCHES "^[ \t]*(//|#[ \t]*include)")
          list(APPEND bad "${f}: names ${name}: ${line}")
        endif()
      endforeach()
    endforeach()
  endif()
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
