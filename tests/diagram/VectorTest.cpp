// The vector files: SVG and PDF of the diagram are well formed, look like the
// raster picture of the same diagram when another program renders them, stay
// small, keep the labels as text, and stop when their sink refuses bytes.
// Uses xmllint (libxml2-utils), rsvg-convert (librsvg2-bin), pdftoppm and
// pdftotext (poppler-utils).
#include "DiagramFixture.h"

#include "VectorFiles.h"
#include "common/TemporaryFolder.h"
#include "diagram/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using diagram::VectorFormat;

// The mean absolute difference of the channels of a PNG file and a drawn picture.
double MeanDifference(const RgbPicture& File, const diagram::RasterPicture& Drawn)
{
    double Sum = 0;
    for (int y = 0; y < File.Height; ++y)
        for (int x = 0; x < File.Width; ++x) {
            const std::uint32_t Pixel = Drawn.View.Row(y)[x];
            const std::uint8_t* Rgb = &File.Bytes[(std::size_t(y) * File.Width + x) * 3];
            Sum += std::abs(int(Rgb[0]) - int((Pixel >> 16) & 0xFF)) + std::abs(int(Rgb[1]) - int((Pixel >> 8) & 0xFF)) +
                   std::abs(int(Rgb[2]) - int(Pixel & 0xFF));
        }
    return Sum / (3.0 * File.Width * File.Height);
}

struct LookCase {
    VectorFormat Format;
    int Size;
    diagram::FillKind Fill;
};

void PrintTo(const LookCase& c, std::ostream* Out)
{
    *Out << (c.Format == VectorFormat::Svg ? "SVG" : "PDF") << " at " << c.Size
         << (c.Fill == diagram::FillKind::Fine ? ", fine" : ", grid");
}

// A vector file shows the raster picture's layout: laid out with unhinted
// font metrics the labels would be a pixel shorter, the left axis would get
// labels every 0.05 instead of 0.1 and the plot area would move.
class VectorLook : public testing::TestWithParam<LookCase> {};

TEST_P(VectorLook, RendersCloseToTheRasterPicture)
{
    const LookCase& c = GetParam();
    FineDiagram Fine("2.2", false, EveryOverlay);
    Fine.What.Fill = c.Fill;
    const bool Svg = c.Format == VectorFormat::Svg;
    TemporaryFolder Folder;
    const std::string File = Folder / (Svg ? "diagram.svg" : "diagram.pdf");
    ASSERT_TRUE(WriteFile(File, DrawToText(Fine.What, c.Size, c.Format)));

    const std::string Rendered = Folder / "rendered.png";
    const std::string Side = std::to_string(c.Size);
    if (Svg) {
        RUN_TOOL(Check, "libxml2-utils", "xmllint", {"--noout", File});
        EXPECT_TRUE(Check.Err.empty()) << Check.Err;
        RUN_TOOL(Render, "librsvg2-bin", "rsvg-convert", {"-w", Side, "-h", Side, "-o", Rendered, File});
    } else {
        RUN_TOOL(Render, "poppler-utils", "pdftoppm", {"-r", "72", "-png", "-singlefile", File, Folder / "rendered"});
    }
    const RgbPicture Picture = ReadPng(Rendered);
    ASSERT_EQ(Picture.Width, c.Size);
    ASSERT_EQ(Picture.Height, c.Size);
    const diagram::RasterPicture Raster = diagram::DrawRaster(Fine.What, c.Size, c.Size);
    EXPECT_LT(MeanDifference(Picture, Raster), 8.0);
    // The left axis line lies where the raster picture has it.
    const ChartLayout::Rect& Plot = Raster.Layout.Plot();
    const int Row = Raster.Layout.ValueToPixel(0, 0.05).Y;
    const std::uint8_t* Axis = &Picture.Bytes[(std::size_t(Row) * Picture.Width + Plot.Left - 1) * 3];
    for (int Channel = 0; Channel < 3; ++Channel)
        EXPECT_NEAR(Axis[Channel], 0x80, 24) << "left axis line at column " << Plot.Left - 1;

    // Compared with the bare chart the fill makes a large difference, so the
    // bound above says something.
    diagram::Diagram Bare = Fine.What;
    Bare.Fill = diagram::FillKind::None;
    Bare.Over = {};
    EXPECT_GT(MeanDifference(Picture, diagram::DrawRaster(Bare, c.Size, c.Size)), 20.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, VectorLook,
                         testing::Values(LookCase{VectorFormat::Svg, 290, diagram::FillKind::Fine},
                                         LookCase{VectorFormat::Svg, 1024, diagram::FillKind::Fine},
                                         LookCase{VectorFormat::Svg, 290, diagram::FillKind::Grid},
                                         LookCase{VectorFormat::Pdf, 290, diagram::FillKind::Fine},
                                         LookCase{VectorFormat::Pdf, 1024, diagram::FillKind::Fine}),
                         [](const auto& Info) {
                             return std::string(Info.param.Format == VectorFormat::Svg ? "Svg" : "Pdf") +
                                    std::to_string(Info.param.Size) +
                                    (Info.param.Fill == diagram::FillKind::Fine ? "Fine" : "Grid");
                         });

struct FormatCase {
    VectorFormat Format;
    const char* Name;
};

void PrintTo(const FormatCase& c, std::ostream* Out) { *Out << c.Name; }

class VectorFile : public testing::TestWithParam<FormatCase> {};

TEST_P(VectorFile, AFineDiagramWithEveryOverlayStaysUnderThreeMegabytes)
{
    FineDiagram Fine("2.2", false, EveryOverlay);
    const std::string Bytes = DrawToText(Fine.What, 1024, GetParam().Format);
    EXPECT_LT(Bytes.size(), 3u << 20);
    EXPECT_GT(Bytes.size(), 10u << 10) << "the fill is missing";
    EXPECT_TRUE(Bytes.starts_with(GetParam().Format == VectorFormat::Svg ? "<?xml" : "%PDF-")) << Bytes.substr(0, 16);
}

TEST_P(VectorFile, StopsWhenTheSinkRefuses)
{
    FineDiagram Fine("1", false, EveryOverlay);
    for (const std::size_t Accepted : {std::size_t(0), std::size_t(4096)}) {
        std::size_t Taken = 0;
        int CallsAfterRefusal = 0;
        bool Refused = false;
        const bool Drawn = diagram::DrawVector(Fine.What, 512, GetParam().Format, [&](const void*, std::size_t Count) {
            if (Refused) {
                ++CallsAfterRefusal;
                return false;
            }
            if (Taken + Count > Accepted) {
                Refused = true;
                return false;
            }
            Taken += Count;
            return true;
        });
        EXPECT_FALSE(Drawn) << "accepting " << Accepted << " bytes";
        EXPECT_TRUE(Refused) << "the file is smaller than " << Accepted << " bytes";
        EXPECT_EQ(CallsAfterRefusal, 0) << "bytes offered after the sink refused";
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, VectorFile,
                         testing::Values(FormatCase{VectorFormat::Svg, "Svg"}, FormatCase{VectorFormat::Pdf, "Pdf"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(VectorPdf, HoldsTheAxisLabelsAsText)
{
    FineDiagram Fine("1", false, EveryOverlay);
    TemporaryFolder Folder;
    const std::string File = Folder / "diagram.pdf";
    ASSERT_TRUE(WriteFile(File, DrawToText(Fine.What, 290, VectorFormat::Pdf)));
    RUN_TOOL(Text, "poppler-utils", "pdftotext", {File, "-"});
    EXPECT_TRUE(Text.Out.find("0.5") != std::string::npos || Text.Out.find("0,5") != std::string::npos) << Text.Out;
    EXPECT_NE(Text.Out.find("520"), std::string::npos) << "the wavelength labels: " << Text.Out;
}

} // namespace
