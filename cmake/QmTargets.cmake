# One library per top folder; sources are globbed so that adding a file needs no CMake edit.
function(qm_library name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS;EXCLUDE" ${ARGN})
  set(srcs)
  foreach(d IN LISTS A_DIRS)
    file(GLOB_RECURSE s CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h)
    list(APPEND srcs ${s})
  endforeach()
  list(FILTER srcs INCLUDE REGEX ".*\\.cpp$")
  # EXCLUDE: subfolders that form a library of their own.
  foreach(x IN LISTS A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/(\\./)?${x}/")
  endforeach()
  if(srcs)
    file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${srcs} ${hdrs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# CTest runs each GoogleTest suite of an executable as one test ("<name>.<Suite>"), in a process of
# its own: suites run in parallel, while the cases of a suite share one start-up of the program (a
# sanitizer build of a Qt program costs a second or more to start). A failing suite's output names
# its failing cases. The suites are listed when CTest runs, not at build time, so a sanitizer build
# that can't start a program at link time still builds. LABELS is optional ("outside").
function(qm_discover_tests target name)
  cmake_parse_arguments(A "" "" "LABELS" ${ARGN})
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${script}" CONTENT
"set(qm_exe \"$<TARGET_FILE:${target}>\")
set(qm_name \"${name}\")
set(qm_labels \"${A_LABELS}\")
set(qm_source_dir \"${PROJECT_SOURCE_DIR}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/QmSuites.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# One GoogleTest executable per test folder. Files under outside/ form a second executable
# labelled "outside" (tests that check our files with outside readers).
function(qm_test_folder name)
  cmake_parse_arguments(A "QT" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB outside CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/outside/*.cpp)
  if(A_QT)
    set(main ${PROJECT_SOURCE_DIR}/tests/common/qt_test_main.cpp)
    set(gt GTest::gtest GTest::gmock)
  else()
    set(main)
    set(gt GTest::gtest_main GTest::gmock)
  endif()
  if(srcs)
    add_executable(${name}_tests ${srcs} ${main})
    target_link_libraries(${name}_tests PRIVATE ${A_DEPS} ${gt} qm_test_common)
    qm_discover_tests(${name}_tests ${name})
  endif()
  if(outside)
    add_executable(${name}_outside_tests ${outside} ${main})
    target_link_libraries(${name}_outside_tests PRIVATE ${A_DEPS} ${gt} qm_test_common)
    qm_discover_tests(${name}_outside_tests ${name}_outside LABELS outside)
  endif()
endfunction()
