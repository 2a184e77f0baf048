# Turns a colour-matching CSV (header "wavelength_nm,xbar,ybar,zbar", then one
# row per nanometre from FIRST, 360 unless given, to 830) into a C++ source
# holding the rows as a constant table of 831 - FIRST rows. The values are
# copied as the digit strings of the file, so the compiler rounds each to the
# nearest double.
#
#   cmake -DCSV=<file> -DOUTPUT=<file.cpp> -DTABLE=<symbol> [-DFIRST=<nm>] -P GenerateCmfTable.cmake

file(STRINGS "${CSV}" Lines)
list(POP_FRONT Lines Header)
if(NOT Header STREQUAL "wavelength_nm,xbar,ybar,zbar")
  message(FATAL_ERROR "${CSV}: unexpected header '${Header}'")
endif()

if(NOT DEFINED FIRST)
  set(FIRST 360)
endif()
if(NOT FIRST MATCHES "^[0-9]+$" OR FIRST GREATER 830)
  message(FATAL_ERROR "FIRST must be a whole wavelength up to 830 nm, not '${FIRST}'")
endif()

set(Body "")
set(Expected ${FIRST})
foreach(Line IN LISTS Lines)
  string(REPLACE "," ";" Fields "${Line}")
  list(LENGTH Fields Count)
  if(NOT Count EQUAL 4)
    message(FATAL_ERROR "${CSV}: malformed row '${Line}'")
  endif()
  list(GET Fields 0 Wavelength)
  list(GET Fields 1 XBar)
  list(GET Fields 2 YBar)
  list(GET Fields 3 ZBar)
  if(NOT Wavelength EQUAL Expected)
    message(FATAL_ERROR "${CSV}: row for ${Expected} nm expected, found '${Line}'")
  endif()
  foreach(Value IN ITEMS ${XBar} ${YBar} ${ZBar})
    if(NOT Value MATCHES "^[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?$")
      message(FATAL_ERROR "${CSV}: '${Value}' at ${Wavelength} nm is not a plain decimal")
    endif()
  endforeach()
  string(APPEND Body "    {${XBar}, ${YBar}, ${ZBar}}, // ${Wavelength}\n")
  math(EXPR Expected "${Expected} + 1")
endforeach()
if(NOT Expected EQUAL 831)
  message(FATAL_ERROR "${CSV}: the table ends at ${Expected} nm instead of 830 nm")
endif()

math(EXPR Rows "831 - ${FIRST}")
get_filename_component(Source "${CSV}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from data/${Source} at build time; edit the CSV, not this file.
#include \"colour/ColorMatchingFunctions.h\"

namespace ColorMatchingFunctions {

//  XBar, YBar, ZBar    wavelength in nm, ${FIRST} to 830
extern const ColorMatchingTriple ${TABLE}[${Rows}];
const ColorMatchingTriple ${TABLE}[${Rows}] = {
${Body}};

} // namespace ColorMatchingFunctions
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
