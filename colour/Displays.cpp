/*
 * Finds built-in displays by name and tests whether the numbers of a display can give a usable
 * conversion matrix. The name list is derived from the catalogue, and a lookup goes from name to
 * position to colorimetry. The display test runs from single coordinates to the triangle and then
 * to the white's place in it, each stage relying on the ones before, and reports only the first
 * fault found.
 */
#include "colour/Displays.h"

#include "base/Names.h"
#include "colour/Planes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

struct NamedDisplay {
    std::string_view Name;
    DisplayColorimetry Colorimetry;
};

constexpr std::array<NamedDisplay, 8> Catalogue{{
    {"ebu", Displays::EBU},
    {"srgb", Displays::SRGB},
    {"display-p3", Displays::DisplayP3},
    {"dci-p3", Displays::DCIP3},
    {"bt2020", Displays::BT2020},
    {"adobe-rgb", Displays::AdobeRGB},
    {"ntsc-1953", Displays::NTSC1953},
    {"smpte-c", Displays::SMPTEC},
}};

// Filled from Catalogue at compile time, so a position in Names is the same row in Catalogue;
// DisplayByName relies on that.
constexpr std::array<std::string_view, Catalogue.size()> Names = [] {
    std::array<std::string_view, Catalogue.size()> n{};
    for (std::size_t i = 0; i < Catalogue.size(); ++i)
        n[i] = Catalogue[i].Name;
    return n;
}();

// Twice the signed area of triangle a, b, c: positive when counter-clockwise.
double Cross(Chromaticity a, Chromaticity b, Chromaticity c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

} // namespace

std::optional<DisplayColorimetry> DisplayByName(std::string_view Name) noexcept
{
    const auto i = NameIndex(Names, Name);
    return i ? std::optional(Catalogue[*i].Colorimetry) : std::nullopt;
}

std::span<const std::string_view> DisplayNames() noexcept
{
    // Names has static storage, so the span stays valid for the whole run.
    return Names;
}

std::optional<std::string> CheckDisplay(const DisplayColorimetry& Display)
{
    const std::array<std::pair<const char*, Chromaticity>, 4> Points{{
        {"the red primary", Display.Red},
        {"the green primary", Display.Green},
        {"the blue primary", Display.Blue},
        {"the white point", Display.White},
    }};
    // All four points are tested for finiteness before any is tested for sign, so a NaN is
    // reported as not finite rather than as y <= 0.
    for (const auto& [Name, c] : Points)
        if (!std::isfinite(c.x) || !std::isfinite(c.y))
            return std::string(Name) + " is not a finite point";
    for (const auto& [Name, c] : Points)
        if (!(c.y > 0.0))
            return std::string(Name) + " has y <= 0";
    if (const char* Fault = ChromaticityFault(Display.White))
        return std::string("the white point is not a chromaticity (") + Fault + ")";

    // For EBU this is 0.0945 + 0.1323 = 0.2268, an area of 0.1134. Clockwise primaries make it
    // negative, hence the fabs below; the area test must come before the shares, which divide by
    // this value.
    const double Twice = Cross(Display.Red, Display.Green, Display.Blue);
    if (!(std::fabs(Twice) / 2.0 >= MinimumGamutArea))
        return std::string("the primaries are collinear or coincide (their triangle has no area)");

    // The white's barycentric coordinates, each primary's share of it: the
    // signed area of the triangle the white makes with the other two
    // primaries over the primaries' own, whichever way round they go. The
    // white is strictly inside when all three are above 0.
    const std::array<std::pair<const char*, double>, 3> Shares{{
        {"red", Cross(Display.Green, Display.Blue, Display.White) / Twice},
        {"green", Cross(Display.Blue, Display.Red, Display.White) / Twice},
        {"blue", Cross(Display.Red, Display.Green, Display.White) / Twice},
    }};
    // The smallest share settles both tests below and names the primary in the message.
    const auto Least = std::min_element(Shares.begin(), Shares.end(),
                                        [](const auto& a, const auto& b) { return a.second < b.second; });
    // A share of 0 puts the white on a side, a negative one outside.
    if (!(Least->second > 0.0))
        return std::string("the white point is not inside the triangle of the primaries");
    if (Least->second < MinimumWhiteShare) {
        char Text[64];
        std::snprintf(Text, sizeof Text, "%.2g, below %g", Least->second, MinimumWhiteShare);
        return std::string("the white point is too near a side of the triangle of the primaries (the ") +
               Least->first + " primary's share of the white is " + Text + ")";
    }
    return std::nullopt;
}

mat_double RGBToXYZFor(const DisplayColorimetry& Display)
{
    // ConversionMatrixFor returns an inverse, so inverting again gives back the RGB-to-XYZ matrix;
    // a singular display throws math::matrix_error there.
    return !ConversionMatrixFor(Display);
}
