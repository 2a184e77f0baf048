// Diagrams made from settings alone: two different ones drawn on two
// threads at once come out as each does drawn alone, and making them leaves
// the window's matrix untouched; which of them are figures, and their
// captions.
#include "settings/CommandLine.h"
#include "settings/Describe.h"

#include "colour/ConversionMatrix.h"
#include "diagram/Renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

// Builds settings by the same route as a real command line, so the arguments must form an
// acceptable one, including an output such as --save where the options need it.
settings::Settings SettingsOf(const std::vector<std::string>& Arguments)
{
    std::string Error;
    const std::optional<settings::CommandLine> Read = settings::ParseCommandLine(Arguments, Error);
    // EXPECT is used because the ASSERT macros return without a value and compile only in
    // functions returning void.
    EXPECT_TRUE(Read) << Error;
    EXPECT_EQ(Read->Refused, "");
    return Read->Values;
}

// The picture's pixels, as the command line draws them for S.
std::vector<std::uint32_t> Drawn(const settings::Settings& S)
{
    // Local to the call, so two threads in Drawn each have their own converter. Its address goes
    // to DiagramOf for a fine fill, and it stays alive until the drawing is done.
    const ChromaticityConverter Converter = settings::ConverterOf(S);
    // The two kinds of picture take different inputs: a grid picture gets points and a null
    // converter, a fine one gets no points and the converter.
    const std::vector<diagram::PlotPoint> Points = S.Fine ? std::vector<diagram::PlotPoint>{} : settings::GridPoints(Converter);
    const diagram::Diagram What = settings::DiagramOf(S, Points, S.Fine ? &Converter : nullptr);
    // Size serves as both width and height, so S needs an explicit --size; it is 0 when the option
    // is absent.
    const diagram::RasterPicture Picture = diagram::DrawRaster(What, S.Size, S.Size);
    std::vector<std::uint32_t> Pixels;
    // Copies row by row, Width pixels from each, into one vector that outlives the picture and can
    // be compared with ==. At size 300 that is 90000 pixels.
    for (int y = 0; y < Picture.View.Height; ++y)
        Pixels.insert(Pixels.end(), Picture.View.Row(y), Picture.View.Row(y) + Picture.View.Width);
    return Pixels;
}

TEST(Describe, TwoDiagramsOnTwoThreadsAreEachAsDrawnAlone)
{
    // Every part the conversion takes differs between them: display, gamma,
    // rule, encoding, plane and observer; one is the grid, one the fine fill.
    const settings::Settings Grid = SettingsOf({"--size", "300", "--gamma", "2.2", "--gamut-only", "--display", "smpte-c",
                                                "--outline", "--gamut", "--save", "a.png"});
    const settings::Settings Fine =
        SettingsOf({"--size", "300", "--fine", "--plane", "upvp", "--observer", "cie1964-10", "--fill", "desaturate",
                    "--encoding", "srgb", "--display", "bt2020", "--gamma", "1.8", "--planckian", "--save", "b.png"});
    // Runs on the main thread before the first drawing, while no other thread of this test exists.
    diagram::PrepareText();
    const std::vector<std::uint32_t> GridAlone = Drawn(Grid);
    const std::vector<std::uint32_t> FineAlone = Drawn(Fine);
    // If the two references were equal, a mix-up between the threads could not show in the
    // comparisons below.
    ASSERT_NE(GridAlone, FineAlone);

    // Thread timing varies from run to run, so the pair is drawn four times to give an unlucky
    // interleaving more chances to appear.
    for (int Round = 0; Round < 4; ++Round) {
        // Each thread writes to its own vector, and the main thread reads them only after both
        // joins, so the test itself adds no shared writes.
        std::vector<std::uint32_t> GridTogether, FineTogether;
        std::thread First([&] { GridTogether = Drawn(Grid); });
        std::thread Second([&] { FineTogether = Drawn(Fine); });
        // Both joins come before the comparisons and before the vectors captured by reference go
        // out of scope. A thread destroyed while still joinable would end the program.
        First.join();
        Second.join();
        EXPECT_EQ(GridTogether, GridAlone) << "round " << Round;
        EXPECT_EQ(FineTogether, FineAlone) << "round " << Round;
    }
    // The window's matrix is built by the window alone.
    EXPECT_EQ(XYZToRGB.RowNo(), mat_double().RowNo());
}

struct FigureCase {
    const char* Name;
    std::vector<std::string> Arguments;
    // One flag covers both properties, since the test expects them to agree. Gamma, gamut-only,
    // size and inspect leave it false; naming a plane sets it, even xy.
    bool Figure;          // axis names and equal scales
    // By default the plane, a dot and the observer. A --caption text replaces it, and the word
    // none, in any mix of cases, leaves it empty while the diagram remains a figure.
    const char* Caption;  // the diagram's caption, "" for none
};

void PrintTo(const FigureCase& c, std::ostream* Out) { *Out << c.Name; }

class DescribeFigure : public testing::TestWithParam<FigureCase> {};

TEST_P(DescribeFigure, NewDiagramsAreFiguresWithACaptionAndTheSeedsPicturesAreNot)
{
    const FigureCase& c = GetParam();
    // A copy, because the parameter is const and --save has to be added. Options such as --plane
    // or --title would otherwise be refused for lack of a picture.
    std::vector<std::string> Arguments = c.Arguments;
    Arguments.insert(Arguments.end(), {"--save", "a.png"});
    // No points and no converter are passed: only the titles, scales and caption are examined, and
    // nothing is drawn.
    const diagram::Diagram What = settings::DiagramOf(SettingsOf(Arguments), {}, nullptr);
    EXPECT_EQ(c.Figure, What.AxisTitles);
    EXPECT_EQ(c.Figure, What.EqualScales);
    EXPECT_EQ(c.Caption, What.Caption);
}

// The primes are U+2032, the dot U+00B7, the degree sign U+00B0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescribeFigure,
    testing::Values(
        FigureCase{"Seed", {}, false, ""},
        FigureCase{"SeedGammaGamutOnly", {"--gamma", "2.2", "--gamut-only"}, false, ""},
        FigureCase{"SeedOptionsAtASize", {"--gamma", "2.2", "--gamut-only", "--size", "600"}, false, ""},
        FigureCase{"FineFill", {"--size", "600", "--fine"}, true, "CIE 1931 xy \xC2\xB7 CIE 1931 2\xC2\xB0 observer"},
        FigureCase{"Overlays", {"--outline", "--gamut", "srgb,bt2020"}, true,
                   "CIE 1931 xy \xC2\xB7 CIE 1931 2\xC2\xB0 observer"},
        FigureCase{"Display", {"--display", "display-p3"}, true, "CIE 1931 xy \xC2\xB7 CIE 1931 2\xC2\xB0 observer"},
        FigureCase{"Observer", {"--observer", "cie2012-2"}, true, "CIE 1931 xy \xC2\xB7 CIE 2012 2\xC2\xB0 observer"},
        FigureCase{"NumbersOnly", {"--inspect", "0.3,0.3"}, false, ""},
        FigureCase{"PlaneXy", {"--plane", "xy"}, true, "CIE 1931 xy \xC2\xB7 CIE 1931 2\xC2\xB0 observer"},
        FigureCase{"PlaneUv10", {"--plane", "uv", "--observer", "cie1964-10"}, true,
                   "CIE 1960 uv \xC2\xB7 CIE 1964 10\xC2\xB0 observer"},
        FigureCase{"PlaneUpvp2012", {"--plane", "upvp", "--observer", "cie2012-2"}, true,
                   "CIE 1976 u\xE2\x80\xB2v\xE2\x80\xB2 \xC2\xB7 CIE 2012 2\xC2\xB0 observer"},
        FigureCase{"LightStyle2012Ten", {"--style", "light", "--observer", "cie2012-10"}, true,
                   "CIE 1931 xy \xC2\xB7 CIE 2012 10\xC2\xB0 observer"},
        FigureCase{"Title", {"--title", "T"}, true, "CIE 1931 xy \xC2\xB7 CIE 1931 2\xC2\xB0 observer"},
        FigureCase{"CaptionReplaced", {"--plane", "uv", "--caption", "Figure 3"}, true, "Figure 3"},
        FigureCase{"CaptionAloneMakesAFigure", {"--caption", "Figure 3"}, true, "Figure 3"},
        FigureCase{"CaptionDropped", {"--plane", "uv", "--caption", "nOnE"}, true, ""},
        FigureCase{"CaptionNoneDropsOnlyTheCaption", {"--caption", "none"}, true, ""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
