// Counting a photograph's pixels into the diagram's cells: where the
// display's primaries and white land, what is left out as black or off the
// grid, the counts outside gamut triangles, the cells' mean colours, and the
// same counts however the decoder cuts the image into runs.
#include "inputs/ImageCounts.h"

#include "colour/ChromaticityConverter.h"
#include "colour/Displays.h"
#include "colour/Planes.h"
#include "colour/TransferFunctions.h"
#include "common/RedMoved.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using RGB8 = std::array<std::uint8_t, 3>;

constexpr RGB8 Red{255, 0, 0};
constexpr RGB8 Green{0, 255, 0};
constexpr RGB8 Blue{0, 0, 255};
constexpr RGB8 White{255, 255, 255};
constexpr RGB8 Black{0, 0, 0};

// A display well inside sRGB's triangle, around D65.
constexpr DisplayColorimetry Small{{0.55, 0.33}, {0.32, 0.50}, {0.20, 0.15}, {0.3127, 0.3290}};
// sRGB with its red moved inwards by less than a thousandth.
constexpr DisplayColorimetry AlmostSRGB{{0.639, 0.330}, {0.300, 0.600}, {0.150, 0.060}, {0.3127, 0.3290}};

// A decoded image: rows of Width pixels, each row followed by a few bytes
// of padding, as decoders leave them.
struct Image {
    int Width = 0;
    int Height = 0;
    int Channels = 3;
    int Bits = 8;
    std::size_t RowBytes = 0;
    std::vector<std::uint8_t> Bytes;

    PixelRows Rows(int First, int Count) const
    {
        PixelRows Run;
        Run.Samples = Bytes.data() + std::size_t(First) * RowBytes;
        Run.Width = Width;
        Run.Count = Count;
        Run.Channels = Channels;
        Run.Bits = Bits;
        Run.RowBytes = RowBytes;
        return Run;
    }
};

// Pixels as 8-bit values (a 16-bit image holds v * 257; a grey one the red
// value, a fourth channel the blue one), in rows of Width; their count must
// fill the rows.
Image MakeImage(const std::vector<RGB8>& Pixels, int Width, int Channels = 3, int Bits = 8)
{
    Image I;
    I.Width = Width;
    I.Height = int(Pixels.size()) / Width;
    I.Channels = Channels;
    I.Bits = Bits;
    I.RowBytes = std::size_t(Width * Channels * Bits / 8) + 5;
    I.Bytes.assign(I.RowBytes * std::size_t(I.Height), 0xEE);
    for (std::size_t i = 0; i < Pixels.size(); ++i) {
        std::uint8_t* p = I.Bytes.data() + (i / std::size_t(Width)) * I.RowBytes +
                          (i % std::size_t(Width)) * std::size_t(Channels * Bits / 8);
        for (int c = 0; c < Channels; ++c) {
            const std::uint8_t Value = Pixels[i][std::size_t(std::min(c, 2))];
            if (Bits == 8) {
                p[c] = Value;
            } else {
                const std::uint16_t v = std::uint16_t(Value * 257);
                std::memcpy(p + 2 * c, &v, 2);
            }
        }
    }
    return I;
}

std::vector<RGB8> Repeated(std::initializer_list<std::pair<int, RGB8>> Groups)
{
    std::vector<RGB8> Pixels;
    for (const auto& [n, Colour] : Groups)
        Pixels.insert(Pixels.end(), std::size_t(n), Colour);
    std::shuffle(Pixels.begin(), Pixels.end(), std::mt19937(3));
    return Pixels;
}

// Columns x Rows cells over the plane's default view.
diagram::CellGrid GridOver(PlaneId Plane, int Columns = 400, int Rows = 400)
{
    const PlaneView View = DefaultView(Plane);
    return {Columns, Rows, View.HMin, View.VMin, (Columns - 1) / (View.HMax - View.HMin),
            (Rows - 1) / (View.VMax - View.VMin)};
}

struct Counted {
    diagram::DensityLayer Layer;
    ImageTotals Totals;
};

struct Setting {
    PlaneId Plane = PlaneId::XY;
    diagram::CellGrid Grid = GridOver(PlaneId::XY);
    DisplayColorimetry Display = Displays::SRGB;
    std::vector<DisplayColorimetry> Named;
    bool MeanColours = false;
    int RowsPerRun = 4;
    // How a run reaches the counter: copied from the image, decoded into
    // the counter's room (as the image readers do), or copied after room
    // was asked for and left unused.
    enum class Handing { Copied, InRoom, RoomUnused } Hand = Handing::Copied;
};

Counted Count(const Image& I, const Setting& S, const DeviceColour& Colour = DeviceColour::SRGB())
{
    ImageCounter Counter(Colour, S.Plane, S.Grid, S.Display, S.Named, S.MeanColours);
    const RowSink Sink = Counter.Sink();
    const RowRoom Room = Counter.Room();
    for (int Row = 0; Row < I.Height; Row += S.RowsPerRun) {
        PixelRows Run = I.Rows(Row, std::min(S.RowsPerRun, I.Height - Row));
        if (S.Hand != Setting::Handing::Copied) {
            // Rows in the room lie one right after the other.
            const std::size_t Tight = std::size_t(I.Width) * std::size_t(I.Channels) * std::size_t(I.Bits / 8);
            std::uint8_t* Place = Room(Tight, Run.Count);
            EXPECT_NE(Place, nullptr);
            if (Place && S.Hand == Setting::Handing::InRoom) {
                for (int r = 0; r < Run.Count; ++r)
                    std::memcpy(Place + std::size_t(r) * Tight, Run.Row(r), Tight);
                Run.Samples = Place;
                Run.RowBytes = Tight;
            }
        }
        Sink(Run);
    }
    Counted Result;
    Counter.Finish(Result.Layer, Result.Totals);
    return Result;
}

std::map<long, std::uint32_t> Occupied(const std::vector<std::uint32_t>& Cells)
{
    std::map<long, std::uint32_t> Out;
    for (std::size_t i = 0; i < Cells.size(); ++i)
        if (Cells[i] != 0)
            Out[long(i)] = Cells[i];
    return Out;
}

long CellOf(const Setting& S, Chromaticity c)
{
    const PlanePoint p = ToPlane(S.Plane, c);
    return S.Grid.Cell(p.h, p.v);
}

class PrimariesAndWhite : public testing::TestWithParam<std::tuple<PlaneId, int>> {};

// 10 red, 20 green, 30 blue and 40 white pixels (and 5 black) fill exactly
// the four cells of sRGB's primaries and white, with those counts.
TEST_P(PrimariesAndWhite, FillExactlyTheirFourCells)
{
    Setting S;
    S.Plane = std::get<0>(GetParam());
    S.Grid = GridOver(S.Plane);
    const int Bits = std::get<1>(GetParam());
    const Image I = MakeImage(Repeated({{10, Red}, {20, Green}, {30, Blue}, {40, White}, {5, Black}}), 7, 3, Bits);
    const Counted C = Count(I, S);

    const std::map<long, std::uint32_t> Expected{{CellOf(S, Displays::SRGB.Red), 10},
                                                 {CellOf(S, Displays::SRGB.Green), 20},
                                                 {CellOf(S, Displays::SRGB.Blue), 30},
                                                 {CellOf(S, Displays::SRGB.White), 40}};
    ASSERT_EQ(4u, Expected.size());
    EXPECT_EQ(Expected, Occupied(C.Layer.Counts));
    EXPECT_EQ(std::size_t(400 * 400), C.Layer.Counts.size());
    EXPECT_TRUE(C.Layer.Colours.empty());
    EXPECT_EQ(105u, C.Totals.Pixels);
    EXPECT_EQ(5u, C.Totals.Excluded);
    EXPECT_EQ(0u, C.Totals.OutsideGrid);
    EXPECT_EQ(0u, C.Totals.OutsideDisplay);  // a display's own primaries are inside it
    EXPECT_TRUE(C.Totals.OutsideNamed.empty());
}

INSTANTIATE_TEST_SUITE_P(PlanesAndDepths, PrimariesAndWhite,
                         testing::Combine(testing::Values(PlaneId::XY, PlaneId::UV, PlaneId::UPVP),
                                          testing::Values(8, 16)),
                         [](const auto& Info) {
                             return std::string(PlaneName(std::get<0>(Info.param))) + "_" +
                                    std::to_string(std::get<1>(Info.param)) + "bit";
                         });

// Red, green and blue lie outside a smaller display; red alone outside a
// triangle that misses it by less than a thousandth; nothing outside sRGB or
// BT.2020.
TEST(ImageCounter, CountsPixelsOutsideEachTriangle)
{
    Setting S;
    S.Display = Small;
    S.Named = {Displays::SRGB, Small, Displays::BT2020, AlmostSRGB};
    const Counted C = Count(MakeImage(Repeated({{10, Red}, {20, Green}, {30, Blue}, {40, White}}), 10), S);
    EXPECT_EQ(60u, C.Totals.OutsideDisplay);
    EXPECT_EQ((std::vector<std::uint64_t>{0, 60, 0, 10}), C.Totals.OutsideNamed);
    EXPECT_EQ(4u, Occupied(C.Layer.Counts).size());
}

// Thousands of random colours, a third of them with a channel at 0 or 255
// (on sRGB's sides), counted outside five triangles (sRGB's, one inside it,
// one that misses sRGB's red by less than a thousandth, Display P3's and
// SMPTE-C's, whose sides cross sRGB's) in the three planes, over the whole
// view and over a zoomed one that leaves most pixels off the grid: each
// count is exactly the one the gamut test of every pixel's own xy gives
// (its XYZ in double, as DeviceColour gives them), and so the same in every
// plane and on every grid, although the cells by which most pixels are
// counted differ from plane to plane.
TEST(ImageCounter, CountsOutsideTrianglesAsEveryPixelsOwnTestDoes)
{
    std::mt19937 Random(17);
    std::vector<RGB8> Pixels(150 * 100);
    for (std::size_t i = 0; i < Pixels.size(); ++i) {
        for (std::uint8_t& v : Pixels[i])
            v = std::uint8_t(Random() & 0xFF);
        if (i % 3 == 0)
            Pixels[i][Random() % 3] = (Random() & 1) ? 255 : 0;
        if (Pixels[i] == Black)
            Pixels[i] = White;
    }
    const Image I = MakeImage(Pixels, 150);
    const std::vector<DisplayColorimetry> Triangles{Displays::SRGB, Small, AlmostSRGB, Displays::DisplayP3,
                                                    Displays::SMPTEC};

    std::vector<std::uint64_t> Expected(Triangles.size());
    for (const RGB8& Pixel : Pixels) {
        double X, Y, Z;
        DeviceColour::SRGB().ToXYZ(Pixel.data(), 3, 8, 1, &X, &Y, &Z);
        for (std::size_t t = 0; t < Triangles.size(); ++t)
            Expected[t] += !DisplayEncoding::InGamut(
                DisplayEncoding::MatrixEntries(ConversionMatrixFor(Triangles[t])).data(), X / (X + Y + Z),
                Y / (X + Y + Z));
    }
    EXPECT_EQ(0u, Expected[0]);                   // sRGB's own pixels, its sides included
    EXPECT_GT(Expected[1], Pixels.size() / 4);    // the cases are not empty
    EXPECT_GT(Expected[4], 0u);
    EXPECT_LT(Expected[4], Pixels.size() / 2);

    for (const PlaneId Plane : {PlaneId::XY, PlaneId::UV, PlaneId::UPVP}) {
        const PlaneView View = DefaultView(Plane);
        const double Zoom = 4 * 99 / (View.HMax - View.HMin);  // a quarter of the view across 100 cells
        for (const diagram::CellGrid& Grid : {GridOver(Plane, 300, 300),
                                              diagram::CellGrid{100, 100, View.HMin + 0.3 * (View.HMax - View.HMin),
                                                                View.VMin + 0.3 * (View.VMax - View.VMin), Zoom,
                                                                Zoom}}) {
            SCOPED_TRACE(std::string(PlaneName(Plane)) + ", " + std::to_string(Grid.Columns) + " columns");
            Setting S;
            S.Plane = Plane;
            S.Grid = Grid;
            S.Display = Triangles[0];
            S.Named.assign(Triangles.begin() + 1, Triangles.end());
            const Counted C = Count(I, S);
            std::vector<std::uint64_t> Got{C.Totals.OutsideDisplay};
            Got.insert(Got.end(), C.Totals.OutsideNamed.begin(), C.Totals.OutsideNamed.end());
            EXPECT_EQ(Expected, Got);
        }
    }
}

// Where the gamut test admits colours beyond a triangle's side, within its
// tolerance: 16-bit pixels along sRGB's green-red side (red from 0.05 to
// 0.33 in linear light, green full), which pass from within the tolerance of
// the side of sRGB with its red moved 1e-3 in to beyond it, counted on
// grids zoomed in to 2e-5 of the plane a cell around where they cross: the
// tolerance reaches some five cells beyond the side there, and each count
// is exactly the one the gamut test of every pixel's own xy gives.
TEST(ImageCounter, CountsAsEveryPixelsOwnTestDoesWhereTheToleranceEnds)
{
    constexpr int First = 16000, Last = 40000;
    Image I;
    I.Width = 200;
    I.Height = (Last - First) / I.Width;
    I.Bits = 16;
    I.RowBytes = std::size_t(I.Width) * 6;
    I.Bytes.resize(I.RowBytes * std::size_t(I.Height));
    for (int i = 0; i < I.Width * I.Height; ++i) {
        const std::uint16_t Pixel[3] = {std::uint16_t(First + i), 65535, 0};
        std::memcpy(I.Bytes.data() + 6 * std::size_t(i), Pixel, 6);
    }
    const DisplayColorimetry Moved = WithRedMoved(Displays::SRGB, -1e-3);
    const std::array<double, 9> M = DisplayEncoding::MatrixEntries(ConversionMatrixFor(Moved));

    std::uint64_t Expected = 0;
    Chromaticity Crossing{};
    for (int i = 0; i < I.Width * I.Height; ++i) {
        double X, Y, Z;
        DeviceColour::SRGB().ToXYZ(I.Bytes.data() + 6 * std::size_t(i), 3, 16, 1, &X, &Y, &Z);
        const Chromaticity p{X / (X + Y + Z), Y / (X + Y + Z)};
        const bool Outside = !DisplayEncoding::InGamut(M.data(), p.x, p.y);
        if (Outside && Expected == 0)
            Crossing = p;
        Expected += Outside;
    }
    ASSERT_GT(Expected, 1000u);
    ASSERT_LT(Expected, std::uint64_t(I.Width * I.Height) - 1000u);

    for (const PlaneId Plane : {PlaneId::XY, PlaneId::UV, PlaneId::UPVP}) {
        SCOPED_TRACE(PlaneName(Plane));
        const PlanePoint Centre = ToPlane(Plane, Crossing);
        constexpr double Scale = 5e4;  // cells a unit of the plane
        Setting S;
        S.Plane = Plane;
        S.Grid = {1200, 1200, Centre.h - 600 / Scale, Centre.v - 600 / Scale, Scale, Scale};
        S.Display = Displays::BT2020;  // far away: only Moved's sides are near the pixels
        S.Named = {Moved};
        const Counted C = Count(I, S);
        EXPECT_EQ(0u, C.Totals.OutsideDisplay);
        EXPECT_GT(C.Totals.Pixels - C.Totals.OutsideGrid, 2000u);  // a stretch of the side across the grid
        ASSERT_EQ(1u, C.Totals.OutsideNamed.size());
        EXPECT_EQ(Expected, C.Totals.OutsideNamed[0]);
    }
}

// Only all-zero pixels are black: the darkest 8-bit values are plotted, at
// their primary's chromaticity.
TEST(ImageCounter, LeavesOutOnlyBlack)
{
    Setting S;
    const Image I =
        MakeImage(Repeated({{3, {1, 0, 0}}, {4, {0, 1, 0}}, {5, {0, 0, 1}}, {6, {1, 1, 1}}, {2, Black}}), 5);
    const Counted C = Count(I, S);
    EXPECT_EQ(20u, C.Totals.Pixels);
    EXPECT_EQ(2u, C.Totals.Excluded);
    const std::map<long, std::uint32_t> Expected{{CellOf(S, Displays::SRGB.Red), 3},
                                                 {CellOf(S, Displays::SRGB.Green), 4},
                                                 {CellOf(S, Displays::SRGB.Blue), 5},
                                                 {CellOf(S, Displays::SRGB.White), 6}};
    EXPECT_EQ(Expected, Occupied(C.Layer.Counts));
}

// Untagged grey is sRGB grey: every non-black level at D65.
TEST(ImageCounter, CountsGreyImagesAtTheWhite)
{
    Setting S;
    const Image I = MakeImage(Repeated({{10, White}, {5, {60, 0, 0}}, {3, Black}}), 6, 1);
    const Counted C = Count(I, S);
    EXPECT_EQ((std::map<long, std::uint32_t>{{CellOf(S, Displays::SRGB.White), 15}}), Occupied(C.Layer.Counts));
    EXPECT_EQ(3u, C.Totals.Excluded);
}

// A view of the middle of the diagram holds the white alone.
TEST(ImageCounter, CountsPixelsOutsideTheView)
{
    Setting S;
    S.Grid = {50, 40, 0.25, 0.25, 49 / 0.2, 39 / 0.2};
    const Counted C = Count(MakeImage(Repeated({{10, Red}, {20, Green}, {30, Blue}, {40, White}}), 10), S);
    EXPECT_EQ(60u, C.Totals.OutsideGrid);
    EXPECT_EQ((std::map<long, std::uint32_t>{{CellOf(S, Displays::SRGB.White), 40}}), Occupied(C.Layer.Counts));
    EXPECT_EQ(std::size_t(50 * 40), C.Layer.Counts.size());
}

// Each cell's colour is the mean of its pixels in linear light: white (1)
// and mid grey (128: 0.2158605) average 0.6079303, which the sRGB curve
// encodes as 205 (averaging the bytes would give 191 or 192).
TEST(ImageCounter, GivesEachCellItsMeanColour)
{
    Setting S;
    S.MeanColours = true;
    const Image I =
        MakeImage(Repeated({{3, Red}, {2, Green}, {4, Blue}, {1, White}, {1, {128, 128, 128}}, {1, Black}}), 4);
    const Counted C = Count(I, S);
    ASSERT_EQ(C.Layer.Counts.size(), C.Layer.Colours.size());
    const std::map<long, std::uint32_t> Expected{{CellOf(S, Displays::SRGB.Red), 0xFF0000},
                                                 {CellOf(S, Displays::SRGB.Green), 0x00FF00},
                                                 {CellOf(S, Displays::SRGB.Blue), 0x0000FF},
                                                 {CellOf(S, Displays::SRGB.White), 0xCDCDCD}};
    EXPECT_EQ(Expected, Occupied(C.Layer.Colours));
    EXPECT_EQ(2u, C.Layer.Counts[std::size_t(CellOf(S, Displays::SRGB.White))]);
}

// A larger image of a few dozen colours, cut into runs of every size from
// one row to the whole image, and with padded rows: the counts are those of
// its colours, each counted once in the cell that CellGrid::Cell gives its
// chromaticity.
TEST(ImageCounter, CountsTheSameHoweverTheImageIsCut)
{
    std::mt19937 Random(7);
    std::vector<RGB8> Palette(40);
    for (RGB8& Colour : Palette)
        for (std::uint8_t& v : Colour)
            v = std::uint8_t(16 + Random() % 240);
    std::vector<RGB8> Pixels(1000 * 300);
    std::vector<std::uint32_t> Uses(Palette.size());
    for (std::size_t i = 0; i < Pixels.size(); ++i) {
        const std::size_t k = (i * 2654435761u >> 7) % Palette.size();
        Pixels[i] = Palette[k];
        ++Uses[k];
    }

    Setting S;
    S.Plane = PlaneId::UPVP;
    S.Grid = GridOver(S.Plane, 700, 700);
    const mat_double M = RGBToXYZFor(Displays::SRGB);
    std::map<long, std::uint32_t> Expected;
    for (std::size_t k = 0; k < Palette.size(); ++k) {
        double Linear[3], XYZ[3] = {};
        for (unsigned c = 0; c < 3; ++c)
            Linear[c] = DisplayEncoding::SRGBTable::Decoded(Palette[k][c] / 255.0);
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned c = 0; c < 3; ++c)
                XYZ[r] += M(r, c) * Linear[c];
        const double Sum = XYZ[0] + XYZ[1] + XYZ[2];
        Expected[CellOf(S, {XYZ[0] / Sum, XYZ[1] / Sum})] += Uses[k];
    }

    using Handing = Setting::Handing;
    for (const Image& I : {MakeImage(Pixels, 1000), MakeImage(Pixels, 1000, 3, 16)})
        for (const int RowsPerRun : {1, 37, 300})
            for (const Handing Hand : {Handing::Copied, Handing::InRoom, Handing::RoomUnused}) {
                const char* How =
                    Hand == Handing::Copied ? "copied" : Hand == Handing::InRoom ? "in room" : "room unused";
                SCOPED_TRACE(std::to_string(I.Bits) + " bits, runs of " + std::to_string(RowsPerRun) + " rows, " +
                             How);
                S.RowsPerRun = RowsPerRun;
                S.Hand = Hand;
                const Counted C = Count(I, S);
                EXPECT_EQ(Expected, Occupied(C.Layer.Counts));
                EXPECT_EQ(Pixels.size(), C.Totals.Pixels);
                EXPECT_EQ(0u, C.Totals.Excluded + C.Totals.OutsideGrid + C.Totals.OutsideDisplay);
            }
}

TEST(ImageCounter, RefusesRowsItCannotConvertAndASecondFinish)
{
    ImageCounter Counter(DeviceColour::SRGB(), PlaneId::XY, GridOver(PlaneId::XY), Displays::SRGB, {}, false);
    const Image Cmyk = MakeImage({Red, Red}, 2, 4);
    EXPECT_THROW(Counter.Add(Cmyk.Rows(0, 1)), std::invalid_argument);
    Image TwelveBits = MakeImage({Red, Red}, 2);
    TwelveBits.Bits = 12;
    EXPECT_THROW(Counter.Add(TwelveBits.Rows(0, 1)), std::invalid_argument);
    diagram::DensityLayer Layer;
    ImageTotals Totals;
    Counter.Finish(Layer, Totals);
    EXPECT_EQ(0u, Totals.Pixels);
    EXPECT_THROW(Counter.Finish(Layer, Totals), std::logic_error);
}

// A counter dropped before Finish (the decoder failed half-way) stops its
// worker with buffers still queued.
TEST(ImageCounter, CanBeAbandonedHalfWay)
{
    const Image I = MakeImage(std::vector<RGB8>(2000 * 100, {200, 100, 50}), 2000);
    for (int Attempt = 0; Attempt < 20; ++Attempt) {
        ImageCounter Counter(DeviceColour::SRGB(), PlaneId::XY, GridOver(PlaneId::XY), Displays::SRGB, {}, true);
        Counter.Add(I.Rows(0, I.Height));
    }
}

} // namespace
