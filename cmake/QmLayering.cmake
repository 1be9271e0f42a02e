# Fails when a file under DIR includes a header under one of the FORBIDDEN folders (";"-separated,
# relative to the source root), so that a lower layer never starts to depend on a higher one.
# Usage: cmake -DDIR=<folder> -DFORBIDDEN=<folder;folder> -P QmLayering.cmake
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
endforeach()
if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "includes across the layers:\n${text}")
endif()
