# qm_crash_module_data(<target> [OPTIONS_INI <file>]): after every link, append the crash
# component's module data block (options and the procedure/line table) to the program; the options
# come from the INI file when one is named (an edit of it relinks the program), else the defaults.
function(qm_crash_module_data target)
  cmake_parse_arguments(A "" "OPTIONS_INI" "" ${ARGN})
  set(ini_args)
  if(A_OPTIONS_INI)
    set(ini_args --options-ini ${A_OPTIONS_INI})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${A_OPTIONS_INI})
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND qm_crash_symbols $<TARGET_FILE:${target}> ${ini_args}
    COMMENT "Appending crash module data to ${target}"
    VERBATIM)
endfunction()

# qm_crash_program(<target> [OPTIONS_INI <file>]): a program that carries the crash component:
# its exports and interposed entry points in the dynamic symbol table (only those: an explicit
# list), and the module data block.
function(qm_crash_program target)
  set(list ${PROJECT_SOURCE_DIR}/crash/exports.list)
  target_link_options(${target} PRIVATE "-Wl,--dynamic-list=${list}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list})
  qm_crash_module_data(${target} ${ARGN})
endfunction()
