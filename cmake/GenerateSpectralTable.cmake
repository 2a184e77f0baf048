# Turns a spectral CSV (header HEADER, then one row every STEP nanometres from
# FIRST to LAST) into a C++ source holding the rows as a constant table of
# TYPE in NAMESPACE, declared by INCLUDE. A row of one value becomes a plain
# element, a row of several a braced one, in the file's column order. The
# values are copied as the digit strings of the file, so the compiler rounds
# each to the nearest double.
#
#   cmake -DCSV=<file> -DOUTPUT=<file.cpp> -DTABLE=<symbol> -DTYPE=<C++ type>
#         -DNAMESPACE=<namespace> -DINCLUDE=<header> -DHEADER=<first line>
#         -DFIRST=<nm> -DLAST=<nm> -DSTEP=<nm> -P GenerateSpectralTable.cmake

foreach(Parameter IN ITEMS CSV OUTPUT TABLE TYPE NAMESPACE INCLUDE HEADER FIRST LAST STEP)
  if(NOT DEFINED ${Parameter})
    message(FATAL_ERROR "GenerateSpectralTable.cmake needs -D${Parameter}=...")
  endif()
endforeach()

file(STRINGS "${CSV}" Lines)
list(POP_FRONT Lines Header)
if(NOT Header STREQUAL HEADER)
  message(FATAL_ERROR "${CSV}: header '${HEADER}' expected, found '${Header}'")
endif()
string(REPLACE "," ";" Columns "${HEADER}")
list(LENGTH Columns ColumnCount)

set(Body "")
set(Rows 0)
set(Expected ${FIRST})
foreach(Line IN LISTS Lines)
  string(REPLACE "," ";" Fields "${Line}")
  list(LENGTH Fields Count)
  if(NOT Count EQUAL ColumnCount)
    message(FATAL_ERROR "${CSV}: malformed row '${Line}'")
  endif()
  list(POP_FRONT Fields Wavelength)
  if(NOT Wavelength EQUAL Expected)
    message(FATAL_ERROR "${CSV}: row for ${Expected} nm expected, found '${Line}'")
  endif()
  foreach(Value IN LISTS Fields)
    if(NOT Value MATCHES "^-?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?$")
      message(FATAL_ERROR "${CSV}: '${Value}' at ${Wavelength} nm is not a plain decimal")
    endif()
  endforeach()
  string(JOIN ", " Values ${Fields})
  if(ColumnCount EQUAL 2)
    string(APPEND Body "    ${Values}, // ${Wavelength}\n")
  else()
    string(APPEND Body "    {${Values}}, // ${Wavelength}\n")
  endif()
  math(EXPR Rows "${Rows} + 1")
  math(EXPR Expected "${Expected} + ${STEP}")
endforeach()
math(EXPR End "${LAST} + ${STEP}")
if(NOT Expected EQUAL End)
  message(FATAL_ERROR "${CSV}: the table ends before ${LAST} nm or goes beyond it")
endif()

get_filename_component(Source "${CSV}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${Source} (data/) at build time; edit the CSV, not this file.
#include \"${INCLUDE}\"

namespace ${NAMESPACE} {

// ${HEADER}: ${FIRST} to ${LAST} nm every ${STEP} nm
extern const ${TYPE} ${TABLE}[${Rows}];
const ${TYPE} ${TABLE}[${Rows}] = {
${Body}};

} // namespace ${NAMESPACE}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
