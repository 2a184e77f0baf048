// The desaturate rule: colours the display shows keep their chromaticity;
// others move along the straight xy line toward the white onto the gamut's
// boundary.
#include "colour/ChromaticityConverter.h"

#include "colour/ColorMatchingFunctions.h"
#include "colour/Displays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace {

struct Rgb {
    double r, g, b;
};

// The linear colour of (x, y) at Y = 1 on a display.
Rgb Linear(const mat_double& XYZToRGB, Chromaticity c)
{
    mat_double XYZ;
    XYZ.SetSize(3, 1);
    XYZ(0, 0) = c.x / c.y;
    XYZ(1, 0) = 1.0;
    XYZ(2, 0) = (1.0 - c.x - c.y) / c.y;
    const mat_double RGB = XYZToRGB * XYZ;
    return {RGB(0, 0), RGB(1, 0), RGB(2, 0)};
}

Chromaticity ChromaticityOf(const mat_double& RGBToXYZ, Rgb c)
{
    mat_double RGB;
    RGB.SetSize(3, 1);
    RGB(0, 0) = c.r;
    RGB(1, 0) = c.g;
    RGB(2, 0) = c.b;
    const mat_double XYZ = RGBToXYZ * RGB;
    const double Sum = XYZ(0, 0) + XYZ(1, 0) + XYZ(2, 0);
    return {XYZ(0, 0) / Sum, XYZ(1, 0) / Sum};
}

Chromaticity Spectral(TWavelength w)
{
    Chromaticity c;
    SpectralChromaticity(2, w, c.x, c.y);
    return c;
}

struct DesaturateCase {
    const char* Display;
    const char* What;
    Chromaticity Colour;
    bool InGamut;
};

const DesaturateCase Cases[] = {
    {"srgb", "white", {0.3127, 0.3290}, true},
    {"srgb", "inside near red", {0.6, 0.33}, true},
    {"srgb", "inside near blue", {0.17, 0.09}, true},
    {"srgb", "480 nm", Spectral(480), false},
    {"srgb", "520 nm", Spectral(520), false},
    {"srgb", "620 nm", Spectral(620), false},
    {"srgb", "380 nm", Spectral(380), false},
    {"srgb", "purple", {0.4, 0.1}, false},
    {"srgb", "imaginary, beyond the locus", {0.05, 0.9}, false},
    {"bt2020", "520 nm", Spectral(520), false},
    {"bt2020", "sRGB green, inside", {0.30, 0.60}, true},
    {"ebu", "450 nm", Spectral(450), false},
    {"ntsc-1953", "500 nm", Spectral(500), false},
};

class DesaturateRule : public testing::TestWithParam<DesaturateCase> {};

TEST_P(DesaturateRule, ShowableColoursStayAndOthersMeetTheBoundaryOnTheLineToWhite)
{
    const DisplayColorimetry Display = *DisplayByName(GetParam().Display);
    const mat_double XYZToRGB = ConversionMatrixFor(Display);
    const mat_double RGBToXYZ = RGBToXYZFor(Display);
    const Chromaticity c = GetParam().Colour, w = Display.White;
    const Rgb Before = Linear(XYZToRGB, c);
    ASSERT_EQ(GetParam().InGamut, std::min({Before.r, Before.g, Before.b}) >= 0.0);

    Rgb After = Before;
    DisplayEncoding::Desaturate(After.r, After.g, After.b);
    EXPECT_EQ(1.0, std::max({After.r, After.g, After.b}));
    EXPECT_GE(std::min({After.r, After.g, After.b}), 0.0);

    const Chromaticity Moved = ChromaticityOf(RGBToXYZ, After);
    if (GetParam().InGamut) {
        // Only scaled: the same components relative to the largest, the same chromaticity.
        const double Largest = std::max({Before.r, Before.g, Before.b});
        EXPECT_NEAR(Before.r / Largest, After.r, 1e-15);
        EXPECT_NEAR(Before.g / Largest, After.g, 1e-15);
        EXPECT_NEAR(Before.b / Largest, After.b, 1e-15);
        EXPECT_NEAR(c.x, Moved.x, 1e-12);
        EXPECT_NEAR(c.y, Moved.y, 1e-12);
        return;
    }
    // On the boundary: one component exactly 0.
    EXPECT_EQ(0.0, std::min({After.r, After.g, After.b}));
    // On the segment from the colour to the white in xy: collinear, and at a
    // parameter t in (0, 1) along it.
    const double dx = w.x - c.x, dy = w.y - c.y;
    const double Length = std::hypot(dx, dy);
    const double Off = (dx * (Moved.y - c.y) - dy * (Moved.x - c.x)) / Length;
    EXPECT_NEAR(0.0, Off, 1e-12) << "distance from the line to white";
    const double t = (dx * (Moved.x - c.x) + dy * (Moved.y - c.y)) / (Length * Length);
    EXPECT_GT(t, 0.0);
    EXPECT_LT(t, 1.0);
    // A little further back toward the colour is outside the gamut again: the
    // move went no further than the boundary.
    const Chromaticity Back{Moved.x - 1e-6 * dx / Length, Moved.y - 1e-6 * dy / Length};
    const Rgb Outside = Linear(XYZToRGB, Back);
    EXPECT_LT(std::min({Outside.r, Outside.g, Outside.b}), 0.0);
}

INSTANTIATE_TEST_SUITE_P(DisplayEncoding, DesaturateRule, testing::ValuesIn(Cases), [](const auto& Info) {
    std::string Name = std::string(Info.param.Display) + "_" + Info.param.What;
    for (char& c : Name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return Name;
});

} // namespace
