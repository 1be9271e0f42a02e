# Run by CTest (through TEST_INCLUDE_FILES) before the tests: lists the GoogleTest suites of
# ${qm_exe} and adds one test per suite. Set by the caller: qm_exe, qm_name, qm_labels, qm_source_dir,
# qm_long_suites (suites that start first).
if(NOT EXISTS "${qm_exe}")
  add_test("${qm_name}_NOT_BUILT" "${qm_exe}")
  return()
endif()
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND "${qm_exe}" --gtest_list_tests OUTPUT_VARIABLE out ERROR_VARIABLE err
  RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  # A program that can't even list its cases is one failing test that shows why.
  add_test("${qm_name}_LIST_FAILED" "${qm_exe}" --gtest_list_tests)
  set_tests_properties("${qm_name}_LIST_FAILED" PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  return()
endif()
string(REPLACE ";" "\\;" out "${out}")
string(REPLACE "\n" ";" lines "${out}")
foreach(line IN LISTS lines)
  # A suite line starts in column one and ends with "." (typed and parameterised suites add a comment).
  if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_" OR suite MATCHES "/DISABLED_")
      continue()
    endif()
    set(test "${qm_name}.${suite}")
    add_test("${test}" "${qm_exe}" "--gtest_filter=${suite}.*")
    set_tests_properties("${test}" PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      ENVIRONMENT_MODIFICATION "QM_SOURCE_DIR=set:${qm_source_dir}")
    if(qm_labels)
      set_tests_properties("${test}" PROPERTIES LABELS "${qm_labels}")
    endif()
    # A fresh build folder has no times of an earlier run: the long suites start first, so that
    # none of them is left running alone at the end.
    list(FIND qm_long_suites "${suite}" long)
    if(NOT long EQUAL -1)
      set_tests_properties("${test}" PROPERTIES COST 1000)
    endif()
  endif()
endforeach()
