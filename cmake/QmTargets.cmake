# Include roots. Each library compiles against a root of its own in the build tree that holds only
# its own folders (include/private/<lib>/, links to the source folders), and gives its users a root
# that holds only the headers it exports (include/public/<lib>/, a link per header, at the header's
# own path): a header another library does not export is not found, however the include is spelled.
set(QM_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)

# A link at <root>/<path> to the source tree's <path> (a folder or a file).
function(qm_link_into root path)
  get_filename_component(parent ${root}/${path} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
endfunction()

# The two roots of library <name>: DIRS its folders (relative to the current source folder),
# EXCLUDE those of them that form a library of their own, PUBLIC_HEADERS the globs (relative to the
# current source folder) of the headers it exports. A public header may include only public headers.
function(qm_include_roots name)
  cmake_parse_arguments(A "" "" "DIRS;EXCLUDE;PUBLIC_HEADERS" ${ARGN})
  set(private ${QM_INCLUDE_ROOT}/private/${name})
  set(public ${QM_INCLUDE_ROOT}/public/${name})
  file(REMOVE_RECURSE ${private} ${public})
  file(MAKE_DIRECTORY ${private} ${public})
  file(RELATIVE_PATH base ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(own)
  set(folders)
  foreach(d IN LISTS A_DIRS)
    cmake_path(APPEND base ${d} OUTPUT_VARIABLE p)
    cmake_path(NORMAL_PATH p)
    string(REGEX REPLACE "/$" "" p "${p}")
    list(APPEND folders ${p})
    qm_link_into(${private} ${p})
    file(GLOB_RECURSE hs RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${p}/*.h)
    list(APPEND own ${hs})
  endforeach()
  foreach(x IN LISTS A_EXCLUDE)
    list(FILTER own EXCLUDE REGEX "^${base}/${x}/")
  endforeach()
  set(exported)
  foreach(g IN LISTS A_PUBLIC_HEADERS)
    file(GLOB hs RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${g})
    if(NOT hs)
      message(FATAL_ERROR "${name}: no public header matches ${g}")
    endif()
    list(APPEND exported ${hs})
  endforeach()
  set(bad)
  foreach(h IN LISTS exported)
    qm_link_into(${public} ${h})
    file(STRINGS ${PROJECT_SOURCE_DIR}/${h} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(l IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" inc "${l}")
      if(inc IN_LIST own AND NOT inc IN_LIST exported)
        list(APPEND bad "${h} includes ${inc}")
      endif()
    endforeach()
  endforeach()
  if(bad)
    list(JOIN bad "\n  " text)
    message(FATAL_ERROR "${name}: a public header includes a header the library does not export:\n  ${text}")
  endif()
  # The library table the layering tests derive their rules from (tests/layering): its folders (a
  # folder inside another library's belongs to that one) and what it exports; what it may use
  # comes from its links.
  set_property(GLOBAL APPEND PROPERTY QM_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY QM_LIBRARY_FOLDERS_${name} ${folders})
  set_property(GLOBAL PROPERTY QM_LIBRARY_EXPORTS_${name} ${exported})
endfunction()

# A program that may see the internals of library <lib> (a test of its internals).
function(qm_internals target)
  foreach(lib IN LISTS ARGN)
    target_include_directories(${target} PRIVATE ${QM_INCLUDE_ROOT}/private/${lib})
  endforeach()
endfunction()

# With QM_UNITY, a library's files are compiled in batches of up to eight files of one folder: a
# batch reads the headers its files share once. A batch never mixes folders, so the layering check
# (cmake/QmIncludeDeps.cmake) places it by its first file. A file with properties of its own
# (definitions, options) is compiled alone by CMake itself.
function(qm_unity target)
  if(NOT QM_UNITY)
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(files)
  foreach(s IN LISTS srcs)
    if(s MATCHES "\\.cpp$")
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir} NORMALIZE)
      list(APPEND files ${s})
    endif()
  endforeach()
  list(SORT files)
  set(folder_before "")
  set(n 0)
  foreach(s IN LISTS files)
    cmake_path(GET s PARENT_PATH folder)
    if(NOT folder STREQUAL folder_before)
      set(n 0)
      set(folder_before ${folder})
    endif()
    math(EXPR batch "${n} / 8")
    math(EXPR n "${n} + 1")
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${folder})
    string(MAKE_C_IDENTIFIER "${rel}_${batch}" group)
    set_source_files_properties(${s} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ takes each file of a batch for a header: a file's own struct with a member
    # of a type from its anonymous namespace would be warned about (the per-file build still checks
    # real headers).
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# One library per top folder; sources are globbed so that adding a file needs no CMake edit.
# PUBLIC_HEADERS: what its users may include (qm_include_roots). NO_UNITY: never batched (see qm_unity).
function(qm_library name)
  cmake_parse_arguments(A "NO_UNITY" "" "DIRS;DEPS;EXCLUDE;PUBLIC_HEADERS" ${ARGN})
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
  qm_include_roots(${name} DIRS ${A_DIRS} EXCLUDE ${A_EXCLUDE} PUBLIC_HEADERS ${A_PUBLIC_HEADERS})
  if(srcs)
    file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${srcs} ${hdrs})
    target_include_directories(${name} PRIVATE ${QM_INCLUDE_ROOT}/private/${name}
                               PUBLIC ${QM_INCLUDE_ROOT}/public/${name})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
    if(NOT A_NO_UNITY)
      qm_unity(${name})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${QM_INCLUDE_ROOT}/public/${name})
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
set(qm_long_suites \"${QM_LONG_SUITES}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/QmSuites.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# One GoogleTest executable per test folder. Files under outside/ form a second executable
# labelled "outside" (tests that check our files with outside readers). INTERNALS: the libraries
# whose internals the tests may include (qm_internals).
function(qm_test_folder name)
  cmake_parse_arguments(A "QT" "" "DEPS;INTERNALS" ${ARGN})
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
    qm_internals(${name}_tests ${A_INTERNALS})
    qm_discover_tests(${name}_tests ${name})
  endif()
  if(outside)
    add_executable(${name}_outside_tests ${outside} ${main})
    target_link_libraries(${name}_outside_tests PRIVATE ${A_DEPS} ${gt} qm_test_common)
    qm_internals(${name}_outside_tests ${A_INTERNALS})
    qm_discover_tests(${name}_outside_tests ${name}_outside LABELS outside)
  endif()
endfunction()
