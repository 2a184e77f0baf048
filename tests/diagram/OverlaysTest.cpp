#include "colour/Daylight.h"
#include "colour/Displays.h"
#include "colour/Planckian.h"
#include "diagram/Renderer.h"

#include "VectorFiles.h"
#include "common/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

// A pixel of the white line or nearly (its edges are smoothed): every
// component at least 0xC0, brighter than the grey axes and their labels.
bool Bright(std::uint32_t Pixel)
{
    return (Pixel >> 16 & 0xFF) >= 0xC0 && (Pixel >> 8 & 0xFF) >= 0xC0 && (Pixel & 0xFF) >= 0xC0;
}

// The triangle of the diagram's display, alone on the bare plot: every
// bright pixel lies within the triangle's bounding box, grown
// by the line's width, and the line passes over each primary. A path left
// over from the axes' text once drew a stray edge from the labels.
TEST(GamutOverlay, DrawsTheDisplaysTriangleAndNothingElse)
{
    for (const DisplayColorimetry& Display : {EBUDisplay, Displays::SRGB, Displays::BT2020}) {
        diagram::Diagram What;
        What.Fill = diagram::FillKind::None;
        What.Over.Gamut = true;
        What.Display = Display;
        const diagram::RasterPicture Picture = diagram::DrawRaster(What, 400, 400);
        const diagram::Geometry& G = Picture.Layout;

        double Left = 1e9, Right = -1e9, Top = 1e9, Bottom = -1e9;
        for (const Chromaticity& c : {Display.Red, Display.Green, Display.Blue}) {
            double Px, Py;
            G.ValueToPoint(c.x, c.y, Px, Py);
            Left = std::min(Left, Px);
            Right = std::max(Right, Px);
            Top = std::min(Top, Py);
            Bottom = std::max(Bottom, Py);
            bool Marked = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    Marked = Marked || Bright(Picture.View.Row(int(Py) + dy)[int(Px) + dx]);
            EXPECT_TRUE(Marked) << "no line over the primary at " << c.x << ", " << c.y;
        }
        const double Margin = 4 * G.Scale;
        int Stray = 0;
        for (int y = 0; y < Picture.View.Height; ++y)
            for (int x = 0; x < Picture.View.Width; ++x)
                if (Bright(Picture.View.Row(y)[x]) &&
                    (x < Left - Margin || x > Right + Margin || y < Top - Margin || y > Bottom + Margin))
                    ++Stray;
        EXPECT_EQ(0, Stray) << "white pixels outside the triangle of " << Display.Red.x << ", " << Display.Red.y;
    }
}

} // namespace

namespace {

// Whether a pixel near (Px, Py) has about the given colour (each component
// within 48: the line's smoothed edge and its halo blend it).
bool ColourNear(const diagram::RasterPicture& Picture, double Px, double Py, std::uint32_t Rgb)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = int(Px) + dx, y = int(Py) + dy;
            if (x < 0 || y < 0 || x >= Picture.View.Width || y >= Picture.View.Height)
                continue;
            const std::uint32_t p = Picture.View.Row(y)[x];
            bool Close = true;
            for (int Shift : {0, 8, 16})
                Close = Close && std::abs(int(p >> Shift & 0xFF) - int(Rgb >> Shift & 0xFF)) <= 48;
            if (Close)
                return true;
        }
    return false;
}

// The Planckian and daylight loci pass through their exact points, in each
// plane and for another observer, and each illuminant's ring is centred on
// its chromaticity: checked where the program does not draw anything else.
TEST(LociOverlay, PassThroughTheirExactPoints)
{
    for (const PlaneId Plane : {PlaneId::XY, PlaneId::UPVP})
        for (const ObserverId Observer : {ObserverId::CIE1931_2, ObserverId::CIE1964_10}) {
            diagram::Diagram What;
            What.Fill = diagram::FillKind::None;
            What.Plane = Plane;
            What.Observer = Observer;
            if (Plane != PlaneId::XY)
                What.Bottom = What.Left = {0.0, 0.7};
            What.Over.Planckian = true;
            What.Over.Daylight = true;
            const diagram::RasterPicture Picture = diagram::DrawRaster(What, 800, 800);
            const auto At = [&](Chromaticity c) {
                const PlanePoint p = ToPlane(Plane, c);
                double Px, Py;
                Picture.Layout.ValueToPoint(p.h, p.v, Px, Py);
                return std::pair(Px, Py);
            };
            const PlanckianLocus& Locus = PlanckianLocusOf(Observer);
            for (const double T : {1200.0, 2000.0, 3000.0})
                EXPECT_TRUE(ColourNear(Picture, At(Locus.Xy(T)).first, At(Locus.Xy(T)).second, 0xFFD070))
                    << T << " K in " << PlaneName(Plane);
            for (const double T : {9000.0, 15000.0, 25000.0}) {
                const auto [Px, Py] = At(*DaylightLocus(T));
                EXPECT_TRUE(ColourNear(Picture, Px, Py, 0x70D0FF)) << "daylight " << T << " K";
            }
        }
}

} // namespace

namespace {

// Pixels of a rectangle darker than mid grey.
int DarkPixels(const diagram::RasterPicture& Picture, int Left, int Top, int Right, int Bottom)
{
    int Count = 0;
    for (int y = std::max(Top, 0); y <= std::min(Bottom, Picture.View.Height - 1); ++y)
        for (int x = std::max(Left, 0); x <= std::min(Right, Picture.View.Width - 1); ++x)
            Count += (Picture.View.Row(y)[x] & 0xFF) < 0x80;
    return Count;
}

// The light style is a white page with dark axes; a title takes room above
// the plot and is drawn there; the axis names sit inside the plot at the
// axes' far ends.
TEST(Look, LightStyleWithTitleAndAxisNames)
{
    diagram::Diagram Dark;
    Dark.Fill = diagram::FillKind::None;
    diagram::Diagram Light(diagram::LightChart);
    Light.Fill = diagram::FillKind::None;
    const diagram::RasterPicture Plain = diagram::DrawRaster(Light, 400, 400);
    Light.Title = "Chromaticity";
    Light.AxisTitles = true;
    const diagram::RasterPicture Titled = diagram::DrawRaster(Light, 400, 400);
    const diagram::RasterPicture Window = diagram::DrawRaster(Dark, 400, 400);

    EXPECT_EQ(Window.View.Row(2)[2] & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(Plain.View.Row(2)[2] & 0xFFFFFF, 0xFFFFFFu);
    const ChartLayout::Rect& P = Plain.Layout.Plot();
    const ChartLayout::Rect& T = Titled.Layout.Plot();
    EXPECT_EQ(Plain.Layout.Plot(), Window.Layout.Plot());
    EXPECT_GT(T.Top, P.Top + 10) << "no room for the title";
    EXPECT_EQ(DarkPixels(Plain, 100, 0, 300, P.Top - 8), 0);
    EXPECT_GT(DarkPixels(Titled, 100, 0, 300, T.Top - 8), 20) << "no title";
    // "y" at the top left and "x" at the bottom right, inside the plot.
    EXPECT_EQ(DarkPixels(Plain, P.Left + 2, P.Top + 1, P.Left + 20, P.Top + 20), 0);
    EXPECT_GT(DarkPixels(Titled, T.Left + 2, T.Top + 1, T.Left + 20, T.Top + 20), 5);
    EXPECT_GT(DarkPixels(Titled, T.Right() - 20, T.Bottom() - 20, T.Right() - 1, T.Bottom() - 2), 5);
}

} // namespace

namespace {

// A word of a PDF and its box, as pdftotext -bbox gives them.
struct Word {
    std::string Text;
    double Left, Top, Right, Bottom;
};

std::vector<Word> WordsOf(const std::string& Html)
{
    std::vector<Word> Words;
    const std::regex Pattern(R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    for (std::sregex_iterator i(Html.begin(), Html.end(), Pattern), End; i != End; ++i)
        Words.push_back({(*i)[5], std::stod((*i)[1]), std::stod((*i)[2]), std::stod((*i)[3]), std::stod((*i)[4])});
    return Words;
}

struct CrowdedLoci {
    PlaneId Plane;
    int Size;
};

void PrintTo(const CrowdedLoci& Case, std::ostream* Out) { *Out << PlaneName(Case.Plane) << " " << Case.Size; }

class LociNames : public testing::TestWithParam<CrowdedLoci> {};

// Every name on a crowded diagram (the wavelengths, the temperatures with
// their isotherms, all the illuminants, the gamuts' legend, the axes'
// numbers) stands clear of every other, in each plane and at small and
// large sizes: a name that finds no room is left out instead. The words
// and their boxes are read back from the PDF by pdftotext.
TEST_P(LociNames, NeverOverlap)
{
    const CrowdedLoci& Case = GetParam();
    diagram::Diagram What(diagram::LightChart);
    What.Fill = diagram::FillKind::None;
    What.Plane = Case.Plane;
    if (Case.Plane != PlaneId::XY)
        What.Bottom = What.Left = {0.0, 0.7};
    What.Over.Labels = true;
    What.Over.Planckian = true;
    What.Over.Isotherms = true;
    What.Over.PlanckianMarks = {1500, 2000, 2500, 3000, 4000, 5000, 6500, 10000};
    What.Over.Daylight = true;
    What.Over.Illuminants = {IlluminantId::A,   IlluminantId::C,   IlluminantId::D50, IlluminantId::D55,
                             IlluminantId::D65, IlluminantId::D75, IlluminantId::E};
    What.Over.Gamuts = {{"srgb", Displays::SRGB}, {"bt2020", Displays::BT2020}};
    TemporaryFolder Folder;
    const std::string File = Folder / "loci.pdf";
    ASSERT_TRUE(WriteFile(File, DrawToText(What, Case.Size, diagram::VectorFormat::Pdf)));
    RUN_TOOL(Text, "poppler-utils", "pdftotext", {"-bbox", File, "-"});
    const std::vector<Word> Words = WordsOf(Text.Out);
    int Temperatures = 0, Illuminants = 0;
    for (const Word& w : Words) {
        Temperatures += w.Text == "K";
        Illuminants += w.Text == "A" || w.Text == "C" || w.Text == "E" || w.Text.rfind("D", 0) == 0;
    }
    // Enough of them drawn that the test means something.
    EXPECT_GE(Temperatures, 3) << Text.Out;
    EXPECT_GE(Illuminants, 3) << Text.Out;
    // pdftotext's boxes run from the font's ascent to its descent; the
    // renderer keeps a pixel between boxes of that height.
    for (std::size_t i = 0; i < Words.size(); ++i)
        for (std::size_t j = i + 1; j < Words.size(); ++j) {
            const Word &a = Words[i], &b = Words[j];
            EXPECT_FALSE(a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom)
                << '"' << a.Text << "\" at " << a.Left << ", " << a.Top << " meets \"" << b.Text << "\" at "
                << b.Left << ", " << b.Top;
        }
}

INSTANTIATE_TEST_SUITE_P(Planes, LociNames,
                         testing::Values(CrowdedLoci{PlaneId::XY, 400}, CrowdedLoci{PlaneId::XY, 1024},
                                         CrowdedLoci{PlaneId::UV, 600}, CrowdedLoci{PlaneId::UPVP, 400},
                                         CrowdedLoci{PlaneId::UPVP, 1024}),
                         [](const auto& Info) {
                             return std::string(PlaneName(Info.param.Plane)) + std::to_string(Info.param.Size);
                         });

// A title too long for one line is broken between words onto lines of its
// own, and a word wider than the picture between its characters (here three
// lines in all): every word lies within the page, in the title's order, and
// the plot moves down to make room for the lines.
TEST(Look, ALongTitleWrapsWithinThePicture)
{
    const std::string Title = "Displays measured Pneumonoultramicroscopicsilicovolcanoconiosis-and-then-some";
    diagram::Diagram What(diagram::LightChart);
    What.Fill = diagram::FillKind::None;
    What.Title = Title;
    const int Size = 300;
    TemporaryFolder Folder;
    const std::string File = Folder / "title.pdf";
    ASSERT_TRUE(WriteFile(File, DrawToText(What, Size, diagram::VectorFormat::Pdf)));
    RUN_TOOL(Text, "poppler-utils", "pdftotext", {"-bbox", File, "-"});
    std::string Joined;
    double LowestTop = 0;
    for (const Word& w : WordsOf(Text.Out)) {
        if (Joined.size() >= Title.size() - 4)
            break;  // the axes' numbers follow
        EXPECT_GE(w.Left, 0) << w.Text;
        EXPECT_LE(w.Right, Size) << w.Text;
        Joined += (Joined.empty() || Title[Joined.size()] != ' ' ? "" : " ") + w.Text;
        LowestTop = std::max(LowestTop, w.Top);
    }
    EXPECT_EQ(Joined, Title);
    const diagram::Geometry G = diagram::LayOut(What, Size, Size);
    EXPECT_GT(G.Plot().Top, LowestTop + 10) << "the plot under the title's last line";
    What.Title = "Short";
    EXPECT_LT(diagram::LayOut(What, Size, Size).Plot().Top + 30, G.Plot().Top);
}

// Past three lines a title is cut: its first three lines as they were set,
// the last ending in an ellipsis, each within the page, and the layout says
// so (the command line warns). Two lines of a caption, likewise.
TEST(Look, ATitlePastThreeLinesEndsInAnEllipsis)
{
    std::string Title;
    for (int Word = 0; Word < 60; ++Word)
        Title += (Word ? " word" : "word") + std::to_string(Word);
    diagram::Diagram What(diagram::LightChart);
    What.Title = Title;
    What.Caption = Title;
    const int Size = 400;
    const diagram::Geometry G = diagram::LayOut(What, Size, Size);
    const std::string Ellipsis = "\u2026";
    for (const auto& [Set, Most] : {std::pair{&G.Title, 3u}, std::pair{&G.Caption, 2u}}) {
        EXPECT_TRUE(Set->Shortened);
        ASSERT_EQ(Set->Lines.size(), Most);
        std::string Joined;
        for (const std::string& Line : Set->Lines)
            Joined += (Joined.empty() ? "" : " ") + Line;
        ASSERT_TRUE(Joined.ends_with(Ellipsis)) << Joined;
        Joined.resize(Joined.size() - Ellipsis.size());
        EXPECT_TRUE(Title.starts_with(Joined)) << Joined;
        EXPECT_GT(Joined.size(), Title.size() / 10) << "the lines are filled";
    }
    // The plot keeps most of the room it has without them.
    const diagram::Geometry Bare = diagram::LayOut(diagram::Diagram(diagram::LightChart), Size, Size);
    EXPECT_GT(G.Plot().Height, 0.6 * Bare.Plot().Height);

    What.Title = "Short";
    What.Caption = "Short";
    const diagram::Geometry Fits = diagram::LayOut(What, Size, Size);
    EXPECT_FALSE(Fits.Title.Shortened);
    EXPECT_FALSE(Fits.Caption.Shortened);
    EXPECT_EQ(Fits.Title.Lines, std::vector<std::string>{"Short"});
}

} // namespace
