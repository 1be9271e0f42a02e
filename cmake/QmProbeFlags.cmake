# The compiler flags that give a probe file a target's include directories as the build gives them:
# the tree's own roots (below BUILD) as -I, the rest as the system's (so that the compiler's own
# headers keep their order); the compiler's own folders (IMPLICIT) are left to it.
# The caller has included the cases that set qm_dirs_<target>, and set BUILD and IMPLICIT.
function(qm_probe_flags target out)
  set(flags)
  set(dirs ${qm_dirs_${target}})
  list(REMOVE_DUPLICATES dirs)
  foreach(d IN LISTS dirs)
    if(d IN_LIST IMPLICIT)
      continue()
    endif()
    if(d MATCHES "^${BUILD}/")
      list(APPEND flags -I${d})
    else()
      list(APPEND flags -isystem ${d})
    endif()
  endforeach()
  set(${out} ${flags} PARENT_SCOPE)
endfunction()
