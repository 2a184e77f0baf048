// The reentrant conversion gives the bytes of its formula worked with pow,
// raises the errors ChromaticityToRGB documents and converts on several threads at once.
#include "colour/ChromaticityConverter.h"
#include "colour/ColorMatchingFunctions.h"
#include "colour/ConversionMatrix.h"
#include "base/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Colour = std::array<int, 3>;

// The conversion as ChromaticityToRGB.h states it, worked directly: the linear
// colour of (x, y) at luminance 1 (X = x t, Y = 1, Z = (1 - x - y) t with
// t = 1 / y, each row summed in column order as the matrix kit sums), scaled
// so that its largest component is 1, with GamutOnly black if any component
// is negative (or NaN), otherwise negatives set to 0, each raised to the
// exponent with pow and rounded halves upward. No table, no search.
Colour Formula(const mat_double& M, double x, double y, double Exponent, bool GamutOnly)
{
    const double t = 1.0 / y;
    const double XYZ[3] = {x * t, 1.0, (1.0 - x - y) * t};
    double Linear[3];
    for (unsigned r = 0; r < 3; ++r) {
        Linear[r] = 0.0;
        for (unsigned c = 0; c < 3; ++c)
            Linear[r] += M(r, c) * XYZ[c];
    }
    const double Largest = std::max({Linear[0], Linear[1], Linear[2]});
    Colour Result{};
    for (int i = 0; i < 3; ++i) {
        double c = Linear[i] / Largest;
        if (!(c >= 0.0)) {
            if (GamutOnly)
                return {0, 0, 0};
            c = 0.0;
        }
        Result[std::size_t(i)] = static_cast<int>(std::pow(c, Exponent) * 255.0 + 0.5);
    }
    return Result;
}

Colour Reentrant(const ChromaticityConverter& Converter, double x, double y)
{
    Colour c{-1, -1, -1};
    Converter.Convert(x, y, c[0], c[1], c[2]);
    return c;
}

// Inside the closed 2-degree locus at 1 nm (even-odd).
bool InsideLocus(double x, double y)
{
    static const std::vector<std::pair<double, double>> Polygon = [] {
        std::vector<std::pair<double, double>> P;
        for (TWavelength w = 360; w <= 830; ++w) {
            double px, py;
            SpectralChromaticity(2, w, px, py);
            P.emplace_back(px, py);
        }
        return P;
    }();
    bool Inside = false;
    for (std::size_t i = 0, j = Polygon.size() - 1; i < Polygon.size(); j = i++) {
        const auto [xi, yi] = Polygon[i];
        const auto [xj, yj] = Polygon[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            Inside = !Inside;
    }
    return Inside;
}

// The grid of the redraw inside the locus, then random chromaticities in and
// around it (some far outside, where components go strongly negative).
std::vector<std::pair<double, double>> Chromaticities()
{
    std::vector<std::pair<double, double>> Points;
    for (int i = 1; i < 170; ++i)
        for (int j = 0; j < 150; ++j)
            if (InsideLocus(j * 0.005, i * 0.005))
                Points.emplace_back(j * 0.005, i * 0.005);
    std::mt19937_64 Random(20240611);
    std::uniform_real_distribution<double> Near(0.0, 0.9), Far(-3.0, 4.0);
    for (int n = 0; n < 60000; ++n) {
        const double x = n % 4 == 3 ? Far(Random) : Near(Random);
        const double y = n % 4 == 3 ? Far(Random) : Near(Random);
        if (y != 0.0)
            Points.emplace_back(x, y);
    }
    return Points;
}

class Converter : public testing::Test {
protected:
    static void SetUpTestSuite() { BuildConversionMatrix(); }
};

TEST_F(Converter, GivesTheBytesOfTheFormulaForEveryGammaAndFlag)
{
    const auto Points = Chromaticities();
    ASSERT_GT(Points.size(), 12000u);
    for (const double Exponent : {1.0, 1 / 2.2, 0.5, 1 / 1.8, 2.0, 0.0}) {
        for (const bool GamutOnly : {false, true}) {
            const ChromaticityConverter Object(XYZToRGB, Exponent, GamutOnly);
            for (const auto& [x, y] : Points) {
                const Colour Expected = Formula(XYZToRGB, x, y, Exponent, GamutOnly);
                ASSERT_EQ(Reentrant(Object, x, y), Expected)
                    << "(" << x << ", " << y << ") exponent " << Exponent << (GamutOnly ? " gamut only" : "");
                // The row form the fill uses: 0 for black, else opaque RGB.
                const std::uint32_t Rgb = std::uint32_t(Expected[0]) << 16 | std::uint32_t(Expected[1]) << 8 |
                                          std::uint32_t(Expected[2]);
                ASSERT_EQ(Object.Argb(x, y, 1.0 / y), Rgb == 0 ? 0u : 0xFF000000u | Rgb) << x << ", " << y;
            }
        }
    }
}

TEST_F(Converter, RaisesTheWindowsErrors)
{
    EXPECT_THROW(ChromaticityConverter(XYZToRGB, -1.0, false), EInvalidOp);
    EXPECT_THROW(ChromaticityConverter(XYZToRGB, std::nan(""), true), EInvalidOp);
    const ChromaticityConverter c(XYZToRGB, 1.0, false);
    int r, g, b;
    EXPECT_THROW(c.Convert(0.3, 0.0, r, g, b), EZeroDivide);
    EXPECT_THROW(c.Convert(0.3, 1e-310, r, g, b), EOverflow);
    EXPECT_THROW(ChromaticityConverter(mat_double(), 1.0, false), math::matrix_error) << "an unbuilt matrix";
}

TEST_F(Converter, ThreadsConvertingAtOnceGetTheSameBytes)
{
    const auto Points = Chromaticities();
    const ChromaticityConverter Shared(XYZToRGB, 1 / 2.2, false);
    std::vector<Colour> Alone;
    for (const auto& [x, y] : Points)
        Alone.push_back(Reentrant(Shared, x, y));

    std::vector<std::vector<Colour>> Results(4);
    std::vector<std::thread> Threads;
    for (std::size_t t = 0; t < Results.size(); ++t)
        Threads.emplace_back([&, t] {
            // Two of them with their own converter for another gamma between.
            const ChromaticityConverter Other(XYZToRGB, 1.0, true);
            for (const auto& [x, y] : Points) {
                Results[t].push_back(Reentrant(Shared, x, y));
                if (t % 2)
                    (void)Reentrant(Other, x, y);
            }
        });
    for (std::thread& t : Threads)
        t.join();
    for (const auto& Result : Results)
        EXPECT_EQ(Result, Alone);
}

} // namespace
