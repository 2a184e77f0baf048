// Markers laid as stamps: the picture equals, bit for bit, laying every
// stamp in turn with the "over" of premultiplied colours, whatever the
// crowding, the clip, the bands of rows and the threads.
#include "diagram/MarkerStamps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// s + d (1 - a) per channel, d's share rounded to nearest (halves up):
// round(d (255 - a) / 255) = (2 d (255 - a) + 255) / 510.
std::uint32_t Over(std::uint32_t s, std::uint32_t d)
{
    const std::uint32_t Rest = 255 - (s >> 24);
    std::uint32_t Out = d & 0xFF000000;
    for (const int Shift : {0, 8, 16}) {
        const std::uint32_t dc = d >> Shift & 0xFF, sc = s >> Shift & 0xFF;
        Out |= (sc + (2 * dc * Rest + 255) / 510) << Shift;
    }
    return Out;
}

// A stamp of random words: clear, opaque or partly covered, premultiplied.
diagram::Stamp RandomStamp(int Side, std::minstd_rand& Random)
{
    std::vector<std::uint32_t> Words(std::size_t(Side) * Side);
    for (std::uint32_t& w : Words) {
        const int Kind = int(Random() % 3);
        const std::uint32_t a = Kind == 0 ? 0 : Kind == 1 ? 255 : 1 + std::uint32_t(Random() % 254);
        w = a << 24;
        for (const int Shift : {0, 8, 16})
            w |= (a == 0 ? 0 : std::uint32_t(Random() % (a + 1))) << Shift;
    }
    return diagram::MakeStamp(Side, std::move(Words));
}

struct CrowdCase {
    const char* Name;
    int Width, Height;  // the target
    ChartLayout::Rect Clip;
    int Places;
    ChartLayout::Rect Spread;  // where the places' top left corners fall
    int WideDisc = 0;          // the side of one more disc, wider than a word of the mask's bits; 0: none
};

void PrintTo(const CrowdCase& Case, std::ostream* Out) { *Out << Case.Name; }

class MarkerStamps : public testing::TestWithParam<CrowdCase> {};

TEST_P(MarkerStamps, EqualLayingEveryStampInTurn)
{
    const CrowdCase& Case = GetParam();
    std::minstd_rand Random(7);
    std::vector<diagram::Stamp> Stamps;
    for (const int Side : {3, 7, 11, 12})
        Stamps.push_back(RandomStamp(Side, Random));
    // Opaque discs too, which hide what lies under them.
    for (const int Side : {9, 15, Case.WideDisc}) {
        if (Side == 0)
            continue;
        std::vector<std::uint32_t> Words(std::size_t(Side) * Side);
        const double c = (Side - 1) / 2.0;
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                const double r = std::hypot(x - c, y - c);
                Words[std::size_t(y) * Side + x] = r < c - 1 ? 0xFF000000 | std::uint32_t(Random() % 0x1000000)
                                                   : r < c   ? 0x80404040
                                                             : 0;
            }
        Stamps.push_back(diagram::MakeStamp(Side, std::move(Words)));
    }
    std::vector<diagram::StampAt> Order(std::size_t(Case.Places));
    for (diagram::StampAt& At : Order) {
        At.Image = std::uint32_t(Random() % Stamps.size());
        At.Left = Case.Spread.Left + int(Random() % std::uint32_t(Case.Spread.Width));
        At.Top = Case.Spread.Top + int(Random() % std::uint32_t(Case.Spread.Height));
    }

    std::vector<std::uint32_t> Target(std::size_t(Case.Width) * Case.Height);
    for (std::uint32_t& p : Target)
        p = std::uint32_t(Random()) * 2654435761u;  // the top byte too: it is kept
    std::vector<std::uint32_t> Expected = Target;
    for (const diagram::StampAt& At : Order) {
        const diagram::Stamp& s = Stamps[At.Image];
        for (int y = 0; y < s.Side; ++y)
            for (int x = 0; x < s.Side; ++x) {
                const int Tx = At.Left + x, Ty = At.Top + y;
                if (Tx < Case.Clip.Left || Tx > Case.Clip.Right() || Ty < Case.Clip.Top || Ty > Case.Clip.Bottom())
                    continue;
                std::uint32_t& d = Expected[std::size_t(Ty) * Case.Width + Tx];
                d = Over(s.Words[std::size_t(y) * s.Side + x], d);
            }
    }

    diagram::LayStamps(Target.data(), Case.Width, Case.Clip, Stamps, Order);
    int Wrong = 0;
    for (int y = 0; y < Case.Height; ++y)
        for (int x = 0; x < Case.Width; ++x) {
            const std::size_t i = std::size_t(y) * Case.Width + x;
            if (Target[i] != Expected[i] && ++Wrong <= 5)
                ADD_FAILURE() << "at (" << x << ", " << y << "): " << std::hex << Target[i] << " not " << Expected[i];
        }
    EXPECT_EQ(Wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Crowds, MarkerStamps,
    testing::Values(CrowdCase{"Sparse", 200, 150, {0, 0, 200, 150}, 40, {-8, -8, 210, 160}},
                    CrowdCase{"Crowded", 120, 120, {0, 0, 120, 120}, 20000, {30, 30, 50, 50}},
                    CrowdCase{"ClippedOnEverySide", 120, 120, {20, 25, 50, 40}, 5000, {-10, -10, 130, 130}},
                    // Taller than a band, with places across the bands' edges.
                    CrowdCase{"ManyBands", 90, 700, {0, 3, 90, 690}, 60000, {-10, -10, 100, 710}},
                    CrowdCase{"AllOutsideTheClip", 100, 100, {0, 0, 10, 10}, 500, {20, 20, 70, 70}},
                    // Rows and rows of tiles wider than 64 pixels, and runs
                    // across several 64-pixel words.
                    CrowdCase{"WideDiscs", 700, 300, {5, 0, 690, 300}, 3000, {-100, -50, 800, 350}, 150}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A stamp's runs are its rows' stretches of words that are not clear, each
// cut into its opaque (s) and partly covered (p) parts.
TEST(MarkerStamps, RunsAreTheStretchesThatAreNotClear)
{
    const diagram::Stamp s = diagram::MakeStamp(4, {0, 0xFF000000, 0x80000000, 0,  //
                                                    0, 0, 0, 0,                        //
                                                    0xFF112233, 0, 0xFF000000, 0xFF000000,
                                                    0x01000000, 0x01000000, 0x01000000, 0x01000000});
    const auto Text = [](const std::vector<diagram::Stamp::Run>& Runs) {
        std::string t;
        for (const diagram::Stamp::Run& r : Runs)
            t += std::to_string(r.Row) + ":" + std::to_string(r.First) + "-" + std::to_string(r.Last) + " ";
        return t;
    };
    EXPECT_EQ(Text(s.Runs), "0:1-2 2:0-0 2:2-3 3:0-3 ");
    std::string Parts;
    for (std::size_t r = 0; r < s.Runs.size(); ++r) {
        Parts += std::to_string(s.Runs[r].Row) + ":";
        for (std::size_t i = s.PartsOf.at(r); i < s.PartsOf.at(r + 1); ++i)
            Parts += std::to_string(s.Parts[i].First) + "-" + std::to_string(s.Parts[i].Last) +
                     (s.Parts[i].Solid ? "s" : "p");
        Parts += " ";
    }
    EXPECT_EQ(Parts, "0:1-1s2-2p 2:0-0s 2:2-3s 3:0-3p ");
}

} // namespace
