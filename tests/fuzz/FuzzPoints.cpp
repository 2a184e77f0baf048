// The points reader (inputs/PointsFile.h) on any bytes.
//
// Input: a flag byte, then the file. Flag bit 0: an RGB space is given; bit 1:
// its values are encoded 0..255; bits 2-4: which display of DisplayNames
// (modulo their count). Every input either reads, with points that keep the
// reader's promises, or raises one InputError of one line naming the file;
// read in pieces on the cores (where its bytes allow), it gives the same
// points or the same error. Anything else aborts.

#include "FuzzChecks.h"
#include "colour/Displays.h"
#include "inputs/Csv.h"
#include "inputs/InputError.h"
#include "inputs/PointsFile.h"

#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace {

using FuzzChecks::Require;

constexpr std::string_view Name = "fuzz.csv";

bool OneLineNamingTheFile(std::string_view Message)
{
    return FuzzChecks::OneLineNaming(Message, Name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size == 0)
        return 0;
    const std::uint8_t Flags = Data[0];
    std::optional<PointsRgb> Rgb;
    if (Flags & 1) {
        const auto Names = DisplayNames();
        const std::optional<DisplayColorimetry> Display = DisplayByName(Names[(Flags >> 2) % Names.size()]);
        Require(Display.has_value(), "every listed display has colorimetry");
        Rgb = PointsRgb{*Display, (Flags & 2) != 0};
    }
    const std::span<const std::uint8_t> Bytes(Data + 1, Size - 1);

    // The file read in one, and in pieces of at least a byte.
    diagram::PointLayer Layer, Pieces;
    std::string Error, PiecesError;
    try {
        Layer = ReadPointsFile(Name, Bytes, Rgb, SIZE_MAX);
    } catch (const InputError& e) {
        Error = e.what();
    }
    try {
        Pieces = ReadPointsFile(Name, Bytes, Rgb, 1);
    } catch (const InputError& e) {
        PiecesError = e.what();
    }
    Require(Error == PiecesError, "read in pieces, the same error");
    if (!Error.empty()) {
        Require(OneLineNamingTheFile(Error), "an error is one line that names the file");
        return 0;
    }
    Require(Pieces.Groups == Layer.Groups && Pieces.Points.size() == Layer.Points.size(),
            "read in pieces, the same groups and as many points");
    for (std::size_t i = 0; i < Layer.Points.size(); ++i) {
        const diagram::MarkedPoint &a = Layer.Points[i], &b = Pieces.Points[i];
        Require(a.At.x == b.At.x && a.At.y == b.At.y && a.Label == b.Label && a.Group == b.Group,
                "read in pieces, the same points");
    }
    Require(Layer.Name == Name, "the layer is named by the file");
    Require(!Layer.Points.empty(), "a file read has points");
    int NextGroup = 0;
    for (const diagram::MarkedPoint& p : Layer.Points) {
        Require(std::isfinite(p.At.x) && std::isfinite(p.At.y), "a point's chromaticity is finite");
        Require(p.At.x >= 0 && p.At.y > 0 && p.At.x + p.At.y <= 1 + 1e-9, "a point is a chromaticity");
        Require(IsUtf8(p.Label), "a label is UTF-8");
        if (Layer.Groups.empty()) {
            Require(p.Group == 0, "without groups every point is in group 0");
        } else {
            Require(p.Group >= 0 && p.Group <= NextGroup, "groups are numbered in order of first appearance");
            if (p.Group == NextGroup)
                ++NextGroup;
        }
    }
    Require(Layer.Groups.empty() || std::size_t(NextGroup) == Layer.Groups.size(), "every group has a point");
    for (std::size_t i = 0; i < Layer.Groups.size(); ++i) {
        Require(IsUtf8(Layer.Groups[i]), "a group name is UTF-8");
        for (std::size_t k = 0; k < i; ++k)
            Require(Layer.Groups[k] != Layer.Groups[i], "group names are distinct");
    }
    return 0;
}
