// The numbers behind a diagram as one JSON object: its plane and observer,
// the display (primaries, white, XYZ-to-RGB matrix), the spectral locus at
// every nanometre in the three planes, the Planckian marks and isotherms,
// the illuminants, the named gamuts with their areas and coverage of the
// display's gamut, and the user's inputs ("layers"). The text is valid UTF-8
// whatever bytes a name holds: its strings are written by AppendJsonString
// (base/Quoting.h), a byte that starts no UTF-8 sequence as U+FFFD.
#pragma once

#include "colour/Inspect.h"
#include "diagram/Diagram.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace diagram {

// What the numbers say of one of the user's inputs.
struct InputSummary {
    enum class Kind { Points, Spectrum, Image, Icc };
    Kind What = Kind::Points;
    std::string File;
    // Points and spectra: which of the diagram's point layers holds their
    // points (a spectrum's labelled by its column).
    std::size_t Layer = 0;
    // Images: the pixels read, the black ones left out, and the share of the
    // plotted ones outside the display's gamut and outside each named gamut.
    std::uint64_t Pixels = 0;
    std::uint64_t Excluded = 0;
    double OutsideGamut = 0;
    std::vector<double> OutsideNamed;  // in the order of the diagram's named gamuts
    // ICC profiles: the profile's description and its gamut's outline.
    std::string Description;
    std::vector<Chromaticity> Outline;
};

// The object, ending in a newline; the points of Inputs are in What's point
// layers. Numbers in the shortest form that reads back to the same double.
std::string DiagramData(const Diagram& What, std::span<const InputSummary> Inputs = {});

// One chromaticity's numbers as one JSON object on one line (no newline):
// "label" first when Label is given, then x, y, u, v, up, vp, cct, duv,
// dominant_nm, purity, in_locus, in_gamut and rgb.
std::string ReportJson(const ChromaticityReport& Report, const std::string* Label = nullptr);

} // namespace diagram
