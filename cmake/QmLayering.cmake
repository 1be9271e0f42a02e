# Fails when a file under DIR includes a header under one of the FORBIDDEN folders (","- or
# ";"-separated, relative to the source root), so that a lower layer never starts to depend on a higher one.
# With WORDS (a regular expression), also fails when a file under DIR names a matching identifier
# (the record types of a file format that belong beside it).
# Usage: cmake -DDIR=<folder> -DFORBIDDEN=<folder;folder> [-DWORDS=<regex>] -P QmLayering.cmake
cmake_policy(SET CMP0007 NEW)
string(REPLACE "," ";" FORBIDDEN "${FORBIDDEN}")
file(GLOB_RECURSE files "${DIR}/*.h" "${DIR}/*.cpp")
set(bad "")
foreach(f IN LISTS files)
  file(STRINGS "${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    foreach(folder IN LISTS FORBIDDEN)
      if(line MATCHES "\"${folder}/")
        list(APPEND bad "${f}: ${line}")
      endif()
    endforeach()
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
