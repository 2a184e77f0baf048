// One description of a diagram: every setting the command line, a settings
// file or the window can give, each as the user gave it (names in their
// canonical spelling, numbers as read). A default-made Settings is the
// window's own diagram. The pictures, numbers and files a run makes follow
// from it alone. No Qt.
#pragma once

#include "colour/ChromaticityConverter.h"
#include "colour/ConversionMatrix.h"
#include "colour/Illuminants.h"
#include "colour/Observer.h"
#include "colour/Planes.h"
#include "diagram/DiagramData.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// The temperatures marked on the Planckian locus unless others are given.
inline constexpr std::array<double, 8> DefaultPlanckianMarks = {1500, 2000, 2500, 3000, 4000, 5000, 6500, 10000};

// The caption that drops the figure's caption, in any case.
inline constexpr std::string_view NoCaption = "none";

// Images with more pixels are refused before they are decoded, unless the
// limit is set.
inline constexpr std::uint64_t DefaultMaxPixels = 200'000'000;

// One of the user's inputs, drawn as a layer in the order given.
struct Input {
    diagram::InputSummary::Kind What;
    std::string Path;
    bool operator==(const Input&) const = default;
};

// A chromaticity to report on, and the plane it was given in.
struct InspectPoint {
    PlaneId Plane;
    PlanePoint Point;
    bool operator==(const InspectPoint&) const = default;
};

struct Settings {
    // The seed's redraw: the gamma box's text ("1" when absent) and "Gamut Only".
    std::optional<std::string> Gamma;
    bool GamutOnly = false;

    // What the run writes.
    std::optional<std::string> SavePath;    // the chart as a picture
    std::optional<std::string> PointsPath;  // the grid's points as CSV
    std::optional<std::string> DataPath;    // the numbers behind the diagram as JSON

    // The picture.
    int Size = 0;          // width and height in pixels; 0: the chart's own size
    bool Fine = false;     // every pixel inside the locus in its own colour
    bool Outline = false;  // the locus and the line of purples,
    bool Labels = false;   //   its wavelengths,
    bool Gamut = false;    //   the display's triangle of primaries,
    bool White = false;    //   and its white point
    std::optional<PlaneId> Plane;
    std::optional<ObserverId> Observer;
    bool Light = false;  // a white page; dark is the window's
    std::optional<std::string> Title;
    std::optional<std::string> Caption;  // instead of the figure's own; NoCaption drops it
    std::optional<FillRule> Rule;  // the fill's rule when chosen
    bool NoFill = false;           // no fill at all
    std::optional<EncodingKind> Encoding;

    // The display: a named one (the window's EBU display when absent), with
    // its primaries (rx, ry, gx, gy, bx, by) or white replaced.
    std::optional<std::string> DisplayName;
    std::optional<std::array<double, 6>> Primaries;
    std::optional<Chromaticity> DisplayWhite;

    // Overlays.
    std::vector<std::string> GamutNames;               // named displays' triangles
    std::optional<std::vector<double>> PlanckianMarks;  // the Planckian locus, marked at these
    bool Isotherms = false;
    bool Daylight = false;
    std::vector<IlluminantId> Illuminants;

    // Numbers printed rather than drawn.
    bool Coverage = false;
    std::optional<InspectPoint> Inspect;

    // The user's inputs and how they are read.
    std::vector<Input> Inputs;
    std::optional<std::string> RgbSpace;  // the display of R,G,B columns (sRGB when absent)
    bool RgbEncoded = false;              // R,G,B 0..255 through the sRGB curve
    bool ImageColours = false;            // a photograph in its colours, else its density
    std::optional<std::uint64_t> MaxPixels;

    bool operator==(const Settings&) const = default;

    // Options of the picture beyond the seed's.
    bool ExportOptions() const
    {
        return Size != 0 || Fine || Outline || Labels || Gamut || White || Plane || Light || Title || Caption ||
               PlanckianMarks || Isotherms || Daylight || !Illuminants.empty() || !Inputs.empty();
    }
    // Options that print numbers rather than draw.
    bool NumberOptions() const { return Coverage || Inspect.has_value(); }
    // Anything at all beyond the defaults: a run without the window.
    bool Headless() const { return *this != Settings{}; }

    bool Has(diagram::InputSummary::Kind What) const;
};

// The display the settings describe: the named one or the window's, with
// the primaries and white given. Settings that passed their checks always
// give a display CheckDisplay accepts.
DisplayColorimetry DisplayOf(const Settings& S);

// The fill's rule: the one chosen, else "Gamut Only"'s.
FillRule RuleOf(const Settings& S);

} // namespace settings
