/*
 * Finds the convex outline in xy of the colours a three- or four-channel device profile can
 * produce. IccOutline starts from a coarse grid and halves its spacing: Sample walks the faces of
 * the device cube, Sampler converts the values in batches to chromaticities, and ConvexHull
 * reduces them to corners. Each round feeds the previous hull back in with only the new grid
 * points, and OutlineDistance tells how far the outline moved, which ends the refinement once it
 * falls below the tolerance.
 */
#include "inputs/IccOutline.h"

#include "inputs/InputError.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

// Hull vertices closer than this to the line through their neighbours are
// dropped: well above the rounding of float XYZ (about 1e-7 in xy), so that
// samples along a straight side of the gamut leave only its ends.
constexpr double CollinearLimit = 1e-6;

// Device values converted at a time.
constexpr std::size_t BatchPixels = 4096;

// Positive when O, A, B turn left, zero when they are in line: (0,0), (1,0), (0,1) gives 1. The
// magnitude is twice the triangle's area.
double Cross(const Chromaticity& O, const Chromaticity& A, const Chromaticity& B)
{
    return (A.x - O.x) * (B.y - O.y) - (A.y - O.y) * (B.x - O.x);
}

double SegmentDistance(const Chromaticity& P, const Chromaticity& A, const Chromaticity& B)
{
    const double dx = B.x - A.x;
    const double dy = B.y - A.y;
    const double Length2 = dx * dx + dy * dy;
    // A segment of zero length, as from a one-vertex outline, takes t = 0 and so measures to A
    // instead of dividing by zero.
    double t = Length2 > 0 ? ((P.x - A.x) * dx + (P.y - A.y) * dy) / Length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(P.x - (A.x + t * dx), P.y - (A.y + t * dy));
}

// Measures to the boundary, so a point inside the outline also has a positive distance. The modulo
// closes the last side.
double DistanceToOutline(const Chromaticity& P, std::span<const Chromaticity> Outline)
{
    double Nearest = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < Outline.size(); ++k)
        Nearest = std::min(Nearest, SegmentDistance(P, Outline[k], Outline[(k + 1) % Outline.size()]));
    return Nearest;
}

// Converts 16-bit device values in batches and keeps the chromaticities of
// those that are not black.
class Sampler {
public:
    // Colour and Points are held by reference and must outlive the sampler. Values still waiting
    // in a partial batch reach Points only through a final Flush.
    Sampler(const DeviceColour& Colour, std::vector<Chromaticity>& Points)
        : FColour(Colour), FChannels(std::size_t(Colour.Channels())), FPoints(Points)
    {
        FValues.reserve(BatchPixels * FChannels);
        FXYZ.resize(3 * BatchPixels);
    }

    void Add(const std::array<std::uint16_t, 4>& Value)
    {
        FValues.insert(FValues.end(), Value.begin(), Value.begin() + std::ptrdiff_t(FChannels));
        if (FValues.size() == BatchPixels * FChannels)
            Flush();
    }

    void Flush()
    {
        const std::size_t n = FValues.size() / FChannels;
        FColour.ToXYZ(reinterpret_cast<const std::uint8_t*>(FValues.data()), int(FChannels), 16, n, FXYZ.data());
        for (std::size_t i = 0; i < n; ++i) {
            const double X = FXYZ[3 * i];
            const double Y = FXYZ[3 * i + 1];
            const double S = X + FXYZ[3 * i + 2] + Y;
            // Near-black sums are skipped because dividing by them would magnify rounding into
            // arbitrary chromaticities; a NaN fails the comparison too.
            if (S > OutlineBlackLimit && std::isfinite(S))
                FPoints.push_back({X / S, Y / S});
        }
        FValues.clear();
    }

private:
    const DeviceColour& FColour;
    const std::size_t FChannels;
    std::vector<Chromaticity>& FPoints;
    std::vector<std::uint16_t> FValues;
    std::vector<float> FXYZ;
};

// Adds the chromaticities of the grid of N on every face (facet) of the
// device cube; with SkipCoarse, without the points of the grid of N / 2.
void Sample(const DeviceColour& Colour, int N, bool SkipCoarse, std::vector<Chromaticity>& Points)
{
    const int Channels = Colour.Channels();
    if (Channels != 3 && Channels != 4)
        return;
    const int Free = Channels - 1;
    std::vector<std::uint16_t> Code(std::size_t(N) + 1);
    for (int i = 0; i <= N; ++i)
        Code[std::size_t(i)] = static_cast<std::uint16_t>(std::lround(65535.0 * i / N));
    // Counts the points of one face, (N + 1) to the power Free: 17 * 17 = 289 for three channels
    // at N = 16.
    long Points1D = 1;
    for (int k = 0; k < Free; ++k)
        Points1D *= N + 1;

    Sampler Samples(Colour, Points);
    std::array<std::uint16_t, 4> Value{};
    for (int Fixed = 0; Fixed < Channels; ++Fixed)
        for (const std::uint16_t End : {std::uint16_t(0), std::uint16_t(65535)}) {
            Value[std::size_t(Fixed)] = End;
            for (long Index = 0; Index < Points1D; ++Index) {
                // Index is read as digits in base N + 1, one for each free channel: at N = 16,
                // Index 20 gives 3, then 1.
                long Rest = Index;
                bool Coarse = SkipCoarse;
                for (int Channel = 0; Channel < Channels; ++Channel) {
                    if (Channel == Fixed)
                        continue;
                    const long i = Rest % (N + 1);
                    Rest /= N + 1;
                    // A point is on the grid of N / 2 only if all its free indices are even, so
                    // one odd index is enough to keep it.
                    Coarse = Coarse && i % 2 == 0;
                    Value[std::size_t(Channel)] = Code[std::size_t(i)];
                }
                if (!Coarse)
                    Samples.Add(Value);
            }
        }
    Samples.Flush();
}

} // namespace

// Four channels have three-dimensional faces, so the cost grows with the cube of N: 8 * 33^3 =
// 287,496 values at 32, against 6 * 257^2 = 396,294 for three channels at 256.
int OutlineGridLimit(int Channels) noexcept
{
    return Channels == 4 ? 32 : 256;
}

std::vector<Chromaticity> SampledOutline(const DeviceColour& Colour, int N)
{
    std::vector<Chromaticity> Points;
    Sample(Colour, std::max(N, 1), false, Points);
    return ConvexHull(std::move(Points));
}

diagram::OutlineLayer IccOutline(std::string_view File, const DeviceColour& Colour, double Tolerance)
{
    if (Colour.Channels() == 1)
        throw InputError::In(File, "the ICC profile is for grey data: its colours share one chromaticity, which "
                                   "outlines no gamut");
    const int Limit = OutlineGridLimit(Colour.Channels());
    std::vector<Chromaticity> Hull = SampledOutline(Colour, 8);
    for (int N = 16; N <= Limit; N *= 2) {
        // The old hull stands in for the coarse points that Sample now skips; without it their
        // corners would be lost.
        std::vector<Chromaticity> Points = Hull;
        Sample(Colour, N, true, Points);
        std::vector<Chromaticity> Finer = ConvexHull(std::move(Points));
        const double Moved = OutlineDistance(Hull, Finer);
        Hull = std::move(Finer);
        if (Moved < Tolerance)
            break;
    }
    if (Hull.size() < 3)
        throw InputError::In(File, "the ICC profile's colours have no area in xy to outline");
    return {Colour.Description(), std::move(Hull)};
}

std::vector<Chromaticity> ConvexHull(std::vector<Chromaticity> Points)
{
    // Non-finite points must go before the sort, since a NaN breaks the strict ordering std::sort
    // requires.
    std::erase_if(Points, [](const Chromaticity& P) { return !std::isfinite(P.x) || !std::isfinite(P.y); });
    std::sort(Points.begin(), Points.end(),
              [](const Chromaticity& a, const Chromaticity& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    Points.erase(std::unique(Points.begin(), Points.end(),
                             [](const Chromaticity& a, const Chromaticity& b) { return a.x == b.x && a.y == b.y; }),
                 Points.end());
    if (Points.size() < 3)
        return Points;

    // Andrew's monotone chain: the lower side left to right, the upper side
    // back, each turning left only.
    std::vector<Chromaticity> Hull(2 * Points.size());
    std::size_t k = 0;
    for (const Chromaticity& P : Points) {
        while (k >= 2 && Cross(Hull[k - 2], Hull[k - 1], P) <= 0)
            --k;
        Hull[k++] = P;
    }
    // Keeps the upper pass from popping the rightmost point or anything on the finished lower
    // side.
    const std::size_t Lower = k + 1;
    for (auto P = Points.rbegin() + 1; P != Points.rend(); ++P) {
        while (k >= Lower && Cross(Hull[k - 2], Hull[k - 1], *P) <= 0)
            --k;
        Hull[k++] = *P;
    }
    Hull.resize(k - 1);  // the last is the first again

    // Then every vertex that turns left by less than CollinearLimit goes
    // (three such vertices leave two: no area).
    for (bool Dropped = true; Dropped && Hull.size() >= 3;) {
        Dropped = false;
        for (std::size_t i = 0; i < Hull.size() && Hull.size() >= 3; ++i) {
            const Chromaticity& A = Hull[(i + Hull.size() - 1) % Hull.size()];
            const Chromaticity& C = Hull[(i + 1) % Hull.size()];
            const double Chord = std::hypot(C.x - A.x, C.y - A.y);
            // Cross over Chord is the vertex's distance from the line through its neighbours: 5e-7
            // off a chord of 0.5 gives 2.5e-7 against a limit of 5e-7, so it is dropped.
            if (!(Cross(A, Hull[i], C) > CollinearLimit * Chord)) {
                Hull.erase(Hull.begin() + std::ptrdiff_t(i));
                Dropped = true;
                // Revisits the index now holding the next vertex; at 0 the unsigned wrap is undone
                // by ++i. The outer loop repeats because a removal also changes the neighbours of
                // vertices already passed.
                --i;
            }
        }
    }
    return Hull;
}

// Takes the larger of both directions, since a new corner may lie far from the old outline while
// each old vertex still lies on the new one. One empty outline gives infinity, which keeps
// IccOutline refining.
double OutlineDistance(std::span<const Chromaticity> A, std::span<const Chromaticity> B)
{
    if (A.empty() && B.empty())
        return 0.0;
    if (A.empty() || B.empty())
        return std::numeric_limits<double>::infinity();
    double Farthest = 0.0;
    for (const Chromaticity& P : A)
        Farthest = std::max(Farthest, DistanceToOutline(P, B));
    for (const Chromaticity& P : B)
        Farthest = std::max(Farthest, DistanceToOutline(P, A));
    return Farthest;
}
