# Shows that the model can't hold what the .xls format keeps of a shape, a picture's BLIP encoding
# or a font's BIFF underline code: the planted model files
# under PLANTED (naming the .xls side table's types) fail the type rule, and a model source that
# reaches for a shape's .xls numbers does not compile, while the same source with the model's own
# member does.
# Usage: cmake -DSOURCE=<source root> -DPLANTED=<folder> -DCXX=<compiler> -DWORK=<folder> -P QmModelPlants.cmake
cmake_policy(SET CMP0007 NEW)
cmake_policy(SET CMP0057 NEW)
set(failures)
execute_process(
  COMMAND ${CMAKE_COMMAND} -DDIR=${PLANTED} -DTYPES_OF=${SOURCE}/spreadsheet/formats/biff
          -P ${CMAKE_CURRENT_LIST_DIR}/QmLayering.cmake
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB plants "${PLANTED}/*")
foreach(p IN LISTS plants)
  get_filename_component(n "${p}" NAME)
  # The message is wrapped at the terminal's width wherever the path's length puts it.
  if(rc EQUAL 0 OR NOT out MATCHES "${n}:[ \t\r\n]+names")
    list(APPEND failures "the type rule passes ${n}")
  endif()
endforeach()

file(MAKE_DIRECTORY "${WORK}")
# Every member of what the .xls format keeps of a shape, read from its definition: a member added
# there is planted here too.
file(READ "${SOURCE}/spreadsheet/formats/biff/XLSKeptTable.h" kept)
string(FIND "${kept}" "\nstruct XLSKeptShape {" at)
string(SUBSTRING "${kept}" ${at} -1 kept)
string(FIND "${kept}" "\n};" end)
string(SUBSTRING "${kept}" 0 ${end} kept)
string(REPLACE ";" "" kept "${kept}")
string(REGEX REPLACE "\n" ";" lines "${kept}")
set(members)
foreach(line IN LISTS lines)
  # Its own members stand four blanks in (a nested type's further in), a declaration a line.
  if(NOT line MATCHES "^    [A-Za-z_][^ ].*[^{]$" OR line MATCHES "^    (//|struct |})")
    continue()
  endif()
  # Template arguments first (their commas are no declarators'), then initialisers.
  while(line MATCHES "<[^<>]*>")
    string(REGEX REPLACE "<[^<>]*>" "" line "${line}")
  endwhile()
  string(REGEX REPLACE "{[^{}]*}" "" line "${line}")
  string(REGEX REPLACE "=[^,]*" "" line "${line}")
  string(REPLACE "," ";" declarators "${line}")
  foreach(d IN LISTS declarators)
    if(d MATCHES "([A-Za-z_][A-Za-z0-9_]*)[ \t]*$")
      list(APPEND members "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()
# The side table's members the model once held, so a parse that finds too little fails.
foreach(m IN ITEMS ObjType ShapeId Segments KeptAnchor FormulaSubRecord NoteRunFonts)
  if(NOT "${m}" IN_LIST members)
    list(APPEND failures "${m} is not among the members read from XLSKeptShape: ${members}")
  endif()
endforeach()
# One source a function each, so that one compile names every member it can't find.
set(head "#include \"spreadsheet/model/XLSDrawing.h\"\n")
set(body "${head}")
foreach(m IN LISTS members)
  string(APPEND body "void Planted${m}(TMsoShapeContainer* s) { auto& t = s->${m}; t = {}; }\n")
endforeach()
string(APPEND body "void PlantedKeptOf(TMsoShapeContainer* s) { (void)qm::xls::KeptOf(*s); }\n")
# What the picture store held of the .xls BLIP encoding (its type number, the metafile header with
# its compression, the digest) and the font's BIFF underline code: none of it compiles.
set(picture_members BlipType Compression Filter MetaSize MetaCompressedSize MetaWidth MetaHeight Bounds Id)
foreach(m IN LISTS picture_members)
  string(APPEND body "void PlantedPicture${m}(TMSOPicture* p) { auto& t = p->${m}; t = {}; }\n")
endforeach()
string(APPEND body "void PlantedUnderlineCode(TXLSStyleFont* f) { f->Underline = 0x21; }\n")
set(limit -fmax-errors=0)
if(CXX MATCHES "clang")
  set(limit -ferror-limit=0)
endif()
# name, source text: the compiler's result and messages.
function(compile name text)
  file(WRITE "${WORK}/${name}.cpp" "${text}")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${limit} -I${SOURCE} "${WORK}/${name}.cpp"
                  RESULT_VARIABLE r OUTPUT_VARIABLE o ERROR_VARIABLE o)
  set(rc ${r} PARENT_SCOPE)
  set(messages "${o}" PARENT_SCOPE)
endfunction()
compile(own "${head}void Planted(TMsoShapeContainer* s) { auto& t = s->ObjId; t = 5; }
void PlantedPicture(TMSOPicture* p) { p->Kind = XLSPictureKind::EMF; p->Frame.WidthEmu = 1; }
void PlantedUnderline(TXLSStyleFont* f) { f->Underline = XLSUnderline::SingleAccounting; }\n")
if(NOT rc EQUAL 0)
  list(APPEND failures "the model's own member does not compile:\n${messages}")
endif()
compile(xls "${body}")
if(rc EQUAL 0)
  list(APPEND failures "the model holds every planted .xls member")
endif()
foreach(m IN LISTS members)
  if(NOT messages MATCHES "no member named [^ A-Za-z]*${m}[^A-Za-z0-9_]")
    list(APPEND failures "s->${m} compiles: the model holds it")
  endif()
endforeach()
if(NOT messages MATCHES "KeptOf")
  list(APPEND failures "qm::xls::KeptOf is seen by the model")
endif()
foreach(m IN LISTS picture_members)
  if(NOT messages MATCHES "no member named [^ A-Za-z]*${m}[^A-Za-z0-9_]")
    list(APPEND failures "p->${m} compiles: the picture store holds it")
  endif()
endforeach()
if(NOT messages MATCHES "to 'XLSUnderline'")
  list(APPEND failures "a font takes a BIFF underline code")
endif()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
