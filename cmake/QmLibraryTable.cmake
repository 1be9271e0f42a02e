# The library table in a script: the caller has included the table the build wrote
# (tests/layering: qm_libs, and per library qm_lib_folders_<lib>, qm_lib_allowed_<lib>,
# qm_lib_exports_<lib>, all relative to the source root).

# The library a path (relative to the source root) belongs to: the one with the longest folder
# holding it, so that a library's folder inside another's (platform/core in platform) is its own.
# Empty for a path of no library (tests, tools, the build's own files).
function(qm_library_of path out)
  set(key "qm_library_of_${path}")
  if(DEFINED ${key})
    set(${out} "${${key}}" PARENT_SCOPE)
    return()
  endif()
  set(best "")
  set(best_length 0)
  foreach(lib IN LISTS qm_libs)
    foreach(f IN LISTS qm_lib_folders_${lib})
      string(LENGTH "${f}/" n)
      string(FIND "${path}" "${f}/" at)
      if(at EQUAL 0 AND n GREATER best_length)
        set(best ${lib})
        set(best_length ${n})
      endif()
    endforeach()
  endforeach()
  set(${key} "${best}" PARENT_SCOPE)
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Why a file of library <lib> may not include <header> (relative to the source root), or empty
# when it may: its own library's, or one of a library it links that the library exports.
function(qm_library_refusal lib header out)
  set(key "qm_refusal_${lib}_${header}")
  if(DEFINED ${key})
    set(${out} "${${key}}" PARENT_SCOPE)
    return()
  endif()
  qm_library_of("${header}" owner)
  set(why "")
  if(NOT owner STREQUAL "" AND NOT owner STREQUAL lib)
    if(NOT owner IN_LIST qm_lib_allowed_${lib})
      set(why "${lib} does not link ${owner}")
    elseif(NOT header IN_LIST qm_lib_exports_${owner})
      set(why "${owner} does not export it")
    endif()
  endif()
  set(${key} "${why}" PARENT_SCOPE)
  set(${out} "${why}" PARENT_SCOPE)
endfunction()
