#include "colour/Displays.h"
#include "diagram/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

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
