// The command line. Without options the program opens its window; with them
// it draws the diagram without a window (cli/Run.h) and writes it. No Qt.
#pragma once

#include "colour/ChromaticityConverter.h"
#include "colour/ConversionMatrix.h"
#include "colour/Illuminants.h"
#include "colour/Observer.h"
#include "colour/Planes.h"
#include "diagram/DiagramData.h"

#include <cstdint>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CommandLine {
    bool Help = false;
    bool Version = false;  // print the name and version, and stop
    std::optional<std::string> Gamma;  // the gamma box's text; "1" when absent
    bool GamutOnly = false;
    std::optional<std::string> SavePath;    // the chart as a picture
    std::optional<std::string> PointsPath;  // the grid's points as CSV
    std::optional<std::string> DataPath;    // the numbers behind the diagram as JSON

    // The picture's export (all need SavePath).
    int Size = 0;          // width and height in pixels; 0: the chart's own size
    bool Fine = false;     // every pixel inside the locus in its own colour
    bool Outline = false;  // overlays: the locus and the line of purples,
    bool Labels = false;   //   its wavelengths,
    bool Gamut = false;    //   the display's triangle of primaries,
    bool White = false;    //   and its white point

    // The display: --display NAME, its primaries or white replaced by
    // --primaries and --white X,Y; the window's EBU display when absent.
    std::optional<DisplayColorimetry> Display;
    std::optional<ObserverId> Observer;   // --observer NAME
    std::optional<PlaneId> Plane;         // --plane NAME: the picture's axes
    bool Light = false;                   // --style light (dark: the window's)
    std::optional<std::string> Title;     // --title TEXT
    std::optional<FillRule> Rule;         // --fill clip, gamut-only, desaturate
    bool NoFill = false;                  // --fill none
    std::optional<EncodingKind> Encoding; // --encoding gamma, srgb
    std::vector<std::string> GamutNames;  // --gamut NAME[,NAME...]
    // --planckian [T,...]: the Planckian locus with marks at these temperatures.
    std::optional<std::vector<double>> PlanckianMarks;
    bool Isotherms = false;                 // through the marks (implies --planckian)
    bool Daylight = false;                  // the CIE daylight locus
    std::vector<IlluminantId> Illuminants;  // --illuminants NAME,...
    bool Coverage = false;                // print the named gamuts' areas and shares
    struct InspectPoint {
        PlaneId Plane;
        PlanePoint Point;
    };
    std::optional<InspectPoint> Inspect;  // --inspect x,y (-uv u,v, -upvp u',v')

    // The user's inputs in the order given (--points-in, --spectrum, --image,
    // --icc), each drawn as a layer and described in --data.
    struct Input {
        diagram::InputSummary::Kind What;
        std::string Path;
    };
    std::vector<Input> Inputs;
    std::optional<DisplayColorimetry> RgbSpace;  // --rgb-space NAME: the space of R,G,B columns
    bool RgbEncoded = false;                     // --rgb-encoded: R,G,B 0..255 through the sRGB curve
    bool ImageColours = false;                   // --image-style colour (else density)
    std::optional<std::uint64_t> MaxPixels;      // --max-pixels N: larger images are refused
    static constexpr std::uint64_t DefaultMaxPixels = 200'000'000;

    // A value the export cannot use (a size out of range, a picture format it
    // does not write, an empty file name, one file named for both outputs):
    // reported on one line with exit status 2 before anything is drawn.
    std::string ValueError;

    bool ExportOptions() const
    {
        return Size != 0 || Fine || Outline || Labels || Gamut || White || Plane || Light || Title || PlanckianMarks ||
               Isotherms || Daylight || !Illuminants.empty() || !Inputs.empty();
    }
    // Options that print numbers rather than draw.
    bool NumberOptions() const { return Coverage || Inspect.has_value(); }
    bool Headless() const
    {
        return Help || Gamma || GamutOnly || Rule || NoFill || Encoding || SavePath || PointsPath || DataPath ||
               ExportOptions() ||
               Display || Observer ||
               !GamutNames.empty() || NumberOptions() || RgbSpace || RgbEncoded || ImageColours || MaxPixels ||
               !ValueError.empty();
    }
};

// The arguments after the program name, as UTF-8 text: each as given, less a
// leading UTF-8 byte-order mark (Qt's reading of an argument drops it, so
// "\xEF\xBB\xBF--help" is --help).
std::vector<std::string> CommandLineArguments(int argc, const char* const* argv);

// Arguments without the program name. Returns nothing and sets Error when
// the arguments are not understood.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& Arguments, std::string& Error);

std::string Usage();

// Text from the command line as it may be echoed on one line: control
// characters (and DEL) written as \xNN, everything else as given.
std::string Printable(std::string_view Text);
