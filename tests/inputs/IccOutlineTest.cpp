// The gamut outline of a profile: the primaries' triangle of matrix/TRC
// profiles, a LUT profile's curved side found by refining the grid, CMYK,
// the profiles --icc refuses, and the hull and distance it is built on.
#include "inputs/IccOutline.h"

#include "colour/Displays.h"
#include "inputs/InputError.h"
#include "common/IccProfiles.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace IccProfiles;

// A LUT profile whose CLUT (linear curves before and after it) holds the
// PCS XYZ of the linear sRGB colour Map gives for each grid point.
std::vector<std::uint8_t> LutProfile(cmsColorSpaceSignature Space, int Inputs, int Grid, const LinearMap& Map)
{
    return IccProfiles::LutProfile(Space, Inputs, false, Grid, Map, "LUT outline test");
}

// sRGB whose red-green side bulges outwards: blue goes negative by
// 0.25 r g (1 - g)^2, most at g = 1/3, between the points of the coarsest
// grids (and little enough to keep Z, which the PCS cannot hold negative,
// above 0).
std::array<double, 3> Bulge(const double* v)
{
    return {v[0], v[1], v[2] - 0.25 * v[0] * v[1] * (1 - v[1]) * (1 - v[1])};
}

Chromaticity LinearSRGBChromaticity(std::array<double, 3> RGB)
{
    const mat_double M = RGBToXYZFor(Displays::SRGB);
    double XYZ[3] = {};
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            XYZ[r] += M(r, c) * RGB[c];
    const double S = XYZ[0] + XYZ[1] + XYZ[2];
    return {XYZ[0] / S, XYZ[1] / S};
}

double NearestVertex(Chromaticity P, const std::vector<Chromaticity>& Polygon)
{
    double Nearest = std::numeric_limits<double>::infinity();
    for (const Chromaticity& V : Polygon)
        Nearest = std::min(Nearest, std::hypot(V.x - P.x, V.y - P.y));
    return Nearest;
}

// Every turn is to the left: convex and counter-clockwise.
void ExpectConvexCounterClockwise(const std::vector<Chromaticity>& Polygon)
{
    ASSERT_GE(Polygon.size(), 3u);
    for (std::size_t i = 0; i < Polygon.size(); ++i) {
        const Chromaticity& A = Polygon[i];
        const Chromaticity& B = Polygon[(i + 1) % Polygon.size()];
        const Chromaticity& C = Polygon[(i + 2) % Polygon.size()];
        EXPECT_GT((B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x), 0.0) << "at vertex " << i + 1;
    }
}

std::vector<Chromaticity> Triangle(const DisplayColorimetry& D)
{
    return {D.Red, D.Green, D.Blue};
}

struct MatrixCase {
    const char* Name;
    DisplayColorimetry Display;
};

class MatrixShaperOutline : public testing::TestWithParam<MatrixCase> {};

// A matrix/TRC profile's outline is exactly its primaries' triangle.
TEST_P(MatrixShaperOutline, IsThePrimariesTriangle)
{
    const std::string Name = GetParam().Name;
    const DeviceColour Colour =
        Name == "untagged" ? DeviceColour::SRGB()
                           : DeviceColour::FromIcc(Name + ".icc", MatrixProfile(GetParam().Display, GetParam().Name));
    const diagram::OutlineLayer Layer = IccOutline(Name + ".icc", Colour);
    EXPECT_EQ(Name == "untagged" ? "sRGB" : Name, Layer.Name);
    ASSERT_EQ(3u, Layer.Outline.size());
    ExpectConvexCounterClockwise(Layer.Outline);
    for (const Chromaticity& Primary : Triangle(GetParam().Display))
        EXPECT_LT(NearestVertex(Primary, Layer.Outline), 1e-4) << "primary (" << Primary.x << ", " << Primary.y << ")";
}

INSTANTIATE_TEST_SUITE_P(Profiles, MatrixShaperOutline,
                         testing::Values(MatrixCase{"untagged", Displays::SRGB},
                                         MatrixCase{"display_p3", Displays::DisplayP3},
                                         MatrixCase{"bt2020", Displays::BT2020},
                                         MatrixCase{"adobe_rgb", Displays::AdobeRGB}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The bulge of a LUT profile's side lies between the points of the first
// grid: refining moves the outline out to it, and stops where a much finer
// grid finds nothing more.
TEST(IccOutline, RefinesALutProfilesCurvedSide)
{
    const DeviceColour Colour = DeviceColour::FromIcc("bulge.icc", LutProfile(cmsSigRgbData, 3, 17, Bulge));
    ASSERT_FALSE(Colour.IsMatrixShaper());
    const diagram::OutlineLayer Layer = IccOutline("bulge.icc", Colour);
    EXPECT_EQ("LUT outline test", Layer.Name);
    ExpectConvexCounterClockwise(Layer.Outline);
    EXPECT_GT(Layer.Outline.size(), 4u);

    EXPECT_GT(OutlineDistance(SampledOutline(Colour, 8), Layer.Outline), 1e-4);
    EXPECT_LT(OutlineDistance(SampledOutline(Colour, 128), Layer.Outline), 1e-3);

    // The corners are sRGB's, and the side bulges out of sRGB's triangle as
    // far as Bulge itself takes the cube's faces (within the CLUT's
    // interpolation of it).
    for (const Chromaticity& Primary : {Displays::SRGB.Red, Displays::SRGB.Green, Displays::SRGB.Blue})
        EXPECT_LT(NearestVertex(Primary, Layer.Outline), 1e-4);
    std::vector<Chromaticity> Exact;
    for (int Fixed = 0; Fixed < 3; ++Fixed)
        for (const double End : {0.0, 1.0})
            for (int i = 0; i <= 200; ++i)
                for (int j = 0; j <= 200; ++j) {
                    double v[3];
                    v[Fixed] = End;
                    v[(Fixed + 1) % 3] = i / 200.0;
                    v[(Fixed + 2) % 3] = j / 200.0;
                    if (v[0] + v[1] + v[2] > 0)
                        Exact.push_back(LinearSRGBChromaticity(Bulge(v)));
                }
    const std::vector<Chromaticity> ExactOutline = ConvexHull(Exact);
    EXPECT_GT(OutlineDistance(ExactOutline, Triangle(Displays::SRGB)), 0.01);
    EXPECT_LT(OutlineDistance(ExactOutline, Layer.Outline), 1e-3);
}

// Ideal inks over an sRGB display: the 8 facets of the CMYK hypercube
// outline sRGB's triangle.
TEST(IccOutline, OutlinesCmykFromTheHypercubesFacets)
{
    const DeviceColour Colour = DeviceColour::FromIcc("cmyk.icc", LutProfile(cmsSigCmykData, 4, 5, [](const double* v) {
        return std::array<double, 3>{(1 - v[0]) * (1 - v[3]), (1 - v[1]) * (1 - v[3]), (1 - v[2]) * (1 - v[3])};
    }));
    ASSERT_EQ(4, Colour.Channels());
    const diagram::OutlineLayer Layer = IccOutline("cmyk.icc", Colour);
    ExpectConvexCounterClockwise(Layer.Outline);
    EXPECT_LT(OutlineDistance(Layer.Outline, Triangle(Displays::SRGB)), 1e-3);
}

// What --icc meets: the file's name, then why.
TEST(IccOutline, RefusedProfilesNameTheFile)
{
    std::vector<std::uint8_t> Truncated = MatrixProfile(Displays::DisplayP3, "P3");
    Truncated.resize(Truncated.size() / 2);
    cmsToneCurve* Curve = cmsBuildParametricToneCurve(nullptr, 4, SRGBCurve);
    const cmsCIExyY D65 = xyY(Displays::SRGB.White);
    const std::vector<std::uint8_t> Grey = Saved(cmsCreateGrayProfile(&D65, Curve));
    cmsFreeToneCurve(Curve);

    struct Case {
        std::vector<std::uint8_t> Bytes;
        const char* Message;
    };
    for (const Case& C : {Case{std::vector<std::uint8_t>(3000, 0x41),
                               "dir/p.icc: the ICC profile is refused by Little CMS: not an ICC profile"},
                          Case{Truncated, "dir/p.icc: the ICC profile is refused: it is truncated"},
                          Case{Grey, "dir/p.icc: the ICC profile is for grey data"}}) {
        try {
            IccOutline("dir/p.icc", DeviceColour::FromIcc("dir/p.icc", C.Bytes));
            ADD_FAILURE() << "outlined";
        } catch (const InputError& Error) {
            EXPECT_EQ(C.Message, std::string(Error.what()).substr(0, std::string(C.Message).size()));
        }
    }
}

TEST(ConvexHull, KeepsTheCornersCounterClockwise)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* Name;
        std::vector<Chromaticity> Points;
        std::vector<Chromaticity> Hull;  // from its first vertex
    };
    const Case Cases[] = {
        {"square with inner, side and repeated points",
         {{1, 1}, {0.5, 0.5}, {0, 0}, {0.5, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 0.5}, {1, 0.25}},
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"clockwise triangle, a point not a number", {{0, 0}, {0, 1}, {NaN, 0.5}, {1, 0}}, {{0, 0}, {1, 0}, {0, 1}}},
        {"a vertex 1e-7 off a side is dropped", {{0, 0}, {1, 0}, {0.5, -1e-7}, {0, 1}}, {{0, 0}, {1, 0}, {0, 1}}},
        {"a vertex 1e-5 off a side stays",
         {{0, 0}, {1, 0}, {0.5, -1e-5}, {0, 1}},
         {{0, 0}, {0.5, -1e-5}, {1, 0}, {0, 1}}},
        {"points on a line have no area", {{0, 0}, {0.5, 0.5}, {1, 1}, {0.25, 0.25}}, {{0, 0}, {1, 1}}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::vector<Chromaticity> Hull = ConvexHull(C.Points);
        ASSERT_EQ(C.Hull.size(), Hull.size());
        for (std::size_t i = 0; i < Hull.size(); ++i) {
            EXPECT_EQ(C.Hull[i].x, Hull[i].x) << "vertex " << i;
            EXPECT_EQ(C.Hull[i].y, Hull[i].y) << "vertex " << i;
        }
    }
}

TEST(OutlineDistance, IsTheFarthestVertexFromTheOtherOutline)
{
    const std::vector<Chromaticity> Unit{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::vector<Chromaticity> Larger{{0, 0}, {1.1, 0}, {1.1, 1.1}, {0, 1.1}};
    EXPECT_NEAR(std::hypot(0.1, 0.1), OutlineDistance(Unit, Larger), 1e-12);
    EXPECT_NEAR(std::hypot(0.1, 0.1), OutlineDistance(Larger, Unit), 1e-12);
    EXPECT_EQ(0.0, OutlineDistance(Unit, Unit));
    const std::vector<Chromaticity> Rotated{{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    EXPECT_EQ(0.0, OutlineDistance(Unit, Rotated));
    EXPECT_EQ(0.0, OutlineDistance({}, {}));
    EXPECT_TRUE(std::isinf(OutlineDistance(Unit, {})));
}

} // namespace
