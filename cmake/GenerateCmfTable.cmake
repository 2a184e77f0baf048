# Turns a colour-matching CSV (header "wavelength_nm,xbar,ybar,zbar", then one
# row per nanometre from 360 to 830) into a C++ source holding the rows as a
# constant table. The values are copied as the digit strings of the file, so
# the compiler rounds each to the nearest double.
#
#   cmake -DCSV=<file> -DOUTPUT=<file.cpp> -DTABLE=<symbol> -P GenerateCmfTable.cmake

file(STRINGS "${CSV}" Lines)
list(POP_FRONT Lines Header)
if(NOT Header STREQUAL "wavelength_nm,xbar,ybar,zbar")
  message(FATAL_ERROR "${CSV}: unexpected header '${Header}'")
endif()

set(Body "")
set(Expected 360)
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

get_filename_component(Source "${CSV}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from data/${Source} at build time; edit the CSV, not this file.
#include \"colour/ColorMatchingFunctions.h\"

namespace ColorMatchingFunctions {

//  XBar, YBar, ZBar    wavelength in nm
const ColorMatchingTriple ${TABLE}[TableRows] = {
${Body}};

} // namespace ColorMatchingFunctions
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
