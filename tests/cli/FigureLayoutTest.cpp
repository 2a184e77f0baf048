// A figure's layout through the built program, read back from the SVG file
// it writes: a unit of each axis drawn the same length whatever the plane,
// size, title, legend or colour bar; a long title wrapped to three lines
// with a warning, the plot kept; the caption under the plot by default,
// replaced or dropped, and absent from the seed's export.
#include "colour/Planes.h"
#include "common/PngBytes.h"
#include "common/ProgramRun.h"
#include "common/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// The rectangles cairo wrote as paths ("M x0 y0 L x1 y0 L x1 y1 L x0 y1 Z"),
// in order. The renderer paints the panel, then fills the plot's rectangle
// (the wall), then the axis lines and ticks.
struct SvgRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    double Width() const { return Right - Left; }
    double Height() const { return Bottom - Top; }
};

std::vector<SvgRect> RectsOf(const std::string& Svg)
{
    std::vector<SvgRect> Rects;
    for (std::size_t At = Svg.find("<path", Svg.find("<g id=\"surface")); At != std::string::npos;
         At = Svg.find("<path", At + 1)) {
        const std::size_t D = Svg.find(" d=\"", At);
        double x0, y0, x1, y1a, x1b, y1, x0b, y1b;
        if (D != std::string::npos && D < Svg.find("/>", At) &&
            std::sscanf(Svg.c_str() + D + 4, "M %lf %lf L %lf %lf L %lf %lf L %lf %lf Z", &x0, &y0, &x1, &y1a, &x1b,
                        &y1, &x0b, &y1b) == 8 &&
            y1a == y0 && x1b == x1 && x0b == x0 && y1b == y1)
            Rects.push_back({x0, y0, x1, y1});
    }
    return Rects;
}

// The glyphs cairo placed ("<use xlink:href="#glyph..." x=".." y=".."/>"),
// counted by the baseline they stand on.
std::map<double, int> GlyphRows(const std::string& Svg)
{
    std::map<double, int> Rows;
    for (std::size_t At = Svg.find("<use xlink:href=\"#glyph"); At != std::string::npos;
         At = Svg.find("<use xlink:href=\"#glyph", At + 1)) {
        const std::size_t Y = Svg.find(" y=\"", At);
        if (Y != std::string::npos && Y < Svg.find("/>", At))
            ++Rows[std::strtod(Svg.c_str() + Y + 4, nullptr)];
    }
    return Rows;
}

// The glyphs of each row of text above the plot (the title's lines: the
// left labels' baselines are below the plot's top), and below the lowest
// tick (the bottom labels' row and the caption's).
std::vector<int> RowsAbove(const std::string& Svg, double Top)
{
    std::vector<int> Counts;
    for (const auto& [Baseline, Count] : GlyphRows(Svg))
        if (Baseline < Top)
            Counts.push_back(Count);
    return Counts;
}

std::vector<int> RowsBelow(const std::string& Svg, double Bottom)
{
    std::vector<int> Counts;
    for (const auto& [Baseline, Count] : GlyphRows(Svg))
        if (Baseline > Bottom)
            Counts.push_back(Count);
    return Counts;
}

struct Drawn {
    ProgramRun Run;
    std::string Svg;
    SvgRect Plot;
    double MarksBottom = 0;  // the lowest rectangle's bottom: the bottom axis's ticks'
};

// Runs the program with Arguments ("DIR" is the test's folder, which holds
// a small photograph, i.png) and reads back DIR/f.svg.
Drawn DrawSvg(std::vector<std::string> Arguments)
{
    TemporaryFolder Folder;
    EXPECT_TRUE(WriteFile(Folder / "i.png", Png(4, 3, {200, 40, 40, 40, 200, 40, 40, 40, 200, 200, 200, 40, 40, 200, 200,
                                                       200, 40, 200, 90, 90, 90, 255, 255, 255, 10, 10, 10, 120, 60, 30,
                                                       30, 60, 120, 60, 120, 30, 250, 250, 250})));
    for (std::string& Argument : Arguments)
        if (Argument.starts_with("DIR/"))
            Argument = Folder / Argument.substr(4);
    Arguments.insert(Arguments.end(), {"--save", Folder / "f.svg"});
    Drawn Result;
    Result.Run = RunOstrival(Arguments);
    EXPECT_EQ(0, Result.Run.ExitCode) << Result.Run.Err;
    Result.Svg = ReadFile(Folder / "f.svg").value_or("");
    const std::vector<SvgRect> Rects = RectsOf(Result.Svg);
    EXPECT_FALSE(Rects.empty()) << "no plot rectangle in the SVG";
    if (!Rects.empty())
        Result.Plot = Rects.front();
    for (const SvgRect& Mark : Rects)
        Result.MarksBottom = std::max(Result.MarksBottom, Mark.Bottom);
    return Result;
}

struct ScaleCase {
    std::string Name;
    PlaneId Plane;
    std::vector<std::string> Arguments;
};

void PrintTo(const ScaleCase& c, std::ostream* Out) { *Out << c.Name; }

class FigureScales : public testing::TestWithParam<ScaleCase> {};

TEST_P(FigureScales, AUnitOfEachAxisIsTheSameLength)
{
    const ScaleCase& c = GetParam();
    std::vector<std::string> Arguments{"--plane", std::string(PlaneName(c.Plane))};
    Arguments.insert(Arguments.end(), c.Arguments.begin(), c.Arguments.end());
    const Drawn Figure = DrawSvg(Arguments);
    // The view's minimum and maximum lie on the plot's first and last
    // pixels' centres: its sides less one pixel span the view.
    const PlaneView View = DefaultView(c.Plane);
    const double PerH = (Figure.Plot.Width() - 1) / (View.HMax - View.HMin);
    const double PerV = (Figure.Plot.Height() - 1) / (View.VMax - View.VMin);
    ASSERT_GT(PerH, 0);
    EXPECT_NEAR(PerV / PerH, 1.0, 1e-3) << "plot " << Figure.Plot.Width() << " x " << Figure.Plot.Height();
}

const std::vector<std::string> Title{"--title", "Chromaticities of three displays, the Planckian locus and a photograph"};
const std::vector<std::string> Legend{"--gamut", "srgb,bt2020"};
const std::vector<std::string> ColourBar{"--image", "DIR/i.png"};

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> Parts)
{
    std::vector<std::string> All;
    for (const std::vector<std::string>& Part : Parts)
        All.insert(All.end(), Part.begin(), Part.end());
    return All;
}

// Each plane bare, with a title, a legend, a colour bar, all of them, and
// at a size where the labels leave little room, at several sizes.
const std::vector<ScaleCase> Scales = [] {
    std::vector<ScaleCase> Cases;
    const std::pair<const char*, PlaneId> Planes[] = {{"Xy", PlaneId::XY}, {"Uv", PlaneId::UV}, {"Upvp", PlaneId::UPVP}};
    for (const auto& [Plane, Id] : Planes) {
        const std::string P = Plane;
        Cases.push_back({P, Id, {}});
        Cases.push_back({P + "Title", Id, Title});
        Cases.push_back({P + "Legend900", Id, Joined({Legend, {"--size", "900"}})});
        Cases.push_back({P + "ColourBar517", Id, Joined({ColourBar, {"--size", "517"}})});
        Cases.push_back({P + "All1200", Id, Joined({Title, Legend, ColourBar, {"--style", "light", "--size", "1200"}})});
        Cases.push_back({P + "Small", Id, Joined({Title, {"--caption", "none", "--size", "64"}})});
    }
    return Cases;
}();

INSTANTIATE_TEST_SUITE_P(Figures, FigureScales, testing::ValuesIn(Scales),
                         [](const auto& Info) { return Info.param.Name; });

TEST(FigureTitle, ALongTitleTakesThreeLinesWithAWarningAndKeepsThePlot)
{
    std::string Long;
    for (int Word = 0; Word < 60; ++Word)
        Long += (Word ? " word" : "word") + std::to_string(Word);
    const Drawn Plain = DrawSvg({"--plane", "uv"});
    const Drawn Titled = DrawSvg({"--plane", "uv", "--title", Long});
    EXPECT_TRUE(Plain.Run.Err.empty()) << Plain.Run.Err;
    EXPECT_EQ("ostrival: warning: the title is shortened to three lines\n", Titled.Run.Err);
    EXPECT_EQ(3u, RowsAbove(Titled.Svg, Titled.Plot.Top).size());
    EXPECT_GE(Titled.Plot.Height(), 0.6 * Plain.Plot.Height());
    EXPECT_GE(Titled.Plot.Width(), 0.6 * Plain.Plot.Width());
}

TEST(FigureTitle, AShortTitleTakesOneLineWithoutAWarning)
{
    const Drawn Titled = DrawSvg({"--plane", "uv", "--title", "Short"});
    EXPECT_TRUE(Titled.Run.Err.empty()) << Titled.Run.Err;
    EXPECT_EQ(std::vector<int>{5}, RowsAbove(Titled.Svg, Titled.Plot.Top));
}

// A label with no clear place is left out and named in one warning line;
// a figure where every label fits says nothing.
TEST(FigureLabels, WhatFindsNoPlaceIsNamedInOneWarning)
{
    const Drawn Fits = DrawSvg({"--size", "512", "--outline", "--labels", "--illuminants", "A"});
    EXPECT_TRUE(Fits.Run.Err.empty()) << Fits.Run.Err;
    const Drawn Crowded =
        DrawSvg({"--size", "512", "--plane", "upvp", "--labels", "--planckian", "2000,3000,4000,5000,6500,10000,25000",
                 "--isotherms", "--daylight", "--illuminants", "A,C,D50,D55,D65,D75,E", "--gamut",
                 "srgb,display-p3,bt2020"});
    const std::string& Err = Crowded.Run.Err;
    EXPECT_TRUE(Err.starts_with("ostrival: warning: no clear place for the labels ")) << Err;
    EXPECT_TRUE(Err.ends_with(" at this size; left out\n")) << Err;
    EXPECT_EQ(std::count(Err.begin(), Err.end(), '\n'), 1) << Err;
}

struct CaptionCase {
    const char* Name;
    std::vector<std::string> Arguments;
    // The glyphs of each row of text under the ticks: the bottom axis's
    // labels ("0" and "0.1" to "0.8" in xy, to "0.7" in uv) then the
    // caption's.
    std::vector<int> Below;
};

void PrintTo(const CaptionCase& c, std::ostream* Out) { *Out << c.Name; }

class FigureCaption : public testing::TestWithParam<CaptionCase> {};

TEST_P(FigureCaption, IsUnderTheLabelsWhenAsked)
{
    const Drawn Figure = DrawSvg(GetParam().Arguments);
    EXPECT_EQ(GetParam().Below, RowsBelow(Figure.Svg, Figure.MarksBottom));
}

// A glyph a character, spaces included: "CIE 1960 uv · CIE 1931 2° observer"
// is 34.
INSTANTIATE_TEST_SUITE_P(
    Figures, FigureCaption,
    testing::Values(CaptionCase{"ByDefault", {"--plane", "uv"}, {22, 34}},
                    CaptionCase{"Replaced", {"--plane", "uv", "--caption", "Figure"}, {22, 6}},
                    CaptionCase{"Dropped", {"--plane", "uv", "--caption", "NONE"}, {22}},
                    CaptionCase{"AloneMakesAFigure", {"--caption", "Figure"}, {25, 6}},
                    CaptionCase{"NotInTheSeedsExport", {"--size", "600", "--gamma", "2.2"}, {25}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
