// The outline of the diagram: the chromaticities of spectral light of the
// 2-degree observer at every nanometre from 360 nm to 830 nm, closed by the
// line of purples from the last back to the first.
#pragma once

#include "colour/ConversionMatrix.h"

#include <vector>

namespace diagram {

const std::vector<Chromaticity>& SpectralLocus();

} // namespace diagram
