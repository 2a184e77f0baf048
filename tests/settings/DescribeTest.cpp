// Diagrams made from settings alone: two different ones drawn on two
// threads at once come out as each does drawn alone, and making them leaves
// the window's matrix untouched.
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

settings::Settings SettingsOf(const std::vector<std::string>& Arguments)
{
    std::string Error;
    const std::optional<settings::CommandLine> Read = settings::ParseCommandLine(Arguments, Error);
    EXPECT_TRUE(Read) << Error;
    EXPECT_EQ(Read->Refused, "");
    return Read->Values;
}

// The picture's pixels, as the command line draws them for S.
std::vector<std::uint32_t> Drawn(const settings::Settings& S)
{
    const ChromaticityConverter Converter = settings::ConverterOf(S);
    const std::vector<diagram::PlotPoint> Points = S.Fine ? std::vector<diagram::PlotPoint>{} : settings::GridPoints(Converter);
    const diagram::Diagram What = settings::DiagramOf(S, Points, S.Fine ? &Converter : nullptr);
    const diagram::RasterPicture Picture = diagram::DrawRaster(What, S.Size, S.Size);
    std::vector<std::uint32_t> Pixels;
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
    diagram::PrepareText();
    const std::vector<std::uint32_t> GridAlone = Drawn(Grid);
    const std::vector<std::uint32_t> FineAlone = Drawn(Fine);
    ASSERT_NE(GridAlone, FineAlone);

    for (int Round = 0; Round < 4; ++Round) {
        std::vector<std::uint32_t> GridTogether, FineTogether;
        std::thread First([&] { GridTogether = Drawn(Grid); });
        std::thread Second([&] { FineTogether = Drawn(Fine); });
        First.join();
        Second.join();
        EXPECT_EQ(GridTogether, GridAlone) << "round " << Round;
        EXPECT_EQ(FineTogether, FineAlone) << "round " << Round;
    }
    // The window's matrix is built by the window alone.
    EXPECT_EQ(XYZToRGB.RowNo(), mat_double().RowNo());
}

} // namespace
