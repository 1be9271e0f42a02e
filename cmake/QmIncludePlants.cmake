# Plants files that step around the layering rules by how they spell an include ("../", an absolute
# path, a macro, "./" inside a root), preprocesses each with its library's own include directories
# (each must preprocess: the compiler finds every header), and checks that the dependency check
# (QmIncludeDeps.cmake, the same rule and library tables) names every one and passes a permitted include.
# Usage: cmake -DCASES=<include probe cases> -DRULES=<rule table> -DLIBRARIES=<library table> -DCXX=<compiler> -DSOURCE=<source root>
#              -DBUILD=<build folder> -DWORK=<folder> -DIMPLICIT=<","-separated> -P QmIncludePlants.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" IMPLICIT "${IMPLICIT}")
include(${CASES})
include(${CMAKE_CURRENT_LIST_DIR}/QmProbeFlags.cmake)
file(REMOVE_RECURSE ${WORK})
set(root ${WORK}/root)
file(MAKE_DIRECTORY ${root} ${WORK}/deps)
# The planted files sit in folders of their own beside links to the real ones, so that a relative
# include reaches the real headers as it would from the source tree.
foreach(top IN ITEMS app crash data mainwindow platform print spreadsheet upgrade)
  file(CREATE_LINK ${SOURCE}/${top} ${root}/${top} SYMBOLIC)
endforeach()
file(REMOVE ${root}/data ${root}/print ${root}/crash ${root}/spreadsheet ${root}/platform)
file(MAKE_DIRECTORY ${root}/data ${root}/print ${root}/crash/core ${root}/spreadsheet/formats/ooxml ${root}/spreadsheet/model
     ${root}/platform/core)
file(CREATE_LINK ${SOURCE}/crash/ui ${root}/crash/ui SYMBOLIC)
file(CREATE_LINK ${SOURCE}/spreadsheet/formats/biff ${root}/spreadsheet/formats/biff SYMBOLIC)
file(CREATE_LINK ${SOURCE}/spreadsheet/formula ${root}/spreadsheet/formula SYMBOLIC)

# "<target>|<file under the planted root>|<its text>|<the rule that must name it, or ok>"
set(plants
  "qm_data|data/Climb.cpp|#include \"../mainwindow/AmountChecks.h\"|Links.qm_data"
  "qm_print|print/Climb.cpp|#include \"../mainwindow/AmountChecks.h\"|Links.qm_print"
  "qm_crash|crash/core/Climb.cpp|#include \"../ui/IniHelpers.h\"|Links.qm_crash"
  "qm_platform_core|platform/core/Climb.cpp|#include \"../../crash/ui/IniHelpers.h\"|Links.qm_platform_core"
  "qm_xls|spreadsheet/formats/ooxml/Climb.cpp|#include \"../biff/XLSRecordIds.h\"|XlsxKnowsNoXls"
  "qm_data|data/Absolute.cpp|#include \"${SOURCE}/mainwindow/AmountChecks.h\"|Links.qm_data"
  "qm_data|data/Macro.cpp|#define QM_PLANTED \"../mainwindow/AmountChecks.h\"\n#include QM_PLANTED|Links.qm_data"
  "qm_xls|spreadsheet/formats/ooxml/Dot.cpp|#include \"spreadsheet/formats/./biff/XLSRecordIds.h\"|XlsxKnowsNoXls"
  "qm_xls|spreadsheet/model/Engine.cpp|#include \"spreadsheet/formula/XLSCalculator.h\"|Order.spreadsheet.model"
  "qm_xls|spreadsheet/model/Climb.cpp|#include \"../formula/XLSCalculator.h\"|Order.spreadsheet.model"
  "qm_data|data/Internal.cpp|#include \"../spreadsheet/formats/biff/XLSRecordIds.h\"|Links.qm_data"
  "qm_xls|spreadsheet/formats/ooxml/Upward.cpp|#include \"../../../crash/ui/IniHelpers.h\"|Links.qm_xls"
  "qm_data|data/Permitted.cpp|#include \"spreadsheet/Spreadsheet.h\"|ok")
set(bad)
set(n 0)
foreach(p IN LISTS plants)
  string(REPLACE "|" ";" parts "${p}")
  list(GET parts 0 target)
  list(GET parts 1 file)
  list(GET parts 2 text)
  file(WRITE ${root}/${file} "${text}\n")
  qm_probe_flags(${target} flags)
  math(EXPR n "${n} + 1")
  execute_process(COMMAND ${CXX} -std=c++20 -E -o ${WORK}/plant${n}.i -MD -MF ${WORK}/deps/plant${n}.d ${flags}
                          ${root}/${file}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(APPEND bad "${file} should be found (${target}), but:\n${out}")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DRULES=${RULES} -DLIBRARIES=${LIBRARIES} "-DROOTS=${root},${SOURCE}" -DDEPFILES=${WORK}/deps
                        -P ${CMAKE_CURRENT_LIST_DIR}/QmIncludeDeps.cmake
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0)
  list(APPEND bad "the dependency check passed the planted files:\n${out}")
endif()
# CMake wraps the check's message at the terminal's width wherever the paths' lengths put it.
string(REGEX REPLACE "[ \t\r\n]+" " " flat "${out}")
foreach(p IN LISTS plants)
  string(REPLACE "|" ";" parts "${p}")
  list(GET parts 1 file)
  list(GET parts 3 rule)
  string(FIND "${flat}" "${file} reads" at)
  if(rule STREQUAL "ok")
    if(NOT at EQUAL -1)
      list(APPEND bad "${file} is permitted, but the check names it:\n${out}")
    endif()
  elseif(at EQUAL -1 OR NOT flat MATCHES "${rule}: ${file} reads")
    list(APPEND bad "${file} is not named by ${rule}:\n${out}")
  endif()
endforeach()
if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "every planted spelling was named by its rule")
