// The numbers behind a diagram as one JSON object: its plane and observer,
// the display (primaries, white, XYZ-to-RGB matrix), the spectral locus at
// every nanometre in the three planes, the Planckian marks and isotherms,
// the illuminants and the named gamuts with their areas and coverage of the
// display's gamut.
#pragma once

#include "diagram/Diagram.h"

#include <string>

namespace diagram {

// The object, ending in a newline. Numbers in the shortest form that reads
// back to the same double.
std::string DiagramData(const Diagram& What);

} // namespace diagram
