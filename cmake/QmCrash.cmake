# qm_crash_module_data(<target>): after every link, append the crash component's module data
# block (options and the procedure/line table) to the program.
function(qm_crash_module_data target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND qm_crash_symbols $<TARGET_FILE:${target}>
    COMMENT "Appending crash module data to ${target}"
    VERBATIM)
endfunction()
