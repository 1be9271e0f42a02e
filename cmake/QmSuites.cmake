# Run by CTest (through TEST_INCLUDE_FILES) before the tests: lists the GoogleTest suites of
# ${qm_exe} and adds one test per suite. Set by the caller: qm_exe, qm_name, qm_labels, qm_source_dir,
# qm_long_suites (suites run case by case, started first).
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
# The seconds each of this program's tests took in an earlier two-core run (tests/test-costs.txt).
file(STRINGS "${qm_source_dir}/tests/test-costs.txt" costs REGEX "^${qm_name}\\.[^ ]+ [0-9.]+$")
foreach(line IN LISTS costs)
  string(REPLACE " " ";" pair "${line}")
  list(GET pair 0 test)
  list(GET pair 1 "qm_cost_${test}")
endforeach()
string(REPLACE ";" "\\;" out "${out}")
string(REPLACE "\n" ";" lines "${out}")
# One test per suite; a long suite gets one test per case, so that its cases (most of them wait
# on helpers, dialogs and servers) run side by side instead of one after another.
function(qm_add_one test filter first)
  add_test("${test}" "${qm_exe}" "--gtest_filter=${filter}")
  set_tests_properties("${test}" PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    ENVIRONMENT_MODIFICATION "QM_SOURCE_DIR=set:${qm_source_dir}")
  if(qm_labels)
    set_tests_properties("${test}" PROPERTIES LABELS "${qm_labels}")
  endif()
  # A fresh build folder has no times of its own: the tests start longest first by the times of
  # the table, so that none of them is left running alone at the end; a long suite's case not in
  # the table yet starts before them all.
  if(DEFINED "qm_cost_${test}")
    set_tests_properties("${test}" PROPERTIES COST "${qm_cost_${test}}")
  elseif(first)
    set_tests_properties("${test}" PROPERTIES COST 1000)
  endif()
endfunction()
set(suite "")
set(split OFF)
foreach(line IN LISTS lines)
  # A suite line starts in column one and ends with "." (typed and parameterised suites add a
  # comment); its cases follow, indented by two blanks.
  if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(split OFF)
    if(suite MATCHES "^DISABLED_" OR suite MATCHES "/DISABLED_")
      set(suite "")
      continue()
    endif()
    list(FIND qm_long_suites "${suite}" long)
    if(long EQUAL -1)
      qm_add_one("${qm_name}.${suite}" "${suite}.*" OFF)
    else()
      set(split ON)
    endif()
  elseif(split AND line MATCHES "^  ([^ #][^ ]*)( *#.*)?$")
    set(case "${CMAKE_MATCH_1}")
    if(NOT case MATCHES "^DISABLED_")
      qm_add_one("${qm_name}.${suite}.${case}" "${suite}.${case}" ON)
    endif()
  endif()
endforeach()
